#pragma once
// Printing the chosen pupils' reports, or saving them as PDF, on a worker thread: for every
// pupil of an output request the report's pictures are resolved, the report is laid out, the
// chosen pages are rendered one at a time and sent to the printer or added to PDF files. The
// progress strip reads the counters every frame, may ask the run to stop, and takes the one
// result the run leaves. Also here: what other outputs share with it (laying one report out
// for paper, a pupil's output file name and display name, rendering one page of one pupil).
// No ImGui, no qm::App: the worker reads only its request and its own fonts and icons.

#include "output/output_request.h"
#include "output/render_page.h"
#include "output/report_picture_sizes.h"
#include "page/font_library.h"
#include "page/page_layout.h"
#include "writing/report_pictures.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qm {

class Host;

/// The picture source of the page renderer for one run: with a request and a pupil, a name
/// that is one of the report's picture keys gives that picture of the request (or none);
/// any other name is an icon of the icon table, decoded once and shared by every run
/// (IconPicture) and looked up once a run.
class Icons : public render::ImageSource {
public:
    Icons();
    ~Icons() override;
    /// Gives the request and the pupil whose report is drawn next (null and -1: none).
    void SetPupil(const OutputRequest* request, int pupil);
    const render::Image* Picture(std::string_view name) override;

private:
    const OutputRequest* request = nullptr;
    int pupil = -1;
    ReportPictures pictures;  // the picture references of the request's class
    bool picturesMade = false;
    std::unordered_map<std::string, std::shared_ptr<const render::Image>> cache; // icon name -> picture, null: none
};

/// Lays pupil `pupil`'s report out as it is printed: paginated, nothing of the writing
/// screen, the request's leave-out-empty, placeholder, translations and names.
[[nodiscard]] page::Document LayOutForPrint(const OutputRequest& request, int pupil, render::FontLibrary& fonts);

/// A pupil's output file name (without extension) from the markup `pattern`: its fields
/// expanded, the characters file names can't hold (and control characters) made hyphens, a
/// leading " - " and leading blanks and hyphens removed, trailing blanks and full stops
/// removed, cut to at most 200 bytes at a character boundary; "Report" when nothing is left.
[[nodiscard]] std::string OutputFileName(std::string_view pattern, const ClassData& data, const SchoolInfo& school,
                                         int pupil, bool surnameFirst);

/// The forename without a surname, else "Surname, Forename" or "Forename Surname".
[[nodiscard]] std::string PupilDisplayName(const Pupil& pupil, bool surnameFirst);

/// Lays out pupil `pupil`'s report as it prints (its pictures collected, the layout for print,
/// the report's icons) and hands page `page` of it to `draw`; `pageCount` becomes the report's
/// number of pages (0 for a position that is no pupil). False, without calling `draw`, for no
/// pupil or a page out of range. Any thread: it touches only its arguments.
bool WithReportPage(const OutputRequest& request, int pupil, int page, render::FontLibrary& fonts, int& pageCount,
    const std::function<void(const page::Document&, const page::Page&, Icons&)>& draw);

/// Renders page `page` of pupil `pupil`'s report at `scale` pixels per tenth of a millimetre
/// into `out`, with the caller's font library; `pageCount` becomes the report's number of
/// pages (0 for a position that is no pupil). False for no pupil or a page out of range.
/// Any thread: it touches only its arguments.
bool RenderReportPage(const OutputRequest& request, int pupil, int page, float scale, render::FontLibrary& fonts,
                      render::Bitmap& out, int& pageCount);

/// The print or PDF run of the program; one run at a time.
class OutputJob {
public:
    OutputJob() = default;
    /// Asks a run to stop and waits for the page in hand.
    virtual ~OutputJob();
    OutputJob(const OutputJob&) = delete;
    OutputJob& operator=(const OutputJob&) = delete;

    /// Starts a run of `request` that wakes `host` when its result is there. UI thread. False
    /// (the request dropped) while a run is going, and when its thread can't be started: that
    /// run ends at once with a message, and the job is ready for the next.
    bool Start(Host* host, OutputRequest request);

    std::atomic<bool> running { false }; // from Start until the worker has published its result
    std::atomic<bool> stop { false };    // a request to stop, seen before each pupil and page
    std::atomic<int> done { 0 };         // entries of the pupil list handled so far
    std::atomic<int> total { 0 };        // entries of the pupil list

    /// The result of the run that ended, under the job's lock.
    struct Result {
        bool finished = false; // a run has ended and its result hasn't been taken yet
        bool ok = false;       // it reached its end without an error and without a stop
        std::string message;   // for the status bar
        std::vector<std::string> files; // the PDF files finished
    };
    /// The result of the last run (finished false while none is waiting), and it is taken:
    /// finished is false afterwards. UI thread.
    Result TakeResult();
    /// The result as it stands, without taking it.
    [[nodiscard]] Result PeekResult();

protected:
    /// Starts the worker thread on `body`; throws std::system_error when it can't.
    virtual std::thread StartThread(std::function<void()> body);

private:
    void Run(OutputRequest request);
    /// One more entry of the pupil list handled: done goes up and the host is woken.
    void Advance();
    void Publish(const Result& result);

    std::thread worker;
    std::mutex lock;  // guards result
    Result result;
    Host* host = nullptr;
};

}
