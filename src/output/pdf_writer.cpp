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

#include "foundation/png_writer.h"

#include <jpeglib.h>

#include <csetjmp>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <vector>

namespace qm::pdf_internal {

std::uint64_t positionBase = 0;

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
// Lossless pages are the rows with the PNG predictors (each row its filter byte, then its
// bytes minus those of the row above: filter 2, Up; the first row as it is, filter 0 or 2
// alike, as nothing stands above it) in one zlib stream, as the quick PNG writer makes the
// data of a PNG file's IDAT chunk: fixed Huffman literals and runs, with stored blocks for
// stretches of a picture's colours (foundation/png_writer.h). Most rows of a report page are
// blank or repeat the row above; the drawer marks those it knows, and the writer writes them
// without reading them. A PDF reader undoes the same predictors (/Predictor 12 declares them
// row by row), so the writer's stream is the image's (PngBandWriter::FinishStream). JPEG pages are turned
// into DCT coefficients sixteen rows at a time, kept as the Huffman symbols they will be
// written with, and written with the page's optimal tables once it is in (jpeg_blocks.h);
// libjpeg gives the quantisation tables.

namespace {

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

// DEFLATE's length symbols 257 to 285 and distance symbols 0 to 29: the first length or
// distance of each and its extra bits.
constexpr int kLengthBase[29] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99,
                                  115, 131, 163, 195, 227, 258 };
constexpr int kLengthExtra[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
constexpr int kDistanceExtra[30] = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11,
                                     12, 12, 13, 13 };

// The order in which a dynamic block gives the lengths of the code-length code.
constexpr int kCodeLengthOrder[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

constexpr int kLiteralSymbols = 286; // literals, the end of a block and the lengths
constexpr int kDistanceSymbols = 30;

// The symbols a block of codes made for the page holds at most, as zlib's fastest level
// gathers them: the codes follow the page from text to blank paper to pictures.
constexpr size_t kSymbolsPerBlock = 16384;

// The most a page encoder keeps of the buffer it writes a stream into again, between pages:
// room for a report page's stream at 508 dpi.
constexpr size_t kKeptRecodeBytes = 8 * 1024 * 1024;

std::uint32_t Reversed(std::uint32_t code, int length)
{
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i)
        reversed |= ((code >> i) & 1u) << (length - 1 - i);
    return reversed;
}

// Canonical Huffman codes (RFC 1951 3.2.2), bit-reversed as DEFLATE writes them.
void CanonicalCodes(const std::uint8_t* lengths, int symbols, std::uint16_t* codes)
{
    int count[16] = {};
    for (int s = 0; s < symbols; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    int next[16] = {};
    int code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int s = 0; s < symbols; ++s)
        codes[s] = lengths[s] == 0 ? 0 : std::uint16_t(Reversed(std::uint32_t(next[lengths[s]]++), lengths[s]));
}

// Huffman code lengths of at most `limit` bits for `symbols` frequencies; at least two
// symbols get a code (as zlib gives them), so that every code is complete.
void CodeLengths(const std::uint32_t* frequencies, int symbols, int limit, std::uint8_t* lengths)
{
    std::vector<std::uint64_t> weight(frequencies, frequencies + symbols);
    int used = 0;
    for (int s = 0; s < symbols; ++s)
        used += weight[size_t(s)] > 0;
    for (int s = 0; s < symbols && used < 2; ++s) {
        if (weight[size_t(s)] == 0) {
            weight[size_t(s)] = 1;
            ++used;
        }
    }
    std::vector<int> parent;
    for (;;) {
        // Nodes 0 .. symbols - 1 are the symbols; the rest are made by joining the two lightest.
        using Node = std::pair<std::uint64_t, int>;
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> lightest;
        parent.assign(size_t(symbols), -1);
        for (int s = 0; s < symbols; ++s) {
            if (weight[size_t(s)] > 0)
                lightest.emplace(weight[size_t(s)], s);
        }
        while (lightest.size() > 1) {
            const Node a = lightest.top();
            lightest.pop();
            const Node b = lightest.top();
            lightest.pop();
            const int joined = int(parent.size());
            parent.push_back(-1);
            parent[size_t(a.second)] = joined;
            parent[size_t(b.second)] = joined;
            lightest.emplace(a.first + b.first, joined);
        }
        // Depths from the root (the last node made) down: a parent is always made after its children.
        std::vector<int> depth(parent.size(), 0);
        int deepest = 0;
        for (size_t n = parent.size(); n-- > 0;) {
            if (parent[n] >= 0)
                depth[n] = depth[size_t(parent[n])] + 1;
        }
        for (int s = 0; s < symbols; ++s) {
            lengths[s] = weight[size_t(s)] > 0 ? std::uint8_t(depth[size_t(s)]) : 0;
            deepest = std::max(deepest, int(lengths[s]));
        }
        if (deepest <= limit)
            return;
        // Too deep: the weights evened out a little, and again until the code fits.
        for (std::uint64_t& w : weight) {
            if (w > 0)
                w = (w + 1) / 2;
        }
    }
}

// DEFLATE's bits, least significant first, read from bytes that end at `end`: past the end
// it reads zeros and counts them, so that a stream cut short is found.
struct BitReader {
    const std::uint8_t* at = nullptr;
    const std::uint8_t* end = nullptr;
    std::uint64_t bits = 0;
    int count = 0;
    size_t past = 0; // bits read in from beyond the end

