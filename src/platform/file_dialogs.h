#pragma once
// File and folder dialogs: the rest of the program deals only in UTF-8 paths. Each call is
// modal, made on the UI thread from inside a frame, and returns the chosen path or an empty
// text when nothing was chosen (cancelled, failed, or no way to ask). Nothing is remembered
// between calls.
//
// The dialogs are zenity's file chooser, run as a child process; where zenity isn't installed
// (or can't open the display), a chooser of our own drawn with Dear ImGui
// (platform/file_chooser.h). A chosen path is checked as the system's own dialogs would
// (zenity hands back typed paths that don't exist): a save needs an existing folder and gets
// the extension added, replacing a file is asked first, an open needs an existing file. A
// refused path opens the dialog again after saying why.
//
// Test seam: with QM_TEST_ANSWERS set (platform/test_answers.h), each dialog takes the next
// line of the answers file as the path the person chose (an empty line or none left is a
// cancel), checked in the same way; a question about replacing a file takes the next line too
// ("yes" replaces). QM_DIALOG_TIMEOUT_MS shortens the time a dialog may stay open (30 minutes)
// for tests that drive the real one.

#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

/// One entry of a dialog's file-type list: the text shown and its patterns ("*.csv;*.txt").
struct FileFilter {
    std::string display;
    std::string pattern;
};

/// Asks where to save a file: `title`, the suggested file name, the description of the file
/// type and its extension without the dot. The full path chosen, or an empty text.
[[nodiscard]] std::string ChooseSaveFile(
    std::string_view title, std::string_view suggestedName, std::string_view description, std::string_view extension);

/// Asks for one existing file: `title`, the description of the file types and their
/// extensions without dots, separated by ";". The full path chosen, or an empty text.
[[nodiscard]] std::string ChooseOpenFile(std::string_view title, std::string_view description, std::string_view extensions);

/// Asks for a folder. The full path of the chosen folder, or an empty text.
[[nodiscard]] std::string ChooseFolder(std::string_view title);

// The pieces of the dialogs, for the other choosers and the tests.

enum class DialogKind { Save, Open, Folder };

/// What a dialog makes of a chosen path: the path it settles on (absolute, the extension
/// added for a save), or an empty path and the sentence that says why it stays open.
struct PathCheck {
    std::string path;
    std::string refusal;
    bool exists = false; // a save's target exists already: replacing it needs a yes
};
[[nodiscard]] PathCheck CheckChosenPath(DialogKind kind, const std::string& chosen, std::string_view extension);

/// The suggested name as a bare file name: each of \ / : * ? " < > | becomes "-", and it is cut
/// to at most 1,039 UTF-16 units (never inside a character).
[[nodiscard]] std::string SafeSuggestedName(std::string_view name);

/// The save dialog's one filter: "Layout (*.pfl)" with "*.pfl".
[[nodiscard]] FileFilter SaveFilter(std::string_view description, std::string_view extension);

/// The open dialog's two filters: the description with the extensions' patterns (empty pieces
/// of the list skipped), then "All files (*.*)" with "*.*".
[[nodiscard]] std::vector<FileFilter> OpenFilters(std::string_view description, std::string_view extensions);

/// `path` with "." and `extension` added unless its name already ends in them (in any case).
[[nodiscard]] std::string WithExtension(std::string_view path, std::string_view extension);

}
