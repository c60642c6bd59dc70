// Picture files into RGBA pixels. PNG and JPEG go through stb_image (DecodeImageBytes); the
// other formats (DecodePicture) go to the decoder that reads them, chosen by the file's
// signature: stb_image for BMP and GIF, libtiff for TIFF, libwebp for WebP. Every decoder is
// told the size first and refused before it allocates anything when the picture would pass
// kMaxPicturePixels or isn't paid for by the file's bytes (PictureWithinBudget), and a GIF
// whose canvas its first frame doesn't fill is refused too; stb and libtiff are given
// allocation limits as well, so that a header that lies about the size can't make them
// allocate more. The PDF reader is pdf_picture.cpp.
//
// libtiff and libwebp are loaded by the first picture of their format rather than with the
// program (platform/shared_library.h): without them such a picture can't be read, as one
// whose format isn't known.

#include "writing/picture_decode.h"

#include "foundation/stb_impl.h"
#include "platform/shared_library.h"

#include <stb/stb_image.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>

namespace qm {

namespace {

enum class PictureFormat { Unknown, Png, Jpeg, Bmp, Gif, Tiff, WebP };

bool StartsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

// The format by the file's own signature, never by its name: a mislabelled file still decodes,
// and bytes that are no known picture reach no decoder (stb would take almost anything for a
// TGA, which has no signature).
PictureFormat FormatOf(std::string_view bytes)
{
    using namespace std::string_view_literals;
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n"sv))
        return PictureFormat::Png;
    if (StartsWith(bytes, "\xff\xd8\xff"sv))
        return PictureFormat::Jpeg;
    if (StartsWith(bytes, "BM"sv))
        return PictureFormat::Bmp;
    if (StartsWith(bytes, "GIF87a"sv) || StartsWith(bytes, "GIF89a"sv))
        return PictureFormat::Gif;
    if (StartsWith(bytes, "II*\0"sv) || StartsWith(bytes, "MM\0*"sv))
        return PictureFormat::Tiff;
    if (bytes.size() >= 12 && StartsWith(bytes, "RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv)
        return PictureFormat::WebP;
    return PictureFormat::Unknown;
}

// [SECTION] GIF: the first frame against the canvas

// A GIF's canvas is only declared: stb makes it (nine bytes a pixel, each of them written)
// before it reads the first frame, which may be a single pixel. What the frame's data can
// deliver is counted here without decoding it: the LZW codes are read as stb reads them and
// only the length of each code's string is kept, so this costs a few operations a code.
// The canvas is decoded only when that frame fills all of it but kPictureFreePixels; and
// the strings the frame's data spells out (stb works through every one, also past the
// frame's end) may come to no more than twice the frame and one string, the longest stb
// makes.
struct GifReader {
    std::string_view bytes;
    std::size_t at = 0;

    bool More() const { return at < bytes.size(); }
    unsigned Byte() { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : 0u; }
    unsigned Le16()
    {
        const unsigned low = Byte();
        return low | Byte() << 8;
    }
    void Skip(std::size_t count) { at = count < bytes.size() - std::min(at, bytes.size()) ? at + count : bytes.size(); }
    void SkipSubBlocks()
    {
        while (More()) {
            const unsigned length = Byte();
            if (length == 0)
                return;
            Skip(length);
        }
    }
};

// The pixels the first frame's LZW data spells out, as stb's decoder would; -1 when stb
// would refuse the file before that (no frame, a code size above 12, no clear code first).
std::int64_t GifFirstFrameOutput(std::string_view bytes, std::int64_t& frameArea)
{
    GifReader gif { bytes, 6 };
    gif.Le16();
    gif.Le16();
    const unsigned flags = gif.Byte();
    gif.Skip(2);
    if (flags & 0x80)
        gif.Skip(std::size_t(3) << ((flags & 7) + 1));
    while (gif.More()) {
        const unsigned tag = gif.Byte();
        if (tag == 0x21) {
            gif.Byte();
            gif.SkipSubBlocks();
            continue;
        }
        if (tag != 0x2C)
            return -1; // the trailer, or a byte stb refuses, before any frame
        gif.Le16();
        gif.Le16();
        const std::int64_t frameWidth = gif.Le16();
        const std::int64_t frameHeight = gif.Le16();
        frameArea = frameWidth * frameHeight;
        const unsigned frameFlags = gif.Byte();
        if (frameFlags & 0x80)
            gif.Skip(std::size_t(3) << ((frameFlags & 7) + 1));

        const unsigned minimum = gif.Byte();
        if (minimum > 12)
            return -1;
        // stb's table holds 8,192 codes; a string is one longer than the string it extends.
        static thread_local std::uint16_t lengths[8192];
        const std::int32_t clear = 1 << minimum;
        for (std::int32_t code = 0; code < clear; ++code)
            lengths[code] = 1;
        std::int32_t codeSize = int(minimum) + 1;
        std::int32_t codeMask = (1 << codeSize) - 1;
        std::int32_t available = clear + 2;
        std::int32_t oldCode = -1;
        bool first = true;
        std::uint32_t bits = 0;
        std::int32_t validBits = 0;
        std::uint32_t blockLeft = 0;
        std::int64_t output = 0;
        for (;;) {
            if (validBits < codeSize) {
                if (blockLeft == 0) {
                    blockLeft = gif.Byte();
                    if (blockLeft == 0)
                        return output;
                }
                --blockLeft;
                bits |= gif.Byte() << validBits;
                validBits += 8;
                continue;
            }
            const std::int32_t code = std::int32_t(bits) & codeMask;
            bits >>= codeSize;
            validBits -= codeSize;
            if (code == clear) {
                codeSize = int(minimum) + 1;
                codeMask = (1 << codeSize) - 1;
                available = clear + 2;
                oldCode = -1;
                first = false;
            } else if (code == clear + 1) {
                return output;
            } else if (code <= available) {
                if (first)
                    return -1;
                if (oldCode >= 0) {
                    if (available >= 8192)
                        return output; // stb stops here: too many codes
                    lengths[available] = static_cast<std::uint16_t>(std::min<int>(lengths[oldCode] + 1, 8192));
                    ++available;
                } else if (code == available) {
                    return output;
                }
                output += lengths[code];
                if ((available & codeMask) == 0 && available <= 0x0FFF) {
                    ++codeSize;
                    codeMask = (1 << codeSize) - 1;
                }
                oldCode = code;
            } else {
                return output;
            }
        }
    }
    return -1;
}

bool GifCanvasFitsFirstFrame(std::string_view bytes, std::int64_t canvasPixels)
{
    std::int64_t frameArea = 0;
    const std::int64_t output = GifFirstFrameOutput(bytes, frameArea);
    if (output < 0)
        return false;
    if (output > 2 * frameArea + 8192)
        return false;
    return canvasPixels - std::min(output, frameArea) <= kPictureFreePixels;
}

// Width × height in 64 bits, within 1 and kMaxPicturePixels, and paid for by the file's bytes.
bool FitsPictureCap(std::int64_t width, std::int64_t height, std::size_t fileBytes)
{
    return PictureWithinBudget(width, height, fileBytes);
}

// [SECTION] stb_image: PNG, JPEG, BMP, GIF (the first frame)

bool DecodeWithStb(std::string_view bytes, int& width, int& height, std::vector<std::uint8_t>& pixels)
{
    if (bytes.empty() || bytes.size() > INT_MAX)
        return false;
    if (FormatOf(bytes) == PictureFormat::Jpeg && !stb::JpegHuffmanTablesFit(bytes))
        return false;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &w, &h, &channels) || !FitsPictureCap(w, h, bytes.size()))
        return false;
    if (FormatOf(bytes) == PictureFormat::Gif && !GifCanvasFitsFirstFrame(bytes, std::int64_t(w) * h))
        return false;
    const std::size_t pixelCount = std::size_t(w) * std::size_t(h);
    // The largest block stb needs for a picture of this size is a 16-bit RGBA PNG's inflated
    // rows (8 bytes a pixel and a filter byte a row); nothing sound needs more.
    stb::ScopedAllocationLimit limit(pixelCount * 8 + std::size_t(h) * 8 + (1u << 20));
    int decodedWidth = 0, decodedHeight = 0;
    stbi_uc* decoded = stbi_load_from_memory(data, length, &decodedWidth, &decodedHeight, &channels, 4);
    if (!decoded)
        return false;
    // The header is read once more by the decoder: the picture must be the one measured.
    const bool same = decodedWidth == w && decodedHeight == h;
    if (same) {
        pixels.assign(decoded, decoded + pixelCount * 4);
        width = w;
        height = h;
    }
    stbi_image_free(decoded);
    return same;
}

// [SECTION] The libraries, loaded by the first picture that needs one

// Every function of libtiff the decoder calls.
#define QM_TIFF_FUNCTIONS(X) \
    X(TIFFClientOpenExt) \
    X(TIFFClose) \
    X(TIFFGetField) \
    X(TIFFGetFieldDefaulted) \
    X(TIFFOpenOptionsAlloc) \
    X(TIFFOpenOptionsFree) \
    X(TIFFOpenOptionsSetErrorHandlerExtR) \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc) \
    X(TIFFOpenOptionsSetWarningHandlerExtR) \
    X(TIFFRGBAImageOK) \
    X(TIFFReadRGBAImageOriented)

// Every function of libwebp and its demuxer the decoder calls: the demuxer's library depends
// on libwebp, and the functions of both are found through it. The header's inline functions
// (WebPGetFeatures and the like) call the "Internal" ones with the version they were built
// against, which the calls below pass themselves.
#define QM_WEBP_FUNCTIONS(X) \
    X(WebPAnimDecoderDelete) \
    X(WebPAnimDecoderGetInfo) \
    X(WebPAnimDecoderGetNext) \
    X(WebPAnimDecoderNewInternal) \
    X(WebPAnimDecoderOptionsInitInternal) \
    X(WebPDecodeRGBAInto) \
    X(WebPGetFeaturesInternal)

#define QM_PICTURE_MEMBER(name) decltype(&::name) name = nullptr;

struct TiffLibrary {
    QM_TIFF_FUNCTIONS(QM_PICTURE_MEMBER)
};

struct WebPLibrary {
    QM_WEBP_FUNCTIONS(QM_PICTURE_MEMBER)
};

#undef QM_PICTURE_MEMBER
#define QM_PICTURE_TAKE(name) all = lib.Take(table.name, #name) && all;

// The library loaded the first time, whichever thread asks first; null when it or one of its
// functions is missing.
const TiffLibrary* LoadTiff()
{
    static TiffLibrary table;
    static platform::SharedLibrary library("libtiff.so.6");
    bool loaded = library.Load([](const platform::SharedLibrary& lib) {
        bool all = true;
        QM_TIFF_FUNCTIONS(QM_PICTURE_TAKE)
        return all;
    });
    return loaded ? &table : nullptr;
}

const WebPLibrary* LoadWebP()
{
    static WebPLibrary table;
    static platform::SharedLibrary library("libwebpdemux.so.2");
    bool loaded = library.Load([](const platform::SharedLibrary& lib) {
        bool all = true;
        QM_WEBP_FUNCTIONS(QM_PICTURE_TAKE)
        return all;
    });
    return loaded ? &table : nullptr;
}

#undef QM_PICTURE_TAKE

// [SECTION] libtiff: TIFF (the first page), read from memory

struct TiffSource {
    std::string_view bytes;
    std::uint64_t position = 0;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* source = static_cast<TiffSource*>(handle);
    if (size <= 0 || source->position >= source->bytes.size())
        return 0;
    const std::uint64_t left = source->bytes.size() - source->position;
    const std::uint64_t count = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(size));
    std::memcpy(buffer, source->bytes.data() + source->position, count);
    source->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<TiffSource*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = source->position;
    else if (whence == SEEK_END)
        base = source->bytes.size();
    else if (whence != SEEK_SET)
        return static_cast<toff_t>(-1);
    // Offsets come from the file; one past the end of memory is refused rather than wrapped.
    if (offset > UINT64_MAX - base)
        return static_cast<toff_t>(-1);
    source->position = base + offset;
    return source->position;
}

