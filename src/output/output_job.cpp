// The print or PDF run on its worker thread, and the pieces of output that other outputs share:
// laying a report out for paper, file and display names, one rendered page of one pupil.

#include "output/output_job.h"

#include "app/host.h"
#include "foundation/parked_threads.h"
#include "output/pdf_writer.h"
#include "page/open_class_layout.h"
#include "page/page_ranges.h"
#include "page/style.h"
#include "text/markup_context.h"
#include "writing/icons.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

namespace qm {

namespace {

/// The characters a file name can't hold on any of the systems reports are shared with.
bool Unfit(unsigned char c)
{
    switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return c < 0x20 || c == 0x7F;
    }
}

/// The longest file name kept, in bytes; file systems refuse names of more than 255 and the
/// name is followed by a counter and ".pdf".
constexpr size_t kMaxFileName = 200;

void WhitePage(render::Bitmap& bitmap, int width, int height)
{
    bitmap.width = std::max(width, 0);
    bitmap.height = std::max(height, 0);
    bitmap.pixels.assign(size_t(bitmap.width) * size_t(bitmap.height) * 3, 255);
}

const char* Plural(int n)
{
    return n == 1 ? "" : "s";
}

}

// [SECTION] Icons

Icons::Icons()
    : cache(8)
{
    cache.max_load_factor(1.0f);
}

Icons::~Icons() = default;

void Icons::SetPupil(const OutputRequest* forRequest, int forPupil)
{
    if (forRequest != request || !picturesMade) {
        request = forRequest;
        pictures = request ? MakeReportPictures(request->classData) : ReportPictures();
        picturesMade = request != nullptr;
    }
    pupil = forPupil;
}

const render::Image* Icons::Picture(std::string_view name)
{
    if (request) {
        const ClassData& data = request->classData;
        const Pupil* record = pupil >= 0 && pupil < data.PupilCount() ? &data.pupils[size_t(pupil)] : nullptr;
        const std::int32_t id = render::PictureIndex(pictures, name, record);
        if (id > 0) {
            auto found = request->pictures.find(id);
            return found != request->pictures.end() && found->second ? found->second.get() : nullptr;
        }
    }
    auto found = cache.find(std::string(name));
    if (found == cache.end())
        found = cache.emplace(std::string(name), IconPicture(name)).first;
    return found->second && found->second->width > 0 ? found->second.get() : nullptr;
}

// [SECTION] Shared pieces

page::Document LayOutForPrint(const OutputRequest& request, int pupil, render::FontLibrary& fonts)
{
    const ClassData& data = request.classData;
    const OpenLayout& layout = PupilLayout(data, pupil);
    page::Input input;
    input.style = &data.style;
    input.parts = &layout.parts;
    input.landscape = layout.landscape ? 1 : 0;
    if (pupil >= 0 && size_t(pupil) < data.reports.size())
        input.sections = &data.reports[size_t(pupil)].sections;
    input.context = MakeMarkupContext(data, request.school, pupil, -1, request.surnameFirst);
    input.contextFor = [&request, pupil](int section) {
        return MakeMarkupContext(request.classData, request.school, pupil, section, request.surnameFirst);
    };
    input.onScreen = false;
    input.autoPageBreaks = true;
    input.leaveOutEmpty = request.leaveOutEmpty;
    input.placeholder = request.placeholderPicture;
    input.translations = &request.translations;
    page::SectionVisibility visibility;
    visibility.subjects = data.otherSubjects;
    visibility.rule = data.subjectRule;
    visibility.user = data.userId;
    input.visibility = &visibility;
    // The pupil's own teacher sees everything; anyone else has subject sections covered only
    // when the class hides them.
    input.visibilityMode = SectionAccessMode(data, pupil) == 2 ? 2 : 0;
    return page::LayOut(input, fonts);
}