    // At least 56 bits in hand. A refill of eight bytes at once takes in the bits of the byte
    // after the whole bytes it counts too; the next refill takes that byte in again, where the
    // same bits already stand.
    void Refill()
    {
        if (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            bits |= word << count;
            at += (63 - count) >> 3;
            count |= 56;
            return;
        }
        while (count <= 56) {
            if (at < end)
                bits |= std::uint64_t(*at++) << count;
            else
                past += 8;
            count += 8;
        }
    }
    std::uint32_t Peek(int n) const { return std::uint32_t(bits & ((std::uint64_t(1) << n) - 1)); }
    void Drop(int n)
    {
        bits >>= n;
        count -= n;
    }
    std::uint32_t Take(int n)
    {
        const std::uint32_t value = Peek(n);
        Drop(n);
        return value;
    }
    // Whether every bit taken so far was in the bytes.
    bool Within() const { return past <= size_t(count); }
};

// DEFLATE's bits, least significant first, written into a string from `used` on, with room
// made ahead (Room) for what is put.
struct BitSink {
    std::string& out;
    size_t used = 0;
    char* at = nullptr;
    std::uint64_t bits = 0;
    int count = 0;

    // Room for `bytes` more bytes.
    void Room(size_t bytes)
    {
        used = size_t(at - out.data());
        if (out.size() < used + bytes + 8)
            out.resize(std::max(out.size() * 2, used + bytes + 8));
        at = out.data() + used;
    }
    void Put(std::uint32_t value, int length)
    {
        bits |= std::uint64_t(value) << count;
        count += length;
        if (count >= 32) {
            at[0] = char(bits);
            at[1] = char(bits >> 8);
            at[2] = char(bits >> 16);
            at[3] = char(bits >> 24);
            at += 4;
            bits >>= 32;
            count -= 32;
        }
    }
    // The last bits, to a byte boundary; the string ends there.
    void Finish()
    {
        for (; count > 0; count -= 8) {
            *at++ = char(bits & 0xFF);
            bits >>= 8;
        }
        out.resize(size_t(at - out.data()));
    }
};

// The fixed Huffman code's literals and lengths by their next 9 bits as read: the symbol
// and its code's length.
struct FixedCode {
    std::uint16_t symbol[512];
    std::uint8_t length[512];
    std::uint8_t distance[32]; // by the next 5 bits as read

