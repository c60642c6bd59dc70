#pragma once
// How the tutorial window (a second copy of this program in the demonstration school) is
// started. UI thread only.

#include <functional>
#include <string>
#include <vector>

namespace qm {

/// Starts a tutorial window from the copy's arguments; true when it started.
using TutorialWindowStarter = std::function<bool(const std::vector<std::string>& arguments)>;

/// Test seam: while set, tutorial windows are started through `starter` instead of as copies
/// of this program. An empty starter puts the program itself back.
void SetTutorialWindowStarter(TutorialWindowStarter starter);

}
