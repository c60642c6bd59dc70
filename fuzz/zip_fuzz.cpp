// Reads an archive from memory with the program's inflater, as the Word-template and
// data-protection readers do, and checks every entry's name with the shared rule. An archive
// that reads is written again by the writer and must read back to the same entries.
#include "foundation/archive_names.h"
#include "foundation/deflate.h"
#include "foundation/zip.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view archive(reinterpret_cast<const char*>(data), size);
    const qm::zip::Inflater inflate = [](std::string_view compressed, std::uint32_t stated, std::string& out) {
        return qm::InflateRaw(compressed, stated, out);
    };
    qm::zip::Entries entries;
    if (!qm::zip::ReadEntries(archive, entries, inflate))
        return 0;

    qm::zip::Writer writer([](std::string_view bytes) { return qm::DeflateRaw(bytes); });
    for (const auto& [name, bytes] : entries) {
        (void)qm::archive::IsSafeEntryName(name);
        if (!writer.Add(name, bytes))
            std::abort();
    }
    const std::string rewritten = writer.Finish();
    qm::zip::Entries again;
    if (!qm::zip::ReadEntries(rewritten, again, inflate) || again != entries)
        std::abort();
    return 0;
}
