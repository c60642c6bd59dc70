// The quickstart and new-report-set wizard: a few details that start a school's first report
// set, or a new one, sent as one chain of requests, each started from the reply before it,
// ending on the writing screen with the new set's class open.

#include "admin/admin_frame.h"
#include "admin/quickstart.h"
#include "app/app.h"
#include "app/host.h"
#include "app/icon_font.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "school/request_fields.h"
#include "school/writers.h"
#include "tutorial/uimap.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <ctime>

namespace qm {

namespace {

// Today's month and year on the program's clock, in local time.
std::tm LocalToday()
{
    // WallSeconds is the clock used here rather than the system's own call, so the year and season
    // shown follow the program's time. The zeroed struct gives localtime_r defined fields to fill.
    const std::time_t now = std::time_t(WallSeconds());
    std::tm local {};
    localtime_r(&now, &local);
    return local;
}

// tm_year counts from 1900, so 125 gives 2025.
int CurrentYear() { return LocalToday().tm_year + 1900; }

}

// Fills the wizard from the school's tables and the signed-in user. While the wizard is open this
// does nothing, so a second call can't wipe typed entries or a running chain. The run number is
// carried over into the fresh state, because late replies are told apart by it and a restarted
// count could match an old one.
void App::ResetQuickstart()
{
    if (quickstart.open)
        return;
    // 1. Fresh defaults.
    quickstart = QuickstartState { .run = quickstart.run };
    quickstart.open = true;
    // No report sets yet means a first run: the wording changes, there is no confirmation, and the
    // archive choice is neither offered nor acted on.
    quickstart.firstTime = schoolRecord.reports.empty();
    // 2. The school's details and the user's own name.
    quickstart.school = schoolRecord.details.name;
    quickstart.email = schoolRecord.details.email;
    quickstart.name = currentUser.fullName;
    // 3. A user with a class, or without a name yet (a new school), teaches one.
    quickstart.teaches = currentUser.form != 0 || TrimLower(currentUser.fullName).empty();
    // 4. The class: the user's, the open one, or the school's first.
    auto className = [this](std::int32_t id) {
        // An id that matches no class gives an empty name, which sends the code below on to the
        // school's first class.
        for (const legacy::Form& form : schoolRecord.forms) {
            if (form.id == id)
                return form.name;
        }
        return std::string();
    };
    if (currentUser.form != 0)
        quickstart.className = className(currentUser.form);
    else if (openClass.classId > 0)
        quickstart.className = className(openClass.classId);
    // Catches both cases: no class chosen by the user or the open set, and an id whose class is no
    // longer in the table.
    if (quickstart.className.empty() && !schoolRecord.forms.empty())
        quickstart.className = schoolRecord.forms.front().name;
    // 5. The season from today's month.
    const std::tm today = LocalToday();
    // tm_mon runs from 0 to 11, so July is 6 and becomes 7 for SeasonOfMonth.
    quickstart.season = SeasonOfMonth(today.tm_mon + 1);
    quickstart.reportSet = DefaultReportSetName(quickstart.season, today.tm_year + 1900);
    // 6. The layout library.
    if (!layoutLibraryLoaded)
        LoadLayoutLibrary();
    // 7. The layout: the class's for the season, else a ready-made one, else the school's first.
    const std::string wanted = TrimLower(quickstart.className);
    // Names are compared trimmed and in one case, as in the later steps. There is no break, so of
    // two classes with the same name the later one decides.
    for (const legacy::Form& form : schoolRecord.forms) {
        if (TrimLower(form.name) == wanted)
            quickstart.schoolLayout = SeasonLayout(form, quickstart.season);
    }
    // A layout id of 0 means none is chosen. The library's first entry is preferred; the school's
    // own layouts are searched only when the library is empty, and hidden ones are passed over.
    if (quickstart.schoolLayout == 0) {
        if (!layoutLibrary.empty()) {
            quickstart.readyMade = 0;
        } else {
            for (const legacy::Profile& profile : schoolRecord.profiles) {
                if (!profile.hidden) {
                    quickstart.schoolLayout = profile.id;
                    break;
                }
            }
        }
    }
}

// Draws one frame of the wizard and acts on its buttons. Nothing is sent from here directly: OK
// and Start both go through QuickstartValidate, which starts the chain, and the chain reports back
// through busy, message and open.
void App::DrawQuickstartWindow()
{
    QuickstartState& q = quickstart;
    if (!q.open)
        return;
    // 1. Only the administrator, signed in.
    if (!signedInToSchool || !IsAdministrator()) {
        q.open = false;
        return;
    }
    // 2. A ready-made layout while nothing else is chosen.
    if (!layoutLibraryLoaded)
        LoadLayoutLibrary();
    // The index is checked on each frame before it is used for the preview below, since the
    // library may hold fewer entries than when the choice was made. -1 means no ready-made layout.
    if (q.readyMade >= int(layoutLibrary.size()))
        q.readyMade = -1;
    if (q.schoolLayout == 0 && q.readyMade < 0 && !layoutLibrary.empty())
        q.readyMade = 0;

    // 3. The window.
    const float scale = host ? host->DpiScale() : 1.0f;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The upper limit is applied first and the lower one last, so the minimum wins on a small
    // screen. At scale 1 a viewport 1920 wide gives min(1824, 640) = 640, and one 400 wide gives
    // min(380, 640) = 380, raised to 470.
    const float width = std::max(std::min(0.95f * viewport->Size.x, 640 * scale), 470 * scale);
    const float height = std::max(std::min(0.92f * viewport->Size.y, 560 * scale), 420 * scale);
    // Position and size are set only as the window appears, so the user can move and resize it
    // afterwards.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Appearing);
    // The part after ### alone makes the window's identity, so both titles belong to the same
    // window and share its remembered state.
    const char* title = q.firstTime ? "Quickstart wizard###quickstart" : "New set of reports wizard###quickstart";
    bool keepOpen = true;
    // Begin returns false when the window is collapsed or fully clipped, but End is still needed.
    // The close button is handled here too, because this path returns before the check at the
    // bottom.
    if (!ImGui::Begin(title, &keepOpen, ImGuiWindowFlags_NoCollapse)) {
        ImGui::End();
        if (!keepOpen && !q.busy)
            q.open = false;
        return;
    }

    // 4. The form, disabled while the chain runs.
    // Room under the form for a message of up to two lines, the separator and the buttons.
    const float footer = ImGui::GetTextLineHeightWithSpacing() * 2 + ImGui::GetFrameHeightWithSpacing()
        + ImGui::GetStyle().ItemSpacing.y * 3;
    // A negative height leaves that much room below the child, so the fields scroll while the
    // message and buttons stay in view.
    ImGui::BeginChild("##qsbody", ImVec2(0, -footer));
    // The steps read these fields as they are reached, not from a copy taken at the start. An edit
    // halfway could save the set under one name and look it up under another, so the form is
    // locked while busy.
    ImGui::BeginDisabled(q.busy);
    ImGui::TextWrapped("%s", q.firstTime
            ? "A few details to get the school's first set of reports going. Everything can be changed later."
            : "Starts a new set of reports. The current reports are kept (archived) for looking back at.");
    ImGui::Spacing();
    const float column = 130 * scale;
    const int year = CurrentYear();

    AdminFieldLabel("School", column);
    ImGui::SetNextItemWidth(-FLT_MIN);
    InputString("##school", q.school);
    uimap::AddLastItem("School");

    AdminFieldLabel("E-mail", column);
    ImGui::SetNextItemWidth(-FLT_MIN);
    InputString("##email", q.email);
    uimap::AddLastItem("E-mail");
    ui::SetItemTooltip("So we can help with things like account verification and password recovery.");

    AdminFieldLabel("Your name", column);
    ImGui::SetNextItemWidth(-FLT_MIN);
    InputString("##name", q.name);
    uimap::AddLastItem("Your name");
    ui::SetItemTooltip("As it should appear on the reports (even if you aren't a teacher).");

    AdminFieldLabel("Teacher", column);
    // The ## suffix isn't shown but keeps this Yes apart from the front page's Yes, which would
    // otherwise share its ID.
    if (ImGui::RadioButton("Yes##teach", q.teaches))
        q.teaches = true;
    uimap::AddLastItem("Teacher yes");
    ui::SetItemTooltip("You teach a class.");
    ImGui::SameLine();
    if (ImGui::RadioButton("No##teach", !q.teaches))
        q.teaches = false;
    uimap::AddLastItem("Teacher no");
    ui::SetItemTooltip("You don't teach a class (administrator, head...).");

    AdminFieldLabel("Class", column);
    ImGui::SetNextItemWidth(220 * scale);
    bool classChanged = InputString("##form", q.className);
    uimap::AddLastItem("Class");
    ui::SetItemTooltip("The class name as it should appear on the reports: one of the school's, or a new one.\n"
                       "Needed even if you don't teach.");
    ImGui::SameLine();
    // Without a preview the combo is just an arrow beside the text field, so a class can be typed
    // as new or picked from the list.
    if (ImGui::BeginCombo("##formpick", nullptr, ImGuiComboFlags_NoPreview)) {
        const std::string wanted = TrimLower(q.className);
        for (const legacy::Form& form : schoolRecord.forms) {
            if (form.hidden)
                continue;
            // The class id goes into the ID, so two classes with the same name can still be picked
            // separately.
            ImGui::PushID(form.id);
            if (ImGui::Selectable(form.name.c_str(), TrimLower(form.name) == wanted)) {
                q.className = form.name;
                classChanged = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // 7. A class of that name brings its layout for the season.
    if (classChanged) {
        // A class that has no layout for this season, or a name that matches no class, leaves the
        // present layout choice alone.
        const std::string wanted = TrimLower(q.className);
        for (const legacy::Form& form : schoolRecord.forms) {
            if (TrimLower(form.name) == wanted && SeasonLayout(form, q.season) != 0) {
                q.schoolLayout = SeasonLayout(form, q.season);
                q.readyMade = -1;
            }
        }
    }

    // 8. The layout: the school's or a ready-made one.
    AdminFieldLabel("Layout", column);
    // Stays empty when the chosen id isn't among the school's layouts.
    std::string preview;
    if (q.readyMade >= 0) {
        preview = layoutLibrary[size_t(q.readyMade)].name + "  (library)";
    } else {
        for (const legacy::Profile& profile : schoolRecord.profiles) {
            if (profile.id == q.schoolLayout)
                preview = profile.name;
        }
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo("##layout", preview.c_str())) {
        if (!schoolRecord.profiles.empty()) {
            ImGui::TextDisabled("The school's layouts");
            for (const legacy::Profile& profile : schoolRecord.profiles) {
                if (profile.hidden)
                    continue;
                // The suffixes ##p and ##l keep the two lists apart: school layout 3 and library
                // entry 3 may have the same name and still be separate items.
                const std::string label = profile.name + "##p" + std::to_string(profile.id);
                if (ImGui::Selectable(label.c_str(), q.readyMade < 0 && profile.id == q.schoolLayout)) {
                    // The two choices exclude each other: picking a school layout sets readyMade
                    // to -1, and picking a library entry sets schoolLayout to 0. The chain relies
                    // on readyMade to know whether an import is due.
                    q.schoolLayout = profile.id;
                    q.readyMade = -1;
                }
            }
        }
        if (!layoutLibrary.empty()) {
            ImGui::TextDisabled("Ready-made layouts (library)");
            for (size_t i = 0; i < layoutLibrary.size(); ++i) {
                const std::string label = layoutLibrary[i].name + "##l" + std::to_string(i);
                if (ImGui::Selectable(label.c_str(), q.readyMade == int(i))) {
                    q.readyMade = int(i);
                    q.schoolLayout = 0;
                }
            }
        }
        ImGui::EndCombo();
    }
    uimap::AddLastItem("Layout");
    ui::SetItemTooltip("One of the school's layouts, or a ready-made one from the library (added to the school's layouts).");

    AdminFieldLabel("Front page", column);
    // The choice is only passed to the import of a ready-made layout, so it has no effect on one
    // of the school's own.
    ImGui::BeginDisabled(q.readyMade < 0);
    if (ImGui::RadioButton("Yes##front", q.keepFrontPage))
        q.keepFrontPage = true;
    ImGui::SameLine();
    if (ImGui::RadioButton("No##front", !q.keepFrontPage))
        q.keepFrontPage = false;
    ImGui::EndDisabled();
    ui::SetItemTooltip("For a ready-made layout: keep its front page, or leave it out.");

    // 9. A new season brings its default name, unless a name was typed.
    AdminFieldLabel("Season", column);
    const char* seasons[] = { "Summer", "Spring", "Winter" };
    ImGui::SetNextItemWidth(160 * scale);
    // Seasons are numbered 0 for summer, 1 for spring and 2 for winter. The clamp keeps the array
    // index in range whatever the state holds.
    if (ImGui::BeginCombo("##season", seasons[std::clamp(q.season, 0, 2)])) {
        for (int season = 0; season < 3; ++season) {
            if (ImGui::Selectable(seasons[season], season == q.season) && season != q.season) {
                // The name is compared with the old season's default, so this must come before
                // q.season changes. A name that differs from that default counts as typed and is
                // kept.
                if (q.reportSet == DefaultReportSetName(q.season, year))
                    q.reportSet = DefaultReportSetName(season, year);
                q.season = season;
            }
        }
        ImGui::EndCombo();
    }
    uimap::AddLastItem("Season");
    ui::SetItemTooltip("Up to three report seasons a year, each with its own layout for a class. Most schools have just a "
                       "summer report.");

    AdminFieldLabel("Report set", column);
    ImGui::SetNextItemWidth(220 * scale);
    InputString("##report", q.reportSet);
    uimap::AddLastItem("Report set");
    ui::SetItemTooltip("%s", ("The name of this set of reports, e.g. " + DefaultReportSetName(q.season, year) + ".").c_str());

    AdminFieldLabel("Current", column);
    // Both modes send the same requests except for one: mode 1 adds the step that takes the pupils
    // off the lists. On a first run there is nothing to archive.
    ImGui::BeginDisabled(q.firstTime);
    if (ImGui::RadioButton("Archive", q.archiveMode == 0))
        q.archiveMode = 0;
    ui::SetItemTooltip("Keep the current reports for looking back at, and keep the pupils.");
    ImGui::SameLine();
    if (ImGui::RadioButton("Archive and remove pupils", q.archiveMode == 1))
        q.archiveMode = 1;
    ui::SetItemTooltip("Keep the current reports for looking back at, and take the current pupils off the lists\n"
                       "(ready to import this year's).");
    // Closes the block for a first run; the next one closes the block for a busy chain. Each
    // BeginDisabled needs its own end, inside the same child window.
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    ImGui::EndChild();

    // 10. The message line and the buttons.
    // The message has a place of two lines of its own, so that the buttons never move.
    ImGui::BeginChild("##qsmessage", ImVec2(0, ImGui::GetTextLineHeightWithSpacing() * 2));
    if (q.busy)
        ImGui::TextDisabled("Setting up...");
    else if (!q.message.empty()) {
        // Wrapped: a long message would run past the window's edge.
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.85f, 0.20f, 0.20f, 1));
        ImGui::TextWrapped("%s", q.message.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();
    uimap::AddLastItem("Message");
    ImGui::Separator();
    const float button = 110 * scale;
    // Puts the two buttons against the right edge, but never left of the cursor. With the edge at
    // 624, scale 1 and a spacing of 8 they start at 624 - 220 - 8 = 396.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(),
        ImGui::GetWindowContentRegionMax().x - 2 * button - ImGui::GetStyle().ItemSpacing.x));
    ImGui::BeginDisabled(q.busy);
    const bool ok = ImGui::Button("OK", ImVec2(button, 0));
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", ImVec2(button, 0));
    ImGui::EndDisabled();
    if (ok)
        QuickstartValidate(false);

    // 11. The confirmation of a new set.
    if (q.askToStart) {
        // The flag is cleared at once so the popup is opened a single time and not again on each
        // frame. QuickstartValidate may have set it just above, so the question can come up in the
        // same frame as the click on OK.
        ImGui::OpenPopup("Start a new set of reports?");
        q.askToStart = false;
    }
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Start a new set of reports?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        const std::string question = std::string("Archive the current reports")
            + (q.archiveMode == 1 ? ", take the current pupils off the lists," : "") + " and start \"" + q.reportSet + "\"?";
        // Shown unformatted because the set's name is typed by the user and may contain a percent
        // sign.
        ImGui::TextUnformatted(question.c_str());
        uimap::AddLastItem("Question");
        ImGui::Separator();
        const bool start = ImGui::Button("Start", ImVec2(button, 0));
        ImGui::SameLine();
        const bool no = ImGui::Button("Cancel", ImVec2(button, 0));
        if (start) {
            ImGui::CloseCurrentPopup();
            // The entries are checked a second time before anything is sent.
            QuickstartValidate(true);
        } else if (no || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::End();
    // 12. Closing, unless the chain is running.
    if ((!keepOpen || cancel) && !q.busy)
        q.open = false;
}

// Checks the entries and, if they pass, starts the chain. A new set takes two calls: OK passes
// false and only raises the question, then Start passes true. A first run starts straight from OK.
void App::QuickstartValidate(bool confirmed)
{
    QuickstartState& q = quickstart;
    q.message.clear();
    // Written back to the state, so the trimmed address is what the form shows and what step 1
    // compares and sends.
    q.email = TrimSpaces(q.email);
    QuickstartEntries entries;
    entries.email = q.email;
    entries.reportSet = q.reportSet;
    entries.className = q.className;
    entries.season = q.season;
    entries.year = CurrentYear();
    entries.schoolLayout = q.schoolLayout;
    entries.readyMade = q.readyMade;
    // The set a failed run already made, or 0, so the check can tell it from the school's other
    // sets when the same name is tried again.
    entries.ownSet = q.newSet;
    q.message = QuickstartProblem(entries, schoolRecord.reports);
    if (!q.message.empty())
        return;
    if (!confirmed && !q.firstTime) {
        q.askToStart = true;
        return;
    }
    // busy locks the form and the buttons, so no second chain can be started from them. Each
    // attempt begins at step 0, and the raised run number makes replies to an earlier attempt
    // count for nothing.
    q.busy = true;
    q.step = 0;
    ++q.run;
    QuickstartStep();
}

// Ends the chain but keeps the window and all that was gathered so far. Pressing OK again walks
// the steps from 0, where the kept newSet, schoolLayout and readyMade stop finished work from
// being done twice.
void App::QuickstartFail(const std::string& message)
{
    quickstart.message = message;
    quickstart.busy = false;
}

void App::QuickstartNextStep()
{
    ++quickstart.step;
    QuickstartStep();
}

// Runs the step numbered q.step and returns without waiting for its reply. The reply's callback
// moves on to the next step, while a step with nothing to do calls QuickstartNextStep at once. The
// order matters: the set's id is needed by the details, the layout's by the class, and the class's
// by the user.
void App::QuickstartStep()
{
    QuickstartState& q = quickstart;
    if (!client) {
        QuickstartFail(std::string(legacy::kNoReplyText));
        return;
    }
    // Copied by value into the callbacks, which run after this call has returned and compare it
    // with the run then current.
    const std::uint64_t run = q.run;
    // A reply of this chain: a failure ends it with `prefix`, success runs `next`.
    auto send = [this, run](const std::string& name, const legacy::Request& request, std::string prefix,
                    std::function<void()> next) {
        client->Send(name, request.Body(), true, [this, run, prefix = std::move(prefix), next = std::move(next)](
                                                       const legacy::Reply& reply) {
            if (run != quickstart.run)
                return;
            if (!reply.ok) {
                QuickstartFail(prefix + reply.error);
                return;
            }
            next();
        });
    };
    auto reload = [this, run](std::vector<std::string> tables, std::function<void()> next) {
        // The reload's success flag is ignored: the next step goes on with whatever the tables
        // hold, and the look-ups by name find out whether the new entry is there.
        ReloadTables(std::move(tables), [this, run, next = std::move(next)](bool) {
            if (run == quickstart.run)
                next();
        });
    };
    switch (q.step) {
    case 0: {
        // The set a failed run made is carried on with (renamed if need be), never made twice.
        legacy::Report set;
        set.name = q.reportSet;
        set.layout = q.season;
        const bool ownStands = std::any_of(schoolRecord.reports.begin(), schoolRecord.reports.end(),
            [&](const legacy::Report& r) { return q.newSet != 0 && r.id == q.newSet; });
        // The kept id is used only while the set is still in the school's list. With newSet 12
        // still listed the request carries 12; if it has gone, or no run made one, the id is 0.
        set.id = ownStands ? q.newSet : 0;
        legacy::Request request = NewRequest();
        legacy::WriteReport(request, set);
        // The new set's id is taken from the reloaded table, not from the reply. The helper is
        // captured by copy because the local one is gone by the time the reply comes.
        send("uploadreport", request, "The report set wasn't made: ",
            [this, reload] { reload({ "getreports" }, [this] { QuickstartFindNewSet(); }); });
        return;
    }
    case 1: {
        // A copy of the full details, so members the wizard doesn't ask about are sent back
        // unchanged. When name, e-mail and report set already match, as on a retry after a later
        // step failed, nothing is sent.
        legacy::Details details = schoolRecord.details;
        if (details.name == q.school && details.email == q.email && details.report == q.newSet) {
            QuickstartNextStep();
            return;
        }
        details.name = q.school;
        details.email = q.email;
        details.report = q.newSet;
        legacy::Request request = NewRequest();
        legacy::WriteDetails(request, details);
        send("updatedetails", request, "The school's details weren't saved: ",
            [this, reload] { reload({ "getdetails" }, [this] { QuickstartNextStep(); }); });
        return;
    }
    case 2: {
        // A layout of the school's own is already saved, so there is nothing to import.
        if (q.readyMade < 0 || q.readyMade >= int(layoutLibrary.size())) {
            QuickstartNextStep();
            return;
        }
        const LibraryLayout& entry = layoutLibrary[size_t(q.readyMade)];
        BeginLayoutImport(entry.text, [this, run](bool ok, const std::string& message) {
            if (run != quickstart.run)
                return;
            if (!ok) {
                QuickstartFail(message);
                return;
            }
            // The layout the import made, by the name it was sent under; never a layout
            // chosen elsewhere (the Layouts window's selection) in its place.
            const std::int32_t made = LastNamedLoosely(schoolRecord.profiles, layoutImport.file.name);
            if (made == 0) {
                QuickstartFail("The layout wasn't found among the school's layouts after it was added.");
                return;
            }
            // Step 3 gives this id to the class. Clearing readyMade also makes a retry skip this
            // step, so the layout isn't added to the school a second time.
            quickstart.schoolLayout = made;
            quickstart.readyMade = -1;
            QuickstartNextStep();
        }, q.keepFrontPage, entry.name);
        return;
    }
    case 3: {
        legacy::Form form;
        const std::string wanted = TrimLower(q.className);
        bool found = false;
        for (const legacy::Form& existing : schoolRecord.forms) {
            if (TrimLower(existing.name) == wanted) {
                // An existing class is copied whole, so its id and other members survive and only
                // this season's layout changes.
                form = existing;
                found = true;
            }
        }
        if (found) {
            SetSeasonLayout(form, q.season, q.schoolLayout);
        } else {
            form = legacy::Form {};
            form.name = q.className;
            // A new class gets the same layout in all three places, so layout 7 gives 7, 7 and 7
            // and none is left without one.
            form.profile = form.profile1 = form.profile2 = q.schoolLayout;
        }
        legacy::Request request = NewRequest();
        legacy::WriteForm(request, form);
        send("uploadform", request, "The class wasn't saved: ", [this, reload] {
            reload({ "getforms" }, [this] {
                // A class made just now has its id only in the reloaded table, so it is looked up
                // by name. 0 means not found and leaves classId as it was.
                if (const std::int32_t id = LastNamedLoosely(schoolRecord.forms, quickstart.className))
                    quickstart.classId = id;
                QuickstartNextStep();
            });
        });
        return;
    }
    case 4: {
        // Only these three: the server keeps the members it isn't sent.
        legacy::Request request = NewRequest();
        request.Add("new", ToLower(currentUser.login));
        // The name is sent in Base64Url form; an empty one goes as an empty string without
        // encoding.
        request.Add("fullname", q.name.empty() ? std::string() : legacy::Base64Url(q.name));
        // 0 stands for no class. This needs the classId found in step 3, so the user is saved
        // after the class.
        request.AddNumber("form", q.teaches ? q.classId : 0);
        send("updateuser", request, "Your name wasn't saved: ", [this] { QuickstartNextStep(); });
        return;
    }
    case 5: {
        // Taking pupils off comes after the saving steps, so a failure in any of those ends the
        // chain with the pupils still on the lists.
        if (q.firstTime || q.archiveMode != 1) {
            QuickstartNextStep();
            return;
        }
        legacy::Request request = NewRequest();
        request.Add("form", "0");
        send("markinactive", request, "The pupils weren't taken off the lists: ", [this] { QuickstartNextStep(); });
        return;
    }
    default:
        // 6. The teachers and pupils read again, whatever comes of it, then the new set opens.
        reload({ "getusers", "getstudents" }, [this] {
            // Closing only clears the flags; newSet, classId and the names stay in the state,
            // because the nested callbacks below read them later. QuickstartFinish runs from
            // LoadReportSet's callback, as it opens a class in that set.
            quickstart.busy = false;
            quickstart.open = false;
            Post([this] {
                AfterSaving([this] {
                    LoadReportSet(quickstart.newSet, [this] { QuickstartFinish(); });
                });
            });
        });
        return;
    }
}

// Looks up the id of the set just sent by its name in the reloaded list, ignoring case and outer
// spaces. With no break the last match wins: if ids 4 and 9 share the name and 9 comes later, 9 is
// taken.
void App::QuickstartFindNewSet()
{
    QuickstartState& q = quickstart;
    // Cleared first, so an id from an earlier run can't pass for a match.
    q.newSet = 0;
    const std::string wanted = TrimLower(q.reportSet);
    for (const legacy::Report& set : schoolRecord.reports) {
        if (TrimLower(set.name) == wanted)
            q.newSet = set.id;
    }
    if (q.newSet == 0) {
        QuickstartFail("Unable to properly create the report set.");
        return;
    }
    QuickstartNextStep();
}

// The last link of the chain, run once the set is loaded: it opens the saved class in the new set,
// then clears the undo steps and reports the result in the status line.
void App::QuickstartFinish()
{
    OpenClass(quickstart.classId, quickstart.newSet);
    ClearUndoForClass();
    ShowStatus("Ready: " + quickstart.reportSet + " for " + quickstart.className + ".");
}

}
