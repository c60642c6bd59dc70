// The "Import a CSV file" window: how each pupil field was matched to a column of the file,
// the teacher's corrections, a preview of the pupils that result, and the school's saved
// formats (csv-formats-<code>.json in the Local folder), one of which is chosen when the file's
// headings are the same set. "Add to the list" hands the pupils to the Import pupils window.
//
//   OpenCsvWizard(text, name) -> the formats file -> ReadCsvTable -> a fitting format
//     -> MatchCsvColumns: ReadCsvTable(no headings?) -> ApplyCsvFormat or MatchColumns
//        -> UpdateCsvPreview: RowsFromTable -> the school's forenames

#include "app/app.h"

#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "foundation/files.h"
#include "import/pupil_values.h"
#include "platform/folders.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

namespace qm {

namespace {

const ImVec4 kRed(0.85f, 0.20f, 0.20f, 1.0f);
const ImVec4 kOrange(0.85f, 0.45f, 0.10f, 1.0f);

// Shared by saving and forgetting, as both rewrite the same file.
constexpr const char* kNotSaved = "The formats couldn't be saved on this computer.";

// The name field's buffer held 64 bytes: at most 63 of text.
constexpr size_t kNameBytes = 63;

// Read from the style at each call rather than kept as a constant, so it follows a change of
// theme.
ImVec4 Dimmed()
{
    return ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
}

// Words for the result of CsvFormat::Fits: 2 is the fit OpenCsvWizard accepts by itself, 1 can be
// chosen by hand, and 0 is shown but can't be chosen.
const char* FitsText(int fits)
{
    return fits == 2 ? "  (fits)" : fits == 1 ? "  (fits, other columns too)" : "  (different columns)";
}

}

// The school code is part of the file name, so two schools used on one computer keep separate
// formats.
std::filesystem::path App::CsvFormatsPath() const
{
    return platform::LocalFolder() / import::CsvFormatsFileName(credentials.schoolCode);
}

// Starts afresh for each file: the whole state is replaced, so no match, message or choice is left
// from the file before. The text is kept because it is read again whenever the headings setting or
// the format changes.
void App::OpenCsvWizard(const std::string& text, const std::string& fileName)
{
    csvWizard = CsvWizardState {};
    csvWizard.open = true;
    csvWizard.text = text;
    csvWizard.fileName = fileName;
    std::string saved;
    // A file that can't be read, as before the first format is saved, just leaves the list of
    // formats as it was set up above.
    if (ReadFile(CsvFormatsPath(), saved))
        csvWizard.formats = import::ReadCsvFormats(saved);
    // Read as a file with headings, because the formats are compared with it by their headings.
    const import::CsvTable table = import::ReadCsvTable(text, false);
    for (size_t i = 0; i < csvWizard.formats.size(); ++i) {
        const import::CsvFormat& format = csvWizard.formats[i];
        // Formats for files without headings are passed over, since there are none to recognise
        // them by; they have to be chosen by hand. Only a fit of 2 is taken, and the first one
        // found wins.
        if (!format.noHeadings && format.Fits(table) == 2) {
            csvWizard.chosen = int(i);
            break;
        }
    }
    MatchCsvColumns();
}

// Starts the matching again from the text: rereads the table, then takes the columns from the
// chosen format or guesses them. It replaces the whole map, the teacher's corrections included, so
// it is called when the file, format or headings setting changes and not after a single column is
// corrected.
void App::MatchCsvColumns()
{
    CsvWizardState& state = csvWizard;
    // The index is checked against the list at each use; -1 means that no format is chosen and the
    // columns are guessed.
    const bool chosen = state.chosen >= 0 && size_t(state.chosen) < state.formats.size();
    // The format's setting must be in place before the table is read, as it decides whether the
    // first row is headings or a pupil. With no format, the checkbox's value stands.
    if (chosen)
        state.noHeadings = state.formats[size_t(state.chosen)].noHeadings;
    state.table = import::ReadCsvTable(state.text, state.noHeadings);
    state.map = chosen ? import::ApplyCsvFormat(state.formats[size_t(state.chosen)], state.table)
                       : import::MatchColumns(state.table, schoolRecord.forms);
    UpdateCsvPreview();
}

// Builds the preview's pupils again from the table and map as they stand, without reading the text
// again. This is all that a corrected column needs. The forenames come second because they work on
// the rows just made.
void App::UpdateCsvPreview()
{
    csvWizard.preview = import::RowsFromTable(csvWizard.table, csvWizard.map, schoolRecord.forms);
    import::ApplySchoolForenames(csvWizard.preview, import::SchoolForenames(schoolRecord.students));
}

// Answers from the table last read, so the index belongs to that table. The matches pane also
// passes -1, for a field with no column.
std::string App::CsvColumnLabel(int column) const
{
    return import::CsvColumnLabel(csvWizard.table, column);
}

std::string App::CsvColumnExample(int column) const
{
    return import::CsvColumnExample(csvWizard.table, column);
}

// Writes the full list each time, so a format that was changed or dropped in memory is changed or
// dropped in the file too. The caller turns a false into the message.
bool App::WriteCsvFormatsFile()
{
    return WriteFileAtomic(CsvFormatsPath(), import::WriteCsvFormats(csvWizard.formats));
}

// Keeps the present matches under a name: a format of that name is replaced where it stands,
// otherwise a new one goes at the end. The name is compared exactly, so it should come through
// FormatName first, as the popup's does.
void App::SaveCsvFormat(const std::string& name)
{
    CsvWizardState& state = csvWizard;
    import::CsvFormat format = import::MakeCsvFormat(name, state.table, state.map, state.noHeadings);
    auto same = std::find_if(state.formats.begin(), state.formats.end(), [&](const import::CsvFormat& f) { return f.name == name; });
    if (same != state.formats.end()) {
        // The name already matches, so only the rest is taken over.
        same->noHeadings = format.noHeadings;
        same->headings = std::move(format.headings);
        same->columns = std::move(format.columns);
    } else {
        state.formats.push_back(std::move(format));
        // Needed because push_back may move the list's storage, which leaves the iterator from the
        // search invalid.
        same = state.formats.end() - 1;
    }
    // The saved format becomes the chosen one. With two formats in the list, replacing the second
    // gives 1 and adding a third gives 2.
    state.chosen = int(same - state.formats.begin());
    // If the file can't be written, the format still stays in the list and can be used until the
    // wizard is opened again.
    state.message = WriteCsvFormatsFile() ? "Saved as \"" + name + "\"." : kNotSaved;
}

// Drops the chosen format from the list and the file. The table and matches on screen stay as they
// are, since MatchCsvColumns isn't called.
void App::ForgetCsvFormat()
{
    CsvWizardState& state = csvWizard;
    if (state.chosen < 0 || size_t(state.chosen) >= state.formats.size())
        return;
    state.formats.erase(state.formats.begin() + state.chosen);
    // Without this the index would now point at the format that followed the erased one, or past
    // the end.
    state.chosen = -1;
    state.message = WriteCsvFormatsFile() ? "Format forgotten." : kNotSaved;
}

// Draws one frame. Changes to the matches show in the preview in the same frame, because they are
// made before the preview is drawn; handing the pupils over waits until the window has ended.
void App::DrawCsvWizard()
{
    CsvWizardState& state = csvWizard;
    if (!state.open)
        return;
    // The pupils go to the import window, so the wizard closes along with it.
    if (!pupilImport.open) {
        state.open = false;
        return;
    }
    const float unit = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttonWidth = 120.0f * unit;
    const ImVec2 size(buttonWidth, 0);
    // Two groups of two buttons: the formats' on the left, "Add to the list" and "Cancel" on the
    // right.
    ButtonBar bar { ButtonsWidth(2 * buttonWidth, 2), ButtonsWidth(2 * buttonWidth, 2) };
    // Placed and sized on the first frame only, so that the teacher can then move and resize it.
    // The size is limited by the screen: at a scale of 1, a work area 1000 pixels wide gives 950,
    // and one of 1920 gives the full 1100.
    if (!state.placed) {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(std::min(viewport->WorkSize.x * 0.95f, 1100.0f * unit),
                                     std::min(viewport->WorkSize.y * 0.92f, 660.0f * unit)),
            ImGuiCond_Always);
        state.placed = true;
    }
    // A request for one frame: left set, it would take the focus back on every frame.
    if (state.toFront) {
        ImGui::SetNextWindowFocus();
        state.toFront = false;
    }
    bar.MinWindowSize(520.0f * unit, 560.0f * unit);
    bool open = true;
    const bool shown = ImGui::Begin("Import a CSV file###csvwizard", &open, ImGuiWindowFlags_NoCollapse);
    if (!open)
        state.open = false;
    // ImGui wants End after every Begin, even when Begin says there is nothing to draw.
    if (!shown) {
        ImGui::End();
        return;
    }
    DrawBanner("excel", "Import a CSV file");

