// The layout library:
//
//   start-up                  StartLayoutLibraryDownload(false): once a day
//   "Download"                StartLayoutLibraryDownload(true)
//   RunPosted, each frame     PollLayoutLibraryDownload: a finished run keeps today's date
//                             (when it completed) and has the list read again
//   DrawLayoutLibrary()       the list (read when not loaded), the status line, the buttons;
//                             "Add to school" -> BeginLayoutImport(text, ..., its file name)
//
// The downloaded files land in the Local folder's "layouts" through the content updater, which
// only ever writes names that are plain file names; the administrator's own files are in the
// Settings folder's "layouts". Files are read only when the list is read again.

#include "design/files/layout_library.h"

#include "app/app.h"
#include "app/host.h"
#include "app/ui_helpers.h"
#include "design/files/layout_file.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/desktop_open.h"
#include "platform/folders.h"
#include "text/bank_list.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace qm {

namespace {

// Where the web service offers the layout files and their manifest.json.
constexpr const char* kLayoutsAddress = "https://content.slatewise.example/downloads/layouts/";

void Record(const char* name)
{
    if (uimap::IsRecording())
        uimap::AddLastItem(name);
}

std::filesystem::path OwnLayoutsFolder()
{
    return platform::SettingsFolder() / "layouts";
}

std::filesystem::path DownloadedLayoutsFolder()
{
    return platform::LocalFolder() / "layouts";
}

void AddFolder(const std::filesystem::path& folder, bool own, std::vector<LibraryLayout>& list)
{
    for (const std::filesystem::directory_entry& entry : FilesWithExtension(folder, ".pfl")) {
        // A file hidden by a listed one of the same name (the own folder's) isn't read at all.
        std::string name = entry.path().stem().string();
        if (std::any_of(list.begin(), list.end(), [&](const LibraryLayout& kept) { return EqualsIgnoringCase(kept.name, name); }))
            continue;
        std::string text;
        if (!ReadFile(entry.path(), text))
            continue;
        LayoutFile file;
        if (!ReadLayoutFile(text, file).empty())
            continue;
        LibraryLayout record;
        record.name = std::move(name);
        record.text = std::move(text);
        record.own = own;
        record.advanced = file.advanced != 0;
        record.landscape = file.orientation != 0;
        record.sections = std::int32_t(file.sections.size());
        for (const LayoutFile::Subject& subject : file.subjects) {
            if (!record.subjects.empty())
                record.subjects += ", ";
            record.subjects += subject.name;
        }
        list.push_back(std::move(record));
    }
}

}

std::vector<LibraryLayout> ListLibraryLayouts(const std::filesystem::path& own, const std::filesystem::path& downloaded)
{
    std::vector<LibraryLayout> list;
    AddFolder(own, true, list);
    AddFolder(downloaded, false, list);
    std::stable_sort(list.begin(), list.end(),
        [](const LibraryLayout& a, const LibraryLayout& b) { return CompareNoCase(a.name, b.name); });
    return list;
}

void StartLayoutLibraryDownload(App& app, bool asked)
{
    if (app.layoutsUpdater.busy)
        return;
    if (!asked && app.settings.layouts_checked == TodayIso())
        return;
    app.layoutLibraryWindow.asked = asked;
    app.StartContentCheck(app.layoutsUpdater, kLayoutsAddress, "QM_LAYOUTS_URL", "layouts", "layouts");
}

void PollLayoutLibraryDownload(App& app)
{
    const ContentUpdater::Status result = app.layoutsUpdater.TakeStatus();
    if (!result.finished)
        return;
    // A run that didn't complete leaves the date, so the next start tries again.
    if (result.succeeded) {
        app.settings.layouts_checked = TodayIso();
        app.SaveSettings();
    }
    app.layoutLibrary.clear();
    app.layoutLibraryLoaded = false;
    if (app.layoutLibraryWindow.asked)
        app.layoutLibraryWindow.message = result.message;
    app.layoutLibraryWindow.asked = false;
}

void App::LoadLayoutLibrary()
{
    layoutLibrary = ListLibraryLayouts(OwnLayoutsFolder(), DownloadedLayoutsFolder());
    layoutLibraryLoaded = true;
}

