// The chooser of our own, drawn with Dear ImGui.
#include "platform/file_chooser.h"

#include "platform/folders.h"
#include "platform/modal_ui.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <imgui.h>
#include <system_error>

namespace qm::platform {

namespace fs = std::filesystem;

// Cuts `text` to size - 1 bytes and ends it with a NUL: with a size of 4, "report" becomes "rep".
// `size` must be at least 1, since size - 1 would wrap round at 0.
static void CopyInto(char* buffer, size_t size, std::string_view text)
{
    size_t length = std::min(text.size(), size - 1);
    memcpy(buffer, text.data(), length);
    buffer[length] = 0;
}

// Tries the patterns between semicolons in turn: for "A.TXT" and "*.csv;*.txt" the first fails and
// the second matches, case being ignored. Empty pieces are skipped, so an empty pattern matches
// nothing.
bool MatchesFilter(std::string_view name, const FileFilter& filter)
{
    std::string subject(name);
    std::string_view patterns = filter.pattern;
    while (!patterns.empty()) {
        size_t semicolon = patterns.find(';');
        std::string piece(patterns.substr(0, semicolon));
        patterns = semicolon == std::string_view::npos ? std::string_view() : patterns.substr(semicolon + 1);
        // "*.*" is tested apart because fnmatch would demand a dot, and a name such as "README"
        // would be left out.
        if (piece == "*.*" || (!piece.empty() && fnmatch(piece.c_str(), subject.c_str(), FNM_CASEFOLD) == 0))
            return true;
    }
    return false;
}

FileChooserState MakeFileChooser(DialogKind kind, std::string_view title, std::string_view suggestedName,
    std::vector<FileFilter> filters, std::string_view extension, std::string_view folder)
{
    FileChooserState state;
    state.kind = kind;
    state.title = title;
    state.filters = std::move(filters);
    state.extension = extension;
    std::string start = folder.empty() ? KnownFolder(KnownFolderId::Documents).string() : std::string(folder);
    // With no documents folder known, the root gives the list somewhere to start.
    if (start.empty())
        start = "/";
    CopyInto(state.folder, sizeof state.folder, start);
    if (kind == DialogKind::Save)
        CopyInto(state.name, sizeof state.name, suggestedName);
    return state;
}

// Reads the shown folder's entries when it changed: folders first, then the files of the
// chosen type, each group by name; hidden ones left out.
static void ListFolder(FileChooserState& state)
{
    // This runs on every frame the entries are drawn, so the disk is read only when the folder's
    // text differs from the one last listed. Clearing listedFolder forces a new reading.
    if (state.listedFolder == state.folder)
        return;
    state.listedFolder = state.folder;
    state.entries.clear();
    std::error_code ec;
    // The error codes keep a folder that is half typed or can't be read from throwing; the list
    // then just ends early or stays empty.
    for (fs::directory_iterator it(state.folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code typeError;
        bool isFolder = it->is_directory(typeError);
        if (!isFolder && state.kind == DialogKind::Folder)
            continue;
        if (!isFolder && !state.filters.empty()
            && !MatchesFilter(name, state.filters[std::clamp(state.filter, 0, (int)state.filters.size() - 1)]))
            continue;
        state.entries.push_back({ name, isFolder });
    }
    std::sort(state.entries.begin(), state.entries.end(), [](const auto& a, const auto& b) {
        // Names compare byte by byte, so "Zoo" comes before "apple".
        return a.isFolder != b.isFolder ? a.isFolder : a.name < b.name;
    });
}

// Ends in one of four ways: a folder is opened in the chooser, a refusal is shown, a replace
// question is raised, or the path is taken. Only the last returns Chosen; the others leave the
// chooser open with the state changed for the next frame.
ChooserResult AcceptChooser(FileChooserState& state)
{
    std::string typed = state.name;
    // With "/srv/data" shown, "a.csv" becomes "/srv/data/a.csv", while "/tmp/a.csv" stands as
    // typed. An empty name means the shown folder itself, which a folder chooser can take and a
    // file chooser merely opens again.
    fs::path chosen = typed.empty() ? fs::path(state.folder) : typed[0] == '/' ? fs::path(typed) : fs::path(state.folder) / typed;
    // A folder typed or clicked in a file chooser is opened, not chosen.
    std::error_code ec;
    if (state.kind != DialogKind::Folder && fs::is_directory(chosen, ec)) {
        CopyInto(state.folder, sizeof state.folder, chosen.lexically_normal().string());
        state.name[0] = 0;
        state.message.clear();
        return ChooserResult::Open;
    }
    PathCheck check = CheckChosenPath(state.kind, chosen.string(), state.extension);
    // Assigned even when empty, so that an earlier refusal disappears once a choice passes.
    state.message = check.refusal;
    if (!check.refusal.empty())
        return ChooserResult::Open;
    // CheckChosenPath sets `exists` for a save alone. The path waits in `replacing`, and the next
    // frame draws the question in place of the list.
    if (check.exists) {
        state.replacing = check.path;
        return ChooserResult::Open;
    }
    state.result = check.path;
    return ChooserResult::Chosen;
}

// Handles one frame in the order folder, list, name, type, buttons; a pending replace question
// takes the whole popup instead. Past BeginPopupModal, each way out must reach EndPopup, and any
// result but Open also closes the popup.
ChooserResult DrawFileChooser(FileChooserState& state)
{
    // Dear ImGui takes the popup's ID from "###" onwards, so the title doesn't affect it.
    const std::string popup = state.title + "###FileChooser";
    if (!state.opened) {
        ImGui::OpenPopup(popup.c_str());
        state.opened = true;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(ImGui::GetFontSize() * 36, ImGui::GetFontSize() * 26), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(popup.c_str(), nullptr, ImGuiWindowFlags_NoSavedSettings))
        return ChooserResult::Cancelled;
    ChooserResult result = ChooserResult::Open;
    // Key repeat is off: otherwise holding down the Enter that raised the replace question could
    // also answer it with yes.
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);

    // Replace question
    if (!state.replacing.empty()) {
        ImGui::TextWrapped("\"%s\" already exists. Do you want to replace it?", fs::path(state.replacing).filename().c_str());
        bool yes = ImGui::Button("Yes") || enter;
        ImGui::SameLine();
        bool no = ImGui::Button("No") || escape;
        if (yes) {
            state.result = state.replacing;
            result = ChooserResult::Chosen;
        } else if (no) {
            // "No" drops only the pending path; the typed name stays, ready to be changed.
            state.replacing.clear();
        }
        if (result != ChooserResult::Open)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return result;
    }

    // Folder
    if (ImGui::Button("Up")) {
        fs::path parent = fs::path(state.folder).parent_path();
        CopyInto(state.folder, sizeof state.folder, parent.empty() ? "/" : parent.string());
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##folder", state.folder, sizeof state.folder);
    // Listed after the button and the field, so a folder changed in this frame shows its own
    // entries at once.
    ListFolder(state);

    // Entries
    const float footer = ImGui::GetFrameHeightWithSpacing() * (state.message.empty() ? 3 : 4);
    // The negative height leaves room below the list: three rows for name, type and buttons, and a
    // fourth when there is a refusal to show.
    if (ImGui::BeginChild("##entries", ImVec2(0, -footer), true)) {
        std::string openFolder;
        for (size_t i = 0; i < state.entries.size(); i++) {
            const auto& entry = state.entries[i];
            std::string label = entry.isFolder ? entry.name + "/" : entry.name;
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(label.c_str(), state.name == entry.name, ImGuiSelectableFlags_AllowDoubleClick)) {
                // A file chooser opens a folder on a single click. In a folder chooser that click
                // only puts its name in the field, since the folder may be the choice itself; a
                // double click opens it.
                if (entry.isFolder && (state.kind != DialogKind::Folder || ImGui::IsMouseDoubleClicked(0)))
                    openFolder = entry.name;
                else
                    CopyInto(state.name, sizeof state.name, entry.name);
            }
            ImGui::PopID();
        }
        // Opening a folder changes the list, so it waits until the list is drawn.
        if (!openFolder.empty()) {
            CopyInto(state.folder, sizeof state.folder, (fs::path(state.folder) / openFolder).string());
            state.name[0] = 0;
        }
    }
    // Dear ImGui wants EndChild whatever BeginChild returned, hence its place outside the block.
    ImGui::EndChild();

    // Name and type
    bool accept = false;
    if (!state.message.empty())
        ImGui::TextColored(ImVec4(0.85f, 0.2f, 0.2f, 1), "%s", state.message.c_str());
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 20);
    const char* nameLabel = state.kind == DialogKind::Folder ? "Folder name" : "File name";
    // The name field has the keys from the start, its text selected, so typing replaces it.
    if (state.focusName) {
        ImGui::SetKeyboardFocusHere();
        state.focusName = false;
    }
    if (ImGui::InputText(nameLabel, state.name, sizeof state.name, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll))
        accept = true;
    if (!state.filters.empty()) {
        // Keeps the index inside the list before it is used to pick the label.
        state.filter = std::clamp(state.filter, 0, static_cast<int>(state.filters.size()) - 1);
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 20);
        if (ImGui::BeginCombo("File type", state.filters[state.filter].display.c_str())) {
            for (int i = 0; i < static_cast<int>(state.filters.size()); i++) {
                if (ImGui::Selectable(state.filters[i].display.c_str(), i == state.filter)) {
                    state.filter = i;
                    // The same folder must be read again under the new type; this frame's list is
                    // already drawn, so the next one shows it.
                    state.listedFolder.clear();
                }
            }
            ImGui::EndCombo();
        }
    }

    // Buttons
    const char* acceptLabel = state.kind == DialogKind::Save ? "Save" : state.kind == DialogKind::Open ? "Open" : "Choose";
    // The button comes first because `||` would skip drawing it once `accept` is true. Enter
    // counts here only while no text field has the keys, so that Enter in the folder field doesn't
    // accept the choice.
    accept = ImGui::Button(acceptLabel) || accept || (enter && !ImGui::GetIO().WantTextInput);
    ImGui::SameLine();
    bool cancel = ImGui::Button("Cancel") || escape;
    // Accepting wins when both come in the same frame.
    if (accept)
        result = AcceptChooser(state);
    else if (cancel)
        result = ChooserResult::Cancelled;
    if (result != ChooserResult::Open)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return result;
}

std::string RunFileChooser(DialogKind kind, std::string_view title, std::string_view suggestedName,
    const std::vector<FileFilter>& filters, std::string_view extension)
{
    FileChooserState state = MakeFileChooser(kind, title, suggestedName, filters, extension);
    ChooserResult result = ChooserResult::Cancelled;
    // The callback asks for further frames while the result is Open. Its last value stays in
    // `result`, and anything but Chosen gives an empty text.
    bool shown = RunModal([&] {
        result = DrawFileChooser(state);
        return result == ChooserResult::Open;
    });
    return shown && result == ChooserResult::Chosen ? state.result : std::string();
}

}
