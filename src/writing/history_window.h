#pragma once
// The state of the "History on this computer" window, held by qm::App for the whole run, and
// the folder walk beneath it: which sections have a history file, and deleting inside the
// history folder without ever reaching outside it. The window itself is
// qm::App::DrawHistoryWindow (writing/history_window.cpp).

#include "text/local_history.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

/// One section that has a history file: the names of its two folders and of the file, each
/// read as a decimal number.
struct HistorySection {
    std::int32_t reportSet = 0;
    std::int32_t pupilId = 0;
    std::int32_t subject = 0;

    bool operator==(const HistorySection&) const = default;
};

struct HistoryWindowState {
    bool open = false;             // the window is shown
    bool rescan = false;           // the sections on disk are read again before the next draw
    bool askDelete = false;        // the "Delete the history?" popup opens at the next draw
    HistorySection selection;      // the chosen section
    std::vector<history::Copy> copies; // its copies, newest first, as read when it was chosen
    std::int32_t chosenCopy = 0;   // position of the chosen copy in copies
    std::vector<HistorySection> sections; // one per history file, in the order of the scan
    std::string message;           // the last result ("Copied.", "Deleted.")
};

namespace history {

/// A folder or file name read as a whole number: leading white space and a sign allowed,
/// reading stops at the first non-digit, no digits read as 0; beyond the range of 32 bits
/// it saturates.
[[nodiscard]] std::int32_t NameNumber(const std::string& name);

/// The sections whose files lie in `folder` as "<report set>/<pupil>/<subject>.dat" (the
/// extension exactly ".dat"), in the order the folders list them. Links are not followed: an
/// entry that is a symbolic link is passed over at every level. A missing folder gives none.
[[nodiscard]] std::vector<HistorySection> ScanFolder(const std::filesystem::path& folder);

/// True when `path` lies inside `folder` (not the folder itself), the folder is a real folder
/// and neither it nor any folder between it and `path` is a symbolic link, so that removing
/// `path` can touch nothing outside `folder`. The final component may itself be a link:
/// removing one removes the link, never what it points to.
[[nodiscard]] bool InsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

/// Removes one file inside `folder`, when InsideFolder holds; false when it was refused or
/// failed.
bool RemoveInside(const std::filesystem::path& folder, const std::filesystem::path& path);

/// Removes `folder` and everything in it without following any link: a link is removed
/// itself, whatever it points to. When `folder` is itself a link, only the link goes.
/// Errors are passed over; what can't be removed stays.
void RemoveFolderTree(const std::filesystem::path& folder);

}

}
