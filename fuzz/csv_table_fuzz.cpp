// Reads any bytes as a pupil file: the table, its columns matched (by heading and by
// contents) and the pupil rows. Every column is a real one and taken once, every row has a
// forename, upper-case UPN, a date that is one or none, and the counts add up.

#include "import/pupil_table.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm::import;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static const std::vector<qm::legacy::Form> classes = [] {
        std::vector<qm::legacy::Form> forms(4);
        const char* names[] = { "6B", "Year 5", "Oak Class", "Reception" };
        const int years[] = { 6, 5, 4, 0 };
        for (int i = 0; i < 4; ++i) {
            forms[i].id = i + 1;
            forms[i].name = names[i];
            forms[i].year = years[i];
        }
        forms[2].matched = "Oak,O4";
        return forms;
    }();

    for (bool noHeadings : { false, true }) {
        const CsvTable table = ReadCsvTable(bytes, noHeadings);
        if (table.error.empty() == table.headings.empty())
            std::abort();
        const ColumnMap map = MatchColumns(table, classes);
        std::set<int> taken;
        for (int field = 0; field < kPupilFieldCount; ++field) {
            const int column = map.column[field];
            if (column < -1 || column >= int(table.headings.size()))
                std::abort();
            if (column >= 0 && !taken.insert(column).second)
                std::abort();
            if (map.foundByContents[field] && column < 0)
                std::abort();
        }
        const PupilRows rows = RowsFromTable(table, map, classes);
        if (rows.rows.size() > table.rows.size())
            std::abort();
        int withoutUpn = 0;
        for (const PupilRow& row : rows.rows) {
            if (row.forename.empty() || row.knownas.empty())
                std::abort();
            for (char c : row.upn) {
                if (c >= 'a' && c <= 'z')
                    std::abort();
            }
            if (!row.dob.empty() && row.dob.size() != 10)
                std::abort();
            if (row.pronouns < -1 || row.pronouns > 2 || (row.pronounsGuessed && row.pronouns < 0))
                std::abort();
            if (row.classFromYear && row.classId == 0)
                std::abort();
            withoutUpn += row.upn.empty() ? 1 : 0;
        }
        if (withoutUpn != rows.withoutUpn)
            std::abort();
    }
    const PupilRows text = ReadPupilText(bytes, classes, 2);
    if (!text.error.empty() && !text.rows.empty())
        std::abort();
    return 0;
}
