// The pupils list's context menu: the Sort menu, and for the school's administrator the
// change of the chosen pupils' layout, from now on or in a past report set's reports, with its
// confirmation and the requests that carry it out, one at a time.

#include "admin/pupil_layout.h"

#include "app/app.h"
#include "school/writers.h"
#include "tutorial/uimap.h"

#include <imgui.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace qm {

// Carries a layout change from the context menu to the server. A menu choice is only stored by
// AskLayoutChange; DrawSetLayoutPopup then asks, and "Set it" starts SetPupilsLayout or
// ForcePastLayout. Those turn list positions into ids held in one shared LayoutRun, and
// LayoutRunStep sends a request whose reply starts the next step. The local tables change only
// after a good reply, and the class is reselected once the run ends.
std::string ChosenPupilsWords(size_t count)
{
    return count == 1 ? std::string("this pupil") : std::to_string(count) + " pupils";
}

// A hidden layout "Old" with id 7 is left out when `past` is false; when true it gives the label
// "Old  (hidden)##7" and the plain name "Old" for the question.
std::vector<LayoutMenuItem> LayoutMenuItems(const std::vector<legacy::Profile>& profiles, bool past)
{
    std::vector<LayoutMenuItem> items;
    for (const legacy::Profile& profile : profiles) {
        if (profile.hidden && !past)
            continue;
        std::string label = profile.name;
        if (profile.hidden)
            label += "  (hidden)";
        // ImGui doesn't show what follows "##" but counts it in the item's ID, so two layouts of
        // the same name stay separate items.
        items.push_back({ label + "##" + std::to_string(profile.id), profile.id, profile.name });
    }
    return items;
}

// The name is inserted as given, so the caller supplies any quotes: 3 pupils and "their class's"
// read "Set 3 pupils to their class's layout?".
std::string LayoutChangeQuestion(size_t count, std::string_view layoutName, bool past, std::string_view reportSetName)
{
    const std::string pupils = ChosenPupilsWords(count);
    if (past)
        return "Set the report of " + pupils + " in " + std::string(reportSetName) + " to the " + std::string(layoutName)
            + " layout?";
    return "Set " + pupils + " to " + std::string(layoutName) + " layout?";
}

// One confirmed change: shared by its steps and the replies still to come.
struct App::LayoutRun {
    bool past = false;
    std::vector<std::int32_t> ids;      // pupil ids, or document ids in a past run
    // In a run for the pupils themselves, 0 gives them back their class's layout.
    std::int32_t layout = 0;
    std::int32_t reportSet = 0;         // past runs: the open report set
    std::string failure;                // the last reply's error; empty when none failed
};

// Draws only the items, so the caller must already have the popup open. Everything after Sort is
// for an administrator, and an open past report set offers the change to stored reports in place
// of the one to pupils.
void App::DrawPupilContextMenu()
{
    const bool sortOpen = ImGui::BeginMenu("Sort");
    if (sortOpen) {
        DrawPupilSortMenu(false);
        ImGui::EndMenu();
    }
    if (!IsAdministrator())
        return;
    const std::vector<int> pupils = SelectedPupils();
    const std::string words = ChosenPupilsWords(pupils.size());
    if (openClass.past) {
        const bool open = ImGui::BeginMenu("Force the past report's layout to");
        if (open) {
            for (const LayoutMenuItem& item : LayoutMenuItems(schoolRecord.profiles, true)) {
                if (ImGui::MenuItem(item.label.c_str()))
                    AskLayoutChange(pupils, item.layout, "\"" + item.name + "\"", true);
            }
            ImGui::EndMenu();
        } else if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("The layout stored with these pupils' reports in this past report set, for when the layout "
                              "was changed and their reports kept the wrong one.");
        }
        return;
    }
    const bool open = ImGui::BeginMenu("Set layout to");
    if (open) {
        // Layout 0 stands for having no layout of their own. The wording goes without quotes
        // because it is a phrase in the question, not a layout's name.
        if (ImGui::MenuItem("The class's layout"))
            AskLayoutChange(pupils, 0, "their class's", false);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("They use the layout their class has for each report set.");
        ImGui::Separator();
        for (const LayoutMenuItem& item : LayoutMenuItems(schoolRecord.profiles, false)) {
            if (ImGui::MenuItem(item.label.c_str()))
                AskLayoutChange(pupils, item.layout, "\"" + item.name + "\"", false);
        }
        ImGui::EndMenu();
    } else if (ImGui::IsItemHovered()) {
        // The verb follows the count: "this pupil uses", but "3 pupils use".
        ImGui::SetTooltip("%s", ("The layout " + words + " use" + (pupils.size() == 1 ? "s" : "")
                                    + " from now on, instead of the class's.")
                                    .c_str());
    }
}

// Sends nothing and opens nothing: the popup is opened in DrawSetLayoutPopup, where OpenPopup and
// BeginPopupModal share one ID stack, which they wouldn't from inside the menu. `pupils` holds
// positions in the open class, not ids.
void App::AskLayoutChange(std::vector<int> pupils, std::int32_t layout, std::string layoutName, bool past)
{
    // A new choice replaces one that wasn't confirmed.
    layoutChange = { true, layout, past, std::move(layoutName), std::move(pupils) };
}

