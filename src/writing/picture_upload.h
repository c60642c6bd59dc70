#pragma once
// Giving the school a new picture: a file decoded, shrunk to a size the school server takes,
// encoded as PNG or JPEG and sent as "uploadimage", then found again in the re-read picture
// table so that the caller learns its id (App::UploadPicturePixels, in picture_upload.cpp).

#include "writing/picture_cache.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm {

class App;

/// The end of an upload, on the UI thread: the new picture's id (0 when unknown) and an
/// error text (empty on success; else a lower-case fragment without a full stop).
using PictureUploadDone = std::function<void(std::int32_t id, const std::string& error)>;

/// A picture is made smaller when it has this many pixels or more...
inline constexpr std::int64_t kShrinkPixels = 786'432;
/// ...until it has at most this many.
inline constexpr std::int64_t kMostSentPixels = 786'431;

/// The text for a file that no decoder reads.
inline constexpr const char* kNotAPictureText = "that file isn't a picture this program can read (PNG, JPEG, BMP or GIF)";
/// The text for a picture sent but not found again in the school's picture table.
inline constexpr const char* kNotFoundAgainText = "the picture was sent, but couldn't be found again";

/// Reads and decodes the picture file at `path` (UTF-8) and sends it as a new picture of
/// `kind` named `name` (App::UploadPicturePixels); a file that can't be read or decoded calls
/// `done` at once with id 0 and kNotAPictureText, sending nothing.
void UploadPictureFile(App& app, const std::string& path, PictureKind kind, const std::string& name, PictureUploadDone done);

/// Makes an RGBA picture smaller by box averaging, in steps of 1/1.1 of the scale, until it
/// has at most kMostSentPixels; one with fewer than kShrinkPixels stays as it is.
void ShrinkPicture(std::vector<std::uint8_t>& pixels, int& width, int& height);

/// The picture as a file: PNG with alpha when any pixel isn't opaque, else the smaller of a PNG
/// and a baseline JPEG of quality 90 (the PNG when they are the same length). Empty on failure.
[[nodiscard]] std::string EncodePicture(const std::vector<std::uint8_t>& pixels, int width, int height);

}