    // The file, its rows and the format.
    ImGui::AlignTextToFramePadding();
    ImGui::Text("%s: %d rows", state.fileName.c_str(), int(state.table.rows.size()));
    ImGui::SameLine(0, 24.0f * unit);
    ImGui::TextUnformatted("Format");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(260.0f * unit);
    const bool chosen = state.chosen >= 0 && size_t(state.chosen) < state.formats.size();
    const std::string preview = chosen ? state.formats[size_t(state.chosen)].name : std::string("Guessed from the file");
    if (ImGui::BeginCombo("##format", preview.c_str())) {
        if (ImGui::Selectable("Guessed from the file", !chosen)) {
            // Choosing the guess, even when it is already in use, matches again and so drops any
            // corrections.
            state.chosen = -1;
            MatchCsvColumns();
        }
        ui::HoverTip("Each column matched by its heading (the names the classic program knew), then by what's in it.");
        for (size_t i = 0; i < state.formats.size(); ++i) {
            const import::CsvFormat& format = state.formats[i];
            // The text is read again for each format, with that format's own headings setting,
            // since the table on screen may have been read the other way. This happens only while
            // the list is open.
            const int fits = format.Fits(import::ReadCsvTable(state.text, format.noHeadings));
            // The part after "##" isn't shown; it gives each entry an id of its own, whatever its
            // label.
            const std::string label = format.name + FitsText(fits) + "##f" + std::to_string(i);
            if (ImGui::Selectable(label.c_str(), state.chosen == int(i), fits == 0 ? ImGuiSelectableFlags_Disabled : 0)) {
                state.chosen = int(i);
                MatchCsvColumns();
            }
        }
        ImGui::EndCombo();
    }
    uimap::AddLastItem("Format");
    // A tick changed by hand lets go of the format first. Otherwise MatchCsvColumns would put the
    // format's own setting back and undo the tick.
    if (ImGui::Checkbox("No headings: the first row is a pupil", &state.noHeadings)) {
        state.chosen = -1;
        MatchCsvColumns();
    }
    uimap::AddLastItem("No headings");
    // True when at least one field has a column that wasn't found by contents alone. A column
    // chosen by hand counts too, as choosing it clears that mark.
    bool byHeading = false;
    for (int field = 0; field < import::kPupilFieldCount; ++field)
        byHeading = byHeading || (state.map.column[size_t(field)] >= 0 && !state.map.foundByContents[size_t(field)]);
    // Shown only when there are rows, the table reports no heading row, and no match rests on a
    // heading: signs that the first row may be a pupil taken for headings.
    if (!state.noHeadings && !state.table.hasHeaderRow && !byHeading && !state.table.rows.empty())
        ImGui::TextColored(kOrange, "%s", "None of the first row's headings are ones the program knows. If that row is a pupil, tick No headings.");
    if (!state.table.error.empty())
        ImGui::TextColored(kRed, "%s", state.table.error.c_str());

