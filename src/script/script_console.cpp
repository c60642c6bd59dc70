// The script console: one Luau editor, its toolbar, the checker's findings as squiggles, and the
// Output, Problems, Variables and Call stack panes below it.
//
//   DrawScriptConsole (once a frame while open)
//   | CheckConsoleScript when asked (250 ms after a burst of typing, after a new script)
//   | the palette of the theme; the title ("Script console - name *###scriptconsole")
//   | menus, then the keys (F5, F10, F11, F9, Ctrl+S, Ctrl+O)
//   | the toolbar row (the debugger's while paused), the findings summary, the editor, the
//   |   splitter, the pane buttons and the current pane
//   | "Save changes to ...?" before unsaved text is replaced (New, Open, an example, a macro)
//
// Dialogs and runs never start inside the drawing: they are posted to the next frame.

#include "script/script_console.h"

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/theme.h"
#include "app/ui_helpers.h"
#include "foundation/files.h"
#include "platform/desktop_open.h"
#include "platform/file_dialogs.h"
#include "script/examples.h"
#include "script/plugin_folders.h"
#include "script/script_files.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

namespace qm {

namespace script {

// Built on the first call, with that call's names, and kept: later calls return the same object
// whatever they pass. Being static, it stays valid for the editor, which is given its address.
const TextEditor::Language& LuauLanguage(const std::vector<std::string>& globalNames)
{
    static const TextEditor::Language language = [&globalNames] {
        TextEditor::Language luau = TextEditor::Language::Lua();
        luau.name = "Luau";
        for (const char* keyword : { "continue", "type", "export", "typeof" })
            luau.keywords.insert(keyword);
        luau.blockStringStart = "`";
        luau.blockStringEnd = "`";
        // The engine's globals become extra names, which have a colour of their own in the
        // palette.
        for (const std::string& name : globalNames)
            luau.extraNames.insert(name);
        return luau;
    }();
    return language;
}

// The colours are matched by position alone, so their order must stay that of the editor's
// palette. A slot added or moved there has to be added or moved here as well.
const std::array<std::uint32_t, TextEditor::paletteSize>& LightConsolePalette()
{
    static const std::array<std::uint32_t, TextEditor::paletteSize> palette = {
        IM_COL32(64, 64, 64, 255),    // plain text
        IM_COL32(170, 0, 220, 255),   // keyword
        IM_COL32(65, 0, 255, 255),    // built-in name
        IM_COL32(40, 140, 90, 255),   // number
        IM_COL32(160, 32, 32, 255),   // string
        IM_COL32(0, 0, 0, 255),       // punctuation
        IM_COL32(96, 96, 64, 255),    // preprocessor line
        IM_COL32(64, 64, 64, 255),    // identifier
        IM_COL32(16, 96, 96, 255),    // extra name
        IM_COL32(35, 135, 5, 255),    // comment
        IM_COL32(255, 255, 255, 255), // editor background
        IM_COL32(0, 0, 0, 255),       // cursor
        IM_COL32(0, 0, 96, 64),       // selection
        IM_COL32(144, 144, 144, 144), // blanks, drawn spaces and tabs, scope guides
        IM_COL32(180, 180, 180, 144), // box behind matching brackets
        IM_COL32(72, 72, 72, 255),    // scope guide of the innermost pair
        IM_COL32(70, 0, 250, 255),    // bracket at level 0, 3, 6 ...
        IM_COL32(80, 160, 70, 255),   // bracket at level 1, 4, 7 ...
        IM_COL32(120, 60, 25, 255),   // bracket at level 2, 5, 8 ...
        IM_COL32(198, 8, 32, 255),    // unmatched bracket
        IM_COL32(0, 80, 80, 255),     // line number
        IM_COL32(0, 0, 0, 255),       // line number of the cursor's line
        IM_COL32(0, 0, 0, 8),         // fill of the current line
        IM_COL32(0, 0, 0, 16),        // edge of the current line
    };
    return palette;
}

// The address of a private static serves as the marker: it is never zero, no other object shares
// it, and it stays the same while the program runs. It can differ at the next start, so it must
// not be stored in a file.
std::uint64_t BreakpointMarker()
{
    static const char marker = 0;
    return reinterpret_cast<std::uintptr_t>(&marker);
}

// Errors outrank warnings: 2 errors and 3 warnings give "2 problems" and kind 1, and the warnings
// go unmentioned. DrawConsoleBody picks the colour by `kind`: 1 red, 2 orange, 0 greyed.
std::string FindingsSummary(const std::vector<Finding>& findings, int& kind)
{
    int errors = 0;
    int warnings = 0;
    for (const Finding& finding : findings)
        (finding.error ? errors : warnings) += 1;
    char text[64];
    if (errors > 0) {
        kind = 1;
        std::snprintf(text, sizeof text, "%d problem%s", errors, errors == 1 ? "" : "s");
    } else if (warnings > 0) {
        kind = 2;
        std::snprintf(text, sizeof text, "%d warning%s", warnings, warnings == 1 ? "" : "s");
    } else {
        kind = 0;
        std::snprintf(text, sizeof text, "No problems found");
    }
    return text;
}

// Compares the root of the focused window, so the editor and the panes, which are child windows,
// count as the console. It answers false when there is no ImGui context or the console has not
// been drawn yet.
bool ConsoleHasFocus()
{
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context || !context->NavWindow)
        return false;
    // ImGui takes only the part from ### on as the window's identity, so this finds the console
    // whatever script name its title shows.
    ImGuiWindow* console = ImGui::FindWindowByName("###scriptconsole");
    return console && context->NavWindow->RootWindow == console;
}

}

