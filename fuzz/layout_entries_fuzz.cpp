// Layout entries and grid texts as a school server or a hand edit may leave them: the entries
// of either stored form must write back to a text that reads as the same entries, a grid
// definition must read within its limits and read back as written, and a cells table must come
// out exactly the size asked for.
#include "page/grid_spec.h"
#include "page/layout_entries.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::vector<qm::layout::Entry> entries = qm::layout::ParseEntries(text);
    Check(qm::layout::ParseEntries(qm::layout::JoinFields(entries)) == entries);
    for (const qm::layout::Entry& entry : entries) {
        Check(!entry.fields.empty());
        Check(!entry.selected);
        (void)entry.Int(1);
        (void)entry.Text(1);
    }

    const qm::layout::SimpleLayout simple = qm::layout::ParseLayoutFile(text);
    Check(simple.frame >= 0 && simple.frame <= 2);
    const qm::layout::SimpleLayout again = qm::layout::ParseLayoutFile(qm::layout::ItemText(simple.frame, simple.entries));
    Check(again.frame == simple.frame && again.entries == simple.entries);

    std::vector<qm::layout::Entry> styled = entries;
    qm::layout::SetStyleText(styled, text);
    const int style = qm::layout::FindStyleEntry(styled);
    Check(style >= 0 || qm::layout::FindStyleEntry(entries) < 0);

    const qm::layout::GridSpec spec = qm::layout::ParseGrid(text);
    Check(spec.style >= 0 && spec.style <= 4);
    Check(spec.columns >= 1 && spec.columns <= 30 && spec.rows >= 1 && spec.rows <= 30);
    Check(spec.lineColour <= 0xFFFFFF && spec.headingColour <= 0xFFFFFF && spec.cellColour <= 0xFFFFFF);
    Check(qm::layout::ParseGrid(qm::layout::GridText(spec)) == spec);

    const qm::layout::Table table = qm::layout::ParseTable(text, spec.rows, spec.columns);
    Check(table.size() == size_t(spec.rows));
    for (const std::vector<std::string>& row : table)
        Check(row.size() == size_t(spec.columns));
    Check(qm::layout::ParseTable(qm::layout::TableText(table), spec.rows, spec.columns) == table);

    (void)qm::layout::CleanName(text);
    return 0;
}
