#pragma once
// The file and folder chooser of our own, drawn with Dear ImGui, for where zenity isn't there:
// a folder field, the folder's entries (folders first, files of the chosen type), a name field
// and the file-type list. It checks a choice as the dialogs do (platform/file_dialogs.h) and
// asks inside itself before replacing a file.

#include "platform/file_dialogs.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

struct FileChooserState {
    DialogKind kind = DialogKind::Open;
    std::string title;
    std::vector<FileFilter> filters;
    int filter = 0;             // index into filters
    std::string extension;      // a save's extension, without the dot
    char folder[4096] = "";     // the folder shown
    char name[4160] = "";       // the name typed or clicked (a save starts with the suggested one)
    struct Entry {
        std::string name;
        bool isFolder = false;
    };
    std::vector<Entry> entries; // of listedFolder
    std::string listedFolder;
    std::string message;        // why the last choice was refused
    std::string replacing;      // a save's existing target, waiting for yes or no
    std::string result;         // the path chosen, once Chosen
    bool opened = false;
    bool focusName = true;      // the name field takes the keys on the next frame
};

enum class ChooserResult { Open, Chosen, Cancelled };

/// Sets up a chooser starting in `folder` (the documents folder when empty).
[[nodiscard]] FileChooserState MakeFileChooser(DialogKind kind, std::string_view title, std::string_view suggestedName,
    std::vector<FileFilter> filters, std::string_view extension, std::string_view folder = {});

/// Draws the chooser for one frame (a modal popup in the current Dear ImGui frame). Enter
/// takes the name or folder, Escape cancels.
[[nodiscard]] ChooserResult DrawFileChooser(FileChooserState& state);

/// Takes what the name field holds, as its button does: the chosen path (Chosen), or a refusal
/// or a replace question shown in the chooser (Open).
[[nodiscard]] ChooserResult AcceptChooser(FileChooserState& state);

/// Whether `name` matches a filter's patterns ("*.csv;*.txt", "*.*"), in any case.
[[nodiscard]] bool MatchesFilter(std::string_view name, const FileFilter& filter);

/// Shows the chooser modally (platform/modal_ui.h); the chosen path, or an empty text when it
/// was cancelled or can't be shown.
[[nodiscard]] std::string RunFileChooser(DialogKind kind, std::string_view title, std::string_view suggestedName,
    const std::vector<FileFilter>& filters, std::string_view extension);

}