namespace {

// OpenPopup and BeginPopupModal must be given the same name, or the question would never appear.
const char* const kSavePopup = "Save changes?###consolesave";

ImVec4 Colour(float r, float g, float b, float a = 1.0f)
{
    return ImVec4(r, g, b, a);
}

}

// The file name without its folder and last extension: marks.luau gives "marks". A script without
// a path is "untitled", which also serves as the suggested name when it is first saved.
std::string App::ConsoleScriptName() const
{
    if (!scriptConsole || scriptConsole->path.empty())
        return "untitled";
    return std::filesystem::u8path(scriptConsole->path).stem().string();
}

// Asked in each frame for the title's star, so the answer is remembered. The method is const but
// updates the remembered values, which belong to the shared console state.
bool App::ConsoleScriptChanged() const
{
    if (!scriptConsole || !scriptConsole->editor)
        return false;
    ScriptConsoleState& c = *scriptConsole;
    // The text is compared only when the editor's history moved since the last look.
    const std::uint64_t version = c.editor->transactions().version;
    // The version moves with edits and the generation with a load or a save. Both are needed:
    // after a save the text has not moved, but what it is compared with has.
    if (version != c.comparedVersion || c.savedGeneration != c.comparedGeneration) {
        c.comparedVersion = version;
        c.comparedGeneration = c.savedGeneration;
        c.changed = c.editor->getText() != c.savedText;
    }
    return c.changed;
}

// The first call builds the console and loads a script. Later calls only show and focus it, so the
// text, the path and the undo history last while the console is closed.
void App::OpenScriptConsole()
{
    if (!scriptConsole)
        scriptConsole = std::make_shared<ScriptConsoleState>();
    ScriptConsoleState& c = *scriptConsole;
    c.open = true;
    c.focusRequest = true;
    if (c.editor)
        return;
    c.editor = std::make_shared<TextEditor>();
    TextEditor& editor = *c.editor;
    // Without an engine the names are empty and only the language's own words are coloured.
    editor.setLanguage(&script::LuauLanguage(scriptEngine ? scriptEngine->GlobalNames() : std::vector<std::string>()));
    editor.setTabSize(4);
    editor.setInsertSpaces(true);
    editor.autoClosePairs = false;
    editor.showScrollbarMarkers = true;
    editor.showSpaces = false;
    editor.showTabs = false;
    editor.showPanIndicator = false;
    editor.setWordWrap(settings.script_word_wrap);
    editor.decoratorWidth = 2;
    // The editor calls back for each gutter cell it draws, and the breakpoints are drawn there.
    editor.decorator = [this](const TextEditor::Decorator& cell) {
        DrawBreakpointGutter(cell.line, cell.width, cell.height, cell.userValue);
    };
    editor.textChangedDelay = 250;
    // Only leaves a request. The check itself runs at the start of the next DrawScriptConsole,
    // outside the editor's own callback.
    editor.textChanged = [this] {
        if (scriptConsole)
            scriptConsole->checkRequest = true;
    };
    // Completion and hover help (script_completion.cpp). The popup is also asked about in
    // strings, since report.on(" takes an event name; the callback keeps it shut elsewhere in
    // a string.
    TextEditor::AutoCompleteConfig completion;
    completion.inStrings = true;
    completion.callback = [this](TextEditor::AutoCompleteState& state) { ScriptAutocomplete(&state); };
    editor.setAutoCompleteConfig(&completion);
    editor.hoverPopup = [this](const TextEditor::PopupData& data) { ScriptHoverPopup(data); };
    // The editor's own palette is kept now, because the light theme writes over it and a later
    // change to the dark theme needs it back.
    c.darkPalette = editor.palette();

    std::string text;
    // A last script that can't be read any more is passed over without a message, and the first
    // example takes its place.
    if (!settings.last_script.empty() && ReadFile(std::filesystem::u8path(settings.last_script), text)) {
        SetConsoleScript(text, settings.last_script);
        return;
    }
    const auto& examples = script::ExampleScripts();
    // The empty path marks the example as unsaved work, so that saving it asks for a file.
    SetConsoleScript(examples.empty() ? std::string() : examples.front().code, "");
}