    const float foot = bar.Height(1);
    // The panes take what the message and buttons leave, but never less than four rows of
    // controls, so a low window still gives them a usable height.
    const float paneHeight = std::max(ImGui::GetContentRegionAvail().y - foot, ImGui::GetFrameHeight() * 4);
    // The matches.
    ImGui::BeginChild("##columns", ImVec2(470.0f * unit, paneHeight), true);
    ImGui::TextColored(Dimmed(), "%s", "Match each to one of the file's columns:");
    const int columns = int(state.table.headings.size());
    if (ImGui::BeginTable("##map", 2)) {
        ImGui::TableSetupColumn("what", ImGuiTableColumnFlags_WidthFixed, 130.0f * unit);
        ImGui::TableSetupColumn("column", ImGuiTableColumnFlags_WidthStretch);
        for (int field = 0; field < import::kPupilFieldCount; ++field) {
            const import::PupilFieldInfo& info = import::FieldInfo(field);
            // A reference into the map, so a choice in the combo below changes the match itself.
            int& column = state.map.column[size_t(field)];
            // Each row's combo is called "##col"; the field's number keeps their ids apart.
            ImGui::PushID(field);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(info.label);
            ui::HoverTip(info.description);
            ImGui::TableNextColumn();
            ImGui::SetNextItemWidth(-FLT_MIN);
            if (ImGui::BeginCombo("##col", CsvColumnLabel(column).c_str())) {
                if (ImGui::Selectable("(none)", column == -1)) {
                    column = -1;
                    // Only the preview is built again here, as MatchCsvColumns would overwrite the
                    // correction.
                    UpdateCsvPreview();
                }
                for (int j = 0; j < columns; ++j) {
                    std::string label = CsvColumnLabel(j);
                    const char* user = nullptr;
                    // Finds another field that already uses this column, to show its name beside
                    // it. It is a hint and not a bar: one column may serve several fields, and if
                    // several others use it the last is named.
                    for (int other = 0; other < import::kPupilFieldCount; ++other) {
                        if (other != field && state.map.column[size_t(other)] == j)
                            user = import::FieldInfo(other).label;
                    }
                    if (user)
                        label += std::string("  (") + user + ")";
                    label += "##k" + std::to_string(j);
                    if (ImGui::Selectable(label.c_str(), column == j)) {
                        column = j;
                        // The teacher has now decided, so the advice to check a match made by
                        // contents no longer applies.
                        state.map.foundByContents[size_t(field)] = false;
                        UpdateCsvPreview();
                    }
                }
                ImGui::EndCombo();
            }
            uimap::AddLastItem(std::string("column ") + info.key);
            if (column >= 0 && state.map.foundByContents[size_t(field)])
                ui::HoverTip("Matched by what's in it (its heading wasn't one the program knows): check it.");
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    const auto unmatched = [&](int field) { return state.map.column[size_t(field)] < 0; };
    if (unmatched(import::kForenameField) && unmatched(import::kNameField))
        ImGui::TextColored(kOrange, "%s", "Choose the forename (or whole name) column.");
    if (unmatched(import::kUpnField))
        ImGui::TextColored(kOrange, "%s", "Without UPNs, importing next year's file can't update these pupils.");
    // Either column is enough to keep this note away, since a pupil can also be placed by year
    // group.
    if (unmatched(import::kClassField) && unmatched(import::kYearField))
        ImGui::TextColored(Dimmed(), "%s", "No class column: choose each pupil's class in the list.");
    ImGui::EndChild();

    // The preview.
    ImGui::SameLine();
    ImGui::BeginChild("##preview", ImVec2(0, paneHeight), true);
    // Refers to the live preview, so it already holds any correction made above in this frame.
    const import::PupilRows& rows = state.preview;
    ImGui::Text("%d pupils", int(rows.rows.size()));
    // Only counts above zero are mentioned, so a file with three pupils lacking UPNs and nothing
    // else to report reads "3 without a UPN."
    std::string note;
    if (rows.withoutUpn > 0)
        note += std::to_string(rows.withoutUpn) + " without a UPN. ";
    if (rows.withoutClass > 0)
        note += std::to_string(rows.withoutClass) + " without a class. ";
    if (rows.classFromYear > 0)
        note += std::to_string(rows.classFromYear) + " placed by year group. ";
    if (rows.pronounsGuessed > 0)
        note += std::to_string(rows.pronounsGuessed) + " pronouns guessed from the forename.";
    if (!note.empty()) {
        ImGui::SameLine();
        ImGui::TextColored(Dimmed(), "%s", note.c_str());
    }
    if (ImGui::BeginTable("##pv", 6, ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        for (const char* title : { "UPN", "Name", "Known as", "Pronouns", "Born", "Class" })
            ImGui::TableSetupColumn(title);
        ImGui::TableHeadersRow();
        // Indexed by the pupil's pronouns value, 0 to 2; anything outside that range is shown as
        // an orange "?" and never reaches the array.
        static constexpr const char* kPronouns[] = { "he", "she", "they" };
        // Only the first 200 are drawn, to keep each frame light. With 350 pupils the line above
        // still says 350, and "Add to the list" hands over all of them.
        const size_t shownRows = std::min<size_t>(rows.rows.size(), 200);
        for (size_t i = 0; i < shownRows; ++i) {
            const import::PupilRow& row = rows.rows[i];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.upn.empty() ? "-" : row.upn.c_str());
            ImGui::TableNextColumn();
            ImGui::Text("%s %s", row.forename.c_str(), row.surname.c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.knownas.c_str());
            ImGui::TableNextColumn();
            if (row.pronouns < 0 || row.pronouns > 2)
                ImGui::TextColored(kOrange, "%s", "?");
            else if (row.pronounsGuessed)
                ImGui::TextColored(Dimmed(), "%s (guess)", kPronouns[row.pronouns]);
            else
                ImGui::TextUnformatted(kPronouns[row.pronouns]);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.dob.c_str());
            ImGui::TableNextColumn();
            const legacy::Form* form = nullptr;
            for (const legacy::Form& candidate : schoolRecord.forms) {
                // An id of 0 means that no class was found, so it must not match a record. The
                // pupil then gets an orange "?", with the file's own class text in brackets if
                // there was any.
                if (candidate.id == row.classId && row.classId != 0) {
                    form = &candidate;
                    break;
                }
            }
            if (form && row.classFromYear)
                ImGui::TextColored(Dimmed(), "%s (by year)", form->name.c_str());
            else if (form)
                ImGui::TextUnformatted(form->name.c_str());
            else
                ImGui::TextColored(kOrange, "%s", row.classText.empty() ? "?" : ("? (" + row.classText + ")").c_str());
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();

    // The message, then the buttons.
    if (!state.message.empty())
        ImGui::TextUnformatted(state.message.c_str());
    else
        ImGui::TextColored(Dimmed(), "%s", "Formats are kept on this computer for this school.");
    ImGui::Separator();
    // Worked out again, because the format list or the checkbox above may have changed the choice
    // since the frame began.
    const bool chosenNow = state.chosen >= 0 && size_t(state.chosen) < state.formats.size();
    if (ImGui::Button("Save format...", size)) {
        // Starts from the chosen format's name, so saving without retyping replaces that format;
        // with none chosen the field starts empty.
        state.name = chosenNow ? import::CutUtf8(state.formats[size_t(state.chosen)].name, kNameBytes) : std::string();
        state.openSavePopup = true;
    }
    uimap::AddLastItem("Save format...");
    ui::HoverTip("Keep these matches, to use next time (a file with the same headings opens with them).");
    ImGui::SameLine();
    ImGui::BeginDisabled(!chosenNow);
    if (ImGui::Button("Forget format", size))
        ForgetCsvFormat();
    ImGui::EndDisabled();
    (void)bar.AlignRight();
    ImGui::BeginDisabled(rows.rows.empty());
    // Only noted here and acted on after the window has ended, so the rest of the frame is drawn
    // from an unchanged state.
    bool add = ImGui::Button("Add to the list", size);
    ui::HoverTip("The pupils go into the import list, to check and correct before Import.");
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", size))
        state.open = false;

    // "Save format".
    if (state.openSavePopup) {
        ImGui::OpenPopup("Save format");
        state.openSavePopup = false;
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetWorkCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Save format", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("A name for these matches (the system the file came from, say):");
        // Once, as the popup appears, so the name can be typed at once without the focus being
        // pulled back later.
        if (ImGui::IsWindowAppearing())
            ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(320.0f * unit);
        // A field of 64 bytes: the library takes a typed or pasted character only whole, and
        // the text it starts from is cut before a character that wouldn't fit.
        char buffer[kNameBytes + 1] = {};
        const std::string start = import::CutUtf8(state.name, kNameBytes);
        // The buffer starts as all zeros and the text takes at most 63 of its 64 bytes, so it
        // always ends in a zero.
        std::copy(start.begin(), start.end(), buffer);
        const bool enter = ImGui::InputText("##name", buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue);
        state.name = buffer;
        uimap::AddLastItem("Format name");
        // The tidied name is used for the empty test, the search for an existing format and the
        // save alike, while the field keeps what was typed.
        const std::string name = import::FormatName(state.name);
        const bool exists = std::any_of(state.formats.begin(), state.formats.end(),
            [&](const import::CsvFormat& f) { return f.name == name; });
        if (exists)
            ImGui::TextColored(Dimmed(), "%s", "Replaces the format with this name.");
        ImGui::BeginDisabled(name.empty());
        const bool save = ImGui::Button("Save", size);
        ImGui::EndDisabled();
        ImGui::SameLine();
        const bool cancel = ImGui::Button("Cancel", size) || ui::IsKeyPressed(ui::Key::Escape, false);
        // Enter comes from the text field and isn't stopped by the disabled button, so the empty
        // name is tested again here.
        if ((save || enter) && !name.empty()) {
            SaveCsvFormat(name);
            ImGui::CloseCurrentPopup();
        } else if (cancel) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::End();
    (void)style;

    if (add) {
        // The preview's rows go over as they are now, corrections included, with the file's name;
        // only then is the wizard closed.
        AddImportRows(state.preview, state.fileName);
        state.open = false;
    }
}

}
