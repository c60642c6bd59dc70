#pragma once
// The help window's state and how other parts open it at a page.
//
// FIXME: the help pages themselves come with the help subsystem; until then the window says
// so and links to the help site, where the same help is.

#include <string>
#include <string_view>
#include <vector>

namespace qm {
class App;
}

namespace qm::help {

struct HelpState {
    bool open = false;
    std::string page;                 // the page's name as asked for; empty: the first page
    std::string heading;              // the heading after "#", or empty
    std::vector<std::string> history; // pages shown, oldest first
};

/// The program's one help window state.
HelpState& State();

/// Opens the help window at the page named before "#" and the heading after it.
void Open(std::string_view page);

/// The help window, while it is open; on both screens, above the other windows.
void DrawWindow(App& app);

}