// Replaces the text at once, unsaved changes included, so callers that might lose work go through
// ReplaceConsoleScript. An empty path makes the script "untitled".
void App::SetConsoleScript(const std::string& text, const std::string& path)
{
    if (!scriptConsole || !scriptConsole->editor)
        return;
    ScriptConsoleState& c = *scriptConsole;
    TextEditor& editor = *c.editor;
    editor.setText(text);
    c.path = path;
    // What the editor holds (carriage returns dropped): a file read in is not changed by
    // being read.
    c.savedText = editor.getText();
    // Makes ConsoleScriptChanged compare again, now against the new saved text.
    ++c.savedGeneration;
    c.checkRequest = true;
    editor.focusRequest = true;
}

// Runs `replace` at once when there is nothing to lose. Otherwise it is set aside and
// DrawConsoleQuestion asks; it then runs after Save or Don't save, or not at all after Cancel. A
// second request made while one waits takes its place.
void App::ReplaceConsoleScript(std::function<void()> replace)
{
    if (!scriptConsole || !ConsoleScriptChanged()) {
        replace();
        return;
    }
    scriptConsole->pendingReplace = std::move(replace);
    scriptConsole->askToSave = true;
}

// Returns true only when the text has reached the file. The Save button of the question and
// ReloadConsolePlugin go on only then, so a cancelled dialog or a failed write stops what was to
// follow.
bool App::SaveConsoleScript(bool saveAs)
{
    if (!scriptConsole || !scriptConsole->editor)
        return false;
    ScriptConsoleState& c = *scriptConsole;
    std::string path = c.path;
    if (saveAs || path.empty()) {
        // A new script is suggested as untitled.luau in the scripts folder, and "Save as" on
        // marks.lua suggests marks.luau there.
        const std::string suggested = (script::ScriptsFolder() / (ConsoleScriptName() + ".luau")).string();
        path = platform::ChooseSaveFile("Save the script", suggested, "Luau scripts", "luau");
        if (path.empty())
            return false;
    }
    // Taken once, so that what is written and what is remembered as saved are the same text.
    const std::string text = c.editor->getText();
    if (!WriteFileAtomic(std::filesystem::u8path(path), text)) {
        ShowStatus("The script couldn't be saved there.");
        return false;
    }
    // The path changes only after the write has succeeded: a failed "Save as" leaves the console
    // on its old file, still marked as changed.
    c.path = path;
    c.savedText = text;
    ++c.savedGeneration;
    settings.last_script = path;
    SaveSettings();
    ShowStatus("Saved " + ConsoleScriptName() + ".");
    return true;
}

// Asks nothing about unsaved text itself, so the menu and Ctrl+O wrap it in ReplaceConsoleScript.
void App::OpenConsoleScript()
{
    if (!scriptConsole || !scriptConsole->editor)
        return;
    const std::string path = platform::ChooseOpenFile("Open a script", "Luau scripts", "luau;lua");
    if (path.empty())
        return;
    // The file is read into a local text first, so one that can't be read leaves the editor and
    // the path as they were.
    std::string text;
    if (!ReadFile(std::filesystem::u8path(path), text)) {
        ShowStatus("That script couldn't be opened.");
        return;
    }
    SetConsoleScript(text, path);
    settings.last_script = path;
    SaveSettings();
}

