// What clicks on the report page do with what the mouse is over: a section's status and
// assessment markers, its copy, text-size and AI buttons, the grade boxes with their choice
// popup, the boxes of grid sections with the "Grid text" popup, and the space between. Every
// change goes through a command of the registry, so a click does just what the same command
// does from a menu, a script or the AI assistant.

#include "writing/page_clicks.h"

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/open_class_internal.h"
#include "page/grid_cell.h"
#include "page/open_class_layout.h"
#include "page/page_layout.h"
#include "text/markup.h"
#include "voice/tone.h"
#include "writing/section_menus.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>

namespace qm {

// The tooltip and the click in ActOnReportHover split on the same test: a finished section is
// offered "not finished", while a started one and an untouched one are both offered "finished". A
// change to one needs the same change to the other.
std::string StatusMarkerTip(int state, int words)
{
    const char* name = state == kFinished ? "Finished" : state == kStarted ? "Started" : "Not started";
    char text[160];
    std::snprintf(text, sizeof text, "%s - %d words.\nClick to mark %s.", name, words,
        state == kFinished ? "not finished" : "finished");
    return text;
}

// A value outside the three known levels reads as "No assessment", just as NextAssessmentLevel
// treats it as the start of the cycle.
std::string AssessmentMarkerTip(int assessment)
{
    const char* name = assessment == kBelow ? "Below expectations"
        : assessment == kAt                 ? "At expectations"
        : assessment == kAbove              ? "Above expectations"
                                            : "No assessment";
    return std::string(name) + ".\nClick to change.";
}

// The words returned are the "level" setting of section.assess. Repeated clicks run below, at,
// above, none and then below again, because "none" leaves a value that lands in the default case.
const char* NextAssessmentLevel(int assessment)
{
    switch (assessment) {
    case kBelow:
        return "at";
    case kAt:
        return "above";
    case kAbove:
        return "none";
    default:
        return "below";
    }
}

// Turns the keys held during a click into the settings of section.size. Section 2 made smaller
// with Shift gives section "3" and change "-50"; with no key the change is "-10".
cmd::SettingMap SizeButtonSettings(int section, bool larger, bool shift, bool ctrl)
{
    cmd::SettingMap settings { { "section", std::to_string(section + 1) } };
    // Both keys together have to be tested before either alone, or Ctrl+Shift would count as Shift
    // and change the size by 50 instead of resetting it.
    if (ctrl && shift) {
        settings["reset"] = "true";
        return settings;
    }
    const int step = shift ? 50 : ctrl ? 1 : 10;
    settings["change"] = std::to_string(larger ? step : -step);
    return settings;
}

std::string SizeButtonTip(bool larger)
{
    return std::string(larger ? "Larger" : "Smaller")
        + " text in this section.\nShift: more, Ctrl: less, Ctrl+Shift: normal size.";
}

// Builds the sentence from two separate choices: what would be rewritten, then what it is based
// on. A highlight outweighs a blank section, and a missing attainment outweighs both endings. With
// no highlight, a blank section and an attainment it reads "AI: write this section from the
// attainment."
std::string AiButtonTip(bool highlighted, bool blank, bool assessed)
{
    std::string tip = "AI: ";
    tip += highlighted ? "rewrite the highlighted text" : blank ? "write this section" : "rewrite this section";
    if (!assessed)
        tip += " (no attainment recorded yet).";
    else if (highlighted || !blank)
        tip += " to fit the attainment.";
    else
        tip += " from the attainment.";
    return tip + "\nRight-click: other rewrites, new text, the whole report, AI Copy...";
}

// An empty list of choices means a grade that is typed, and ActOnReportHover makes the same
// distinction: a left click then opens the typing popup instead of stepping to the next choice.
std::string GradeBoxTip(const std::string& name, const std::string& shown, const std::vector<std::string>& choices)
{
    const std::string value = shown.empty() ? std::string("none") : shown;
    if (choices.empty())
        return name + ": " + value + "\nClick to type it.";
    std::string list;
    for (const std::string& choice : choices)
        list += (list.empty() ? "" : ", ") + choice;
    return name + ": " + value + "\nClick for the next (Shift: the one before); right-click to choose.\nChoices: " + list;
}

namespace {

// Folds A to Z by hand, so the result doesn't depend on the locale. Bytes outside that range must
// match exactly, so accented capitals and small letters count as different.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

}

// Turns a position in the list into the "value" setting of section.grade. An index outside the
// list gives an empty string.
std::string GradeChoiceValue(const std::vector<std::string>& choices, int index)
{
    if (index < 0 || size_t(index) >= choices.size())
        return {};
    // The command takes a choice by its words, else by its number from 1, so the value must
    // be one that names this choice and no other.
    const std::string& words = choices[size_t(index)];
    // The count includes the choice itself, so 1 means its words are unique. With the choices "A",
    // "B" and "a", index 1 gives "B", but index 0 finds two matches and gives the number "1".
    int same = 0;
    for (const std::string& choice : choices)
        same += SameIgnoringAsciiCase(choice, words) ? 1 : 0;
    if (!words.empty() && same == 1)
        return words;
    // The number is of use only while no choice is spelled that way, since words are tried first.
    // With "2", "A" and "a", index 1 would give "2", which names the first choice, so its words
    // "A" are returned after all.
    const std::string number = std::to_string(index + 1);
    for (const std::string& choice : choices)
        if (SameIgnoringAsciiCase(choice, number))
            return words;
    return number;
}

// Chooses the tooltip by the kind of cell. Kinds without a case of their own give an empty string,
// which Tips::Show takes as no tooltip at all.
std::string GridBoxTip(std::string_view cellContent)
{
    const grid::Cell cell(cellContent);
    switch (cell.Kind()) {
    case grid::kTick:
        return cell.text[0] == '=' ? "Ticked. Click to untick." : "Click to tick (the row's other ticks go).";
    case grid::kChoice: {
        // Starts at -1 so that a cell with nothing chosen fails the range test below and reads
        // "Nothing chosen."
        int chosen = -1;
        const std::vector<std::string> choices = grid::CellChoices(cell, &chosen);
        std::string tip = chosen >= 0 && size_t(chosen) < choices.size()
            ? "Chosen: " + grid::TickSymbolName(choices[size_t(chosen)])
            : std::string("Nothing chosen.");
        std::string list;
        for (const std::string& choice : choices) {
            const std::string words = grid::TickSymbolName(choice);
            list += (list.empty() ? "" : ", ") + (words.empty() ? std::string("(blank)") : words);
        }
        return tip + "\nClick for the next choice (Shift: the one before).\nChoices: " + list;
    }
    case grid::kText:
        return "Click to type this box's words.";
    default:
        return {};
    }
}

// Writes the grid as tab-separated text, with a tab between columns and CR LF after each row, the
// last one included.
std::string GridCopyText(std::string_view gridText)
{
    std::string out;
    for (const std::vector<std::string>& row : grid::ParseRows(gridText)) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                out += '\t';
            std::string shown = grid::CellText(grid::Cell(row[c]));
            // A | stands for a new line inside a box. It becomes a space so that a row of the grid
            // stays one line of the copy: boxes shown as "a|b" and "c" give "a b", a tab and "c".
            for (char& ch : shown)
                if (ch == '|')
                    ch = ' ';
            out += shown;
        }
        out += "\r\n";
    }
    return out;
}