void App::DrawLayoutLibrary()
{
    LayoutLibraryWindowState& state = layoutLibraryWindow;
    if (!state.open)
        return;
    if (!layoutLibraryLoaded)
        LoadLayoutLibrary();

    const float f = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float button = 110 * f;
    const float ownWidth = ImGui::CalcTextSize("Your own layouts...").x + style.FramePadding.x * 2;
    ButtonBar bar { ButtonsWidth(button * 2 + ownWidth, 3), ButtonsWidth(button * 2, 2) };

    // Centred at its first size each time it opens (it isn't begun while closed).
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(900 * f, 480 * f), ImGuiCond_Appearing);
    bar.MinWindowSize(560 * f, 320 * f);
    // A free window (only the dock layer's panels dock), which can't be collapsed.
    const bool shown = ImGui::Begin("Layout library###layoutlibrary", &state.open, ImGuiWindowFlags_NoCollapse);
    if (!shown || !state.open) {
        ImGui::End();
        return;
    }

    DrawBanner("profiles", "Layout library");

    // The table fills what the status line, the separator and the buttons leave.
    const float foot = bar.Height(0) + ImGui::GetTextLineHeightWithSpacing() + style.ItemSpacing.y + 1;
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV
        | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("##library", 4, flags, ImVec2(0, -foot))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Layout", ImGuiTableColumnFlags_WidthStretch, 1.5f);
        ImGui::TableSetupColumn("Sections", ImGuiTableColumnFlags_WidthFixed, 70 * f);
        ImGui::TableSetupColumn("Kind", ImGuiTableColumnFlags_WidthFixed, 140 * f);
        ImGui::TableSetupColumn("Subjects", ImGuiTableColumnFlags_WidthStretch, 2.5f);
        ImGui::TableHeadersRow();
        for (size_t row = 0; row < layoutLibrary.size(); ++row) {
            const LibraryLayout& layout = layoutLibrary[row];
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            const std::string label = layout.name + (layout.own ? "  (yours)" : "") + "##" + std::to_string(row);
            if (ImGui::Selectable(label.c_str(), state.selected == int(row), ImGuiSelectableFlags_SpanAllColumns))
                state.selected = int(row);
            if (uimap::IsRecording())
                uimap::AddLastItem("row/" + layout.name);
            ImGui::TableSetColumnIndex(1);
            ImGui::Text("%d", layout.sections);
            ImGui::TableSetColumnIndex(2);
            ImGui::Text("%s, %s", layout.advanced ? "Advanced" : "Normal", layout.landscape ? "landscape" : "portrait");
            ImGui::TableSetColumnIndex(3);
            ImGui::TextUnformatted(layout.subjects.c_str());
        }
        ImGui::EndTable();
    }

    // The status line.
    const bool downloading = layoutsUpdater.busy;
    if (downloading) {
        ImGui::TextDisabled("Downloading the library... %d of %d", int(layoutsUpdater.done), int(layoutsUpdater.total));
    } else if (!state.message.empty()) {
        ImGui::TextUnformatted(state.message.c_str());
    } else if (layoutLibrary.empty()) {
        ImGui::TextDisabled("No layouts yet: Download them, or put .pfl files in Your own layouts.");
    } else {
        ImGui::TextDisabled("Add one to the school, then change it in Layouts as you like.");
    }
    Record("status");
    ImGui::Separator();

    // The buttons.
    ImGui::BeginDisabled(downloading);
    if (ImGui::Button("Download", ImVec2(button, 0))) {
        state.message.clear();
        StartLayoutLibraryDownload(*this, true);
    }
    ImGui::EndDisabled();
    ui::HoverTip("Check the website for new and changed layouts (it also checks once a day).");
    Record("Download");
    ImGui::SameLine();
    if (ImGui::Button("Your own layouts...", ImVec2(ownWidth, 0))) {
        std::error_code ec;
        std::filesystem::create_directories(OwnLayoutsFolder(), ec);
        (void)platform::OpenWithDesktop(OwnLayoutsFolder().string());
    }
    ui::HoverTip("The folder for your own .pfl files: they're listed here too. Refresh after adding some.");
    Record("Your own layouts...");
    ImGui::SameLine();
    if (ImGui::Button("Refresh", ImVec2(button, 0)))
        layoutLibraryLoaded = false;
    Record("Refresh");

    bar.AlignRight();
    const bool chosen = state.selected >= 0 && size_t(state.selected) < layoutLibrary.size();
    ImGui::BeginDisabled(!chosen || layoutsWindow.busy || !IsAdministrator());
    if (ImGui::Button("Add to school", ImVec2(button, 0)) && chosen) {
        state.message = "Adding...";
        const LibraryLayout& layout = layoutLibrary[size_t(state.selected)];
        BeginLayoutImport(layout.text, [this](bool, const std::string& message) { layoutLibraryWindow.message = message; },
            true, layout.name);
    }
    ImGui::EndDisabled();
    ui::HoverTip("Adds it to the school's layouts (any subjects it needs are added too). One with the same name is replaced.");
    Record("Add to school");
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(button, 0)))
        state.open = false;
    Record("Close");

    ImGui::End();
}

}
