#pragma once
// Tutorial runs: a tutorial written as the exact sequence of things the tutorial player does
// on the live screen (captions, chapters, outlines, pointer moves, clicks, typing, key chords,
// commands and checks of their answers, waits, camera shots), their ".run" text format (one
// compact JSON object a line), key chords, the nine built-in runs, the list of runs offered
// and the file name made from a title. Plain data and text: no threads, no UI.
//
// Controls are named as the map of on-screen controls names them (tutorial/uimap.h).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct TutorialEvent {
    enum Kind : int32_t {
        kNone = 0, // nothing; never read, and left out when written
        kChapter = 1,
        kCaption = 2,
        kHighlight = 3,
        kPoint = 4,
        kClick = 5,
        kDrag = 6,
        kType = 7,
        kKey = 8,
        kRun = 9,
        kCheck = 10,
        kWait = 11,
        kCamera = 12,
    };

    Kind kind = kWait;
    int32_t line = 0;          // the line it came from (1 = the first); for messages
    double time = -1;          // "t": not begun before the player's clock reaches it; -1 none
    double pause = 0;          // "pause": the player waits this long after it
    double duration = -1;      // "dur": how long each pointer move takes; -1 none
    std::string text;          // chapter title, caption, highlight note, typed text, camera shot
    std::string target;        // control of point, click, type and of a drag's start
    std::string to;            // control where a drag ends
    std::vector<std::string> targets; // controls a highlight outlines
    std::string button = "left"; // click, drag: "left", "right" or "middle"
    bool doubleClick = false;  // "double"
    std::string chord;         // "key", as written
    std::string command;       // "run" / "check": a command's name
    std::map<std::string, std::string> settings; // "args"
    std::string contains;      // check: text the command's answer must contain
    double wait = 0;           // "wait", seconds
};

struct TutorialRun {
    std::string title;         // "a tutorial" in the player's messages when empty
    std::string level;         // "beginner", "intermediate", "administrator" for the built-in runs
    std::string description;   // one sentence
    std::string camera = "auto"; // the camera shot it starts with
    std::string voice;         // its own caption voice id; empty: none
    double speed = 1.0;        // caption voice's speaking rate, 0.5 to 2
    std::vector<TutorialEvent> events;
};

/// A parsed key chord: modifiers first, the key last ("Ctrl+Shift+Z").
struct KeyChord {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    std::string key; // as the key table spells it, an upper-case letter or digit, "F1".."F12", or one punctuation character
};

/// One row of the built-in runs table.
struct BuiltinTutorialRun {
    std::string id;
    std::string title;
    std::string text; // the run in the text format
};

/// One run offered by the run list: a built-in one (its text, no path) or a file (its path,
/// no text).
struct TutorialListEntry {
    std::string title;
    std::string text;
    std::string path; // UTF-8
};

/// Reads a run text into `run` (made a new default run first). False with `error` set on the
/// first bad line ("line 3: which control?"); `run` may then hold what came before it.
[[nodiscard]] bool ParseTutorialRun(std::string_view text, TutorialRun& run, std::string& error);
/// The run as text: a header line, then one line an event, each a compact JSON object.
[[nodiscard]] std::string WriteTutorialRun(const TutorialRun& run);
/// Reads a key chord ("Ctrl+Alt+Del", "Shift+;", "F5"); false when it isn't one.
[[nodiscard]] bool ParseKeyChord(std::string_view text, KeyChord& chord);

/// The nine built-in runs, made once on first use.
[[nodiscard]] const std::vector<BuiltinTutorialRun>& BuiltinTutorialRuns();
/// Their ids in order, joined with ", ".
[[nodiscard]] std::string BuiltinTutorialNames();
/// The built-in runs, then the ".run" files of the tutorials folder in the Settings folder, in
/// the order the file system lists them.
[[nodiscard]] std::vector<TutorialListEntry> ListTutorialRuns();
/// A file name (without extension) from a title: characters that file names can't hold made
/// "-", trailing blanks and full stops gone, "Tutorial" when nothing is left.
[[nodiscard]] std::string TutorialFileName(std::string_view title);

}
