// The "History on this computer" window: every copy of the teacher's sections kept on this
// computer, whatever report set, class or pupil is open.
//
//   OpenHistoryWindow(R, P, S)       state reset, section (R, P, S) chosen, its copies read
//   DrawHistoryWindow()              each frame while open
//   | history::ScanFolder            when rescan is set: the sections that have a file
//   | ##histtree                     report sets > pupils > sections; a click chooses one
//   | ##histcopies                   the chosen section's copies, the chosen copy's text or
//   |                                its look on the page, Restore / Copy the text / Delete
//   | the two settings               history_copies, undo_kept
//   | "Delete the history?"          the whole history folder and undo.dat
//
// The tree is read from disk once per opening and after each deletion; the copies of a section
// when it is chosen. Copies kept while the window is open show when the section is chosen
// again.
//
// Deleting never reaches outside the history folder: the folder is walked without following
// links, and a file is removed only when the folders between it and the history folder are
// real folders inside it (a link planted there, or a history folder that is itself a link,
// can't turn a delete into one of somebody else's files).

#include "writing/history_window.h"

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "page/open_class_layout.h"
#include "platform/protected_file.h"
#include "school/subjects.h"
#include "text/markup.h"
#include "writing/banner.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <system_error>

namespace qm {

namespace history {

std::int32_t NameNumber(const std::string& name)
{
    size_t i = 0;
    while (i < name.size() && (name[i] == ' ' || (name[i] >= '\t' && name[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < name.size() && (name[i] == '+' || name[i] == '-')) {
        negative = name[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        // Saturates rather than overflows: a name of many digits is still some number.
        value = std::min<std::int64_t>(value * 10 + (name[i] - '0'), std::int64_t(INT_MAX) + 1);
    }
    if (negative)
        value = -value;
    return std::int32_t(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

namespace {

// The entries of `folder` that are real folders (never links), in the order listed.
std::vector<std::filesystem::path> SubFolders(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code statusError;
        const std::filesystem::file_status status = it->symlink_status(statusError);
        if (!statusError && std::filesystem::is_directory(status))
            found.push_back(it->path());
    }
    return found;
}

bool IsRealFolder(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
}

}

std::vector<HistorySection> ScanFolder(const std::filesystem::path& folder)
{
    std::vector<HistorySection> sections;
    if (!IsRealFolder(folder))
        return sections;
    for (const std::filesystem::path& reportSet : SubFolders(folder)) {
        for (const std::filesystem::path& pupil : SubFolders(reportSet)) {
            std::error_code ec;
            std::filesystem::directory_iterator it(pupil, ec);
            for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
                std::error_code statusError;
                const std::filesystem::file_status status = it->symlink_status(statusError);
                if (statusError || std::filesystem::is_symlink(status) || std::filesystem::is_directory(status))
                    continue;
                const std::filesystem::path& file = it->path();
                if (file.extension().string() != ".dat")
                    continue;
                HistorySection section;
                section.reportSet = NameNumber(reportSet.filename().string());
                section.pupilId = NameNumber(pupil.filename().string());
                section.subject = NameNumber(file.stem().string());
                sections.push_back(section);
            }
        }
    }
    return sections;
}

bool InsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    if (!IsRealFolder(folder))
        return false;
    // The path must name something below the folder, by its components, with no "." or ".."
    // to climb out again.
    const std::filesystem::path base = folder.lexically_normal();
    const std::filesystem::path target = path.lexically_normal();
    const std::filesystem::path relative = target.lexically_relative(base);
    if (relative.empty() || relative == ".")
        return false;
    for (const std::filesystem::path& part : relative) {
        if (part == ".." || part == ".")
            return false;
    }
    // Every folder between the two is a real folder, not a link to somewhere else.
    std::vector<std::filesystem::path> parts(relative.begin(), relative.end());
    std::filesystem::path step = base;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        step /= parts[i];
        if (!IsRealFolder(step))
            return false;
    }
    // And, resolved, the path's folder still lies inside the resolved history folder.
    std::error_code ec;
    const std::filesystem::path realBase = std::filesystem::canonical(base, ec);
    if (ec)
        return false;
    const std::filesystem::path realParent = std::filesystem::weakly_canonical(target.parent_path(), ec);
    if (ec)
        return false;
    const std::filesystem::path inside = realParent.lexically_relative(realBase);
    return !inside.empty() && *inside.begin() != "..";
}

bool RemoveInside(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    if (!InsideFolder(folder, path))
        return false;
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}

namespace {

// Removes what is in `folder`, a real folder, without following links; depth-first.
void RemoveContents(const std::filesystem::path& folder, int depth)
{
    // A history folder is three levels deep; anything much deeper was never made here.
    if (depth > 32)
        return;
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
    for (const std::filesystem::path& entry : entries) {
        if (IsRealFolder(entry))
            RemoveContents(entry, depth + 1);
        std::error_code removeError;
        std::filesystem::remove(entry, removeError);
    }
}

}

void RemoveFolderTree(const std::filesystem::path& folder)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(folder, ec);
    if (ec || !std::filesystem::exists(status))
        return;
    // An empty folder, a file or a link goes in one step; a link is removed as itself.
    if (std::filesystem::remove(folder, ec))
        return;
    if (!std::filesystem::is_directory(status))
        return;
    RemoveContents(folder, 0);
    std::filesystem::remove(folder, ec);
}

}

namespace {

constexpr const char* kWindowTitle = "History on this computer###history";
constexpr const char* kDeletePopup = "Delete the history?";
constexpr const char* kUndoFileName = "undo.dat";

// The copy's state in words; empty for a state that has none.
const char* StateWords(std::int32_t state)
{
    switch (state) {
    case 0:
        return "not started";
    case 1:
        return "started";
    case 2:
        return "finished";
    default:
        return "";
    }
}

// A report set's name: the last of the school's report sets with that id, as the open class
// finds its own; else "Report set " and the id.
std::string ReportSetName(const App& app, std::int32_t id)
{
    const std::string* name = nullptr;
    for (const legacy::Report& report : app.schoolRecord.reports) {
        if (report.id == id)
            name = &report.name;
    }
    if (name)
        return *name;
    // The demonstration school has no report-set table: its open set is named by the class.
    if (id == app.openClass.reportSetId && !app.openClass.reportSetName.empty())
        return app.openClass.reportSetName;
    return "Report set " + std::to_string(id);
}

// Where the chosen section is in the open class: the pupil's position and the section's in
// that pupil's layout (the last match counts); false when it isn't open.
bool FindOpenSection(const App& app, const HistorySection& chosen, int& pupilIndex, int& sectionIndex)
{
    pupilIndex = -1;
    sectionIndex = -1;
    if (chosen.reportSet != app.openClass.reportSetId)
        return false;
    for (int pupil = 0; pupil < app.openClass.PupilCount(); ++pupil) {
        if (app.openClass.pupils[size_t(pupil)].id != chosen.pupilId)
            continue;
        const OpenLayout& layout = PupilLayout(app.openClass, pupil);
        for (size_t entry = 0; entry < layout.sections.size(); ++entry) {
            if (layout.sections[entry].subject == chosen.subject) {
                pupilIndex = pupil;
                sectionIndex = int(entry);
            }
        }
    }
    return pupilIndex >= 0 && app.HasSection(pupilIndex, sectionIndex);
}

}

std::string App::HistoryPupilName(std::int32_t pupilId) const
{
    for (const legacy::Student& student : schoolRecord.students) {
        if (student.id != pupilId)
            continue;
        return (student.knownAs.empty() ? student.forename : student.knownAs) + " " + student.surname;
    }
    return "Pupil " + std::to_string(pupilId);
}

void App::OpenHistoryWindow(std::int32_t reportSet, std::int32_t pupilId, std::int32_t subject)
{
    // 1. A fresh state.
    historyWindow = HistoryWindowState {};
    // 2. The section asked for, its copies, and the tree read again.
    historyWindow.open = true;
    historyWindow.selection = HistorySection { reportSet, pupilId, subject };
    historyWindow.copies = ReadHistoryFile(reportSet, pupilId, subject);
    historyWindow.rescan = true;
    // An open window is brought to the front.
    if (ImGui::GetCurrentContext()) {
        if (ImGuiWindow* window = ImGui::FindWindowByName(kWindowTitle))
            ImGui::FocusWindow(window);
    }
}

void App::DrawHistoryWindow()
{
    HistoryWindowState& state = historyWindow;
    if (!state.open)
        return;
    const float s = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();

    // 1. Centred on the work area each time it is shown anew.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 size(std::min(viewport->WorkSize.x * 0.95f, 1100 * s), std::min(viewport->WorkSize.y * 0.92f, 680 * s));
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x / 2, viewport->WorkPos.y + viewport->WorkSize.y / 2),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Appearing);
    const bool shown = ImGui::Begin(kWindowTitle, &state.open, ImGuiWindowFlags_NoCollapse);
    if (!shown || !state.open) {
        ImGui::End();
        return;
    }

