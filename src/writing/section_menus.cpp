// The section's menus: the Edit menu, opened by a right click on the section's text or from
// the page view, with everything that works on the section being edited (or, when none is,
// the current section); and the Pronoun menu, opened by a right click on a shown pronoun or
// on a name or pronoun typed as a word, which changes how a pronoun tag chooses its word or
// turns the word into its tag. Behind them, the modal popups "Grade" (a grade typed as text)
// and "Reset the section?".
//
//   DrawSectionMenus()                 once a frame, from the page view
//   | "EditMenu"   -> DrawEditMenu()
//   | "PronounMenu" -> the pronoun items, then DrawEditMenu()
//   | DrawGradePopups()                "Grade", "Reset the section?"
//
// The popups' items read the section's local history when a menu opens; what they read is
// kept for as long as a menu stays open and forgotten as it opens and as it closes, so that
// each opening reads the file once and afresh.
//
// Every change goes through the section setters or the editor's changes, so each is an undo
// step of its own (a pronoun change is not merged with the typing before it).

#include "app/app.h"

#include "app/imgui_compat.h"
#include "app/open_class_internal.h"
#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "page/grades.h"
#include "page/open_class_layout.h"
#include "page/page_part.h"
#include "text/favourites.h"
#include "text/markup.h"
#include "text/typed_names.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace qm {