int TiffClose(thandle_t)
{
    return 0;
}

toff_t TiffSize(thandle_t handle)
{
    return static_cast<TiffSource*>(handle)->bytes.size();
}

int TiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void TiffUnmap(thandle_t, void*, toff_t)
{
}

// libtiff's complaints about a damaged file are the failure itself: nothing is printed.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The most libtiff may allocate at once while reading a file (a strip, a tile, a table).
constexpr tmsize_t kTiffAllocationLimit = tmsize_t(256) << 20;

bool DecodeTiff(std::string_view bytes, int& width, int& height, std::vector<std::uint8_t>& pixels)
{
    const TiffLibrary* lib = LoadTiff();
    if (!lib)
        return false;
    TiffSource source { bytes };
    TIFFOpenOptions* options = lib->TIFFOpenOptionsAlloc();
    if (!options)
        return false;
    lib->TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffAllocationLimit);
    lib->TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
    lib->TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
    // "m": no memory mapping (the bytes are in memory already).
    TIFF* tiff = lib->TIFFClientOpenExt("picture", "rm", &source, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
        TiffMap, TiffUnmap, options);
    lib->TIFFOpenOptionsFree(options);
    if (!tiff)
        return false;

    bool ok = false;
    std::uint32_t w = 0, h = 0;
    char reason[1024] = {};
    if (lib->TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w) && lib->TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h) && FitsPictureCap(w, h, bytes.size())
        && lib->TIFFRGBAImageOK(tiff, reason)) {
        // libtiff writes each pixel as one 32-bit value into the buffer that then holds the
        // RGBA bytes, turned into them in place: one buffer of the picture's size.
        const std::size_t pixelCount = std::size_t(w) * std::size_t(h);
        std::vector<std::uint8_t> out(pixelCount * 4);
        auto* raster = reinterpret_cast<std::uint32_t*>(out.data());
        if (lib->TIFFReadRGBAImageOriented(tiff, w, h, raster, ORIENTATION_TOPLEFT, 1)) {
            std::uint16_t extraCount = 0;
            std::uint16_t* extraTypes = nullptr;
            // libtiff gives alpha premultiplied, also for a file that stores it straight.
            const bool hasAlpha = lib->TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1
                && extraCount > 0;
            for (std::size_t i = 0; i < pixelCount; ++i) {
                std::uint8_t* pixel = &out[i * 4];
                std::uint32_t value;
                std::memcpy(&value, pixel, 4);
                const unsigned alpha = TIFFGetA(value);
                unsigned channel[3] = { TIFFGetR(value), TIFFGetG(value), TIFFGetB(value) };
                if (hasAlpha && alpha > 0 && alpha < 255) {
                    for (unsigned& c : channel)
                        c = std::min(255u, (c * 255 + alpha / 2) / alpha);
                }
                pixel[0] = static_cast<std::uint8_t>(channel[0]);
                pixel[1] = static_cast<std::uint8_t>(channel[1]);
                pixel[2] = static_cast<std::uint8_t>(channel[2]);
                pixel[3] = static_cast<std::uint8_t>(alpha);
            }
            pixels = std::move(out);
            width = static_cast<int>(w);
            height = static_cast<int>(h);
            ok = true;
        }
    }
    lib->TIFFClose(tiff);
    return ok;
}

