// The downloaded-content manifest as hostile bytes. A manifest that reads holds only safe
// file names, sizes within the limit and SHA-256 digests, and reads back the same from what
// it writes; one that doesn't says why, and keeps only entries that are safe themselves.
#include "platform/content_updater.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "content manifest fuzz: %s\n", what);
        std::abort();
    }
}

static void CheckEntries(const qm::ContentManifest& manifest)
{
    for (const auto& entry : manifest.files) {
        Check(qm::IsSafeContentFileName(entry.file), "an unsafe file name was kept");
        Check(entry.size >= 0 && entry.size <= 16777216, "a size out of range was kept");
        Check(entry.sha256.size() == 64, "a digest of the wrong length was kept");
        for (char c : entry.sha256)
            Check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), "a digest with a foreign character was kept");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qm::ContentManifest manifest;
    std::string error;
    const bool read = qm::ParseContentManifest(text, manifest, error);
    CheckEntries(manifest);
    if (!read) {
        Check(!error.empty(), "a refused manifest says nothing");
        return 0;
    }
    const std::string written = qm::WriteContentManifest(manifest);
    qm::ContentManifest again;
    Check(qm::ParseContentManifest(written, again, error), "what was written doesn't read");
    Check(qm::WriteContentManifest(again) == written, "writing it again differs");
    return 0;
}
