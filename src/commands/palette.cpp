/*
 * Turns search text into the positions of matching commands and settles what a run leads to.
 * PaletteRows fills buffers the caller keeps between calls; the overload without a filter makes
 * its own each time. Rows are positions, so they go stale once the command list changes.
 */
#include "commands/palette.h"

namespace qm::cmd {

namespace {

void LowerInPlace(std::string& text)
{
    // Bytes outside A to Z stay as they are, so accented UTF-8 letters match only in the same
    // case.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

}

bool IsPaletteLine(std::string_view text)
{
    return text.find('=') != std::string_view::npos;
}

void PaletteRows(const std::vector<Command>& commands, std::string_view text, PaletteFilter& filter, std::vector<int>& rows)
{
    rows.clear();
    filter.lowered.assign(text);
    LowerInPlace(filter.lowered);
    filter.words.clear();
    // The words are views into filter.lowered, which must not change until the matching below is
    // done.
    std::string_view rest = filter.lowered;
    while (!rest.empty()) {
        size_t blank = rest.find(' ');
        // Two blanks in a row give an empty word, dropped below: "fin  section=2" leaves just
        // "fin".
        std::string_view word = rest.substr(0, blank);
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        if (!word.empty() && word.find('=') == std::string_view::npos)
            filter.words.push_back(word);
    }
    for (int i = 0; i < (int)commands.size(); ++i) {
        const Command& command = commands[(size_t)i];
        bool matches = true;
        if (!filter.words.empty()) {
            // The blank keeps a word from matching across the end of the name and the start of the
            // title.
            filter.haystack.assign(command.name);
            filter.haystack += ' ';
            filter.haystack += command.title;
            LowerInPlace(filter.haystack);
            for (std::string_view word : filter.words) {
                if (filter.haystack.find(word) == std::string::npos) {
                    matches = false;
                    break;
                }
            }
        }
        if (matches)
            rows.push_back(i);
    }
}

std::vector<int> PaletteRows(const std::vector<Command>& commands, std::string_view text)
{
    PaletteFilter filter;
    std::vector<int> rows;
    PaletteRows(commands, text, filter, rows);
    return rows;
}

std::string PaletteMessage(const Result& result)
{
    std::string message = result.message.empty() ? std::string("Done.") : result.message;
    return result.ok ? message : "\u26A0 " + message;
}

bool PaletteClosesAfter(const Command* command, const Result& result)
{
    // Tests the run's own message, not the text from PaletteMessage; a null command keeps the
    // palette open.
    return result.ok && result.message.find('\n') == std::string::npos && command && !command->readOnly;
}

}
