#pragma once
// A headless Dear ImGui context around one script editor, for the editor's tests: frames drawn
// with keys pressed as the GLFW back-end reports them (the compat header's named keys and
// chords), characters typed, and the mouse moved and clicked over the editor's child window.

#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "editor/marked_text.h"
#include "editor/text_editor.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

namespace {

using qm::ui::Key;
namespace Mod = qm::ui::Mod;

std::string g_clipboard;

class EditorInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.IniFilename = nullptr;
        // Keyboard navigation on, as the program has it.
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        io.SetClipboardTextFn = [](void*, char const* text) { g_clipboard = text; };
        io.GetClipboardTextFn = [](void*) { return g_clipboard.c_str(); };
        g_clipboard.clear();
        qm::test::MapKeysLikeTheBackEnd();
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        // Two frames: the first one never takes a focus request.
        editor.focusRequest = true;
        Frame();
        Frame();
    }
    void TearDown() override { ImGui::DestroyContext(m_context); }

    // One frame with `input` played before it, the editor in a window of `height` pixels.
    void Frame(std::function<void()> const& input = {})
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        if (input)
            input();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, height));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        changed = editor.render("##luau") || changed;
        ImGui::End();
        ImGui::Render();
    }
    // A chord pressed for one frame and let go in the next.
    void Press(int mods, Key key)
    {
        auto hold = [mods](bool down) {
            if (mods & Mod::Ctrl)
                qm::ui::AddKeyEvent(Key::LeftCtrl, down);
            if (mods & Mod::Shift)
                qm::ui::AddKeyEvent(Key::LeftShift, down);
            if (mods & Mod::Alt)
                qm::ui::AddKeyEvent(Key::LeftAlt, down);
            if (mods & Mod::Super)
                qm::ui::AddKeyEvent(Key::LeftSuper, down);
        };
        Frame([&] {
            hold(true);
            qm::ui::AddKeyEvent(key, true);
        });
        Frame([&] {
            qm::ui::AddKeyEvent(key, false);
            hold(false);
        });
    }
    void Type(std::u32string const& text, int mods = 0)
    {
        Frame([&] {
            io().KeyCtrl = mods & Mod::Ctrl;
            io().KeyAlt = mods & Mod::Alt;
            for (char32_t c : text)
                qm::ui::AddInputCharacter(c);
        });
        Frame([&] { io().KeyCtrl = io().KeyAlt = false; });
    }
    static ImGuiIO& io() { return ImGui::GetIO(); }
    // The screen point over the middle of the glyph at `at`, or at the middle of line `line`'s
    // number.
    ImVec2 At(DocPos at) const
    {
        auto const& v = editor.view();
        return ImVec2(v.originX + v.textStart + (float(at.column) + 0.5f) * v.glyphWidth,
            v.originY + (float(at.line) + 0.5f) * v.lineHeight);
    }
    ImVec2 LineNumber(uint64_t line) const
    {
        auto const& v = editor.view();
        return ImVec2(v.windowLeft + (v.lineNumberLeft + v.lineNumberRight) / 2, v.originY + (float(line) + 0.5f) * v.lineHeight);
    }
    void Click(ImVec2 point, int button = 0, int mods = 0)
    {
        Frame([&] {
            io().MousePos = point;
            io().KeyCtrl = mods & Mod::Ctrl;
            io().KeyShift = mods & Mod::Shift;
            io().MouseDown[button] = true;
        });
        Frame([&] {
            io().MouseDown[button] = false;
            io().KeyCtrl = io().KeyShift = false;
        });
    }
    void Drag(ImVec2 from, ImVec2 to)
    {
        Frame([&] {
            io().MousePos = from;
            io().MouseDown[0] = true;
        });
        Frame([&] { io().MousePos = to; });
        Frame([&] { io().MouseDown[0] = false; });
    }
    void Set(std::string const& marked)
    {
        Place(editor, marked);
        Frame();
    }
    std::string Shown() const { return Show(editor, const_cast<TextEditor&>(editor).cursors()); }

    ImGuiContext* m_context = nullptr;
    TextEditor editor;
    float height = 400;
    bool changed = false;
};

}
