#pragma once
// The fonts, colours and page settings window's state (held in qm::App as styleWindow): it edits
// a copy of a page style for the school, or for the layout being edited over the school's.

#include "page/style.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace qm {

struct StyleWindowState {
    bool open = false;
    bool saving = false;         // the school's settings are being sent
    bool layout = false;         // the window edits the draft's own style
    page::Style edited;          // what the controls change
    page::Style base;            // the school's style when the window was opened
    std::string error;           // the line at the bottom of the window
    std::set<int> samples;       // font slots whose sample is shown; kept for the whole run
    std::uint64_t openings = 0;  // how often the window has been opened; a save's replies act
                                 //   on the window only while it is the opening they came from
    int tab = 0;                 // the tab last drawn: 0 Fonts, 1 Boxes and borders, 2 Page, 3 Headers and footers
    bool askDiscard = false;     // open "Discard changes?" this frame: the school's edits would go
    std::function<void()> openForLayout; // the layout's opening that waits for that answer
};

}
