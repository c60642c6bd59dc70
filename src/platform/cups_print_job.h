#pragma once
// The printer job over CUPS. Each printer document becomes a CUPS job of its own: its pages are
// written as PWG raster into a private temporary file as they come, and the job is created and
// sent whole when the document ends. A document that is aborted (or whose job object is
// destroyed) never reaches the printer, so no half job is left in the queue.

#include "platform/paper.h"
#include "platform/print_job.h"

#include <cups/cups.h>
#include <cups/raster.h>
#include <map>
#include <memory>
#include <string>

namespace qm::platform {

/// The printer and settings the print dialog chose.
struct PrinterChoice {
    std::string name;     // the destination's name as CUPS lists it
    std::string instance; // its instance, empty for the main one
    std::string uri;      // when not empty, the printer is reached at this IPP address directly
    int copies = 1;       // 1 to 999; left to the printer
    bool collate = true;  // with several copies: whole documents one after the other
};

class CupsPrintJob final : public PrintJob {
public:
    /// Connects to the printer and starts the first document under `documentName`. On failure
    /// returns null and sets `error` to a sentence ready to show.
    [[nodiscard]] static std::unique_ptr<CupsPrintJob> Start(
        const PrinterChoice& printer, const std::string& documentName, std::string& error);

    ~CupsPrintJob() override;
    CupsPrintJob(const CupsPrintJob&) = delete;
    CupsPrintJob& operator=(const CupsPrintJob&) = delete;

    float Dpi() const override;
    bool PrintPage(const std::uint8_t* pixels, int width, int height, bool landscape) override;
    void SetPaper(int width, int height) override;
    bool NextDocument(const std::string& name) override;
    bool Finish() override;
    void Abort() override;
    std::string ErrorText() const override;

    /// Starts a document under `name`: the printer must be taking jobs; its pages are kept until
    /// the document ends.
    [[nodiscard]] bool StartDocument(const std::string& name);
    /// Whether the printer offers `paper`; asked once for each paper in the life of the job.
    [[nodiscard]] bool PaperSupported(const Paper& paper);

    /// The paper SetPaper asked for, null when the printer keeps its own.
    [[nodiscard]] const Paper* WantedPaper() const { return m_wantedPaper; }
    /// The resolution the pages are sent at, which may be above Dpi().
    [[nodiscard]] int DeviceDpi() const { return m_deviceDpi; }
    /// The CUPS job of the last document sent; 0 before the first.
    [[nodiscard]] int LastJobId() const { return m_lastJobId; }
    /// How often the printer was asked whether it offers a paper.
    [[nodiscard]] int PaperQueries() const { return m_paperQueries; }

private:
    CupsPrintJob() = default;
    [[nodiscard]] http_t* Connect() const;
    [[nodiscard]] unsigned ConnectFlags() const;
    [[nodiscard]] bool PrinterTakesJobs() const;
    [[nodiscard]] bool SendDocument();
    void DropPageFile();
    void PrinterMedia(std::string& pwgName, int& width, int& length);

    cups_dest_t* m_dest = nullptr;  // owned, one destination
    cups_dinfo_t* m_info = nullptr; // owned, what the printer supports
    http_t* m_http = nullptr;       // owned, the connection the questions about m_info go over
    PrinterChoice m_printer;
    int m_deviceDpi = 300;
    enum class RasterType { Rgb, Grey, Black }; // the printer's srgb_8, sgray_8, black_1
    RasterType m_rasterType = RasterType::Rgb;
    bool m_started = false;              // a document was started and is the current one
    bool m_finished = false;             // the current document was ended or aborted
    int m_lastJobId = 0;
    std::string m_documentName;
    int m_pageFile = -1;           // the current document's PWG raster, unlinked
    cups_raster_t* m_raster = nullptr; // writing into m_pageFile
    bool m_pageFileFailed = false; // a write to the page file failed
    int m_pages = 0;               // pages in the current document
    const Paper* m_wantedPaper = nullptr;
    std::map<int, bool> m_paperSupport; // paper code -> offered by the printer
    int m_paperQueries = 0;
    std::string m_error;
};

}
