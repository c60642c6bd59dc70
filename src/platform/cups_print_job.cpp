// The printer job over CUPS.
//
// How a document travels:
//
//   Start() / NextDocument()
//   | StartDocument()        the printer is asked whether it takes jobs; an unlinked
//   |                        temporary page file is opened
//   PrintPage() ...          each bitmap is scaled onto the sheet and written as one PWG
//   |                        raster page into the page file (nothing goes to the printer yet)
//   Finish() / NextDocument()
//   | SendDocument()         Create-Job, Send-Document with the whole file, the printer's
//   |                        answer; a job the printer didn't take whole is cancelled
//   Abort() / ~CupsPrintJob()
//   | DropPageFile()         the printer never heard of the document
//
// The printer sees a job only once its document is complete. Printers abort a job that waits
// for its document longer than a minute or so, and the output job may take longer than that
// to render a long document; it also means that a stopped print leaves nothing behind in the
// queue. Every group of requests opens its own connection, so an idle one that the printer
// closed in the meantime does no harm.
//
// Pages are sheets: the raster covers the whole paper at the printer's resolution, and the
// page's bitmap is stretched onto it. A landscape page is turned a quarter anticlockwise, as
// printers image landscape content on the portrait sheet.
#include "platform/cups_print_job.h"
#include "platform/cups_library.h"

#include "platform/folders.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qm::platform {

static constexpr int kConnectTimeoutMs = 10000;
// How long a printer that is busy with another job is asked again to take a new one.
static constexpr std::chrono::seconds kBusyWait(120);
static constexpr const char* kPwgRaster = "image/pwg-raster";

static const char kStartFailed[] = "The printer didn't start the job.";
static const char kPageNotTaken[] = "The printer didn't take a page.";
static const char kPageProblem[] = "The printer had a problem with a page.";
static const char kFinishProblem[] = "The printer had a problem finishing the job.";

// [SECTION] The page file

static ssize_t WritePageFile(void* context, unsigned char* buffer, size_t length)
{
    int fd = *static_cast<int*>(context);
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, buffer + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(length);
}

// An unlinked file of ours (mode 0600) in this user's temporary folder; -1 on failure.
static int OpenPageFile()
{
    std::filesystem::path folder = TempFolder();
    if (folder.empty())
        return -1;
    std::string name = (folder / "print-XXXXXX").string();
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    unlink(name.c_str());
    return fd;
}

// [SECTION] Printer capabilities

static bool AttributeHasText(ipp_attribute_t* attribute, const char* text)
{
    if (!attribute)
        return false;
    int count = Cups().ippGetCount(attribute);
    for (int i = 0; i < count; i++) {
        const char* value = Cups().ippGetString(attribute, i, nullptr);
        if (value && strcmp(value, text) == 0)
            return true;
    }
    return false;
}

// Whether one of the sizes of a media-size-supported list (collections of x-dimension and
// y-dimension, each a number or a range, in hundredths of a millimetre) holds a paper of
// `width` by `length`, to within a millimetre.
static bool SizeOffered(ipp_attribute_t* sizes, int width, int length)
{
    auto holds = [](ipp_t* size, const char* name, int wanted) {
        ipp_attribute_t* dimension = Cups().ippFindAttribute(size, name, IPP_TAG_ZERO);
        if (!dimension)
            return false;
        if (Cups().ippGetValueTag(dimension) == IPP_TAG_RANGE) {
            int upper = 0;
            int lower = Cups().ippGetRange(dimension, 0, &upper);
            return wanted >= lower && wanted <= upper;
        }
        return std::abs(Cups().ippGetInteger(dimension, 0) - wanted) <= 100;
    };
    int count = sizes && Cups().ippGetValueTag(sizes) == IPP_TAG_BEGIN_COLLECTION ? Cups().ippGetCount(sizes) : 0;
    for (int i = 0; i < count; i++) {
        ipp_t* size = Cups().ippGetCollection(sizes, i);
        if (holds(size, "x-dimension", width) && holds(size, "y-dimension", length))
            return true;
    }
    return false;
}

