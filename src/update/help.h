#pragma once
// The help window and context help: the pages of help_pages.h shown with their contents,
// search, back and forward; opening a page by its topic ("printing", "troubleshooting#crash-
// reports"); F1 and the "?" in the title bar of every window that has a page; and following
// the links in pages (web addresses through the desktop's opener, "cmd:" command lines, other
// pages). UI thread only.

#include "update/help_pages.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;
struct ImGuiWindow;

namespace qm {
class App;
}

namespace qm::help {

/// A control of the help window or a title-bar button where it was drawn in the last frame,
/// for the command channel's state: what drives the program from outside finds them by it.
struct DrawnPlace {
    enum class Kind { Search, Back, Forward, Contents, Hit, Link, TitleButton, Corner, Website };
    Kind kind = Kind::Search;
    int32_t page = -1;        // Contents, Hit, TitleButton: the page
    const Run* run = nullptr; // Link: the link's run, in the page list (never changed)
    float x = 0, y = 0;       // its centre, in the window's pixels (Corner: a point inside
                              // the help window's bottom right corner)
};

/// The help window's state, kept by the program object (App::helpWindow) for the whole run.
struct HelpState {
    bool open = false;                 // the window is open (its close button clears it)
    bool focusRequest = false;         // bring it to the front in the next frame
    bool scrollToTop = false;          // scroll the page view to its top in the next frame
    std::vector<int32_t> history;      // page indices visited, oldest first; unbounded
    int32_t position = -1;             // the current entry of history
    std::string anchor;                // heading anchor to scroll to when the page is next
                                       // drawn; empty for none
    char searchBuffer[128] = {};       // the search box's text
    std::string query;                 // the search box's text as read this frame
    std::string lastQuery;             // the query that hits belong to
    std::vector<SearchHit> hits;       // shown while the box isn't empty
    std::vector<Page> pages;           // built at start-up or on first use, never changed
                                       // afterwards, so the history's indices stay valid
    std::string scrolledTo;            // the heading the page was last scrolled to; empty
                                       // once scrolled to the top
    float contentsWidth = 250;         // the contents pane's width at scale 1; its edge drags
    std::vector<DrawnPlace> places;    // drawn in the last frame (its capacity kept)
    std::string addressOpened;         // the web address the help window last handed to the
                                       // desktop: its failure is said in the window
};

/// The pages, parsed on the first call.
const std::vector<Page>& Pages(App& app);

/// Opens the help window at a page id with an optional "#anchor"; an unknown or empty id opens
/// the first page.
void Open(App& app, std::string_view topic);
/// The page of the window that has the keyboard focus (signed in), or of the sign-in screen.
void OpenContextHelp(App& app);
/// Follows a link target: http(s) addresses go to the desktop's opener, "cmd:" runs its
/// command line (a failure's message goes to the status bar), anything else is a topic.
void FollowLink(App& app, std::string_view target);

/// The key by which pages name a window: its stable id after "###", else its label around
/// "##"; child regions count as the window they are in; each pupil's report is "Report".
[[nodiscard]] std::string WindowKey(const ImGuiWindow* window);
/// The same, for a window's name alone (a view into it, or "Report"); child regions aside.
[[nodiscard]] std::string_view WindowKeyOfName(std::string_view name);

/// Draws inline runs word by word at the current position, wrapped at `wrapWidth`; false when
/// a link in them was clicked and followed (the page stops drawing for this frame).
bool DrawRuns(App& app, const std::vector<Run>& runs, float wrapWidth, ImFont* font, float fontSize, uint32_t colour);
/// Draws a page's blocks at the current position.
void DrawPage(App& app, const Page& page);

/// The help window, while it is open; on both screens, above the other windows.
void DrawWindow(App& app);
/// The "?" in the title bar of each window that has a page, drawn on the window's own draw
/// list (the UI library has no title-bar hook), every frame after the windows.
void DrawF1Hint(App& app);

/// What the desktop said when it couldn't open the address the help window last handed it;
/// empty when it opened, or when a link elsewhere was handed over since.
[[nodiscard]] std::string OpeningFailure(const App& app);
/// The current page's id while the window is open, else empty (the command channel's state).
[[nodiscard]] std::string CurrentPageId(const App& app);

}
