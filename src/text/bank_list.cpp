/*
 * Turns the bank list's text into sorted entries and rewrites that text when a bank is offered or
 * taken away. ParseBankList keeps a "!" line as an entry while it goes through the subjects, so
 * that it blocks the bank it names, and drops it only afterwards. The two rewriting functions copy
 * the lines they keep, with any text after the "|", into a new string, and nothing is held between
 * calls. Names go through Lower before they are compared.
 */
#include "text/bank_list.h"

#include "foundation/text.h"

#include <algorithm>

namespace qm {

namespace {

// The lines of a list that aren't empty once white space is removed: LF and CR each end one.
std::vector<std::string_view> ListLines(std::string_view text)
{
    // The views point into `text`, which must outlive them. A CR LF pair gives an empty line
    // between the two, dropped like any blank one; a kept line keeps its outer white space.
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (!TrimSpace(line).empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string_view LineName(std::string_view line)
{
    return line.substr(0, line.find('|'));
}

std::string Lower(std::string_view text)
{
    return ToLower(std::string(text));
}

}

bool BankListMatches(std::string_view lowerName, const BankListEntry& entry)
{
    const std::string name = Lower(entry.name);
    // With lowerName "maths", "!Maths" matches: 6 bytes against 5 + 1, a leading "!", and an equal
    // rest.
    return name == lowerName || (name.size() == lowerName.size() + 1 && name[0] == '!' && name.substr(1) == lowerName);
}

bool CompareNoCase(std::string_view a, std::string_view b)
{
    return Lower(a) < Lower(b);
}

std::vector<BankListEntry> ParseBankList(std::string_view text, const std::vector<legacy::Subject>& subjects)
{
    std::vector<BankListEntry> entries;
    for (std::string_view line : ListLines(text)) {
        BankListEntry entry;
        const size_t bar = line.find('|');
        entry.name = std::string(line.substr(0, bar));
        if (bar != std::string_view::npos)
            entry.combines = std::string(line.substr(bar + 1));
        // "Maths|" has nothing after its bar and so counts as listed alone.
        entry.kind = entry.combines.empty() ? 0 : 1;
        entries.push_back(std::move(entry));
    }
    for (const legacy::Subject& subject : subjects) {
        if (subject.name.empty() || subject.name[0] == '!')
            continue;
        const std::string bank = TrimSpace(std::string_view(subject.bank).substr(0, subject.bank.find(',')));
        if (bank.empty())
            continue;
        const std::string lower = Lower(bank);
        // Entries added for earlier subjects are searched too, so two subjects naming one bank
        // give one entry.
        if (std::none_of(entries.begin(), entries.end(), [&](const BankListEntry& e) { return BankListMatches(lower, e); }))
            entries.push_back(BankListEntry { bank, std::string(), 2 });
    }
    std::erase_if(entries, [](const BankListEntry& e) { return !e.name.empty() && e.name[0] == '!'; });
    // Stable, so names that differ only in case keep the order in which they were added.
    std::stable_sort(entries.begin(), entries.end(),
        [](const BankListEntry& a, const BankListEntry& b) { return CompareNoCase(a.name, b.name); });
    return entries;
}

std::string BankListOffer(std::string_view text, std::string_view offered)
{
    // A line break in the name would add lines of its own to the list.
    const std::string name = BankListName(offered);
    const std::string lower = Lower(name);
    std::string result;
    bool listed = false;
    for (std::string_view line : ListLines(text)) {
        const std::string lineName = Lower(LineName(line));
        if (lineName == "!" + lower)
            continue;
        result.append(line);
        result += '\r';
        listed |= lineName == lower;
    }
    if (!listed && !name.empty()) {
        result.append(name);
        result += '\r';
    }
    return result;
}

std::string BankListTakeAway(std::string_view text, const BankListEntry& entry)
{
    const std::string lower = Lower(entry.name);
    std::string result;
    for (std::string_view line : ListLines(text)) {
        if (Lower(LineName(line)) == lower)
            continue;
        result.append(line);
        result += '\r';
    }
    // A subject's bank comes from the subject, not from a line, so without the "!" line the next
    // ParseBankList would add it again.
    if (const std::string name = BankListName(entry.name); entry.kind == 2 && !name.empty())
        result += "!" + name + "\r";
    return result;
}

std::string BankListName(std::string_view name)
{
    std::string clean;
    clean.reserve(name.size());
    for (char c : name) {
        // As a signed char, a UTF-8 byte of 0x80 or more would be negative and be dropped as a
        // control character.
        const auto byte = (unsigned char)c;
        if (byte >= 0x20 && byte != 0x7F)
            clean += c;
    }
    return TrimSpace(clean);
}

}