    // 2. The banner.
    DrawBanner("clock", "History on this computer");

    // 3. The sections on disk.
    if (state.rescan) {
        state.rescan = false;
        state.sections = history::ScanFolder(HistoryFolder());
    }

    // 4. The tree of report sets, pupils and sections.
    const float paneHeight = std::max(ImGui::GetContentRegionAvail().y - 3 * ImGui::GetFrameHeightWithSpacing() - 2 * style.ItemSpacing.y,
        ImGui::GetFrameHeight());
    std::optional<HistorySection> clicked;
    ImGui::BeginChild("##histtree", ImVec2(320 * s, paneHeight), true);
    if (state.sections.empty()) {
        ImGui::TextUnformatted("No copies on this computer yet.");
    } else {
        // Report sets in ascending order; each one's pupils by name, equal names by id.
        std::map<std::int32_t, std::vector<std::int32_t>> pupilsOf;
        for (const HistorySection& section : state.sections) {
            std::vector<std::int32_t>& pupils = pupilsOf[section.reportSet];
            if (std::find(pupils.begin(), pupils.end(), section.pupilId) == pupils.end())
                pupils.push_back(section.pupilId);
        }
        for (auto& [reportSet, pupils] : pupilsOf) {
            const std::string setLabel = ReportSetName(*this, reportSet) + "##r" + std::to_string(reportSet);
            ImGui::SetNextItemOpen(reportSet == state.selection.reportSet, ImGuiCond_Once);
            if (!ImGui::TreeNode(setLabel.c_str()))
                continue;
            std::vector<std::pair<std::string, std::int32_t>> named;
            for (std::int32_t pupilId : pupils)
                named.emplace_back(HistoryPupilName(pupilId), pupilId);
            std::sort(named.begin(), named.end());
            for (const auto& [name, pupilId] : named) {
                const std::string pupilLabel = name + "##p" + std::to_string(reportSet) + "_" + std::to_string(pupilId);
                ImGui::SetNextItemOpen(reportSet == state.selection.reportSet && pupilId == state.selection.pupilId, ImGuiCond_Once);
                if (!ImGui::TreeNode(pupilLabel.c_str()))
                    continue;
                for (const HistorySection& section : state.sections) {
                    if (section.reportSet != reportSet || section.pupilId != pupilId)
                        continue;
                    const std::string label = SubjectName(schoolRecord.subjects, section.subject) + "##s" + std::to_string(section.subject);
                    if (ImGui::Selectable(label.c_str(), section == state.selection))
                        clicked = section;
                }
                ImGui::TreePop();
            }
            ImGui::TreePop();
        }
    }
    ImGui::EndChild();
    // Chosen after the tree is drawn, so that the tree isn't changed while it is drawn.
    if (clicked) {
        state.selection = *clicked;
        state.copies = ReadHistoryFile(clicked->reportSet, clicked->pupilId, clicked->subject);
        state.chosenCopy = 0;
    }

