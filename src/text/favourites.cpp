/*
 * Files and removes favourite statements inside one text of "T", "L" and "S" lines, and readies a
 * statement for insertion. AddFavourite and RemoveFavourite build their three lines by the same
 * steps, so that one finds what the other wrote; after a change to those steps, statements kept
 * under the old form may no longer be found. Both narrow the search from the subject's tab line to
 * the end of its part and then to the level line, and edit the caller's string in place.
 */
#include "text/favourites.h"
#include "foundation/text.h"

namespace qm::banks {

namespace {

std::string Lower(std::string_view text)
{
    return ToLower(std::string(text));
}

// The end of a subject's part: the "T" of the next "\rT\t" after the CR that ends its tab
// line, or the end of the text.
size_t SubjectEnd(const std::string& text, size_t tabLineEnd)
{
    const size_t next = text.find("\rT\t", tabLineEnd - 1);
    return next == std::string::npos ? text.size() : next + 1;
}

bool AtLineStart(const std::string& text, size_t at)
{
    return at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n';
}

// The first whole line `line` (ASCII case ignored) that starts at or after `from` and ends by
// `end`: a match inside another line (a statement holding "T", tab and a subject) is no line.
std::optional<size_t> FindLineNoCase(const std::string& text, std::string_view line, size_t from, size_t end)
{
    // Cutting the text at `end` leaves positions unchanged, so a hit in the part is a position in
    // `text` too.
    const std::string_view part = std::string_view(text).substr(0, end);
    for (auto at = FindNoCase(part, line, from); at; at = FindNoCase(part, line, *at + 1)) {
        if (AtLineStart(text, *at))
            return at;
    }
    return std::nullopt;
}

}

const std::vector<std::string>& DefaultHeadings()
{
    static const std::vector<std::string> headings = { "General", "Excellent", "Good", "Satisfactory", "Paragraphs",
        "Targets" };
    return headings;
}

std::optional<size_t> FindNoCase(std::string_view text, std::string_view sought, size_t start)
{
    const size_t at = Lower(text).find(Lower(sought), start);
    if (at == std::string::npos)
        return std::nullopt;
    return at;
}

void EraseAllNoCase(std::string& text, std::string_view sought)
{
    // An empty text is found at 0 every time, so the loop below would not end.
    if (sought.empty())
        return;
    // The search starts again from 0 because an erasure can join up a new occurrence: taking "npc
    // " out of "npnpc c " leaves "npc ".
    while (auto at = FindNoCase(text, sought, 0))
        text.erase(*at, sought.size());
}

std::string NormaliseSubject(std::string_view subject)
{
    std::string s(subject);
    EraseAllNoCase(s, " (fp)");
    // Compared before the removals, which would take away "Welsh - " and " Development" and leave
    // "Language".
    if (Lower(s) == "welsh - language development")
        s = "Welsh";
    static constexpr std::string_view removals[] = { "welsh - ", "hebrew - ", "foundation - ", "npc ",
        "modern foreign ", "expressive ", "characteristics of ", "knowledge and ", " (qm)", " development",
        " comments", " education", " for next year" };
    for (std::string_view each : removals)
        EraseAllNoCase(s, each);
    size_t start = s.find_first_not_of(' ');
    if (start == std::string::npos)
        return std::string();
    s = s.substr(start, s.find_last_not_of(' ') - start + 1);

    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        { "mathematical", "Mathmatics" },
        { "design technology", "DT" },
        { "information and communication technology", "Computing" },
        { "personal, social and emotional", "Personal and Social" },
        { "pshe and citizenship", "Personal and Social" },
        { "arts and design", "Art and Design" },
        { "understanding of the world", "Understanding the World" },
        { "communication and language", "Communication" },
        { "language literacy and communication skills", "Communication" },
        { "english as an additional language", "English" },
    };
    // The left-hand names are lower case and in the form the removals leave: "Foundation -
    // Knowledge and Understanding of the World" loses its first two phrases, then becomes
    // "Understanding the World".
    const std::string lower = Lower(s);
    for (const auto& [from, to] : names) {
        if (lower == from)
            return std::string(to);
    }
    return s;
}

std::string FavouriteLineText(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    bool inRun = false;
    for (char c : text) {
        const auto byte = (unsigned char)c;
        if (byte < 0x20 || byte == 0x7F) {
            if (!inRun)
                line += ' ';
            inRun = true;
            continue;
        }
        inRun = false;
        line += c;
    }
    return line;
}

std::string FavouriteLevel(std::string_view level)
{
    std::string line = FavouriteLineText(level);
    if (line.find_first_not_of(' ') == std::string::npos)
        return DefaultHeadings().front();
    return line;
}

