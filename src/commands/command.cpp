/*
 * Checks the settings a caller passes to a command and lets the handler read them back. CheckArgs
 * refuses unknown names, then takes each parameter's text from the caller or the default and sends
 * it through Param::Check, which rewrites it to one standard form. The results land in Args as
 * text, so the handler's Number and Flag parse them again; these report no errors and fall back to
 * 0 or false.
 */
#include "commands/command.h"

#include "commands/command_line.h"
#include "commands/commands_internal.h"
#include "foundation/text.h"
#include "script/number_text.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h> // newlocale, strtod_l

namespace qm::cmd {

namespace internal {

namespace {

// Plain strtod follows the process's locale, where a decimal comma would make "2.5" stop at the
// point. Passing this locale to strtod_l keeps the reading the same everywhere.
locale_t CLocale()
{
    // Made once and kept for the whole run; a library calling setlocale can't change it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

}

// "Whole" means that the whole text must be one number, not that the number is an integer: "2.5"
// passes, "2.5x" and "2 " fail. Infinity and "nan" pass too, so the caller has to test for them.
// `value` is written only on success.
bool ReadWholeNumber(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    // strtod needs a terminated text; a zero byte inside the value leaves text over.
    const std::string copy(text);
    char* end = nullptr;
    const double read = strtod_l(copy.c_str(), &end, CLocale());
    if (end == copy.c_str() || end != copy.c_str() + copy.size())
        return false;
    value = read;
    return true;
}

// Reads the number the text starts with and ignores the rest: "12abc" gives 12 and "abc" gives 0.
double ReadLeadingNumber(std::string_view text)
{
    const std::string copy(text);
    char* end = nullptr;
    const double read = strtod_l(copy.c_str(), &end, CLocale());
    return end == copy.c_str() ? 0 : read;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return EqualsIgnoringCase(a, b);
}

}

using internal::EqualsIgnoringAsciiCase;

namespace {

std::string Quoted(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

// The texts a true/false setting takes, in any ASCII case.
constexpr std::string_view kTrueWords[] = { "true", "1", "yes", "on" };
// Param::Check alone uses these words. Args::Flag looks for the true words and takes anything else
// as false.
constexpr std::string_view kFalseWords[] = { "false", "0", "no", "off" };

bool IsOneOf(std::string_view value, const auto& words)
{
    for (std::string_view word : words) {
        if (EqualsIgnoringAsciiCase(value, word))
            return true;
    }
    return false;
}

}

// The kind has to be set here because a default Param is a whole number.
Param::Param(std::string name, std::string description)
    : name(std::move(name))
    , kind(kText)
    , description(std::move(description))
{
}

bool Param::Check(std::string& value, std::string& error) const
{
    switch (kind) {
    case kWholeNumber:
    case kNumber: {
        double number = 0;
        const bool whole = kind == kWholeNumber;
        // The read comes first because `number` means nothing until it succeeds. The finite test
        // is needed for "nan" in a kNumber setting: both range comparisons below are false for it,
        // so it would pass as in range.
        if (!internal::ReadWholeNumber(value, number) || !std::isfinite(number)
            || (whole && number != std::floor(number))) {
            error = Quoted(name) + " must be " + (whole ? "a whole number" : "a number") + ", not "
                + Quoted(value) + ".";
            return false;
        }
        if (number < minimum || number > maximum) {
            error = Quoted(name) + " must be from " + script::NumberText(minimum) + " to "
                + script::NumberText(maximum) + ", not " + value + ".";
            return false;
        }
        value = script::NumberText(number);
        return true;
    }
    case kTrueFalse:
        if (IsOneOf(value, kTrueWords)) {
            value = "true";
            return true;
        }
        if (IsOneOf(value, kFalseWords)) {
            value = "false";
            return true;
        }
        error = Quoted(name) + " must be true or false, not " + Quoted(value) + ".";
        return false;
    case kChoice: {
        for (const std::string& choice : choices) {
            if (EqualsIgnoringAsciiCase(value, choice)) {
                // Takes the listed spelling, so a handler can compare the value exactly with the
                // command's own words.
                value = choice;
                return true;
            }
        }
        std::string list;
        for (const std::string& choice : choices) {
            if (!list.empty())
                list += ", ";
            list += choice;
        }
        error = Quoted(name) + " must be one of: " + list + ".";
        return false;
    }
    default:
        // Text, and any kind this program doesn't know, is taken as it is.
        return true;
    }
}

// Looks in `given` because CheckArgs makes an entry in `values` for each parameter, defaults and
// blanks included. This is how PupilArg tells "left out" from a number.
bool Args::Given(std::string_view name) const
{
    for (const std::string& each : given) {
        if (each == name)
            return true;
    }
    return false;
}

std::string Args::Get(const std::string& name) const
{
    auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
}

double Args::Number(const std::string& name) const
{
    auto found = values.find(name);
    if (found == values.end() || found->second.empty())
        return 0;
    return internal::ReadLeadingNumber(found->second);
}

bool Args::Flag(const std::string& name) const
{
    auto found = values.find(name);
    return found != values.end() && IsOneOf(found->second, kTrueWords);
}

// Stops at the first failure, by which time `args` may be partly filled, so its contents count
// only when the answer is true.
bool CheckArgs(const Command& command, const SettingMap& settings, Args& args, std::string& error)
{
    // Settings the command doesn't have come first; only the first is reported.
    for (const auto& [name, value] : settings) {
        bool known = false;
        for (const Param& param : command.params)
            known = known || param.name == name;
        if (known)
            continue;
        std::vector<std::string> names;
        for (const Param& param : command.params)
            names.push_back(param.name);
        error = "There's no setting " + Quoted(name) + " for " + command.name + ".";
        if (std::string close = ClosestName(name, names); !close.empty())
            error += " Did you mean " + Quoted(close) + "?";
        return false;
    }

    for (const Param& param : command.params) {
        std::string value;
        if (auto found = settings.find(param.name); found != settings.end()) {
            // A value given as empty is still checked: "section=" fails for a number setting,
            // while leaving the setting out passes.
            value = found->second;
            args.given.push_back(param.name);
        } else if (param.required) {
            error = command.name + " needs " + Quoted(param.name) + ": " + param.description;
            return false;
        } else if (!param.defaultValue.empty()) {
            // Defaults go through the same check as given values, so a default outside its own
            // range or choices would fail each run that leaves the setting out.
            value = param.defaultValue;
        } else {
            // Neither given nor defaulted: the handler sees an empty value, unchecked.
            args.values[param.name] = std::string();
            continue;
        }
        if (!param.Check(value, error))
            return false;
        args.values[param.name] = std::move(value);
    }
    return true;
}

}
