// The automation hooks.
//
// The command channel:
//   Start()                      opens the FIFO (O_RDWR, so that the open never waits for a
//                                writer and the reader never sees an end), the answers file and
//                                an eventfd
//   BeforeFrame() (first call)   starts the reader thread, which polls the FIFO and the eventfd,
//   | ReadLines()                queues each whole line under m_lock and wakes the host
//   BeforeFrame() (every frame)  RunLines(): takes the queue and runs its lines in order on the
//   | AnswerLine()               UI thread; each answer is appended with one write()
//   ~Automation()                signals the eventfd and joins the reader thread
//
// A partial line (no line feed yet) waits for the rest; one left at shut-down is dropped, so
// a line never runs cut short. A SIGKILL between two writes leaves only whole answers behind.

#include "app/automation.h"

#include "ai/ai_accounts.h"
#include "app/app.h"
#include "platform/local_http_server.h"
#include "platform/sound.h"
#include "app/host.h"
#include "app/status_bar.h"
#include "commands/command_line.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "foundation/text.h"
#include "script/script_console.h"
#include "tutorial/controls_line.h"
#include "update/crash_reports.h"
#include "update/help.h"
#include "update/support.h"
#include "voice/voice_installer.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <charconv> // from_chars: numbers read without the locale
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qm {

namespace {

// The screenshot is taken on the third frame: the first builds the fonts and lays windows
// out, and sizes settle in the second.
constexpr int kScreenshotFrame = 2;

// A line longer than this is not kept: it answers an error instead of running.
constexpr size_t kMaxLineBytes = size_t(1) << 20;
// Stands in the queue for a line that was too long. No line read from the FIFO holds a line
// feed, so it can't be mistaken for one.
constexpr std::string_view kOverlongLine = "\n";

// The furthest "@clock" moves the clock in one line: about 31 years.
constexpr double kMaxClockStep = 1e9;

bool IsBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlankByte(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankByte(text.back()))
        text.remove_suffix(1);
    return text;
}

// "ok" or "error", then the message on the same line: its line ends made blanks, the blanks
// they leave at the end dropped.
std::string ResultLine(bool ok, const std::string& message)
{
    std::string line = ok ? "ok" : "error";
    std::string text = message;
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!text.empty())
        line += " " + text;
    return line;
}

