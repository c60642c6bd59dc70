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
