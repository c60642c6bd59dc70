// The PDF writer. A file of two pages, the first with an outline entry, holds in file order:
//
//   %PDF-1.4 and a line of four high bytes       Open
//   5 image, 6 content, 7 page                   AddPageImage (page 1)
//   8 image, 9 content, 10 page                  AddPageImage (page 2)
//   11 outline item                              Finish
//   3 outline root, 2 page tree, 1 catalog, 4 information
//   the cross-reference table (entries 0 to 11) and the trailer (/Size 12)
//
// Offsets are counted in 64 bits from the bytes actually written, so a file past 2 or 4 GiB
// keeps true offsets; the table's ten digits hold positions up to 9 999 999 999, and a file
// that grows past that fails rather than being written with a wrong table.
#include "output/pdf_writer.h"

#include "output/jpeg_blocks.h"
#include "output/pdf_writer_internal.h"

#include "page/font_library.h" // ForEachCodePoint

#include <jpeglib.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <csetjmp>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace qm::pdf_internal {

std::uint64_t positionBase = 0;

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* bytes, std::size_t count)
{
    constexpr std::uint32_t kBase = 65521;
    std::uint64_t s1 = adler & 0xFFFF;
    std::uint64_t s2 = adler >> 16;
#if defined(__SSE2__)
    // For m bytes b(0) ... b(m - 1) in chunks of 16: s2 gains m x s1, then each byte times the
    // bytes from it to the end (16 - j within its chunk, and 16 for each chunk after its own);
    // s1 gains their sum. zlib's 5552 bytes at most between reductions keep every sum in range.
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (count >= 16) {
        const std::size_t chunks = std::min<std::size_t>(count / 16, 5552 / 16);
        count -= chunks * 16;
        __m128i sums = zero;    // the chunks' byte sums, in lanes 0 and 2
        __m128i earlier = zero; // for each chunk, the byte sums of the chunks before it
        __m128i weighted = zero;
        for (std::size_t k = 0; k < chunks; ++k, bytes += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
            earlier = _mm_add_epi32(earlier, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), firstWeights));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), lastWeights));
        }
        alignas(16) std::uint32_t lanes[3][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sums);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), earlier);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), weighted);
        s2 += s1 * (chunks * 16) + 16 * (std::uint64_t(lanes[1][0]) + lanes[1][2]) + lanes[2][0] + lanes[2][1]
            + lanes[2][2] + lanes[2][3];
        s1 += std::uint64_t(lanes[0][0]) + lanes[0][2];
        s1 %= kBase;
        s2 %= kBase;
    }
#endif
    while (count > 0) {
        const std::size_t part = std::min<std::size_t>(count, 5552);
        for (std::size_t i = 0; i < part; ++i) {
            s1 += bytes[i];
            s2 += s1;
        }
        bytes += part;
        count -= part;
        s1 %= kBase;
        s2 %= kBase;
    }
    return static_cast<std::uint32_t>((s2 << 16) | s1);
}

}