std::string StateLine(const App& app)
{
    json::Value state = json::Value::MakeObject();
    state.Set("screen", json::Value::MakeInteger(app.screen));
    state.Set("signedIn", json::Value(app.signedInToSchool));
    state.Set("offline", json::Value(app.offline));
    state.Set("busy", json::Value(app.busy));
    state.Set("saving", json::Value(app.saving));
    state.Set("unsaved", json::Value(app.HasUnsavedSections()));
    state.Set("conflict", json::Value(app.conflict));
    state.Set("status", json::Value::MakeString(app.status));
    state.Set("statusLine", json::Value::MakeString(StatusLineText(app, SteadySeconds())));
    state.Set("signInError", json::Value::MakeString(app.signInError));
    state.Set("adminWindow", json::Value::MakeInteger(app.adminForm.window));
    state.Set("adminMessage", json::Value::MakeString(app.adminMessage));
    // The record chosen in it (0 none) and, in All pupils, how many pupils the list shows.
    state.Set("adminChosen", json::Value::MakeInteger(app.adminForm.chosenId));
    state.Set("adminListed", json::Value::MakeInteger((int64_t)app.adminForm.pupils.Size()));
    // The Import pupils window: open, its rows, sending, its message line; the CSV wizard open.
    state.Set("importOpen", json::Value(app.pupilImport.open));
    state.Set("importRows", json::Value::MakeInteger((int64_t)app.pupilImport.rows.size()));
    state.Set("importing", json::Value(app.pupilImport.importing));
    state.Set("importMessage", json::Value::MakeString(app.pupilImport.message));
    state.Set("csvWizardOpen", json::Value(app.csvWizard.open));
    // The GDPR information window: open, its export running, its result line.
    // The tutorial player: playing, paused, the event it is at, its chapter and caption, and
    // the message the last run ended with.
    state.Set("tutorialPlaying", json::Value(app.tutorial.playing));
    state.Set("tutorialPaused", json::Value(app.tutorial.paused));
    state.Set("tutorialEvent", json::Value::MakeInteger((int64_t)app.tutorial.position));
    state.Set("tutorialChapter", json::Value::MakeString(app.tutorial.chapterTitle));
    state.Set("tutorialCaption", json::Value::MakeString(app.tutorial.caption));
    state.Set("tutorialMessage", json::Value::MakeString(app.tutorial.closingMessage));
    // The tutorial recorder: recording, and the events of the run so far.
    state.Set("tutorialRecording", json::Value(app.recorder.recording));
    state.Set("tutorialRecordedEvents", json::Value::MakeInteger((int64_t)app.recorder.run.events.size()));
    // Follow along: on, "Show me" playing, the step, its message, hint and voice, checks run.
    state.Set("followActive", json::Value(app.followAlong));
    state.Set("followShowing", json::Value(app.follow.showing));
    state.Set("followStep", json::Value::MakeInteger((int64_t)app.follow.step));
    state.Set("followDone", json::Value(app.followAlong && app.follow.doneAt >= 0));
    state.Set("followMessage", json::Value::MakeString(app.follow.message));
    state.Set("followHint", json::Value(app.follow.hintShown));
    state.Set("followVoiced", json::Value(app.follow.voiced));
    state.Set("followChecks", json::Value::MakeInteger((int64_t)app.follow.checksRun));
    json::Value box = json::Value::MakeArray();
    for (float edge : app.follow.box)
        box.Append(json::Value::MakeNumber(edge));
    state.Set("followBox", std::move(box));
    // Its camera (centre x, y and zoom; moving) and its pointer, in the window's pixels.
    const TutorialCamera& camera = app.tutorial.camera;
    state.Set("tutorialCamera", json::Value::MakeArray()
                                    .Append(json::Value::MakeNumber(camera.centreX))
                                    .Append(json::Value::MakeNumber(camera.centreY))
                                    .Append(json::Value::MakeNumber(camera.zoom)));
    state.Set("tutorialCameraMoving", json::Value(camera.Moving()));
    state.Set("tutorialPointer", json::Value::MakeArray()
                                     .Append(json::Value::MakeNumber(app.tutorial.pointer.x))
                                     .Append(json::Value::MakeNumber(app.tutorial.pointer.y)));
    // The caption voice: whether it speaks, in which voice, its credit line, the clips asked for
    // and made, and how often an engine was reached in this run (the clip cache at work).
    state.Set("voiceOn", json::Value(app.captionVoice.on));
    state.Set("voiceId", json::Value::MakeString(app.captionVoice.voiceId));
    state.Set("voiceCredit", json::Value::MakeString(tts::VoiceCredit(app.captionVoice)));
    if (app.captionVoice.work) {
        std::lock_guard<std::mutex> hold(app.captionVoice.work->lock);
        state.Set("voiceWanted", json::Value::MakeInteger(app.captionVoice.work->wanted));
        state.Set("voiceMade", json::Value::MakeInteger(app.captionVoice.work->made));
    }
    state.Set("voiceEngineCalls", json::Value::MakeInteger((int64_t)tts::EngineCalls()));
    // The sounds given to the player, as it handed them to the sound server: each one's length
    // and rate, the samples the server took, how it ended and when (the steady clock's seconds).
    json::Value sounds = json::Value::MakeArray();
    for (const platform::HandedSound& handed : platform::HandedSounds())
        sounds.Append(json::Value::MakeObject()
                          .Set("serial", json::Value::MakeInteger((int64_t)handed.serial))
                          .Set("samples", json::Value::MakeInteger((int64_t)handed.samples))
                          .Set("rate", json::Value::MakeInteger(handed.rate))
                          .Set("written", json::Value::MakeInteger((int64_t)handed.written))
                          .Set("outcome", json::Value::MakeString(handed.outcome))
                          .Set("begun", json::Value::MakeNumber(handed.begun))
                          .Set("ended", json::Value::MakeNumber(handed.ended)));
    state.Set("sounds", std::move(sounds));
    // The More voices window: open, its form, whether a key is typed in it (never the key),
    // its messages, a fetch and the installer's run with its progress.
    state.Set("voicesOpen", json::Value(app.voicesWindow.open));
    state.Set("voicesAdding", json::Value(app.voicesWindow.adding));
    state.Set("voicesKeyTyped", json::Value(!app.voicesWindow.key.empty()));
    state.Set("voicesMessage", json::Value::MakeString(app.voiceJobs.windowMessage));
    state.Set("voicesInstallerMessage", json::Value::MakeString(app.voiceJobs.installerMessage));
    state.Set("voicesFetching", json::Value(app.voiceJobs.fetching));
    if (app.voiceInstaller) {
        state.Set("installerRunning", json::Value(app.voiceInstaller->running.load()));
        state.Set("installerName", json::Value::MakeString(app.voiceInstaller->Name()));
        state.Set("installerBytes", json::Value::MakeInteger(app.voiceInstaller->bytesDone.load()));
    }
    // A video being made (its phase: -1 the voice, 0 title card, 1 tutorial, 2 closing card)
    // and the Make a video window (open, its Save as).
    state.Set("videoMaking", json::Value(app.video.making));
    state.Set("videoPhase", json::Value::MakeInteger(app.video.phase));
    state.Set("makeVideoOpen", json::Value(app.makeVideo.open));
    state.Set("makeVideoSaveAs", json::Value::MakeString(app.makeVideo.saveAs));
    // The Watch an AI present a tutorial window: open, its choices and the estimate it shows.
    state.Set("watchOpen", json::Value(app.watchWindow.open));
    state.Set("watchPlan", json::Value::MakeInteger(app.watchWindow.plan));
    state.Set("watchAccount", json::Value::MakeInteger(app.watchWindow.account));
    state.Set("watchEstimate", json::Value::MakeString(app.watchWindow.estimate));
    state.Set("gdprOpen", json::Value(app.gdpr.open));
    state.Set("gdprExporting", json::Value(app.gdpr.exporting));
    state.Set("gdprMessage", json::Value::MakeString(app.gdpr.message));
    // The Import GDPR data window: open, its file loaded, running, the stage to come, the
    // steps left in this one, and its result line (never its log, which holds passwords).
    state.Set("gdprImportOpen", json::Value(app.gdprImport.open));
    state.Set("gdprImportLoaded", json::Value(app.gdprImport.archive != nullptr));
    state.Set("gdprImportRunning", json::Value(app.gdprImport.running));
    state.Set("gdprImportStage", json::Value::MakeInteger(app.gdprImport.stage));
    state.Set("gdprImportSteps", json::Value::MakeInteger((int64_t)app.gdprImport.steps.size()));
    state.Set("gdprImportMessage", json::Value::MakeString(app.gdprImport.message));
    // The quickstart wizard: open, running its chain, its message.
    state.Set("quickstartOpen", json::Value(app.quickstart.open));
    state.Set("quickstartBusy", json::Value(app.quickstart.busy));
    state.Set("quickstartMessage", json::Value::MakeString(app.quickstart.message));
    // The School AI window: open, saving, its message line.
    state.Set("schoolAiOpen", json::Value(app.schoolAiWindow.open));
    state.Set("schoolAiSaving", json::Value(app.schoolAiWindow.saving));
    state.Set("schoolAiMessage", json::Value::MakeString(app.schoolAiWindow.message));
    // The AI assistants window: open, the selected account, its message line; a model job running.
    state.Set("aiAccountsOpen", json::Value(app.aiAccounts.open));
    state.Set("aiAccountsSelected", json::Value::MakeInteger(app.aiAccounts.selected));
    state.Set("aiAccountsMessage", json::Value::MakeString(app.aiAccounts.message));
    state.Set("modelJob", json::Value(app.modelJob != nullptr));
    // AI writing: whether a request runs, its status line and whether AI Copy is open.
    state.Set("aiWriting", json::Value(app.aiWriting.job != nullptr || app.aiWriting.creditsPending));
    state.Set("aiStatus", json::Value::MakeString(app.aiWriting.status));
    state.Set("aiCopyOpen", json::Value(app.aiWriting.copyOpen));
    // The whole-report window (open, answers waiting) and the AI actions window.
    state.Set("aiReportOpen", json::Value(app.aiWriting.reportOpen));
    state.Set("aiReportWaiting", json::Value::MakeInteger(std::int64_t(app.aiWriting.reportResults.size())));
    state.Set("aiActionsOpen", json::Value(app.aiActionsEditor.open));
    state.Set("aiActionsSaving", json::Value(app.aiActionsEditor.saving));
    state.Set("aiActionsStatus", json::Value::MakeString(app.aiActionsEditor.status));
    // The AI assistant: open, a request running, a call waiting for the teacher's word, the
    // chosen account, whether a conversation is kept, and the transcript's lines (kind, ok,
    // text).
    state.Set("assistantOpen", json::Value(app.assistant.open));
    state.Set("assistantBusy", json::Value(app.assistantJob != nullptr));
    state.Set("assistantConfirming", json::Value(app.assistant.confirming));
    state.Set("assistantAccount", json::Value::MakeString(app.assistant.account));
    state.Set("assistantConversation", json::Value(app.assistant.conversation != nullptr));
    {
        json::Value lines = json::Value::MakeArray();
        for (const AssistantLine& line : app.assistant.transcript) {
            lines.Append(json::Value::MakeObject()
                             .Set("kind", json::Value::MakeInteger(line.kind))
                             .Set("ok", json::Value(line.ok))
                             .Set("text", json::Value::MakeString(line.text)));
        }
        state.Set("assistantLines", std::move(lines));
    }
    {
        // Where the selected account's key is, as the window last knew it (never the key).
        const std::vector<ai::Account> accounts = app.OwnAiAccounts();
        const int selected = app.aiAccounts.selected;
        std::string place;
        if (selected >= 0 && size_t(selected) < accounts.size()) {
            auto found = app.aiAccounts.keyStored.find(ai::CredentialTarget(accounts[size_t(selected)]));
            if (found != app.aiAccounts.keyStored.end())
                place = found->second == 2 ? "sealed" : found->second == 1 ? "keyring" : "none";
        }
        state.Set("aiAccountsKey", json::Value::MakeString(place));
    }
    // The school's AI settings as the details now give them (whether a key is set, never the
    // key) and the signed-in teacher's AI level.
    {
        ai::SchoolAi school = ai::ReadSchoolAi(app.schoolRecord.details.variables, app.credentials.schoolCode,
            app.settings.ai_school_key_label);
        state.Set("schoolAiUsable", json::Value(school.usable));
        state.Set("schoolAiProvider", json::Value::MakeString(school.usable ? std::string(ai::ProviderJsonName(school.account.provider)) : ""));
        state.Set("schoolAiModel", json::Value::MakeString(school.account.model));
        state.Set("schoolAiUrl", json::Value::MakeString(school.account.baseUrl));
        state.Set("schoolAiKeySet", json::Value(!school.key.empty()));
        state.Set("aiLevel", json::Value::MakeInteger(ai::TeacherLevel(school, app.currentUser.id, app.IsAdministrator())));
        WipeText(school.key);
    }
    state.Set("pendingChanges", json::Value::MakeInteger((int64_t)app.pendingChanges.size()));
    // The Attendance window: open, saving, its message line's own message.
    state.Set("attendance", json::Value(app.attendanceOpen));
    state.Set("attendanceSaving", json::Value(app.attendance.saving));
    state.Set("attendanceMessage", json::Value::MakeString(app.attendance.message));
    // Every change made so far is in pending.dat (none waits to be kept there).
    state.Set("kept", json::Value(!app.journalDue && app.pendingWriter.Idle()));
    // The school chosen on the sign-in screen ("" for the demonstration school) and the help
    // page open ("" when the help is closed).
    const auto& codes = app.settings.school_code;
    const int chosenCode = app.settings.last_school_code;
    state.Set("schoolCode", json::Value::MakeString(chosenCode >= 0 && size_t(chosenCode) < codes.size() ? codes[size_t(chosenCode)] : ""));
    state.Set("help", json::Value::MakeString(help::CurrentPageId(app)));
    // The "Closed unexpectedly" window, and whether a crash-report sender still works.
    state.Set("crashReportOpen", json::Value(crash::Reports().dialogOpen));
    state.Set("crashReportSending", json::Value(crash::Reports().sentCount != nullptr));
    state.Set("crashReportPreview", json::Value::MakeString(crash::Reports().dialogOpen ? crash::Reports().preview : ""));
    // The Support menu's question open now (0 none, 1 the package, 2 and 3 the clearing ones).
    state.Set("supportQuestion", json::Value::MakeInteger(Support().question));
    // The heading the help page was last scrolled to, and where in its history it is.
    state.Set("helpHeading", json::Value::MakeString(app.helpWindow.scrolledTo));
    state.Set("helpPosition", json::Value::MakeInteger(app.helpWindow.position));
    state.Set("helpFailure", json::Value::MakeString(help::OpeningFailure(app)));
    // The help window's controls and the title-bar help buttons where the last frame drew
    // them: each a name ("search", "back", "forward", "contents:<page>", "hit:<page>",
    // "link:<target>", "button:<page>", "website", "corner" inside the help window's bottom right) and
    // its centre.
    json::Value helpPlaces = json::Value::MakeArray();
    for (const help::DrawnPlace& place : app.helpWindow.places) {
        using Kind = help::DrawnPlace::Kind;
        const std::string page = place.page >= 0 && size_t(place.page) < app.helpWindow.pages.size() ? app.helpWindow.pages[size_t(place.page)].id : "";
        std::string name;
        switch (place.kind) {
        case Kind::Search: name = "search"; break;
        case Kind::Back: name = "back"; break;
        case Kind::Forward: name = "forward"; break;
        case Kind::Contents: name = "contents:" + page; break;
        case Kind::Hit: name = "hit:" + page; break;
        case Kind::Link: name = "link:" + (place.run ? place.run->target : std::string()); break;
        case Kind::TitleButton: name = "button:" + page; break;
        case Kind::Corner: name = "corner"; break;
        case Kind::Website: name = "website"; break;
        }
        json::Value entry = json::Value::MakeArray();
        entry.Append(json::Value::MakeString(std::move(name)));
        entry.Append(json::Value::MakeInteger(int64_t(place.x)));
        entry.Append(json::Value::MakeInteger(int64_t(place.y)));
        helpPlaces.Append(std::move(entry));
    }
    state.Set("helpPlaces", std::move(helpPlaces));
    // The updater's phase (0 idle ... 5 ready to install, 6 failed) and its message.
    state.Set("updatePhase", json::Value::MakeInteger(int(app.updater.Phase())));
    state.Set("updateMessage", json::Value::MakeString(app.updater.Message()));
    // The writing screen: the current pupil and section (positions), the section open for
    // editing (-1 for none) with its caret, anchor and whether typing is pending, and the
    // texts of the current pupil's sections with their markup.
    state.Set("pupil", json::Value::MakeInteger(app.currentPupil));
    state.Set("section", json::Value::MakeInteger(app.currentSection));
    state.Set("editing", json::Value::MakeInteger(app.edit.editing ? app.edit.editedSection : -1));
    state.Set("caret", json::Value::MakeInteger(int64_t(app.edit.caret)));
    state.Set("anchor", json::Value::MakeInteger(int64_t(app.edit.anchor)));
    state.Set("typing", json::Value(app.edit.typingPending));
    json::Value texts = json::Value::MakeArray();
    if (app.currentPupil >= 0 && size_t(app.currentPupil) < app.openClass.reports.size()) {
        for (const Section& section : app.openClass.reports[size_t(app.currentPupil)].sections)
            texts.Append(json::Value::MakeString(section.text));
    }
    state.Set("texts", std::move(texts));
    // The spelling: the dictionary's size, and the Spellchecker's word found with its suggestions.
    state.Set("dictionaryWords", json::Value::MakeInteger(int64_t(app.dictionary.size())));
    state.Set("spellWord", json::Value::MakeString(app.spellchecker.word));
    json::Value suggestions = json::Value::MakeArray();
    for (const std::string& suggestion : app.spellchecker.suggestions)
        suggestions.Append(json::Value::MakeString(suggestion));
    state.Set("suggestions", std::move(suggestions));
    // Scripts and macros: the output log's last lines, the undo step on top, the macro.
    json::Value output = json::Value::MakeArray();
    const size_t shown = std::min<size_t>(app.scriptOutput.size(), 40);
    for (size_t i = app.scriptOutput.size() - shown; i < app.scriptOutput.size(); ++i)
        output.Append(json::Value::MakeString(app.scriptOutput[i]));
    state.Set("scriptOutput", std::move(output));
    state.Set("undoStep", json::Value::MakeString(app.undo.done.empty() ? "" : app.undo.done.back().name));
    state.Set("undoSteps", json::Value::MakeInteger(int64_t(app.undo.done.size())));
    state.Set("recording", json::Value(app.registry.recording));
    state.Set("lastMacro", json::Value::MakeString(app.lastMacro));
    state.Set("liveScripts", json::Value::MakeInteger(
        app.scriptEngine ? int64_t(app.scriptEngine->Handlers().size() + app.scriptEngine->Tasks().size()) : 0));
    // The script console: its window, script, findings, breakpoint marks and the paused view.
    json::Value console = json::Value::MakeObject();
    if (const auto& c = app.scriptConsole; c && c->editor) {
        int kind = 0;
        console.Set("open", json::Value(c->open));
        console.Set("name", json::Value::MakeString(app.ConsoleScriptName()));
        console.Set("path", json::Value::MakeString(c->path));
        console.Set("changed", json::Value(app.ConsoleScriptChanged()));
        console.Set("text", json::Value::MakeString(c->editor->getText()));
        console.Set("summary", json::Value::MakeString(script::FindingsSummary(c->findings, kind)));
        json::Value findings = json::Value::MakeArray();
        for (const script::Finding& finding : c->findings)
            findings.Append(json::Value::MakeString(std::to_string(finding.line) + ": " + finding.message));
        console.Set("findings", std::move(findings));
        console.Set("squiggles", json::Value::MakeInteger(int64_t(c->editor->squiggles().size())));
        json::Value marks = json::Value::MakeArray();
        const auto& lines = c->editor->document().lines;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].userValue == script::BreakpointMarker())
                marks.Append(json::Value::MakeInteger(int64_t(i + 1)));
        console.Set("marks", std::move(marks));
        console.Set("readOnly", json::Value(c->editor->readOnly));
        console.Set("pane", json::Value::MakeInteger(c->pane));
        console.Set("asking", json::Value(ImGui::IsPopupOpen("Save changes?###consolesave", ImGuiPopupFlags_AnyPopupId)));
        const bool paused = app.scriptEngine && app.scriptEngine->Paused();
        console.Set("paused", json::Value(paused));
        console.Set("pauseLine", json::Value::MakeInteger(paused ? app.scriptEngine->PauseLine() : 0));
        console.Set("pauseReason", json::Value::MakeString(paused ? app.scriptEngine->PauseReason() : ""));
        json::Value frames = json::Value::MakeArray();
        for (const script::Frame& frame : c->callStack)
            frames.Append(json::Value::MakeString(frame.function + ":" + std::to_string(frame.line)));
        console.Set("stack", std::move(frames));
        json::Value locals = json::Value::MakeArray();
        for (const script::Variable& local : c->locals)
            locals.Append(json::Value::MakeString(local.name + " = " + local.value));
        console.Set("locals", std::move(locals));
        console.Set("native", json::Value(app.scriptEngine && app.scriptEngine->native));
        // The editor's cursors ("line:column-line:column", anchor then caret, from 1), its find
        // bar, its suggestion popup and the hover help drawn in the last two frames.
        json::Value cursors = json::Value::MakeArray();
        for (const TextEditor::Cursor& cursor : c->editor->cursors().cursors)
            cursors.Append(json::Value::MakeString(std::to_string(cursor.anchor.line + 1) + ":" + std::to_string(cursor.anchor.column + 1)
                + "-" + std::to_string(cursor.caret.line + 1) + ":" + std::to_string(cursor.caret.column + 1)));
        console.Set("cursors", std::move(cursors));
        console.Set("findBar", json::Value(c->editor->findBarOpen));
        console.Set("completion", json::Value(c->editor->autoComplete.open));
        json::Value suggestions = json::Value::MakeArray();
        if (c->editor->autoComplete.open)
            for (const std::string& suggestion : c->editor->autoComplete.state.suggestions)
                suggestions.Append(json::Value::MakeString(suggestion));
        console.Set("suggestions", std::move(suggestions));
        const bool hoverShown = c->hoverFrame >= 0 && ImGui::GetFrameCount() - c->hoverFrame <= 2;
        console.Set("hover", json::Value::MakeString(hoverShown ? c->hoverHeading : ""));
        // Where the text's first glyph cell is and how big a cell is, in window pixels.
        const TextEditor::View& view = c->editor->view();
        json::Value area = json::Value::MakeArray();
        for (float value : { view.originX + view.textStart, view.originY, view.glyphWidth, view.lineHeight })
            area.Append(json::Value::MakeString(std::to_string(value)));
        console.Set("textArea", std::move(area));
    }
    state.Set("console", std::move(console));
    // Plug-ins: Manage plugins' window, its selection and message, and each loaded plug-in
    // ("id: loaded" or "id: failed: why", its panels "title (open)" and commands).
    state.Set("pluginsOpen", json::Value(app.pluginsWindow.open));
    state.Set("pluginsSelected", json::Value::MakeString(app.pluginsWindow.selected));
    state.Set("pluginsMessage", json::Value::MakeString(app.pluginsWindow.message));
    state.Set("pluginsOff", json::Value::MakeString(app.settings.plugins_off));
    state.Set("pluginPanels", json::Value::MakeString(app.settings.plugin_panels));
    json::Value plugins = json::Value::MakeArray();
    if (app.scriptEngine) {
        for (const script::LoadedPlugin& plugin : app.scriptEngine->Plugins()) {
            json::Value one = json::Value::MakeObject();
            one.Set("id", json::Value::MakeString(plugin.manifest.id));
            one.Set("loaded", json::Value(plugin.loaded));
            one.Set("error", json::Value::MakeString(plugin.error));
            json::Value panels = json::Value::MakeArray();
            for (const script::PluginPanel& panel : plugin.panels)
                panels.Append(json::Value::MakeString(panel.title + (panel.open ? " (open)" : "") +
                    (panel.error.empty() ? "" : " (stopped: " + panel.error + ")")));
            one.Set("panels", std::move(panels));
            json::Value commands = json::Value::MakeArray();
            for (const std::string& name : plugin.commands)
                commands.Append(json::Value::MakeString(name));
            one.Set("commands", std::move(commands));
            plugins.Append(std::move(one));
        }
    }
    state.Set("plugins", std::move(plugins));
    json::Value listed = json::Value::MakeArray();
    for (const script::PluginEntry& entry : app.pluginEntries)
        listed.Append(json::Value::MakeString(entry.manifest.id + (entry.error.empty() ? "" : ": " + entry.error)));
    state.Set("pluginList", std::move(listed));
    // AI access: the window, the loopback server and the log's length.
    state.Set("aiAccessOpen", json::Value(app.aiAccessOpen));
    state.Set("aiAccessMessage", json::Value::MakeString(app.aiAccessMessage));
    state.Set("mcpLevel", json::Value::MakeInteger(app.mcpServer ? app.mcpServer->accessLevel : 0));
    state.Set("mcpListening", json::Value(app.mcpHttp && app.mcpHttp->running));
    state.Set("mcpPort", json::Value::MakeInteger(app.mcpHttp && app.mcpHttp->running ? int64_t(app.mcpHttp->port) : 0));
    state.Set("mcpLog", json::Value::MakeInteger(int64_t(app.mcpLog.size())));
    // Quote escapes control characters, so the compact text is one line.
    return "ok " + json::Value::Dump(state);
}

