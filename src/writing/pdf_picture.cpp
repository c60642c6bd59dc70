// The scanned picture inside a PDF made by a scanner, and the PNG row filters its samples may
// carry. The reader knows just enough PDF to find image objects by their dictionaries: it
// walks through every "stream" keyword, takes the text from the last " obj" before it as the
// object's dictionary, and reads the image only when it is larger than the best so far. The
// PDF's structure (cross-reference table, pages, indirect objects) is never parsed.
//
// The file comes from outside, so every size is worked out in 64 bits and checked before
// anything is allocated: an image is never read into more than kMaxPicturePixels pixels, and a
// compressed stream is inflated into at most the size its dictionary implies, so a few bytes
// can't inflate into gigabytes. The walk itself is linear in the file: the " obj" and
// "endstream" searches move forward only, and a "stream" that lies inside an object already
// begun (in its data) is not taken for the start of another.

#include "writing/picture_decode.h"

#include "foundation/deflate.h"
#include "foundation/stb_impl.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

namespace qm {

namespace {

constexpr std::string_view kNotPdf = "That isn't a PDF file.";
constexpr std::string_view kUnreadableFormat = "The PDF's picture is in a format this program can't read (fax or JPEG "
                                               "2000): save the scan as PNG or JPEG instead.";
constexpr std::string_view kNoPicture
    = "No scanned picture was found in that PDF (only scans can be read, not typed text or drawings).";

constexpr std::size_t npos = std::string_view::npos;

bool Contains(std::string_view text, std::string_view what)
{
    return text.find(what) != npos;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number at `position`, read as atol reads one (white space, a sign, digits), held
// within ±2^62 so that no file can overflow it. `end` becomes the position after the digits.
std::int64_t ReadNumber(std::string_view text, std::size_t position, std::size_t& end)
{
    constexpr std::int64_t kLimit = std::int64_t(1) << 62;
    while (position < text.size() && IsSpace(text[position]))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    std::int64_t value = 0;
    while (position < text.size() && IsDigit(text[position])) {
        value = value < kLimit / 10 ? value * 10 + (text[position] - '0') : kLimit;
        ++position;
    }
    end = position;
    return negative ? -value : value;
}

// The number after the first `key` in the dictionary text; none when the key isn't there.
std::optional<std::int64_t> NumberAfter(std::string_view dictionary, std::string_view key, std::size_t* end = nullptr)
{
    const std::size_t at = dictionary.find(key);
    if (at == npos)
        return std::nullopt;
    std::size_t after = 0;
    const std::int64_t value = ReadNumber(dictionary, at + key.size(), after);
    if (end)
        *end = after;
    return value;
}

// Whether the text at `position` (right after an object number) is the rest of an indirect
// reference: another number and then R, as in "/Length 12 0 R".
bool IsReferenceRest(std::string_view text, std::size_t position)
{
    while (position < text.size() && IsSpace(text[position]))
        ++position;
    const std::size_t digits = position;
    while (position < text.size() && IsDigit(text[position]))
        ++position;
    if (position == digits)
        return false;
    while (position < text.size() && IsSpace(text[position]))
        ++position;
    return position < text.size() && text[position] == 'R';
}

// Inflates a stream whose decoded size the dictionary gives (or bounds). A sound stream
// decodes to exactly `size`; one that decodes to less is taken as it is (the caller finds out
// whether it is enough); one that would decode to more is refused as soon as it passes
// `size`, before anything is allocated. `size` is at most what the largest picture allowed
// needs (kMaxPicturePixels four bytes a pixel, and a filter byte a row), which is beyond
// InflateRaw's own limit: a colour scan may well be larger than that.
bool InflateWithin(std::string_view compressed, std::uint64_t size, std::int64_t rows, std::string& out)
{
    if (size == 0 || size > std::uint64_t(kMaxPicturePixels) * 4 + std::uint64_t(rows))
        return false;
    std::uint64_t decoded = 0;
    std::string error;
    if (!CheckRawDeflate(compressed, size, decoded, error) || decoded == 0)
        return false;
    std::string inflated(static_cast<std::size_t>(decoded), '\0');
    if (!stb::InflateRawDeflate(compressed, inflated.data(), inflated.size()))
        return false;
    out = std::move(inflated);
    return true;
}

// a × b, false on overflow.
bool Multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& product)
{
    return !__builtin_mul_overflow(a, b, &product);
}

// PNG row bytes for `columns` pixels of `colours` × `bits` bits, false on overflow.
bool PackedRowBytes(std::uint64_t columns, std::uint64_t colours, std::uint64_t bits, std::uint64_t& rowBytes)
{
    std::uint64_t bitsPerPixel = 0, rowBits = 0;
    if (!Multiply(colours, bits, bitsPerPixel) || !Multiply(bitsPerPixel, columns, rowBits) || rowBits > UINT64_MAX - 7)
        return false;
    rowBytes = (rowBits + 7) / 8;
    return true;
}

// The samples of an image that isn't JPEG, as RGBA: false when they can't be read (a filter
// other than Flate, a bit depth or component count this reader doesn't know, too little data).
bool ReadSamples(std::string_view dictionary, std::string_view data, std::int64_t width, std::int64_t height,
    std::vector<std::uint8_t>& pixels)
{
    // Checked before anything is inflated or allocated: the RGBA buffer stays under 800 MB.
    if (width * height > kMaxPicturePixels)
        return false;
    const auto stated = NumberAfter(dictionary, "/BitsPerComponent");
    const std::int64_t bits = stated && *stated != 0 ? *stated : 8;
    int components = 0;
    if (Contains(dictionary, "/DeviceRGB"))
        components = 3;
    else if (Contains(dictionary, "/DeviceCMYK"))
        components = 4;
    else if (Contains(dictionary, "/DeviceGray"))
        components = 1;
    // Only 8-bit and 1-bit samples are read; any other depth is skipped before its stream is
    // inflated.
    if (bits != 8 && bits != 1)
        return false;

    std::string inflated;
    std::string_view samples = data;
    if (Contains(dictionary, "/FlateDecode")) {
        // The zlib header's 2 bytes come first; the checksum after the data is never reached.
        if (data.size() <= 2)
            return false;
        const std::string_view compressed = data.substr(2);
        const std::int64_t predictor = NumberAfter(dictionary, "/Predictor").value_or(0);
        if (predictor > 9) {
            const auto statedColumns = NumberAfter(dictionary, "/Columns");
            const auto statedColours = NumberAfter(dictionary, "/Colors");
            const std::int64_t columns = statedColumns && *statedColumns != 0 ? *statedColumns : width;
            const std::int64_t colours = statedColours && *statedColours != 0 ? *statedColours : std::max(components, 1);
            if (columns < 1 || columns > INT_MAX || colours < 1 || colours > INT_MAX)
                return false;
            // Each stored row is a filter byte and the row's bytes.
            std::uint64_t rowBytes = 0, size = 0;
            if (!PackedRowBytes(columns, colours, bits, rowBytes) || !Multiply(height, rowBytes + 1, size))
                return false;
            if (!InflateWithin(compressed, size, height, inflated))
                return false;
            if (!UndoPngPredictor(inflated, static_cast<int>(columns), static_cast<int>(colours), static_cast<int>(bits),
                    static_cast<int>(height)))
                return false;
        } else {
            // Without a predictor the rows are the samples: 1 bit a pixel, or the stated
            // components, or (when the colour space isn't named) at most four.
            const std::int64_t perPixel = bits == 1 ? 0 : components != 0 ? components : 4;
            const std::uint64_t rowBytes = bits == 1 ? (width + 7) / 8 : width * perPixel;
            std::uint64_t size = 0;
            if (!Multiply(height, rowBytes, size) || !InflateWithin(compressed, size, height, inflated))
                return false;
        }
        samples = inflated;
    } else if (Contains(dictionary, "/Filter")) {
        return false;
    }

    std::uint64_t rowBytes = 0;
    if (bits == 8) {
        if (components == 0)
            components = static_cast<int>(std::min<std::uint64_t>(samples.size() / std::uint64_t(width * height), 5));
        if (components != 1 && components != 3 && components != 4)
            return false;
        rowBytes = std::uint64_t(width) * std::uint64_t(components);
    } else {
        rowBytes = (std::uint64_t(width) + 7) / 8;
    }
    // At most 2^31 × 2^31 × 4: no overflow.
    if (samples.size() < std::uint64_t(height) * rowBytes)
        return false;

    const bool inverted = Contains(dictionary, "/Decode[1 0]") || Contains(dictionary, "/Decode [1 0]");
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    pixels.assign(w * h * 4, 255);
    const auto* in = reinterpret_cast<const std::uint8_t*>(samples.data());
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = in + y * rowBytes;
        std::uint8_t* out = &pixels[y * w * 4];
        for (std::size_t x = 0; x < w; ++x, out += 4) {
            if (bits == 1) {
                const bool set = (row[x >> 3] >> (7 - (x & 7))) & 1;
                const std::uint8_t value = set != inverted ? 255 : 0;
                out[0] = out[1] = out[2] = value;
            } else if (components == 1) {
                const std::uint8_t value = inverted ? 255 - row[x] : row[x];
                out[0] = out[1] = out[2] = value;
            } else if (components == 3) {
                out[0] = row[x * 3];
                out[1] = row[x * 3 + 1];
                out[2] = row[x * 3 + 2];
            } else {
                const unsigned black = 255 - row[x * 4 + 3];
                out[0] = static_cast<std::uint8_t>((255 - row[x * 4]) * black / 255);
                out[1] = static_cast<std::uint8_t>((255 - row[x * 4 + 1]) * black / 255);
                out[2] = static_cast<std::uint8_t>((255 - row[x * 4 + 2]) * black / 255);
            }
        }
    }
    return true;
}

}

