// The view_report picture: one page of a pupil's report drawn exactly as it prints, for an AI
// to look at, with the pupil's names and portrait hidden unless names are shown to AIs.

#include "app/app.h"

#include "ai/pupil_names.h"
#include "foundation/parked_threads.h"
#include "foundation/png_writer.h"
#include "output/output_job.h"
#include "output/render_page.h"
#include "page/open_class_layout.h"
#include "page/style.h"
#include "writing/report_pictures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qm {

namespace {

// The rows of the page drawn and deflated at once: as many as make about 384 kB of pixels
// (142 rows of a page 900 pixels wide, 62 of one 2048 wide), which stays in a core's cache
// beside the encoder's own memory. Every piece that reaches into a band (a picture, a frame,
// a line of text) is set up again for that band, so that bands of a few rows would cost
// noticeably more than the page drawn whole.
constexpr size_t kBandBytes = 384 * 1024;
constexpr int kLeastBandRows = 32;

int BandRows(int width)
{
    return std::max(kLeastBandRows, int(kBandBytes / (size_t(std::max(width, 1)) * 3)));
}

// The most threads that draw and write one page's bands, the caller's among them: a page has
// a handful of bands, and a few threads share them out well enough.
constexpr size_t kMostThreads = 4;
// How long the caller looks for the helpers' last bands to be made before it sleeps: about
// what drawing and writing a band takes.
constexpr std::chrono::microseconds kLookWhile { 200 };

// A caller held up this long by the helpers' last bands, several times what a band takes, runs
// the next kPagesAlone calls' tasks alone.
constexpr std::chrono::microseconds kHeldUp { 600 };
constexpr int kPagesAlone = 16;

void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Helper threads that draw and write a page's bands beside the caller, started with the first
// page and parked between pages (foundation/parked_threads.h). Each band is taken by whichever
// thread comes first, the caller included, so a helper that is slow to wake (the machine busy)
// only leaves the caller more bands to do itself.
class BandHelpers {
public:
    static BandHelpers& Get()
    {
        static BandHelpers helpers;
        return helpers;
    }

    /// Runs task(0) .. task(count - 1), each once, on the caller's thread and the helpers', and
    /// returns once every one has run, throwing what the first task to throw threw. While
    /// another caller's tasks are being run, the caller runs its own alone.
    void Run(int count, const std::function<void(int)>& task)
    {
        std::unique_lock<std::mutex> busy(running, std::try_to_lock);
        if (!busy || !helpers.Any() || count < 2 || alone > 0) {
            if (busy && alone > 0)
                --alone;
            for (int i = 0; i < count; ++i)
                task(i);
            return;
        }
        auto job = std::make_shared<Job>();
        job->task = &task;
        job->count = count;
        helpers.Offer(job);
        job->Work();
        // The bands still being made are the last few: the caller looks for their end for a
        // while before it sleeps, since on a busy machine a thread that sleeps gives up its
        // core and may wait a tick of the scheduler for one once woken.
        const auto waiting = std::chrono::steady_clock::now();
        const auto until = waiting + kLookWhile;
        while (job->done != job->count && std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 64 && job->done != job->count; ++i)
                Pause();
        }
        if (job->done != job->count) {
            std::unique_lock<std::mutex> guard(job->mutex);
            job->allDone.wait(guard, [&] { return job->done == job->count; });
        }
        // A helper that held the caller up for much longer than a band takes had its core
        // taken from it: the machine is busy, and helpers would only make the caller wait for
        // them again. The next pages are drawn by the caller alone, and then helpers tried again.
        if (std::chrono::steady_clock::now() - waiting > kHeldUp)
            alone = kPagesAlone;
        helpers.Done(job);
        std::exception_ptr failure;
        {
            std::lock_guard<std::mutex> guard(job->mutex);
            failure = job->failure;
        }
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    // One caller's tasks. A helper that comes late finds none left and never calls the task,
    // which lives on the caller's stack; the job itself lives on until the last helper lets go.
    struct Job final : ParkedThreads::Job {
        const std::function<void(int)>* task = nullptr;
        int count = 0;
        std::atomic<int> next { 0 };
        std::atomic<int> done { 0 };
        std::mutex mutex;
        std::condition_variable allDone;

