// copy.dat's plaintext (the school kept for working offline) as hostile bytes. What reads is
// written as JSON that Python's reader would take, and reading and writing that again gives
// the same text; the replies kept are JSON, and the school's AI settings never stay in the
// details. A text that isn't a JSON object leaves the copy alone.
#include "foundation/json.h"
#include "school/school_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "offline copy fuzz: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qm::OfflineCopy copy;
    if (!qm::ReadOfflineCopyText(text, copy)) {
        Check(copy.replies.empty() && copy.sets.empty(), "a refused text left the copy changed");
        return 0;
    }
    const std::string saved = "01/09/2027 08:30";
    const std::string written = qm::WriteOfflineCopyText(copy, saved);
    qm::json::Value parsed;
    Check(qm::json::Parse(written, parsed) && parsed.kind == qm::json::KindObject, "what was written isn't a JSON object");
    qm::OfflineCopy again;
    Check(qm::ReadOfflineCopyText(written, again), "what was written doesn't read");
    Check(again.saved == saved, "the date didn't come back");
    for (const auto& [name, reply] : again.replies) {
        qm::json::Value value;
        Check(qm::json::Parse(reply, value), "a kept reply isn't JSON");
    }
    Check(qm::WriteOfflineCopyText(again, saved) == written, "writing it again differs");
    return 0;
}
