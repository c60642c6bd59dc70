// The "Import GDPR data" window: the file loaded, its counts and notes in the log, the
// confirmation, and the import's progress; the import itself is admin/gdpr_import.cpp.

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <string>

namespace qm {

namespace {

// The log box (UI thread only): its widget, the log as it shows it (wrapped to its width,
// made again only when the log or the width changes: a large school's import logs a line for
// every text), and the log's change count and the width it was made for. The text, and the
// copy the UI library makes of it while the box has the focus, hold new teachers' passwords:
// both are wiped once the log changes or goes.
ImGuiID logBoxId = 0;
std::string logBoxText;
std::uint64_t logBoxChanges = 0;
float logBoxWidth = -1.0f;
int logBoxScrollFrames = 0;

void ForgetLogBoxCache()
{
    WipeText(logBoxText);
    logBoxText.shrink_to_fit();
    logBoxWidth = -1.0f;
}

// Overwrites the UI library's copy of the log box's text, and lets the box go, when it has one.
void ForgetLogBoxText()
{
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context || logBoxId == 0)
        return;
    ImGuiInputTextState& edit = context->InputTextState;
    if (edit.ID != logBoxId)
        return;
    if (context->ActiveId == logBoxId)
        ImGui::ClearActiveID();
    WipeBytes(edit.TextW.Data, size_t(edit.TextW.Capacity) * sizeof(ImWchar));
    WipeBytes(edit.TextA.Data, size_t(edit.TextA.Capacity));
    WipeBytes(edit.InitialTextA.Data, size_t(edit.InitialTextA.Capacity));
    edit.ClearFreeMemory();
    edit.CurLenW = edit.CurLenA = 0;
    edit.ID = 0;
}

// The log's lines as one text, each wrapped at spaces to `width` pixels; a wrapped line's
// later parts are indented two spaces more than the line.
void AppendWrapped(std::string& out, const std::string& line, float width)
{
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const size_t indent = std::min(line.find_first_not_of(' '), line.size());
    const float continued = width - font->CalcTextSizeA(size, FLT_MAX, 0.0f, "  ").x
        - font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.c_str(), line.c_str() + indent).x;
    const char* at = line.c_str();
    const char* end = at + line.size();
    bool first = true;
    while (true) {
        if (!first)
            out.append(indent + 2, ' ');
        const float room = std::max(first ? width : continued, 1.0f);
        const char* cut = at >= end ? end : font->CalcWordWrapPositionA(size / font->FontSize, at, end, room);
        if (cut == at && at < end) {
            // A character wider than the room still goes, whole.
            unsigned int character = 0;
            cut = at + std::max(1, ImTextCharFromUtf8(&character, at, end));
        }
        out.append(at, cut);
        at = cut;
        while (at < end && *at == ' ')
            ++at;
        first = false;
        if (at >= end)
            break;
        out.push_back('\n');
    }
}

}