    // 5. Where the chosen section is in the open class, when it is open.
    int pupilIndex = -1;
    int sectionIndex = -1;
    const bool sectionOpen = FindOpenSection(*this, state.selection, pupilIndex, sectionIndex);

    // 6. The copies of the chosen section.
    ImGui::SameLine();
    ImGui::BeginChild("##histcopies", ImVec2(0, paneHeight), false);
    if (state.copies.empty()) {
        ImGui::TextUnformatted("Choose a section on the left.");
    } else {
        const HistorySection& chosen = state.selection;
        ImGui::Text("%s - %s - %s", ReportSetName(*this, chosen.reportSet).c_str(), HistoryPupilName(chosen.pupilId).c_str(),
            SubjectName(schoolRecord.subjects, chosen.subject).c_str());

        // The list, newest first.
        const std::int64_t now = WallSeconds();
        const float listHeight = std::max(ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing(), ImGui::GetFrameHeight());
        ImGui::BeginChild("##histlist", ImVec2(260 * s, listHeight), true);
        for (size_t i = 0; i < state.copies.size(); ++i) {
            const history::Copy& copy = state.copies[i];
            std::string label = RelativeTime(copy.time, now);
            if (copy.from == "support")
                label += " (support)";
            label += "##" + std::to_string(i);
            if (ImGui::Selectable(label.c_str(), std::int32_t(i) == state.chosenCopy))
                state.chosenCopy = std::int32_t(i);
        }
        ImGui::EndChild();

        // The chosen copy.
        ImGui::SameLine();
        state.chosenCopy = std::clamp(state.chosenCopy, 0, std::int32_t(state.copies.size()) - 1);
        const history::Copy& copy = state.copies[size_t(state.chosenCopy)];
        ImGui::BeginChild("##histtext", ImVec2(0, listHeight), true);
        const std::string when = RelativeTime(copy.time, now);
        const char* words = StateWords(copy.state);
        if (*words)
            ImGui::Text("%s, %s", when.c_str(), words);
        else
            ImGui::TextUnformatted(when.c_str());
        ImGui::Separator();
        if (sectionOpen) {
            DrawSectionOnPage(pupilIndex, sectionIndex, copy.text, copy.grade);
        } else {
            ImGui::PushTextWrapPos(0.0f);
            if (copy.text.empty())
                ImGui::TextUnformatted("(empty)");
            else
                ImGui::TextUnformatted(copy.text.c_str(), copy.text.c_str() + copy.text.size());
            ImGui::PopTextWrapPos();
            ImGui::Spacing();
            ImGui::TextDisabled("Open that report set and class to see it as it looks on the page.");
        }
        ImGui::EndChild();

        // The buttons.
        const bool mayRestore = sectionOpen && !SectionReadOnly(pupilIndex, sectionIndex, false);
        ImGui::BeginDisabled(!mayRestore);
        if (ImGui::Button("Restore", ImVec2(130 * s, 0))) {
            Post([this, pupilIndex, sectionIndex, text = copy.text] {
                if (!HasSection(pupilIndex, sectionIndex))
                    return;
                SelectPupil(pupilIndex);
                RestoreSectionText(pupilIndex, sectionIndex, text, "Restored a local copy");
            });
        }
        ImGui::EndDisabled();
        if (!sectionOpen)
            ui::HoverTip("Open that report set and class to restore it (or Copy the text).");
        ImGui::SameLine();
        if (ImGui::Button("Copy the text", ImVec2(130 * s, 0))) {
            const std::string text = sectionOpen ? markup::ExpandText(copy.text, MarkupContextFor(pupilIndex, sectionIndex)) : copy.text;
            ImGui::SetClipboardText(text.c_str());
            state.message = "Copied.";
        }
        ImGui::SameLine();
        if (ImGui::Button("Delete these copies", ImVec2(130 * 1.3f * s, 0))) {
            (void)history::RemoveInside(HistoryFolder(), HistoryPath(chosen.reportSet, chosen.pupilId, chosen.subject));
            state.copies.clear();
            state.rescan = true;
            // The section's menu reads its file again.
            historyMenu.valid = false;
        }
    }
    ImGui::EndChild();

