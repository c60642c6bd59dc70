// The popups of saving: "Changed by someone else" (a conflict), "Close the program?" (a close
// request while changes wait) and "Not saved" (a failed save that an action waits for).
//
// Each is drawn every frame by the frame function and shows only while its state says so.
// Two of them can be wanted at once (a close request while a conflict waits, say). Popups at
// the same level of the UI library replace one another, so they take turns instead: the
// close popup first, then "Not saved", then the conflict; one that waits its turn stays
// closed until the others are done. A choice made outside the popup (a test, automation)
// closes it at its next frame.

#include "school/saving_popups.h"

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "page/open_class_layout.h"
#include "text/markup.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace qm {

namespace {

constexpr const char* kConflictPopup = "Changed by someone else";
constexpr const char* kClosePopup = "Close the program?";
constexpr const char* kNotSavedPopup = "Not saved";
constexpr const char* kKeptForLaterTip
    = "They're kept, encrypted, on this computer and sent to the school server the next time you sign in.";

float Scale(const App& app)
{
    return app.host ? app.host->DpiScale() : 1.0f;
}

bool ClosePopupWanted(const App& app)
{
    return app.showClosePopup && !app.closeConfirmed;
}

bool NotSavedPopupWanted(const App& app)
{
    return app.showNotSaved && !ClosePopupWanted(app);
}

// Closes our modal popup `name` when the UI library still has it open.
void CloseIfOpen(const char* name)
{
    if (!ImGui::IsPopupOpen(name))
        return;
    if (ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

void WrappedText(const std::string& text)
{
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
}

// A bordered pane of the popup's full width showing a section text as it reads.
void TextPane(const char* id, const std::string& text, float height)
{
    ImGui::BeginChild(id, ImVec2(0.0f, height), true);
    WrappedText(text);
    ImGui::EndChild();
}

std::string Printed(const char* format, int count, const char* plural, const char* verb, const std::string& text)
{
    const int size = std::snprintf(nullptr, 0, format, count, plural, verb, text.c_str());
    std::string out(size_t(size > 0 ? size : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, format, count, plural, verb, text.c_str());
    return out;
}

}

int CountUnsavedSections(const App& app)
{
    if (!app.signedInToSchool || app.openClass.past)
        return 0;
    int count = 0;
    for (int p = 0; p < app.openClass.PupilCount() && size_t(p) < app.openClass.reports.size(); ++p) {
        const std::vector<Section>& sections = app.openClass.reports[size_t(p)].sections;
        const size_t shown = std::min(PupilLayout(app.openClass, p).sections.size(), sections.size());
        for (size_t s = 0; s < shown; ++s) {
            if (sections[s].IsChanged() && app.SectionReadOnlyReason(p, int(s)).empty())
                ++count;
        }
    }
    return count;
}

std::string ConflictQuestionText(const App& app)
{
    std::string teacher = app.otherTeacher.empty() ? std::string("Another teacher") : app.otherTeacher;
    std::string pupilName;
    std::string title;
    if (app.HasSection(app.conflictRow, app.conflictColumn)) {
        const Pupil& pupil = app.openClass.pupils[size_t(app.conflictRow)];
        pupilName = pupil.knownAs.empty() ? pupil.forename : pupil.knownAs;
        title = PupilLayout(app.openClass, app.conflictRow).sections[size_t(app.conflictColumn)].title;
    }
    return teacher + " changed " + pupilName + "'s " + title + " while you were writing it. Which version should be kept?";
}

std::string CloseReasonText(const App& app)
{
    if (app.conflict)
        return "a section was changed by someone else: choose which version to keep first";
    if (!app.lastSaveError.empty()) {
        // The error is a sentence of its own; inside the summary's brackets it is a fragment,
        // before the summary's own full stop. A first word in capitals ("SSL") stays as it is.
        std::string reason = app.lastSaveError;
        while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
            reason.pop_back();
        if (reason.size() >= 2 && reason[0] >= 'A' && reason[0] <= 'Z' && !(reason[1] >= 'A' && reason[1] <= 'Z'))
            reason[0] = char(reason[0] - 'A' + 'a');
        return reason;
    }
    if (app.saving)
        return "the school server hasn't answered yet";
    return "they're waiting to be sent";
}

std::string CloseSummaryText(int count, const std::string& reason)
{
    return Printed("%d change%s %s not reached the school server yet (%s).", count, count == 1 ? "" : "s",
        count == 1 ? "has" : "have", reason);
}

std::string CloseAdviceText(int count)
{
    if (count == 1)
        return "Close now, and it's kept, encrypted, on this computer and sent the next time you sign in.";
    return "Close now, and they're kept, encrypted, on this computer and sent the next time you sign in.";
}

std::string NotSavedText(int count, const std::string& error)
{
    std::string head = std::to_string(count) + " change" + (count == 1 ? "" : "s");
    return head + " couldn't be saved to the school server:\n" + error;
}

void ChooseInClosePopup(App& app, CloseChoice choice)
{
    switch (choice) {
    case CloseChoice::CloseNow:
        app.KeepPendingChanges();
        app.afterSave = nullptr;
        app.showClosePopup = false;
        app.closeConfirmed = true;
        if (app.host)
            app.host->RequestClose();
        return;
    case CloseChoice::KeepWaiting:
        app.showClosePopup = false;
        app.closeRequestTime = SteadySeconds();
        if (!app.saving && !app.conflict)
            app.FlushSections();
        return;
    case CloseChoice::DontClose:
        // Both flags: the close is off, and the popup with it.
        app.closeWaiting = false;
        app.showClosePopup = false;
        app.afterSave = nullptr;
        return;
    }
}

void ChooseInNotSavedPopup(App& app, NotSavedChoice choice)
{
    switch (choice) {
    case NotSavedChoice::TryAgain:
        app.showNotSaved = false;
        app.FlushSections();
        return;
    case NotSavedChoice::KeepForLater:
        app.KeepPendingChanges();
        app.showNotSaved = false;
        if (app.afterSave) {
            app.Post(std::move(app.afterSave));
            app.afterSave = nullptr;
        }
        return;
    case NotSavedChoice::Cancel:
        app.showNotSaved = false;
        app.afterSave = nullptr;
        // The dropped action may have been the close; a close without it would only come
        // back as the close popup.
        app.closeWaiting = false;
        return;
    }
}

void App::DrawConflictPopup()
{
    // The close popup and "Not saved" go first; the conflict waits for them.
    if (!conflict || ClosePopupWanted(*this) || showNotSaved) {
        CloseIfOpen(kConflictPopup);
        return;
    }
    // The class changed under the conflict: its section isn't here to choose for.
    if (conflictRow < 0 || conflictRow >= openClass.PupilCount() || openClass.pupils[size_t(conflictRow)].id != conflictPupilId
        || !HasSection(conflictRow, conflictColumn)) {
        conflict = false;
        CloseIfOpen(kConflictPopup);
        return;
    }

    const float s = Scale(*this);
    if (!ImGui::IsPopupOpen(kConflictPopup))
        ImGui::OpenPopup(kConflictPopup);
    ImGui::SetNextWindowSize(ImVec2(620 * s, 0.0f));
    if (!ImGui::BeginPopupModal(kConflictPopup, nullptr, ImGuiWindowFlags_NoSavedSettings))
        return;

    // The question.
    WrappedText(ConflictQuestionText(*this));

    // Both versions as they read for the pupil.
    const MarkupContext context = MarkupContextFor(conflictRow, conflictColumn);
    const Section& section = openClass.reports[size_t(conflictRow)].sections[size_t(conflictColumn)];
    ui::SeparatorText("Yours");
    TextPane("##mine", markup::ExpandText(section.text, context), 110 * s);
    ui::SeparatorText(otherTeacher.empty() ? "Theirs" : otherTeacher.c_str());
    TextPane("##theirs", markup::ExpandText(serverText, context), 110 * s);

    // The choice; each flushes again.
    bool chosen = false;
    if (ImGui::Button("Keep mine", ImVec2(140 * s, 0.0f))) {
        KeepMine();
        chosen = true;
    }
    ImGui::SameLine();
    if (!chosen && ImGui::Button("Use theirs", ImVec2(140 * s, 0.0f))) {
        UseTheirs();
        chosen = true;
    }
    if (chosen)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void App::DrawCloseUnsavedPopup()
{
    // 1. The teacher chose to close without waiting.
    if (closeConfirmed) {
        showClosePopup = false;
        CloseIfOpen(kClosePopup);
        return;
    }

    // 2. The wait: the popup after 8 seconds, nothing once all is saved.
    if (closeWaiting) {
        if (!showClosePopup && SteadySeconds() - closeRequestTime > 8.0)
            showClosePopup = true;
        if (CountUnsavedSections(*this) == 0 && !saving && !afterSave) {
            closeWaiting = false;
            showClosePopup = false;
            CloseIfOpen(kClosePopup);
            return;
        }
    }
    if (!showClosePopup) {
        CloseIfOpen(kClosePopup);
        return;
    }

    // 3. The popup, centred on the main window as it opens.
    const float s = Scale(*this);
    if (!ImGui::IsPopupOpen(kClosePopup))
        ImGui::OpenPopup(kClosePopup);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(520 * s, 0.0f));
    if (!ImGui::BeginPopupModal(kClosePopup, nullptr, ImGuiWindowFlags_NoSavedSettings))
        return;

    // 4-5. How many changes wait, and why.
    const int count = CountUnsavedSections(*this);
    WrappedText(CloseSummaryText(count, CloseReasonText(*this)));
    WrappedText(CloseAdviceText(count));
    ImGui::Spacing();

    // 6. The three choices.
    std::optional<CloseChoice> choice;
    if (ImGui::Button("Close now", ImVec2(150 * s, 0.0f)))
        choice = CloseChoice::CloseNow;
    ImGui::SameLine();
    if (ImGui::Button("Keep waiting", ImVec2(150 * s, 0.0f)))
        choice = CloseChoice::KeepWaiting;
    ImGui::SameLine();
    if (ImGui::Button("Don't close", ImVec2(150 * s, 0.0f)) || ui::IsKeyPressed(ui::Key::Escape, false))
        choice = CloseChoice::DontClose;
    if (choice) {
        ImGui::CloseCurrentPopup();
        ChooseInClosePopup(*this, *choice);
    }
    ImGui::EndPopup();
}

void App::DrawNotSavedPopup()
{
    if (!NotSavedPopupWanted(*this)) {
        CloseIfOpen(kNotSavedPopup);
        return;
    }

    const float s = Scale(*this);
    if (!ImGui::IsPopupOpen(kNotSavedPopup))
        ImGui::OpenPopup(kNotSavedPopup);
    ImGui::SetNextWindowSize(ImVec2(520 * s, 0.0f));
    if (!ImGui::BeginPopupModal(kNotSavedPopup, nullptr, ImGuiWindowFlags_NoSavedSettings))
        return;

    WrappedText(NotSavedText(CountUnsavedSections(*this), lastSaveError));
    ImGui::Spacing();

    std::optional<NotSavedChoice> choice;
    if (ImGui::Button("Try again", ImVec2(130 * s, 0.0f)))
        choice = NotSavedChoice::TryAgain;
    ImGui::SameLine();
    if (ImGui::Button("Keep them for later", ImVec2(200 * s, 0.0f)))
        choice = NotSavedChoice::KeepForLater;
    ui::SetItemTooltip("%s", kKeptForLaterTip);
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(100 * s, 0.0f)))
        choice = NotSavedChoice::Cancel;
    if (choice) {
        ImGui::CloseCurrentPopup();
        ChooseInNotSavedPopup(*this, *choice);
    }
    ImGui::EndPopup();
}

}