namespace {

constexpr ImGuiWindowFlags kMenuFlags
    = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings;
// The popup's title is also its id, so OpenPopup and BeginPopupModal must be given the same text.
constexpr const char* kGradePopup = "Grade";
constexpr const char* kResetPopup = "Reset the section?";
constexpr const char* kNoGrades = "The school has no grades set up (Admin > School details).";

// The ten formatting tags that Clear formatting takes off, and the colours of the Colour menu.
constexpr const char* kFormatNames[] = { "b", "i", "u", "s", "black", "red", "green", "blue", "purple", "pink" };
// Lower case because the names go into the tags; the menu makes the capital itself. They are also
// the last six of kFormatNames, and a colour added here must be added there for Clear formatting
// to take it off.
constexpr const char* kColours[] = { "black", "red", "green", "blue", "purple", "pink" };

// The position in the list, from 0, is the number written into the tag: "Blue, large" is
// "[bullet,3]". Changing the order would change what the items insert.
constexpr const char* kBulletNames[] = { "Black, large", "Black, medium", "Black, small", "Blue, large",
    "Blue, medium", "Blue, small", "Red, large", "Red, medium", "Red, small", "Green, large", "Green, medium",
    "Green, small", "Black star", "Blue star", "Red star", "Green star" };
// Numbered from 1 in the tag, unlike the bullets: "ok" is "[smile,3]".
constexpr const char* kSmileNames[] = { "happy", "pleased", "ok", "unhappy", "upset" };
// Shared by ticks and crosses and numbered from 1, so "green" gives "[tick,2]" or "[cross,2]".
constexpr const char* kMarkColours[] = { "black", "green", "blue", "red" };

// Without a host, sizes are taken as they are.
float Scale(const App& app)
{
    return app.host ? app.host->DpiScale() : 1.0f;
}

// True for an empty text as well. A line break counts as content.
bool AllBlanks(const std::string& text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

std::string ClipboardWithoutReturns()
{
    // ImGui gives null when there is no clipboard text to hand over; it is read as empty, since a
    // string can't be made from null.
    const char* clipboard = ImGui::GetClipboardText();
    std::string text = clipboard ? clipboard : "";
    std::erase(text, '\r');
    return text;
}

// What the Edit menu works on, worked out once as the menu is drawn.
struct MenuTarget {
    int pupil = -1;
    int section = -1;
    bool exists = false;
    // Implies `exists`, so an item enabled by it may look the section up.
    bool writable = false;
    bool grid = false;
    bool selection = false;
    bool editing = false;
};

// The section being edited comes before the current one. `selection` and `editing` are read from
// the editor's state and don't depend on whether the section exists.
MenuTarget TargetOf(App& app)
{
    MenuTarget target;
    target.pupil = app.currentPupil;
    target.section = app.edit.editing ? app.edit.editedSection : app.currentSection;
    target.exists = app.HasSection(target.pupil, target.section);
    target.writable = target.exists && !app.SectionReadOnly(target.pupil, target.section, false);
    // `exists` stands first because the layout is indexed by the section right after it.
    target.grid = target.exists && PupilLayout(app.openClass, target.pupil).sections[size_t(target.section)].grid;
    target.selection = app.HasSelection();
    target.editing = app.edit.editing;
    return target;
}

// The kind of a pronoun tag: 1 for "[=", 2 for "[*", else 0 (automatic).
int PronounKindOf(const std::string& tag)
{
    // The length is checked before the second byte is read. "[=His/Her]" gives 1, "[*him/her]" 2
    // and "[he/she]" 0.
    if (tag.size() >= 2 && tag[0] == '[') {
        if (tag[1] == '=')
            return 1;
        if (tag[1] == '*')
            return 2;
    }
    return 0;
}

}

// An empty name gets its number counted from 1, so index 2 reads "Grade 3". A leading semicolon
// isn't shown: ";Effort" reads "Effort".
std::string GradeLabel(const std::string& name, int index)
{
    if (name.empty())
        return "Grade " + std::to_string(index + 1);
    if (name[0] == ';')
        return name.substr(1);
    return name;
}

// The length depends on the code point: 0xE9 gives the two bytes C3 A9, and 0x20AC gives three.
std::string EncodeUtf8(unsigned codePoint)
{
    std::string text;
    AppendUtf8(text, codePoint);
    return text;
}

// The list lives as long as the program, so the reference handed out stays valid. The values are
// Unicode code points and go through EncodeUtf8 to be shown or inserted.
const std::vector<CharacterGroup>& CharacterGroups()
{
    // Made on first use; a function-local static is made once even when two threads ask.
    static const std::vector<CharacterGroup> groups {
        { "Grave", { 0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9 } },
        { "Acute", { 0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xDD, 0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xFD } },
        { "Circumflex", { 0xC2, 0xCA, 0xCE, 0xD4, 0xDB, 0xE2, 0xEA, 0xEE, 0xF4, 0xFB } },
        { "Tilde", { 0xC3, 0xD1, 0xD5, 0xE3, 0xF1, 0xF5 } },
        { "Umlaut", { 0xC4, 0xCB, 0xCF, 0xD6, 0xDC, 0xE4, 0xEB, 0xEF, 0xF6, 0xFC, 0xFF } },
        { "Foreign", { 0xA1, 0xBF, 0xC7, 0xE7, 0xDF, 0xBA, 0xAA, 0xD8, 0xF8, 0xC5, 0xE5, 0xC6, 0xE6, 0xDE, 0xFE, 0xD0,
                         0xF0, 0xAB, 0xBB } },
        { "Currency", { 0xA2, 0xA3, 0xA5, 0xA4, 0x20AC } },
        { "Maths", { 0xF7, 0xB0, 0xAC, 0xB1, 0xB5, 0xBC, 0xBD, 0xBE, 0xD7 } },
        { "Symbols and marks", { 0xA9, 0xAE, 0xA7, 0xB6, 0x2022, 0x2013, 0x2014 } },
    };
    return groups;
}

// Takes off the tags that lie whole within the selection. A tag outside it stays, even when its
// partner is removed.
void App::ClearFormatting()
{
    if (!HasSelection())
        return;
    const size_t start = std::min(edit.caret, edit.anchor);
    const size_t end = std::max(edit.caret, edit.anchor);
    std::string text = SelectedSectionText(*this);
    for (const char* name : kFormatNames) {
        for (const std::string& tag : { "[" + std::string(name) + "]", "[/" + std::string(name) + "]" }) {
            // The search goes on from the place of the erased tag, because the text behind it has
            // moved up: in "[b][b]x" the second "[b]" is found at 0 again.
            for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at))
                text.erase(at, tag.size());
        }
    }
    ReplaceEditRange(start, end, text);
    // ReplaceEditRange left the caret behind the shortened text, so the same words stay selected
    // without their tags.
    edit.anchor = start;
}