bool UndoPngPredictor(std::string& data, int columns, int colours, int bitsPerComponent, int rows)
{
    if (columns < 0 || colours < 0 || bitsPerComponent < 0 || rows < 0)
        return false;
    std::uint64_t rowBytes = 0, stored = 0;
    if (!PackedRowBytes(columns, colours, bitsPerComponent, rowBytes) || !Multiply(rows, rowBytes + 1, stored))
        return false;
    if (data.size() < stored)
        return false;
    const std::uint64_t bitsPerPixel = std::uint64_t(colours) * std::uint64_t(bitsPerComponent);
    const std::size_t step = static_cast<std::size_t>(std::max<std::uint64_t>(bitsPerPixel / 8, 1));
    const std::size_t length = static_cast<std::size_t>(rowBytes);

    // The rows are rebuilt in place: row r moves from r × (length + 1) + 1 down to r × length,
    // and each byte is read before anything is written over it.
    auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
    for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r) {
        const std::uint8_t filter = bytes[r * (length + 1)];
        const std::uint8_t* in = bytes + r * (length + 1) + 1;
        std::uint8_t* out = bytes + r * length;
        const std::uint8_t* above = r > 0 ? out - length : nullptr;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned left = i >= step ? out[i - step] : 0;
            const unsigned up = above ? above[i] : 0;
            const unsigned upperLeft = above && i >= step ? above[i - step] : 0;
            unsigned value = in[i];
            switch (filter) {
            case 1:
                value += left;
                break;
            case 2:
                value += up;
                break;
            case 3:
                value += (left + up) / 2;
                break;
            case 4: {
                const int estimate = int(left) + int(up) - int(upperLeft);
                const int toLeft = std::abs(estimate - int(left));
                const int toUp = std::abs(estimate - int(up));
                const int toUpperLeft = std::abs(estimate - int(upperLeft));
                value += toLeft <= toUp && toLeft <= toUpperLeft ? left : toUp <= toUpperLeft ? up : upperLeft;
                break;
            }
            default:
                // None, and the filter types PNG doesn't define: the bytes as stored.
                break;
            }
            out[i] = static_cast<std::uint8_t>(value);
        }
    }
    data.resize(static_cast<std::size_t>(rows) * length);
    return true;
}

