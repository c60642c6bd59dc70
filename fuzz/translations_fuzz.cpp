// translate.txt as downloaded or as a teacher saved it: read into the titles table, whose
// entries must all be well formed, and every heading of it and the input itself looked up in
// every mode.
#include "text/translations.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qm::Translations translations;
    translations.Load(text);
    const auto table = translations.Snapshot();
    for (const auto& [key, columns] : *table) {
        // A key is never empty, never starts with a blank and holds no line end or tab; no
        // column holds a line end or tab either.
        if (key.empty() || key[0] == ' ' || key.find_first_of("\r\n\t") != std::string::npos || columns.empty())
            std::abort();
        for (const std::string& column : columns) {
            if (column.find_first_of("\r\n\t") != std::string::npos)
                std::abort();
        }
        for (int mode = 0; mode <= 9; ++mode) {
            bool found = false;
            const std::string printed = translations.Find(key, mode, found);
            if (!found || printed.empty())
                std::abort();
            (void)translations.Lookup(key + ": rest", mode);
        }
    }
    for (int mode : { -1, 0, 1, 2, 3, 4 }) {
        const std::string printed = translations.Lookup(text, mode);
        if (mode <= 0 && printed != text)
            std::abort();
    }
    return 0;
}