namespace qm {

namespace {

// The largest position the cross-reference table's ten digits can write.
constexpr std::uint64_t kLargestOffset = 9999999999ull;

constexpr int kCatalog = 1;
constexpr int kPageTree = 2;
constexpr int kOutlineRoot = 3;
constexpr int kInformation = 4;

std::string Number(std::uint64_t value)
{
    return std::to_string(value);
}

// A length in points with two decimals and a full stop, whatever the locale.
std::string Points(double value)
{
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    if (error != std::errc())
        return "0.00";
    return std::string(text, end);
}

// One line of the cross-reference table: ten digits, the generation and "n", 20 bytes.
std::string TableLine(std::uint64_t offset)
{
    std::string digits = Number(offset);
    if (digits.size() < 10)
        digits.insert(0, 10 - digits.size(), '0');
    return digits + " 00000 n \n";
}

std::string Reference(int object)
{
    return std::to_string(object) + " 0 R";
}

// The time of writing in UTC as a PDF date: D:YYYYMMDDHHMMSSZ.
std::string CreationDate()
{
    std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    char text[32];
    if (std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S", &utc) == 0)
        return "D:19700101000000Z";
    return std::string(text) + "Z";
}

}

PdfWriter::~PdfWriter()
{
    file.Discard();
}

void PdfWriter::Write(std::string_view bytes)
{
    if (!file.Write(bytes))
        ok = false;
    position += bytes.size();
}

void PdfWriter::BeginObject(int number)
{
    std::uint64_t at = pdf_internal::positionBase + position;
    if (at > kLargestOffset)
        ok = false;
    offsets[static_cast<size_t>(number)] = at;
    Write(std::to_string(number) + " 0 obj\n");
}

int PdfWriter::NextObject()
{
    offsets.push_back(0);
    return static_cast<int>(offsets.size() - 1);
}

bool PdfWriter::Open(const std::filesystem::path& path, std::string_view documentTitle,
                     std::string_view documentProducer)
{
    ok = true;
    position = 0;
    pages.clear();
    outline.clear();
    if (!file.Open(path))
        return false;
    title = documentTitle;
    producer = documentProducer;
    offsets.assign(5, 0);
    Write(std::string_view("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 15));
    return ok;
}

// [SECTION] The page encoder
//
// Lossless pages are the rows with the PNG Up predictor (each row the filter byte 2, then its
// bytes minus those of the row above; the first row as it is) in one zlib stream. Most rows of
// a report page are blank or repeat the row above, and such a row filters to the byte 2 and
// zeros. zlib at its fastest level still reads each of those bytes and matches them a few
// hundred at a time, so a run of them is written here instead, as a DEFLATE block of its own
// with a small code made for it (a row costs 8 bytes, where zlib spends about 30 on it):
//
//   rows that differ from the row above       zlib (raw DEFLATE), filtered a band at a time
//   a run of kOwnBlockRows or more such rows  zlib flushed to a byte boundary (Z_SYNC_FLUSH),
//                                             the run's own block, then zlib reset and primed
//                                             with the block's last bits (deflatePrime)
//
// The stream's header and Adler-32 are written here, the run's Adler-32 worked out row by row
// without looking at its bytes. JPEG pages are turned into DCT coefficients sixteen rows at a
// time, kept as the Huffman symbols they will be written with, and written with the page's
// optimal tables once it is in (jpeg_blocks.h); libjpeg gives the quantisation tables.

namespace {

// zlib's fastest level, as the program's other zlib streams use.
constexpr int kPageDeflateLevel = 1;

// Filtered rows handed to zlib at once.
constexpr int kBandRows = 32;

// The fewest repeated rows written as a block of their own: fewer cost zlib less than the
// flush and the fresh block after them.
constexpr int kOwnBlockRows = 4;

constexpr std::uint32_t kAdlerBase = 65521;

// libjpeg reports an error by calling error_exit, which must not return: it jumps back to the
// encoder's call, which then gives up on the page.
struct JpegErrors {
    jpeg_error_mgr manager {};
    std::jmp_buf back {};
};

[[noreturn]] void JpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
}

// DEFLATE's length symbols 257 to 285: the first length of each and its extra bits.
constexpr int kLengthBase[29] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99,
                                  115, 131, 163, 195, 227, 258 };
constexpr int kLengthExtra[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };

// The order in which a dynamic block gives the lengths of the code-length code.
constexpr int kCodeLengthOrder[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

// Canonical Huffman codes (RFC 1951 3.2.2) for code lengths of at most 15 bits.
std::vector<std::uint16_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths)
{
    int count[16] = {};
    for (std::uint8_t length : lengths)
        ++count[length];
    count[0] = 0;
    int next[16] = {};
    int code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] != 0)
            codes[symbol] = static_cast<std::uint16_t>(next[lengths[symbol]]++);
    }
    return codes;
}

