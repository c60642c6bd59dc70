#pragma once
// A click on a control that a window entered in the map of controls, for headless window tests
// that draw their window through a frame function of their own and move the mouse through a
// position it reads.

#include "app/imgui_compat.h"
#include "tutorial/uimap.h"

#include <imgui.h>

#include <string>

namespace qm::test {

/// Moves `mouse` to `at` in a frame, presses and lets go over two frames each, then takes the
/// mouse away in a frame of its own (none with `moveAway` false: the frame that let go is the
/// last).
template<typename DrawFrame>
void ClickAt(ImVec2 at, ImVec2& mouse, DrawFrame&& frame, bool moveAway = true)
{
    mouse = at;
    frame();
    ui::AddMouseButtonEvent(0, true);
    frame();
    ui::AddMouseButtonEvent(0, false);
    frame();
    if (moveAway) {
        mouse = ImVec2(-100, -100);
        frame();
    }
}

/// Moves `mouse` to `at` in a frame, then presses and lets go twice, each over a frame: a
/// double-click. The mouse stays there.
template<typename DrawFrame>
void DoubleClickAt(ImVec2 at, ImVec2& mouse, DrawFrame&& frame)
{
    mouse = at;
    frame();
    for (int i = 0; i < 2; ++i) {
        ui::AddMouseButtonEvent(0, true);
        frame();
        ui::AddMouseButtonEvent(0, false);
        frame();
    }
}

/// Draws a frame to learn where the control `name` is ("E-Mail Documents/Test"), then clicks
/// its middle as ClickAt does. False, without clicking, when the window entered no such
/// control.
template<typename DrawFrame>
bool ClickMapped(const std::string& name, ImVec2& mouse, DrawFrame&& frame, bool moveAway = true)
{
    frame();
    auto control = uimap::Find(name);
    if (!control)
        return false;
    ClickAt(ImVec2((control->min.x + control->max.x) / 2, (control->min.y + control->max.y) / 2), mouse, frame, moveAway);
    return true;
}

/// ClickMapped with `modifier` (a Ctrl or Shift key) held down through the click; the key is
/// let go after it, in a frame of its own.
template<typename DrawFrame>
bool ClickMappedWith(const std::string& name, ui::Key modifier, ImVec2& mouse, DrawFrame&& frame)
{
    ui::AddKeyEvent(modifier, true);
    const bool clicked = ClickMapped(name, mouse, frame);
    ui::AddKeyEvent(modifier, false);
    frame();
    return clicked;
}

}
