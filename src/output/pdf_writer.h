#pragma once
// PDF files in which every page is one picture: a rendered report page stored as an RGB image,
// as JPEG (libjpeg) or losslessly (a zlib stream of the rows with the PNG Up predictor, as the
// quick PNG writer of foundation/png_writer.h deflates them), drawn over the whole
// page, with an outline entry (a bookmark) per page where asked, so that a file of many pupils opens with
// a bookmark for each. The output job and the e-mail job write their PDFs with it; neither
// needs anything of a PDF library. Also here: the two byte sinks that stb_image_write's
// encoders are handed. (The raw-DEFLATE compressor of the ZIP writers is qm::DeflateRaw in
// foundation/deflate.h.) Pure logic: no ImGui, no qm::App; one writer is used by one thread,
// and pages may be encoded on other threads (EncodePageImage) for it to write.

#include "foundation/files.h"
#include "output/render_page.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

/// A page's picture encoded as the PDF stores it: the image object's stream and filter.
struct PdfPageImage {
    int width = 0;
    int height = 0;
    std::string data;   // the stream's bytes
    std::string filter; // the image dictionary's text after "/Filter /"
    bool ok = false;    // encoded; false when the encoder failed
};

/// A page's picture encoded as EncodePageImage encodes it, from rows handed over a band at a
/// time, so that a page can be drawn a band at a time and never held whole: Begin with the
/// page's size, AddRows top to bottom until every row is in, Finish. One encoder is used by one
/// thread and is reused from page to page (the JPEG coder's memory is kept between them; a
/// lossless page's writer holds the page's stream and no more, from Begin to Finish).
class PdfPageEncoder {
public:
    PdfPageEncoder();
    ~PdfPageEncoder();
    PdfPageEncoder(const PdfPageEncoder&) = delete;
    PdfPageEncoder& operator=(const PdfPageEncoder&) = delete;

    /// Starts a page of `width` by `height` pixels, as JPEG or lossless; what an unfinished
    /// page held is dropped. False for a size below one pixel or when the encoder can't start.
    [[nodiscard]] bool Begin(int width, int height, bool jpeg);
    /// The next `count` rows of the page, each width x 3 bytes, one after another at `rows`.
    /// `same` (`count` flags, or null) marks the rows the caller knows to be the same as the row
    /// above (the first row's above is the last row given before), as the drawer knows them
    /// (render::PageBands::RepeatsRowAbove): a lossless page writes those without reading them,
    /// so a row marked must be the same. JPEG reads every row. False once anything has failed
    /// or when more rows come than the page has.
    [[nodiscard]] bool AddRows(const std::uint8_t* rows, int count, const bool* same = nullptr);
    /// Ends the page into `image`. False (image.ok false) when a row is missing or anything
    /// failed.
    [[nodiscard]] bool Finish(PdfPageImage& image);

private:
    struct State;
    std::unique_ptr<State> state;
};

/// Writes one PDF 1.4 file front to back in one pass: page objects as they come, the shared
/// objects (catalog 1, page tree 2, outline root 3, information 4; numbers reserved by Open)
/// at the end, then the cross-reference table. The file takes the place of the path only when
/// Finish succeeds: until then it is written beside it, so a run that fails or stops part
/// way leaves a file already there as it was.
class PdfWriter {
public:
    PdfWriter() = default;
    /// A writer destroyed without Finish discards what it wrote.
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    /// Starts the file for `path` with the document's title and producer (UTF-8) and writes
    /// the header. False when the file can't be made or the header can't be written.
    [[nodiscard]] bool Open(const std::filesystem::path& path, std::string_view title, std::string_view producer);
    /// Adds a page showing `page` over the whole of a paper `widthMm` by `heightMm`, with an
    /// outline entry of `outlineTitle` unless it is empty, stored as JPEG (quality 90) or
    /// lossless. Nothing is written for a bitmap without pixels or with no file open (false).
    /// Otherwise the result is whether every write so far succeeded.
    [[nodiscard]] bool AddPageImage(const render::Bitmap& page, float widthMm, float heightMm,
                                    std::string_view outlineTitle, bool jpeg);
    /// The encoding half of AddPageImage, which takes most of its time, for any thread: `page`
    /// as JPEG or lossless into `image`. False (image.ok false) for a bitmap without pixels, with
    /// fewer bytes than its size, or when the encoder fails.
    static bool EncodePageImage(const render::Bitmap& page, bool jpeg, PdfPageImage& image);
    /// The writing half: adds a page showing `image` as AddPageImage does. An image that wasn't
    /// encoded (ok false) is a failed write: nothing is added and the file won't be finished.
    [[nodiscard]] bool AddEncodedPage(const PdfPageImage& image, float widthMm, float heightMm,
                                      std::string_view outlineTitle);
    /// Writes the outline, page tree, catalog, information and cross-reference table and puts
    /// the file in place. True only when every write succeeded and the file was closed and put
    /// in place without error; on failure the path keeps what it held before.
    [[nodiscard]] bool Finish();

private:
    void BeginObject(int number);
    void Write(std::string_view bytes);
    int NextObject();

    AtomicFileWriter file;                                 // open between Open and Finish
    bool ok = true;                                        // false for good after a failed write
    std::uint64_t position = 0;                            // bytes written so far
    std::vector<std::uint64_t> offsets;                    // by object number; 0 the free entry
    std::vector<int> pages;                                // page object numbers in order
    std::vector<std::pair<std::string, int>> outline;      // (title, page object number)
    std::string title;
    std::string producer;
};

/// The PDF hex string of a UTF-8 text: "<FEFF", the code points in UTF-16 big-endian as
/// upper-case hex digits, ">". The text is decoded as the page renderer decodes it.
[[nodiscard]] std::string PdfTextString(std::string_view text);

/// The write callbacks for stb_image_write's encoders: append `count` bytes at `data` to the
/// std::vector<uint8_t> or the std::string that `sink` points to.
void AppendToBytes(void* sink, void* data, int count);
void AppendToText(void* sink, void* data, int count);

}
