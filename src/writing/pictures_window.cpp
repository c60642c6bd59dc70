// The administrator's Pictures window: the school's pictures in a list that can be filtered by
// kind, searched by name and sorted, a form for the chosen picture, and the buttons that
// load, tidy, save and delete. Drawn every frame while open:
//
//   DrawPicturesAdmin()
//     not the administrator -> closed, nothing drawn
//     [##list]  kind filter, find field, table "##picturelist" (clipped rows, thumbnails)
//               a click or Ctrl+A changes the selection and fills the form
//     [##form]  one picture's fields and preview, or the selected pictures' summary and grid
//     status line, then Add... Load/Replace... Tidy... Delete | Save Close
//     "Delete pictures?" confirmation
//
// The requests (SavePicture, DeleteNextPicture) and the loaded file are in
// pictures_window_actions.cpp. While a save or a delete chain runs (busy) every button that
// would start another request is disabled, so at most one chain runs at a time.

#include "writing/pictures_window.h"

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <optional>

namespace qm {

namespace {

// Draws the window in immediate mode from one state struct and the school's record, so each frame
// filters and sorts the list again and nothing here holds a row between frames. Free functions do
// the parts that need no window (filtering, sort keys, clicks, summaries), and the App methods
// join them to the widgets. The list is handled before the form and the foot, so a click already
// shows in the form and buttons of the same frame. One chosen picture lives in selectedId with an
// editable copy in form; two or more live in selection with selectedId 0.
const ImVec4 kOrange(0.85f, 0.45f, 0.10f, 1.0f);
const ImVec4 kRed(0.85f, 0.20f, 0.20f, 1.0f);

// Indexed by a picture's imageType, and the kind box writes its index straight back as that type,
// so the order here is the order of the stored numbers.
constexpr const char* kKindChoices[] = { "Picture", "Logo", "Signature", "Portrait" };
// One entry longer than the kinds: index 0 lets everything through and index n stands for kind n -
// 1, so "Logos" at 2 means imageType 1.
constexpr const char* kFilterChoices[] = { "Every kind", "Pictures", "Logos", "Signatures", "Portraits" };
constexpr const char* kKindOne[] = { "picture", "logo", "signature", "portrait" };
constexpr const char* kKindMany[] = { "pictures", "logos", "signatures", "portraits" };
constexpr size_t kShownInUseLines = 8;

// Changes the bytes A to Z alone, so the bytes of a multi-byte UTF-8 letter pass through unharmed;
// accented capitals therefore keep their case and sort apart from their small letters.
std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

// Whether `name` holds `find`, ignoring the case of ASCII letters only.
bool NameHolds(std::string_view name, std::string_view find)
{
    // Needed for a picture without a name: searching an empty name for an empty text gives its
    // begin, which is also its end, and would read as not found.
    if (find.empty())
        return true;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    auto at = std::search(name.begin(), name.end(), find.begin(), find.end(),
        [&](char a, char b) { return lower(a) == lower(b); });
    return at != name.end();
}

// Gives a pointer into the vector itself, or null when the id isn't there; it must not be kept
// past a change to the vector.
const legacy::Image* RecordOf(const std::vector<legacy::Image>& images, std::int32_t id)
{
    for (const legacy::Image& image : images) {
        if (image.id == id)
            return &image;
    }
    return nullptr;
}

bool Contains(const std::vector<std::int32_t>& ids, std::int32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// `size` fitted into a square of `side`, kept in proportion; the offset centres it.
void FitInto(float side, int width, int height, ImVec2& offset, ImVec2& size)
{
    // The tighter side decides: 400 x 200 in a square of 100 gives min(0.25, 0.5) = 0.25, so a
    // size of 100 x 50 and an offset of 0, 25. Small pictures are enlarged too. Width and height
    // must be above 0, which CachedWithTexture checks before DrawFitted comes here.
    const float scale = std::min(side / float(width), side / float(height));
    size = ImVec2(float(width) * scale, float(height) * scale);
    offset = ImVec2((side - size.x) / 2, (side - size.y) / 2);
}

}

// [SECTION] The list's pieces

const char* PictureKindName(int kind)
{
    // A kind outside 0 to 3 gets "?" instead of reading past the table.
    return kind >= 0 && kind < 4 ? kKindChoices[kind] : "?";
}

// Gives a text for each picture that something uses; one that nothing uses has no entry at all. A
// picture that is the logo and one pupil's portrait reads "the school's logo, 1 pupil's portrait".
std::map<std::int32_t, std::string> PicturesUsedBy(const legacy::SchoolRecord& school)
{
    // One pass over each table gathers every picture's uses; the texts are made at the end, in
    // the order logo, signatures, class photos, portraits.
    struct Uses {
        bool logo = false;
        // Pointers to the names inside `school`, not copies; they hold because the record isn't
        // changed before the texts are built at the end of this call.
        std::vector<const std::string*> signatures;
        std::vector<const std::string*> photos;
        int portraits = 0;
    };
    std::map<std::int32_t, Uses> uses;
    // An image id of 0 means no picture in each of these tables, so it is skipped; otherwise
    // everyone without a picture would count as a user of picture 0.
    if (school.details.image != 0)
        uses[school.details.image].logo = true;
    for (const legacy::User& user : school.users) {
        // A user without a full name is shown by the login, so the text doesn't begin with a bare
        // "'s signature".
        if (user.image != 0)
            uses[user.image].signatures.push_back(user.fullName.empty() ? &user.login : &user.fullName);
    }
    for (const legacy::Form& form : school.forms) {
        if (form.image != 0)
            uses[form.image].photos.push_back(&form.name);
    }
    for (const legacy::Student& student : school.students) {
        if (student.image != 0)
            ++uses[student.image].portraits;
    }

    std::map<std::int32_t, std::string> texts;
    for (const auto& [id, use] : uses) {
        std::string text;
        auto add = [&text](const std::string& part) {
            if (!text.empty())
                text += ", ";
            text += part;
        };
        if (use.logo)
            add("the school's logo");
        for (const std::string* name : use.signatures)
            add(*name + "'s signature");
        for (const std::string* name : use.photos)
            add(*name + "'s photo");
        if (use.portraits > 0)
            add(std::to_string(use.portraits) + (use.portraits == 1 ? " pupil's portrait" : " pupils' portraits"));
        texts.emplace(id, std::move(text));
    }
    return texts;
}

// Returns positions in `images`, in that vector's order, for the rows that pass both the kind and
// the name test. They are good until the vector changes, so the window asks again each frame.
std::vector<size_t> ListedPictures(const std::vector<legacy::Image>& images, int kindFilter, std::string_view find)
{
    std::vector<size_t> listed;
    for (size_t i = 0; i < images.size(); ++i) {
        const legacy::Image& image = images[i];
        // The filter is one ahead of the kind: filter 3 (Signatures) keeps imageType 2, and 0
        // skips the test.
        if (kindFilter != 0 && image.imageType + 1 != kindFilter)
            continue;
        if (!NameHolds(image.name, find))
            continue;
        listed.push_back(i);
    }
    return listed;
}

// Builds a text whose plain byte order is the order wanted for the column, so the caller can
// compare keys without knowing the column. The name ends each key and so breaks ties.
std::string PictureSortKey(const legacy::Image& image, int column, const std::string& usedBy)
{
    switch (column) {
    case 1: {
        // The kind's digit; a kind outside 0-3 sorts by its first digit.
        std::string digit = std::to_string(image.imageType);
        // A logo called "Crest" gives "1crest": kinds group by number, and names order the rows
        // within a kind.
        return digit.substr(0, 1) + LowerAscii(image.name);
    }
    case 2:
        // The byte 1 sorts before printable characters, so a use text comes ahead of a longer one
        // that begins with it, and unused pictures lead when ascending.
        return LowerAscii(usedBy) + '\x01' + LowerAscii(image.name);
    default:
        return LowerAscii(image.name);
    }
}

// Applies one click to the selection. A plain click selects the row alone, Ctrl adds it or takes
// it out, Shift selects the run from the anchor, and Ctrl+Shift adds that run to what is there.
// `listed` must hold the ids in the order shown, since a run is counted in rows. It leaves
// selectedId to the caller, who must set it afterwards because its old value is read here.
void ClickPictureRow(PicturesWindowState& state, const std::vector<std::int32_t>& listed, size_t row, bool shift, bool ctrl)
{
    if (row >= listed.size())
        return;
    const std::int32_t clicked = listed[row];
    // A single selection lives in the selected id; make it the list to work on.
    if (state.selection.size() < 2) {
        state.selection.clear();
        if (state.selectedId != 0)
            state.selection.push_back(state.selectedId);
    }
    if (shift) {
        // When the anchor isn't among the listed rows, for example filtered out, the run shrinks
        // to the clicked row.
        size_t anchorRow = row;
        // Testing before the decrement lets the unsigned index reach row 0 and stop without
        // wrapping round.
        for (size_t i = listed.size(); i-- > 0;) {
            if (listed[i] == state.rangeAnchor) {
                anchorRow = i;
                break;
            }
        }
        if (!ctrl)
            state.selection.clear();
        const size_t first = std::min(anchorRow, row);
        const size_t last = std::max(anchorRow, row);
        // From the anchor towards the clicked row, so the ids are added in the run's order.
        for (size_t step = 0; step <= last - first; ++step) {
            // With the anchor on row 5 and a click on row 2, first is 2 and last is 5, so i runs
            // 5, 4, 3, 2.
            const size_t i = anchorRow <= row ? first + step : last - step;
            if (!Contains(state.selection, listed[i]))
                state.selection.push_back(listed[i]);
        }
        // Leaves before the anchor is moved, so a second Shift+click stretches or shrinks the run
        // from the same starting row.
        return;
    }
    if (ctrl) {
        auto at = std::find(state.selection.begin(), state.selection.end(), clicked);
        if (at != state.selection.end())
            state.selection.erase(at);
        else
            state.selection.push_back(clicked);
    } else {
        state.selection.assign(1, clicked);
    }
    state.rangeAnchor = clicked;
}

// Counts by kind in the fixed order of the kinds, leaving out those with none: kinds 0, 0 and 1
// give "2 pictures, 1 logo". A kind outside 0 to 3 isn't counted, so the numbers can add up to
// less than the selection.
std::string PictureKindsSummary(const std::vector<int>& kinds)
{
    int counts[4] = { 0, 0, 0, 0 };
    for (int kind : kinds) {
        if (kind >= 0 && kind < 4)
            ++counts[kind];
    }
    std::string text;
    for (int kind = 0; kind < 4; ++kind) {
        if (counts[kind] == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += std::to_string(counts[kind]) + " " + (counts[kind] == 1 ? kKindOne[kind] : kKindMany[kind]);
    }
    return text;
}

std::string DeleteButtonLabel(size_t count)
{
    // ImGui takes the widget's identity from "###del" on, so the button stays the same one while
    // the count in its label changes.
    if (count >= 2)
        return "Delete " + std::to_string(count) + "###del";
    return "Delete###del";
}

// Keeps the order of `ids` and passes over pictures that nothing uses, so an empty result means
// the deletion leaves no gap. An id with uses but no record still gets a line, with an empty name.
std::vector<std::string> InUseLines(const std::vector<legacy::Image>& images, const std::vector<std::int32_t>& ids,
    const std::map<std::int32_t, std::string>& usedBy)
{
    std::vector<std::string> lines;
    for (std::int32_t id : ids) {
        auto uses = usedBy.find(id);
        if (uses == usedBy.end() || uses->second.empty())
            continue;
        const legacy::Image* record = RecordOf(images, id);
        lines.push_back((record ? record->name : std::string()) + ": " + uses->second);
    }
    return lines;
}

std::vector<std::string> InUseBullets(const std::vector<std::string>& lines)
{
    // Caps the list so the confirmation can't outgrow the screen: 11 lines become the first 8 and
    // then "and 3 more".
    std::vector<std::string> bullets(lines.begin(), lines.begin() + std::ptrdiff_t(std::min(lines.size(), kShownInUseLines)));
    if (lines.size() > kShownInUseLines)
        bullets.push_back("and " + std::to_string(lines.size() - kShownInUseLines) + " more");
    return bullets;
}

// [SECTION] The window

void App::OpenPicturesAdmin()
{
    // Opening a window that is already open changes nothing, which keeps the selection and any
    // edits in the form.
    if (picturesWindow.open)
        return;
    // Must come before the state is replaced below, while it still holds the loaded file and its
    // texture handle.
    DropLoadedPicture();
    PicturesWindowState fresh;
    // A save or delete chain that is still on its way keeps the window busy, so that opening
    // it again can't start a second chain beside it.
    if (picturesWindow.busy) {
        // The chain's remaining ids, its count and its failures move over with the busy flag; the
        // selection, filter, search and form start afresh.
        fresh.busy = true;
        fresh.deleteQueue = std::move(picturesWindow.deleteQueue);
        fresh.deletedCount = picturesWindow.deletedCount;
        fresh.failures = std::move(picturesWindow.failures);
    }
    picturesWindow = std::move(fresh);
    picturesWindow.open = true;
}

void App::FillPictureForm(std::int32_t id)
{
    // The form gets a copy, so typing in it leaves the school's record alone. An id without a
    // record gives a blank form.
    const legacy::Image* record = RecordOf(schoolRecord.images, id);
    picturesWindow.form = record ? *record : legacy::Image {};
}

const std::string& App::PictureUsedBy(std::int32_t id)
{
    // Static because the function returns a reference, which has to outlive the call when the
    // picture has no uses.
    static const std::string nothing;
    PicturesWindowState& state = picturesWindow;
    // The texts are rebuilt when the record's generation differs from the one they were made from.
    // This is called for each listed row in each frame, and going through all the users and pupils
    // each time would be slow. A returned reference lasts until the next rebuild.
    if (state.usedByGeneration != schoolRecord.generation) {
        state.usedBy = PicturesUsedBy(schoolRecord);
        state.usedByGeneration = schoolRecord.generation;
    }
    auto found = state.usedBy.find(id);
    return found != state.usedBy.end() ? found->second : nothing;
}

namespace {

// The picture of `id` from the cache, with its texture made on its first draw; null while it
// isn't ready.
const render::Image* CachedWithTexture(App& app, std::int32_t id, TextureHandle& texture)
{
    // Asked for on each draw, ahead of the lookup, so a picture not yet in the cache is requested
    // simply by being shown; the caller draws nothing for it until a later frame.
    app.WantImage(id);
    auto found = app.pictureCache.find(id);
    if (found == app.pictureCache.end() || found->second.state != 1 || !found->second.image)
        return nullptr;
    CachedPicture& entry = found->second;
    const render::Image& image = *entry.image;
    if (image.width <= 0 || image.height <= 0)
        return nullptr;
    // The handle is kept in the cache entry, so the list, the preview and the grid share one
    // texture. Without a host none can be made, and the function returns null.
    if (!entry.texture && app.host)
        entry.texture = app.host->CreateTexture(image.rgba.data(), image.width, image.height);
    texture = entry.texture;
    return texture ? &image : nullptr;
}

// Draws the cached picture of `id` fitted into the square of `side` at `corner`.
void DrawFitted(App& app, std::int32_t id, ImVec2 corner, float side)
{
    TextureHandle texture = nullptr;
    const render::Image* image = CachedWithTexture(app, id, texture);
    if (!image)
        return;
    ImVec2 offset;
    ImVec2 size;
    FitInto(side, image->width, image->height, offset, size);
    const ImVec2 at(corner.x + offset.x, corner.y + offset.y);
    // Goes straight to the draw list and doesn't move the cursor, so the caller must reserve the
    // space itself.
    ImGui::GetWindowDrawList()->AddImage(texture, at, ImVec2(at.x + size.x, at.y + size.y));
}

// The text at the cursor, moved down to sit in the middle of a row `rowHeight` high that
// starts at `rowTop`.
void CentredInRow(float rowTop, float rowHeight, const char* text)
{
    // A row 28 high with text 14 high starts the text 7 below the row's top; x stays where the
    // cell put it.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, rowTop + (rowHeight - ImGui::GetTextLineHeight()) / 2));
    ImGui::TextUnformatted(text);
}

}

void App::DrawPicturesAdmin()
{
    PicturesWindowState& state = picturesWindow;
    if (!state.open)
        return;
    // 1. The administrator's window alone.
    if (!IsAdministrator()) {
        // Tested in each frame, so the window also closes, and lets go of its loaded file, if the
        // user stops being the administrator while it is open.
        state.open = false;
        DropLoadedPicture();
        return;
    }
    const float f = host ? host->DpiScale() : 1.0f;

    // 2-4. The foot's two groups, the window's first place and size, its smallest size.
    ButtonBar bar { ButtonsWidth(400 * f, 4), ButtonsWidth(200 * f, 2) };
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(
        ImVec2(std::min(viewport->Size.x * 0.95f, 1000 * f), std::min(viewport->Size.y * 0.92f, 640 * f)), ImGuiCond_FirstUseEver);
    bar.MinWindowSize(640 * f, 400 * f);
    const bool shown = ImGui::Begin("Pictures###adm_pictures", &state.open, ImGuiWindowFlags_NoCollapse);
    if (!shown || !state.open) {
        // ImGui wants End after Begin even when Begin returns false. The close box clears
        // state.open inside Begin, so this early way out has to drop the loaded file as well.
        ImGui::End();
        if (!state.open)
            DropLoadedPicture();
        return;
    }

    // 5-6. The banner, then the list and the form side by side above the foot.
    DrawBanner("image", "Pictures");
    const float foot = bar.Height(1);
    const std::vector<legacy::Image>& images = schoolRecord.images;

    // The listed pictures (positions in the school's list) and their ids, in the order shown.
    std::vector<size_t> rows;
    // Filled inside the table, in the sorted order, and used for clicks and Ctrl+A, so both follow
    // what is on the screen.
    std::vector<std::int32_t> listed;

    // The negative height leaves `foot` pixels free below both children for the status line and
    // the buttons.
    ImGui::BeginChild("##list", ImVec2(ImGui::GetContentRegionAvail().x * 0.45f, -foot), true);
    {
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.45f);
        ImGui::Combo("##typefilter", &state.kindFilter, kFilterChoices, int(std::size(kFilterChoices)));
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-FLT_MIN);
        ImGui::InputTextWithHint("##find", "Find by name", state.find, sizeof state.find);
        // Comes after both controls so that a keystroke or a new filter takes effect in the same
        // frame.
        rows = ListedPictures(images, state.kindFilter, state.find);

        // With the tristate flag a further click on a heading removes the sorting; there are then
        // no sort specs, and the rows keep the order of the school's list.
        const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Sortable | ImGuiTableFlags_SortTristate
            | ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY;
        if (ImGui::BeginTable("##picturelist", 3, flags)) {
            ImGui::TableSetupScrollFreeze(0, 1);
            ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_DefaultSort, 1.4f);
            ImGui::TableSetupColumn("Kind", ImGuiTableColumnFlags_WidthFixed, 80 * f);
            ImGui::TableSetupColumn("Used by", ImGuiTableColumnFlags_WidthStretch, 1.6f);
            ImGui::TableHeadersRow();

            // Sorting, by byte order of each row's key, stable, in the column's direction.
            const ImGuiTableSortSpecs* sort = ImGui::TableGetSortSpecs();
            if (sort && sort->SpecsCount > 0) {
                const ImGuiTableColumnSortSpecs& spec = sort->Specs[0];
                // Indexed by position in `images`, not by place in the list, because sorting moves
                // the values in `rows`. Keys are made once per listed row here, not in each
                // comparison.
                std::vector<std::string> keys(images.size());
                for (size_t row : rows)
                    keys[row] = PictureSortKey(images[row], spec.ColumnIndex, PictureUsedBy(images[row].id));
                const bool descending = spec.SortDirection == ImGuiSortDirection_Descending;
                // Descending swaps the two sides rather than reversing the result, so rows with
                // equal keys keep the school's order in both directions.
                std::stable_sort(rows.begin(), rows.end(),
                    [&](size_t a, size_t b) { return descending ? keys[b] < keys[a] : keys[a] < keys[b]; });
            }
            listed.reserve(rows.size());
            for (size_t row : rows)
                listed.push_back(images[row].id);

            const float rowHeight = 28 * f;
            // A click is noted here and acted on after the table, so the rows of one frame are all
            // drawn from the same selection.
            std::optional<size_t> clickedRow;
            ImGuiListClipper clipper;
            // The clipper works out the visible rows from this fixed height, so each row must
            // really be that high. Rows out of sight are not drawn, and so their thumbnails aren't
            // asked for.
            clipper.Begin(int(rows.size()), rowHeight);
            ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.0f, 0.5f));
            while (clipper.Step()) {
                for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
                    const legacy::Image& image = images[rows[size_t(r)]];
                    ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
                    ImGui::PushID(r);

                    // Name: the thumbnail, then a selectable across the row.
                    ImGui::TableSetColumnIndex(0);
                    const ImVec2 cell = ImGui::GetCursorScreenPos();
                    DrawFitted(*this, image.id, cell, rowHeight);
                    ImGui::SetCursorScreenPos(ImVec2(cell.x + rowHeight + 6 * f, cell.y));
                    // A lone choice may stand in selectedId without being in selection, so both
                    // are looked at. While a new picture is being added no row is highlighted.
                    const bool selected = !state.adding
                        && (Contains(state.selection, image.id) || (state.selection.size() < 2 && image.id == state.selectedId));
                    char label[64];
                    // ImGui hides what follows "##" but uses it for the widget's identity, and the
                    // id goes in there after the visible name.
                    std::snprintf(label, sizeof label, "##%d", image.id);
                    const std::string text = image.name + label;
                    if (ImGui::Selectable(text.c_str(), selected, ImGuiSelectableFlags_SpanAllColumns, ImVec2(0, rowHeight)))
                        clickedRow = size_t(r);
                    if (uimap::IsRecording())
                        uimap::AddLastItem("row/" + image.name);

                    // Kind and Used by, down the middle of the row.
                    ImGui::TableSetColumnIndex(1);
                    CentredInRow(cell.y, rowHeight, PictureKindName(image.imageType));
                    ImGui::TableSetColumnIndex(2);
                    const std::string& usedBy = PictureUsedBy(image.id);
                    CentredInRow(cell.y, rowHeight, usedBy.empty() ? "-" : usedBy.c_str());
                    ImGui::PopID();
                }
            }
            ImGui::PopStyleVar();

            // Ctrl+A, while the list has the keyboard: everything listed.
            const bool selectAll = ImGui::IsWindowFocused() && ui::Shortcut(ui::Chord(ui::Mod::Ctrl, ui::Key::A));
            ImGui::EndTable();

            if (clickedRow) {
                const ImGuiIO& io = ImGui::GetIO();
                // This has to run before selectedId is changed below, since it takes the previous
                // single choice from there when Ctrl or Shift extends it.
                ClickPictureRow(state, listed, *clickedRow, io.KeyShift, io.KeyCtrl);
                DropLoadedPicture();
                state.adding = false;
                state.status.clear();
                // Exactly one picture opens the form; none or several set 0, which brings up the
                // hint or the summary instead. Refilling the form discards edits that weren't
                // saved.
                state.selectedId = state.selection.size() == 1 ? state.selection[0] : 0;
                if (state.selectedId != 0)
                    FillPictureForm(state.selectedId);
            } else if (selectAll) {
                // Takes the filtered list, so pictures hidden by the kind or the search are left
                // out, and those chosen earlier but now hidden drop out of the selection.
                state.selection = listed;
                state.adding = false;
                DropLoadedPicture();
                state.selectedId = listed.size() == 1 ? listed[0] : 0;
                if (state.selectedId != 0)
                    FillPictureForm(state.selectedId);
            }
        }
    }
    ImGui::EndChild();
    ImGui::SameLine();

    // The form, or what is selected.
    ImGui::BeginChild("##form", ImVec2(0, -foot), false);
    if (state.selectedId != 0 || state.adding) {
        legacy::Image& form = state.form;
        const float labels = 110 * f;
        ImGui::TextDisabled("%s", state.adding ? "A new picture" : "Picture");

        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Name");
        ImGui::SameLine(labels);
        ImGui::SetNextItemWidth(-FLT_MIN);
        InputString("##name", form.name);
        ui::HoverTip("Custom surfaces and [image,width,name] find pictures by this name.");
        if (uimap::IsRecording())
            uimap::AddLastItem("Name");

        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Kind");
        ImGui::SameLine(labels);
        ImGui::SetNextItemWidth(2 * labels);
        ImGui::Combo("##type", &form.imageType, kKindChoices, int(std::size(kKindChoices)));

        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Resize width");
        ImGui::SameLine(labels);
        ImGui::SetNextItemWidth(110 * f);
        // Steps of 0 take away the plus and minus buttons, leaving a plain number field.
        ImGui::InputInt("##rw", &form.resizeX, 0, 0);
        ui::HoverTip("Added to its width on the page (page units, tenths of a millimetre; negative makes it smaller).");
        ImGui::SameLine(240 * f);
        ImGui::TextUnformatted("height");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(110 * f);
        ImGui::InputInt("##rh", &form.resizeY, 0, 0);

        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Offset x");
        ImGui::SameLine(labels);
        ImGui::SetNextItemWidth(110 * f);
        ImGui::InputInt("##ox", &form.offsetX, 0, 0);
        ui::HoverTip("Moves it on the page (page units): right and down are positive.");
        ImGui::SameLine(240 * f);
        ImGui::TextUnformatted("y");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(110 * f);
        ImGui::InputInt("##oy", &form.offsetY, 0, 0);

        // The preview: the loaded file's picture, else the chosen picture from the cache.
        TextureHandle texture = nullptr;
        int width = 0;
        int height = 0;
        // A loaded file takes the place of the stored picture in the preview until it is dropped.
        const bool loaded = !state.loaded.bytes.empty();
        if (loaded) {
            texture = state.loaded.texture;
            width = state.loaded.width;
            height = state.loaded.height;
        } else if (state.selectedId != 0) {
            if (const render::Image* image = CachedWithTexture(*this, state.selectedId, texture)) {
                width = image->width;
                height = image->height;
            }
        }
        if (!texture || width <= 0 || height <= 0) {
            ImGui::TextDisabled("%s", state.adding ? "Load a picture." : "Downloading the picture...");
        } else {
            const ImVec2 room = ImGui::GetContentRegionAvail();
            // Fits the picture into the room left, less a margin and the text line below, and
            // never beyond 2 x the DPI scale. At scale 1 with 500 x 400 of room, a 1000 x 300
            // picture takes min(0.492, 1.24, 2) and is drawn about 492 x 148.
            const float scale
                = std::min({ (room.x - 8) / float(width), (room.y - 28 * f) / float(height), 2 * f });
            // In a very small window the room can be less than the margins, which makes the scale
            // zero or negative; the image is then left out.
            if (scale > 0)
                ImGui::Image(texture, ImVec2(float(width) * scale, float(height) * scale));
            ImGui::TextDisabled("%d x %d pixels%s", width, height, loaded ? " (new: Save to send it)" : "");
        }
    } else if (state.selection.size() < 2) {
        ImGui::TextDisabled("Choose a picture, or Add one.");
    } else {
        ImGui::Text("%d pictures selected", int(state.selection.size()));
        std::vector<int> kinds;
        int inUse = 0;
        for (std::int32_t id : state.selection) {
            // An id whose record has gone from the table still counts in the number selected above
            // but adds no kind.
            if (const legacy::Image* record = RecordOf(images, id))
                kinds.push_back(record->imageType);
            inUse += PictureUsedBy(id).empty() ? 0 : 1;
        }
        ImGui::TextDisabled("%s", PictureKindsSummary(kinds).c_str());
        if (inUse > 0)
            ImGui::TextColored(kOrange, "%d of them %s in use.", inUse, inUse == 1 ? "is" : "are");
        // Wrapped, so that it isn't cut off in a narrow form.
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("Ctrl+click to add or take one out, Shift+click for a run, Ctrl+A for everything listed.");
        ImGui::PopStyleColor();

        // The selected pictures, in cells as many to a row as fit.
        const float cellSide = 72 * f;
        const float step = cellSide + 6 * f;
        // At least one column, because the remainder below divides by it. At scale 1 a step is 78,
        // so a width of 500 gives 6 cells to a row.
        const int columns = std::max(1, int(ImGui::GetContentRegionAvail().x / step));
        const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
        for (size_t i = 0; i < state.selection.size(); ++i) {
            const std::int32_t id = state.selection[i];
            if (i % size_t(columns) != 0)
                ImGui::SameLine(0, 6 * f);
            const ImVec2 corner = ImGui::GetCursorScreenPos();
            ImGui::GetWindowDrawList()->AddRect(corner, ImVec2(corner.x + cellSide, corner.y + cellSide), border);
            DrawFitted(*this, id, ImVec2(corner.x + 2, corner.y + 2), cellSide - 4);
            ImGui::PushID(int(i));
            // The frame and thumbnail above are mere drawing; this empty item takes up their space
            // in the layout and gives the hover test something to ask about.
            ImGui::Dummy(ImVec2(cellSide, cellSide));
            ImGui::PopID();
            if (ImGui::IsItemHovered()) {
                const legacy::Image* record = RecordOf(images, id);
                ImGui::SetTooltip("%s", record ? record->name.c_str() : "");
            }
        }
    }
    ImGui::EndChild();

    // The status line.
    if (!state.status.empty()) {
        // Success is told by how the text begins, so any status that doesn't start with "Saved" or
        // "Deleted" is shown in red; rewording those messages must keep these first words.
        const bool plain = state.status.rfind("Saved", 0) == 0 || state.status.rfind("Deleted", 0) == 0;
        if (plain)
            ImGui::TextUnformatted(state.status.c_str());
        else
            ImGui::TextColored(kRed, "%s", state.status.c_str());
    } else if (state.busy) {
        if (state.deleteQueue.empty())
            ImGui::TextDisabled("Saving...");
        else
            ImGui::TextDisabled("Deleting... %d left", int(state.deleteQueue.size()));
    } else {
        // An empty line keeps the height, so the buttons don't jump when a status comes or goes.
        ImGui::TextUnformatted("");
    }
    if (uimap::IsRecording())
        uimap::AddLastItem("status");

    // The foot.
    ImGui::Separator();
    const ImVec2 button(100 * f, 0);
    // Records whichever item was submitted last, so it has to be called before the next button is
    // drawn.
    auto record = [](const char* name) {
        if (uimap::IsRecording())
            uimap::AddLastItem(name);
    };
    // The inner disabled blocks nest in this one: a button works when neither applies. Close stays
    // outside, and OpenPicturesAdmin carries the running chain over if the window is opened again.
    ImGui::BeginDisabled(state.busy);
    if (ImGui::Button("Add...", button)) {
        state.adding = true;
        state.selectedId = 0;
        state.selection.clear();
        state.form = legacy::Image {};
        // A new picture starts with the kind being filtered: filter 2 (Logos) gives kind 1. With
        // no filter it is an ordinary picture.
        state.form.imageType = state.kindFilter > 0 ? state.kindFilter - 1 : int(PictureKind::Picture);
        // The file from an earlier choice goes before a new one is asked for, so it can't stay
        // behind as the new picture's image.
        DropLoadedPicture();
        LoadPictureFile();
    }
    record("Add...");
    ImGui::SameLine();
    ImGui::BeginDisabled(state.selectedId == 0 && !state.adding);
    // The shared "###load" keeps this one button to ImGui while its label switches between the two
    // uses.
    if (ImGui::Button(state.adding ? "Load...###load" : "Replace...###load", button))
        LoadPictureFile();
    ImGui::EndDisabled();
    ui::HoverTip("A new picture file for this one, keeping its name and everything that uses it.");
    record("Replace...");
    ImGui::SameLine();
    // Tidying works on one picture that is already stored, so a new one or a selection of several
    // disables it.
    ImGui::BeginDisabled(state.selectedId == 0 || state.adding || state.selection.size() >= 2);
    if (ImGui::Button("Tidy...", button))
        OpenSignatureTidy(1, state.selectedId, state.form.name);
    ImGui::EndDisabled();
    ui::HoverTip("Straighten, clean up and recolour a scanned signature, and crop it to sit on the report's line.");
    record("Tidy...");
    ImGui::SameLine();
    // Worked out afresh in each frame and used by the button, the confirmation's text and the
    // deletion, so the three agree. A new picture has nothing to delete yet.
    std::vector<std::int32_t> deleteSet;
    if (state.selection.size() >= 2)
        deleteSet = state.selection;
    else if (state.selectedId != 0 && !state.adding)
        deleteSet.push_back(state.selectedId);
    ImGui::BeginDisabled(deleteSet.empty());
    if (ImGui::Button(DeleteButtonLabel(deleteSet.size()).c_str(), button))
        state.openDeleteConfirmation = true;
    ImGui::EndDisabled();
    record("Delete");
    ImGui::EndDisabled();

    bar.AlignRight();
    ImGui::BeginDisabled(state.busy || (state.selectedId == 0 && !state.adding) || state.form.name.empty());
    if (ImGui::Button("Save", button))
        SavePicture();
    ImGui::EndDisabled();
    record("Save");
    ImGui::SameLine();
    if (ImGui::Button("Close", button))
        state.open = false;
    record("Close");

    // The confirmation, centred when it opens.
    if (state.openDeleteConfirmation) {
        // Cleared at once so the popup is opened a single time. Opening it here, outside the
        // disabled blocks and beside BeginPopupModal, gives both calls the same place in ImGui's
        // id stack.
        state.openDeleteConfirmation = false;
        ImGui::OpenPopup("Delete pictures?");
    }
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Delete pictures?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        (void)PictureUsedBy(0); // brings the uses up to date with the tables
        const std::vector<std::string> lines = InUseLines(images, deleteSet, state.usedBy);
        if (deleteSet.size() == 1) {
            const legacy::Image* only = RecordOf(images, deleteSet[0]);
            ImGui::Text("Delete \"%s\"?", only ? only->name.c_str() : "");
        } else {
            ImGui::Text("Delete these %d pictures?", int(deleteSet.size()));
        }
        ImGui::TextDisabled("They're taken off the school's server: this can't be undone.");
        if (!lines.empty()) {
            ImGui::TextColored(kOrange, "%s in use, and will be left without a picture:", lines.size() == 1 ? "One is" : "Some are");
            for (const std::string& bullet : InUseBullets(lines))
                ImGui::BulletText("%s", bullet.c_str());
        }
        // The set follows the current selection; if that is empty the button does nothing, so a
        // chain never starts from here with an empty queue.
        if (ImGui::Button("Delete", button) && !deleteSet.empty()) {
            state.deleteQueue = deleteSet;
            state.deletedCount = 0;
            state.failures.clear();
            // Set together with the queue, the count and the failures before the first request
            // goes out, so the chain starts from complete state and the foot's buttons are
            // disabled from the next frame on. Nothing in this function clears it again.
            state.busy = true;
            state.status.clear();
            ImGui::CloseCurrentPopup();
            DeleteNextPicture();
        }
        if (uimap::IsRecording())
            uimap::AddLastItem("Delete");
        ImGui::SameLine();
        // The false turns off key repeat, so holding Escape down counts as a single press.
        if (ImGui::Button("Cancel", button) || ui::IsKeyPressed(ui::Key::Escape, false))
            ImGui::CloseCurrentPopup();
        if (uimap::IsRecording())
            uimap::AddLastItem("Cancel");
        ImGui::EndPopup();
    }

    ImGui::End();
    // Closed with Close (or the close box, above): the loaded file goes.
    if (!state.open)
        DropLoadedPicture();
}

}