std::string OutputFileName(std::string_view pattern, const ClassData& data, const SchoolInfo& school, int pupil,
                           bool surnameFirst)
{
    const MarkupContext context = MakeMarkupContext(data, school, pupil, -1, surnameFirst);
    std::string name = markup::ExpandField(pattern, context, true);
    for (char& c : name) {
        if (Unfit(static_cast<unsigned char>(c)))
            c = '-';
    }
    while (name.compare(0, 3, " - ") == 0)
        name.erase(0, 3);
    size_t start = name.find_first_not_of(" -");
    name.erase(0, start == std::string::npos ? name.size() : start);
    if (name.size() > kMaxFileName) {
        size_t cut = kMaxFileName;
        // Back to the first byte of a character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    size_t end = name.find_last_not_of(" .");
    name.resize(end == std::string::npos ? 0 : end + 1);
    if (name.empty())
        name = "Report";
    return name;
}

std::string PupilDisplayName(const Pupil& pupil, bool surnameFirst)
{
    if (pupil.surname.empty())
        return pupil.forename;
    return surnameFirst ? pupil.surname + ", " + pupil.forename : pupil.forename + " " + pupil.surname;
}

namespace {

PictureLookup RequestPictures(const OutputRequest& request)
{
    return [&request](std::int32_t id) -> const render::Image* {
        auto found = request.pictures.find(id);
        return found != request.pictures.end() ? found->second.get() : nullptr;
    };
}

}

bool WithReportPage(const OutputRequest& request, int pupil, int page, render::FontLibrary& fonts, int& pageCount,
    const std::function<void(const page::Document&, const page::Page&, Icons&)>& draw)
{
    pageCount = 0;
    if (pupil < 0 || pupil >= request.classData.PupilCount())
        return false;
    CollectReportPictures(fonts, request.classData, pupil, RequestPictures(request));
    const page::Document document = LayOutForPrint(request, pupil, fonts);
    pageCount = int(document.pages.size());
    if (page < 0 || page >= pageCount)
        return false;
    Icons icons;
    icons.SetPupil(&request, pupil);
    draw(document, document.pages[size_t(page)], icons);
    return true;
}

bool RenderReportPage(const OutputRequest& request, int pupil, int page, float scale, render::FontLibrary& fonts,
                      render::Bitmap& out, int& pageCount)
{
    return WithReportPage(request, pupil, page, fonts, pageCount,
        [&](const page::Document& document, const page::Page& shown, Icons& icons) {
            render::RenderPage(document, shown, scale, fonts, &icons, out);
        });
}

// [SECTION] Pages rendered ahead

namespace {

// The memory that renderers may hold at once, and the most renderers a run starts. A renderer
// draws a band of rows at a time, so it holds no page bitmap (an A4 page at 254 dpi would be
// 18.7 MB, at 508 dpi 75 MB); a lossless page holds a band, the PNG writer's stream (room for
// a sixteenth of the page's rows at first), the PNG file made of it at the end and the stream
// written again from that: counted as 0.15 of a bitmap, as a report page's stream is about a
// thirtieth of the bitmap (a page of pictures holds up to about three bitmaps for a moment at
// its end). The JPEG encoder holds the page's blocks as the Huffman symbols they will be
// written with (its tables are made for the page, so it holds them all before it writes),
// counted as two bitmaps: a word for a blank block, so a report page holds far less, but a
// page of pictures up to about two.
constexpr double kRenderMemory = 384.0 * 1024 * 1024;
constexpr int kMostRenderers = 16;

// The rows a renderer draws and encodes at once: a band of an A4 page at 254 dpi is 200 kB,
// which stays in a core's cache beside the compressor's own memory.
constexpr int kBandRows = 32;

// The pupils of a PDF run rendered and encoded ahead of the writing, on several cores. A
// renderer takes the next position of the pupil list and lays that report out with fonts and
// icons of its own; each page of the position is then a task of its own, which the renderer
// that laid the report out or any renderer with nothing else to do takes (laying the report
// out for itself, alike), so that a class's last pupils don't leave cores idle. Each page is
// drawn and encoded a band of rows at a time. The run's thread takes the positions in the
// list's order and writes their pages. Renderers keep at most `window` positions ahead of the
// one being written, so what waits to be written is a bounded number of encoded pages, and
// each renderer holds a band of a page. Pages are rendered exactly as the run's thread would
// render them: every renderer's font library starts alike, and a report's pictures are
// collected afresh for each layout.
class PagesAhead {
public:
    /// One position of the pupil list, as its renderers left it.
    struct Entry {
        bool ready = false;   // every page of the list has been rendered or given up
        bool laidOut = false; // the list and the size below are known
        float widthMm = 0;    // the document's size
        float heightMm = 0;
        size_t listSize = 0;              // entries of the pupil's page list
        std::vector<std::int32_t> list;   // the page list: page indices, -1 for a blank page
        std::vector<PdfPageImage> pages;  // the list's pages in order
        std::vector<char> made;           // by page of the list: rendered (not when the run stopped)
        size_t nextPage = 0;              // the next page of the list handed to a renderer
        size_t finished = 0;              // pages rendered or given up
    };

    PagesAhead(const OutputRequest& forRequest, float forScale, const std::atomic<bool>& runStop)
        : request(forRequest)
        , scale(forScale)
        , stop(runStop)
        , entries(forRequest.pupils.size())
    {
        // An A4 page's bitmap at the run's scale, as the measure of what a renderer holds.
        const double bitmap = 2100.0 * 2970.0 * 3 * double(scale) * double(scale) * (request.jpeg ? 2 : 0.15);
        int count = std::min({ int(UsableCores()), kMostRenderers, std::max(1, int(kRenderMemory / std::max(bitmap, 1.0))) });
        window = size_t(count) * 2;
        try {
            for (int i = 0; i < count; ++i)
                threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // The renderers that started carry on; with none, the run's thread renders.
        }
    }

    ~PagesAhead() { End(); }

    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;

    /// The entry at position `k` of the pupil list once it is rendered; the positions are taken
    /// in order, each once, and each is the caller's until Done(k). Null when the run stops
    /// first: the caller then stops too.
    Entry* Take(size_t k)
    {
        if (threads.empty()) {
            if (!own)
                own = std::make_unique<Renderer>();
            RenderAlone(k, *own);
            return &entries[k];
        }
        std::unique_lock<std::mutex> guard(lock);
        readyChanged.wait(guard, [&] { return entries[k].ready || stop; });
        return entries[k].ready ? &entries[k] : nullptr;
    }

    /// Position `k` has been written: its pages are let go and the renderers may go further.
    void Done(size_t k)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            entries[k] = Entry();
            writing = k + 1;
        }
        room.notify_all();
    }

    /// Stops the renderers after the page each has in hand and waits for them.
    void End()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            ending = true;
        }
        room.notify_all();
        for (std::thread& thread : threads) {
            if (thread.joinable())
                thread.join();
        }
    }