// The resolution to send raster at: the smallest offered at or above 300 dpi, else the
// largest offered; 300 when the printer names none.
static int ChooseResolution(ipp_attribute_t* attribute)
{
    int atOrAbove = 0;
    int below = 0;
    int count = attribute ? Cups().ippGetCount(attribute) : 0;
    for (int i = 0; i < count; i++) {
        int yres = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        int xres = Cups().ippGetResolution(attribute, i, &yres, &units);
        if (units == IPP_RES_PER_CM)
            xres = static_cast<int>(std::lround(xres * 2.54));
        if (xres <= 0)
            continue;
        if (xres >= 300)
            atOrAbove = atOrAbove ? std::min(atOrAbove, xres) : xres;
        else
            below = std::max(below, xres);
    }
    if (atOrAbove)
        return atOrAbove;
    return below ? below : 300;
}

// [SECTION] Starting and ending

std::unique_ptr<CupsPrintJob> CupsPrintJob::Start(
    const PrinterChoice& printer, const std::string& documentName, std::string& error)
{
    // Without the printing system's library no printer can be reached.
    if (!LoadCups()) {
        error = kStartFailed;
        return nullptr;
    }
    std::unique_ptr<CupsPrintJob> job(new CupsPrintJob());
    job->m_printer = printer;
    job->m_printer.copies = std::clamp(printer.copies, 1, 999);
    if (!printer.uri.empty()) {
        job->m_dest = Cups().cupsGetDestWithURI(printer.name.empty() ? nullptr : printer.name.c_str(), printer.uri.c_str());
    } else {
        job->m_dest = Cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.name.c_str(),
            printer.instance.empty() ? nullptr : printer.instance.c_str());
    }
    // A connection the printer dropped at once is tried again once.
    for (int attempt = 0; attempt < 2 && job->m_dest && !job->m_info; attempt++) {
        if (job->m_http)
            Cups().httpClose(job->m_http);
        job->m_http = job->Connect();
        if (job->m_http)
            job->m_info = Cups().cupsCopyDestInfo(job->m_http, job->m_dest);
    }
    // A printer that can't be reached, or that takes no PWG raster, can't start a job.
    if (!job->m_info
        || !AttributeHasText(Cups().cupsFindDestSupported(job->m_http, job->m_dest, job->m_info, "document-format"), kPwgRaster)) {
        error = kStartFailed;
        return nullptr;
    }

    ipp_attribute_t* types = Cups().cupsFindDestSupported(job->m_http, job->m_dest, job->m_info, "pwg-raster-document-type");
    if (types && !AttributeHasText(types, "srgb_8"))
        job->m_rasterType = AttributeHasText(types, "sgray_8") ? RasterType::Grey : RasterType::Black;
    ipp_attribute_t* resolutions = Cups().cupsFindDestSupported(job->m_http, job->m_dest, job->m_info, "pwg-raster-document-resolution");
    if (!resolutions)
        resolutions = Cups().cupsFindDestSupported(job->m_http, job->m_dest, job->m_info, "printer-resolution");
    job->m_deviceDpi = ChooseResolution(resolutions);

    if (!job->StartDocument(documentName)) {
        error = job->m_error;
        return nullptr;
    }
    return job;
}

CupsPrintJob::~CupsPrintJob()
{
    Abort();
    if (m_info)
        Cups().cupsFreeDestInfo(m_info);
    if (m_http)
        Cups().httpClose(m_http);
    if (m_dest)
        Cups().cupsFreeDests(1, m_dest);
}

http_t* CupsPrintJob::Connect() const
{
    return Cups().cupsConnectDest(m_dest, ConnectFlags(), kConnectTimeoutMs, nullptr, nullptr, 0, nullptr, nullptr);
}

// A printer given by its address is reached there itself; one of CUPS's queues through CUPS.
unsigned CupsPrintJob::ConnectFlags() const
{
    return m_printer.uri.empty() ? CUPS_DEST_FLAGS_NONE : CUPS_DEST_FLAGS_DEVICE;
}

bool CupsPrintJob::StartDocument(const std::string& name)
{
    m_started = false;
    m_finished = false;
    m_pages = 0;
    m_pageFileFailed = false;
    m_documentName = name;
    DropPageFile();

    if (!PrinterTakesJobs()) {
        m_error = kStartFailed;
        return false;
    }
    m_pageFile = OpenPageFile();
    if (m_pageFile >= 0)
        m_raster = Cups().cupsRasterOpenIO(WritePageFile, &m_pageFile, CUPS_RASTER_WRITE_PWG);
    if (!m_raster) {
        DropPageFile();
        m_error = kStartFailed;
        return false;
    }
    m_started = true;
    return true;
}

