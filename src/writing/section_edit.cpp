// The section open for editing and its pending typing, the pupils chosen in the pupils pane,
// and statements added to a section.
//
// Every change of the edited text is made at once in the open class; the undo step "Typing"
// is recorded later, when FlushTyping commits: it puts the text from before the typing back
// and stores the typed result through SetSectionText, so the step takes back the whole burst.

#include "app/open_class_internal.h"

#include "foundation/files.h"
#include "foundation/text.h"
#include "page/open_class_layout.h"
#include "page/page_layout.h"
#include "platform/folders.h"
#include "text/favourites.h"
#include "text/markup.h"
#include "text/typed_names.h"

#include <imgui.h>

#include <algorithm>

namespace qm {

namespace {

// Gives 0 for a section index outside the pupil's layout. The pupil index goes to PupilLayout as
// it is, so callers make sure first that the pupil exists.
std::int32_t SubjectOf(const ClassData& data, int pupil, int section)
{
    const std::vector<SectionSpec>& specs = PupilLayout(data, pupil).sections;
    return section >= 0 && size_t(section) < specs.size() ? specs[size_t(section)].subject : 0;
}

}

// Either end may be the caret, since a selection can be made backwards. A caret that stands on the
// anchor selects nothing.
std::string SelectedSectionText(const App& app)
{
    const SectionEditState& edit = app.edit;
    if (!edit.editing || edit.caret == edit.anchor)
        return {};
    const Section* record = internal::SectionAt(app, app.currentPupil, edit.editedSection);
    if (!record)
        return {};
    const size_t length = record->text.size();
    // Both ends are clamped because substr throws when its start lies past the end. With caret 12,
    // anchor 5 and a text of 9 bytes, the result is the 4 bytes from 5.
    const size_t start = std::min(std::min(edit.caret, edit.anchor), length);
    const size_t end = std::min(std::max(edit.caret, edit.anchor), length);
    return record->text.substr(start, end - start);
}

// Opens a section of the current pupil with the caret placed and nothing selected. It may refuse
// and leave the editor as it was, so callers that need the section open check `editing` and
// `editedSection` afterwards.
void App::BeginSectionEdit(int section, size_t caret)
{
    if (SectionReadOnly(currentPupil, section, true))
        return;
    // A section explained as a grid becomes the current one but is not opened for typing.
    if (ExplainGridSection(currentPupil, section)) {
        currentSection = section;
        return;
    }
    // Typing belongs to the section it was typed in: opening any other section commits it.
    const bool sameSection = edit.editing && edit.editedSection == section;
    // Opening the section that is already being edited, for the same pupil, leaves its pending
    // typing alone, so placing the caret there again doesn't split the undo step.
    if (!sameSection || (edit.typingPending && (edit.typingPupil != currentPupil || edit.typingSection != section)))
        FlushTyping();
    edit.editing = true;
    edit.editedSection = section;
    currentSection = section;
    edit.caret = caret;
    edit.anchor = caret;
    edit.preferredX = -1.0f;
    edit.lastEditTime = SteadySeconds();
}

// Takes over just the values the editor needs, so section_edit.h gets by with a forward
// declaration of page::Box.
EditorBoxStart EditorBoxStartOf(const page::Box& box)
{
    EditorBoxStart start;
    start.textLeft = box.textLeft;
    start.firstLineY = box.firstLineY;
    start.lineHeight = box.lineHeight;
    start.font = box.font;
    start.fontScale = box.fontScale;
    return start;
}

// Commits before closing, so the typing still becomes an undo step. The caret and anchor keep
// their old values, which is why HasSelection also asks whether a section is being edited.
void App::EndSectionEdit()
{
    if (!edit.editing)
        return;
    FlushTyping();
    edit.editing = false;
    edit.editedSection = -1;
    edit.dragging = false;
}

// The change that typing, deleting, pasting and wrapping come down to. An empty range inserts and
// an empty `text` deletes. It records no undo step itself, but leaves the typing pending for
// FlushTyping.
void App::ReplaceEditRange(size_t start, size_t end, const std::string& text)
{
    if (!edit.editing)
        return;
    // Typing pending for another pupil or section (the current pupil was changed under it)
    // becomes its own step before this change starts a new one.
    if (edit.typingPending && (edit.typingPupil != currentPupil || edit.typingSection != edit.editedSection))
        FlushTyping();
    Section* record = internal::SectionAt(*this, currentPupil, edit.editedSection);
    if (!record)
        return;
    const size_t length = record->text.size();
    // The start is clamped first and the end then kept at or after it, so a reversed range turns
    // into an insertion. For a text of 10 bytes, start 14 and end 3 both become 10.
    start = std::min(start, length);
    end = std::min(length, std::max(end, start));
    // The first change of a burst notes the text and its place, and must do so before the
    // replacement below. Later changes keep that older text, so one undo takes back all of them.
    if (!edit.typingPending) {
        edit.typingPending = true;
        edit.textBeforeTyping = record->text;
        edit.typingPupil = currentPupil;
        edit.typingSection = edit.editedSection;
        edit.typingPupilId = openClass.pupils[size_t(currentPupil)].id;
        edit.typingSubject = SubjectOf(openClass, currentPupil, edit.editedSection);
    }
    record->text.replace(start, end - start, text);
    // The caret goes behind the new text and the selection is dropped: 3 bytes put in at 4 leave
    // both ends at 7.
    edit.caret = start + text.size();
    edit.anchor = edit.caret;
    edit.preferredX = -1.0f;
    edit.lastEditTime = SteadySeconds();
}

void App::FlushTyping()
{
    // An edit in the Section text box is pending typing too.
    CommitSectionBox();
    if (!edit.typingPending)
        return;
    // Cleared before anything below can return or call out, so a step that finds no place is
    // dropped rather than tried again at the next flush.
    edit.typingPending = false;
    // The class may have been made again from the school's tables since the typing began
    // (a reply that re-reads them): the step goes to the pupil and subject it was typed for,
    // wherever they now are, and to no one else.
    int pupil = edit.typingPupil;
    int section = edit.typingSection;
    // HasSection comes first because the pupil index is used right after it. The index alone
    // proves nothing, as a rebuilt class may have another pupil there.
    const bool samePlace = HasSection(pupil, section) && openClass.pupils[size_t(pupil)].id == edit.typingPupilId
        && SubjectOf(openClass, pupil, section) == edit.typingSubject;
    // FindSection looks up the new indexes by school id and subject. An id of 0 can't be looked
    // up, so that typing gets no undo step.
    if (!samePlace && (edit.typingPupilId == 0 || !FindSection(edit.typingPupilId, edit.typingSubject, pupil, section)))
        return;
    Section* record = internal::SectionAt(*this, pupil, section);
    if (!record)
        return;
    // This has to be a copy, since the next line overwrites the record's text.
    std::string typed = record->text;
    record->text = edit.textBeforeTyping;
    SetSectionText(pupil, section, typed, "Typing");
}

bool App::HasSelection() const
{
    return edit.editing && edit.caret != edit.anchor;
}

void App::DeleteSelection()
{
    if (!HasSelection())
        return;
    // Leaves the caret at the start of what was deleted, which is where InsertText and TypeText go
    // on.
    ReplaceEditRange(std::min(edit.caret, edit.anchor), std::max(edit.caret, edit.anchor), {});
}

void App::InsertText(const std::string& text)
{
    if (!edit.editing)
        return;
    DeleteSelection();
    ReplaceEditRange(edit.caret, edit.caret, text);
}

// Puts the text in a character at a time, so that a character ending a word can have the word
// before it turned into a tag. At the blank of "Tom ", ShowNames is asked about "Tom" before the
// blank goes in.
void App::TypeText(const std::string& text)
{
    if (!edit.editing)
        return;
    DeleteSelection();
    for (size_t at = 0; at < text.size();) {
        // Whole UTF-8 characters are taken, so the caret doesn't come to rest inside one.
        const size_t length = Utf8Length(text, at);
        const std::string c = text.substr(at, length);
        at += length;
        const Section* record = internal::SectionAt(*this, currentPupil, edit.editedSection);
        if (!record)
            return;
        if (length == 1 && markup::EndsTypedWord(c[0]) && currentPupil >= 0 && currentPupil < openClass.PupilCount()) {
            const std::string& current = record->text;
            const size_t caret = std::min(edit.caret, current.size());
            const size_t word = markup::TypedWordStart(current, caret);
            // Nothing stands between the word's start and the caret after, say, a second blank,
            // and then there is nothing to convert.
            if (word < caret) {
                const MarkupContext context = MarkupContextFor(currentPupil, edit.editedSection);
                markup::RunList list(context);
                list.Parse(current);
                const std::vector<markup::Span> spans = markup::TagSpans(list.runs);
                // The first tag of the text decides: one at 0 with the word at 20 makes this
                // false, one at 30 leaves it true.
                const bool first = spans.empty() || spans.front().start >= word;
                const std::string tag = markup::ShowNames(std::string_view(current).substr(word, caret - word), c[0],
                    openClass.pupils[size_t(currentPupil)], first);
                // The replacement moves the caret behind the tag, so the character typed lands
                // after it.
                if (!tag.empty())
                    ReplaceEditRange(word, caret, tag);
            }
        }
        ReplaceEditRange(edit.caret, edit.caret, c);
    }
}

void App::WrapSelection(const std::string& opening, const std::string& closing)
{
    if (!HasSelection())
        return;
    const size_t start = std::min(edit.caret, edit.anchor);
    const size_t end = std::max(edit.caret, edit.anchor);
    const std::string selected = SelectedSectionText(*this);
    ReplaceEditRange(start, end, opening + selected + closing);
    // Selects the tags along with the text, so a second style wraps the first. Four bytes at 3
    // wrapped in "[b]" and "[/b]" become 11, selected from 3 to 14.
    edit.anchor = std::min(start, edit.caret);
}

// The clipboard gets the text as it reads for this pupil. The markup is kept beside it, so that
// PasteClipboard can bring the tags back.
void App::CopySelection(bool cut)
{
    if (!HasSelection())
        return;
    edit.lastCopiedMarkup = SelectedSectionText(*this);
    edit.lastCopiedText = markup::ExpandText(edit.lastCopiedMarkup, MarkupContextFor(currentPupil, edit.editedSection));
    ImGui::SetClipboardText(edit.lastCopiedText.c_str());
    if (cut)
        DeleteSelection();
}

void App::PasteClipboard(bool convert)
{
    if (!edit.editing)
        return;
    const char* clipboard = ImGui::GetClipboardText();
    if (!clipboard || !*clipboard)
        return;
    std::string text(clipboard);
    // Carriage returns go before the comparison below, so a clipboard that hands back "\r\n" for
    // "\n" still matches the last copy.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    if (text.empty())
        return;
    // The same text as last copied here is pasted as its markup, even when `convert` is set. Other
    // text is converted or put in as it stands.
    if (!edit.lastCopiedText.empty() && text == edit.lastCopiedText)
        text = edit.lastCopiedMarkup;
    else if (convert && currentPupil >= 0 && currentPupil < openClass.PupilCount())
        text = markup::ConvertToMarkup(text, openClass.pupils[size_t(currentPupil)]);
    InsertText(text);
}

// Puts the statement at the caret when the current section is being edited, else at the end of its
// text. False means that nothing was added.
bool App::AddStatement(const std::string& statement)
{
    const int pupil = currentPupil;
    const int section = currentSection;
    if (SectionReadOnly(pupil, section, true))
        return false;
    if (ExplainGridSection(pupil, section))
        return false;
    const SectionSpec& spec = PupilLayout(openClass, pupil).sections[size_t(section)];
    const std::string prepared = banks::PrepareStatement(statement, spec, settings.two_spaces);

    const bool writingHere = edit.editing && edit.editedSection == section;
    // Pending typing is committed first, so that undoing the statement doesn't take the typing
    // with it. The record is read after this, as the commit writes the text.
    if (writingHere)
        FlushTyping();
    const Section* record = internal::SectionAt(*this, pupil, section);
    std::string text = record->text;
    size_t at = writingHere ? std::min(edit.caret, text.size()) : text.size();

    std::string before = text.substr(0, at);
    std::string insert = prepared;
    // No blank is put at the start of the text, after a blank or line break, or before a statement
    // that starts with a line break.
    const bool needsBlank = !before.empty() && before.back() != ' ' && before.back() != '\n'
        && !(insert.size() > 0 && insert[0] == '\n');
    if (needsBlank) {
        const char last = before.back();
        // With two_spaces on, "Works hard." is followed by two blanks and "Works hard" by one.
        const bool sentenceEnd = last == '.' || last == '!' || last == '?';
        insert.insert(0, settings.two_spaces && sentenceEnd ? "  " : " ");
    }
    text.insert(at, insert);
    if (!SetSectionText(pupil, section, text, "Add statement"))
        return false;
    if (writingHere) {
        // `insert` includes the blanks put before it: at 11, two blanks and 10 bytes of statement
        // leave the caret at 23.
        edit.caret = at + insert.size();
        edit.anchor = edit.caret;
    }
    return true;
}

}
