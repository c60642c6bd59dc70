// settings.ini as it may be after a person edited it: parsed, read into every field, written
// back and read again. The written file must read back to the same pairs.
#include "foundation/files.h"
#include "foundation/key_value_list.h"
#include "foundation/settings.h"

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A folder of this process's own for the files an input is written to, removed at exit.
struct ScratchFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("settings_fuzz." + std::to_string(getpid()));
    ScratchFolder() { std::filesystem::create_directories(path); }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::filesystem::path ScratchFile(const char* name)
{
    static const ScratchFolder folder;
    return folder.path / name;
}

void WritePlain(const std::filesystem::path& path, std::string_view bytes)
{
    // The atomic write syncs to disk, far too slow for every input.
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    qm::KeyValueList list;
    list.Parse(text);
    std::string formatted = list.Format();
    qm::KeyValueList again;
    again.Parse(formatted);
    // A byte-order mark at the start of the first key is skipped on reading the text again.
    if (formatted.rfind("\xEF\xBB\xBF", 0) != 0 && again.pairs != list.pairs)
        std::abort();
    for (const auto& pair : list.pairs) {
        (void)list.GetInt(pair.key, 0);
        (void)list.GetNumber(pair.key, 0);
        (void)list.GetBool(pair.key, false);
    }

    auto input = ScratchFile("input.ini");
    auto output = ScratchFile("output.ini");
    WritePlain(input, text);
    qm::Settings settings;
    settings.Load(input);
    if (!std::isfinite(settings.ui_scale) || !std::isfinite(settings.report_zoom))
        std::abort();
    if (settings.pdf_dpi != 127 && settings.pdf_dpi != 254 && settings.pdf_dpi != 508)
        std::abort();
    if (!settings.Save(output))
        return 0;
    qm::Settings reread;
    reread.Load(output);
    if (reread.entries.pairs != settings.entries.pairs || reread.mcp_token != "")
        std::abort();
    // Map entries of any bytes, escaped where a plain line can't carry them, read back as held.
    if (reread.subject_bank != settings.subject_bank)
        std::abort();
    return 0;
}