// Whether the printer answers and is accepting jobs now. A connection the printer dropped at
// once is tried again once.
bool CupsPrintJob::PrinterTakesJobs() const
{
    for (int attempt = 0; attempt < 2; attempt++) {
        char resource[1024] = "";
        http_t* http = Cups().cupsConnectDest(
            m_dest, ConnectFlags(), kConnectTimeoutMs, nullptr, resource, sizeof resource, nullptr, nullptr);
        if (!http)
            continue;
        const char* uri = Cups().cupsGetOption(m_printer.uri.empty() ? "printer-uri-supported" : "device-uri", m_dest->num_options, m_dest->options);
        ipp_t* request = Cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri ? uri : "");
        Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, Cups().cupsUser());
        static const char* const kWanted[] = { "printer-is-accepting-jobs", "printer-state" };
        Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
        ipp_t* response = Cups().cupsDoRequest(http, request, resource);
        Cups().httpClose(http);
        if (!response)
            continue;
        bool accepting = false;
        if (Cups().ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
            ipp_attribute_t* attribute = Cups().ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
            accepting = !attribute || Cups().ippGetBoolean(attribute, 0);
        }
        Cups().ippDelete(response);
        return accepting;
    }
    return false;
}

void CupsPrintJob::DropPageFile()
{
    if (m_raster) {
        Cups().cupsRasterClose(m_raster);
        m_raster = nullptr;
    }
    if (m_pageFile >= 0) {
        close(m_pageFile);
        m_pageFile = -1;
    }
}

// Sends the page file as a job of its own. A job the printer didn't get whole is cancelled,
// so the printer keeps nothing of it.
bool CupsPrintJob::SendDocument()
{
    Cups().cupsRasterClose(m_raster);
    m_raster = nullptr;
    bool ok = !m_pageFileFailed && lseek(m_pageFile, 0, SEEK_SET) == 0;

    cups_option_t* options = nullptr;
    int optionCount = 0;
    if (m_printer.copies > 1) {
        optionCount = Cups().cupsAddIntegerOption("copies", m_printer.copies, optionCount, &options);
        optionCount = Cups().cupsAddOption("multiple-document-handling",
            m_printer.collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies",
            optionCount, &options);
    }
    // Until the job exists nothing is lost by asking again: once after any failure, and for as
    // long as kBusyWait while a printer without a queue of its own is busy with another job.
    int jobId = 0;
    http_t* http = nullptr;
    auto busyUntil = std::chrono::steady_clock::now() + kBusyWait;
    auto pause = std::chrono::milliseconds(50);
    for (int failures = 0; ok && failures < 2 && jobId <= 0;) {
        if (http)
            Cups().httpClose(http);
        http = Connect();
        ipp_status_t status = http
            ? Cups().cupsCreateDestJob(http, m_dest, m_info, &jobId, m_documentName.c_str(), optionCount, options)
            : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
        if (status <= IPP_STATUS_OK_EVENTS_COMPLETE && jobId > 0)
            break;
        jobId = 0;
        if (status == IPP_STATUS_ERROR_BUSY && std::chrono::steady_clock::now() < busyUntil) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(1000));
            continue;
        }
        failures++;
    }
    Cups().cupsFreeOptions(optionCount, options);
    ok = ok && http && jobId > 0;
    ok = ok
        && Cups().cupsStartDestDocument(http, m_dest, m_info, jobId, m_documentName.c_str(), kPwgRaster, 0, nullptr, 1)
            == HTTP_STATUS_CONTINUE;
    if (ok) {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            ssize_t n = read(m_pageFile, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            if (Cups().cupsWriteRequestData(http, buffer.data(), static_cast<size_t>(n)) != HTTP_STATUS_CONTINUE) {
                ok = false;
                break;
            }
        }
        // The request is closed either way; the answer says whether the printer took it.
        ok = Cups().cupsFinishDestDocument(http, m_dest, m_info) <= IPP_STATUS_OK_EVENTS_COMPLETE && ok;
    }
    if (http)
        Cups().httpClose(http);
    DropPageFile();
    if (ok) {
        m_lastJobId = jobId;
        return true;
    }
    if (jobId > 0) {
        if (http_t* cancel = Connect()) {
            Cups().cupsCancelDestJob(cancel, m_dest, jobId);
            Cups().httpClose(cancel);
        }
    }
    m_error = kFinishProblem;
    return false;
}

