/*
 * Turns the school's grades text into records, and a section's stored values into the words
 * printed for them. A grade is known by its position in the parsed list: ChoiceIndices returns
 * such positions, and the page code uses the same number to pick the grade and, through
 * CommaField, the section's value for it. ChoiceText then finds the words through ChoiceList or
 * fills in the '$' pattern. No state is kept between calls.
 */
#include "page/grades.h"

#include "page/leading_int.h"

#include <cctype>

namespace qm {

namespace {

bool IsSpace(char c)
{
    // A plain char can be negative, which std::isspace doesn't accept apart from EOF, so bytes
    // above 127 need the cast.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string Trimmed(std::string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsSpace(text[start]))
        ++start;
    while (end > start && IsSpace(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

bool IsBlank(std::string_view text)
{
    for (char c : text) {
        if (!IsSpace(c))
            return false;
    }
    return true;
}

}

std::vector<page::Grade> ParseKeyValueLines(std::string_view text)
{
    std::vector<page::Grade> grades;
    size_t at = 0;
    while (true) {
        size_t end = text.find_first_of("\r\n", at);
        std::string_view piece = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        page::Grade grade;
        // An empty piece still becomes a record, off and blank, and takes up a position.
        if (!piece.empty()) {
            grade.on = piece[0] == '1';
            piece.remove_prefix(1);
            // "1Effort=Poor,Fair" gives an "Effort" that is on, with the values "Poor,Fair". Only
            // the first "=" divides; without one the whole rest is the values and the name stays
            // blank.
            size_t equals = piece.find('=');
            if (equals == std::string_view::npos) {
                grade.values = std::string(piece);
            } else {
                grade.name = std::string(piece.substr(0, equals));
                grade.values = std::string(piece.substr(equals + 1));
            }
        }
        grades.push_back(std::move(grade));
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    // Only the end is cut, since dropping a record in the middle would renumber those after it. A
    // name alone doesn't keep a record that is off.
    while (!grades.empty() && !grades.back().on && grades.back().values.empty())
        grades.pop_back();
    return grades;
}

std::string CommaField(std::string_view text, int n)
{
    if (n < 0)
        return std::string();
    size_t at = 0;
    // For "1,,3", n = 2 steps past two commas and yields "3"; n = 3 runs out of commas and yields
    // nothing.
    for (int field = 0; field < n; ++field) {
        size_t comma = text.find(',', at);
        if (comma == std::string_view::npos)
            return std::string();
        at = comma + 1;
    }
    size_t end = text.find(',', at);
    return Trimmed(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

}

namespace qm::layout {

std::vector<std::string> ChoiceList(const page::Grade& grade)
{
    std::vector<std::string> choices;
    // Commas in a '$' pattern are ordinary text, and blank values would otherwise count as one
    // empty choice.
    if (grade.values.find('$') != std::string::npos || IsBlank(grade.values))
        return choices;
    std::string_view values = grade.values;
    size_t at = 0;
    while (true) {
        size_t comma = values.find(',', at);
        choices.push_back(Trimmed(values.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    return choices;
}

std::string ChoiceText(const page::Grade& grade, std::string_view value)
{
    if (IsBlank(value))
        return std::string();
    if (size_t dollar = grade.values.find('$'); dollar != std::string::npos) {
        std::string text = grade.values;
        text.replace(dollar, 1, value);
        return text;
    }
    const std::vector<std::string> choices = ChoiceList(grade);
    const int index = ParseLeadingInt(value);
    // With "Poor,Fair,Good", 2 prints "Good" and 3 prints nothing.
    if (index < 0 || size_t(index) >= choices.size())
        return std::string();
    return choices[size_t(index)];
}

std::vector<int> ChoiceIndices(const std::vector<page::Grade>& grades, std::string_view list)
{
    std::vector<int> shown;
    // A list that isn't blank decides alone: it can show grades that are off, and when no field is
    // a valid position the result is empty, not the default set below.
    if (!IsBlank(list)) {
        // One pass over the list: a layout's list may be long, and each field is read once.
        size_t at = 0;
        while (true) {
            const size_t comma = list.find(',', at);
            const std::string field = Trimmed(list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
            if (!field.empty()) {
                const int position = ParseLeadingInt(field);
                if (position >= 0 && size_t(position) < grades.size())
                    shown.push_back(position);
            }
            if (comma == std::string_view::npos)
                break;
            at = comma + 1;
        }
        return shown;
    }
    for (size_t i = 0; i < grades.size(); ++i) {
        if (grades[i].on && !IsBlank(grades[i].values))
            shown.push_back(int(i));
    }
    return shown;
}

}
