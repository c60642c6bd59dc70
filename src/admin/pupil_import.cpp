// The "Import pupils" window: pupils from pasted names, a text file, a CSV file (through the
// CSV wizard) or a Common Transfer File, shown as one list that says which rows add pupils
// and which update them, then sent one "uploadstudent" at a time, in list order, before the
// school's pupil table is read again.
//
//   OpenPupilImport -> LoadImportSource(kind) -> ReadPupilText / OpenCsvWizard / ReadCtf
//                                            \-> AddImportRows (the school's forenames, the report)
//   "Import" -> StartImport(withoutUpn) -> ImportNext -> uploadstudent -> ImportNext ...
//                                                   \-> ReloadTables(getstudents) -> FinishImport
//
// Everything runs on the UI thread; each reply arrives through the client's callbacks at the
// start of a frame. Replies act on the list by row index, so nothing resets or reorders the
// list while an import runs: choosing "Import pupils..." again only brings the window forward.

#include "app/app.h"

#include "admin/record_pickers.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "foundation/files.h"
#include "import/ctf.h"
#include "school/writers.h"
#include "import/pupil_values.h"
#include "platform/file_dialogs.h"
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

constexpr const char* kUnreadableFile = "The file couldn't be opened. Is it open in another program, such as Excel?";

ImVec4 Dimmed()
{
    return ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
}

// A text field bound to one of the row's texts, filling its column.
void RowField(const char* id, std::string& text)
{
    // The width holds for the next item only, so this has to come right before the input; -FLT_MIN
    // stretches it to the column's right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
    (void)InputString(id, text);
}

}

void App::OpenPupilImport()
{
    // Replies of an import still on their way act on the list by index: the window only
    // comes forward, with everything as it is.
    if (pupilImport.importing) {
        pupilImport.open = true;
        pupilImport.toFront = true;
        return;
    }
    // Someone signed in and online gets here only by lacking the right to add pupils, which is how
    // the message is chosen.
    if (!signedInToSchool || offline || !CanChangePupils(1)) {
        ShowStatus(signedInToSchool && !offline ? "Only teachers who may add pupils can import them."
                                                : "Pupils are kept on the school server: sign in to the school.");
        return;
    }
    // A fresh state drops the previous list, its message and its run number, so rows from an
    // earlier visit don't mix with new ones. The wizard is reset with it.
    pupilImport = PupilImportState {};
    csvWizard = CsvWizardState {};
    pupilImport.open = true;
    pupilImport.toFront = true;
    // The open class is offered as the class for pasted names; 0 stands for "(choose later)".
    pupilImport.pastedClass = openClass.classId > 0 ? openClass.classId : 0;
}

const legacy::Student* App::FindPupilByUpn(const import::PupilRow& row) const
{
    // A null result is what ImportNext counts as a new pupil; a match makes the upload an update.
    return import::FindPupilByUpn(schoolRecord.students, row.upn);
}

// Kind is the position of the button in DrawImportPupils: 0 the clipboard, 1 a text file, 2 a CSV
// file, 3 a CTF file. The buttons and the three arrays below must stay in that order.
void App::LoadImportSource(int kind)
{
    if (kind == 0) {
        const char* clipboard = ImGui::GetClipboardText();
        if (!clipboard || !*clipboard) {
            pupilImport.message = "The clipboard is empty: copy a list of names first.";
            return;
        }
        AddImportRows(import::ReadPupilText(clipboard, schoolRecord.forms, pupilImport.pastedClass), "the clipboard");
        return;
    }
    static constexpr const char* kTitles[] = { "", "Import names", "Import a CSV file", "Import a CTF file" };
    static constexpr const char* kFilters[] = { "", "Text files", "CSV files", "Common Transfer Files" };
    static constexpr const char* kExtensions[] = { "", "txt", "csv;txt", "xml;ctf" };
    // This has to come before the arrays are indexed. Kind 0 has already returned, which is why
    // their first entries are blank.
    if (kind < 1 || kind > 3)
        return;
    const std::string path = platform::ChooseOpenFile(kTitles[kind], kFilters[kind], kExtensions[kind]);
    // With no path there is nothing to read, and the list and message stay as they were.
    if (path.empty())
        return;
    std::string bytes;
    // The path is read as UTF-8, so names with accented letters open whatever the system's code
    // page.
    if (!ReadFile(std::filesystem::u8path(path), bytes)) {
        pupilImport.message = kUnreadableFile;
        return;
    }
    const std::string name = import::SourceName(path);
    // Text and CTF files give rows at once. A CSV file goes to the wizard instead, where its
    // columns are matched first.
    if (kind == 1)
        AddImportRows(import::ReadPupilText(bytes, schoolRecord.forms, pupilImport.pastedClass), name);
    else if (kind == 2)
        OpenCsvWizard(bytes, name);
    else
        AddImportRows(import::ReadCtf(bytes, schoolRecord.forms), name);
}

