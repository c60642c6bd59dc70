#pragma once
// Pieces of the main window's menus (menus.cpp, toolbar.cpp) that tests reach on their own.

#include <string>

namespace qm {

class App;

/// A Text size item's label: the scale times 100, rounded, and "%" ("125%").
[[nodiscard]] std::string TextSizeLabel(float scale);
/// A Text size item is checked: the setting lies within 0.01 of its value.
[[nodiscard]] bool TextSizeChecked(float setting, float value);

/// A shortcut of the main window whose key the UI library's keyboard navigation also reads
/// (Ctrl+Page Down) is held down now. The frame turns that navigation off for the frame,
/// before the library's own frame starts, so that the keys reach the program's shortcut only.
[[nodiscard]] bool ShortcutHoldsNavigationKey();

/// The Backups menu below its PDF items, and the Help menu; drawn by the toolbar.
void DrawBackupsMenu(App& app);
void DrawHelpMenu(App& app);

/// The commands whose names start with `prefix` ("print.") as menu items with `icon`, in
/// registry order, greyed with their reason when they can't run.
void DrawCommandMenuItems(App& app, const char* prefix, const char* icon);

}