        std::exception_ptr failure; // the first task's that threw, under the mutex

        void Work() override
        {
            for (int i = next++; i < count; i = next++) {
                // A task that throws (out of memory) doesn't end a helper, nor the caller's
                // wait for the others: the caller throws it again once all have run.
                try {
                    (*task)(i);
                } catch (...) {
                    std::lock_guard<std::mutex> guard(mutex);
                    if (!failure)
                        failure = std::current_exception();
                }
                if (++done == count) {
                    std::lock_guard<std::mutex> guard(mutex);
                    allDone.notify_all();
                }
            }
        }
    };

    BandHelpers() = default;

    std::mutex running; // held by the caller whose tasks are being run
    int alone = 0;      // under `running`: the next calls that run their tasks alone
    ParkedThreads helpers { kMostThreads };
};

// The open class as one pupil's page needs it: everything the class holds except the other
// pupils and their reports, the pupil standing alone at the front. A page draws nothing of
// another pupil, and every look-up by pupil (the layout, the texts, the pictures, the fields,
// who may see which section) reads the pupil's own record and report, so the page comes out
// as it prints from the whole class, for a fraction of the copying.
ClassData OnePupilClass(const ClassData& data, int pupil)
{
    // Every member is copied by name below: a member added to ClassData changes its size, and
    // this stops the build until it is copied here too.
    static_assert(sizeof(ClassData) == 1952, "copy the new member of ClassData in OnePupilClass");
    ClassData one;
    one.className = data.className;
    one.classYear = data.classYear;
    one.reportSetName = data.reportSetName;
    one.classTeachers = data.classTeachers;
    one.layout = data.layout;
    one.otherLayouts = data.otherLayouts;
    one.pupils = { data.pupils[size_t(pupil)] };
    if (size_t(pupil) < data.reports.size())
        one.reports = { data.reports[size_t(pupil)] };
    one.style = data.style;
    one.grades = data.grades;
    one.logo = data.logo;
    one.headSignature = data.headSignature;
    one.deputySignature = data.deputySignature;
    one.classPhoto = data.classPhoto;
    one.teacherSignatures = data.teacherSignatures;
    one.pictureIds = data.pictureIds;
    one.pictures = data.pictures;
    one.classId = data.classId;
    one.reportSetId = data.reportSetId;
    one.past = data.past;
    one.otherSubjects = data.otherSubjects;
    one.subjectRule = data.subjectRule;
    one.teacherClass = data.teacherClass;
    one.userId = data.userId;
    one.schoolClasses = data.schoolClasses;
    return one;
}

}

