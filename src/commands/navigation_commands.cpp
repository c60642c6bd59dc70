// The commands whose whole work is a member of the program object, a setting, a window's
// open flag or a call that starts work elsewhere: help, signing out, selecting and finishing
// sections, refreshing, saving, zoom, windows, printing and downloads.

#include "commands/main_commands.h"

#include "app/open_class_internal.h"
#include "page/open_class_layout.h"
#include "update/help.h"

#include <imgui.h>
#include <imgui_internal.h> // FindWindowByName, FocusWindow

#include <algorithm>

namespace qm::commands {

namespace {

// Opens a window: its flag draws it from the next frame on, and a window of that name the UI
// library already has comes to the front.
Result OpenWindow(bool& flag, const char* name)
{
    flag = true;
    if (ImGui::GetCurrentContext()) {
        if (ImGuiWindow* window = ImGui::FindWindowByName(name))
            ImGui::FocusWindow(window);
    }
    return Result {};
}

}

Result HelpCheckUpdates(App& app, const Args&)
{
    app.CheckForUpdates(false);
    return Result {};
}

Result HelpOpen(App& app, const Args& args)
{
    help::Open(app, args.Get("page"));
    return Result {};
}

Result AccountSignOut(App& app, const Args&)
{
    app.SignOut();
    return Result {};
}

Result SectionSelect(App& app, const Args& args)
{
    const int section = app.SectionArg(args);
    if (!app.HasSection(app.currentPupil, section))
        return Fail(app.SectionRangeHint(app.currentPupil));
    app.currentSection = section;
    app.reportView.scrollToSection = section;
    return Result { true, PupilLayout(app.openClass, app.currentPupil).sections[size_t(section)].title };
}

Result SectionFinish(App& app, const Args& args)
{
    const int pupil = app.PupilArg(args);
    const int section = app.SectionArg(args);
    if (!app.HasSection(pupil, section))
        return Fail(app.SectionRangeHint(pupil));
    SectionState state = kFinished;
    if (!args.Flag("finished")) {
        const Section* record = internal::SectionAt(app, pupil, section);
        state = record && !record->text.empty() ? kStarted : kNotStarted;
    }
    if (!app.SetSectionState(pupil, section, state))
        return Fail(app.SectionReadOnlyReason(pupil, section));
    return Result {};
}

Result ReportsRefresh(App& app, const Args&)
{
    app.RefreshReports();
    return Result {};
}

Result BanksUpdate(App& app, const Args&)
{
    if (app.banksUpdater.busy)
        return Result { true, "Already checking." };
    app.CheckBanks(true);
    return Result { true, "Checking for new statement banks..." };
}

Result WindowBanksAdmin(App& app, const Args&)
{
    if (!app.IsAdministrator())
        return Fail("Only the school's administrator chooses the statement banks, signed in to the school server.");
    // An open window keeps its working text; a closed one opens afresh on the school's list.
    app.OpenBanksAdmin();
    return OpenWindow(app.banksWindow.open, "Statement banks###adm_banks");
}

Result FileSave(App& app, const Args&)
{
    if (!app.signedInToSchool)
        return Result { true, "The demonstration school isn't saved." };
    if (app.HasUnsavedSections()) {
        app.FlushSections();
        return Result { true, "Saving..." };
    }
    return Result { true, "Everything is saved." };
}

Result ViewZoom(App& app, const Args& args)
{
    app.settings.report_zoom = float(args.Number("zoom"));
    app.settings.fit_width = false;
    return Result {};
}

Result ViewZoomIn(App& app, const Args&)
{
    app.settings.fit_width = false;
    app.settings.report_zoom = std::min(app.settings.report_zoom * 1.1f, 4.0f);
    return Result {};
}

Result ViewZoomOut(App& app, const Args&)
{
    app.settings.fit_width = false;
    app.settings.report_zoom = std::max(app.settings.report_zoom / 1.1f, 0.25f);
    return Result {};
}

Result ViewActualSize(App& app, const Args&)
{
    app.settings.fit_width = false;
    app.settings.report_zoom = 1.0f;
    return Result {};
}

Result ViewFitWidth(App& app, const Args& args)
{
    app.settings.fit_width = args.Flag("on");
    app.SaveSettings();
    return Result {};
}

Result ViewResetLayout(App& app, const Args&)
{
    app.resetLayoutRequested = true;
    return Result {};
}

Result PrintPreview(App& app, const Args&)
{
    return OpenWindow(app.previewOpen, "Print preview");
}

Result StartOutputCommand(App& app, bool pdf, bool allListed, bool booklet)
{
    // The output refuses through the status bar; the command itself has started what it could.
    app.StartOutput(pdf, allListed, booklet);
    return Result {};
}

Result SpellingCheck(App& app, const Args&)
{
    return OpenWindow(app.spellcheckerOpen, "Spellchecker");
}

Result SpellingUpdate(App& app, const Args&)
{
    app.CheckDictionaries(true);
    return Result { true, "Checking for new dictionaries..." };
}

Result WindowManager(App& app, const Args&)
{
    return OpenWindow(app.managerOpen, "Manager");
}

Result WindowAssessment(App& app, const Args&)
{
    return OpenWindow(app.assessmentsOpen, "Assessments");
}

Result WindowBatchScribe(App& app, const Args&)
{
    app.batchScribeOpen = true;
    app.batchSection = std::max(app.ClassSectionIndex(app.currentPupil, app.currentSection), 0);
    app.batchChosen.resize(size_t(app.openClass.PupilCount()), 0);
    return OpenWindow(app.batchScribeOpen, "BatchScribe");
}

Result WindowHistory(App& app, const Args&)
{
    // On the section in front of the teacher, when the current pupil has it.
    std::int32_t pupilId = 0;
    std::int32_t subject = 0;
    if (app.HasSection(app.currentPupil, app.currentSection)) {
        pupilId = app.openClass.pupils[size_t(app.currentPupil)].id;
        subject = PupilLayout(app.openClass, app.currentPupil).sections[size_t(app.currentSection)].subject;
    }
    app.OpenHistoryWindow(app.openClass.reportSetId, pupilId, subject);
    return Result {};
}

Result WindowPalette(App& app, const Args&)
{
    app.paletteOpen = true;
    app.paletteText[0] = '\0';
    app.paletteSelection = 0;
    return Result {};
}

}
