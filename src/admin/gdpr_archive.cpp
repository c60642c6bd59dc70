// The .gdpr archive's entries and bytes.

#include "admin/gdpr_archive.h"

#include "foundation/json.h"
#include "foundation/stb_impl.h"
#include "foundation/zip.h"
#include "school/request_fields.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace qm::legacy {

// Turns section texts and pictures into archive entries, and a list of entries into the bytes of a
// ZIP. GdprParagraphText and GdprPictureEntry build the contents of single entries;
// BuildGdprArchive runs GdprDeflate over a whole list in parallel, then hands the results to the
// ZIP writer in list order. Nothing here keeps state between calls: the caller owns the entries,
// the time and the error text.
void AddKeyLine(std::string& text, std::string_view key, std::string_view value)
{
    text.append(key);
    text += " = ";
    text.append(value);
    text += "\r\n";
}

std::string GdprParagraphText(const Paragraph& paragraph)
{
    std::string text;
    // The body goes in twice, hence the factor of two. The 160 is only a first guess for the keys
    // and short values; the string still grows when they need more.
    text.reserve(160 + 2 * paragraph.rawBody.size());
    AddKeyLine(text, "Report", std::to_string(paragraph.report));
    AddKeyLine(text, "Document", std::to_string(paragraph.document));
    AddKeyLine(text, "Student", std::to_string(paragraph.student));
    AddKeyLine(text, "Subject", std::to_string(paragraph.subject));
    AddKeyLine(text, "State", std::to_string(paragraph.state));
    AddKeyLine(text, "Assessment", std::to_string(paragraph.assessment));
    AddKeyLine(text, "Words", std::to_string(paragraph.words));
    AddKeyLine(text, "User", std::to_string(paragraph.user));
    AddKeyLine(text, "Assesstext", Base64Url(paragraph.assessText));
    // The wire form, so that a text the school keeps enciphered stays enciphered here.
    AddKeyLine(text, "Body", paragraph.rawBody);
    AddKeyLine(text, "Original", paragraph.rawBody);
    const std::string grade = Base64Url(paragraph.grade);
    AddKeyLine(text, "Grade", grade);
    AddKeyLine(text, "OGrade", grade);
    AddKeyLine(text, "Updated", paragraph.updatedOn);
    AddKeyLine(text, "Scaler", paragraph.scaler);
    AddKeyLine(text, "OScaler", paragraph.scaler);
    AddKeyLine(text, "Checksum", paragraph.checksum);
    return text;
}

}

namespace qm {

bool GdprContactChanged(const std::string& name, const std::string& position, const std::string& stored)
{
    // With "N" and "Head" in the boxes the text compared is "N|Head", so the same pair already
    // stored gives false.
    return !name.empty() && !position.empty() && name + "|" + position != stored;
}

std::string GdprSuggestedName(std::string_view schoolCode)
{
    std::string name = schoolCode.empty() ? std::string("school") : std::string(schoolCode);
    // Only A to Z change, whatever the locale: "AB12" gives "ab12.gdpr", and bytes outside ASCII
    // stay as they are.
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name + ".gdpr";
}

bool GdprPictureEntry(const legacy::Image& image, std::string_view cacheText, std::string& entry)
{
    const size_t lineEnd = cacheText.find('\n');
    if (lineEnd == std::string_view::npos)
        return false;
    const std::string graphic = legacy::Base64Url(cacheText.substr(lineEnd + 1));
    // The member lambda opens the object when the text is empty and writes a comma otherwise, so
    // whatever the caller left in it has to go first.
    entry.clear();
    entry.reserve(graphic.size() + 160);
    auto member = [&](const char* key, std::string_view value) {
        entry += entry.empty() ? "{" : ",";
        entry += json::Quote(key);
        entry += ':';
        entry += json::Quote(value);
    };
    member("id", std::to_string(image.id));
    member("crc", cacheText.substr(0, lineEnd));
    member("offsetx", std::to_string(image.offsetX));
    member("offsety", std::to_string(image.offsetY));
    member("resizex", std::to_string(image.resizeX));
    member("resizey", std::to_string(image.resizeY));
    member("graphic", graphic);
    member("status", "ok");
    entry += '}';
    return true;
}

std::string GdprDeflate(std::string_view bytes)
{
    // stb takes an int length; anything larger is stored.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF)
        return {};
    // The compressor's many small allocations come from the thread's scratch arena.
    stb::ScopedScratchArena scratch;
    int length = 0;
    unsigned char* stream = stbi_zlib_compress(
        reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())), static_cast<int>(bytes.size()), &length, 6);
    std::string raw;
    // The header and trailer take 6 bytes, so 7 is the shortest stream that leaves anything: a
    // 20-byte stream gives 14 bytes from offset 2. They are copied before the stream is freed.
    if (stream && length >= 7)
        raw.assign(reinterpret_cast<const char*>(stream) + 2, static_cast<size_t>(length) - 6);
    stb::Free(stream);
    return raw;
}

GdprTime GdprLocalTime(std::int64_t wallSeconds)
{
    GdprTime time;
    const std::time_t now = static_cast<std::time_t>(wallSeconds);
    std::tm local {};
    // When the conversion fails the defaults stand, 1980-01-01 00:00:00, which is the earliest
    // date a ZIP entry can hold.
    if (localtime_r(&now, &local)) {
        // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become 2024 and 3.
        time.year = local.tm_year + 1900;
        time.month = local.tm_mon + 1;
        time.day = local.tm_mday;
        time.hour = local.tm_hour;
        time.minute = local.tm_min;
        time.second = local.tm_sec;
    }
    return time;
}

std::string GdprDateText(const GdprTime& time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
        time.minute, time.second);
    return text;
}

std::string BuildGdprArchive(const std::vector<GdprEntry>& entries, const GdprTime& time, std::string& error)
{
    // The entries are deflated on several threads first (each entry on its own, as the
    // archive holds them), then framed in order; a large school has tens of thousands.
    std::vector<std::string> deflated(entries.size());
    // hardware_concurrency may return 0 when the count isn't known; the clamp makes that one
    // thread.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        // The atomic counter gives each index to one thread, and each thread writes only the slots
        // it took, so the results need no lock.
        for (size_t i = next++; i < entries.size(); i = next++)
            deflated[i] = GdprDeflate(entries[i].second);
    };
    std::vector<std::thread> workers;
    // Counting starts at 1 because the calling thread works too. With 64 entries or fewer it does
    // all the work alone.
    for (unsigned i = 1; i < threads && entries.size() > 64; ++i)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();

    size_t taken = 0;
    // The callback ignores the bytes it is passed and moves out the next result by position, so it
    // relies on being called once for each entry, in order. An extra or skipped call would pair
    // names with the wrong data.
    zip::Writer writer([&](std::string_view) { return std::move(deflated[taken++]); }, zip::Zip64::WhenNeeded);
    writer.year = time.year;
    writer.month = time.month;
    writer.day = time.day;
    writer.hour = time.hour;
    writer.minute = time.minute;
    writer.second = time.second;
    for (const GdprEntry& entry : entries) {
        if (!writer.Add(entry.first, entry.second))
            break;
    }
    std::string archive = writer.Finish();
    error = writer.Error();
    return archive;
}

}