std::string ClockLine(std::string_view value)
{
    if (value.empty())
        return "error @clock needs a number of seconds";
    double seconds = 0;
    const char* end = value.data() + value.size();
    auto [stop, error] = std::from_chars(value.data(), end, seconds);
    if (error != std::errc() || stop != end || !std::isfinite(seconds))
        return "error @clock needs a number of seconds";
    if (seconds < 0 || seconds > kMaxClockStep)
        return "error @clock moves the clock on by 0 to 1000000000 seconds";
    AdvanceClock(seconds);
    // The UI library keeps a clock of its own, which a driven program moves by at most a
    // frame's worth each frame (BeforeFrame); what waits on it (follow along's hint, tooltips)
    // would otherwise take the jump as many hundreds of frames.
    if (ImGui::GetCurrentContext())
        ImGui::GetCurrentContext()->Time += seconds;
    return "ok";
}

// Writes `text` whole: one write() unless the system takes less at once.
bool WriteWhole(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += (size_t)wrote;
    }
    return true;
}

void AppendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), (size_t)size);
}

}

std::string EncodePng(const unsigned char* pixels, int width, int height, int rowPitch)
{
    std::string bytes;
    if (!stbi_write_png_to_func(AppendBytes, &bytes, width, height, 4, pixels, rowPitch))
        bytes.clear();
    return bytes;
}

