// OpenVideoWriter and the folder of PNG pictures. The MP4 writer is mp4_writer.cpp.

#include "voice/video_writer.h"
#include "foundation/files.h"
#include "voice/mp4_writer.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>
#include <vector>

namespace qm::platform {

namespace {

void AppendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

// Each frame as frame_00001.png, frame_00002.png, ... in a folder; no sound.
class PngFrames final : public VideoWriter {
public:
    PngFrames(std::filesystem::path folder, int width, int height)
        : folder(std::move(folder)), width(width), height(height), picture(size_t(width) * size_t(height) * 3)
    {
    }

    bool WriteFrame(const unsigned char* pixels, int rowPitch) override
    {
        if (!pixels)
            return false;
        // Blue, green, red, alpha to red, green, blue, into the one buffer kept for all frames.
        for (int y = 0; y < height; ++y) {
            const unsigned char* from = pixels + ptrdiff_t(y) * rowPitch;
            unsigned char* to = picture.data() + size_t(y) * size_t(width) * 3;
            for (int x = 0; x < width; ++x, from += 4, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        }
        png.clear();
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", framesWritten + 1);
        const bool encoded = stbi_write_png_to_func(AppendBytes, &png, width, height, 3, picture.data(), width * 3) != 0;
        if (!encoded || !WriteFileAtomic(folder / name, png)) {
            failed = true;
            return false;
        }
        ++framesWritten;
        return true;
    }

    bool WriteSound(const audio::Wave&) override
    {
        // A folder of pictures has no sound; the caller keeps it as a WAV file.
        return false;
    }

    bool Finish(std::string& error) override
    {
        if (failed) {
            error = "a frame couldn't be written (is the disk full?)";
            return false;
        }
        return true;
    }

    int FrameCount() override { return framesWritten; }

private:
    std::filesystem::path folder;
    int width;
    int height;
    int framesWritten = 0;
    bool failed = false;                // a picture couldn't be written
    std::vector<unsigned char> picture; // width x height x 3: red, green, blue
    std::string png;                    // the encoded picture, reused
};

}

std::unique_ptr<VideoWriter> OpenVideoWriter(const std::filesystem::path& path, int width, int height,
    int framesPerSecond, bool withSound, std::string& error)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".mp4") {
        auto writer = std::make_unique<Mp4Writer>();
        if (!writer->Open(path, width, height, framesPerSecond, withSound, error))
            return nullptr;
        return writer;
    }
    // Any other name is a folder for the pictures.
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    if (!std::filesystem::is_directory(path, ignored)) {
        error = "the folder for the frames couldn't be made";
        return nullptr;
    }
    return std::make_unique<PngFrames>(path, width, height);
}

}
