// One script editor in a real window, for the editor's window tests: the program's GLFW host
// with its OpenGL back-end, its fonts and its theme, and nothing else of the program.
//
//   editor_window <state file> [options]
//     light | dark          the program's theme, and the editor palette that goes with it
//     minimap               the minimap at the right
//     text=<file>           the text to start with
//     squiggle=<l>:<c>:<l>:<c>:<message>   a wave under the text between two positions
//     marker=<line>:<tooltip>              a line marker
//
// After every frame in which the text, the cursors or the scrolling changed, the state file is
// replaced whole: "cursors" and each cursor's anchor and caret (line column line column),
// "scroll" and the scroll position in pixels, then "text" and the text. QM_FRAME_COUNT_FILE is
// honoured as the program does (the frame clock and the input event count), so the tests drive
// it with the same helpers.

#include "app/app.h"
#include "app/automation.h"
#include "app/glfw_host.h"
#include "app/start_up.h"
#include "app/theme.h"
#include "editor/text_editor.h"
#include "foundation/files.h"

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The script console's light palette (its dark one is the editor's own default).
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (a << 24) | (b << 16) | (g << 8) | r; }

void UseLightPalette(TextEditor& editor)
{
    static const uint32_t light[TextEditor::paletteSize] = {
        Rgba(64, 64, 64, 255), Rgba(170, 0, 220, 255), Rgba(65, 0, 255, 255), Rgba(40, 140, 90, 255),
        Rgba(160, 32, 32, 255), Rgba(0, 0, 0, 255), Rgba(96, 96, 64, 255), Rgba(64, 64, 64, 255),
        Rgba(16, 96, 96, 255), Rgba(32, 92, 32, 255), Rgba(255, 255, 255, 255), Rgba(0, 0, 0, 255),
        Rgba(160, 200, 255, 255), Rgba(200, 200, 200, 255), Rgba(215, 215, 215, 255), Rgba(120, 120, 120, 255),
        Rgba(0, 90, 200, 255), Rgba(150, 60, 0, 255), Rgba(140, 0, 140, 255), Rgba(200, 0, 0, 255),
        Rgba(0, 128, 128, 255), Rgba(0, 64, 64, 255), Rgba(0, 0, 0, 12), Rgba(0, 0, 0, 24),
    };
    std::copy(std::begin(light), std::end(light), editor.palette().begin());
    editor.updatePalette(2.0f);
    editor.updatePalette(1.0f);
}

std::string StateOf(TextEditor& editor)
{
    std::ostringstream out;
    out << "cursors";
    for (auto const& cursor : editor.cursors().cursors)
        out << " " << cursor.anchor.line << " " << cursor.anchor.column << " " << cursor.caret.line << " " << cursor.caret.column;
    auto const& v = editor.view();
    out << "\nscroll " << v.scrollX << " " << v.scrollY;
    // Where things are, in window pixels: the text's origin (row 0, column 0 of the content,
    // moving with scrolling), the text start, a cell, the line numbers and the minimap.
    out << "\nview " << v.originX << " " << v.originY << " " << v.textStart << " " << v.glyphWidth << " " << v.lineHeight << " "
        << v.windowLeft + v.lineNumberLeft << " " << v.windowLeft + v.lineNumberRight << " " << v.windowLeft + v.miniMapLeft << " "
        << v.windowTop << " " << v.miniMapRowHeight;
    out << "\ntext\n" << editor.getText();
    return out.str();
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: editor_window <state file> [light|dark] [minimap] [text=<file>] ...\n");
        return 2;
    }
    std::string statePath = argv[1];
    bool light = false;
    TextEditor editor;
    editor.setLanguage(&TextEditor::Language::Lua());
    std::vector<std::string> squiggles, markers;
    for (int i = 2; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "light")
            light = true;
        else if (option == "minimap")
            editor.setShowMiniMap(true);
        else if (option.rfind("text=", 0) == 0) {
            std::ifstream in(option.substr(5), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            editor.setText(text.str());
        } else if (option.rfind("squiggle=", 0) == 0)
            squiggles.push_back(option.substr(9));
        else if (option.rfind("marker=", 0) == 0)
            markers.push_back(option.substr(7));
    }
    for (std::string const& s : squiggles) {
        unsigned long long l0 = 0, c0 = 0, l1 = 0, c1 = 0;
        int used = 0;
        if (std::sscanf(s.c_str(), "%llu:%llu:%llu:%llu:%n", &l0, &c0, &l1, &c1, &used) == 4)
            editor.addSquiggle({ l0, c0 }, { l1, c1 }, 0xFF3030E0, s.substr(size_t(used)), TextEditor::SquiggleStyle::Wave);
    }
    for (std::string const& m : markers) {
        unsigned long long line = 0;
        int used = 0;
        if (std::sscanf(m.c_str(), "%llu:%n", &line, &used) == 1)
            editor.addMarker(line, 0xFF2050C0, 0x402050C0, m.substr(size_t(used)), m.substr(size_t(used)));
    }

    qm::App app;
    qm::LoadSettings(app);
    qm::GlfwHost host(app);
    std::string error;
    if (!host.StartWindowSystem(error)) {
        std::fprintf(stderr, "editor_window: %s\n", error.c_str());
        return 1;
    }
    if (host.CreateMainWindow({ 40, 40, 900, 600 }, "Script editor", error) != qm::WindowFailure::None) {
        std::fprintf(stderr, "editor_window: %s\n", error.c_str());
        return 1;
    }
    app.host = &host;
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    // Keyboard navigation on, as the program has it.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    if (!host.InitUi()) {
        std::fprintf(stderr, "editor_window: the UI back-ends didn't start\n");
        return 1;
    }
    float scale = host.DpiScale();
    qm::LoadUiFonts(app.uiFonts, scale);
    host.FontTextureChanged();
    qm::BuildThemeStyle(light ? 1 : 2, 0, qm::kBrandColour, scale, 1.0f, qm::DesktopLook {});
    if (light)
        UseLightPalette(editor);
    host.Show(false);
    qm::Automation automation;
    automation.Start();
    editor.focusRequest = true;

    std::string lastState;
    while (!host.QuitRequested()) {
        host.WaitEvents(1.0 / 30);
        automation.BeforeFrame(app, host);
        host.NewFrame();
        ImGui::NewFrame();
        ImGuiViewport const* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->Pos);
        ImGui::SetNextWindowSize(viewport->Size);
        ImGui::Begin("Script", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
        if (app.uiFonts.code)
            ImGui::PushFont(app.uiFonts.code);
        editor.render("##luau", 0, 0, true);
        if (app.uiFonts.code)
            ImGui::PopFont();
        ImGui::End();
        ImGui::Render();
        float clear[4] = { 0, 0, 0, 1 };
        host.RenderPresent(clear);
        ++app.frameCount;
        // The state before the frame count, so that a test that has seen a frame sees its state.
        std::string state = StateOf(editor);
        if (state != lastState && qm::WriteFileAtomic(statePath, state))
            lastState = state;
        automation.AfterFrame(app, host);
    }
    host.ShutdownUi();
    ImGui::DestroyContext();
    host.Destroy();
    return 0;
}
