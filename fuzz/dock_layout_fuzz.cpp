// layout.ini as hostile bytes, read as the program reads it: the UI library's ini reader with
// the dock layer's handler installed. Whatever it keeps is written, and reading and writing
// that again gives the same text; the main window's arrangement, when one reads, is a whole
// tree whose ratios stay inside their bounds.
#include "app/dock_layout.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "dock layout fuzz: %s\n", what);
        std::abort();
    }
}

static void CheckTree(const qm::dock::Node& node, int depth)
{
    Check(depth < 1000, "a tree deeper than its lines");
    if (node.split) {
        Check(node.first && node.second, "a split without both sides");
        Check(node.ratio >= 0.02f && node.ratio <= 0.98f, "a ratio out of bounds");
        CheckTree(*node.first, depth + 1);
        CheckTree(*node.second, depth + 1);
        return;
    }
    Check(!node.first && !node.second, "a group with children");
    Check(node.panels.empty() || (node.selected >= 0 && node.selected < int(node.panels.size())),
        "a selected tab outside its group");
    for (const std::string& panel : node.panels) {
        for (char c : panel)
            Check((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.',
                "a panel id with a foreign character");
    }
}

static std::string Saved()
{
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    return std::string(text, size);
}

static void Load(const std::string& text)
{
    ImGui::ClearIniSettings();
    ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One context and layer for the run, as the program has one for its life.
    static qm::ui::DockLayer* layer = [] {
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        auto* made = new qm::ui::DockLayer();
        made->Install();
        return made;
    }();

    Load(std::string(reinterpret_cast<const char*>(data), size));
    if (qm::dock::Node* main = layer->Space("MainDock"))
        CheckTree(*main, 0);
    const std::string written = Saved();
    Load(written);
    Check(Saved() == written, "writing it again differs");
    return 0;
}
