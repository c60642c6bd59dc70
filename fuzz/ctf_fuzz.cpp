// Reads any bytes as a Common Transfer File. A file is either read, with rows that each have
// a forename, or refused with one of the reader's messages and no rows.

#include "import/ctf.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm::import;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static const std::vector<qm::legacy::Form> classes = [] {
        std::vector<qm::legacy::Form> forms(2);
        forms[0].id = 1;
        forms[0].name = "6B";
        forms[0].year = 6;
        forms[1].id = 2;
        forms[1].name = "Oak";
        forms[1].year = 5;
        return forms;
    }();
    const PupilRows rows = ReadCtf(bytes, classes);
    if (!rows.error.empty()) {
        if (!rows.rows.empty())
            std::abort();
        const bool known = rows.error.starts_with("The CTF file couldn't be read: ")
            || rows.error == "This isn't a CTF file (it has no CTfile section)."
            || rows.error == "The CTF file has no pupils in it.";
        if (!known)
            std::abort();
    }
    for (const PupilRow& row : rows.rows) {
        if (row.forename.empty() || row.knownas.empty())
            std::abort();
        if (row.classFromYear && row.classId == 0)
            std::abort();
    }
    return 0;
}
