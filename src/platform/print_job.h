#pragma once
// The printer job seam: a printer document into which whole pages are sent as ready-rendered
// RGB bitmaps. The output job renders each page at Dpi() and hands it over; the job scales it
// onto the sheet, and one job may hold several documents in a row (one for each pupil).

#include <cstdint>
#include <string>

namespace qm::platform {

/// A started printer job. Made on the UI thread, then used by one thread at a time (the
/// output worker); it has no lock of its own. Calling order: Dpi and SetPaper at any time,
/// PrintPage once for each page, NextDocument to end the current document and start the next,
/// Finish after the last page, Abort instead of Finish when printing stops or fails, ErrorText
/// after any operation that returned false. Destroying a job with a document still open
/// aborts that document, so no half document is left in the printer's queue.
class PrintJob {
public:
    virtual ~PrintJob() = default;

    /// The resolution to render pages at, in dots per inch (72 to 300).
    [[nodiscard]] virtual float Dpi() const = 0;

    /// Prints one page: `pixels` holds `width` x `height` RGB pixels (3 bytes each, rows top
    /// down, each row directly after the one above). The bitmap is scaled to cover the whole
    /// sheet, turned a quarter onto it for a landscape page. True when the page was printed.
    [[nodiscard]] virtual bool PrintPage(const std::uint8_t* pixels, int width, int height, bool landscape) = 0;

    /// The paper the pages are meant for, in tenths of a millimetre, shorter side first. A
    /// size within 3 mm of a known paper asks for that paper when the printer offers it;
    /// any other size leaves the printer on its own paper.
    virtual void SetPaper(int width, int height) = 0;

    /// Ends the current document and starts the next one under `name` (UTF-8). True when both
    /// happened; a failed start leaves the job with no document.
    [[nodiscard]] virtual bool NextDocument(const std::string& name) = 0;

    /// Ends the open document. True when it was ended and handed to the printer.
    [[nodiscard]] virtual bool Finish() = 0;

    /// Drops the open document, if any, so that nothing of it is printed.
    virtual void Abort() = 0;

    /// The last failure message, a sentence ready to show; empty when nothing failed.
    [[nodiscard]] virtual std::string ErrorText() const = 0;
};

}