    // 7. How much is kept.
    ImGui::Separator();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Copies kept of each section");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110 * s);
    int copiesKept = settings.history_copies;
    if (ImGui::InputInt("##copies", &copiesKept, 1, 10)) {
        settings.history_copies = std::clamp(copiesKept, 0, 999);
        SaveSettings();
    }
    ui::HoverTip("0 to 999 (the classic program kept 21). 0 keeps none: nothing of the reports is left on this computer but what's waiting to be sent.");
    ImGui::SameLine(0.0f, 24 * s);
    ImGui::TextUnformatted("Undo steps kept after closing");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110 * s);
    int undoKept = settings.undo_kept;
    if (ImGui::InputInt("##undo", &undoKept, 10, 100)) {
        settings.undo_kept = std::clamp(undoKept, 0, 999);
        // The next save of the kept steps writes undo.dat afresh, or deletes it.
        keptUndoChanged = true;
        SaveSettings();
    }
    ui::HoverTip("Typing undone after the program is opened again (0 to 999; 0: undo starts afresh each time).");

    // 8. Whose it is, and deleting all of it.
    ImGui::AlignTextToFramePadding();
    ImGui::Text("Kept for you only (%s), sealed with your login keyring and your school password.", userName.c_str());
    ImGui::SameLine();
    if (ImGui::Button("Delete all of it...", ImVec2(1.2f * 130 * s, 0)))
        state.askDelete = true;
    if (!state.message.empty()) {
        ImGui::SameLine();
        ImGui::TextUnformatted(state.message.c_str());
    }

    // 9. The confirmation.
    if (state.askDelete) {
        state.askDelete = false;
        ImGui::OpenPopup(kDeletePopup);
    }
    if (ImGui::BeginPopupModal(kDeletePopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("Every local copy of your reports on this computer, and the undo kept between sessions, is deleted.\n"
                               "What's on the school server isn't affected.");
        if (ImGui::Button("Delete", ImVec2(130 * s, 0))) {
            // Only the signed-in teacher's own folder: the history folder and undo.dat in it.
            history::RemoveFolderTree(HistoryFolder());
            (void)platform::RemoveProtectedFile(SchoolFolder() / kUndoFileName);
            keptUndo.clear();
            keptUndoChanged = false;
            state.copies.clear();
            state.rescan = true;
            state.message = "Deleted.";
            historyMenu.valid = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(130 * s, 0)) || ui::IsKeyPressed(ui::Key::Escape, false))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    ImGui::End();
}

}
