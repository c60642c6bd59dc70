#pragma once
// The layout library: ready-made layout files downloaded from the web service into the Local
// folder's "layouts", and the administrator's own .pfl files in the Settings folder's
// "layouts", listed together in the "Layout library" window, from which one is added to the
// school through the layout import (design/files/layout_library.cpp).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

class App;

/// One listed layout file.
struct LibraryLayout {
    std::string name;      // the file's name without its extension (not the name inside)
    std::string text;      // the whole file as read, so that adding it reads nothing again
    std::string subjects;  // the file's subject names in file order, joined with ", "
    bool own = false;      // from the user's own folder
    bool advanced = false;
    bool landscape = false;
    std::int32_t sections = 0; // the sections the reader kept
};

/// The state of the "Layout library" window.
struct LayoutLibraryWindowState {
    bool open = false;
    int selected = -1;         // the row chosen; -1 none
    std::string message;
    bool asked = false;        // the running download was started with "Download"
};

/// The layout files of `own` (marked own), then of `downloaded`: regular files ending in
/// ".pfl" (any case) that can be read and that the reader accepts, one per name ignoring case
/// (the first folder's wins), sorted by name ignoring case. A missing folder gives nothing.
[[nodiscard]] std::vector<LibraryLayout> ListLibraryLayouts(const std::filesystem::path& own,
    const std::filesystem::path& downloaded);

/// Starts the layouts' download from the web service unless it is running, or, when not
/// `asked` (the start-up check), when today's check is done already.
void StartLayoutLibraryDownload(App& app, bool asked);

/// Once a frame: takes a finished download's result (the day kept when it completed, the list
/// read again, the message shown when it was asked for).
void PollLayoutLibraryDownload(App& app);

}