Automation::~Automation()
{
    StopReader();
    for (int fd : { m_frameCountFile, m_commandPipe, m_stopEvent, m_answerFile }) {
        if (fd >= 0)
            ::close(fd);
    }
}

namespace {

struct Taken {
    std::string value;
    bool given = false;
};

struct AutomationVariables {
    bool taken = false;
    Taken frameCount;
    Taken screenshot;
    Taken pipe;
    Taken answers;
};

AutomationVariables& Variables()
{
    static AutomationVariables variables;
    return variables;
}

Taken ReadVariable(const char* name, bool take)
{
    Taken taken;
    if (const char* value = std::getenv(name)) {
        taken.value = value;
        taken.given = true;
        if (take)
            ::unsetenv(name);
    }
    return taken;
}

AutomationVariables ReadVariables(bool take)
{
    AutomationVariables variables;
    variables.taken = take;
    variables.frameCount = ReadVariable("QM_FRAME_COUNT_FILE", take);
    variables.screenshot = ReadVariable("QM_SCREENSHOT", take);
    variables.pipe = ReadVariable("QM_COMMAND_PIPE", take);
    variables.answers = ReadVariable("QM_COMMAND_ANSWERS", take);
    return variables;
}

}

void Automation::TakeVariables()
{
    if (!Variables().taken)
        Variables() = ReadVariables(true);
}