// Puts `text` in place of the range noted at the right click, under an undo step named `label`,
// and closes the menu.
void App::ReplaceMenuRange(const std::string& text, const char* label)
{
    FlushTyping();
    if (!edit.editing || !HasSection(currentPupil, edit.editedSection))
        return;
    // Looked up after the flush, which may have written the section's text anew.
    const Section* record = internal::SectionAt(*this, currentPupil, edit.editedSection);
    if (!record)
        return;
    std::string result = record->text;
    // The range dates from the right click and the text may be shorter by now, so it is clamped as
    // in ReplaceEditRange.
    const size_t start = std::min(menuSubjectStart, result.size());
    const size_t end = std::min(std::max(menuSubjectEnd, start), result.size());
    result.replace(start, end - start, text);
    // The caret moves only when the change was accepted; if it was refused, it stays where it was
    // in the unchanged text.
    if (SetSectionText(currentPupil, edit.editedSection, result, label)) {
        edit.caret = start + text.size();
        edit.anchor = edit.caret;
        edit.preferredX = -1.0f;
    }
    ImGui::CloseCurrentPopup();
}

// Draws the items into whichever popup is open, as the Edit menu and the lower part of the Pronoun
// menu share them. The target is worked out once at the top, so an item that changes the selection
// doesn't enable or disable the items drawn after it in this frame.
void App::DrawEditMenu()
{
    const MenuTarget target = TargetOf(*this);
    // Pasting goes in at the editor's caret, so a writable section isn't enough; it must be open
    // for editing.
    const bool canPaste = target.editing && target.writable;

    // Clipboard
    if (ui::MenuItemWithIcon(nullptr, "Cut", "Ctrl+X", false, target.selection && target.writable))
        CopySelection(true);
    // Copying leaves the text as it is, so a selection is all it needs.
    if (ui::MenuItemWithIcon(nullptr, "Copy", "Ctrl+C", false, target.selection))
        CopySelection(false);
    if (ui::MenuItemWithIcon(nullptr, "Paste", "Ctrl+V", false, canPaste))
        PasteClipboard(false);
    ui::HoverTip("Pastes with its markup (PasteAI), so names and pronouns fit this pupil.");
    if (ImGui::BeginMenu("Paste special", canPaste)) {
        if (ui::MenuItemWithIcon(nullptr, "Paste from Word", "Ctrl+Shift+V"))
            PasteClipboard(true);
        ui::HoverTip("Tidies the text and turns names and pronouns into markup.");
        if (ui::MenuItemWithIcon(nullptr, "Paste from Word (as it is)")) {
            // Goes straight to InsertText, past the two things PasteClipboard may do: putting back
            // the markup of the last copy, and converting names.
            const std::string text = ClipboardWithoutReturns();
            if (!text.empty())
                InsertText(text);
        }
        ui::HoverTip("The text exactly as copied: no tidying, names and pronouns left as words.");
        ImGui::Separator();
        ImGui::TextDisabled("Raw (line breaks and spacing kept):");
        struct Raw {
            const char* label;
            const char* opening;
        };
        // The text is put in between the tags without a check for an empty clipboard, which gives
        // just the pair of tags.
        for (const Raw raw : { Raw { "Raw, left aligned", "[raw]" }, Raw { "Raw, centred", "[raw,c]" },
                 Raw { "Raw, right aligned", "[raw,r]" } }) {
            if (ui::MenuItemWithIcon(nullptr, raw.label))
                InsertText(raw.opening + ClipboardWithoutReturns() + "[/raw]");
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();

    // Undo
    if (ui::MenuItemWithIcon(nullptr, "Undo", "Ctrl+Z"))
        RunCommand("edit.undo", {});
    if (ui::MenuItemWithIcon(nullptr, "Redo", "Ctrl+Y"))
        RunCommand("edit.redo", {});
    ImGui::Separator();

    // Formatting
    if (ImGui::BeginMenu("Formatting", target.selection && target.writable)) {
        struct Style {
            const char* label;
            // Shown beside the item and nothing more; the keys themselves are read in
            // DrawSectionEditor, so a changed shortcut has to be changed in both places.
            const char* shortcut;
            const char* opening;
            const char* closing;
        };
        for (const Style style : { Style { "Bold", "Ctrl+B", "[b]", "[/b]" }, Style { "Italic", "Ctrl+I", "[i]", "[/i]" },
                 Style { "Underline", "Ctrl+U", "[u]", "[/u]" }, Style { "Strike through", nullptr, "[s]", "[/s]" } }) {
            if (ui::MenuItemWithIcon(nullptr, style.label, style.shortcut))
                WrapSelection(style.opening, style.closing);
        }
        if (ImGui::BeginMenu("Colour")) {
            for (const char* colour : kColours) {
                std::string label = colour;
                // Works because the colour names start with a plain lower-case letter: "red"
                // becomes "Red" in the label, while the tag keeps "red".
                label[0] = char(label[0] - 'a' + 'A');
                if (ImGui::MenuItem(label.c_str()))
                    WrapSelection("[" + std::string(colour) + "]", "[/" + std::string(colour) + "]");
            }
            ImGui::EndMenu();
        }
        ImGui::Separator();
        if (ui::MenuItemWithIcon(nullptr, "Clear formatting"))
            ClearFormatting();
        ui::HoverTip("Takes bold, italic, underline, strike-through and colours off the selected text.");
        ImGui::EndMenu();
    }
    if (!target.selection)
        ui::HoverTip("Select some text first.");

    // Insert
    if (ImGui::BeginMenu("Insert", canPaste)) {
        for (const CharacterGroup& group : CharacterGroups()) {
            // ImGui wants EndMenu only after a BeginMenu that returned true, so a closed group
            // skips the rest of the round.
            if (!ImGui::BeginMenu(group.name))
                continue;
            for (unsigned codePoint : group.codePoints) {
                const std::string character = EncodeUtf8(codePoint);
                if (ImGui::MenuItem(character.c_str()))
                    InsertText(character);
            }
            ImGui::EndMenu();
        }
        ImGui::Separator();
        if (ImGui::BeginMenu("Bullet")) {
            // The bound must match the number of names in kBulletNames.
            for (int i = 0; i < 16; ++i) {
                if (ImGui::MenuItem(kBulletNames[i]))
                    InsertText("[bullet," + std::to_string(i) + "]");
            }
            ImGui::EndMenu();
        }
        // Makes an item for each name and writes its number, from 1, into the tag. The prefix also
        // keeps the ids apart, since ticks and crosses offer the same colours in one menu.
        auto run = [this](const char* prefix, const char* opening, const auto& names) {
            int number = 0;
            for (const char* name : names) {
                ++number;
                if (ImGui::MenuItem((std::string(prefix) + name).c_str()))
                    InsertText(opening + std::to_string(number) + "]");
            }
        };
        run("Smile - ", "[smile,", kSmileNames);
        ImGui::Separator();
        run("Tick - ", "[tick,", kMarkColours);
        run("Cross - ", "[cross,", kMarkColours);
        ImGui::EndMenu();
    }

    // Favourites
    if (ImGui::BeginMenu("Add to favourites", target.exists && !target.grid)) {
        for (const std::string& heading : banks::DefaultHeadings()) {
            // The headings can be looked at without a selection, but chosen only with one.
            if (!ui::MenuItemWithIcon(nullptr, heading.c_str(), nullptr, false, target.selection))
                continue;
            // Each line of the selection becomes a favourite of its own.
            const std::string selected = SelectedSectionText(*this);
            size_t start = 0;
            // For "Good\nKind" the pieces are 0 to 4 and 5 to 9, after which the start is 10 and
            // the loop ends. A line break at the end of the selection yields one more piece, which
            // is empty and skipped below.
            while (start <= selected.size()) {
                size_t end = selected.find('\n', start);
                if (end == std::string::npos)
                    end = selected.size();
                std::string line = selected.substr(start, end - start);
                // For a line of blanks find_last_not_of gives npos, and npos + 1 is 0, so the
                // whole line is erased. The next line then works on an empty text, which is
                // harmless.
                line.erase(line.find_last_not_of(' ') + 1);
                line.erase(0, line.find_first_not_of(' '));
                if (!line.empty())
                    RunCommand("favourite.add", { { "text", line }, { "level", heading } });
                start = end + 1;
            }
        }
        ImGui::EndMenu();
    }
    if (!target.selection)
        ui::HoverTip("Select the text first (each line becomes a favourite).");

    // Grades
    if (target.exists && ImGui::BeginMenu("Grades", target.writable)) {
        const std::string& gradeText = internal::SectionAt(*this, target.pupil, target.section)->grade;
        bool any = false;
        for (size_t i = 0; i < openClass.grades.size(); ++i) {
            const page::Grade& grade = openClass.grades[i];
            // Grades that are switched off or have no values get no item, but still count in `i`.
            // The index stays that of the whole list, which CommaField and SetGrade work by.
            if (!grade.on || AllBlanks(grade.values))
                continue;
            any = true;
            const int index = int(i);
            const std::string label = GradeLabel(grade.name, index);
            const std::string current = CommaField(gradeText, index);
            // A dollar sign among the values marks a grade that is typed as text, so it gets an
            // item that asks for the text instead of a list of choices.
            if (grade.values.find('$') != std::string::npos) {
                // What follows "##" is part of the ImGui id but isn't shown, so two grades of the
                // same name stay separate items. With 45 stored, a grade named Mark reads "Mark:
                // 45...".
                const std::string item = (current.empty() ? label : label + ": " + current) + "...##g" + std::to_string(i);
                if (ImGui::MenuItem(item.c_str(), nullptr, false, target.writable)) {
                    // Just a request: DrawGradePopups opens the popup outside this menu, which
                    // closes on the click. The pupil, section and grade are noted now, as the
                    // popup may be answered after they have changed.
                    gradePopup.open = true;
                    gradePopup.pupil = target.pupil;
                    gradePopup.section = target.section;
                    gradePopup.grade = index;
                    gradePopup.label = label;
                    gradePopup.value = current;
                }
                continue;
            }
            const std::string menu = label + "##g" + std::to_string(i);
            if (!ImGui::BeginMenu(menu.c_str(), target.writable))
                continue;
            // Stores an empty field, which clears the grade; ticked while nothing is chosen.
            if (ImGui::MenuItem("- - -", nullptr, current.empty()))
                SetGrade(target.pupil, target.section, index, "");
            const std::vector<std::string> choices = layout::ChoiceList(grade);
            for (size_t j = 0; j < choices.size(); ++j) {
                // A choice is stored by its position from 0 and not by its text, so the third one
                // is stored as "2". The position is in the id too, so choices that read alike can
                // be told apart.
                const std::string number = std::to_string(j);
                const std::string choice = choices[j] + "##o" + number;
                if (ImGui::MenuItem(choice.c_str(), nullptr, current == number))
                    SetGrade(target.pupil, target.section, index, number);
            }
            ImGui::EndMenu();
        }
        // Without this line, a menu in which every grade was skipped would open empty.
        if (!any)
            ImGui::TextDisabled("%s", kNoGrades);
        ImGui::EndMenu();
    }

    // AI
    if (AiLevelAllows(1) && !target.grid && ImGui::BeginMenu("AI")) {
        DrawAiSectionMenu();
        ImGui::EndMenu();
    }

    // Restore
    if (target.exists && ImGui::BeginMenu("Restore")) {
        DrawRestoreItems(target.section);
        ImGui::Separator();
        // Nothing is reset yet. The flag makes DrawGradePopups ask first, in a popup that outlives
        // this menu.
        if (ui::MenuItemWithIcon(nullptr, target.grid ? "Reset the grid" : "Reset to the layout's text", nullptr, false,
                target.writable))
            openResetPopup = true;
        ui::HoverTip("Back to how the layout starts it (Ctrl+Z puts it back).");
        ImGui::EndMenu();
    }
    ImGui::Separator();

    if (ui::MenuItemWithIcon(nullptr, "Spellchecker..."))
        spellcheckerOpen = true;
}

namespace {

// The Pronoun menu's own items, above the Edit menu.
void DrawPronounItems(App& app)
{
    // Either a pronoun tag standing in the text, or "convert:" and a tag to put in place of a
    // word.
    const std::string subject = app.menuSubject;
    // DrawSectionMenus has checked the pupil and the section before calling, so both can be used
    // as indexes below.
    const int pupil = app.currentPupil;
    const int section = app.edit.editedSection;

    // Puts `tag` in place of the subject's range with a step of its own and closes the menu.
    auto replaceWith = [&](const std::string& tag, const char* label) {
        app.FlushTyping();
        // Looked up after the flush for the same reason as in ReplaceMenuRange: the commit may
        // write the text.
        const Section* record = internal::SectionAt(app, pupil, section);
        if (record) {
            std::string text = record->text;
            // Clamped, since the range was noted at the right click, perhaps many frames ago.
            const size_t start = std::min(app.menuSubjectStart, text.size());
            const size_t end = std::min(std::max(app.menuSubjectEnd, start), text.size());
            text.replace(start, end - start, tag);
            if (app.SetSectionText(pupil, section, text, label)) {
                app.edit.caret = start + tag.size();
                app.edit.anchor = app.edit.caret;
                app.edit.preferredX = -1.0f;
            }
        }
        ImGui::CloseCurrentPopup();
    };

    static constexpr std::string_view kConvert = "convert:";
    if (subject.starts_with(kConvert)) {
        // "convert:[he/she]" leaves "[he/she]", the tag that is shown in the item and written into
        // the text.
        const std::string tag = subject.substr(kConvert.size());
        if (ImGui::MenuItem(("Convert to " + tag).c_str()))
            replaceWith(tag, "Convert to markup");
        ImGui::TextDisabled("Names and pronouns in markup follow the pupil.");
        // The choices below are for a tag that is already in the text.
        return;
    }

    const MarkupContext context = app.MarkupContextFor(pupil, section);
    // Put after "x " so that the pronoun isn't capitalised as the start of a text.
    const std::string pronoun = markup::ExpandText("x " + markup::SetPronounKind(subject, 1), context).substr(2);
    // Kind 2 makes the tag read as the name, so the item can show the very word the pupil's report
    // would get.
    const std::string nameForm = markup::ExpandText(markup::SetPronounKind(subject, 2), context);
    const Pupil& record = app.openClass.pupils[size_t(pupil)];
    const std::string& name = record.knownAs.empty() ? record.forename : record.knownAs;
    const int kind = PronounKindOf(subject);

    struct Choice {
        std::string label;
        // The numbers are those SetPronounKind takes and PronounKindOf gives back, so the item for
        // the tag's present kind gets the tick.
        int kind;
        const char* undo;
    };
    // The labels show the words for this pupil: for Tom and "he" they read "Automatic (Tom first,
    // then he)", "Force 'he'" and "Force 'Tom'".
    const Choice choices[] = {
        { "Automatic (" + name + " first, then " + pronoun + ")", 0, "Pronoun: automatic" },
        { "Force '" + pronoun + "'", 1, "Pronoun: force pronoun" },
        { "Force '" + nameForm + "'", 2, "Pronoun: force name" },
    };
    for (const Choice& choice : choices) {
        // The kind goes into the id, so the two Force items stay separate even when their words
        // are the same.
        const std::string label = choice.label + "##k" + std::to_string(choice.kind);
        if (ImGui::MenuItem(label.c_str(), nullptr, kind == choice.kind))
            app.ReplaceMenuRange(markup::SetPronounKind(subject, choice.kind), choice.undo);
    }
    const std::string alternative = markup::PronounAlternatives(subject);
    // A tag that comes back unchanged has no other form, and gets no item.
    if (alternative != subject) {
        // "ers" is found in "hers" but not in "her", so "[his/hers]" is offered His/Her and
        // "[his/her]" is offered His/Hers. Capitals are looked for separately.
        const bool hers = subject.find("ers") != std::string::npos || subject.find("ERS") != std::string::npos;
        const char* label = hers ? "His/Her (before a noun: \"her book\")" : "His/Hers (on its own: \"it is hers\")";
        if (ImGui::MenuItem(label))
            replaceWith(alternative, "Switch his/her");
    }
    // Printed through "%s", so a percent sign in the tag isn't read as a format.
    ImGui::TextDisabled("%s", subject.c_str());
}

}

void App::DrawSectionMenus()
{
    // The flag is set where the click is handled and turned into a popup here, because ImGui finds
    // a popup only from the same id stack it was opened in.
    if (openSectionMenu) {
        openSectionMenu = false;
        historyMenu.valid = false;
        ImGui::OpenPopup("EditMenu");
    }
    if (openPronounMenu) {
        openPronounMenu = false;
        historyMenu.valid = false;
        ImGui::OpenPopup("PronounMenu");
    }

    bool menuOpen = false;
    if (ImGui::BeginPopup("EditMenu", kMenuFlags)) {
        menuOpen = true;
        // Remembered beyond this frame, so that the frame in which the menus close can be told
        // from those in which none was open.
        historyMenu.editMenuOpen = true;
        DrawEditMenu();
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup("PronounMenu", kMenuFlags)) {
        menuOpen = true;
        historyMenu.editMenuOpen = true;
        // It is for a tag of the section being edited, of the current pupil.
        if (!edit.editing || currentPupil < 0 || currentPupil >= openClass.PupilCount()
            || !HasSection(currentPupil, edit.editedSection)) {
            // The editing may end or the pupil change while the menu is open, and then its range
            // no longer has a text to belong to.
            ImGui::CloseCurrentPopup();
        } else {
            DrawPronounItems(*this);
            ImGui::Separator();
            DrawEditMenu();
        }
        // Needed whenever BeginPopup returned true, also after CloseCurrentPopup.
        ImGui::EndPopup();
    }
    // Only in the frame the menus close: another menu may hold the copies they read.
    if (!menuOpen && historyMenu.editMenuOpen) {
        historyMenu.editMenuOpen = false;
        historyMenu.valid = false;
        historyMenu.copies.clear();
    }

    // Called outside both menus, so the modal popups can open and stay open after the menu that
    // asked for them has closed.
    DrawGradePopups();
}

void App::DrawGradePopups()
{
    const float scale = Scale(*this);
    // The width follows the screen's scale; a height of 0 lets ImGui use its usual one.
    const ImVec2 button(120 * scale, 0);

    // Grade
    if (gradePopup.open) {
        gradePopup.open = false;
        ImGui::OpenPopup(kGradePopup);
    }
    if (ImGui::BeginPopupModal(kGradePopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Text("%s (empty to clear it):", gradePopup.label.c_str());
        // The focus is set in the first frame alone. Setting it in each frame would keep pulling
        // it back from the buttons.
        if (ImGui::IsWindowAppearing())
            ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(260 * scale);
        bool confirmed = InputString("##grade", gradePopup.value, ImGuiInputTextFlags_EnterReturnsTrue);
        // With |= the button is drawn even in the frame Enter was pressed; || would skip it once
        // `confirmed` was true.
        confirmed |= ImGui::Button("OK", button);
        ImGui::SameLine();
        // The button stands before the ||, so it is drawn whether or not Escape is pressed.
        const bool cancelled = ImGui::Button("Cancel", button) || ui::IsKeyPressed(ui::Key::Escape, false);
        if (confirmed) {
            std::string value = gradePopup.value;
            // A section's grades are kept in one text with commas between them, so a typed comma
            // would move the grades after it along by a field. "4,5" is stored as "45".
            std::erase(value, ',');
            // The teacher may have moved to another pupil since the popup was asked for.
            if (gradePopup.pupil == currentPupil)
                SetGrade(gradePopup.pupil, gradePopup.section, gradePopup.grade, value);
            ImGui::CloseCurrentPopup();
        } else if (cancelled) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    // Reset the section?
    if (openResetPopup) {
        openResetPopup = false;
        ImGui::OpenPopup(kResetPopup);
    }
    if (ImGui::BeginPopupModal(kResetPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("Back to how the layout starts this section? (Ctrl+Z puts it back.)");
        const bool reset = ImGui::Button("Reset", button);
        ImGui::SameLine();
        const bool cancelled = ImGui::Button("Cancel", button) || ui::IsKeyPressed(ui::Key::Escape, false);
        if (reset) {
            // Checked when the button is pressed, since the pupil or section may have changed
            // while the question was open.
            if (HasSection(currentPupil, currentSection)) {
                // The section's box is the part of a report box or grid kind counted in order.
                std::string text;
                // Parts of other kinds aren't counted. With the parts title, report box, picture
                // and grid, section 0 is the report box and section 1 the grid. If no part
                // matches, `text` stays empty and the section is reset to that.
                int count = 0;
                for (const page::Part& part : PupilLayout(openClass, currentPupil).parts) {
                    if (part.kind != page::kReportPart && part.kind != page::kGridPart)
                        continue;
                    // The comparison uses the count from before the increment, so the first part
                    // that counts is section 0.
                    if (count++ == currentSection) {
                        text = part.text;
                        break;
                    }
                }
                RestoreSectionText(currentPupil, currentSection, text, "Reset to the layout's text");
            }
            ImGui::CloseCurrentPopup();
        } else if (cancelled) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

}
