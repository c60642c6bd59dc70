// Where an AI's new text goes in a section's text.

#include "ai/answer_placing.h"

#include <algorithm>

namespace qm::ai {

bool IsBlankText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; });
}

std::string_view SentenceSeparator(bool twoSpaces) { return twoSpaces ? "  " : " "; }

std::string AddedToEnd(std::string_view text, std::string_view addition, std::string_view separator)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::string joined(text);
    if (!joined.empty() && joined.back() != '\n')
        joined += separator;
    joined += addition;
    return joined;
}

std::string InsertedAtCaret(std::string_view text, size_t caret, std::string_view addition, std::string_view separator)
{
    size_t at = std::min(caret, text.size());
    // A caret inside a word (or straight after one) would split it: the new text goes after the
    // sentence instead.
    if (at > 0 && at < text.size() && text[at - 1] != ' ' && text[at - 1] != '\n') {
        const size_t mark = text.find_first_of(".!?\n", at);
        if (mark == std::string_view::npos)
            at = text.size();
        else
            at = text[mark] == '\n' ? mark : mark + 1;
    }
    while (at > 0 && text[at - 1] == ' ')
        --at;
    const std::string_view before = text.substr(0, at);
    std::string_view rest = text.substr(at);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);

    std::string joined(before);
    if (!before.empty() && before.back() != '\n')
        joined += separator;
    joined += addition;
    if (!rest.empty() && rest.front() != '\n')
        joined += separator;
    joined += rest;
    return joined;
}

} // namespace qm::ai