// Runs the checker over the whole text and replaces both the findings and the squiggles, so the
// Problems pane and the editor show the same list.
void App::CheckConsoleScript()
{
    if (!scriptConsole)
        return;
    ScriptConsoleState& c = *scriptConsole;
    // Cleared before the early return, so that a console without an engine doesn't keep the
    // request open in each frame.
    c.checkRequest = false;
    if (!c.editor || !scriptEngine)
        return;
    TextEditor& editor = *c.editor;
    script::CheckNames names = script::MakeCheckNames(*scriptEngine);
    // The checker is told when the text belongs to a plug-in.
    names.pluginMode = !ConsolePluginId().empty();
    c.findings = script::CheckScript(editor.getText(), names);
    editor.clearSquiggles();
    for (const script::Finding& finding : c.findings) {
        // A finding counts lines from 1 and the editor from 0. The lower limit matters because the
        // editor's line is unsigned: 0 - 1 would become a huge line number.
        const std::uint64_t line = std::uint64_t(std::max(finding.line - 1, 0));
        const std::int32_t column = std::max(finding.column, 0);
        // A squiggle is at least one column wide: a finding from column 4 to 4 is drawn from 4 to
        // 5.
        const std::int32_t end = std::max(column + 1, finding.endColumn);
        editor.addSquiggle({ line, std::uint64_t(column) }, { line, std::uint64_t(end) },
            finding.error ? IM_COL32(230, 60, 60, 255) : IM_COL32(240, 160, 30, 255), finding.message,
            TextEditor::SquiggleStyle::Wave);
    }
}

// Saves first so that the file holds the text on the screen when the plug-in is reloaded. If the
// save fails or is cancelled, the reload is left out.
void App::ReloadConsolePlugin(const std::string& id)
{
    if (!SaveConsoleScript(false))
        return;
    ReloadPlugin(id);
}

// Called once a frame. A closed console skips its window but still reaches DrawConsoleQuestion, so
// a question about unsaved text can appear and be answered.
void App::DrawScriptConsole()
{
    if (!scriptConsole || !scriptConsole->editor)
        return;
    ScriptConsoleState& c = *scriptConsole;
    TextEditor& editor = *c.editor;
    if (c.open) {
        if (c.checkRequest)
            CheckConsoleScript();
        const int dark = ui::darkTheme ? 1 : 0;
        // The palette is copied only when the theme differs from the one applied last, not in each
        // frame.
        if (dark != c.appliedDark) {
            editor.palette() = dark ? c.darkPalette : script::LightConsolePalette();
            editor.updatePalette(ImGui::GetStyle().Alpha);
            c.appliedDark = dark;
        }
        const std::string plugin = ConsolePluginId();
        // The ### part is the window's identity, so the star and the script name can change
        // without ImGui taking it for a new window and losing its place and focus.
        const std::string title = "Script console - " + (plugin.empty() ? ConsoleScriptName() : "plugin " + plugin) +
            (ConsoleScriptChanged() ? " *" : "") + "###scriptconsole";
        const float scale = host ? host->DpiScale() : 1.0f;
        ImGui::SetNextWindowSize(ImVec2(900 * scale, 640 * scale), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSizeConstraints(ImVec2(480 * scale, 320 * scale), ImVec2(FLT_MAX, FLT_MAX));
        // A single request: asking in each frame would take the focus from other windows for as
        // long as the console is open.
        if (c.focusRequest) {
            ImGui::SetNextWindowFocus();
            c.focusRequest = false;
        }
        bool open = true;
        if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_MenuBar))
            DrawConsoleBody(scale);
        // ImGui wants End after each Begin, even when Begin answers false for a collapsed window.
        ImGui::End();
        // The close box only hides the console; the state and any unsaved text stay for the next
        // OpenScriptConsole.
        if (!open)
            c.open = false;
    }
    DrawConsoleQuestion();
}