// [SECTION] libwebp: WebP (the first frame of an animation, on its canvas)

bool DecodeWebP(std::string_view bytes, int& width, int& height, std::vector<std::uint8_t>& pixels)
{
    const WebPLibrary* lib = LoadWebP();
    if (!lib)
        return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPBitstreamFeatures features;
    if (lib->WebPGetFeaturesInternal(data, bytes.size(), &features, WEBP_DECODER_ABI_VERSION) != VP8_STATUS_OK || !FitsPictureCap(features.width, features.height, bytes.size()))
        return false;
    const std::size_t rowBytes = std::size_t(features.width) * 4;
    const std::size_t size = rowBytes * std::size_t(features.height);

    if (!features.has_animation) {
        std::vector<std::uint8_t> out(size);
        if (!lib->WebPDecodeRGBAInto(data, bytes.size(), out.data(), out.size(), static_cast<int>(rowBytes)))
            return false;
        pixels = std::move(out);
        width = features.width;
        height = features.height;
        return true;
    }

    WebPAnimDecoderOptions options;
    if (!lib->WebPAnimDecoderOptionsInitInternal(&options, WEBP_DEMUX_ABI_VERSION))
        return false;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData webpData { data, bytes.size() };
    WebPAnimDecoder* decoder = lib->WebPAnimDecoderNewInternal(&webpData, &options, WEBP_DEMUX_ABI_VERSION);
    if (!decoder)
        return false;
    bool ok = false;
    WebPAnimInfo info;
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    if (lib->WebPAnimDecoderGetInfo(decoder, &info) && int(info.canvas_width) == features.width
        && int(info.canvas_height) == features.height && lib->WebPAnimDecoderGetNext(decoder, &frame, &timestamp) && frame) {
        pixels.assign(frame, frame + size);
        width = features.width;
        height = features.height;
        ok = true;
    }
    lib->WebPAnimDecoderDelete(decoder);
    return ok;
}

}