bool App::ViewReportTool(int pupilIndex, int pageIndex, int width, std::string& png, std::string& caption,
                         std::string& error)
{
    png.clear();
    caption.clear();
    error.clear();
    if (screen != 4) {
        error = "Nobody is signed in yet.";
        return false;
    }
    const int count = openClass.PupilCount();
    if (count == 0) {
        error = "There are no pupils in this class.";
        return false;
    }
    if (pupilIndex < 0 || pupilIndex >= count) {
        error = "There's no pupil " + std::to_string(int64_t(pupilIndex) + 1) + ": the class has " + std::to_string(count) + ".";
        return false;
    }
    width = std::clamp(width, 200, 2048);

    // The request of this one page: what a printed page is laid out and drawn with, taken as
    // the program's output request takes it, and the class as the page needs it (the pupil
    // the only one in it).
    OutputRequest request;
    request.classData = OnePupilClass(openClass, pupilIndex);
    request.school = school;
    request.surnameFirst = settings.surname_first;
    request.leaveOutEmpty = settings.print_skip_blank;
    request.placeholderPicture = "demo";
    request.translations = titles;
    request.pupils = { 0 };
    // Pictures still on their way, or that failed, stay out, as they do from print.
    for (const auto& [id, entry] : pictureCache) {
        if (entry.state == 1 && entry.image)
            request.pictures[id] = entry.image;
    }
    if (!settings.mcp_show_names) {
        // Only the request's copy changes: the open class keeps its names, texts and pictures.
        Pupil& pupil = request.classData.pupils[0];
        // Every picture of this pupil stays off the page: the portrait and the photo of the
        // pupil's class, which shows the pupils' faces.
        const ReportPictures pictures = MakeReportPictures(request.classData);
        for (const char* key : { "portrait", "classphoto" }) {
            std::int32_t index = render::PictureIndex(pictures, key, &pupil);
            if (index > 0)
                request.pictures.erase(index);
        }
        pupil.image = 0;
        pupil.classPhoto = 0;
        if (!request.classData.reports.empty()) {
            for (Section& section : request.classData.reports[0].sections)
                section.text = ai::HidePupilNames(openClass.pupils, section.text);
        }
        pupil.forename = "Pupil";
        pupil.surname = std::to_string(pupilIndex + 1);
        pupil.knownAs.clear();
        // The other personal fields a layout can print go too.
        pupil.upn.clear();
        pupil.dob.clear();
    }

    const OpenLayout& layout = PupilLayout(request.classData, 0);
    page::Paper paper = page::FindPaper(page::StyleWithOverrides(request.classData.style, layout.parts).paper);
    int across = layout.landscape ? paper.height : paper.width;
    float scale = across > 0 ? float(width) / float(across) : 0.0f;

    if (scale <= 0) {
        error = "The report couldn't be drawn.";
        return false;
    }

    // The page laid out as it prints, then drawn a band of rows at a time (each band exactly
    // those rows of the whole page) and each band deflated at once, while it is still in the
    // core's cache: the page is never held whole, nor read back from memory. The bands are
    // shared out among a few threads, each band a part of the file's stream of its own, its
    // first row filtered against the row above it, which its thread draws as well.
    int pages = 0;
    int pixelsAcross = 0;
    int pixelsDown = 0;
    std::optional<PngBandWriter> writer;
    const bool drawn = WithReportPage(request, 0, pageIndex, pageFonts, pages,
        [&](const page::Document& document, const page::Page& shownPage, Icons& icons) {
            const render::PageBands page(document, shownPage, scale, pageFonts, &icons);
            pixelsAcross = page.Width();
            pixelsDown = page.Height();
            const int rows = BandRows(page.Width());
            writer.emplace(page.Width(), page.Height(), rows);
            const size_t stride = size_t(page.Width()) * 3;
            auto band = [&](int part) {
                // Each thread's band, kept for its next page.
                thread_local render::Bitmap pixels;
                const int first = writer->PartRow(part);
                const int count = writer->PartRow(part + 1) - first;
                const int above = first > 0 ? 1 : 0;
                page.Draw(first - above, count + above, pixels);
                // A row the drawer knows to be the same as the row above (blank below a blank
                // row, or inside a box's frame between its lines) needn't be read to know it.
                const unsigned char* top = pixels.pixels.data();
                writer->AddPartRows(part, above ? top : nullptr, top + size_t(above) * stride, count, page.RepeatFlags(first));
            };
            // Drawing text only finds glyphs the library holds once the bands are made, unless
            // it holds no font at all: then the bands are drawn on this thread alone.
            if (pageFonts.Fonts().empty()) {
                for (int part = 0; part < writer->Parts(); ++part)
                    band(part);
            } else {
                BandHelpers::Get().Run(writer->Parts(), band);
            }
        });
    if (!drawn) {
        if (pages < 1)
            error = "The report couldn't be drawn.";
        else
            error = "The report has " + std::to_string(pages) + " page" + (pages == 1 ? "" : "s")
                + ": ask for page 1 to " + std::to_string(pages) + ".";
        return false;
    }

    const Pupil& shown = request.classData.pupils[0];
    // A pupil without a surname is named by the forename alone, with no blank after it.
    std::string name = shown.surname.empty() ? shown.forename : shown.forename + " " + shown.surname;
    caption = "Page " + std::to_string(pageIndex + 1) + " of " + std::to_string(pages) + " of " + name
        + "'s report (pupil " + std::to_string(pupilIndex + 1) + "), " + std::to_string(pixelsAcross) + " by "
        + std::to_string(pixelsDown) + " pixels, as it prints.";
    // The quick writer: the picture is made for each look an AI takes.
    if (!writer->Finish(png))
        png.clear();
    return true;
}

}