std::string FavouriteRefusal(std::string_view level, std::string_view statement)
{
    // The tests look at the cleaned forms, which are what would be written: a statement of just a
    // CR and a tab becomes one blank and is refused.
    if (FavouriteLineText(statement).find_first_not_of(' ') == std::string::npos)
        return "the statement is empty";
    if (FavouriteLevel(level).find('|') != std::string::npos)
        return "a level's name can't hold \"|\"";
    return std::string();
}

bool AddFavourite(std::string& favourites, std::string_view subject, std::string_view level, std::string_view statement)
{
    if (!FavouriteRefusal(level, statement).empty())
        return false;
    // Control characters become blanks before the subject is normalised, so a line break after
    // "Art" is trimmed off with the other blanks.
    const std::string tabLine = "T\t" + NormaliseSubject(FavouriteLineText(subject)) + "\r";
    const std::string levelLine = "L\t" + FavouriteLevel(level) + "\r";
    const std::string statementLine = "S\t" + FavouriteLineText(statement) + "\r";

    if (auto p = FindLineNoCase(favourites, tabLine, 0, favourites.size())) {
        const size_t after = *p + tabLine.size();
        const size_t end = SubjectEnd(favourites, after);
        if (auto q = FindLineNoCase(favourites, levelLine, after, end)) {
            favourites.insert(*q + levelLine.size(), statementLine);
            return true;
        }
        // A new level goes straight after the tab line, ahead of the subject's other levels.
        favourites.insert(after, levelLine + statementLine);
        return true;
    }
    // The text must be empty or end with a line break here, or the new tab line would not start a
    // line.
    favourites += tabLine + levelLine + statementLine;
    return true;
}

bool RemoveFavourite(std::string& favourites, std::string_view subject, std::string_view level, std::string_view statement)
{
    const std::string tabLine = "T\t" + NormaliseSubject(FavouriteLineText(subject)) + "\r";
    const std::string levelLine = "L\t" + FavouriteLevel(level) + "\r";
    const std::string statementLine = "S\t" + FavouriteLineText(statement) + "\r";

    const auto p = FindLineNoCase(favourites, tabLine, 0, favourites.size());
    if (!p)
        return false;
    const size_t after = *p + tabLine.size();
    const size_t end = SubjectEnd(favourites, after);
    const auto q = FindLineNoCase(favourites, levelLine, after, end);
    if (!q)
        return false;
    // Only the statements of that level: a statement kept under a later level of the same
    // subject is another favourite.
    const size_t next = favourites.find("\rL\t", *q + levelLine.size() - 1);
    // The search began at the level line's own CR, so a level with no statements ends at once. In
    // "T\tArt\rL\tGood\rL\tTargets\r" the "Good" line covers 6 to 12, the CR at 12 matches, and
    // levelEnd is 13. A level line past `end` belongs to another subject, so `end` holds instead.
    const size_t levelEnd = next == std::string::npos || next + 1 > end ? end : next + 1;
    size_t s = *q + levelLine.size();
    for (;; ++s) {
        s = std::string_view(favourites).substr(0, levelEnd).find(statementLine, s);
        if (s == std::string::npos)
            return false;
        // A match inside another line is passed over, and the search goes on one byte later.
        if (AtLineStart(favourites, s))
            break;
    }
    // One copy goes, the first; the level and tab lines stay even when nothing is left under them.
    favourites.erase(s, statementLine.size());
    return true;
}

std::string PrepareStatement(std::string_view statement, const SectionSpec& section, bool twoSpaces)
{
    std::string s(statement);
    // Everything up to the first blank goes: "M12 Works hard." becomes "Works hard.", and "E4"
    // alone becomes empty.
    if (s.size() >= 2 && (s[0] == 'M' || s[0] == 'L' || s[0] == 'E') && s[1] >= '0' && s[1] <= '9') {
        const size_t blank = s.find(' ');
        s = blank == std::string::npos ? std::string() : s.substr(blank + 1);
    }
    for (size_t from = 0; auto at = FindNoCase(s, "[subject]", from);) {
        s.replace(*at, 9, section.title);
        // Going on after the inserted title keeps a title that itself holds "[subject]" from being
        // filled in without end.
        from = *at + section.title.size();
    }
    // Tested once the code is gone, so "M1 *Reads" gives a bullet too; a bulleted line returns
    // here and gets no closing blanks.
    if (!s.empty() && s[0] == '*')
        return "\n[bullet]" + s.substr(1);
    if (!s.empty() && (s.back() == '.' || s.back() == '!' || s.back() == '?'))
        s += twoSpaces ? "  " : " ";
    return s;
}

}
