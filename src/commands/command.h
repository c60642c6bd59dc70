#pragma once
// The records of the command engine: a command's settings, the command itself, what its
// handler gets and what it answers, and the checks a caller's settings pass before the
// handler runs. Pure logic: no ImGui, no qm::App.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm::cmd {

// Setting name -> text value, ordered by the bytes of the names. What a command line holds
// and what callers pass to Registry::Run.
using SettingMap = std::map<std::string, std::string>;

// Kinds of a setting.
enum : std::uint8_t {
    kWholeNumber = 0,
    kNumber = 1,
    kTrueFalse = 2,
    kText = 3,
    kChoice = 4,
};

// The bounds that stand for "no minimum" and "no maximum".
constexpr double kNoMinimum = -1e9;
constexpr double kNoMaximum = 1e9;

/// One setting of a command.
struct Param {
    std::string name;              // lower case with underscores: "pupil", "finished"
    std::uint8_t kind = kWholeNumber;
    std::string description;       // one line: palette hint, JSON Schema description
    std::string defaultValue;      // used when the caller gives none; empty for no default
    bool required = false;         // the caller must give it
    double minimum = kNoMinimum;   // kinds 0 and 1 only
    double maximum = kNoMaximum;
    std::vector<std::string> choices; // kind 4: the allowed values, in the order shown

    Param() = default;
    // A text setting from a name and a description alone.
    Param(std::string name, std::string description);

    /// Checks one value of this setting and normalises it in place ("2.0" -> "2", "YES" ->
    /// "true", "AT" -> "at"). On failure `value` is unchanged and `error` holds the sentence
    /// shown to the person.
    [[nodiscard]] bool Check(std::string& value, std::string& error) const;
};

/// What a handler gets: every setting of the command after the checks.
struct Args {
    SettingMap values;              // given values normalised, defaults, "" for the rest
    std::vector<std::string> given; // the names the caller gave, in the command's order

    bool Given(std::string_view name) const;
    // The value, or an empty text when there is no entry.
    std::string Get(const std::string& name) const;
    // The leading decimal number of the value; 0 when there is no entry or it is empty.
    double Number(const std::string& name) const;
    // "true", "1", "yes" or "on" in any ASCII case.
    bool Flag(const std::string& name) const;
};

/// The outcome of one run. A failure's message is one sentence saying why; a success's
/// message is empty, one line, or lines each ending in a line feed.
struct Result {
    bool ok = true;
    std::string message;
};

/// One registered command.
struct Command {
    std::string name;     // group and action: "pupil.next"
    std::string title;    // "Next pupil"
    std::string help;     // one or more sentences
    std::vector<Param> params;
    std::function<Result(const Args&)> handler;
    std::function<std::string()> available; // "" when it can run now, else why not; may be empty
    bool readOnly = false;    // only answers, changes nothing
    std::string shortcut;     // shown beside the title ("Ctrl+PgDn"); the registry binds no keys
    bool recordable = false;  // a successful run goes into a macro being recorded
    bool opensWindow = false; // opens a window for a person; never offered to AIs
    // Reaches outside the program (files, printers, e-mail, downloads, other programs): offered
    // to AIs only at the Files level of AI access, whatever its name and settings are called.
    bool usesFiles = false;
};

/// Checks a caller's settings against the command's and fills `args` (which starts empty).
/// On failure `error` holds the sentence for the person.
[[nodiscard]] bool CheckArgs(const Command& command, const SettingMap& settings, Args& args, std::string& error);

}