// Draws from top to bottom, each part taking what height the ones above have left, so the order of
// the calls is the layout. The state is read once at the top, and the menus, keys and toolbar work
// from the same values.
void App::DrawConsoleBody(float scale)
{
    ScriptConsoleState& c = *scriptConsole;
    TextEditor& editor = *c.editor;
    script::Engine* engine = scriptEngine.get();
    const bool paused = engine && engine->Paused();
    // A missing engine counts as busy, which greys out Run and Debug.
    const bool busy = !engine || engine->Running() || engine->Debugging();
    // A paused script is still being debugged and so may count as busy, yet F5 must be able to
    // continue it; hence the separate test.
    const bool canRun = paused || !busy;

    DrawConsoleMenus(canRun, paused);

    // The keys, once a press each.
    const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    const ImGuiIO& io = ImGui::GetIO();
    // While a script is paused the debugger's keys work wherever the focus is. The breakpoint,
    // save and open keys below need the focus here.
    if (focused || paused) {
        if (ui::IsKeyPressed(ui::Key::F5, false)) {
            if (io.KeyShift)
                StopPausedScript();
            else if (canRun)
                RunConsoleScript();
        }
        if (ui::IsKeyPressed(ui::Key::F10, false))
            StepConsoleScript(script::Step::Over);
        if (ui::IsKeyPressed(ui::Key::F11, false))
            StepConsoleScript(io.KeyShift ? script::Step::Out : script::Step::Into);
    }
    if (focused) {
        if (ui::IsKeyPressed(ui::Key::F9, false)) {
            const TextEditor::Cursor& main = editor.cursors().main();
            ToggleBreakpoint(std::int64_t(main.caret.line));
        }
        // Only Ctrl alone will do, so that Ctrl+Shift+S or Ctrl+Alt+O are not taken for these two.
        const bool ctrlOnly = io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper;
        if (ctrlOnly && ui::IsKeyPressed(ui::Key::S, false))
            Post([this] { SaveConsoleScript(false); });
        if (ctrlOnly && ui::IsKeyPressed(ui::Key::O, false))
            Post([this] { ReplaceConsoleScript([this] { OpenConsoleScript(); }); });
    }

    // The toolbar row.
    if (paused) {
        DrawDebuggerRow();
    } else {
        ImGui::BeginDisabled(busy);
        if (ImGui::Button("Run  (F5)"))
            RunConsoleScript();
        ImGui::SameLine();
        if (ImGui::Button("Debug (F10)"))
            StepConsoleScript(script::Step::Over);
        // Ends the greying before the tooltip, which belongs to the Debug button, the last item
        // drawn.
        ImGui::EndDisabled();
        ui::SetItemTooltip("Starts at the first line and stops there: step through with F10 (over) and F11 (into).");
    }
    ImGui::SameLine();
    int kind = 0;
    const std::string summary = script::FindingsSummary(c.findings, kind);
    if (kind == 1)
        ImGui::TextColored(Colour(0.9f, 0.25f, 0.25f), "%s", summary.c_str());
    else if (kind == 2)
        ImGui::TextColored(Colour(0.9f, 0.6f, 0.1f), "%s", summary.c_str());
    else
        ImGui::TextDisabled("%s", summary.c_str());
    ImGui::SameLine(0, 0);
    const TextEditor::Cursor& main = editor.cursors().main();
    // The caret counts from 0 and people count from 1.
    ImGui::TextDisabled("   Line %d, column %d", int(main.caret.line + 1), int(main.caret.column + 1));

    // The editor, between 80 pixels and 90 above the bottom.
    const float left = ImGui::GetContentRegionAvail().y;
    const float lowest = 80 * scale;
    // With 700 pixels left at scale 1 the editor may take 80 to 610. With only 150 left, 150 - 90
    // is 60, so the upper limit is raised to 80: std::clamp needs its limits in order.
    const float highest = std::max(left - 90 * scale, lowest);
    // Zero or less means that no height has been chosen yet: the editor starts with 68% of the
    // room, 476 of 700 pixels.
    if (c.editorHeight <= 0)
        c.editorHeight = 0.68f * left;
    // Clamped in each frame, so a window made smaller pulls the editor in with it.
    c.editorHeight = std::clamp(c.editorHeight, lowest, highest);
    // Falls back to the current font when there is no code font, so that the pop below always has
    // its push.
    ImGui::PushFont(uiFonts.code ? uiFonts.code : ImGui::GetFont());
    editor.render("##luau", ImGui::GetContentRegionAvail().x, c.editorHeight, true);
    ImGui::PopFont();

    // The splitter.
    ImGui::InvisibleButton("##split", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 6 * scale));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive())
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    // The editor is already drawn, so the dragged height shows from the next frame on.
    if (ImGui::IsItemActive())
        c.editorHeight = std::clamp(c.editorHeight + io.MouseDelta.y, lowest, highest);

    // The panes.
    if (c.paneRequest != -1) {
        c.pane = c.paneRequest;
        c.paneRequest = -1;
    }
    // The ### part keeps the button's identity while the count changes; otherwise a press would be
    // lost when a check finished before the mouse was released.
    const std::string problems = "Problems (" + std::to_string(c.findings.size()) + ")###problems";
    const char* const labels[] = { "Output", problems.c_str(), "Variables", "Call stack" };
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            ImGui::SameLine();
        // Remembered before the button is drawn: a click changes c.pane, and the colour must be
        // popped exactly when it was pushed.
        const bool current = c.pane == i;
        if (current) {
            const auto& accent = ui::accentColour;
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(accent[0], accent[1], accent[2], 0.35f));
        }
        if (ImGui::Button(labels[i]))
            c.pane = i;
        if (current)
            ImGui::PopStyleColor();
    }
    if (c.pane == 0) {
        const float clearWidth = ImGui::CalcTextSize("Clear").x + ImGui::GetStyle().FramePadding.x * 2;
        // Puts the button at the right edge, but never to the left of where the row has got to, so
        // it can't cover the pane buttons.
        ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - clearWidth, ImGui::GetCursorPosX()));
        if (ImGui::Button("Clear"))
            scriptOutput.clear();
        ImGui::BeginChild("##output", ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
        ImGui::PushFont(uiFonts.code ? uiFonts.code : ImGui::GetFont());
        // Only the lines in view are drawn, which keeps a long output quick. The clipper reckons
        // with rows of equal height, so an entry should be a single line.
        ImGuiListClipper clipper;
        clipper.Begin(int(scriptOutput.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const std::string& line = scriptOutput[size_t(i)];
                // rfind with position 0 tests only the start of the line. Lines that begin with ">
                // " are greyed.
                if (line.rfind("> ", 0) == 0)
                    ImGui::TextDisabled("%s", line.c_str());
                else
                    ImGui::TextUnformatted(line.c_str(), line.c_str() + line.size());
            }
        }
        ImGui::PopFont();
        // Done after the lines, when the end of the list is where the cursor stands, and only once
        // per request, so that the user can scroll back up.
        if (scriptOutputToEnd) {
            ImGui::SetScrollHereY(1.0f);
            scriptOutputToEnd = false;
        }
        ImGui::EndChild();
    } else if (c.pane == 1) {
        ImGui::BeginChild("##problems", ImVec2(0, 0), true);
        if (c.findings.empty())
            ImGui::TextDisabled("Nothing found. The checker looks for mistakes as you type.");
        // The choice is only noted in the loop and acted on after the child window has ended.
        int chosen = -1;
        for (size_t i = 0; i < c.findings.size(); ++i) {
            const script::Finding& finding = c.findings[i];
            ImGui::PushStyleColor(ImGuiCol_Text, finding.error ? Colour(0.9f, 0.3f, 0.3f) : Colour(0.9f, 0.6f, 0.1f));
            // The text from ## on is not shown; it gives two findings with the same line and
            // message separate identities.
            const std::string row = "Line " + std::to_string(finding.line) + ": " + finding.message + "##p" + std::to_string(i);
            if (ImGui::Selectable(row.c_str()))
                chosen = int(i);
            ImGui::PopStyleColor();
        }
        ImGui::EndChild();
        if (chosen >= 0) {
            const script::Finding& finding = c.findings[size_t(chosen)];
            // The same shift as for the squiggles in CheckConsoleScript, so the caret lands where
            // the squiggle starts.
            editor.setCursorPosition({ std::uint64_t(std::max(finding.line - 1, 0)), std::uint64_t(std::max(finding.column, 0)) });
            editor.focusRequest = true;
        }
    } else {
        DrawDebugPane(c.pane);
    }
}