// Bytes that keep their memory from page to page and are never cleared before they are
// written over.
struct Bytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    size_t capacity = 0;

    // Room for `count` more bytes, taken: they are the caller's to write.
    char* Extend(size_t count)
    {
        if (count > capacity - size) {
            const size_t grown = std::max({ size + count, capacity * 2, size_t(64 * 1024) });
            std::unique_ptr<char[]> bigger = std::make_unique_for_overwrite<char[]>(grown);
            if (size > 0)
                std::memcpy(bigger.get(), data.get(), size);
            data = std::move(bigger);
            capacity = grown;
        }
        char* at = data.get() + size;
        size += count;
        return at;
    }

    void Append(char byte) { *Extend(1) = byte; }
};

// DEFLATE's bits, least significant first, appended to bytes; Huffman codes go most
// significant bit first.
struct BitWriter {
    Bytes& out;
    std::uint64_t bits = 0;
    int count = 0;

    void Put(std::uint32_t value, int length)
    {
        bits |= std::uint64_t(value) << count;
        count += length;
        while (count >= 8) {
            out.Append(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }

    void PutCode(std::uint32_t code, int length)
    {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        Put(reversed, length);
    }
};

// The dynamic block (not the last) of `rows` rows that each filter to the byte 2 and `zeros`
// zeros: per row the literals 2 and 0, then the other zeros as copies at distance 1, as many
// of 258 as fit and one of what is left over (left as literals when fewer than 3). The code
// gives the symbols it uses 1 to 4 bits; its distance code is distance 1 and 2 at one bit each,
// so that both codes are complete. The block's last bits (fewer than 8) are left in `bits`.
void WriteRepeatedRows(BitWriter& bits, std::uint64_t rows, size_t zeros)
{
    const size_t copied = zeros - 1;
    const size_t full = copied / 258;
    const int rest = static_cast<int>(copied % 258);
    // The length symbol of the copy of what is left over (a length symbol of its own even
    // when it isn't used, so that the code stays the same).
    int restSymbol = 257;
    if (rest >= 3) {
        while (restSymbol < 284 && kLengthBase[restSymbol + 1 - 257] <= rest)
            ++restSymbol;
    }
    std::vector<std::uint8_t> lengths(286 + 2, 0);
    lengths[285] = 1;
    lengths[0] = 2;
    lengths[2] = 3;
    lengths[256] = 4;
    lengths[size_t(restSymbol)] = 4;
    lengths[286] = 1; // distance 1
    lengths[287] = 1; // distance 2, never used
    const std::vector<std::uint8_t> literalLengths(lengths.begin(), lengths.begin() + 286);
    const std::vector<std::uint16_t> literalCodes = CanonicalCodes(literalLengths);

    // The code-length code: eight symbols of 3 bits each.
    std::vector<std::uint8_t> lengthCodeLengths(19, 0);
    for (int symbol : { 0, 1, 2, 3, 4, 16, 17, 18 })
        lengthCodeLengths[size_t(symbol)] = 3;
    const std::vector<std::uint16_t> lengthCodes = CanonicalCodes(lengthCodeLengths);

    bits.Put(0, 1); // not the last block
    bits.Put(2, 2); // dynamic Huffman codes
    bits.Put(286 - 257, 5);
    bits.Put(2 - 1, 5);
    bits.Put(18 - 4, 4); // the lengths of the code-length code up to symbol 1, the 18th in order
    for (int i = 0; i < 18; ++i)
        bits.Put(lengthCodeLengths[size_t(kCodeLengthOrder[i])], 3);
    // The 288 code lengths, runs of zeros as symbols 17 and 18.
    for (size_t i = 0; i < lengths.size();) {
        if (lengths[i] != 0) {
            bits.PutCode(lengthCodes[lengths[i]], 3);
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == 0)
            ++run;
        i += run;
        while (run >= 11) {
            const size_t part = std::min<size_t>(run, 138);
            bits.PutCode(lengthCodes[18], 3);
            bits.Put(std::uint32_t(part - 11), 7);
            run -= part;
        }
        if (run >= 3) {
            bits.PutCode(lengthCodes[17], 3);
            bits.Put(std::uint32_t(run - 3), 3);
            run = 0;
        }
        for (; run > 0; --run)
            bits.PutCode(lengthCodes[0], 3);
    }

    auto literal = [&](int symbol) { bits.PutCode(literalCodes[size_t(symbol)], lengths[size_t(symbol)]); };
    for (std::uint64_t row = 0; row < rows; ++row) {
        literal(2);
        literal(0);
        for (size_t k = 0; k < full; ++k) {
            literal(285);
            bits.Put(0, 1); // distance 1
        }
        if (rest >= 3) {
            literal(restSymbol);
            bits.Put(std::uint32_t(rest - kLengthBase[restSymbol - 257]), kLengthExtra[restSymbol - 257]);
            bits.Put(0, 1);
        } else {
            for (int k = 0; k < rest; ++k)
                literal(0);
        }
    }
    literal(256);
}

}

}