private:
    // What one renderer keeps from page to page.
    struct Renderer {
        render::FontLibrary fonts;
        Icons icons;
        PdfPageEncoder encoder;
        render::Bitmap band;         // the rows in hand
        bool same[kBandRows] = {};   // for a white page's band: every row repeats the row above
        page::Document document;     // the report laid out last
        size_t documentFor = kNone;  // its position of the pupil list
    };

    static constexpr size_t kNone = size_t(-1);

    // A page of a position laid out already that no renderer has taken yet, taken; under the lock.
    bool TakeOpenPage(size_t& k, size_t& j)
    {
        for (size_t p = writing; p < next; ++p) {
            Entry& entry = entries[p];
            if (entry.laidOut && entry.nextPage < entry.listSize) {
                k = p;
                j = entry.nextPage++;
                return true;
            }
        }
        return false;
    }

    void Work()
    {
        // Made with the first task: a renderer that finds none costs nothing.
        std::unique_ptr<Renderer> renderer;
        for (;;) {
            size_t k = 0;
            size_t j = kNone; // kNone: lay position k out first
            {
                std::unique_lock<std::mutex> guard(lock);
                bool found = false;
                room.wait(guard, [&] {
                    if (ending)
                        return true;
                    found = TakeOpenPage(k, j);
                    if (found)
                        return true;
                    // A stopping run starts no more reports; its renderers finish the pages
                    // taken already and then wait for the end.
                    if (!stop && next < entries.size() && next < writing + window) {
                        k = next++;
                        j = kNone;
                        ++layingOut;
                        found = true;
                        return true;
                    }
                    // Nothing will come: every position is taken and laid out.
                    return next >= entries.size() && layingOut == 0;
                });
                if (!found)
                    return;
            }
            if (!renderer)
                renderer = std::make_unique<Renderer>();
            if (j == kNone) {
                LayOutPosition(k, *renderer, j);
                if (j == kNone)
                    continue;
            }
            RenderTask(k, j, *renderer);
        }
    }

    // Lays position `k` out in `renderer`; the report's pages become tasks, of which `j` is
    // the first, this renderer's (kNone for a report without pages).
    void LayOutPosition(size_t k, Renderer& renderer, size_t& j)
    {
        const bool valid = LayOut(k, renderer);
        const int count = valid ? int(renderer.document.pages.size()) : 0;
        std::vector<std::int32_t> list;
        if (valid) {
            list = page::ParsePageRanges(request.pages, count - 1);
            list.erase(std::remove_if(list.begin(), list.end(), [count](std::int32_t page) { return page >= count; }),
                       list.end());
        }
        j = kNone;
        {
            std::lock_guard<std::mutex> guard(lock);
            Entry& entry = entries[k];
            entry.widthMm = renderer.document.width / 10;
            entry.heightMm = renderer.document.height / 10;
            entry.listSize = list.size();
            entry.list = std::move(list);
            entry.pages.resize(entry.listSize);
            entry.made.assign(entry.listSize, 0);
            entry.laidOut = true;
            --layingOut;
            if (entry.listSize == 0)
                entry.ready = true;
            else
                j = entry.nextPage++;
        }
        readyChanged.notify_all();
        room.notify_all();
    }

    // The report at position `k` laid out in `renderer`, unless it is already; false for a
    // position that is no pupil.
    bool LayOut(size_t k, Renderer& renderer)
    {
        const ClassData& data = request.classData;
        const int pupil = request.pupils[k];
        if (pupil < 0 || pupil >= data.PupilCount())
            return false;
        if (renderer.documentFor == k)
            return true;
        renderer.icons.SetPupil(&request, pupil);
        CollectReportPictures(renderer.fonts, data, pupil, RequestPictures(request));
        renderer.document = LayOutForPrint(request, pupil, renderer.fonts);
        renderer.documentFor = k;
        return true;
    }

    // Renders and encodes page `j` of the list of position `k`, and counts it finished.
    void RenderTask(size_t k, size_t j, Renderer& renderer)
    {
        std::int32_t page = -1;
        {
            std::lock_guard<std::mutex> guard(lock);
            page = entries[k].list[j];
        }
        PdfPageImage image;
        bool made = false;
        if (!stop && !Ending() && LayOut(k, renderer)) {
            RenderListPage(renderer.document, page, renderer, image);
            made = true;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            Entry& entry = entries[k];
            entry.pages[j] = std::move(image);
            entry.made[j] = made ? 1 : 0;
            if (++entry.finished == entry.listSize)
                entry.ready = true;
        }
        readyChanged.notify_all();
    }

    // Page `page` of `document` (-1: a blank page of its size) into `image`.
    void RenderListPage(const page::Document& document, std::int32_t page, Renderer& renderer, PdfPageImage& image)
    {
        if (page >= 0)
            DrawAndEncode(document, document.pages[size_t(page)], renderer, image);
        else
            EncodeWhite(int(document.width * scale), int(document.height * scale), renderer, image);
    }

    // Position `k` laid out, rendered and encoded on the run's thread, when no renderer started.
    void RenderAlone(size_t k, Renderer& renderer)
    {
        Entry entry;
        if (LayOut(k, renderer)) {
            const int count = int(renderer.document.pages.size());
            entry.list = page::ParsePageRanges(request.pages, count - 1);
            entry.list.erase(std::remove_if(entry.list.begin(), entry.list.end(),
                                            [count](std::int32_t page) { return page >= count; }),
                             entry.list.end());
            entry.widthMm = renderer.document.width / 10;
            entry.heightMm = renderer.document.height / 10;
            entry.listSize = entry.list.size();
            entry.pages.resize(entry.listSize);
            entry.made.assign(entry.listSize, 0);
            for (size_t j = 0; j < entry.listSize; ++j) {
                if (stop)
                    break;
                RenderListPage(renderer.document, entry.list[j], renderer, entry.pages[j]);
                entry.made[j] = 1;
            }
        }
        entry.laidOut = true;
        entry.ready = true;
        entries[k] = std::move(entry);
    }

    // A page drawn and encoded a band of rows at a time: the band stays in the core's cache
    // between the drawing and the encoder, and no page bitmap is held. A page that fails to
    // encode is left with ok false, which its writing reports.
    void DrawAndEncode(const page::Document& document, const page::Page& page, Renderer& renderer, PdfPageImage& image)
    {
        render::PageBands bands(document, page, scale, renderer.fonts, &renderer.icons);
        if (!renderer.encoder.Begin(bands.Width(), bands.Height(), request.jpeg))
            return;
        for (int first = 0; first < bands.Height(); first += kBandRows) {
            const int count = std::min(kBandRows, bands.Height() - first);
            bands.Draw(first, count, renderer.band);
            // A row the drawer knows to be the same as the row above (blank below a blank row,
            // or inside a box's frame between its lines) needn't be read to be encoded.
            if (!renderer.encoder.AddRows(renderer.band.pixels.data(), count, bands.RepeatFlags(first)))
                return;
        }
        (void)renderer.encoder.Finish(image);
    }

    // The blank page that fills out a pupil's pages, as a white bitmap of that size encodes.
    void EncodeWhite(int width, int height, Renderer& renderer, PdfPageImage& image)
    {
        if (width < 1 || height < 1 || !renderer.encoder.Begin(width, height, request.jpeg))
            return;
        renderer.band.width = width;
        renderer.band.height = std::min(kBandRows, height);
        renderer.band.pixels.assign(size_t(width) * size_t(renderer.band.height) * 3, 255);
        // Every row is the same as the row above (the page's first is read whatever its flag).
        std::fill(std::begin(renderer.same), std::end(renderer.same), true);
        for (int first = 0; first < height; first += kBandRows) {
            if (!renderer.encoder.AddRows(renderer.band.pixels.data(), std::min(kBandRows, height - first), renderer.same))
                return;
        }
        (void)renderer.encoder.Finish(image);
    }

    bool Ending()
    {
        std::lock_guard<std::mutex> guard(lock);
        return ending;
    }

    const OutputRequest& request;
    const float scale;
    const std::atomic<bool>& stop;
    std::mutex lock;                     // guards everything below but the threads
    std::condition_variable readyChanged; // a page was finished or an entry became ready
    std::condition_variable room;         // the writer moved on, pages became tasks, or the run ends
    std::vector<Entry> entries;           // by position of the pupil list
    size_t next = 0;                      // the next position a renderer takes
    size_t writing = 0;                   // the position being written
    size_t window = 1;                    // positions taken at most ahead of it
    int layingOut = 0;                    // positions taken and not yet laid out
    bool ending = false;
    std::vector<std::thread> threads;
    std::unique_ptr<Renderer> own; // the run thread's, made when no renderer could start
};

}