void Automation::Start()
{
    // Taken at the program's start; read as they are now where nothing took them (tests).
    const AutomationVariables taken = Variables().taken ? Variables() : ReadVariables(false);
    const Taken& frameCount = taken.frameCount;
    const Taken& screenshot = taken.screenshot;
    const Taken& pipeVariable = taken.pipe;
    const Taken& answerVariable = taken.answers;

    if (!frameCount.value.empty())
        m_frameCountFile = ::open(frameCount.value.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (!screenshot.value.empty()) {
        m_screenshotPath = screenshot.value;
        m_screenshotPending = true;
    }

    const char* pipePath = pipeVariable.given ? pipeVariable.value.c_str() : nullptr;
    const char* answerPath = answerVariable.given ? answerVariable.value.c_str() : nullptr;
    const bool pipeGiven = pipePath && pipePath[0];
    const bool answersGiven = answerPath && answerPath[0];
    if (!pipeGiven && !answersGiven)
        return;
    if (!pipeGiven || !answersGiven) {
        std::fprintf(stderr, "Slatewise: QM_COMMAND_PIPE and QM_COMMAND_ANSWERS are set together; the command channel is off.\n");
        return;
    }
    // Only a FIFO of this user's own: a file or device named by mistake is never read, and
    // another user's FIFO can't feed commands to this program.
    int pipe = ::open(pipePath, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (pipe < 0 || ::fstat(pipe, &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != ::geteuid()) {
        std::fprintf(stderr, "Slatewise: %s isn't a FIFO of this user's; the command channel is off.\n", pipePath);
        if (pipe >= 0)
            ::close(pipe);
        return;
    }
    int answers = ::open(answerPath, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (answers < 0) {
        std::fprintf(stderr, "Slatewise: %s couldn't be opened for the answers (%s); the command channel is off.\n",
            answerPath, std::strerror(errno));
        ::close(pipe);
        return;
    }
    int stopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopEvent < 0) {
        std::fprintf(stderr, "Slatewise: the command channel couldn't start (%s).\n", std::strerror(errno));
        ::close(pipe);
        ::close(answers);
        return;
    }
    m_commandPipe = pipe;
    m_answerFile = answers;
    m_stopEvent = stopEvent;
}

void Automation::StopReader()
{
    if (!m_reader.joinable())
        return;
    const uint64_t one = 1;
    while (::write(m_stopEvent, &one, sizeof one) < 0 && errno == EINTR) {
    }
    m_reader.join();
}

void Automation::ReadLines()
{
    std::string partial;
    bool overlong = false; // the line being read has passed kMaxLineBytes and is skipped
    pollfd watched[2] = { { m_commandPipe, POLLIN, 0 }, { m_stopEvent, POLLIN, 0 } };
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "Slatewise: the command channel stopped (%s).\n", std::strerror(errno));
            return;
        }
        if (watched[1].revents)
            return;
        // The FIFO is open for writing too, so it never hangs up; an error ends the reading.
        if (watched[0].revents & (POLLERR | POLLNVAL))
            return;
        if (!(watched[0].revents & POLLIN))
            continue;

        char buffer[4096];
        ssize_t got = ::read(m_commandPipe, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            continue;

        std::vector<std::string> lines;
        std::string_view rest(buffer, (size_t)got);
        while (!rest.empty()) {
            size_t end = rest.find('\n');
            std::string_view chunk = rest.substr(0, end);
            if (!overlong)
                partial.append(chunk);
            if (partial.size() > kMaxLineBytes) {
                overlong = true;
                partial.clear();
            }
            if (end == std::string_view::npos)
                break;
            rest.remove_prefix(end + 1);
            if (overlong) {
                lines.emplace_back(kOverlongLine);
            } else {
                if (!partial.empty() && partial.back() == '\r')
                    partial.pop_back();
                lines.push_back(std::move(partial));
            }
            partial.clear();
            overlong = false;
        }
        if (lines.empty())
            continue;
        {
            std::lock_guard lock(m_lock);
            for (std::string& line : lines)
                m_lines.push_back(std::move(line));
        }
        m_host->Wake();
    }
}

void Automation::RunLines(App& app, Host& host)
{
    std::deque<std::string> lines;
    {
        std::lock_guard lock(m_lock);
        lines.swap(m_lines);
    }
    for (const std::string& line : lines) {
        std::string answer = line == kOverlongLine ? "error the line is too long" : AnswerLine(app, host, line);
        answer += '\n';
        if (!WriteWhole(m_answerFile, answer)) {
            std::fprintf(stderr, "Slatewise: an answer of the command channel couldn't be written (%s).\n",
                std::strerror(errno));
        }
    }
}

std::string Automation::AnswerLine(App& app, Host& host, const std::string& line)
{
    std::string_view text = Trim(line);
    if (text.empty() || text.front() != '@') {
        std::string name;
        cmd::SettingMap settings;
        std::string error;
        if (!cmd::ParseLine(line, name, settings, error))
            return ResultLine(false, error);
        if (name.empty())
            return "ok";
        cmd::Result result = app.RunCommand(name, settings);
        return ResultLine(result.ok, result.message);
    }

    size_t blank = 0;
    while (blank < text.size() && !IsBlankByte(text[blank]))
        ++blank;
    const std::string_view word = text.substr(0, blank);
    const std::string_view value = Trim(text.substr(blank));
    if (word == "@clock")
        return ClockLine(value);
    if (word == "@edit") {
        // The current pupil's section, brought into view and opened for editing with the caret
        // at its end, as a click after its last word opens it; keys typed then go to it.
        int section = 0;
        auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), section);
        if (error != std::errc() || stop != value.data() + value.size() || section < 1
            || app.currentPupil < 0 || size_t(app.currentPupil) >= app.openClass.reports.size()
            || size_t(section) > app.openClass.reports[size_t(app.currentPupil)].sections.size())
            return "error @edit needs a section of the current pupil (1, 2, ...)";
        const Section& record = app.openClass.reports[size_t(app.currentPupil)].sections[size_t(section - 1)];
        app.BeginSectionEdit(section - 1, record.text.size());
        // A click reaches only a section in view; this brings it there.
        app.reportView.scrollToSection = section - 1;
        return app.edit.editing && app.edit.editedSection == section - 1 ? "ok" : "error that section can't be edited";
    }
    if (word == "@controls")
        return uimap::ControlsLine(value);
    if (word == "@drop") {
        // A file dropped where the mouse is now, through the host's own drop road.
        if (value.empty())
            return "error @drop needs a file's path";
        host.DropFiles({ std::string(value) });
        return "ok";
    }
    const bool known = word == "@offline" || word == "@online" || word == "@close" || word == "@state";
    if (!known)
        return "error unknown automation line";
    if (!value.empty())
        return "error " + std::string(word) + " takes nothing after it";
    if (word == "@state")
        return StateLine(app);
    if (word == "@offline")
        app.StartOffline();
    else if (word == "@online")
        app.GoOnline();
    else
        host.RequestClose();
    return "ok";
}

