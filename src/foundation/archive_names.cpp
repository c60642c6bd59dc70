/*
 * Rejects an entry name by its first byte, then by forbidden characters anywhere, then by walking
 * its components between slashes.
 */
#include "foundation/archive_names.h"

namespace qm::archive {

bool IsSafeEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    // The explicit length keeps the NUL in the searched set.
    if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

}
