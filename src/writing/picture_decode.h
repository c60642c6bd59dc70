#pragma once
// Turning picture files into pixels: the files an administrator chooses or drops (logos,
// signatures, portraits, class photos, the pictures of Word templates), the bytes downloaded
// from the school server, and the scanned page inside a PDF made by a scanner. Every function
// here is pure and may run on any thread; none throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The most pixels a decoded picture may have: its RGBA buffer stays under 800 MB.
inline constexpr std::int64_t kMaxPicturePixels = 200'000'000;

/// What a decode may cost is paid for by the file's bytes: a picture of up to
/// kPictureFreePixels is decoded whatever its file's size (a few milliseconds and megabytes),
/// a larger one only when its file has at least one byte for every kPicturePixelsPerByte
/// pixels. Sound pictures come nowhere near that (a photo takes a byte for every few pixels,
/// a flat logo or a scanned page some tens); a header that claims a huge picture over a
/// few bytes of data, which every decoder would fill with the whole picture's work and
/// memory before finding the data short, or data that inflates a thousandfold, is refused
/// before anything is allocated.
inline constexpr std::int64_t kPictureFreePixels = std::int64_t(1) << 20;
inline constexpr std::int64_t kPicturePixelsPerByte = 256;

/// Whether a picture of `width` × `height` from a file of `fileBytes` bytes is within
/// kMaxPicturePixels and paid for by its bytes as above.
[[nodiscard]] bool PictureWithinBudget(std::int64_t width, std::int64_t height, std::size_t fileBytes);

/// Decodes a PNG or JPEG file held in memory into 8-bit RGBA, rows top down. False when the
/// bytes aren't a picture this decoder reads, or it is larger than kMaxPicturePixels.
[[nodiscard]] bool DecodeImageBytes(std::string_view bytes, int& width, int& height, std::vector<std::uint8_t>& pixels);

/// Decodes what DecodeImageBytes doesn't read (BMP, GIF, TIFF, WebP): the first page or frame,
/// as 8-bit RGBA, not premultiplied. Width and height become 0 first. False when no decoder
/// reads the bytes, or the picture is empty or larger than kMaxPicturePixels. Callers try
/// DecodeImageBytes first and this second.
[[nodiscard]] bool DecodePicture(std::string_view bytes, int& width, int& height, std::vector<std::uint8_t>& pixels);

/// The scanned picture taken out of a PDF: exactly one of the encoded JPEG bytes, the pixels
/// with their size, or an error text for the user.
struct PdfPicture {
    std::string encoded;              // the JPEG data of the chosen image, when stored as JPEG
    int width = 0;                    // of the raw pixels; 0 when there are none
    int height = 0;
    std::vector<std::uint8_t> pixels; // RGBA, rows top down, when stored as raw samples
    std::string error;                // empty on success
};

/// Finds the largest image in a PDF file by its dictionary, without reading the PDF's
/// structure: JPEG data is handed back as it is; Flate-compressed or plain samples (grey, RGB,
/// CMYK, 1-bit) become RGBA pixels.
[[nodiscard]] PdfPicture ExtractPdfPicture(std::string_view file);

/// Undoes PNG row filters on PDF image data (a /Predictor of 10 or more): each stored row is a
/// filter-type byte and then the row's bytes. On success `data` becomes the unfiltered rows;
/// false when there is too little data.
[[nodiscard]] bool UndoPngPredictor(std::string& data, int columns, int colours, int bitsPerComponent, int rows);

}
