/*
 * Converts between a command line and its name and settings, and finds the nearest known name for
 * a misspelt one. ParseLine moves a single index along the line, past the name and then one
 * name=value pair per turn of its loop, until the end or a "#". FormatLine writes the same form
 * back, quoting where a bare value would be misread. ClosestName ranks its candidates by
 * EditDistance.
 */
#include "commands/command_line.h"

#include "commands/commands_internal.h"
#include "foundation/text.h"

#include <algorithm>

namespace qm::cmd {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// On failure the name and the settings read so far stay in the outputs, so they count only when
// the answer is true.
bool ParseLine(std::string_view line, std::string& name, SettingMap& settings, std::string& error)
{
    name.clear();
    settings.clear();
    size_t at = 0;
    const size_t end = line.size();
    auto skipBlanks = [&] {
        while (at < end && IsBlank(line[at]))
            ++at;
    };

    skipBlanks();
    const size_t nameStart = at;
    while (at < end && !IsBlank(line[at]) && line[at] != '#')
        ++at;
    name.assign(line.substr(nameStart, at - nameStart));

    for (;;) {
        skipBlanks();
        if (at == end || line[at] == '#')
            return true;

        const size_t keyStart = at;
        while (at < end && line[at] != '=' && !IsBlank(line[at]))
            ++at;
        std::string key(line.substr(keyStart, at - keyStart));
        // A blank before the "=" ends the key, so "section =2" is refused just as a lone word is.
        if (at == end || line[at] != '=') {
            error = "Expected name=value after " + name + ", near \"" + key + "\".";
            return false;
        }
        ++at; // the "="

        std::string value;
        if (at < end && line[at] == '"') {
            ++at;
            bool closed = false;
            while (at < end) {
                const char c = line[at++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    value += c;
                    continue;
                }
                // A backslash as the last character leaves the value open.
                if (at == end)
                    break;
                const char escaped = line[at++];
                // Only \n has a meaning of its own; any other escaped character stands for itself,
                // so \t gives the letter t.
                value += escaped == 'n' ? '\n' : escaped;
            }
            if (!closed) {
                error = "The quoted value for \"" + key + "\" isn't closed.";
                return false;
            }
        } else {
            // A bare value may be empty and ends at a "#" even without a blank before it: x=1#note
            // gives "1".
            const size_t valueStart = at;
            while (at < end && !IsBlank(line[at]) && line[at] != '#')
                ++at;
            value.assign(line.substr(valueStart, at - valueStart));
        }
        // A setting named twice keeps its last value.
        settings[std::move(key)] = std::move(value);
    }
}

namespace {

bool NeedsQuotes(std::string_view value)
{
    if (value.empty())
        return true;
    // A blank or "#" would cut a bare value short, and a quote at its start would open a quoted
    // one.
    return std::any_of(value.begin(), value.end(),
        [](char c) { return IsBlank(c) || c == '"' || c == '#' || c == '\\'; });
}

}

std::string FormatLine(std::string_view name, const SettingMap& settings)
{
    std::string line(name);
    for (const auto& [key, value] : settings) {
        line += ' ';
        line += key;
        line += '=';
        if (!NeedsQuotes(value)) {
            line += value;
            continue;
        }
        line += '"';
        for (char c : value) {
            if (c == '"' || c == '\\') {
                line += '\\';
                line += c;
            } else if (c == '\n') {
                // Keeps a value with line feeds on one line, as the language has one command per
                // line.
                line += "\\n";
            } else {
                line += c;
            }
        }
        line += '"';
    }
    return line;
}

int EditDistance(std::string_view a, std::string_view b)
{
    // Two rows of counts: the distances from a's prefix to every prefix of b.
    std::vector<int> previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({ previous[j] + 1, current[j - 1] + 1, substitution });
        }
        std::swap(previous, current);
    }
    // The swap at the end of each round leaves the newest row in `previous`. With an empty `a` no
    // round runs, and the first row already holds the answer, b's length.
    return previous[b.size()];
}

std::string ClosestName(std::string_view name, const std::vector<std::string>& candidates)
{
    const std::string wanted = ToLower(std::string(name));
    // A distance must be below this limit: a name of 5 bytes allows 2 edits (limit 3), one of 12
    // allows 4 (limit 5). Each hit lowers the limit to its own distance, so among equals the first
    // candidate stays.
    int limit = std::max<int>(3, int(name.size() / 3) + 1);
    std::string best;
    for (const std::string& candidate : candidates) {
        const int distance = EditDistance(wanted, ToLower(candidate));
        if (distance < limit) {
            limit = distance;
            best = candidate;
        }
    }
    return best;
}

}