// Takes canRun and paused from DrawConsoleBody, so that the menu, the keys and the toolbar agree
// within a frame. When BeginMenuBar answers false nothing is drawn, and EndMenuBar must not be
// called either.
void App::DrawConsoleMenus(bool canRun, bool paused)
{
    ScriptConsoleState& c = *scriptConsole;
    TextEditor& editor = *c.editor;
    if (!ImGui::BeginMenuBar())
        return;
    if (ImGui::BeginMenu("File")) {
        // Needs no Post here: emptying the editor opens no dialog, and if there is unsaved text
        // the question is drawn later.
        if (ImGui::MenuItem("New"))
            ReplaceConsoleScript([this] { SetConsoleScript("", ""); });
        if (ImGui::MenuItem("Open...", "Ctrl+O"))
            Post([this] { ReplaceConsoleScript([this] { OpenConsoleScript(); }); });
        if (ImGui::MenuItem("Save", "Ctrl+S"))
            Post([this] { SaveConsoleScript(false); });
        if (ImGui::MenuItem("Save as..."))
            Post([this] { SaveConsoleScript(true); });
        ImGui::Separator();
        if (ImGui::BeginMenu("Examples")) {
            const auto& examples = script::ExampleScripts();
            // The categories in the order in which they first appear among the examples, each
            // once, so the order of the examples decides that of the menu.
            std::vector<std::string> categories;
            for (const script::ExampleScript& example : examples) {
                if (std::find(categories.begin(), categories.end(), example.category) == categories.end())
                    categories.push_back(example.category);
            }
            for (const std::string& category : categories) {
                ui::SeparatorText(category.c_str());
                for (size_t i = 0; i < examples.size(); ++i) {
                    const script::ExampleScript& example = examples[i];
                    if (example.category != category)
                        continue;
                    // The index serves as identity, so that examples with equal titles stay
                    // separate items.
                    ImGui::PushID(int(i));
                    if (ImGui::MenuItem(example.title.c_str())) {
                        // The lambda carries its own copy of the code, since it may run frames
                        // later, when the question has been answered.
                        const std::string code = example.code;
                        ReplaceConsoleScript([this, code] { SetConsoleScript(code, ""); });
                    }
                    if (!example.description.empty())
                        ui::SetItemTooltip("%s", example.description.c_str());
                    ImGui::PopID();
                }
            }
            ImGui::EndMenu();
        }
        if (ImGui::MenuItem("Open the scripts folder")) {
            outputOpenedPath = script::ScriptsFolder().string();
            outputOpening = platform::OpenWithDesktop(outputOpenedPath);
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Edit")) {
        const auto& history = editor.transactions();
        // `next` is the place in the history between what can be undone and what can be redone.
        // With 5 steps and 2 undone it is 3, so both items are enabled.
        if (ImGui::MenuItem("Undo", "Ctrl+Z", false, !editor.readOnly && history.next > 0)) {
            editor.undo();
            editor.onCursorMoved();
        }
        if (ImGui::MenuItem("Redo", "Ctrl+Y", false, !editor.readOnly && history.next < history.list.size())) {
            editor.redo();
            editor.onCursorMoved();
        }
        ImGui::Separator();
        // The read-only test comes after the click, so the item isn't greyed but does nothing in a
        // read-only editor.
        if (ImGui::MenuItem("Cut", "Ctrl+X") && !editor.readOnly)
            editor.cut();
        if (ImGui::MenuItem("Copy", "Ctrl+C"))
            editor.copy();
        if (ImGui::MenuItem("Paste", "Ctrl+V") && !editor.readOnly)
            editor.paste();
        if (ImGui::MenuItem("Select all", "Ctrl+A")) {
            // Moves to the start without selecting, then to the end while extending the selection;
            // the other way round only the caret would move.
            editor.moveTo({ 0, 0 }, false);
            editor.moveToEnd(true);
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Run")) {
        if (ImGui::MenuItem(paused ? "Continue" : "Run", "F5", false, canRun))
            RunConsoleScript();
        ui::SetItemTooltip("Runs the script (under the debugger when it has breakpoints). Everything it changes is one "
                           "undo step;\nEscape stops it.");
        if (ImGui::MenuItem("Step over", "F10", false, canRun))
            StepConsoleScript(script::Step::Over);
        if (ImGui::MenuItem("Step into", "F11", false, canRun))
            StepConsoleScript(script::Step::Into);
        if (ImGui::MenuItem("Step out", "Shift+F11", false, paused))
            StepConsoleScript(script::Step::Out);
        if (ImGui::MenuItem("Stop", "Shift+F5", false, paused))
            StopPausedScript();
        bool left = false;
        if (scriptEngine) {
            // Only owners whose name starts with "script:" count, so what a plug-in has running
            // under another name doesn't enable the item.
            for (const std::string& owner : scriptEngine->LiveOwners())
                left = left || owner.rfind("script:", 0) == 0;
        }
        if (ImGui::MenuItem("Stop what scripts left running", nullptr, false, left))
            RunCommand("script.stop", {});
        ui::SetItemTooltip("Event handlers (report.on) and tasks (report.spawn) keep going after a script ends, until "
                           "stopped.");
        ImGui::Separator();
        if (ImGui::MenuItem("Toggle breakpoint", "F9"))
            ToggleBreakpoint(std::int64_t(editor.cursors().main().caret.line));
        if (ImGui::MenuItem("Clear all breakpoints")) {
            if (scriptEngine)
                scriptEngine->ClearBreakpoints();
            SyncBreakpoints();
        }
        ImGui::TextDisabled("F6 pauses a script that's running under the debugger.");
        ImGui::Separator();
        if (ImGui::MenuItem("Check now"))
            CheckConsoleScript();
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Options")) {
        // The tick shows the saved setting, and the item is greyed where native code is not
        // supported.
        if (ImGui::MenuItem("Native code", nullptr, settings.script_native, script::NativeSupported())) {
            // A script paused under the debugger ends first: the reset takes its state away.
            StopPausedScript();
            settings.script_native = !settings.script_native;
            SaveSettings();
            // The engine is switched and reset only when nothing runs in it. Otherwise just the
            // setting changes, and the engine and the plug-in entries are left as they are.
            if (scriptEngine && !scriptEngine->Running()) {
                scriptEngine->native = settings.script_native;
                scriptEngine->Reset();
                pluginEntries.clear(); // the reset dropped every plug-in
            }
        }
        ui::SetItemTooltip("Compile scripts to machine code: much faster loops.");
        if (ImGui::MenuItem("Word wrap", nullptr, settings.script_word_wrap)) {
            settings.script_word_wrap = !settings.script_word_wrap;
            SaveSettings();
            // The open editor is told directly; a new one takes the setting in OpenScriptConsole.
            editor.setWordWrap(settings.script_word_wrap);
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Help")) {
        if (ImGui::MenuItem("Save the scripting reference..."))
            Post([this] { SaveScriptingReference(); });
        ui::SetItemTooltip("Every command and helper, the Luau libraries and the examples, written from this version of "
                           "the program\n(and commands.json beside it, for AI tools).");
        // The version line speaks of native code only when the engine uses it and the machine
        // supports it.
        const bool native = scriptEngine && scriptEngine->native && script::NativeSupported();
        ImGui::TextDisabled("%s", script::VersionText(native).c_str());
        ImGui::EndMenu();
    }
    ImGui::EndMenuBar();
}

// Turns ReplaceConsoleScript's request into a modal question and carries out the answer. It is
// drawn outside the console's window, so opening and beginning the popup happen at the same level,
// which ImGui needs in order to match them.
void App::DrawConsoleQuestion()
{
    ScriptConsoleState& c = *scriptConsole;
    // The popup is opened once per request; from then on ImGui keeps it open until it is closed
    // below.
    if (c.askToSave) {
        ImGui::OpenPopup(kSavePopup);
        c.askToSave = false;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kSavePopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    const std::string question = "Save changes to " + ConsoleScriptName() + "?";
    ImGui::TextUnformatted(question.c_str());
    ImGui::Spacing();
    // Stays empty until Save or Don't save is pressed, so below it also tells whether there is
    // anything to carry out.
    std::function<void()> replace;
    if (ImGui::Button("Save")) {
        // Captures a copy of the waiting action, because c.pendingReplace is emptied below before
        // this runs. If the save fails or its dialog is cancelled, the action is dropped and the
        // text stays in the editor.
        replace = [this, pending = c.pendingReplace] {
            if (SaveConsoleScript(false) && pending)
                pending();
        };
    }
    ImGui::SameLine();
    if (ImGui::Button("Don't save"))
        replace = c.pendingReplace;
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel") || ui::IsKeyPressed(ui::Key::Escape, false);
    // Each of the three answers ends the question and forgets the waiting action, so that an old
    // one can't run after a later question.
    if (replace || cancel) {
        c.pendingReplace = nullptr;
        ImGui::CloseCurrentPopup();
    }
    // Must be reached whenever BeginPopupModal has answered true, so there is no early return
    // between the two.
    ImGui::EndPopup();
    // Outside the drawing: saving may open a dialog.
    if (replace)
        Post(std::move(replace));
}

}