bool CupsPrintJob::NextDocument(const std::string& name)
{
    if (m_started && !m_finished) {
        m_finished = true;
        bool sent = m_pages > 0 ? SendDocument() : (DropPageFile(), true);
        if (!sent)
            return false;
    }
    return StartDocument(name);
}

bool CupsPrintJob::Finish()
{
    // The last start failed: there is nothing to end, and the error stays the start's.
    if (!m_started)
        return false;
    if (m_finished)
        return true;
    m_finished = true;
    // A document without pages prints nothing, so the printer isn't bothered with it.
    if (m_pages == 0) {
        DropPageFile();
        return true;
    }
    return SendDocument();
}

void CupsPrintJob::Abort()
{
    if (m_started && !m_finished)
        DropPageFile();
    m_finished = true;
}

float CupsPrintJob::Dpi() const
{
    return static_cast<float>(std::clamp(m_deviceDpi, 72, 300));
}

std::string CupsPrintJob::ErrorText() const
{
    return m_error;
}

// [SECTION] Paper

void CupsPrintJob::SetPaper(int width, int height)
{
    m_wantedPaper = MatchPaper(width, height);
}

bool CupsPrintJob::PaperSupported(const Paper& paper)
{
    auto found = m_paperSupport.find(paper.code);
    if (found != m_paperSupport.end())
        return found->second;
    m_paperQueries++;
    bool supported = AttributeHasText(Cups().cupsFindDestSupported(m_http, m_dest, m_info, "media"), paper.pwgName)
        || SizeOffered(Cups().cupsFindDestSupported(m_http, m_dest, m_info, "media-size"), paper.width * 10, paper.height * 10);
    m_paperSupport[paper.code] = supported;
    return supported;
}

// The sheet a page goes on: the wanted paper when the printer offers it, else the printer's
// own default, else A4. Sizes in hundredths of a millimetre.
void CupsPrintJob::PrinterMedia(std::string& pwgName, int& width, int& length)
{
    if (m_wantedPaper && PaperSupported(*m_wantedPaper)) {
        pwgName = m_wantedPaper->pwgName;
        width = m_wantedPaper->width * 10;
        length = m_wantedPaper->height * 10;
        return;
    }
    cups_size_t size {};
    if (Cups().cupsGetDestMediaDefault(m_http, m_dest, m_info, 0, &size) && size.width > 0 && size.length > 0) {
        pwgName = size.media;
        width = size.width;
        length = size.length;
        return;
    }
    pwgName = "iso_a4_210x297mm";
    width = 21000;
    length = 29700;
}

// [SECTION] Pages

namespace {

// Bilinear sampling positions of one axis: for each target pixel, the two source pixels and
// the weight of the second in 1/256.
struct Taps {
    std::vector<int> first, second, weight;
};

Taps MakeTaps(int source, int target)
{
    Taps taps;
    taps.first.resize(target);
    taps.second.resize(target);
    taps.weight.resize(target);
    double ratio = static_cast<double>(source) / target;
    for (int i = 0; i < target; i++) {
        double at = (i + 0.5) * ratio - 0.5;
        at = std::clamp(at, 0.0, static_cast<double>(source - 1));
        int a = static_cast<int>(at);
        int b = std::min(a + 1, source - 1);
        taps.first[i] = a;
        taps.second[i] = b;
        taps.weight[i] = static_cast<int>(std::lround((at - a) * 256));
    }
    return taps;
}

// The 8-by-8 ordered-dither thresholds for one-bit printers.
constexpr unsigned char kBayer[8][8] = {
    { 0, 32, 8, 40, 2, 34, 10, 42 }, { 48, 16, 56, 24, 50, 18, 58, 26 },
    { 12, 44, 4, 36, 14, 46, 6, 38 }, { 60, 28, 52, 20, 62, 30, 54, 22 },
    { 3, 35, 11, 43, 1, 33, 9, 41 }, { 51, 19, 59, 27, 49, 17, 57, 25 },
    { 15, 47, 7, 39, 13, 45, 5, 37 }, { 63, 31, 55, 23, 61, 29, 53, 21 },
};

}