namespace qm {

namespace {

// Whether libjpeg's defaults lay the page out as the block coder codes it: Y at 2x2 and Cb,
// Cr at 1x1, one table pair for luma and one for both chromas.
bool CodedAsOurs(const jpeg_compress_struct& info)
{
    const jpeg_component_info* components = info.comp_info;
    if (info.num_components != 3 || components[2].quant_tbl_no != components[1].quant_tbl_no)
        return false;
    for (int c = 0; c < 3; ++c) {
        const int table = c == 0 ? 0 : 1;
        const int sampling = c == 0 ? 2 : 1;
        if (components[c].h_samp_factor != sampling || components[c].v_samp_factor != sampling
            || components[c].dc_tbl_no != table || components[c].ac_tbl_no != table)
            return false;
    }
    return true;
}

// The quantisation steps of libjpeg's defaults at quality 90 (baseline), luma and chroma in
// natural order, asked of libjpeg once; ok false where its defaults aren't what the block coder
// codes (or a step doesn't fit a baseline table).
struct QuantSteps {
    std::uint16_t luma[64] {};
    std::uint16_t chroma[64] {};
    bool ok = false;
};

QuantSteps LibjpegQuantSteps()
{
    QuantSteps steps;
    jpeg_compress_struct info {};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFailed;
    // Nothing that needs destroying is made between here and the jump back.
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_compress(&info);
        return QuantSteps();
    }
    jpeg_create_compress(&info);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    const jpeg_component_info* components = info.comp_info;
    const JQUANT_TBL* luma = info.quant_tbl_ptrs[components[0].quant_tbl_no];
    const JQUANT_TBL* chroma = info.quant_tbl_ptrs[components[1].quant_tbl_no];
    if (CodedAsOurs(info) && luma != nullptr && chroma != nullptr && components[0].quant_tbl_no == 0 && components[1].quant_tbl_no == 1) {
        steps.ok = true;
        for (int i = 0; i < 64; ++i) {
            steps.luma[i] = std::uint16_t(luma->quantval[i]);
            steps.chroma[i] = std::uint16_t(chroma->quantval[i]);
            if (steps.luma[i] == 0 || steps.luma[i] > 255 || steps.chroma[i] == 0 || steps.chroma[i] > 255)
                steps.ok = false;
        }
    }
    jpeg_destroy_compress(&info);
    return steps;
}

}

struct PdfPageEncoder::State {
    bool jpeg = false;
    int width = 0;
    int height = 0;
    int rowsIn = 0;      // rows handed over so far
    bool failed = false;
    bool open = false;   // between Begin and Finish

    // Lossless.
    z_stream zlib {};
    bool zlibMade = false;
    Bytes out;                       // the stream so far
    Bytes band;                      // filtered rows waiting for zlib
    std::vector<std::uint8_t> above; // the last row handed over
    std::uint64_t repeated = 0;      // rows equal to the row above, not yet written
    std::uint32_t adler = 1;