void App::DrawGdprImportWindow()
{
    GdprImportState& state = gdprImport;
    // The log box's text and the UI library's copy of it go with the log; the copy also
    // whenever the log grows under a box that has the focus (it would be out of date).
    if (!state.open || state.log.empty() || state.log.Changes() != logBoxChanges)
        ForgetLogBoxText();
    if (!state.open || state.log.empty())
        ForgetLogBoxCache();
    if (!state.open)
        return;
    // The administrator of a school on the server alone (IsAdministrator is false in the
    // demonstration school).
    if (!IsAdministrator()) {
        if (!state.running)
            state.open = false;
        return;
    }
    const float scale = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttonWidth = 110.0f * scale;
    const float loadWidth = 1.3f * buttonWidth;

    ButtonBar bar { ButtonsWidth(loadWidth + buttonWidth, 2), buttonWidth };
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(viewport->WorkSize.x * 0.95f, 820.0f * scale),
                                 std::min(viewport->WorkSize.y * 0.92f, 600.0f * scale)),
        ImGuiCond_Appearing);
    bar.MinWindowSize(400.0f * scale, 420.0f * scale);
    bool open = true;
    const bool shown = ImGui::Begin("Import GDPR data###gdprimport", state.running ? nullptr : &open,
        ImGuiWindowFlags_NoCollapse);
    if (!shown) {
        ImGui::End();
        state.open = open || state.running;
        return;
    }
    DrawBanner("gdprbackup", "Import GDPR data");
    ImGui::TextWrapped("Brings a school's .gdpr export into this school: subjects, pictures, layouts, classes, "
                       "teachers, report sets, pupils and their reports. The file must keep the name it was exported "
                       "with (the old licence).");
    const float foot = bar.Height(1);
    // The log as read-only text that can be selected and copied (the new teachers' passwords
    // among it), wrapped to the box.
    const float logWidth = ImGui::GetContentRegionAvail().x - style.FramePadding.x * 2 - style.ScrollbarSize;
    static const std::string kChooseFile = "Choose the file with Load file...";
    if (!state.log.empty() && (state.log.Changes() != logBoxChanges || logWidth != logBoxWidth)) {
        // Made in a buffer of its own, large enough for the wrapping, so that no copy is left
        // behind in memory by growing; the old text is wiped.
        size_t size = 0;
        for (const std::string& line : state.log)
            size += line.size() + 16;
        std::string made;
        made.reserve(size * 2);
        for (size_t i = 0; i < state.log.size(); ++i) {
            if (i > 0)
                made.push_back('\n');
            AppendWrapped(made, state.log[i], logWidth);
        }
        WipeText(logBoxText);
        logBoxText.swap(made);
        logBoxWidth = logWidth;
    }
    const std::string& logText = state.log.empty() ? kChooseFile : logBoxText;
    if (state.scrollLog) {
        // This frame and the next: the box knows how far it can scroll from the frame before.
        logBoxScrollFrames = 2;
        state.scrollLog = false;
    }
    if (logBoxScrollFrames > 0) {
        ImGui::SetNextWindowScroll(ImVec2(-1.0f, 1.0e9f));
        --logBoxScrollFrames;
    }
    logBoxId = ImGui::GetID("##importlog");
    logBoxChanges = state.log.Changes();
    // Read-only: the library never writes to the buffer.
    ImGui::InputTextMultiline("##importlog", const_cast<char*>(logText.c_str()), logText.size() + 1,
        ImVec2(-FLT_MIN, -foot), ImGuiInputTextFlags_ReadOnly);
    uimap::AddLastItem("Log");

    if (state.running)
        ImGui::Text("Importing... %d steps left in this part", int(state.steps.size()));
    else if (state.message.rfind("Imported.", 0) == 0 || state.message.rfind("Imported,", 0) == 0)
        ImGui::TextUnformatted(state.message.c_str());
    else if (!state.message.empty())
        ImGui::TextColored(ImVec4(0.85f, 0.2f, 0.2f, 1.0f), "%s", state.message.c_str());
    else
        ImGui::TextUnformatted("");
    ImGui::Separator();
    ImGui::BeginDisabled(state.running);
    if (ImGui::Button("Load file...", ImVec2(loadWidth, 0.0f)))
        Post([this] { GdprImportLoad(); });
    bar.AlignRight();
    if (ImGui::Button("Close", ImVec2(buttonWidth, 0.0f)))
        open = false;
    ImGui::EndDisabled();

    if (state.confirmAsked) {
        ImGui::OpenPopup("Import this school?");
        state.confirmAsked = false;
        state.confirmed = false;
    }
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Import this school?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        const std::string& school = schoolRecord.details.name;
        ImGui::Text("Import %s into %s?", state.fileName.c_str(), school.empty() ? "this school" : school.c_str());
        ImGui::TextUnformatted("Whatever has the same name here (classes, layouts, teachers, report sets, pupils, reports)");
        ImGui::TextUnformatted("is overwritten with the file's. Nothing is deleted, but there's no undo.");
        ImGui::Checkbox("I understand", &state.confirmed);
        ImGui::Separator();
        ImGui::BeginDisabled(!state.confirmed);
        const bool start = ImGui::Button("Import", ImVec2(buttonWidth, 0.0f));
        ImGui::EndDisabled();
        ImGui::SameLine();
        const bool cancel = ImGui::Button("Cancel", ImVec2(buttonWidth, 0.0f)) || ImGui::IsKeyPressed(ImGuiKey_Escape);
        if (start) {
            ImGui::CloseCurrentPopup();
            Post([this] { GdprImportBegin(); });
        } else if (cancel) {
            ImGui::CloseCurrentPopup();
            state.archive.reset();
            GdprImportLog("Not imported.");
        }
        ImGui::EndPopup();
    }
    ImGui::End();
    state.open = open || state.running;
}

}