// Turning the setting on isn't enough: clicks stay silent while a tutorial plays, a video is being
// made or the AI is presenting.
bool ClickSoundWanted(const App& app)
{
    return app.settings.click_sounds && !app.tutorial.playing && !app.video.making && !app.aiPresentation.presenting;
}

namespace {

// The tooltip of what the mouse rests on, once it has rested there for the tooltip delay.
class Tips {
public:
    // One Tips object lives for one call of ActOnReportHover, while the key and the time rested
    // are kept in PageClickState from frame to frame.
    explicit Tips(PageClickState& state) : m_state(state) { }
    ~Tips()
    {
        // A frame in which nothing asked for a tooltip forgets the key, so coming back to the same
        // control starts the delay again.
        if (!m_shown)
            m_state.tipKey.clear();
    }
    // The first control to ask in a frame wins, so the order of the tests in ActOnReportHover
    // decides between overlapping ones. The key, not the text, says whether the mouse is still on
    // the same thing: when a click changes the wording, the tooltip stays up with its new text.
    void Show(const std::string& key, const std::string& text)
    {
        if (m_shown || text.empty())
            return;
        m_shown = true;
        if (m_state.tipKey != key) {
            m_state.tipKey = key;
            m_state.tipSeconds = 0.0f;
        } else {
            m_state.tipSeconds += ImGui::GetIO().DeltaTime;
        }
        if (m_state.tipSeconds >= ui::kTooltipDelay)
            ImGui::SetTooltip("%s", text.c_str());
    }

private:
    PageClickState& m_state;
    bool m_shown = false;
};

// The page counts sections, grades, rows and columns from 0 and the commands count from 1, so
// section 0 is sent as "1".
std::string Number(int zeroBased)
{
    return std::to_string(zeroBased + 1);
}

// The hover fields are passed in unchecked, and the callers take null to mean that there is no
// such section to act on.
const Section* SectionOf(const App& app, int section)
{
    return internal::SectionAt(app, app.currentPupil, section);
}

// Takes the count that the layout stored with the section's first text box that isn't skipped, so
// nothing is parsed again while the mouse hovers. A section without such a box counts 0.
int WordsOf(const page::Document& document, int section)
{
    for (const page::Box& box : document.boxes)
        if (IsTextBoxKind(box.kind) && box.section == section && !box.skipped)
            return box.words;
    return 0;
}

// Empty text counts as blank too, which makes the AI button offer to write the section and not to
// rewrite it.
bool OnlyBlanks(const std::string& text)
{
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

// Copies a section for the clipboard and for a paste of the program's own copy.
void CopySection(App& app, int section)
{
    const int pupil = app.currentPupil;
    const ClassData& data = app.openClass;
    // This test comes before anything is stored, so a refused copy leaves the clipboard and the
    // previously copied section as they were.
    if (SectionAccessMode(data, pupil) == 2 && IsSectionHidden(data, pupil, section)) {
        app.ShowStatus("Only the teachers of this subject can see this section.");
        return;
    }
    const Section* record = SectionOf(app, section);
    if (!record)
        return;
    if (SectionIsGrid(data, pupil, section)) {
        // A grid has no markup to keep. Without this line the markup of a text section copied
        // earlier would stand beside the grid's plain text as if both came from one copy.
        app.edit.lastCopiedMarkup.clear();
        app.edit.lastCopiedText = GridCopyText(SectionBoxText(data, pupil, section));
    } else {
        app.edit.lastCopiedMarkup = record->text;
        app.edit.lastCopiedText = markup::ExpandText(record->text, app.MarkupContextFor(pupil, section));
    }
    ImGui::SetClipboardText(app.edit.lastCopiedText.c_str());
    app.PlayClickSound();
    app.ShowStatus("Section copied.");
}

// A grid section that is clicked becomes the current one, the section being written in
// closed first.
void MakeCurrent(App& app, int section)
{
    if (section == app.currentSection)
        return;
    app.EndSectionEdit();
    app.currentSection = section;
}

// Does one of two things with a box: a text box fills in a request that DrawGridTextPopup picks
// up, and other kinds go straight to section.grid, with `back` choosing the direction.
void ClickGridBox(App& app, const ReportHover& hover, bool back)
{
    const int pupil = app.currentPupil;
    const int section = hover.gridSection;
    // Tested before the current section changes, so a click on a read-only grid doesn't end an
    // edit going on elsewhere.
    if (app.SectionReadOnly(pupil, section, true))
        return;
    MakeCurrent(app, section);
    const grid::Cell cell = grid::CellAt(SectionBoxText(app.openClass, pupil, section), hover.gridRow, hover.gridColumn);
    if (cell.Kind() == grid::kText) {
        GridTextRequest& request = app.pageClicks.gridText;
        request.open = true;
        // The pupil is kept with the request because the popup can outlast the choice of pupil;
        // DrawGridTextPopup compares it on OK.
        request.pupil = pupil;
        request.section = section;
        request.row = hover.gridRow;
        request.column = hover.gridColumn;
        request.text = grid::CellText(cell);
        return;
    }
    app.RunCommand("section.grid", { { "section", Number(section) }, { "row", Number(hover.gridRow) },
                                       { "column", Number(hover.gridColumn) }, { "back", back ? "true" : "false" } });
}

// Has to run on every frame, whatever the mouse is over, because ImGui closes a popup that isn't
// submitted. The section and grade come from pageClicks, as the mouse has left the grade box by
// the time a choice is picked.
void DrawGradeChoices(App& app)
{
    constexpr ImGuiWindowFlags flags
        = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings;
    if (!ImGui::BeginPopup("##gradechoices", flags))
        return;
    const int section = app.pageClicks.gradeChoiceSection;
    const int grade = app.pageClicks.gradeChoiceGrade;
    const Section* record = SectionOf(app, section);
    // Checked again on each frame, since the report or the list of grades may have changed while
    // the popup was open.
    if (record && grade >= 0 && size_t(grade) < app.openClass.grades.size()) {
        const GradeRow& row = app.openClass.grades[size_t(grade)];
        const std::vector<std::string> choices = layout::ChoiceList(row);
        const std::string value = CommaField(record->grade, grade);
        ImGui::TextDisabled("%s", GradeLabel(row.name, grade).c_str());
        // Left unset when nothing was picked, which differs from "None", where it holds an empty
        // string. The command runs after the menu is drawn, so the record and row aren't read
        // again after it.
        std::optional<std::string> chosen;
        for (size_t i = 0; i < choices.size(); ++i) {
            // Keeps two choices with the same words apart, since ImGui would otherwise give both
            // the same ID.
            ImGui::PushID(int(i));
            // The stored grade is the choice's position counted from 0, unlike the command's
            // number: the third choice is ticked when the field holds "2", but would be sent as
            // "3" if its words weren't unique.
            if (ImGui::MenuItem(choices[i].c_str(), nullptr, value == std::to_string(i)))
                chosen = GradeChoiceValue(choices, int(i));
            ImGui::PopID();
        }
        ImGui::Separator();
        if (ImGui::MenuItem("None", nullptr, value.empty()))
            chosen = std::string();
        if (chosen)
            app.RunCommand("section.grade", { { "section", Number(section) }, { "grade", Number(grade) }, { "value", *chosen } });
    }
    ImGui::EndPopup();
}

}

// Goes through the controls in a fixed order, giving each its tooltip and its click, and notes in
// overControl that one was found. The grid sections and the empty space come last, because what a
// click there does depends on that note.
void ActOnReportHover(App& app, const page::Document& document, bool childHovered)
{
    const ReportHover& hover = app.reportView.hover;
    const ImGuiIO& io = ImGui::GetIO();
    const int pupil = app.currentPupil;
    const bool left = childHovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    const bool right = childHovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    Tips tips(app.pageClicks);
    bool overControl = false;

    // The status marker.
    if (const Section* record = SectionOf(app, hover.statusSection)) {
        overControl = true;
        tips.Show("status", StatusMarkerTip(record->state, WordsOf(document, hover.statusSection)));
        if (left)
            app.RunCommand("section.finish", { { "section", Number(hover.statusSection) },
                                                 { "finished", record->state == kFinished ? "false" : "true" } });
    }
    // The assessment marker.
    if (const Section* record = SectionOf(app, hover.assessmentSection)) {
        overControl = true;
        tips.Show("assessment", AssessmentMarkerTip(record->assessment));
        if (left)
            app.RunCommand("section.assess",
                { { "section", Number(hover.assessmentSection) }, { "level", NextAssessmentLevel(record->assessment) } });
    }
    // Goes by the hover indexes, so the copy button gives way to a marker lying over it and one
    // click can't do both.
    const bool marker = hover.statusSection >= 0 || hover.assessmentSection >= 0;
    // The copy button, when no marker is over it.
    if (!marker && SectionOf(app, hover.copySection)) {
        overControl = true;
        tips.Show("copy", "Copy this section's text.");
        if (left)
            CopySection(app, hover.copySection);
    }
    // The text-size buttons.
    for (const bool larger : { false, true }) {
        const int section = larger ? hover.largerSection : hover.smallerSection;
        if (!SectionOf(app, section))
            continue;
        overControl = true;
        tips.Show(larger ? "larger" : "smaller", SizeButtonTip(larger));
        if (left) {
            app.PlayClickSound();
            app.RunCommand("section.size", SizeButtonSettings(section, larger, io.KeyShift, io.KeyCtrl));
        }
    }
    // The AI button.
    if (const Section* record = SectionOf(app, hover.aiSection); record && app.AiLevelAllows(1)) {
        overControl = true;
        const int section = hover.aiSection;
        // The highlight has to be in this very section; text selected in another one doesn't
        // change what the button does here.
        const bool highlighted = app.edit.editing && app.edit.editedSection == section && app.HasSelection();
        tips.Show("ai", AiButtonTip(highlighted, OnlyBlanks(record->text), !app.AssessmentForAi(pupil, section).empty()));
        if (left || right) {
            // The AI call below takes no section, so this one is made current first. With a
            // highlight it is already the section being edited, and selecting it again is left
            // out.
            if (!highlighted)
                app.RunCommand("section.select", { { "section", Number(section) } });
            app.PlayClickSound();
            if (left)
                app.AiRewriteToFitAttainment();
            else
                app.openAiMenu = true;
        }
    }
    // A grade box.
    if (const Section* record = SectionOf(app, hover.gradeSection);
        record && hover.grade >= 0 && size_t(hover.grade) < app.openClass.grades.size()) {
        overControl = true;
        const int section = hover.gradeSection;
        const int grade = hover.grade;
        const GradeRow& row = app.openClass.grades[size_t(grade)];
        const std::vector<std::string> choices = layout::ChoiceList(row);
        const std::string value = CommaField(record->grade, grade);
        const std::string label = GradeLabel(row.name, grade);
        tips.Show("grade:" + std::to_string(grade), GradeBoxTip(label, layout::ChoiceText(row, value), choices));
        // Whether it may be changed is told when it is clicked, not while the mouse passes.
        if ((left || (right && !choices.empty())) && !app.SectionReadOnly(pupil, section, true)) {
            if (!choices.empty() && left) {
                app.PlayClickSound();
                app.RunCommand("section.grade", { { "section", Number(section) }, { "grade", Number(grade) },
                                                    { "step", io.KeyShift ? "back" : "next" } });
            } else if (!choices.empty()) {
                // Stored before the popup opens, because DrawGradeChoices reads them in this same
                // frame.
                app.pageClicks.gradeChoiceSection = section;
                app.pageClicks.gradeChoiceGrade = grade;
                ImGui::OpenPopup("##gradechoices");
            } else {
                app.PlayClickSound();
                GradePopupState& popup = app.gradePopup;
                popup.open = true;
                popup.pupil = pupil;
                popup.section = section;
                popup.grade = grade;
                popup.label = label;
                popup.value = value;
            }
        }
    }
    DrawGradeChoices(app);

    // A grid box, or a grid section's box elsewhere.
    if (SectionOf(app, hover.gridSection)) {
        overControl = true;
        const std::string grid = SectionBoxText(app.openClass, pupil, hover.gridSection);
        // Row and column are part of the key, so moving to the next box starts the tooltip delay
        // again.
        tips.Show("grid:" + std::to_string(hover.gridRow) + "," + std::to_string(hover.gridColumn),
            GridBoxTip(grid::CellAt(grid, hover.gridRow, hover.gridColumn).text));
        if (left)
            ClickGridBox(app, hover, io.KeyShift);
    }
    // A box directly under the mouse comes first, then the grid section around the mouse, and -1
    // stands for neither.
    const int gridSection = hover.gridSection >= 0 ? hover.gridSection
        : SectionIsGrid(app.openClass, pupil, hover.section) ? hover.section
                                                             : -1;
    if (gridSection >= 0 && SectionOf(app, gridSection)) {
        // A left click beside the boxes makes the grid section current without changing any cell.
        if (left && hover.gridSection < 0 && !overControl) {
            app.EndSectionEdit();
            app.currentSection = gridSection;
        }
        // A grid box has already set overControl above, so it is let through by its own test;
        // without that, a right click on a box wouldn't open the section menu.
        if (right && (hover.gridSection >= 0 || !overControl)) {
            app.EndSectionEdit();
            app.currentSection = gridSection;
            app.openSectionMenu = true;
        }
    }
    // The space between the boxes.
    if (left && hover.section < 0 && !overControl)
        app.EndSectionEdit();
}

// Turns the request left by ClickGridBox into a modal popup and sends the typed words to
// section.grid. The request's text is the edit buffer itself, so it keeps the typing from frame to
// frame.
void App::DrawGridTextPopup()
{
    GridTextRequest& request = pageClicks.gridText;
    const float dpi = host ? host->DpiScale() : 1.0f;
    if (request.open) {
        // Cleared at once so that the popup is opened a single time; otherwise it would open again
        // on the frame after it was closed.
        request.open = false;
        ImGui::OpenPopup("Grid text");
    }
    ImGui::SetNextWindowSize(ImVec2(420.0f * dpi, 0.0f));
    if (!ImGui::BeginPopupModal("Grid text", nullptr, ImGuiWindowFlags_NoSavedSettings))
        return;
    ImGui::TextUnformatted("Enter the text for this box:");
    // Asked for on the first frame alone. On every frame it would pull the focus back to the field
    // and away from the buttons.
    if (ImGui::IsWindowAppearing())
        ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool entered = InputString("##gridtext", request.text, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::TextDisabled("A | starts a new line in the box.");
    // The button comes first in the test so that it is drawn even on the frame when Enter was
    // pressed; the other way round, || would skip it. Cancel and Escape below are ordered the same
    // way.
    const bool ok = ImGui::Button("OK", ImVec2(120.0f * dpi, 0.0f)) || entered;
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", ImVec2(120.0f * dpi, 0.0f)) || ui::IsKeyPressed(ui::Key::Escape, false);
    // OK is tested first, so it wins if both happen in one frame.
    if (ok) {
        ImGui::CloseCurrentPopup();
        // A popup asked for another pupil's box changes nothing.
        if (currentPupil == request.pupil)
            RunCommand("section.grid", { { "section", std::to_string(request.section + 1) },
                                           { "row", std::to_string(request.row + 1) },
                                           { "column", std::to_string(request.column + 1) }, { "text", request.text } });
    } else if (cancel) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void App::PlayClickSound()
{
    if (!ClickSoundWanted(*this))
        return;
    // The tone is made at the first click that wants a sound and kept for later ones, so a session
    // without click sounds doesn't build it.
    if (!pageClicks.toneMade) {
        pageClicks.tone = audio::Tone(2000.0, 100.0, 0.25);
        pageClicks.toneMade = true;
    }
    platform::PlayWave(pageClicks.tone);
}

}
