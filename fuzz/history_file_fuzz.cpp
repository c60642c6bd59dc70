// A section's local history file (the copies kept of it) as hostile bytes: the copies read
// are written and read back unchanged.
#include "text/local_history.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "history file fuzz: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto copies = qm::history::ReadCopies(text);
    const std::string written = qm::history::WriteCopy(copies);
    const auto again = qm::history::ReadCopies(written);
    Check(again.size() == copies.size(), "copies were lost on the way back");
    for (size_t i = 0; i < copies.size(); ++i) {
        Check(qm::history::EqualContent(again[i], copies[i]), "a copy came back changed");
        Check(again[i].time == copies[i].time && again[i].from == copies[i].from, "a copy's time or origin changed");
    }
    Check(qm::history::WriteCopy(again) == written, "writing them again differs");
    return 0;
}
