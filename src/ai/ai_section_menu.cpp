// The AI items of a section's menu (the Edit menu's "AI" submenu and the report page's AI popup):
// the rewrites in the school's styles, the fit to the teacher's assessment, new text, AI Copy and
// the assistant.

#include "app/app.h"

#include "ai/ai_actions.h"
#include "ai/answer_placing.h"
#include "ai/writing_prompts.h"
#include "app/open_class_internal.h"
#include "app/ui_helpers.h"
#include "page/open_class_layout.h"
#include "writing/section_edit.h"

#include <imgui.h>

#include <algorithm>

namespace qm {

namespace {

// Opens AI Copy on the current pupil's section (the editor's, else the current one) or the
// selection in it.
void OpenAiCopyHere(App& app, int fitSection, bool selection)
{
    const SectionEditState& edit = app.edit;
    app.FlushTyping();
    App::AiWriting& w = app.aiWriting;
    w.kind = 0;
    w.pupil = app.currentPupil;
    w.section = app.HasSection(app.currentPupil, fitSection) ? fitSection : app.currentSection;
    w.target = internal::MakeTarget(app, w.pupil, w.section);
    w.classId = app.openClass.classId;
    w.reportSetId = app.openClass.reportSetId;
    w.className = app.openClass.className;
    w.reportSetName = app.openClass.reportSetName;
    const std::string& text = internal::SectionAt(app, w.pupil, w.section)->text;
    w.selection = selection && edit.editedSection == w.section;
    w.selStart = w.selection ? std::int64_t(std::min({ edit.caret, edit.anchor, text.size() })) : 0;
    w.selEnd = w.selection ? std::int64_t(std::min(std::max(edit.caret, edit.anchor), text.size())) : 0;
    w.sentText = w.selection ? text.substr(size_t(w.selStart), size_t(w.selEnd - w.selStart)) : text;
    w.result.clear();
    w.status.clear();
    w.label.clear();
    w.applyDirectly = false;
    if (!w.copyOpen)
        w.copyPlaced = false;
    w.copyOpen = true;
}

} // namespace

void App::DrawAiSectionMenu()
{
    // No AI at all.
    if (!AiLevelAllows(1)) {
        ImGui::TextDisabled("The school hasn't given you any AI.");
        return;
    }
    // What can be done now.
    std::string reason;
    const bool ready = CanStartAiWriting(&reason, 1);
    const bool hasSection = HasSection(currentPupil, currentSection);
    const bool canAct = ready && hasSection && !SectionReadOnly(currentPupil, currentSection, false);

    // 3. No account of the teacher's own and the school's credits not in use.
    if (UsableAiAccounts().empty() && !UseSchoolCredits()) {
        if (schoolCredits.banned) {
            ImGui::TextDisabled("The school doesn't use AI.");
        } else if (IsAdministrator() || SchoolAiSettings().ownAllowed) {
            if (ui::MenuItemWithIcon(nullptr, "Set up an AI account..."))
                RunCommand("window.ai_assistants", {});
            ui::HoverTip("Rewriting, new text and AI Copy use one of your AI "
                         "accounts: Claude, ChatGPT, Gemini or a "
                         "model on this computer.");
        } else {
            ImGui::TextDisabled("The school's AI isn't set up yet: ask the administrator.");
        }
        return;
    }

    // 4.1 The school's styles.
    const bool selection = HasSelection();
    const bool submenuOpen = ImGui::BeginMenu(selection ? "Rewrite the selection" : "Rewrite the section", canAct);
    if (!canAct && !ready && !reason.empty())
        ui::HoverTip(reason.c_str());
    if (submenuOpen) {
        for (const ai::AiAction& action : ai::ParseAiActions(schoolRecord.details.actions)) {
            if (!action.offered)
                continue;
            if (ui::MenuItemWithIcon(nullptr, action.text.c_str()))
                AiRewrite(action.text, false);
        }
        ImGui::EndMenu();
    }

    // 4.2 The fit to the assessment, for the section the editor's selection is in.
    const int fitSection = edit.editing ? edit.editedSection : currentSection;
    const Section* fitRecord = internal::SectionAt(*this, currentPupil, fitSection);
    const bool blank = !fitRecord || ai::IsBlankText(fitRecord->text);
    const char* fitLabel = selection ? "Rewrite the selection to fit the attainment"
        : blank                      ? "Write from the attainment"
                                     : "Rewrite to fit the attainment";
    if (ui::MenuItemWithIcon(nullptr, fitLabel, nullptr, false, canAct && (!blank || AiLevelAllows(2))))
        AiRewrite("to fit the attainment", true);
    if (!AssessmentForAi(currentPupil, fitSection).empty())
        ui::HoverTip("Uses what's recorded for this section (the margin's below / "
                     "at / above, its grades and note) to "
                     "decide what to say about how the pupil is doing.\nThe AI "
                     "icon beside the section does this with "
                     "a left-click.");
    else
        ui::HoverTip("Nothing is recorded for this section yet (the margin beside "
                     "it, or its grades), so the text is "
                     "just improved,\nor a balanced paragraph written that doesn't "
                     "invent anything. The AI icon beside "
                     "the section does this with a left-click.");

    // 4.3 New text.
    if (AiLevelAllows(2) && ImGui::BeginMenu("Write new text", canAct)) {
        const std::string& title
            = hasSection ? PupilLayout(openClass, currentPupil).sections[size_t(currentSection)].title : std::string();
        ImGui::TextDisabled(
            ai::IsNextSteps(title) ? "Next steps for a pupil who is..." : "A paragraph about a pupil who is...");
        for (const std::string& word : ai::NewTextWords()) {
            if (ui::MenuItemWithIcon(nullptr, word.c_str()))
                AiNewText(word, false);
        }
        ImGui::EndMenu();
    }

    // 4.4 The whole report, in its window; nothing is asked until the teacher says so there.
    if (AiLevelAllows(3)) {
        const bool pupilCurrent = currentPupil >= 0 && currentPupil < openClass.PupilCount();
        if (ui::MenuItemWithIcon(nullptr, "Write the whole report...", nullptr, aiWriting.reportOpen, ready && pupilCurrent)) {
            if (aiWriting.kind == 3)
                aiWriting.status.clear();
            aiWriting.reportOpen = true;
        }
        ui::HoverTip("Writes every empty section of this pupil's report from each subject's assessment (the margin, "
                     "grades and note), for you to check before using it.");
    }

    // 4.5 AI Copy, on the text or the selection.
    if (ui::MenuItemWithIcon(nullptr, "AI Copy...", nullptr, aiWriting.copyOpen, hasSection)) {
        AiWriting& w = aiWriting;
        // A request still running keeps its target: its answer is for that text.
        const bool running = w.job || w.creditsPending;
        if (running) {
            if (!w.copyOpen)
                w.copyPlaced = false;
            w.copyOpen = true;
        }
        if (!running)
            OpenAiCopyHere(*this, fitSection, selection);
    }
    ui::HoverTip("Try the actions on this text and see the result before "
                 "anything changes.");

    // 4.6 The assistant, which works through the program's commands.
    if (AiLevelAllows(3) && ui::MenuItemWithIcon(nullptr, "Ask the assistant about this..."))
        RunCommand("window.assistant", {});

    // 4.7 The school's actions, for the administrator of a school off the web platform (where the
    // details can't be changed from here).
    if (IsAdministrator() && !webPlatform) {
        ImGui::Separator();
        if (ui::MenuItemWithIcon(nullptr, "Edit the school's AI actions...", nullptr, aiActionsEditor.open))
            OpenAiActionsEditor();
    }
}

} // namespace qm