void App::DrawSetLayoutPopup()
{
    // Cleared as soon as it is used, or the popup would open again after being closed.
    if (layoutChange.pending) {
        ImGui::OpenPopup("Change the layout?");
        layoutChange.pending = false;
    }
    if (!ImGui::BeginPopupModal("Change the layout?", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    const std::string question = LayoutChangeQuestion(layoutChange.pupils.size(), layoutChange.layoutName,
        layoutChange.past, openClass.reportSetName);
    // Printed unformatted, so a percent sign in a layout's or report set's name is shown as it
    // stands.
    ImGui::TextUnformatted(question.c_str());
    uimap::AddLastItem(question);
    const float width = 110 * (host ? host->DpiScale() : 1.0f);
    const bool set = ImGui::Button("Set it", ImVec2(width, 0));
    if (set) {
        if (layoutChange.past)
            ForcePastLayout(layoutChange.pupils, layoutChange.layout);
        else
            SetPupilsLayout(layoutChange.pupils, layoutChange.layout);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", ImVec2(width, 0));
    // The false turns key repeat off: only a fresh press of Escape cancels.
    if (cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Positions become ids before anything is sent, so the run no longer depends on the order of the
// list. Positions out of range and pupils with id 0 are dropped; if none is left, nothing happens.
void App::SetPupilsLayout(const std::vector<int>& pupils, std::int32_t layout)
{
    auto run = std::make_shared<LayoutRun>();
    run->layout = layout;
    for (int position : pupils) {
        if (position >= 0 && position < openClass.PupilCount() && openClass.pupils[position].id != 0)
            run->ids.push_back(openClass.pupils[position].id);
    }
    if (run->ids.empty())
        return;
    ShowStatus("Setting the layout...");
    AfterSaving([this, run] { LayoutRunStep(run, 0); });
}

// Collects document ids, since the layout to change belongs to the report and not the pupil. A
// pupil without a report (document 0) is passed over, and the user is told if that leaves none.
void App::ForcePastLayout(const std::vector<int>& pupils, std::int32_t layout)
{
    auto run = std::make_shared<LayoutRun>();
    run->past = true;
    run->layout = layout;
    run->reportSet = openClass.reportSetId;
    for (int position : pupils) {
        // `reports` is read at the same position as `pupils` but may be shorter, so both lengths
        // are tested before it is indexed.
        if (position >= 0 && position < openClass.PupilCount()
            && static_cast<size_t>(position) < openClass.reports.size() && openClass.reports[position].document != 0)
            run->ids.push_back(openClass.reports[position].document);
    }
    if (run->ids.empty()) {
        ShowStatus("Those pupils have no report in this report set.");
        return;
    }
    ShowStatus("Setting the past report's layout...");
    // A past report set is read-only: no typing waits to be saved.
    LayoutRunStep(run, 0);
}

// Handles the id at `next` and returns; the reply calls it again with the following index, so one
// request is out at a time. With ids 11, 12, 13 and 12 gone from the table, step 0 sends 11, step
// 1 passes over 12 and sends 13, and its reply calls step 3, which ends the run.
void App::LayoutRunStep(std::shared_ptr<LayoutRun> run, size_t next)
{
    // Pupils no longer in the table are passed over here, in a loop, so that many of them
    // never nest calls.
    std::string body;
    std::string name;
    std::int32_t id = 0;
    // Stops on the first id that yields a body, leaving `next` on it for the reply. A body still
    // empty afterwards means the ids have run out.
    while (next < run->ids.size() && body.empty()) {
        id = run->ids[next];
        legacy::Request request = NewRequest();
        if (run->past) {
            request.AddNumber("doc", id).AddNumber("report", run->reportSet).AddNumber("profile", run->layout);
            name = "updatedocument";
        } else {
            // Looked up at each step rather than when the run starts, so the request is built from
            // the row as the table holds it now.
            const auto found = std::find_if(schoolRecord.students.begin(), schoolRecord.students.end(),
                [id](const legacy::Student& s) { return s.id == id; });
            if (found == schoolRecord.students.end()) {
                ++next;
                continue;
            }
            // Changed on a copy: the table keeps the old layout until the server has accepted the
            // new one.
            legacy::Student changed = *found;
            changed.profile = run->layout;
            legacy::WriteStudent(request, changed);
            name = "uploadstudent";
        }
        body = request.Body();
    }
    if (body.empty()) {
        // Every request has had its reply: the class is opened again to follow the layouts.
        Post([this, run] {
            // Done after failures too, since other requests of the run may have succeeded.
            ReselectAfterReload();
            if (run->past)
                ShowStatus(run->failure.empty() ? std::string("The past report's layout is set.")
                                                : "Not every report's layout was set: " + run->failure);
            else
                ShowStatus(run->failure.empty() ? std::string("The layout is set.")
                                                : "Not every pupil's layout was set: " + run->failure);
        });
        return;
    }
    // Without a connection the step jumps past the last id, so the closing branch above reports
    // the failure like any other.
    if (!client) {
        run->failure = std::string(legacy::kNoReplyText);
        LayoutRunStep(run, run->ids.size());
        return;
    }
    client->Send(name, body, true, [this, run, next, id](const legacy::Reply& reply) {
        // A failure doesn't stop the run, and a later success doesn't clear it: if the second of
        // three fails, the third is still sent and the closing message gives the second's error.
        if (!reply.ok) {
            run->failure = reply.error;
        } else if (run->past) {
            // Searched by id because the table may have been replaced while the reply was awaited.
            // The new generation number marks the tables as changed.
            for (legacy::Document& document : schoolRecord.documents) {
                if (document.id == id)
                    document.profile = run->layout;
            }
            schoolRecord.generation = legacy::NewTablesGeneration();
        } else {
            for (legacy::Student& student : schoolRecord.students) {
                if (student.id == id)
                    student.profile = run->layout;
            }
            schoolRecord.generation = legacy::NewTablesGeneration();
        }
        LayoutRunStep(run, next + 1);
    });
}

}