// Appends to the list rather than replacing it, so several sources can be gathered into one
// import. An error or a source without pupils changes the message and leaves the rows already
// there alone.
void App::AddImportRows(import::PupilRows rows, const std::string& source)
{
    if (!rows.error.empty()) {
        pupilImport.message = rows.error;
        return;
    }
    import::ApplySchoolForenames(rows, import::SchoolForenames(schoolRecord.students));
    if (rows.rows.empty()) {
        pupilImport.message = "No pupils were found in " + source + ".";
        return;
    }
    // The report has to be made before the loop below moves the rows out. Each row joins the list
    // ticked.
    pupilImport.message = import::ReadReport(rows, source);
    for (import::PupilRow& row : rows.rows)
        pupilImport.rows.push_back(import::ImportRow { std::move(row), true });
}

// Turns the list into a queue of row indexes and sends the first. withoutUpn says whether rows
// lacking a UPN may go too; Queued decides for each row.
void App::StartImport(bool withoutUpn)
{
    PupilImportState& state = pupilImport;
    if (state.importing)
        return;
    // Clears what the last run counted. The rows stay, so pupils left over from it can be tried
    // again.
    state.queue.clear();
    state.done.clear();
    state.added = state.updated = state.processed = 0;
    state.lastError.clear();
    bool forDates = false;
    for (size_t i = 0; i < state.rows.size(); ++i) {
        const import::ImportRow& row = state.rows[i];
        // A ticked row kept out of the queue is checked for a doubtful date, so that the message
        // can give that as the reason when nothing is sent.
        if (import::Queued(row, FindPupilByUpn(row.row), withoutUpn))
            state.queue.push_back(i);
        else if (row.include && import::DateSuspect(row.row.dob))
            forDates = true;
    }
    // Stopping before importing is set leaves the list open to editing.
    if (state.queue.empty()) {
        state.message = import::NothingQueuedText(forDates);
        return;
    }
    // A reply belongs to the import that sent it: after a sign-out has put the window away,
    // a late one finds another run (or none) and is dropped.
    static std::uint64_t runs = 0;
    // The counter is static, outside the state, because resetting the state would start it again
    // and a late reply could then match a newer run's number.
    state.run = ++runs;
    // Set before the first send, as the reply handlers drop what arrives while it is false. It
    // also locks the list, so the queued indexes keep pointing at the same rows.
    state.importing = true;
    state.message.clear();
    ImportNext();
}

// Sends one row and returns; the reply calls it again, so one upload is under way at a time. With
// queue 0, 2, 3 it runs four times: three uploads, then the reload.
void App::ImportNext()
{
    PupilImportState& state = pupilImport;
    // Copied so that the callbacks compare the number from the time of sending with the one in the
    // state when they run.
    const std::uint64_t run = state.run;
    if (state.queue.empty()) {
        // importing stays true during the reload, so the list can't be edited before FinishImport
        // has taken out the finished rows by index.
        ReloadTables({ "getstudents" }, [this, run](bool reloaded) {
            if (pupilImport.run == run && pupilImport.importing)
                FinishImport(reloaded);
        });
        return;
    }
    const size_t index = state.queue.front();
    // Taken off before the reply is known, so a refused row isn't sent again in this run.
    state.queue.pop_front();
    const legacy::Student* match = index < state.rows.size() ? FindPupilByUpn(state.rows[index].row) : nullptr;
    // Kept as a plain bool for the callback: match points into the school's pupils, and that table
    // could be replaced before the reply comes.
    const bool update = match != nullptr;
    // The matched record goes in too, so that what the row leaves empty can stay as it is, as the
    // tip on the status cell promises.
    const legacy::Student record = import::UploadRecord(state.rows[index].row, match);
    legacy::Request request = NewRequest();
    legacy::WriteStudent(request, record);
    if (!client)
        ConfigureClient();
    client->Send("uploadstudent", request.Body(), true, [this, index, update, run](const legacy::Reply& reply) {
        PupilImportState& state = pupilImport;
        // Covers a state reset by a sign-out as well as a newer run; touching rows or counts here
        // would spoil a list this reply knows nothing of.
        if (state.run != run || !state.importing)
            return;
        if (reply.ok) {
            state.done.push_back(index);
            ++(update ? state.updated : state.added);
        } else {
            // A refusal doesn't stop the run. The row is left out of done, so it stays in the
            // list, and only the latest error is kept for the result.
            state.lastError = reply.error;
        }
        ++state.processed;
        ImportNext();
    });
}

