#pragma once
// Small helpers that many windows share: a button width that fits its label, a hover tooltip,
// a menu item that can show a picture icon, a centred line of text, and today's date. They
// work on Dear ImGui's current window and style and keep no state of their own beyond the
// menu items' icon hook.

#include <imgui.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qm {

namespace ui {

/// A width for a button labelled `label` (the part before "##"): its text at the current font
/// size, rounded up, plus the frame padding on both sides; at least `minimum`.
[[nodiscard]] float ButtonWidthAtLeast(const char* label, float minimum);

/// A control holds the mouse or the keys. Pressing the mouse on a window's own background
/// makes the window's move id active while the button is held; that is no control.
[[nodiscard]] bool ControlActive();

/// The characters typed since the last frame, as UTF-8, for an editor that reads the keys
/// itself: every queued character above 31 but 127, taken only while Ctrl is up or Alt is
/// down too (so AltGr characters count and Ctrl+letter shortcuts type nothing). The queue is
/// emptied either way.
[[nodiscard]] std::string TakeTypedCharacters();

/// Dear ImGui's InputText, which the program's password fields go through: a field with
/// ImGuiInputTextFlags_Password that holds the keyboard is noted, so that what is typed into
/// it can be kept out of a recording. True as Dear ImGui's InputText answers.
bool InputText(const char* label, char* buffer, size_t size, ImGuiInputTextFlags flags = 0,
    ImGuiInputTextCallback callback = nullptr, void* userData = nullptr);
/// The UI library's id of the password field that held the keyboard in frame `frame`
/// (ImGui::GetFrameCount()); 0 when none did.
[[nodiscard]] ImGuiID PasswordFieldActiveIn(int frame);

/// Shows `text` (as it is) as a tooltip when the last item has been hovered for the tooltip
/// delay, greyed items too. Nothing for a null or empty text.
void HoverTip(const char* text);

/// The menu items' icon hook: the name of the picture icon for a menu label, or empty for none.
/// Installed while the setting colourful_icons is on; an empty function removes it.
using MenuIconLookup = std::function<std::string(std::string_view label)>;
void SetMenuIconHook(MenuIconLookup hook);
[[nodiscard]] bool HasMenuIconHook();

/// The picture icons that menu items can draw: whether the icon set has a picture of a name,
/// and drawing it as a square at a place, tinted. Given by the icon set when it is loaded.
struct IconPictures {
    std::function<bool(std::string_view name)> has;
    std::function<void(std::string_view name, ImVec2 topLeft, float size, ImVec4 tint)> draw;
};
void SetIconPictures(IconPictures pictures);
/// Draws the picture icon `name` as a square at `topLeft`, white with `alpha` times the
/// style's alpha; false (nothing drawn) when the icon set has no such picture.
bool DrawIconPicture(std::string_view name, ImVec2 topLeft, float size, float alpha);

/// A menu item: with the icon hook set, in a menu laid out downwards, and a picture for the
/// label, the picture in the icon column; otherwise `icon` (a glyph of the icon font, may be
/// null) as its icon text. True when it was chosen.
bool MenuItemWithIcon(const char* icon, const char* label, const char* shortcut = nullptr,
    bool selected = false, bool enabled = true);

/// Draws `text` centred in what is left of the content region's width (the column's or
/// table's inside one), or from the cursor when it is wider.
void CenteredText(const char* text);

}

/// Today's local date as "%Y-%m-%d" ("2025-03-07").
[[nodiscard]] std::string TodayIso();

}
