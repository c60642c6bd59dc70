// The section open for editing and its pending typing, the pupils chosen in the pupils pane,
// statements added to a section, and the teacher's favourites file.
//
// Every change of the edited text is made at once in the open class; the undo step "Typing"
// is recorded later, when FlushTyping commits: it puts the text from before the typing back
// and stores the typed result through SetSectionText, so the step takes back the whole burst.

#include "app/open_class_internal.h"

#include "foundation/files.h"
#include "page/open_class_layout.h"
#include "platform/folders.h"
#include "text/favourites.h"

#include <algorithm>

namespace qm {

void App::BeginSectionEdit(int section, size_t caret)
{
    if (SectionReadOnly(currentPupil, section, true))
        return;
    if (SectionIsGrid(openClass, currentPupil, section)) {
        ShowStatus("This section is a grid: click its boxes on the page to change them.");
        currentSection = section;
        return;
    }
    if (edit.editing && edit.editedSection != section)
        FlushTyping();
    edit.editing = true;
    edit.editedSection = section;
    currentSection = section;
    edit.caret = caret;
    edit.anchor = caret;
    edit.preferredX = -1.0f;
    edit.lastEditTime = SteadySeconds();
}

void App::EndSectionEdit()
{
    if (!edit.editing)
        return;
    FlushTyping();
    edit.editing = false;
    edit.editedSection = -1;
    edit.dragging = false;
}

void App::ReplaceEditRange(size_t start, size_t end, const std::string& text)
{
    if (!edit.editing)
        return;
    Section* record = internal::SectionAt(*this, currentPupil, edit.editedSection);
    if (!record)
        return;
    const size_t length = record->text.size();
    start = std::min(start, length);
    end = std::min(length, std::max(end, start));
    if (!edit.typingPending) {
        edit.typingPending = true;
        edit.textBeforeTyping = record->text;
        edit.typingPupil = currentPupil;
        edit.typingSection = edit.editedSection;
    }
    record->text.replace(start, end - start, text);
    edit.caret = start + text.size();
    edit.anchor = edit.caret;
    edit.preferredX = -1.0f;
    edit.lastEditTime = SteadySeconds();
}

void App::FlushTyping()
{
    if (!edit.typingPending)
        return;
    edit.typingPending = false;
    Section* record = internal::SectionAt(*this, edit.typingPupil, edit.typingSection);
    if (!record)
        return;
    std::string typed = record->text;
    record->text = edit.textBeforeTyping;
    SetSectionText(edit.typingPupil, edit.typingSection, typed, "Typing");
}

std::vector<int> App::SelectedPupils() const
{
    if (selectedPupils.size() >= 2)
        return selectedPupils;
    if (currentPupil >= 0 && currentPupil < openClass.PupilCount())
        return { currentPupil };
    return {};
}

bool App::AddStatement(const std::string& statement)
{
    const int pupil = currentPupil;
    const int section = currentSection;
    if (SectionReadOnly(pupil, section, true))
        return false;
    if (SectionIsGrid(openClass, pupil, section)) {
        ShowStatus("This section is a grid: click its boxes on the page to change them.");
        return false;
    }
    const SectionSpec& spec = PupilLayout(openClass, pupil).sections[size_t(section)];
    const std::string prepared = banks::PrepareStatement(statement, spec, settings.two_spaces);

    const bool writingHere = edit.editing && edit.editedSection == section;
    if (writingHere)
        FlushTyping();
    const Section* record = internal::SectionAt(*this, pupil, section);
    std::string text = record->text;
    size_t at = writingHere ? std::min(edit.caret, text.size()) : text.size();

    std::string before = text.substr(0, at);
    std::string insert = prepared;
    const bool needsBlank = !before.empty() && before.back() != ' ' && before.back() != '\n'
        && !(insert.size() > 0 && insert[0] == '\n');
    if (needsBlank) {
        const char last = before.back();
        const bool sentenceEnd = last == '.' || last == '!' || last == '?';
        insert.insert(0, settings.two_spaces && sentenceEnd ? "  " : " ");
    }
    text.insert(at, insert);
    if (!SetSectionText(pupil, section, text, "Add statement"))
        return false;
    if (writingHere) {
        edit.caret = at + insert.size();
        edit.anchor = edit.caret;
    }
    return true;
}

void App::SaveFavourites()
{
    if (signedInToSchool) {
        // FIXME: the teacher's record is sent with "updateuser" once the school-server client
        // is built.
        return;
    }
    const std::filesystem::path folder = platform::SettingsFolder() / "favourites";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string name = (userName.empty() ? std::string("demo") : userName) + ".txt";
    if (!WriteFileAtomic(folder / name, favourites))
        ShowStatus("Couldn't save your favourites.");
}

}
