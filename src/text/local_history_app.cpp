// The local history of the open class's sections: copies kept before each save, read for the
// section's menu and put back as undo steps.
//
// A section's copies live in one sealed file, named by the report set, the pupil's school id
// and the subject of the section's entry in the pupil's layout, so that the history follows
// the pupil from class to class. The file is read when it is needed and written back at once;
// the only list held between frames is historyMenu, the copies of the one section whose menu
// is open, read once per opening of that menu.
//
// While the sealing key can't be reached, no copy is kept: the file may hold copies that
// simply can't be read now, and replacing it with a list of one would lose them.

#include "app/open_class_internal.h"

#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "page/open_class_layout.h"
#include "platform/protected_file.h"
#include "school/sign_in_entropy.h"
#include "text/markup.h"

#include <imgui.h>

#include <algorithm>

namespace qm {

namespace {

// The most copies a history file holds, whatever the setting says.
constexpr int kMostCopies = 999;
// The most copies the section's menu lists.
constexpr size_t kMenuCopies = 40;

// Reads a history file; the plaintext is wiped once it has been parsed.
platform::ProtectedRead ReadCopiesFrom(const App& app, const std::filesystem::path& path, std::vector<history::Copy>& copies)
{
    copies.clear();
    std::string text;
    SignInEntropy entropy(app);
    const platform::ProtectedRead read = platform::ReadProtectedFileEx(path, entropy.text, text);
    if (read == platform::ProtectedRead::Opened)
        copies = history::ReadCopies(text);
    WipeText(text);
    return read;
}

std::string NumberName(std::int32_t number)
{
    // std::to_string writes the decimal digits with "-" before a negative number.
    return std::to_string(number);
}

// The subject of section `section` in the pupil's layout.
std::int32_t SubjectOf(const App& app, int pupil, int section)
{
    return PupilLayout(app.openClass, pupil).sections[size_t(section)].subject;
}

// The tooltip of one copy of the menu: what the copy reads as for the pupil.
void DrawCopyTip(const App& app, int pupil, int section, const history::Copy& copy)
{
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        return;
    std::string tip;
    if (SectionIsGrid(app.openClass, pupil, section)) {
        tip = "(a grid)";
    } else {
        tip = markup::ExpandText(copy.text, app.MarkupContextFor(pupil, section));
        if (tip.empty())
            tip = "(empty)";
    }
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
    ImGui::TextUnformatted(tip.c_str(), tip.c_str() + tip.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

}

std::filesystem::path App::HistoryFolder() const
{
    return SchoolFolder() / "history";
}

std::filesystem::path App::HistoryPath(std::int32_t reportSet, std::int32_t pupilId, std::int32_t subject) const
{
    return HistoryFolder() / NumberName(reportSet) / NumberName(pupilId) / (NumberName(subject) + ".dat");
}

std::vector<history::Copy> App::ReadHistoryFile(std::int32_t reportSet, std::int32_t pupilId, std::int32_t subject) const
{
    std::vector<history::Copy> copies;
    (void)ReadCopiesFrom(*this, HistoryPath(reportSet, pupilId, subject), copies);
    return copies;
}

void App::KeepSectionCopy(int pupil, int section)
{
    // 1. Only a section of a real school's pupil has a file to keep it in.
    if (settings.history_copies <= 0 || !HasSection(pupil, section) || credentials.schoolCode.empty())
        return;
    const Section* record = internal::SectionAt(*this, pupil, section);
    const std::int32_t pupilId = openClass.pupils[size_t(pupil)].id;
    if (!record || pupilId == 0)
        return;

    // 2. The section as it is now.
    history::Copy copy;
    copy.time = WallSeconds();
    copy.text = record->text;
    copy.grade = record->grade;
    copy.assessText = record->assessText;
    copy.scaler = record->scaler;
    copy.state = record->state;
    copy.assessment = record->assessment;

    // 3. The copies kept so far. A file that can't be opened for want of the key is left alone.
    const std::int32_t reportSet = openClass.reportSetId;
    const std::int32_t subject = SubjectOf(*this, pupil, section);
    const std::filesystem::path path = HistoryPath(reportSet, pupilId, subject);
    std::vector<history::Copy> copies;
    if (ReadCopiesFrom(*this, path, copies) == platform::ProtectedRead::KeyUnreachable)
        return;

    // 4.-6. The new copy goes first unless nothing changed since the newest; the oldest go
    // beyond the limit.
    const size_t limit = size_t(std::min(settings.history_copies, kMostCopies));
    bool changed = false;
    if (copies.empty() || !history::EqualContent(copies.front(), copy)) {
        copies.insert(copies.begin(), std::move(copy));
        changed = true;
    }
    if (copies.size() > limit) {
        copies.resize(limit);
        changed = true;
    }
    if (!changed)
        return;

    // 7. A failed write is silent: the save goes on, and the next copy tries again.
    std::string text = history::WriteCopy(copies);
    {
        SignInEntropy entropy(*this);
        (void)platform::WriteProtectedFile(path, entropy.text, text);
    }
    WipeText(text);
    // The open menu of this section reads the file again.
    if (historyMenu.reportSet == reportSet && historyMenu.pupilId == pupilId && historyMenu.subject == subject)
        historyMenu.valid = false;
}

void App::RestoreSectionText(int pupil, int section, const std::string& text, const std::string& label)
{
    if (SectionReadOnly(pupil, section, true))
        return;
    // The typing goes in as a step of its own, so that one Ctrl+Z takes back only the restore.
    if (edit.typingPending) {
        FlushTyping();
        edit.typingPupil = -1;
        edit.typingSection = -1;
    }
    const Section* record = internal::SectionAt(*this, pupil, section);
    if (!record)
        return;
    // Nothing is put back when the text is already that: no step is recorded, so the message
    // would send Ctrl+Z to undo some earlier change instead.
    if (record->text == text)
        return;
    if (!SetSectionText(pupil, section, text, label.c_str()))
        return;
    // The caret stays inside the text it is in.
    if (edit.editing && pupil == currentPupil && edit.editedSection == section) {
        edit.caret = std::min(edit.caret, text.size());
        edit.anchor = std::min(edit.anchor, text.size());
    }
    if (sectionPanePupil == pupil && sectionPaneSection == section)
        sectionPanePupil = -1;
    ShowStatus(label + ": Ctrl+Z puts it back as it was.");
}

void App::DrawRestoreItems(int section)
{
    // 1. The current pupil's section, and whether it may be changed.
    const int pupil = currentPupil;
    const Section* record = internal::SectionAt(*this, pupil, section);
    if (!record)
        return;
    const bool readOnly = SectionReadOnly(pupil, section, false);

    // 2. The school server's copy.
    const bool serverDiffers = record->text != record->savedText;
    if (ui::MenuItemWithIcon(nullptr, "Restore the school server's copy", nullptr, false,
            !readOnly && signedInToSchool && serverDiffers)) {
        Post([this, section, saved = record->savedText] {
            RestoreSectionText(currentPupil, section, saved, "Restored the server's copy");
        });
    }
    ui::HoverTip("The section as the school server last had it (before the changes since).");

    // 3. The kept copies, read once while the menu stays open on this section.
    const std::int32_t pupilId = openClass.pupils[size_t(pupil)].id;
    const std::int32_t reportSet = openClass.reportSetId;
    const std::int32_t subject = SubjectOf(*this, pupil, section);
    if (pupilId == 0) {
        historyMenu.valid = false;
        historyMenu.copies.clear();
    } else if (!historyMenu.valid || historyMenu.reportSet != reportSet || historyMenu.pupilId != pupilId
        || historyMenu.subject != subject) {
        historyMenu.valid = true;
        historyMenu.reportSet = reportSet;
        historyMenu.pupilId = pupilId;
        historyMenu.subject = subject;
        historyMenu.copies = ReadHistoryFile(reportSet, pupilId, subject);
    }
    const std::vector<history::Copy>& copies = historyMenu.copies;

    // 4. The copies, newest first.
    if (ImGui::BeginMenu("Local history", !copies.empty() && !readOnly)) {
        const std::int64_t now = WallSeconds();
        const size_t shown = std::min(copies.size(), kMenuCopies);
        for (size_t i = 0; i < shown; ++i) {
            const history::Copy& copy = copies[i];
            std::string label = RelativeTime(copy.time, now);
            if (i == 0)
                label += " (latest)";
            else if (i + 1 == copies.size())
                label += " (oldest)";
            if (copy.from == "support")
                label += " (support)";
            label += "##c" + std::to_string(i);
            const bool current = copy.text == record->text;
            if (ImGui::MenuItem(label.c_str(), nullptr, current, !current)) {
                Post([this, section, text = copy.text] {
                    RestoreSectionText(currentPupil, section, text, "Restored a local copy");
                });
            }
            DrawCopyTip(*this, pupil, section, copy);
        }
        ImGui::Separator();
        if (ImGui::MenuItem("History..."))
            OpenHistoryWindow(reportSet, pupilId, subject);
        ImGui::EndMenu();
    }

    // 5. Why there is nothing to choose.
    if (copies.empty()) {
        ui::HoverTip(settings.history_copies > 0
                ? "No copies of this section on this computer yet: one is kept each time it's saved."
                : "Local copies are turned off (Backups > History...).");
    }
}

}
