#pragma once
// A headless UI library context for a benchmark's frames: the display's size, a 60 Hz frame
// time, no settings file, and the font atlas built as the back-end would build it.

#include <imgui.h>

namespace qm::bench {

inline void StartHeadlessImGui(float width, float height)
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int atlasWidth = 0;
    int atlasHeight = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &atlasWidth, &atlasHeight);
}

}
