// Reading translate.txt and looking headings up in it.
//
// A line of translate.txt is "key<TAB>first language<TAB>second language...". Lines end at a
// carriage return or a line feed, so the empty "line" between the two of a CR LF pair is
// simply one more empty line, and empty lines are skipped.

#include "text/translations.h"

#include <utility>

namespace qm {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The line without trailing blanks and tabs and without leading blanks. A leading tab stays:
// it is the end of an empty key.
std::string_view TrimLine(std::string_view line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    return line;
}

void AddLine(Translations::Table& table, std::string_view line)
{
    line = TrimLine(line);
    const size_t tab = line.find('\t');
    // One column only, or an empty key: not an entry.
    if (tab == std::string_view::npos || tab == 0)
        return;
    std::vector<std::string> columns;
    size_t at = tab + 1;
    while (true) {
        const size_t next = line.find('\t', at);
        columns.emplace_back(line.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos)
            break;
        at = next + 1;
    }
    table.insert_or_assign(std::string(line.substr(0, tab)), std::move(columns));
}

std::string FindIn(const Translations::Table& table, std::string_view text, int mode, bool& found)
{
    const auto entry = table.find(text);
    found = entry != table.end();
    if (!found || mode < 1)
        return std::string(text);
    const size_t column = size_t(mode - 1) / 3;
    const int form = (mode - 1) % 3;
    const std::vector<std::string>& columns = entry->second;
    // A language the line has no translation for prints the heading as written: an empty
    // translation would leave the section without a heading on the printed report.
    if (column >= columns.size() || columns[column].empty())
        return std::string(text);
    const std::string& translation = columns[column];
    switch (form) {
    case 1:
        return std::string(text) + " / " + translation;
    case 2:
        return translation + " / " + std::string(text);
    default:
        return translation;
    }
}

}

Translations::Translations()
    : table(std::make_shared<const Table>())
{
}

Translations::Translations(const Translations& other)
    : table(other.Snapshot())
{
}

Translations& Translations::operator=(const Translations& other)
{
    if (this != &other)
        Publish(other.Snapshot());
    return *this;
}

void Translations::Load(std::string_view text)
{
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    std::lock_guard guard(loading);
    auto next = std::make_shared<Table>(*Snapshot());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        AddLine(*next, text.substr(at, end - at));
        at = end + 1;
    }
    Publish(std::move(next));
}

void Translations::Clear()
{
    std::lock_guard guard(loading);
    Publish(std::make_shared<const Table>());
}

bool Translations::Empty() const
{
    return Snapshot()->empty();
}

std::shared_ptr<const Translations::Table> Translations::Snapshot() const
{
    std::lock_guard guard(lock);
    return table;
}

void Translations::Publish(std::shared_ptr<const Table> next)
{
    std::shared_ptr<const Table> old;
    {
        std::lock_guard guard(lock);
        old = std::exchange(table, std::move(next));
    }
    // The old table, when this was its last holder, is freed here, outside the lock.
}

std::string Translations::Find(std::string_view text, int mode, bool& found) const
{
    return FindIn(*Snapshot(), text, mode, found);
}

std::string Translations::Lookup(std::string_view text, int mode) const
{
    // One snapshot for the whole lookup, so that its two tries read the same table.
    const std::shared_ptr<const Table> current = Snapshot();
    if (mode <= 0 || current->empty())
        return std::string(text);
    bool found = false;
    std::string whole = FindIn(*current, text, mode, found);
    if (found)
        return whole;
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        std::string head = FindIn(*current, text.substr(0, colon), mode, found);
        if (found)
            return head.append(text.substr(colon));
    }
    return std::string(text);
}

}
