// pending.dat's plaintext (the changes not yet sent) as hostile bytes. Whatever reads, written
// again and read back, is the same list of changes, and writing that gives the same text: a
// change kept once is kept unchanged for ever. A text that isn't a JSON array reads as nothing.
#include "foundation/json.h"
#include "school/school_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "pending file fuzz: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<qm::PendingChange> changes;
    if (!qm::ReadPendingText(text, changes)) {
        Check(changes.empty(), "a refused text left changes");
        return 0;
    }
    const std::string written = qm::WritePendingText(changes);
    qm::json::Value parsed;
    Check(qm::json::Parse(written, parsed) && parsed.kind == qm::json::KindArray, "what was written isn't a JSON array");
    std::vector<qm::PendingChange> again;
    Check(qm::ReadPendingText(written, again), "what was written doesn't read");
    Check(again == changes, "the changes read back differ");
    Check(qm::WritePendingText(again) == written, "writing them again differs");
    return 0;
}