// Takes the uploaded rows out and keeps the others in order, ready to be corrected and sent again.
// With rows 0 to 4, queue 0, 2, 3 and row 2 refused, done is 0 and 3, so rows 1, 2 and 4 stay and
// left is 3.
void App::FinishImport(bool reloaded)
{
    PupilImportState& state = pupilImport;
    state.importing = false;
    std::vector<import::ImportRow> kept;
    kept.reserve(state.rows.size());
    bool forDates = false;
    for (size_t i = 0; i < state.rows.size(); ++i) {
        // done holds positions in the old list, so state.rows must keep its length and order until
        // this loop ends.
        if (std::find(state.done.begin(), state.done.end(), i) != state.done.end())
            continue;
        // The date has to be read before the next line moves the row away.
        forDates = forDates || (state.rows[i].include && import::DateSuspect(state.rows[i].row.dob));
        kept.push_back(std::move(state.rows[i]));
    }
    state.rows = std::move(kept);
    import::ImportOutcome outcome;
    outcome.added = state.added;
    outcome.updated = state.updated;
    // Counts unticked rows as well as those that weren't sent or were refused.
    outcome.left = int(state.rows.size());
    outcome.leftForDates = forDates;
    outcome.lastError = state.lastError;
    outcome.reloaded = reloaded;
    state.message = import::ImportResult(outcome);
}