// [SECTION] The job

OutputJob::~OutputJob()
{
    stop = true;
    if (worker.joinable())
        worker.join();
}

std::thread OutputJob::StartThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

bool OutputJob::Start(Host* wake, OutputRequest request)
{
    if (running)
        return false;
    if (worker.joinable())
        worker.join();
    host = wake;
    running = true;
    stop = false;
    done = 0;
    total = int(request.pupils.size());
    {
        std::lock_guard<std::mutex> guard(lock);
        result = Result();
    }
    const bool printing = request.mode == 1;
    try {
        // Shared so that the thread's body can be copied; the worker moves the request out.
        auto moved = std::make_shared<OutputRequest>(std::move(request));
        worker = StartThread([this, moved] { Run(std::move(*moved)); });
    } catch (const std::system_error&) {
        // The request (and its printer job, aborted with it) went with the thread's body.
        Result failed;
        failed.finished = true;
        failed.message = printing ? "The printing couldn't start." : "The PDF export couldn't start.";
        Publish(failed);
        return false;
    }
    return true;
}

OutputJob::Result OutputJob::TakeResult()
{
    std::lock_guard<std::mutex> guard(lock);
    Result taken = std::move(result);
    result = Result();
    return taken;
}

OutputJob::Result OutputJob::PeekResult()
{
    std::lock_guard<std::mutex> guard(lock);
    return result;
}

