#pragma once
// The script console's state, held by the program object for the whole run: its editor (made on
// the first opening and kept, so closing the window keeps the text), the file, the checker's
// findings, the panes, the debugger's view of a paused script, and the question asked before
// unsaved text is replaced.

#include "editor/text_editor.h"
#include "script/checker.h"
#include "script/engine.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm {

struct ScriptConsoleState {
    bool open = false;
    bool focusRequest = false; // bring the window to the front on its next frame
    bool checkRequest = false; // run the checker at the start of the next frame
    std::shared_ptr<TextEditor> editor;
    std::string path;      // UTF-8; empty for an untitled script
    std::string savedText; // as last loaded or saved
    std::uint64_t savedGeneration = 0; // counts the times savedText was set
    // The last comparison of the text with savedText, redone when either moved.
    std::uint64_t comparedVersion = ~std::uint64_t(0);
    std::uint64_t comparedGeneration = ~std::uint64_t(0);
    bool changed = false;
    std::vector<script::Finding> findings;
    int paneRequest = -1; // -1 none, else the pane to show next
    int pane = 0;         // 0 Output, 1 Problems, 2 Variables, 3 Call stack
    float editorHeight = 0; // pixels; 0 until the first frame computes it
    int appliedDark = -1;   // the theme darkness last given to the editor's palette
    std::array<std::uint32_t, TextEditor::paletteSize> darkPalette {}; // the editor's own

    // The debugger's view (emptied whenever a run ends).
    std::string debugName; // of the current or last debug run
    std::vector<script::Frame> callStack;
    int selectedFrame = 0;
    std::vector<script::Variable> locals;
    std::vector<script::Variable> globals;

    // The hover help's first line as last drawn, and the frame it was drawn in (-1 never).
    std::string hoverHeading;
    int hoverFrame = -1;

    // "Save changes to ...?": what replaces the text once the person has answered.
    std::function<void()> pendingReplace;
    bool askToSave = false; // the question is to be opened
};

namespace script {

/// The console's language: Lua's with Luau's keywords, interpolated strings between grave
/// accents, and the engine's globals as extra names. Made once, on the first call.
const TextEditor::Language& LuauLanguage(const std::vector<std::string>& globalNames);

/// The editor's palette for the light theme.
const std::array<std::uint32_t, TextEditor::paletteSize>& LightConsolePalette();

/// The one value a console line's user value holds while it has a breakpoint.
std::uint64_t BreakpointMarker();

/// Whether the console window (or a window inside it) has the keyboard focus.
bool ConsoleHasFocus();

/// "%d problem%s", "%d warning%s" or "No problems found" for a list of findings, and whether it
/// is errors (1), warnings (2) or nothing (0).
std::string FindingsSummary(const std::vector<Finding>& findings, int& kind);

}

}
