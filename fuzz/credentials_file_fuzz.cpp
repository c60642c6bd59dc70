// credentials.dat's plaintext (the service keys kept without a keyring) as hostile bytes:
// either the whole text reads, and writes back byte for byte unless a target came twice, or
// nothing of it is kept.
#include "platform/credentials.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "credentials file fuzz: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view plain(reinterpret_cast<const char*>(data), size);
    qm::platform::CredentialEntries entries = { { "left", "over" } };
    if (!qm::platform::ReadCredentialsText(plain, entries)) {
        Check(entries.empty(), "a refused text kept entries");
        return 0;
    }
    const std::string written = qm::platform::WriteCredentialsText(entries);
    Check(written.size() <= plain.size(), "the entries grew");
    qm::platform::CredentialEntries again;
    Check(qm::platform::ReadCredentialsText(written, again), "what was written doesn't read");
    Check(again == entries, "the entries read back differ");
    Check(qm::platform::WriteCredentialsText(again) == written, "writing them again differs");
    return 0;
}