    // JPEG.
    JpegBlockCoder coder;
    bool stepsSet = false;
    std::vector<std::uint8_t> staged; // rows of an unfinished group of sixteen
    int stagedRows = 0;

    ~State()
    {
        if (zlibMade)
            deflateEnd(&zlib);
    }

    size_t Stride() const { return static_cast<size_t>(width) * 3; }

    // Codes the rows of an unfinished group, the last repeated to sixteen.
    void CodeStaged()
    {
        if (stagedRows == 0)
            return;
        const std::uint8_t* rows[16];
        for (int y = 0; y < 16; ++y)
            rows[y] = staged.data() + size_t(y < stagedRows ? y : stagedRows - 1) * Stride();
        const int count = stagedRows;
        stagedRows = 0;
        coder.CodeRows(rows, count);
    }

    // Runs zlib over what it was given until it has taken it all (and, flushing, said all).
    bool Deflate(const char* data, size_t size, int flush)
    {
        constexpr size_t kChunk = 64 * 1024;
        zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        zlib.avail_in = static_cast<uInt>(size);
        for (;;) {
            zlib.next_out = reinterpret_cast<Bytef*>(out.Extend(kChunk));
            zlib.avail_out = static_cast<uInt>(kChunk);
            const int result = deflate(&zlib, flush);
            out.size -= zlib.avail_out;
            if (result == Z_STREAM_END)
                return true;
            if (result != Z_OK && result != Z_BUF_ERROR)
                return false;
            // Done once zlib left room over with nothing left to take.
            if (flush != Z_FINISH && zlib.avail_out != 0 && zlib.avail_in == 0)
                return true;
            if (result == Z_BUF_ERROR && zlib.avail_out != 0)
                return false;
        }
    }

    bool FeedBand()
    {
        if (band.size == 0)
            return true;
        adler = pdf_internal::Adler32(adler, reinterpret_cast<const std::uint8_t*>(band.data.get()), band.size);
        const bool ok = Deflate(band.data.get(), band.size, Z_NO_FLUSH);
        band.size = 0;
        return ok;
    }

    bool AddFiltered(const std::uint8_t* row, const std::uint8_t* previous)
    {
        const size_t stride = Stride();
        char* target = band.Extend(stride + 1);
        *target++ = 2;
        if (previous == nullptr) {
            std::memcpy(target, row, stride);
        } else {
            for (size_t i = 0; i < stride; ++i)
                target[i] = static_cast<char>(static_cast<std::uint8_t>(row[i] - previous[i]));
        }
        if (band.size >= static_cast<size_t>(kBandRows) * (stride + 1))
            return FeedBand();
        return true;
    }

    // Writes the rows that repeat the row above: as zlib's input when there are few, else as a
    // block of their own.
    bool WriteRepeated()
    {
        const std::uint64_t rows = repeated;
        repeated = 0;
        if (rows == 0)
            return true;
        const size_t stride = Stride();
        if (rows < std::uint64_t(kOwnBlockRows)) {
            for (std::uint64_t k = 0; k < rows; ++k) {
                char* target = band.Extend(stride + 1);
                target[0] = 2;
                std::memset(target + 1, 0, stride);
            }
            return band.size < static_cast<size_t>(kBandRows) * (stride + 1) || FeedBand();
        }
        if (!FeedBand() || !Deflate(nullptr, 0, Z_SYNC_FLUSH))
            return false;
        BitWriter bits { out };
        WriteRepeatedRows(bits, rows, stride);
        // The Adler-32 of the rows: each adds the byte 2 and then zeros.
        std::uint64_t a = adler & 0xFFFF;
        std::uint64_t b = adler >> 16;
        for (std::uint64_t k = 0; k < rows; ++k) {
            a = (a + 2) % kAdlerBase;
            b = (b + a) % kAdlerBase;
            b = (b + (stride % kAdlerBase) * a) % kAdlerBase;
        }
        adler = static_cast<std::uint32_t>((b << 16) | a);
        // zlib goes on from the block's last bits, with no history before them: its copies
        // reach back only into what it compressed itself.
        return deflateReset(&zlib) == Z_OK
            && deflatePrime(&zlib, bits.count, static_cast<int>(bits.bits & ((1u << bits.count) - 1))) == Z_OK;
    }
};

