// AI rewriting and new text of a section: the two request starters, the answer's way into the
// section, and the assessment put in words for an AI's prompt.
//
//   AiRewrite / AiNewText       the gate, the target taken from the editor, the prompt
//   | SendAiText                (ai/ai_writing.cpp)
//   ApplyAiAnswer               every answer: cleaned, names put back, markup checked
//   | ApplyAiResult(true)       applied directly, or else shown in AI Copy
//
// The target is kept as the class positions it had and as a SectionTarget (pupil id, subject,
// title) together with the class and report set, so an answer that comes after the teacher moved to
// another class, or after the pupil list changed, never goes into another pupil's report. Before
// anything is put in, the section is checked again: it may since have become read-only, or been
// changed by the teacher, in which case AI Copy shows the answer instead.

#include "app/app.h"

#include "ai/answer_placing.h"
#include "ai/answer_reading.h"
#include "ai/pupil_names.h"
#include "ai/writing_prompts.h"
#include "app/open_class_internal.h"
#include "page/open_class_layout.h"

#include <algorithm>

namespace qm {

namespace {

constexpr const char* kMarkupLost = "The AI wrote the pupil's name or pronouns "
                                    "as plain words, so it would read wrongly "
                                    "for other pupils: check it first.";
constexpr const char* kSectionChanged = "The section has changed since: use Add to the end, or copy what you want.";

// The section the editor's selection belongs to while it holds one, else the current section.
int EditorSection(const App& app) { return app.edit.editing ? app.edit.editedSection : app.currentSection; }

// Sets the AI writing target to (pupil, section) of the open class, with the editor's selection
// when it is in that section.
void TakeTarget(App& app, int pupil, int section, bool caretCounts)
{
    App::AiWriting& w = app.aiWriting;
    w.pupil = pupil;
    w.section = section;
    w.target = internal::MakeTarget(app, pupil, section);
    w.classId = app.openClass.classId;
    w.reportSetId = app.openClass.reportSetId;
    w.className = app.openClass.className;
    w.reportSetName = app.openClass.reportSetName;
    const SectionEditState& edit = app.edit;
    const bool inSection = edit.editing && edit.editedSection == section && pupil == app.currentPupil;
    w.selection = inSection && (caretCounts || edit.caret != edit.anchor);
    const Section* record = internal::SectionAt(app, pupil, section);
    const size_t length = record ? record->text.size() : 0;
    w.selStart = w.selection ? std::int64_t(std::min(std::min(edit.caret, edit.anchor), length)) : 0;
    w.selEnd = w.selection ? std::int64_t(std::min(std::max(edit.caret, edit.anchor), length)) : 0;
    if (!record)
        w.sentText.clear();
    else if (w.selection)
        w.sentText = record->text.substr(size_t(w.selStart), size_t(w.selEnd - w.selStart));
    else
        w.sentText = caretCounts ? std::string() : record->text;
}

} // namespace

bool App::AiTargetClassOpen() const
{
    const AiWriting& w = aiWriting;
    return openClass.classId == w.classId && openClass.reportSetId == w.reportSetId
        && openClass.className == w.className && openClass.reportSetName == w.reportSetName;
}

bool App::FindAiTarget(int& pupil, int& section) const
{
    if (!AiTargetClassOpen())
        return false;
    int foundPupil = -1;
    int foundSection = -1;
    if (!internal::FindTarget(*this, aiWriting.target, foundPupil, foundSection))
        return false;
    pupil = foundPupil;
    section = foundSection;
    return true;
}

std::string App::AssessmentForAi(int pupil, int section) const
{
    const Section* record = internal::SectionAt(*this, pupil, section);
    if (!record)
        return {};
    // A section the class hides from this teacher keeps its assessment from the AI too; the pupil's
    // own teacher always sees it (SectionAccessMode is 0 for them).
    if (SectionAccessMode(openClass, pupil) == 2 && IsSectionHidden(openClass, pupil, section))
        return {};
    return TextForAi(ai::AssessmentWords(record->assessment, record->assessText, record->grade, openClass.grades));
}

void App::AiRewriteToFitAttainment() { AiRewrite("to fit the attainment", true); }

void App::AiRewrite(const std::string& action, bool fit)
{
    AiWriting& w = aiWriting;
    const int section = EditorSection(*this);
    // 1. The gate.
    if (!CanStartAiWriting(&w.status, 1)) {
        ShowStatus(w.status);
        return;
    }
    if (!w.copyOpen && !HasSection(currentPupil, section))
        return;
    // 2. A blank section has nothing to fit: the text is written from the assessment instead.
    if (fit && !w.copyOpen && !HasSelection()) {
        const Section* record = internal::SectionAt(*this, currentPupil, section);
        if (ai::IsBlankText(record->text)) {
            if (AiLevelAllows(2))
                AiNewText(action, true);
            else
                ShowStatus("The school lets you rewrite text with AI, not write new "
                           "text: write something first.");
            return;
        }
    }
    // 3-4. The target: from the editor, or AI Copy's own.
    FlushTyping();
    w.kind = 0;
    w.applyDirectly = !w.copyOpen;
    if (!w.copyOpen)
        TakeTarget(*this, currentPupil, section, false);
    int pupil = -1;
    int targetSection = -1;
    if (!FindAiTarget(pupil, targetSection)) {
        // AI Copy's text belongs to a class that isn't open: its names can't be hidden over the
        // class that is.
        w.status = "That text is in " + w.className + ", which isn't open now: open it again to rewrite it.";
        if (w.applyDirectly)
            ShowStatus(w.status);
        return;
    }
    // The label, and nothing blank to rewrite.
    w.label = action;
    if (ai::IsBlankText(w.sentText)) {
        w.status = "There's no text to rewrite: write some first, or use Write new text.";
        if (w.applyDirectly)
            ShowStatus(w.status);
        return;
    }
    // 7. The prompt.
    const std::string& title = PupilLayout(openClass, pupil).sections[size_t(targetSection)].title;
    const int gender = openClass.pupils[size_t(pupil)].gender;
    const std::string assessment = AssessmentForAi(pupil, targetSection);
    const std::string prompt = fit ? ai::FitAttainmentPrompt(w.sentText, title, gender, assessment)
                                   : ai::RewritePrompt(action, title, assessment, w.sentText);
    // Sent, and said so on the status bar for the menus.
    const bool sent = SendAiText(prompt, ai::CommentCount(w.sentText));
    if (!w.applyDirectly)
        return;
    if (sent)
        ShowStatus("AI: rewriting " + std::string(w.selection ? "the highlighted text " : "") + action + "...");
    else
        ShowStatus(w.status);
}

void App::AiNewText(const std::string& word, bool fromAttainment)
{
    AiWriting& w = aiWriting;
    const int section = EditorSection(*this);
    // 1. The gate.
    if (!CanStartAiWriting(&w.status, 2)) {
        ShowStatus(w.status);
        return;
    }
    if (!HasSection(currentPupil, section))
        return;
    // 2. The target, a caret counting as a selection.
    FlushTyping();
    w.kind = 1;
    w.applyDirectly = true;
    TakeTarget(*this, currentPupil, section, true);
    w.label = word;
    // 3. The prompt.
    const std::string& title = PupilLayout(openClass, currentPupil).sections[size_t(section)].title;
    const int gender = openClass.pupils[size_t(currentPupil)].gender;
    const std::string assessment = AssessmentForAi(currentPupil, section);
    const std::string prompt = fromAttainment ? ai::FitAttainmentPrompt({}, title, gender, assessment)
                                              : ai::NewTextPrompt(word, title, gender, assessment);
    // Sent.
    if (SendAiText(prompt, 1))
        ShowStatus(fromAttainment ? std::string("AI: writing from the attainment...")
                                  : "AI: writing new text (" + word + ")...");
    else
        ShowStatus(w.status);
}

void App::ApplyAiAnswer(const ai::Reply& answer, const std::string& note)
{
    AiWriting& w = aiWriting;
    // 1. A failure.
    if (!answer.ok) {
        w.status = answer.error;
        if (w.applyDirectly)
            ShowStatus("AI: " + answer.error);
        return;
    }
    // 2. The answers of a whole report and of BatchScribe's versions have ways of their own.
    if (w.kind == 3) {
        TakeWholeReportAnswer(answer.text, note);
        return;
    }
    if (w.kind == 2) {
        ApplyVersionsAnswer(answer.text, note);
        return;
    }
    // 3-4. The text, with names put back over the pupils they were hidden over.
    const std::string cleaned = ai::CleanAnswer(answer.text);
    w.result = settings.mcp_show_names ? cleaned : ai::RestorePupilNames(w.namesPupils, cleaned);
    if (w.result.empty()) {
        w.status = "The AI's answer had no text in it. Try again.";
        if (w.applyDirectly)
            ShowStatus("AI: " + w.status);
        return;
    }
    // 5. A rewrite that lost the text's name and pronoun tags.
    const bool markupLost = w.kind == 0 && !ai::MarkupTags(w.sentText).empty() && ai::MarkupTags(w.result).empty();
    w.status = markupLost ? std::string(kMarkupLost) : "Done (" + note + ").";
    if (!w.applyDirectly)
        return;
    // 6. Straight in, unless it needs the teacher's eye first: lost markup, or the teacher has
    // moved to another class meanwhile (AI Copy keeps it until that class is open again).
    if (!markupLost && !AiTargetClassOpen())
        w.status = "The answer is for " + w.className + ", and another class is open now: it wasn't put in.";
    if (markupLost || !AiTargetClassOpen()) {
        w.applyDirectly = false;
        w.copyOpen = true;
        w.copyPlaced = false;
        ShowStatus("AI: " + w.status);
        return;
    }
    ApplyAiResult(true);
}

void App::ApplyAiResult(bool replace)
{
    AiWriting& w = aiWriting;
    // 1. Nothing to put in, the target gone, or the section no longer to be changed.
    int pupil = -1;
    int section = -1;
    if (w.result.empty() || !FindAiTarget(pupil, section))
        return;
    if (SectionReadOnly(pupil, section, true))
        return;
    // 2. The pending typing committed, and the editor let go of the section.
    FlushTyping();
    if (edit.editing)
        EndSectionEdit();

    // 3. The new text.
    const std::string current = internal::SectionAt(*this, pupil, section)->text;
    const std::string_view separator = ai::SentenceSeparator(settings.two_spaces);
    const size_t start = size_t(std::max<std::int64_t>(0, w.selStart));
    const size_t end = size_t(std::max<std::int64_t>(w.selStart, w.selEnd));
    std::string text;
    bool placed = true;
    if (!replace || (w.kind == 1 && !w.selection)) {
        text = ai::AddedToEnd(current, w.result, separator);
    } else if (w.kind == 1 && w.selection && start == end) {
        text = ai::InsertedAtCaret(current, start, w.result, separator);
    } else if (w.selection && start < end) {
        placed = end <= current.size() && current.compare(start, end - start, w.sentText) == 0;
        if (placed)
            text = current.substr(0, start) + w.result + current.substr(end);
    } else {
        placed = w.kind == 0 && !w.selection && current == w.sentText;
        if (placed)
            text = w.result;
    }
    if (!placed) {
        // Changed while the AI was working: never overwritten, the teacher chooses.
        w.status = kSectionChanged;
        w.applyDirectly = false;
        if (!w.copyOpen)
            w.copyPlaced = false;
        w.copyOpen = true;
        ShowStatus("AI: " + w.status);
        return;
    }

    // 4-5. One undo step.
    const std::string step = "AI: " + w.label;
    if (!SetSectionText(pupil, section, text, step.c_str()))
        return;
    ShowStatus(step + (w.status.starts_with("Done") ? " " + w.status.substr(5) : std::string()));
    // 6. A second Replace targets what the first one put there.
    if (replace && w.selection) {
        w.selEnd = w.selStart + std::int64_t(w.result.size());
        w.sentText = w.result;
    } else {
        w.sentText = text;
    }
    if (!replace)
        w.selection = false;
}

} // namespace qm