bool CupsPrintJob::PrintPage(const std::uint8_t* pixels, int width, int height, bool landscape)
{
    if (!m_started || m_finished || !m_raster) {
        m_error = kPageNotTaken;
        return false;
    }
    if (!pixels || width <= 0 || height <= 0) {
        m_error = kPageProblem;
        return false;
    }

    std::string mediaName;
    int mediaWidth = 0;
    int mediaLength = 0;
    PrinterMedia(mediaName, mediaWidth, mediaLength);
    pwg_media_t media {};
    media.pwg = mediaName.c_str();
    media.width = mediaWidth;
    media.length = mediaLength;
    cups_page_header2_t header;
    static const char* const kTypeNames[] = { "srgb_8", "sgray_8", "black_1" };
    const char* typeName = kTypeNames[static_cast<int>(m_rasterType)];
    if (!Cups().cupsRasterInitPWGHeader(&header, &media, typeName, m_deviceDpi, m_deviceDpi, "one-sided", nullptr)
        || header.cupsWidth == 0 || header.cupsHeight == 0) {
        m_error = kPageProblem;
        return false;
    }
    if (!Cups().cupsRasterWriteHeader2(m_raster, &header)) {
        m_pageFileFailed = true;
        m_error = kPageProblem;
        return false;
    }

    // The page as it lies on the sheet: a landscape page turned a quarter anticlockwise, so
    // that its top runs along the sheet's left edge.
    const int sheetWidth = static_cast<int>(header.cupsWidth);
    const int sheetHeight = static_cast<int>(header.cupsHeight);
    const int turnedWidth = landscape ? height : width;
    const int turnedHeight = landscape ? width : height;
    auto at = [&](int row, int column) -> const std::uint8_t* {
        size_t index = landscape ? static_cast<size_t>(column) * width + (width - 1 - row)
                                 : static_cast<size_t>(row) * width + column;
        return pixels + index * 3;
    };
    Taps across = MakeTaps(turnedWidth, sheetWidth);
    Taps down = MakeTaps(turnedHeight, sheetHeight);
    // A page rendered at the sheet's own size is copied, not sampled.
    const bool sameSize = turnedWidth == sheetWidth && turnedHeight == sheetHeight;

    std::vector<std::uint8_t> rgb(static_cast<size_t>(sheetWidth) * 3);
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    for (int y = 0; y < sheetHeight; y++) {
        if (sameSize && !landscape) {
            const std::uint8_t* row = pixels + static_cast<size_t>(y) * width * 3;
            std::copy(row, row + rgb.size(), rgb.begin());
        } else if (sameSize) {
            for (int x = 0; x < sheetWidth; x++) {
                const std::uint8_t* p = at(y, x);
                std::copy(p, p + 3, &rgb[x * 3]);
            }
        } else {
            const int r0 = down.first[y], r1 = down.second[y], wy = down.weight[y];
            for (int x = 0; x < sheetWidth; x++) {
                const int c0 = across.first[x], c1 = across.second[x], wx = across.weight[x];
                const std::uint8_t* p00 = at(r0, c0);
                const std::uint8_t* p01 = at(r0, c1);
                const std::uint8_t* p10 = at(r1, c0);
                const std::uint8_t* p11 = at(r1, c1);
                for (int k = 0; k < 3; k++) {
                    int top = p00[k] * (256 - wx) + p01[k] * wx;
                    int bottom = p10[k] * (256 - wx) + p11[k] * wx;
                    rgb[x * 3 + k] = static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
                }
            }
        }
        if (m_rasterType == RasterType::Rgb) {
            std::copy(rgb.begin(), rgb.end(), line.begin());
        } else {
            std::fill(line.begin(), line.end(), 0);
            for (int x = 0; x < sheetWidth; x++) {
                const std::uint8_t* p = &rgb[x * 3];
                // Luma of sRGB (BT.709 weights in 1/256).
                int grey = (54 * p[0] + 183 * p[1] + 19 * p[2] + 128) >> 8;
                if (m_rasterType == RasterType::Grey)
                    line[x] = static_cast<unsigned char>(grey);
                else if (grey < (kBayer[y & 7][x & 7] * 2 + 1) * 2) // ink where darker than the threshold
                    line[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
            }
        }
        if (Cups().cupsRasterWritePixels(m_raster, line.data(), header.cupsBytesPerLine) == 0) {
            m_pageFileFailed = true;
            m_error = kPageProblem;
            return false;
        }
    }
    m_pages++;
    return true;
}

}