void App::DrawImportPupils()
{
    PupilImportState& state = pupilImport;
    if (!state.open)
        return;
    // Signed out: the window goes, and with it the list and any import, whose requests the
    // sign-out ended.
    if (!signedInToSchool) {
        // The reset also clears importing, so a reply that still turns up fails ImportNext's
        // check.
        pupilImport = PupilImportState {};
        csvWizard = CsvWizardState {};
        return;
    }
    const float unit = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttonWidth = 100.0f * unit;
    // Measured for the buttons drawn at the foot: four sources and Clear on the left, Import and
    // Close on the right. Adding a button means changing these counts.
    ButtonBar bar { ButtonsWidth(5 * buttonWidth, 5), ButtonsWidth(2 * buttonWidth, 2) };
    // Done once for each fresh state, so the user can move and size the window afterwards. At
    // scale 1 a work area 1000 wide gives 950, and one 1920 wide stops at 1180.
    if (!state.placed) {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(std::min(viewport->WorkSize.x * 0.95f, 1180.0f * unit),
                                     std::min(viewport->WorkSize.y * 0.92f, 640.0f * unit)),
            ImGuiCond_Always);
        state.placed = true;
    }
    // Asked for once and then cleared; repeating it each frame would keep taking the focus from
    // other windows.
    if (state.toFront) {
        ImGui::SetNextWindowFocus();
        state.toFront = false;
    }
    bar.MinWindowSize(640.0f * unit, 360.0f * unit);
    bool open = true;
    // ImGui takes the window's identity from the part after "###", so the title can be reworded
    // without making it another window.
    const bool shown = ImGui::Begin("Import pupils###importpupils", &open, ImGuiWindowFlags_NoCollapse);
    // Closing is refused while the pupils are being sent.
    if (!open && !state.importing)
        state.open = false;
    // Begin needs its End even when it reports that nothing is to be drawn.
    if (!shown) {
        ImGui::End();
        return;
    }
    DrawBanner("import", "Import pupils");

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Class for pasted names");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200.0f * unit);
    ImGui::BeginDisabled(state.importing);
    (void)ClassPicker(*this, "##pasteclass", &state.pastedClass, "(choose later)");
    ui::HoverTip("Names pasted from the clipboard or a text file go in this class. (CSV and CTF files name the class.)");
    ImGui::EndDisabled();
    ImGui::TextColored(Dimmed(), "%s", "Pupils whose UPN is already in the school are updated; the rest are added.");

    // The whole list's counts, for the footer and "Import": the same rules as the status cells.
    const import::UpnIndex pupils(schoolRecord.students);
    // Worked out afresh each frame, because an edit in a cell can change a row's status. The index
    // is built once and serves both these counts and the cells drawn below.
    const import::ImportCounts counts = import::CountImportRows(state.rows, pupils);

    const float foot = bar.Height(1);
    ImGui::BeginDisabled(state.importing);
    const ImGuiTableFlags flags = ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable
        | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit;
    // Leaves room for the footer, but keeps at least three lines of table in a low window.
    const float tableHeight = std::max(ImGui::GetContentRegionAvail().y - foot, ImGui::GetFrameHeight() * 3);
    if (ImGui::BeginTable("##rows", 10, flags, ImVec2(0, tableHeight))) {
        // Keeps the tick column and the header in view while the rest scrolls.
        ImGui::TableSetupScrollFreeze(1, 1);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, ImGui::GetFrameHeight());
        // These nine and the tick column make the ten given to BeginTable. The cells below are
        // filled by position, so both must keep the same order; widths are for scale 1.
        static constexpr struct {
            const char* title;
            float width;
        } kColumns[] = { { "UPN", 120 }, { "Forename", 120 }, { "Known as", 100 }, { "Surname", 120 },
            { "Date of birth", 100 }, { "Pronouns", 80 }, { "Class", 130 }, { "Email", 150 }, { "", 200 } };
        for (const auto& column : kColumns)
            ImGui::TableSetupColumn(column.title, ImGuiTableColumnFlags_WidthFixed, column.width * unit);
        ImGui::TableHeadersRow();

        // Only the rows in view are drawn, which is why the totals come from CountImportRows and
        // not from this loop.
        ImGuiListClipper clipper;
        clipper.Begin(int(state.rows.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                import::ImportRow& item = state.rows[size_t(i)];
                import::PupilRow& row = item.row;
                // The fields carry the same labels in each row, so the row number is what keeps
                // their ImGui identities apart.
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                (void)ImGui::Checkbox("##inc", &item.include);
                ImGui::TableNextColumn();
                RowField("##upn", row.upn);
                ImGui::TableNextColumn();
                RowField("##fore", row.forename);
                ImGui::TableNextColumn();
                RowField("##known", row.knownas);
                ImGui::TableNextColumn();
                RowField("##sur", row.surname);
                ImGui::TableNextColumn();
                RowField("##dob", row.dob);
                if (import::DateSuspect(row.dob))
                    ui::HoverTip("YYYY-MM-DD, e.g. 2018-03-21.");
                ImGui::TableNextColumn();
                static constexpr const char* kPronouns[] = { "- - -", "He", "She", "They" };
                ImGui::SetNextItemWidth(-FLT_MIN);
                // The combo is one ahead of the stored value: -1 (not known) is item 0, "He" is 0
                // and item 1, "They" is 2 and item 3. The clamp keeps a value outside that range
                // from indexing past the names.
                int pronounItem = std::clamp(row.pronouns + 1, 0, 3);
                if (ImGui::Combo("##g", &pronounItem, kPronouns, 4)) {
                    // A choice made by hand is no longer a guess, so the tip asking for a check
                    // goes away.
                    row.pronouns = pronounItem - 1;
                    row.pronounsGuessed = false;
                }
                if (row.pronounsGuessed)
                    ui::HoverTip("Guessed from the forename (this school's pupils first, then the built-in list): check it.");
                ImGui::TableNextColumn();
                ImGui::SetNextItemWidth(-FLT_MIN);
                // Shows the class text the row came with beside the empty choice, as in "- - -
                // (3B)", so the user can see what to pick.
                const std::string none = row.classText.empty() ? std::string("- - -") : "- - - (" + row.classText + ")";
                if (ClassPicker(*this, "##class", &row.classId, none.c_str()))
                    row.classFromYear = false;
                if (row.classFromYear)
                    ui::HoverTip("Guessed from the year group: check it.");
                ImGui::TableNextColumn();
                RowField("##email", row.email);
                ImGui::TableNextColumn();
                const legacy::Student* match = pupils.Find(row.upn);
                const import::RowStatus status = import::StatusOf(item, match);
                const import::StatusColour colour = import::StatusColourOf(status);
                ImGui::TextColored(colour == import::StatusColour::Red ? kRed
                        : colour == import::StatusColour::Orange      ? kOrange
                                                                       : Dimmed(),
                    "%s", import::StatusText(status));
                // StatusOf must give Updates only when there is a match, as match is read here
                // without a null test.
                if (status == import::RowStatus::Updates) {
                    const std::string tip = match->knownAs + " " + match->surname + ": what this row leaves empty stays as it is.";
                    ui::HoverTip(tip.c_str());
                }
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    ImGui::EndDisabled();

    // The message line.
    if (state.importing) {
        ImGui::TextColored(Dimmed(), "Importing... %d of %d", state.processed, state.processed + int(state.queue.size()));
    } else if (state.message.rfind("Read", 0) == 0 || state.message.rfind("Imported", 0) == 0) {
        // The message's first word decides its colour: texts starting with "Read" or "Imported"
        // are reports, and the rest are drawn red as problems. Rewording what ReadReport or
        // ImportResult starts with would turn them red.
        ImGui::TextWrapped("%s", state.message.c_str());
    } else if (!state.message.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kRed);
        ImGui::TextWrapped("%s", state.message.c_str());
        ImGui::PopStyleColor();
    } else if (state.rows.empty()) {
        ImGui::TextColored(Dimmed(), "%s", "Paste a list of names, or open a text, CSV or CTF file.");
    } else {
        // The counts show only while there is no message.
        ImGui::TextColored(Dimmed(), "%s", import::CountsText(counts).c_str());
    }
    ImGui::Separator();

    const ImVec2 size(buttonWidth, 0);
    ImGui::BeginDisabled(state.importing);
    static constexpr struct {
        const char* label;
        const char* tip;
    } kSources[] = {
        { "Paste names", "Names copied from a document, one a line: \"Forename Surname\" or \"Surname, Forename\".\n"
                         "A table copied from a spreadsheet (with a header row) works too." },
        { "Text file...", "A text file of names, one a line." },
        { "CSV...", "A CSV from any school system: its columns are matched to what's needed (you can correct them, and save the\n"
                    "matches as a format for next time). The UPN matches pupils imported before, so the whole school can be updated." },
        { "CTF...", "A DfE Common Transfer File (XML) from the school's information system." },
    };
    // The position is passed on as LoadImportSource's kind, so reordering the buttons would open
    // the wrong source.
    for (int kind = 0; kind < 4; ++kind) {
        if (kind > 0)
            ImGui::SameLine();
        if (ImGui::Button(kSources[kind].label, size))
            LoadImportSource(kind);
        uimap::AddLastItem(kSources[kind].label);
        ui::HoverTip(kSources[kind].tip);
    }
    ImGui::SameLine();
    // Nested in the block that import disables, so each needs its own EndDisabled. Clear therefore
    // can't empty the list under a running import.
    ImGui::BeginDisabled(state.rows.empty());
    if (ImGui::Button("Clear", size)) {
        state.rows.clear();
        state.message.clear();
    }
    uimap::AddLastItem("Clear");
    ImGui::EndDisabled();
    ImGui::EndDisabled();

    (void)bar.AlignRight();
    // counts was taken before the source buttons ran, so rows loaded in this frame enable Import
    // from the next one.
    ImGui::BeginDisabled(state.importing || (counts.added == 0 && counts.updates == 0));
    if (ImGui::Button("Import", size)) {
        // Rows that call for the question only raise a flag here; StartImport then waits for the
        // answer in the dialog below.
        if (import::AsksAboutUpns(state.rows))
            state.askAboutUpns = true;
        else
            StartImport(false);
    }
    uimap::AddLastItem("Import");
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Refused during an import, like the window's own close box.
    if (ImGui::Button("Close", size) && !state.importing)
        state.open = false;

    // Opened at the window's own ID level, where BeginPopupModal looks for it. Clearing the flag
    // keeps a dismissed dialog from coming straight back.
    if (state.askAboutUpns) {
        ImGui::OpenPopup("Pupils without a UPN");
        state.askAboutUpns = false;
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetWorkCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Pupils without a UPN", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("Some pupils have no UPN. Without one, a later import can't update them (or their attendance),\n"
                               "and importing them again would add them twice.");
        const ImVec2 wide(150.0f * unit, 0);
        // 0 means no answer yet, 1 all pupils, 2 only those with a UPN, 3 cancel. The answer is
        // acted on once the buttons are drawn.
        int choice = 0;
        if (ImGui::Button("Import them too", wide))
            choice = 1;
        ImGui::SameLine();
        if (ImGui::Button("Only with a UPN", wide))
            choice = 2;
        ImGui::SameLine();
        if (ImGui::Button("Cancel", size) || ui::IsKeyPressed(ui::Key::Escape, false))
            choice = 3;
        if (choice != 0) {
            // Must be called between the popup's Begin and End, where it closes this dialog.
            ImGui::CloseCurrentPopup();
            if (choice != 3)
                StartImport(choice == 1);
        }
        ImGui::EndPopup();
    }
    ImGui::End();
    (void)style;
}

}