PdfPicture ExtractPdfPicture(std::string_view file)
{
    PdfPicture result;
    if (file.size() < 5 || file.substr(0, 5) != "%PDF-") {
        result.error = kNotPdf;
        return result;
    }

    std::int64_t bestArea = 0;
    std::string_view unreadable; // the error of an image in a format this reader can't read
    std::size_t lastObject = npos; // the last " obj" at or before the current "stream"
    std::size_t objectSearch = 0;  // where the next " obj" search starts; " obj" can't be before it
    std::size_t previousStream = npos;
    std::size_t endstream = npos; // the first "endstream" at or after endstreamFrom
    std::size_t endstreamFrom = npos;

    for (std::size_t at = file.find("stream"); at != npos; at = file.find("stream", at + 6)) {
        const std::size_t previous = previousStream;
        previousStream = at;
        // "endstream" closes a stream.
        if (at >= 3 && file.substr(at - 3, 3) == "end")
            continue;
        while (objectSearch < file.size()) {
            const std::size_t next = file.find(" obj", objectSearch);
            if (next == npos || next > at) {
                objectSearch = next == npos ? file.size() : next;
                break;
            }
            lastObject = next;
            objectSearch = next + 1;
        }
        if (lastObject == npos)
            continue;
        // A "stream" after another one within the same object lies in that object's data.
        if (previous != npos && lastObject < previous)
            continue;

        const std::string_view dictionary = file.substr(lastObject, at - lastObject);
        if (!Contains(dictionary, "/Image") || Contains(dictionary, "/ImageMask true"))
            continue;
        const std::int64_t width = NumberAfter(dictionary, "/Width").value_or(0);
        const std::int64_t height = NumberAfter(dictionary, "/Height").value_or(0);
        if (width < 1 || height < 1 || width > INT_MAX || height > INT_MAX)
            continue;
        const std::int64_t area = width * height;
        if (area <= bestArea)
            continue;

        // The data starts after the keyword's line end (CR LF, or LF alone).
        std::size_t start = at + 6;
        if (start < file.size() && file[start] == '\r')
            ++start;
        if (start < file.size() && file[start] == '\n')
            ++start;
        std::size_t end = npos;
        std::size_t lengthEnd = 0;
        const std::int64_t length = NumberAfter(dictionary, "/Length", &lengthEnd).value_or(0);
        if (length > 0 && !IsReferenceRest(dictionary, lengthEnd) && std::uint64_t(length) <= file.size() - start)
            end = start + static_cast<std::size_t>(length);
        if (end == npos) {
            if (endstreamFrom == npos || (endstream != npos && endstream < start)) {
                endstream = file.find("endstream", start);
                endstreamFrom = start;
            }
            if (endstream == npos)
                continue;
            end = endstream;
            while (end > start && (file[end - 1] == '\r' || file[end - 1] == '\n'))
                --end;
        }
        const std::string_view data = file.substr(start, end - start);

        if (Contains(dictionary, "/DCTDecode")) {
            result.encoded.assign(data);
            result.pixels.clear();
            result.width = result.height = 0;
            bestArea = area;
            continue;
        }
        if (Contains(dictionary, "/CCITTFax") || Contains(dictionary, "/JBIG2") || Contains(dictionary, "/JPX")) {
            unreadable = kUnreadableFormat;
            continue;
        }
        std::vector<std::uint8_t> pixels;
        if (!ReadSamples(dictionary, data, width, height, pixels))
            continue;
        result.encoded.clear();
        result.pixels = std::move(pixels);
        result.width = static_cast<int>(width);
        result.height = static_cast<int>(height);
        bestArea = area;
    }

    if (result.encoded.empty() && result.pixels.empty())
        result.error = unreadable.empty() ? kNoPicture : unreadable;
    return result;
}

}