void OutputJob::Advance()
{
    ++done;
    // The progress strip's text changed: the window draws it, and draws nothing more meanwhile.
    if (host)
        host->Wake();
}

void OutputJob::Publish(const Result& outcome)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        result = outcome;
    }
    running = false;
    if (host)
        host->Wake();
}

void OutputJob::Run(OutputRequest request)
{
    Result outcome;
    outcome.finished = true;
    const ClassData& data = request.classData;
    const bool printing = request.mode == 1;
    platform::PrintJob* printer = printing ? request.printer.get() : nullptr;
    if (printing && !printer) {
        outcome.message = "The printer didn't start the job.";
        Publish(outcome);
        return;
    }
    const float dpi = printing ? std::clamp(printer->Dpi(), 72.0f, 300.0f) : request.dpi;
    const float scale = dpi / 254.0f;
    const bool singleFile = !printing && !request.onePerPupil;

    PdfWriter single;
    if (singleFile) {
        const std::string title = data.reportSetName.empty() ? "Reports" : data.reportSetName;
        if (!single.Open(std::filesystem::path(request.outputPath), title, request.producer)) {
            outcome.message = "The PDF couldn't be written to " + request.outputPath + ".";
            Publish(outcome);
            return;
        }
    }

    auto printerFailed = [&] {
        outcome.message = printer->ErrorText();
        printer->Abort();
        Publish(outcome);
    };

    std::set<std::string> usedNames; // per-pupil file names of this run
    int pageCount = 0;
    int documents = 0; // printer documents with something in them

    if (!printing) {
        // The pages are rendered and encoded ahead on the renderers' cores and written here in
        // the list's order.
        PagesAhead ahead(request, scale, stop);
        for (size_t k = 0; k < request.pupils.size(); ++k) {
            if (stop)
                break;
            const int pupil = request.pupils[k];
            if (pupil < 0 || pupil >= data.PupilCount()) {
                ahead.Done(k);
                continue;
            }
            PagesAhead::Entry* taken = ahead.Take(k);
            if (!taken)
                break;
            PagesAhead::Entry& entry = *taken;
            // A pupil with nothing to save writes no file: an empty PDF is no use to anyone.
            if (entry.listSize == 0) {
                ahead.Done(k);
                Advance();
                continue;
            }
            const std::string displayName = PupilDisplayName(data.pupils[size_t(pupil)], request.surnameFirst);
            PdfWriter perPupil;
            std::filesystem::path pupilPath;
            int pupilPages = 0; // pages of this pupil's own file
            if (request.onePerPupil) {
                // Two pupils of one name each keep a file of their own.
                const std::string base = OutputFileName(request.fileNamePattern, data, request.school, pupil,
                                                        request.surnameFirst);
                std::string name = base;
                for (int n = 2; usedNames.count(name) != 0; ++n)
                    name = base + " (" + std::to_string(n) + ")";
                usedNames.insert(name);
                pupilPath = std::filesystem::path(request.outputPath) / (name + ".pdf");
                const std::string title = displayName + " - " + data.reportSetName;
                if (!perPupil.Open(pupilPath, title, request.producer)) {
                    ahead.End();
                    outcome.message = "The PDF couldn't be written to " + pupilPath.string() + ".";
                    Publish(outcome);
                    return;
                }
            }
            PdfWriter& writer = singleFile ? single : perPupil;
            for (size_t j = 0; j < entry.listSize; ++j) {
                // A renderer leaves a pupil's pages short only once the run is stopping.
                if (stop || !entry.made[j])
                    break;
                ++pupilPages;
                // A failed page is remembered by the writer and reported by its Finish.
                (void)writer.AddEncodedPage(entry.pages[j], entry.widthMm, entry.heightMm,
                                            singleFile && j == 0 ? displayName : std::string());
                ++pageCount;
            }
            ahead.Done(k);
            // A file stopped before its first page is dropped, not left empty.
            if (request.onePerPupil && pupilPages > 0) {
                if (!perPupil.Finish()) {
                    ahead.End();
                    outcome.message = "The PDF couldn't be written to " + pupilPath.string() + ".";
                    Publish(outcome);
                    return;
                }
                outcome.files.push_back(pupilPath.string());
            }
            Advance();
        }
        ahead.End();
    } else {
        // Fonts and icons of this run only: never the UI thread's page fonts.
        render::FontLibrary fonts;
        Icons icons;
        const PictureLookup lookup = RequestPictures(request);
        render::Bitmap bitmap;
        render::Bitmap turned;
        for (int entry : request.pupils) {
            if (stop)
                break;
            if (entry < 0 || entry >= data.PupilCount())
                continue;
            const int pupil = entry;
            icons.SetPupil(&request, pupil);
            CollectReportPictures(fonts, data, pupil, lookup);
            const page::Document document = LayOutForPrint(request, pupil, fonts);
            const int count = int(document.pages.size());
            const std::string displayName = PupilDisplayName(data.pupils[size_t(pupil)], request.surnameFirst);

            std::vector<std::int32_t> list = page::ParsePageRanges(request.pages, count - 1);
            list.erase(std::remove_if(list.begin(), list.end(), [count](std::int32_t page) { return page >= count; }),
                       list.end());
            if (!request.booklet && request.spareBlank && list.size() % 2 == 1)
                list.push_back(-1);

            // A pupil with nothing to print starts no printer document: an empty print job can fail
            // at its end.
            if (list.empty()) {
                Advance();
                continue;
            }

            if (done > 0 && !printer->NextDocument(request.documentTitle + " - " + displayName)) {
                printerFailed();
                return;
            }
            ++documents;

            if (request.booklet) {
                std::int32_t width = std::int32_t(document.width);
                std::int32_t height = std::int32_t(document.height);
                const page::Paper paper = page::PaperForPrinter(page::FindPaper(page::PaperNameForSize(width, height)).name);
                const std::int32_t W = paper.width;
                const std::int32_t H = paper.height;
                printer->SetPaper(W, H);
                render::Bitmap sheet;
                const int sheetHeight = int(float(H) * scale);
                const int half = sheetHeight / 2;
                const float f = std::min({ float(W) / document.height, float(H) * 0.5f / document.width, 1.0f });
                const float pageScale = f * scale;
                const auto sides = BookletOrder(int(list.size()));
                for (size_t k = 0; k < sides.size(); ++k) {
                    if (stop)
                        break;
                    WhitePage(sheet, int(float(W) * scale), sheetHeight);
                    const bool clockwise = k % 2 == 1;
                    const int positions[2] = { sides[k].first, sides[k].second };
                    for (int h = 0; h < 2; ++h) {
                        if (positions[h] < 0)
                            continue;
                        const std::int32_t page = list[size_t(positions[h])];
                        if (page >= 0)
                            render::RenderPage(document, document.pages[size_t(page)], pageScale, fonts, &icons, bitmap);
                        else
                            WhitePage(bitmap, int(document.width * pageScale), int(document.height * pageScale));
                        render::PlaceOnSheet(sheet, half, clockwise, &bitmap, h == 0 ? 0 : half);
                    }
                    if (!printer->PrintPage(sheet.pixels.data(), sheet.width, sheet.height, false)) {
                        printerFailed();
                        return;
                    }
                    ++pageCount;
                }
            } else {
                const bool landscape = document.width > document.height;
                printer->SetPaper(int(std::min(document.width, document.height)),
                                  int(std::max(document.width, document.height)));
                for (size_t j = 0; j < list.size(); ++j) {
                    if (stop)
                        break;
                    const std::int32_t page = list[j];
                    if (page >= 0)
                        render::RenderPage(document, document.pages[size_t(page)], scale, fonts, &icons, bitmap);
                    else
                        WhitePage(bitmap, int(document.width * scale), int(document.height * scale));
                    bool printed = false;
                    if (landscape && request.rotateLandscape) {
                        // Turned alternately, so that the tops of a two-sided sheet's pages meet.
                        render::RotateBitmap(bitmap, j % 2 == 1, turned);
                        printed = printer->PrintPage(turned.pixels.data(), turned.width, turned.height, false);
                    } else {
                        printed = printer->PrintPage(bitmap.pixels.data(), bitmap.width, bitmap.height, landscape);
                    }
                    if (!printed) {
                        printerFailed();
                        return;
                    }
                    ++pageCount;
                }
            }

            Advance();
        }

    }

    if (stop) {
        // The document in hand is lost; a single PDF is dropped unfinished, so a file that
        // stood at its path stays as it was.
        if (printing)
            printer->Abort();
        outcome.message = printing ? "Printing stopped." : "PDF export stopped.";
    } else if (printing) {
        outcome.ok = printer->Finish();
        if (!outcome.ok) {
            outcome.message = printer->ErrorText();
        } else {
            outcome.message = "Sent " + std::to_string(pageCount) + (request.booklet ? " sheet side" : " page")
                + Plural(pageCount) + " to the printer";
            if (documents > 1)
                outcome.message += " as " + std::to_string(documents) + " jobs, one for each pupil.";
            else
                outcome.message += ".";
        }
    } else if (pageCount == 0) {
        // Nothing to save: no file is written (the single file is dropped unfinished).
        outcome.message = "There's nothing to save.";
    } else {
        if (singleFile) {
            outcome.ok = single.Finish();
            if (outcome.ok)
                outcome.files.push_back(request.outputPath);
            else
                outcome.message = "The PDF couldn't be written.";
        } else {
            outcome.ok = true;
        }
        if (outcome.ok)
            // Where it went: the file, or the folder of a file each.
            outcome.message = "Saved " + std::to_string(pageCount) + " page" + Plural(pageCount) + " as PDF to "
                + request.outputPath + ".";
    }
    Publish(outcome);
}

}
