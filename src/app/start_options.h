#pragma once
// The options on the program's command line: signing in straight away, the demonstration
// school, the tutorial window, a command line to run, the AI-access bridge, the restart after an
// update, and where the program keeps its data. Read once at start-up; every other part reads
// the copy kept in qm::App. No ImGui, no qm::App.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

/// Where the data folder was chosen to be (`StartOptions::dataFolderMode`).
enum DataFolderMode : int32_t {
    kDataFolderDefault = 0,   // the known folders, or QM_DATA_DIR
    kDataFolderDocuments = 1, // "documents": the user's Documents folder joined with "Slatewise"
    kDataFolderTemp = 2,      // "temp": this user's private temporary folder
    kDataFolderPath = 3,      // "path": the given folder joined with "Slatewise"
    kDataFolderDataDir = 4,   // "data-dir": the given folder as it is
};

struct StartOptions {
    std::string schoolCode;     // the school option's value, upper-cased
    std::string userName;       // upper-cased
    std::string password;       // kept as given; from "password" or QM_PASSWORD
    bool invisible = false;     // sign in without being shown as present
    bool demo = false;          // open the demonstration school
    bool guest = false;         // the tutorial window: nothing is kept (no settings, no layout)
    std::string run;            // a command line for the tutorial player
    bool mcp = false;           // run as the AI-access bridge
    int32_t oldProcessId = 0;   // the program that started this one after an update
    int32_t dataFolderMode = kDataFolderDefault;
    std::string dataFolderPath; // the folder of modes 3 and 4
    std::string error;          // the first error met while reading the options

    /// Parses the arguments after the program's own path. Options take one or two dashes, their
    /// names compared ignoring ASCII case; parsing ends at the first error, which is kept in
    /// `error` while the fields set before it keep their values.
    [[nodiscard]] static StartOptions Parse(const std::vector<std::string>& arguments);

    /// Parse, also listing in `passwordValues` the positions in `arguments` of every value that
    /// the "password" option takes: the arguments to wipe from the process list. After an
    /// error the rest is read on by the same rules, though nothing more is set, so that a
    /// password given after a mistake is found too.
    [[nodiscard]] static StartOptions Parse(const std::vector<std::string>& arguments, std::vector<size_t>& passwordValues);

    /// The arguments that hand this start's data-folder choice on to a child copy of the
    /// program ("-documents", "-temp", "-path" and the folder, "--data-dir" and the folder, or
    /// none). QM_DATA_DIR is not among them: a child inherits the environment.
    [[nodiscard]] std::vector<std::string> ChildArguments() const;
};

/// The line shown after an option error: the options users are told about, two blanks apart,
/// followed by a note on keeping the password out of the process list.
[[nodiscard]] std::string StartUsageText();

/// Reads the process's options from `argv` (the first entry is the program's own path) and
/// fixes the data folder from them. Each argument that the parse takes as the "password"
/// option's value is wiped from `argv` at once, so that the process list no longer shows it;
/// QM_PASSWORD, when set, gives the password too (an option given as well wins) and is
/// removed from the environment once read. When the chosen data folder can't be used safely,
/// `folderError` is set to a sentence and no override is set; the caller refuses to start.
[[nodiscard]] StartOptions ReadStartOptions(int argc, char** argv, std::string& folderError);

/// The data-folder override that `options` choose, from their mode and, in mode 0, from
/// QM_DATA_DIR; empty for none. On failure (only the "temp" choice can fail) returns empty and
/// sets `error` to a sentence.
[[nodiscard]] std::filesystem::path DataFolderFor(const StartOptions& options, std::string& error);

/// This user's private temporary data folder, made when missing: $XDG_RUNTIME_DIR/Slatewise,
/// else "Slatewise-<uid>" in the system's temporary folder. It is used only when it is a real
/// folder (not a link) owned by this user with mode 0700; otherwise returns empty and sets
/// `error`. Every copy of the program started by this user finds the same folder.
[[nodiscard]] std::filesystem::path TempDataFolder(std::string& error);

/// Overwrites the text of one argument in place with zero bytes, so that /proc/<pid>/cmdline
/// and the process list no longer show it.
void WipeArgument(char* argument);

}
