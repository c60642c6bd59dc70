// Loading, encoding and sending pictures. Every place where a teacher gives the school a new
// picture (a dropped logo, class photo, signature or portrait, a tidied signature, the
// pictures of a Word template) ends here:
//
//   UploadPictureFile(path)  read, DecodeImageBytes, else DecodePicture  -> UploadPicturePixels
//   UploadPicturePixels      ShrinkPicture, EncodePicture, "uploadimage" (two attempts at most)
//                            -> ReloadTables({"getimages"}) -> the largest id of that name
//
// Decoding, shrinking and encoding run on the UI thread inside the caller's frame; only the
// request travels on the school-server client's worker.

#include "writing/picture_upload.h"

#include "app/app.h"
#include "foundation/base64.h"
#include "foundation/files.h"
#include "school/request_fields.h"
#include "writing/picture_decode.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qm {

namespace {

void AppendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

std::string WritePng(const std::uint8_t* pixels, int width, int height, int channels)
{
    std::string out;
    if (!stbi_write_png_to_func(AppendBytes, &out, width, height, channels, pixels, width * channels))
        out.clear();
    return out;
}

std::string WriteJpeg(const std::uint8_t* pixels, int width, int height)
{
    std::string out;
    if (!stbi_write_jpg_to_func(AppendBytes, &out, width, height, 3, pixels, 90))
        out.clear();
    return out;
}

// The output side for a source side at a scale: its integer part, at least 1.
std::int64_t ScaledSide(int side, double scale)
{
    return std::max<std::int64_t>(1, std::int64_t(double(side) * scale));
}

}

void ShrinkPicture(std::vector<std::uint8_t>& pixels, int& width, int& height)
{
    if (width <= 0 || height <= 0 || std::int64_t(width) * std::int64_t(height) < kShrinkPixels)
        return;
    if (pixels.size() < size_t(width) * size_t(height) * 4)
        return; // not a whole picture: nothing to average
    // Each side is at least 1 in the test as well as in the result, so that a picture one
    // pixel high still ends within the limit.
    double scale = 1.0;
    do {
        scale /= 1.1;
    } while (ScaledSide(height, scale) * ScaledSide(width, scale) > kMostSentPixels);
    const int newWidth = int(ScaledSide(width, scale));
    const int newHeight = int(ScaledSide(height, scale));

    std::vector<std::uint8_t> result(size_t(newWidth) * size_t(newHeight) * 4);
    const size_t stride = size_t(width) * 4;
    for (int i = 0; i < newHeight; ++i) {
        const std::int64_t y0 = std::int64_t(i) * height / newHeight;
        const std::int64_t y1 = std::max(y0 + 1, std::int64_t(i + 1) * height / newHeight);
        for (int j = 0; j < newWidth; ++j) {
            const std::int64_t x0 = std::int64_t(j) * width / newWidth;
            const std::int64_t x1 = std::max(x0 + 1, std::int64_t(j + 1) * width / newWidth);
            std::uint64_t sums[4] = { 0, 0, 0, 0 };
            for (std::int64_t y = y0; y < y1; ++y) {
                const std::uint8_t* row = pixels.data() + size_t(y) * stride;
                for (std::int64_t x = x0; x < x1; ++x) {
                    const std::uint8_t* pixel = row + size_t(x) * 4;
                    sums[0] += pixel[0];
                    sums[1] += pixel[1];
                    sums[2] += pixel[2];
                    sums[3] += pixel[3];
                }
            }
            const std::uint64_t count = std::uint64_t((y1 - y0) * (x1 - x0));
            std::uint8_t* out = result.data() + (size_t(i) * size_t(newWidth) + size_t(j)) * 4;
            for (int c = 0; c < 4; ++c)
                out[c] = std::uint8_t(sums[c] / count);
        }
    }
    pixels = std::move(result);
    width = newWidth;
    height = newHeight;
}

std::string EncodePicture(const std::vector<std::uint8_t>& pixels, int width, int height)
{
    if (width < 1 || height < 1)
        return {};
    const size_t count = size_t(width) * size_t(height);
    if (pixels.size() < count * 4)
        return {};
    bool opaque = true;
    for (size_t i = 0; i < count && opaque; ++i)
        opaque = pixels[i * 4 + 3] == 255;
    if (!opaque)
        return WritePng(pixels.data(), width, height, 4);

    std::vector<std::uint8_t> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        rgb[i * 3] = pixels[i * 4];
        rgb[i * 3 + 1] = pixels[i * 4 + 1];
        rgb[i * 3 + 2] = pixels[i * 4 + 2];
    }
    std::string png = WritePng(rgb.data(), width, height, 3);
    std::string jpeg = WriteJpeg(rgb.data(), width, height);
    if (!jpeg.empty() && (png.empty() || jpeg.size() < png.size()))
        return jpeg;
    return png;
}

void UploadPictureFile(App& app, const std::string& path, PictureKind kind, const std::string& name, PictureUploadDone done)
{
    std::string bytes;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    const bool decoded = ReadFile(std::filesystem::u8path(path), bytes)
        && (DecodeImageBytes(bytes, width, height, pixels) || DecodePicture(bytes, width, height, pixels));
    if (!decoded) {
        if (done)
            done(0, kNotAPictureText);
        return;
    }
    app.UploadPicturePixels(pixels, width, height, kind, name, std::move(done));
}

void App::UploadPicturePixels(const std::vector<std::uint8_t>& pixels, int width, int height, PictureKind kind,
    const std::string& name, PictureUploadDone done)
{
    std::vector<std::uint8_t> copy = pixels;
    ShrinkPicture(copy, width, height);
    const std::string file = EncodePicture(copy, width, height);
    if (file.empty()) {
        if (done)
            done(0, kNotAPictureText);
        return;
    }
    if (!client) {
        if (done)
            done(0, std::string(legacy::kNoReplyText));
        return;
    }
    const std::string graphic = Base64EncodeWith(file, base64UrlAlphabet, Base64Padding::No);

    legacy::Request request = NewRequest();
    request.Add("name", name);
    request.Add("graphic", graphic);
    request.Add("crc", legacy::TextChecksum(graphic));
    request.AddNumber("imagetype", int(kind));
    request.Add("resizex", "0");
    request.Add("resizey", "0");
    request.Add("offsetx", "0");
    request.Add("offsety", "0");
    client->Send("uploadimage", request.Body(), true, [this, name, done = std::move(done)](const legacy::Reply& reply) mutable {
        if (!reply.ok) {
            if (done)
                done(0, reply.error);
            return;
        }
        ReloadTables({ "getimages" }, [this, name, done = std::move(done)](bool reloaded) {
            // The new record is the one of that name with the largest id.
            std::int32_t id = 0;
            for (const legacy::Image& record : schoolRecord.images) {
                if (record.name == name)
                    id = std::max(id, record.id);
            }
            if (!done)
                return;
            if (reloaded && id != 0)
                done(id, std::string());
            else
                done(id, kNotFoundAgainText);
        });
    });
}

}
