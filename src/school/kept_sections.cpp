// The kept section texts of a report set, read ahead of the server's reply.

#include "school/kept_sections.h"

#include "foundation/crc32.h"
#include "foundation/json.h"
#include "foundation/text.h"
#include "school/school_limits.h"

#include <system_error>
#include <unordered_map>

namespace qm {

namespace {

// Whether the reply's "status" lets the reply check take it: none at all, or "ok" in any case.
bool StatusOk(const std::vector<json::RawMember>& members)
{
    const json::RawMember* status = json::FindRawMember(members, "status");
    if (!status)
        return true;
    json::Value value;
    return json::Parse(status->value, value) && ToLower(value.Text()) == "ok";
}

// The rows of a reply's "paragraphs" as ReadParagraphs finds them (a member that isn't a list
// holds none), after the reply check's own checks; false when the client wouldn't take the
// reply as it stands.
bool RowsOfReply(std::string_view reply, std::vector<std::string_view>& rows)
{
    std::vector<json::RawMember> members;
    if (!json::ReadMembers(reply, members) || !StatusOk(members))
        return false;
    const json::RawMember* list = json::FindRawMember(members, "paragraphs");
    return !list || list->value.front() != '[' || json::ReadItems(list->value, rows);
}

}

KeptSections::KeptSections(std::string kept)
    : text(std::move(kept))
{
    try {
        reader = std::thread([this] { ReadKept(); });
    } catch (const std::system_error&) {
        // No thread to be had: nothing of the kept text is used, and replies are read whole.
        std::lock_guard guard(lock);
        done = true;
    }
}

KeptSections::~KeptSections()
{
    stop = true;
    if (reader.joinable())
        reader.join();
}

std::string KeptSections::SumOf(std::string_view reply)
{
    return std::to_string(Crc32(reply)) + ":" + std::to_string(reply.size());
}

void KeptSections::ReadKept()
{
    std::vector<std::string_view> rows;
    std::vector<legacy::Paragraph> read;
    // The checks of the client's reply check and of its limits, in that order.
    bool ok = RowsOfReply(text, rows) && !stop && legacy::ParagraphsTextPastLimits(text).empty();
    if (ok) {
        read.reserve(rows.size());
        for (std::string_view row : rows) {
            json::Value value;
            if (stop || !json::Parse(row, value)) {
                ok = false;
                break;
            }
            read.push_back(legacy::ReadParagraph(value));
        }
    }
    if (ok) {
        keptRows = std::move(rows);
        keptSections = std::move(read);
    }
    std::lock_guard guard(lock);
    keptReadable = ok;
    done = true;
    finished.notify_all();
}

bool KeptSections::Read(std::string_view body)
{
    {
        std::unique_lock guard(lock);
        finished.wait(guard, [&] { return done; });
    }
    // A later answer (another attempt) can't have the kept sections: the first took them.
    if (readBefore) {
        keptReadable = false;
        keptRows.clear();
    }
    readBefore = true;
    // Nothing written since the copy was: the reply is the kept text, taken whole.
    if (keptReadable && body == text) {
        sections = std::move(keptSections);
        sum = SumOf(body);
        return true;
    }
    std::vector<std::string_view> rows;
    if (!RowsOfReply(body, rows) || rows.size() > legacy::kMaxSections)
        return false;
    // A row is looked for where it stood in the kept text first (an edited section keeps its
    // place), else among all the kept rows; one the kept text doesn't have is decoded.
    std::unordered_map<std::string_view, size_t> byText;
    std::vector<size_t> placed(keptRows.size(), size_t(-1)); // where each kept row went
    std::vector<legacy::Paragraph> read;
    read.reserve(rows.size());
    size_t fresh = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string_view row = rows[i];
        size_t kept = i < keptRows.size() && keptRows[i] == row ? i : size_t(-1);
        if (kept == size_t(-1) && !keptRows.empty()) {
            if (byText.empty()) {
                byText.reserve(keptRows.size());
                for (size_t k = 0; k < keptRows.size(); ++k)
                    byText.emplace(keptRows[k], k);
            }
            if (auto found = byText.find(row); found != byText.end())
                kept = found->second;
        }
        if (kept != size_t(-1)) {
            // A kept row passed the limits when the kept text was read.
            if (placed[kept] == size_t(-1)) {
                placed[kept] = read.size();
                read.push_back(std::move(keptSections[kept]));
            } else {
                read.push_back(read[placed[kept]]);
            }
            continue;
        }
        json::Value value;
        if (!json::Parse(row, value) || legacy::SectionRowPastLimits(value))
            return false;
        read.push_back(legacy::ReadParagraph(value));
        ++fresh;
    }
    sections = std::move(read);
    sum = SumOf(body);
    decoded = fresh;
    return true;
}

std::vector<legacy::Paragraph> KeptSections::TakeParagraphs()
{
    std::vector<legacy::Paragraph> taken;
    taken.swap(sections);
    return taken;
}

}