bool PictureWithinBudget(std::int64_t width, std::int64_t height, std::size_t fileBytes)
{
    if (width < 1 || height < 1 || width > INT_MAX || height > INT_MAX)
        return false;
    const std::int64_t pixels = width * height;
    if (pixels > kMaxPicturePixels)
        return false;
    return pixels <= kPictureFreePixels || std::uint64_t(pixels) / kPicturePixelsPerByte <= fileBytes;
}

bool DecodeImageBytes(std::string_view bytes, int& width, int& height, std::vector<std::uint8_t>& pixels)
{
    const PictureFormat format = FormatOf(bytes);
    if (format != PictureFormat::Png && format != PictureFormat::Jpeg)
        return false;
    return DecodeWithStb(bytes, width, height, pixels);
}

bool DecodePicture(std::string_view bytes, int& width, int& height, std::vector<std::uint8_t>& pixels)
{
    width = 0;
    height = 0;
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX))
        return false;
    switch (FormatOf(bytes)) {
    case PictureFormat::Png:
    case PictureFormat::Jpeg:
    case PictureFormat::Bmp:
    case PictureFormat::Gif:
        return DecodeWithStb(bytes, width, height, pixels);
    case PictureFormat::Tiff:
        return DecodeTiff(bytes, width, height, pixels);
    case PictureFormat::WebP:
        return DecodeWebP(bytes, width, height, pixels);
    case PictureFormat::Unknown:
        break;
    }
    return false;
}

}
