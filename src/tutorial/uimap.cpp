#include "tutorial/uimap.h"

#include <imgui_internal.h>

namespace qm::uimap {

namespace {

bool gRecording = false;
std::vector<Control> gFrame;     // entered during the frame being drawn
std::vector<Control> gCommitted; // the last whole frame's

}

void SetRecording(bool on)
{
    gRecording = on;
    if (!on) {
        gFrame.clear();
        gCommitted.clear();
    }
}

bool IsRecording()
{
    return gRecording;
}

void AddArea(std::string_view name, ImVec2 min, ImVec2 max)
{
    if (!gRecording)
        return;
    gFrame.push_back({ std::string(name), min, max });
}

void AddLastItem(std::string_view label)
{
    if (!gRecording || !ImGui::GetCurrentContext())
        return;
    // Controls are named after the top window they are in (not a child of it); a window's
    // name ends before its "###" id, as the tutorials name windows.
    std::string_view window = ImGui::GetCurrentWindow()->RootWindow->Name;
    std::string name(window.substr(0, window.find("###")));
    name += "/";
    name += label;
    AddArea(name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

void Commit()
{
    gCommitted.swap(gFrame);
    gFrame.clear();
}

std::optional<Control> Find(std::string_view name)
{
    for (const Control& control : gCommitted) {
        if (control.name == name)
            return control;
    }
    return std::nullopt;
}

const std::vector<Control>& Controls()
{
    return gCommitted;
}

}