PdfPageEncoder::PdfPageEncoder()
    : state(std::make_unique<State>())
{
}

PdfPageEncoder::~PdfPageEncoder() = default;

bool PdfPageEncoder::Begin(int width, int height, bool jpeg)
{
    State& s = *state;
    s.open = false;
    s.failed = false;
    s.rowsIn = 0;
    s.width = width;
    s.height = height;
    s.jpeg = jpeg;
    s.stagedRows = 0;
    if (width < 1 || height < 1 || size_t(width) > size_t(INT_MAX) / 3 - 1)
        return false;
    if (jpeg) {
        // A baseline JPEG at quality 90, libjpeg's defaults otherwise (4:2:0 chroma, the
        // accurate integer DCT), with Huffman tables made for the page: a few per cent smaller
        // at little cost. The coefficients, the tables and the file are worked out here
        // (jpeg_blocks.h), where the page's blank squares cost next to nothing: the file libjpeg
        // would make of the rows with optimize_coding. Its largest picture is as libjpeg's.
        static const QuantSteps steps = LibjpegQuantSteps();
        if (!steps.ok || width > int(JPEG_MAX_DIMENSION) || height > int(JPEG_MAX_DIMENSION))
            return false;
        if (!s.stepsSet) {
            s.coder.SetQuantTables(steps.luma, steps.chroma);
            s.stepsSet = true;
        }
        s.coder.StartPicture(width, height);
        s.staged.resize(s.Stride() * 16);
        s.open = true;
        return true;
    }
    if (!s.zlibMade) {
        if (deflateInit2(&s.zlib, kPageDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        s.zlibMade = true;
    } else if (deflateReset(&s.zlib) != Z_OK) {
        return false;
    }
    s.out.size = 0;
    // The zlib header: DEFLATE with a 32 KiB window, the fastest level, no dictionary.
    s.out.Append('\x78');
    s.out.Append('\x01');
    s.band.size = 0;
    s.above.clear();
    s.repeated = 0;
    s.adler = 1;
    s.open = true;
    return true;
}

bool PdfPageEncoder::AddRows(const std::uint8_t* rows, int count)
{
    State& s = *state;
    if (!s.open || s.failed || count < 0 || count > s.height - s.rowsIn) {
        s.failed = true;
        return false;
    }
    const size_t stride = s.Stride();
    if (s.jpeg) {
        // Whole groups of sixteen rows are coded where they stand; the rest wait in `staged`.
        const std::uint8_t* next = rows;
        for (int left = count; left > 0;) {
            if (s.stagedRows == 0 && left >= 16) {
                const std::uint8_t* group[16];
                for (int y = 0; y < 16; ++y)
                    group[y] = next + size_t(y) * stride;
                s.coder.CodeRows(group, 16);
                next += 16 * stride;
                left -= 16;
                continue;
            }
            const int n = std::min(16 - s.stagedRows, left);
            std::memcpy(s.staged.data() + size_t(s.stagedRows) * stride, next, size_t(n) * stride);
            s.stagedRows += n;
            next += size_t(n) * stride;
            left -= n;
            if (s.stagedRows == 16)
                s.CodeStaged();
        }
        s.rowsIn += count;
        return true;
    }
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* row = rows + size_t(i) * stride;
        const std::uint8_t* previous = i > 0 ? row - stride : (s.above.empty() ? nullptr : s.above.data());
        if (previous != nullptr && std::memcmp(row, previous, stride) == 0) {
            ++s.repeated;
            continue;
        }
        if (!s.WriteRepeated() || !s.AddFiltered(row, previous)) {
            s.failed = true;
            return false;
        }
    }
    if (count > 0)
        s.above.assign(rows + size_t(count - 1) * stride, rows + size_t(count) * stride);
    s.rowsIn += count;
    return true;
}

bool PdfPageEncoder::Finish(PdfPageImage& image)
{
    State& s = *state;
    image = PdfPageImage();
    const bool whole = s.open && !s.failed && s.rowsIn == s.height;
    s.open = false;
    if (!whole) {
        s.stagedRows = 0;
        return false;
    }
    image.width = s.width;
    image.height = s.height;
    if (s.jpeg) {
        s.CodeStaged();
        s.coder.WriteFile(image.data);
        image.filter = "DCTDecode";
        image.ok = true;
        return true;
    }
    if (!s.WriteRepeated() || !s.FeedBand() || !s.Deflate(nullptr, 0, Z_FINISH)) {
        image = PdfPageImage();
        return false;
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        s.out.Append(static_cast<char>((s.adler >> shift) & 0xFF));
    // The stream is copied out, so that the encoder's buffer (grown to the size of a page's
    // stream) serves the next page without being allocated and faulted in again.
    image.data.assign(s.out.data.get(), s.out.size);
    image.filter = "FlateDecode /DecodeParms << /Predictor 12 /Colors 3 /Columns " + std::to_string(s.width) + " >>";
    image.ok = true;
    return true;
}

bool PdfWriter::EncodePageImage(const render::Bitmap& page, bool jpeg, PdfPageImage& image)
{
    image = PdfPageImage();
    if (page.width < 1 || page.height < 1)
        return false;
    // A bitmap whose bytes fall short of its size can't be stored.
    if (page.pixels.size() / 3 / static_cast<size_t>(page.width) < static_cast<size_t>(page.height))
        return false;
    PdfPageEncoder encoder;
    return encoder.Begin(page.width, page.height, jpeg) && encoder.AddRows(page.pixels.data(), page.height)
        && encoder.Finish(image);
}

bool PdfWriter::AddPageImage(const render::Bitmap& page, float widthMm, float heightMm, std::string_view outlineTitle,
                             bool jpeg)
{
    if (!file.IsOpen() || page.width < 1 || page.height < 1)
        return false;
    // A bitmap whose bytes fall short of its size can't be stored.
    if (page.pixels.size() / 3 / static_cast<size_t>(page.width) < static_cast<size_t>(page.height))
        return false;
    PdfPageImage image;
    (void)EncodePageImage(page, jpeg, image);
    return AddEncodedPage(image, widthMm, heightMm, outlineTitle);
}

bool PdfWriter::AddEncodedPage(const PdfPageImage& image, float widthMm, float heightMm, std::string_view outlineTitle)
{
    if (!file.IsOpen())
        return false;
    if (!image.ok) {
        ok = false;
        return false;
    }
    const std::string w = std::to_string(image.width);
    const std::string h = std::to_string(image.height);
    const std::string& data = image.data;
    const std::string& filter = image.filter;

    const std::string pointsWide = Points(static_cast<double>(widthMm) / 25.4 * 72);
    const std::string pointsHigh = Points(static_cast<double>(heightMm) / 25.4 * 72);
    const int imageObject = NextObject();
    const int content = NextObject();
    const int pageObject = NextObject();

    BeginObject(imageObject);
    Write("<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h
          + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /" + filter + " /Length " + Number(data.size())
          + " >>\nstream\n");
    Write(data);
    Write("\nendstream\nendobj\n");

    const std::string drawing = "q " + pointsWide + " 0 0 " + pointsHigh + " 0 0 cm /Im0 Do Q\n";
    BeginObject(content);
    Write("<< /Length " + Number(drawing.size()) + " >>\nstream\n" + drawing + "endstream\nendobj\n");

    BeginObject(pageObject);
    Write("<< /Type /Page /Parent " + Reference(kPageTree) + " /MediaBox [0 0 " + pointsWide + " " + pointsHigh
          + "] /Resources << /XObject << /Im0 " + Reference(imageObject) + " >> >> /Contents " + Reference(content)
          + " >>\nendobj\n");

    if (!outlineTitle.empty())
        outline.emplace_back(std::string(outlineTitle), pageObject);
    pages.push_back(pageObject);
    return ok;
}

bool PdfWriter::Finish()
{
    if (!file.IsOpen())
        return false;

    // The outline items, linked to their neighbours.
    std::vector<int> items;
    for (size_t j = 0; j < outline.size(); ++j)
        items.push_back(NextObject());
    for (size_t j = 0; j < outline.size(); ++j) {
        BeginObject(items[j]);
        std::string text = "<< /Title " + PdfTextString(outline[j].first) + " /Parent " + Reference(kOutlineRoot)
            + " /Dest [" + Reference(outline[j].second) + " /Fit]";
        if (j > 0)
            text += " /Prev " + Reference(items[j - 1]);
        if (j + 1 < outline.size())
            text += " /Next " + Reference(items[j + 1]);
        Write(text + " >>\nendobj\n");
    }

    BeginObject(kOutlineRoot);
    if (items.empty())
        Write("<< /Type /Outlines /Count 0 >>\nendobj\n");
    else
        Write("<< /Type /Outlines /First " + Reference(items.front()) + " /Last " + Reference(items.back())
              + " /Count " + Number(items.size()) + " >>\nendobj\n");

    BeginObject(kPageTree);
    std::string kids;
    for (int page : pages)
        kids += Reference(page) + " ";
    Write("<< /Type /Pages /Kids [" + kids + "] /Count " + Number(pages.size()) + " >>\nendobj\n");

    BeginObject(kCatalog);
    Write("<< /Type /Catalog /Pages " + Reference(kPageTree) + " /Outlines " + Reference(kOutlineRoot)
          + (items.empty() ? "" : " /PageMode /UseOutlines") + " >>\nendobj\n");

    BeginObject(kInformation);
    Write("<< /Title " + PdfTextString(title) + " /Producer " + PdfTextString(producer) + " /CreationDate ("
          + CreationDate() + ") >>\nendobj\n");

    const std::uint64_t table = pdf_internal::positionBase + position;
    std::string text = "xref\n0 " + Number(offsets.size()) + "\n0000000000 65535 f \n";
    for (size_t object = 1; object < offsets.size(); ++object)
        text += TableLine(offsets[object]);
    text += "trailer\n<< /Size " + Number(offsets.size()) + " /Root " + Reference(kCatalog) + " /Info "
        + Reference(kInformation) + " >>\nstartxref\n" + Number(table) + "\n%%EOF\n";
    Write(text);

    // A file with a failed write is never put in place of what the path held.
    if (!ok) {
        file.Discard();
        return false;
    }
    ok = file.Commit();
    return ok;
}

std::string PdfTextString(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    auto unit = [&](uint32_t value) {
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(value >> shift) & 15];
    };
    render::ForEachCodePoint(text.data(), text.size(), [&](uint32_t codePoint) {
        if (codePoint < 0x10000) {
            unit(codePoint);
            return;
        }
        unit(0xD800 + ((codePoint - 0x10000) >> 10));
        unit(0xDC00 + (codePoint & 0x3FF));
    });
    out += '>';
    return out;
}

void AppendToBytes(void* sink, void* data, int count)
{
    if (count <= 0)
        return;
    auto* bytes = static_cast<std::vector<uint8_t>*>(sink);
    const auto* from = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + count);
}

void AppendToText(void* sink, void* data, int count)
{
    if (count <= 0)
        return;
    static_cast<std::string*>(sink)->append(static_cast<const char*>(data), static_cast<size_t>(count));
}

}
