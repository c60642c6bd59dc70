// users.dat's plaintext (the names offered at sign-in) as hostile bytes: what reads is written
// and read back as the same list, and a text that isn't a JSON array leaves the list alone.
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
        std::fprintf(stderr, "users file fuzz: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<qm::legacy::UserName> before = { { 7, "kept", "Kept User" } };
    std::vector<qm::legacy::UserName> users = before;
    if (!qm::ReadUsersText(text, users)) {
        Check(users == before, "a refused text changed the list");
        return 0;
    }
    const std::string written = qm::WriteUsersText(users);
    std::vector<qm::legacy::UserName> again;
    Check(qm::ReadUsersText(written, again), "what was written doesn't read");
    Check(qm::WriteUsersText(again) == written, "writing it again differs");
    return 0;
}
