#include "commands/macro_luau.h"

#include "commands/command_line.h"
#include "commands/commands_internal.h"
#include "commands/registry.h"
#include "foundation/text.h"

#include <cmath>

namespace qm::cmd {

namespace {

// Lua 5.1's reserved words, and the words that Luau or the LuaJIT translation of scripts
// give a meaning of their own; none of them may stand as a bare name.
constexpr std::string_view kReservedWords[] = { "and", "break", "do", "else", "elseif", "end", "false",
    "for", "function", "if", "in", "local", "nil", "not", "or", "repeat", "return", "then", "true",
    "until", "while", "goto", "continue" };

bool IsIdentifier(std::string_view name, bool lowerOnly)
{
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || c == '_' || (!lowerOnly && c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    for (std::string_view word : kReservedWords) {
        if (name == word)
            return false;
    }
    return true;
}

// A double-quoted Luau string of any bytes. Line feeds, carriage returns and the other
// control characters but tab are escaped: raw, they would end the string or the script.
std::string LuauString(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 && c != '\t') {
            // Three digits, so that a digit after it isn't read as part of the escape.
            out += '\\';
            out += char('0' + byte / 100);
            out += char('0' + byte / 10 % 10);
            out += char('0' + byte % 10);
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// "-12", "3.5", "1e3", "007": a number literal as Luau reads it, also after a minus.
// Leading "+", hexadecimal forms, blanks, "inf" and "nan" are not.
bool IsPlainDecimal(std::string_view text)
{
    size_t at = 0;
    auto digits = [&] {
        const size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at > start;
    };
    if (at < text.size() && text[at] == '-')
        ++at;
    if (!digits())
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    double value = 0;
    return at == text.size() && internal::ReadWholeNumber(text, value) && std::isfinite(value);
}

// The Luau form of a value; `param` is the setting when the registry knows it.
std::string LuauValue(const std::string& value, const Param* param)
{
    if (param) {
        std::string checked = value;
        std::string error;
        switch (param->kind) {
        case kWholeNumber:
        case kNumber:
            // A value the check refuses stays text, so the replay fails as the run would.
            if (!param->Check(checked, error))
                return LuauString(value);
            return IsPlainDecimal(value) ? ToLower(value) : checked;
        case kTrueFalse:
            return param->Check(checked, error) ? checked : LuauString(value);
        default:
            return LuauString(value);
        }
    }
    if (IsPlainDecimal(value))
        return ToLower(value);
    const std::string lower = ToLower(value);
    if (lower == "true" || lower == "false")
        return lower;
    return LuauString(value);
}

// table.group.action, with a quoted key for every part that isn't a plain lower-case name.
std::string Callee(std::string_view tableName, std::string_view command)
{
    std::string out(tableName);
    size_t at = 0;
    for (;;) {
        const size_t dot = command.find('.', at);
        const std::string_view part = command.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
        if (IsIdentifier(part, true)) {
            out += '.';
            out += part;
        } else {
            out += '[';
            out += LuauString(part);
            out += ']';
        }
        if (dot == std::string_view::npos)
            return out;
        at = dot + 1;
    }
}

std::string Comment(std::string_view text)
{
    std::string out = "--";
    // "--[[" or "--[=[" would open a long comment that swallows the lines after it.
    if (!text.empty() && text.front() == '[')
        out += ' ';
    for (char c : text) {
        // A carriage return ends a comment for the Luau reader: what followed would be code.
        const unsigned char byte = static_cast<unsigned char>(c);
        out += byte < 0x20 && c != '\t' ? ' ' : c;
    }
    out += '\n';
    return out;
}

}

std::string MacroToLuau(std::string_view macro, std::string_view tableName, const Registry* registry)
{
    std::string out = "-- Made from a recorded macro: one call per command.\n";
    size_t at = 0;
    while (at < macro.size()) {
        size_t next = macro.find('\n', at);
        if (next == std::string_view::npos)
            next = macro.size();
        std::string_view line = macro.substr(at, next - at);
        at = next + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        std::string name;
        SettingMap settings;
        std::string error;
        if (ParseLine(line, name, settings, error) && !name.empty()) {
            const Command* command = registry ? registry->Find(name) : nullptr;
            out += Callee(tableName, name) + "{";
            bool first = true;
            for (const auto& [key, value] : settings) {
                const Param* param = nullptr;
                for (size_t i = 0; command && i < command->params.size() && !param; ++i) {
                    if (command->params[i].name == key)
                        param = &command->params[i];
                }
                out += first ? " " : ", ";
                first = false;
                if (IsIdentifier(key, false)) {
                    out += key;
                } else {
                    out += '[';
                    out += LuauString(key);
                    out += ']';
                }
                out += " = " + LuauValue(value, param);
            }
            out += settings.empty() ? "}\n" : " }\n";
            continue;
        }
        if (size_t hash = line.find('#'); hash != std::string_view::npos)
            out += Comment(line.substr(hash + 1));
    }
    return out;
}

}