    FixedCode()
    {
        std::uint8_t lengths[288];
        for (int s = 0; s < 288; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        std::uint16_t codes[288];
        CanonicalCodes(lengths, 288, codes);
        for (int s = 0; s < 288; ++s) {
            for (int high = 0; high < (1 << (9 - lengths[s])); ++high) {
                symbol[codes[s] | (high << lengths[s])] = std::uint16_t(s);
                length[codes[s] | (high << lengths[s])] = lengths[s];
            }
        }
        for (int d = 0; d < 32; ++d)
            distance[Reversed(std::uint32_t(d), 5)] = std::uint8_t(d);
    }
};

// Goes through the symbols of raw DEFLATE data made of stored and fixed-code blocks, in
// order: `literal(byte)` for each literal (a stored block's bytes among them) and
// `match(lengthSymbol, lengthExtra, distanceSymbol, distanceExtra)` for each copy. False for
// a dynamic block, a symbol DEFLATE doesn't have, or data cut short.
template <class Literal, class Match>
bool ForEachSymbol(const std::uint8_t* data, size_t size, Literal&& literal, Match&& match)
{
    static const FixedCode fixed;
    BitReader in { data, data + size };
    for (bool last = false; !last;) {
        in.Refill();
        last = in.Take(1) != 0;
        const std::uint32_t type = in.Take(2);
        if (type == 0) {
            // To the byte boundary, then LEN and its complement, then the bytes.
            in.Drop(in.count & 7);
            in.Refill();
            const std::uint32_t length = in.Take(16);
            if ((in.Take(16) ^ 0xFFFF) != length || !in.Within())
                return false;
            // What the reader holds beyond the header is read first, a byte at a time.
            if (length > (size_t(in.count) - in.past) / 8 + size_t(in.end - in.at))
                return false;
            std::uint32_t left = length;
            while (left > 0 && in.count >= 8) {
                literal(std::uint8_t(in.Take(8)));
                --left;
            }
            if (left > 0) {
                // The reader is empty: what a refill took in past its count (the bytes at `at`
                // again) goes, as those bytes are skipped here.
                in.bits = 0;
                for (std::uint32_t i = 0; i < left; ++i)
                    literal(in.at[i]);
                in.at += left;
            }
            continue;
        }
        if (type != 1)
            return false;
        for (;;) {
            in.Refill();
            const std::uint32_t next = in.Peek(9);
            const int symbol = fixed.symbol[next];
            in.Drop(fixed.length[next]);
            if (symbol < 256) {
                literal(std::uint8_t(symbol));
                continue;
            }
            if (symbol == 256)
                break;
            if (symbol > 285)
                return false;
            const int extra = kLengthExtra[symbol - 257];
            const std::uint32_t lengthExtra = in.Take(extra);
            const int distance = fixed.distance[in.Take(5)];
            if (distance >= kDistanceSymbols)
                return false;
            // At most 5 + 13 bits more than the refill left room for: the reader holds 56 or more.
            match(symbol, lengthExtra, distance, in.Take(kDistanceExtra[distance]));
        }
        if (!in.Within())
            return false;
    }
    return in.Within();
}

// The blocks' codes: each block's symbols counted, then its code lengths and codes.
struct BlockCode {
    std::uint32_t literalCount[kLiteralSymbols] = {};
    std::uint32_t distanceCount[kDistanceSymbols] = {};
    std::uint8_t literalLength[kLiteralSymbols] = {};
    std::uint8_t distanceLength[kDistanceSymbols] = {};
    std::uint16_t literalCode[kLiteralSymbols] = {};
    std::uint16_t distanceCode[kDistanceSymbols] = {};
};

// Writes a dynamic block's header: the code lengths, run-length coded, with a code of their own.
void PutBlockHeader(BitSink& out, const BlockCode& code, bool last)
{
    int literals = kLiteralSymbols;
    while (literals > 257 && code.literalLength[literals - 1] == 0)
        --literals;
    int distances = kDistanceSymbols;
    while (distances > 1 && code.distanceLength[distances - 1] == 0)
        --distances;
    std::vector<std::uint8_t> all(code.literalLength, code.literalLength + literals);
    all.insert(all.end(), code.distanceLength, code.distanceLength + distances);
    // The lengths as code-length symbols: (symbol, extra bits' value).
    std::vector<std::pair<std::uint8_t, std::uint8_t>> runs;
    for (size_t i = 0; i < all.size();) {
        size_t run = 1;
        while (i + run < all.size() && all[i + run] == all[i])
            ++run;
        const std::uint8_t value = all[i];
        i += run;
        if (value == 0) {
            while (run >= 11) {
                const size_t part = std::min<size_t>(run, 138);
                runs.emplace_back(18, std::uint8_t(part - 11));
                run -= part;
            }
            if (run >= 3) {
                runs.emplace_back(17, std::uint8_t(run - 3));
                run = 0;
            }
        } else {
            runs.emplace_back(value, 0);
            --run;
            while (run >= 3) {
                const size_t part = std::min<size_t>(run, 6);
                runs.emplace_back(16, std::uint8_t(part - 3));
                run -= part;
            }
        }
        for (; run > 0; --run)
            runs.emplace_back(value, 0);
    }
    std::uint32_t counts[19] = {};
    for (const auto& run : runs)
        ++counts[run.first];
    std::uint8_t lengths[19];
    std::uint16_t codes[19];
    CodeLengths(counts, 19, 7, lengths);
    CanonicalCodes(lengths, 19, codes);
    int given = 19;
    while (given > 4 && lengths[kCodeLengthOrder[given - 1]] == 0)
        --given;

    out.Put(last ? 1 : 0, 1);
    out.Put(2, 2); // dynamic Huffman codes
    out.Put(std::uint32_t(literals - 257), 5);
    out.Put(std::uint32_t(distances - 1), 5);
    out.Put(std::uint32_t(given - 4), 4);
    for (int i = 0; i < given; ++i)
        out.Put(lengths[kCodeLengthOrder[i]], 3);
    static constexpr int kRunExtra[19] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7 };
    for (const auto& run : runs) {
        out.Put(codes[run.first], lengths[run.first]);
        if (kRunExtra[run.first] > 0)
            out.Put(run.second, kRunExtra[run.first]);
    }
}

// Raw DEFLATE data of stored and fixed-code blocks written again with the same symbols in
// blocks of codes made for them (Huffman codes of the symbols' counts, as zlib makes its
// dynamic blocks), appended to `out`: the same bytes decoded, in fewer bits. Each block's
// symbols are gathered (kSymbolsPerBlock at most, kept in the core's cache), counted and
// written. False (and `out` as it was) for data that isn't of those blocks.
bool RecodeWithOwnCodes(const std::uint8_t* data, size_t size, std::string& out)
{
    const size_t start = out.size();
    BitSink sink { out, start, out.data() + start };
    // A symbol as gathered: the literal or length symbol (9 bits), the length's extra bits
    // (5), the distance symbol (5) and its extra bits (13).
    std::vector<std::uint32_t> symbols;
    symbols.reserve(kSymbolsPerBlock);
    BlockCode code;
    auto writeBlock = [&](bool last) {
        code.literalCount[256] = 1;
        CodeLengths(code.literalCount, kLiteralSymbols, 15, code.literalLength);
        CodeLengths(code.distanceCount, kDistanceSymbols, 15, code.distanceLength);
        CanonicalCodes(code.literalLength, kLiteralSymbols, code.literalCode);
        CanonicalCodes(code.distanceLength, kDistanceSymbols, code.distanceCode);
        // The block's bits, known now: room for them and the header, made once.
        std::uint64_t bits = 0;
        for (int s = 0; s < kLiteralSymbols; ++s)
            bits += std::uint64_t(code.literalCount[s]) * (code.literalLength[s] + (s > 256 ? kLengthExtra[s - 257] : 0));
        for (int d = 0; d < kDistanceSymbols; ++d)
            bits += std::uint64_t(code.distanceCount[d]) * (code.distanceLength[d] + kDistanceExtra[d]);
        sink.Room(size_t(bits / 8) + 1024);
        PutBlockHeader(sink, code, last);
        for (const std::uint32_t packed : symbols) {
            const std::uint32_t symbol = packed & 0x1FF;
            sink.Put(code.literalCode[symbol], code.literalLength[symbol]);
            if (symbol < 256)
                continue;
            const std::uint32_t distance = (packed >> 14) & 31;
            sink.Put((packed >> 9) & 31, kLengthExtra[symbol - 257]);
            sink.Put(code.distanceCode[distance], code.distanceLength[distance]);
            sink.Put(packed >> 19, kDistanceExtra[distance]);
        }
        sink.Put(code.literalCode[256], code.literalLength[256]);
        symbols.clear();
        code = BlockCode();
    };
    const bool read = ForEachSymbol(
        data, size,
        [&](std::uint8_t byte) {
            if (symbols.size() == kSymbolsPerBlock)
                writeBlock(false);
            symbols.push_back(byte);
            ++code.literalCount[byte];
        },
        [&](int length, std::uint32_t lengthExtra, int distance, std::uint32_t distanceExtra) {
            if (symbols.size() == kSymbolsPerBlock)
                writeBlock(false);
            symbols.push_back(std::uint32_t(length) | lengthExtra << 9 | std::uint32_t(distance) << 14 | distanceExtra << 19);
            ++code.literalCount[length];
            ++code.distanceCount[distance];
        });
    if (!read) {
        out.resize(start);
        return false;
    }
    writeBlock(true);
    sink.Finish();
    return true;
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

    // Lossless: the page's PNG, made a band at a time, and the stream written again.
    std::optional<PngBandWriter> png;
    std::string recoded;

    // JPEG.
    JpegBlockCoder coder;
    bool stepsSet = false;
    std::vector<std::uint8_t> staged; // rows of an unfinished group of sixteen
    int stagedRows = 0;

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
    s.png.reset();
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
    // The writer's memory is its own page's: made afresh, it holds the stream as it grows.
    s.png.emplace(width, height);
    s.open = true;
    return true;
}

bool PdfPageEncoder::AddRows(const std::uint8_t* rows, int count, const bool* same)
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
    // The writer takes no empty band.
    if (count > 0 && !s.png->AddRows(rows, count, same)) {
        s.failed = true;
        return false;
    }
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
        s.png.reset();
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
    // The writer's stream is the image's: the zlib header, the rows with their filter bytes
    // deflated, the Adler-32.
    std::string file;
    const bool made = s.png->FinishStream(file);
    s.png.reset();
    if (!made) {
        image = PdfPageImage();
        return false;
    }
    // The writer's blocks are of the fixed code, which spends 8 or 9 bits on a literal: written
    // again with codes made for the page's own symbols (the same symbols, so the same rows),
    // the stream takes about 40 % fewer bytes. The header and the Adler-32 stay as they are.
    // It is written into the encoder's own buffer and copied out, so that the buffer (grown to
    // the size of a report page's stream) serves the next page without being allocated and
    // faulted in again; a buffer grown past kKeptRecodeBytes by a page of pictures is let go.
    std::string& recoded = s.recoded;
    recoded.clear();
    recoded.append(file, 0, 2);
    if (RecodeWithOwnCodes(reinterpret_cast<const std::uint8_t*>(file.data()) + 2, file.size() - 6, recoded)
        && recoded.size() + 4 < file.size()) {
        recoded.append(file, file.size() - 4, 4);
        image.data.assign(recoded);
    } else {
        image.data = std::move(file);
    }
    if (recoded.capacity() > kKeptRecodeBytes)
        std::string().swap(recoded);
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
