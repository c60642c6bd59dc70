#pragma once
// The command channel's line for the map of on-screen controls (app/automation.h), so that a
// driven program can be asked what is on its screen.

#include <string>
#include <string_view>

namespace qm::uimap {

/// "@controls on" and "@controls off" switch the map's recording; "@controls <path>" writes
/// the controls of the frame drawn last (ListText) to that file, whole. `value` is what
/// follows "@controls"; the answer is the channel's "ok" or "error <why>".
[[nodiscard]] std::string ControlsLine(std::string_view value);

}
