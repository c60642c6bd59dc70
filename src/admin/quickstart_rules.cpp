// The quickstart wizard's rules: seasons, default names and the checks of its entries.

#include "admin/quickstart.h"

#include <algorithm>

namespace qm {

// Works on a view, so trimming only moves its ends and the text is copied once, after the blanks
// are gone. " July 2027 " and "july 2027" both come out as "july 2027".
std::string TrimLower(std::string_view text)
{
    // The set of blanks is spelled out, so the result doesn't depend on the locale and bytes above
    // 127 are never taken for white space.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    // The empty check stops the loop: a text of nothing but blanks comes out empty, which
    // QuickstartProblem reads as a missing entry.
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    std::string out(text);
    for (char& c : out) {
        // Only A to Z change. The bytes of an accented UTF-8 letter stay as they are, so two names
        // differing in the case of such a letter count as different.
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

int SeasonOfMonth(int month)
{
    // The tests run upwards, so each needs just its upper bound: 4 gives 1, 5 gives 0, 8 gives 2.
    // The month isn't checked: 0 would give 1 and 13 would give 2.
    if (month <= 4)
        return 1;
    if (month <= 7)
        return 0;
    return 2;
}

std::string DefaultReportSetName(int season, int year)
{
    // A season other than 1 or 2 falls to "July", as it falls to `profile` in SeasonLayout.
    const char* month = season == 1 ? "April" : season == 2 ? "December" : "July";
    return std::string(month) + " " + std::to_string(year);
}

std::string TrimSpaces(std::string_view text)
{
    // Only the blank itself goes: tabs and line breaks stay, and so does the case, unlike in
    // TrimLower.
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return std::string(text);
}

std::string QuickstartProblem(const QuickstartEntries& entries, const std::vector<legacy::Report>& sets)
{
    const std::string& email = entries.email;
    if (std::count(email.begin(), email.end(), '@') != 1 || email.find('.') == std::string::npos
        || email.find(' ') != std::string::npos)
        return "We need a valid e-mail address, for things like account verification and password recovery.";
    const std::string name = TrimLower(entries.reportSet);
    if (name.empty())
        return "Give the report set a name, such as " + DefaultReportSetName(entries.season, entries.year) + ".";
    for (const legacy::Report& set : sets) {
        // With `ownSet` 0 every set of that name clashes. Otherwise that one id is passed over,
        // and another set with the same name still clashes.
        if (TrimLower(set.name) == name && (entries.ownSet == 0 || set.id != entries.ownSet))
            return "There's already a report set called \"" + set.name + "\": the name must be new.";
    }
    if (TrimLower(entries.className).empty())
        return "Give a class name, even if you don't teach one.";
    // Either source of a layout will do. `readyMade` counts from 0, so 0 is a choice made and only
    // a negative value means none.
    if (entries.schoolLayout == 0 && entries.readyMade < 0)
        return "Choose a layout.";
    return std::string();
}

std::int32_t SeasonLayout(const legacy::Form& form, int season)
{
    return season == 1 ? form.profile1 : season == 2 ? form.profile2 : form.profile;
}

// The three members have one type, so the conditional yields the member itself and can be assigned
// to. It chooses as SeasonLayout does, so a layout set for a season is read back for the same
// season.
void SetSeasonLayout(legacy::Form& form, int season, std::int32_t layout)
{
    (season == 1 ? form.profile1 : season == 2 ? form.profile2 : form.profile) = layout;
}

}