void Automation::BeforeFrame(App& app, Host& host)
{
    // A driven program (the frame count is watched) gets its input from a display's fake
    // input, a step every frame or two however long a loaded machine takes to draw them. The UI
    // library's clock then goes by frames, so two clicks stay a double click; and typematic
    // repeat, which would make a key held over a slow frame a second press (a second Tab, a
    // second Backspace), waits an hour.
    if (m_frameCountFile >= 0) {
        host.UseFrameClock();
        ImGui::GetIO().KeyRepeatDelay = 3600.0f;
    }
    if (m_commandPipe >= 0) {
        if (!m_reader.joinable() && !m_host) {
            m_host = &host;
            try {
                m_reader = std::thread([this] { ReadLines(); });
            } catch (const std::system_error& error) {
                std::fprintf(stderr, "Slatewise: the command channel couldn't start (%s).\n", error.what());
            }
        }
        RunLines(app, host);
    }

    if (!m_screenshotPending || app.frameCount < kScreenshotFrame)
        return;
    m_screenshotPending = false;
    const ImGuiIO& io = ImGui::GetIO();
    int width = (int)(io.DisplaySize.x * io.DisplayFramebufferScale.x);
    int height = (int)(io.DisplaySize.y * io.DisplayFramebufferScale.y);
    std::string path = m_screenshotPath;
    m_pictureShown = host.ShowFramePicture(width, height, [path, width, height](const uint8_t* pixels, int rowPitch) {
        std::string png = EncodePng(pixels, width, height, rowPitch);
        if (png.empty() || !WriteFileAtomic(path, png))
            std::fprintf(stderr, "Slatewise: the screenshot couldn't be saved to %s.\n", path.c_str());
    });
    if (!m_pictureShown)
        std::fprintf(stderr, "Slatewise: the frame picture for the screenshot couldn't be made.\n");
}

void Automation::AfterFrame(App& app, Host& host)
{
    if (m_pictureShown) {
        host.DropFramePicture();
        m_pictureShown = false;
    }
    if (m_frameCountFile >= 0) {
        char text[48];
        int length = std::snprintf(text, sizeof text, "%d %llu\n", app.frameCount,
            (unsigned long long)host.InputEventCount());
        // Both counts only grow, so each text covers the one before it whole.
        (void)!::pwrite(m_frameCountFile, text, (size_t)length, 0);
    }
}

}
