/*
 * Shows the built-in help pages in a window with a contents list, a search, and back and forward,
 * and puts a help button on the title bars of other windows. F1, title-bar buttons, page links,
 * list entries and search hits end in Open, which changes the state in app.helpWindow; the window
 * is drawn from that state on its next pass. Focus, scroll-to-top and heading requests are left
 * there as one-shot values and cleared once served. DrawWindow must run before DrawF1Hint in a
 * frame, because it empties the list of drawn places that both fill.
 */
#include "update/help.h"

#include "app/about.h"
#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/theme.h"
#include "app/ui_helpers.h"
#include "foundation/text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

// How it fits together, each frame:
//
//   Frame (app/frame.cpp)
//   |- F1: OpenContextHelp -> WindowKey(focused window) -> PageForWindow -> Open
//   |- DrawWindow                 "Help###help": contents or search hits | back, forward, page
//   |  '- DrawPage -> DrawRuns    word by word on the window's draw list; a clicked link is
//   |                             followed once the runs are drawn (FollowLink) and the page
//   |                             stops drawing for this frame
//   '- DrawF1Hint                 after every window has ended: a "?" on the title bar of each
//                                 window that has a page, on the window's own draw list
//
// The history holds page indices; the page list is parsed once and never changes, so they
// stay valid for the whole run.

namespace qm::help {

namespace {

// Fallback id, for F1 over a window without a page and for a help window opened with an empty
// history. Were no page to carry this id, Open would take page 0.
constexpr const char* kFirstPage = "getting-started";

// Without a host the scale is 1, so the layout sums still work.
float Scale(App& app) { return app.host ? app.host->DpiScale() : 1.0f; }

ImU32 AccentColour()
{
    return ImGui::ColorConvertFloat4ToU32(ImVec4(ui::accentColour[0], ui::accentColour[1], ui::accentColour[2], ui::accentColour[3]));
}

// substr cuts the count to what is there, so a text shorter than the prefix compares unequal
// instead of reading past its end.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}

// Parses on the first call and keeps the result in the app's state. History indices, search hits
// and the Run pointers in the drawn places all refer into this vector, so it must not be refilled
// or reordered while they are in use.
const std::vector<Page>& Pages(App& app)
{
    HelpState& state = app.helpWindow;
    if (state.pages.empty())
        state.pages = ParseBuiltinPages();
    return state.pages;
}

// Takes "page" or "page#heading": "intro#fonts" gives the id "intro" and the anchor "fonts". The
// id is matched without regard to case, and an empty or unknown one gives page 0. The heading
// isn't checked here; DrawPage looks for it while drawing.
void Open(App& app, std::string_view topic)
{
    HelpState& state = app.helpWindow;
    const std::vector<Page>& pages = Pages(app);
    const size_t hash = topic.find('#');
    const std::string_view id = topic.substr(0, hash);
    const std::string_view anchor = hash == std::string_view::npos ? std::string_view() : topic.substr(hash + 1);

    int32_t page = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!id.empty() && EqualsIgnoringCase(pages[i].id, id)) {
            page = (int32_t)i;
            break;
        }
    }
    // The page already shown, asked for without a heading, only comes to the front: its
    // history and scroll stay.
    const bool valid = state.position >= 0 && state.position < (int32_t)state.history.size();
    if (valid && state.history[(size_t)state.position] == page && state.open && hash == std::string_view::npos) {
        // Open can run without an ImGui context, where a window lookup would crash. ImGui starts
        // the id afresh at "###", so "###help" finds the window begun as "Help###help".
        if (ImGui::GetCurrentContext())
            if (ImGuiWindow* window = ImGui::FindWindowByName("###help"))
                ImGui::FocusWindow(window);
        return;
    }
    // Opening a page drops the entries ahead of the current one, as a browser does: with history
    // 3, 5, 7 and position 1, opening page 9 leaves 3, 5, 9 and position 2.
    if (valid)
        state.history.resize((size_t)state.position + 1);
    else
        state.history.clear();
    state.history.push_back(page);
    state.position = (int32_t)state.history.size() - 1;
    // Set even when empty, so a heading still waiting from an earlier request can't scroll the new
    // page.
    state.anchor = std::string(anchor);
    state.focusRequest = true;
    state.scrollToTop = true;
    state.open = true;
}

// Gives the part of an ImGui window name that identifies it: "Help###help" gives "help", "##tools"
// gives "tools", "Marks##2" gives "Marks", and a name without marks is returned whole. The result
// may point into `name` and must not outlive it.
std::string_view WindowKeyOfName(std::string_view name)
{
    std::string_view key = name;
    // "###" has to be tried first, since a search for "##" would also stop at it and leave a "#"
    // or the visible title in the key.
    if (const size_t ids = name.find("###"); ids != std::string_view::npos) {
        key = name.substr(ids + 3);
    } else if (const size_t hidden = name.find("##"); hidden != std::string_view::npos) {
        key = hidden == 0 ? name.substr(2) : name.substr(0, hidden);
    }
    // Each pupil's report panel is named after the pupil: they share one page.
    if (StartsWith(key, "ReportPupil"))
        return "Report";
    return key;
}

// Returns a copy, so the key outlives the window; a null window gives an empty key. The climb also
// tests the child flag because popups have a parent window too, and a popup should count as
// itself.
std::string WindowKey(const ImGuiWindow* window)
{
    if (!window)
        return {};
    // Child regions count as the window they are in (the dock layer's panels are windows of
    // their own, never children).
    while (window->ParentWindow && (window->Flags & ImGuiWindowFlags_ChildWindow))
        window = window->ParentWindow;
    return std::string(WindowKeyOfName(window->Name));
}

void OpenContextHelp(App& app)
{
    // Any screen other than 4 uses this fixed key, whatever has the focus. On screen 4 the key
    // comes from ImGui's focused window, and is empty when there is no context or no focus.
    std::string key = "signin";
    if (app.screen == 4) {
        const ImGuiContext* context = ImGui::GetCurrentContext();
        key = context ? WindowKey(context->NavWindow) : std::string();
    }
    const std::vector<Page>& pages = Pages(app);
    const int page = PageForWindow(pages, key);
    // A negative page number means that no page claims the window.
    Open(app, page < 0 ? std::string(kFirstPage) : pages[(size_t)page].id);
}

// Sorts a link by its prefix: web addresses go to the app, "cmd:" lines to the command registry,
// and the rest is taken as a page topic for Open. Since a command can change much of the app's
// state, callers must not rely on what they were drawing once this returns.
void FollowLink(App& app, std::string_view target)
{
    if (StartsWith(target, "http://") || StartsWith(target, "https://")) {
        app.OpenAddress(std::string(target));
        // Taken back from the app rather than from `target`, because OpeningFailure later compares
        // it with app.linkAddress.
        app.helpWindow.addressOpened = app.linkAddress;
        return;
    }
    if (StartsWith(target, "cmd:")) {
        // Drops the four characters of "cmd:", so "cmd:theme dark" runs "theme dark". Success is
        // silent here; a failure goes to the status line.
        const cmd::Result result = app.registry.RunLine(target.substr(4));
        if (!result.ok)
            app.ShowStatus(result.message);
        return;
    }
    Open(app, target);
}

// Gives the app's failure text only while the app's last address is still the one the help opened.
// Once another address takes its place, the failure is no longer the help window's to show.
std::string OpeningFailure(const App& app)
{
    const HelpState& state = app.helpWindow;
    if (state.addressOpened.empty() || app.linkAddress != state.addressOpened)
        return {};
    return app.openingFailure;
}

// Empty when the window is closed or the position lies outside the history. It reads the state
// directly, since a const app can't go through Pages, which may parse.
std::string CurrentPageId(const App& app)
{
    // A valid position means the pages are there.
    const HelpState& state = app.helpWindow;
    if (!state.open || state.position < 0 || state.position >= (int32_t)state.history.size())
        return {};
    return state.pages[(size_t)state.history[(size_t)state.position]].id;
}

// [SECTION] Drawing a page

namespace {

// Kept for the command channel's state; the vector keeps its capacity from frame to frame.
void AddPlace(App& app, DrawnPlace::Kind kind, int32_t page = -1, const Run* run = nullptr, ImVec2 centre = ImVec2(-1, -1))
{
    // Only what can be clicked: an item scrolled out of its view is left out.
    if (centre.x < 0 && !ImGui::IsItemVisible())
        return;
    // A negative centre asks for the middle of the item just submitted, so such a call must
    // directly follow its item.
    if (centre.x < 0)
        centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2, (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    // The run pointer leads into the parsed pages, not to a copy.
    app.helpWindow.places.push_back(DrawnPlace { kind, page, run, centre.x, centre.y });
}

}


// Lays the runs out from the cursor with a pen of its own and draws straight to the draw list, so
// ImGui sees one item however many words there are. Returns false when a link was followed: the
// caller must then close what it has begun and stop drawing, since the state may have changed.
// Empty runs still take up one line.
bool DrawRuns(App& app, const std::vector<Run>& runs, float wrapWidth, ImFont* font, float fontSize, uint32_t colour)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* drawList = window->DrawList;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float s = Scale(app);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The line is taller than the letters, and each piece is centred in it: a size of 20 gives
    // lines of 29 with the text starting 4.5 below the line's top.
    const float lineHeight = fontSize * 1.45f;
    const float right = origin.x + wrapWidth;
    ImFont* bold = app.uiFonts.bold ? app.uiFonts.bold : font;
    ImFont* code = app.uiFonts.code ? app.uiFonts.code : font;
    const ImU32 accent = AccentColour();
    // Italic has no font of its own here: it is the same colour with its alpha set to 192 of 255,
    // about three quarters.
    const ImU32 italic = (colour & ~IM_COL32_A_MASK) | (0xC0u << IM_COL32_A_SHIFT);
    const ImU32 frameBg = ImGui::GetColorU32(ImGuiCol_FrameBg);
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    // Asked of the window being drawn into, so links don't react while another window or a popup
    // covers the mouse.
    const bool windowHovered = ImGui::IsWindowHovered();
    const ImVec2 mouse = ImGui::GetIO().MousePos;

    float x = origin.x;
    float y = origin.y;
    const Run* followed = nullptr;
    // The pen carries on from run to run, so a bold word or a link sits within its sentence and
    // wraps with it.
    for (const Run& run : runs) {
        ImFont* runFont = run.kind == RunKind::Bold ? bold : run.kind == RunKind::Code ? code : font;
        const ImU32 runColour = run.kind == RunKind::Link ? accent : run.kind == RunKind::Italic ? italic : colour;
        const bool boxed = run.kind == RunKind::Code || run.kind == RunKind::Key;
        const float padding = boxed ? 4 * s : 0;
        const std::string_view text = run.text;
        size_t at = 0;
        // The second condition lets a boxed run with empty text through once, so that its box is
        // still drawn.
        while (at < text.size() || (boxed && at == 0)) {
            // A code or key run is one piece; any other is cut into words, each keeping the
            // blank that ends it.
            size_t end = text.size();
            if (!boxed) {
                // "to the page" is cut into "to ", "the " and "page"; keeping the blank with its
                // word means that no gap has to be added between pieces.
                const size_t blank = text.find(' ', at);
                end = blank == std::string_view::npos ? text.size() : blank + 1;
            }
            const char* begin = text.data() + at;
            const char* stop = text.data() + end;
            // Moved on before anything is drawn, so the `continue` below can't meet the same piece
            // again.
            at = end;
            // With size() alone an empty boxed run would leave `at` at 0 and the loop would never
            // end.
            if (boxed)
                at = text.size() + 1; // one piece, even when empty
            const float width = runFont->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, begin, stop).x;
            const float box = width + 2 * padding;
            // With a left edge of 100 and a width of 200, a piece of 50 at x 260 would reach 310,
            // past 300, and wraps. A piece at the line's start never wraps: one wider than the
            // whole line runs over the edge instead of leaving an empty line above it.
            if (x + box > right && x > origin.x) {
                y += lineHeight;
                x = origin.x;
                // A lone blank that doesn't fit ends the line instead of starting the next.
                if (stop - begin == 1 && *begin == ' ')
                    continue;
            }
            const float top = y + (lineHeight - fontSize) / 2;
            if (run.kind == RunKind::Code) {
                drawList->AddRectFilled(ImVec2(x, top - 1), ImVec2(x + box, top + fontSize + 1), frameBg, 3 * s);
            } else if (run.kind == RunKind::Key) {
                drawList->AddRectFilled(ImVec2(x, top - 2), ImVec2(x + box, top + fontSize + 2), frameBg, 3 * s);
                drawList->AddRect(ImVec2(x, top - 2), ImVec2(x + box, top + fontSize + 2), border, 3 * s, 0, 1.0f);
            }
            if ((runColour & IM_COL32_A_MASK) != 0 && begin != stop)
                drawList->AddText(runFont, fontSize, ImVec2(x + padding, top), runColour, begin, stop);
            if (run.kind == RunKind::Link)
                AddPlace(app, DrawnPlace::Kind::Link, -1, &run, ImVec2(x + box / 2, y + lineHeight / 2));
            if (run.kind == RunKind::Link && windowHovered) {
                const ImVec2 pad = style.TouchExtraPadding;
                // Hit-testing goes piece by piece, so only the word under the mouse is underlined,
                // though every word of a link leads to the same target. The padding widens the hit
                // area for touch.
                if (mouse.x >= x - pad.x && mouse.x < x + box + pad.x && mouse.y >= y - pad.y && mouse.y < y + lineHeight + pad.y) {
                    if ((accent & IM_COL32_A_MASK) != 0) {
                        const float underline = top + fontSize + 0.5f;
                        drawList->AddLine(ImVec2(x, underline), ImVec2(x + width, underline), accent, std::max(s, 1.0f));
                    }
                    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                    // Only remembered here: following at once could change the state while the
                    // remaining runs are still to be drawn.
                    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
                        followed = &run;
                }
            }
            // Boxed runs get a small gap after them, as they carry no blank of their own to part
            // them from what follows.
            x += box + (boxed ? 2 * s : 0);
        }
    }
    // Drawing on the draw list doesn't move ImGui's cursor; this item reserves the space, so that
    // scrolling, groups and the next block come out right. Three lines of 29 reserve 87.
    ImGui::Dummy(ImVec2(wrapWidth, y + lineHeight - origin.y));
    if (!followed)
        return true;
    // Following may open another page or run a command: the runs may not outlive it.
    const std::string target = followed->target;
    FollowLink(app, target);
    return false;
}

namespace {

// The rows of the table starting at `first`, and its column count.
size_t TableEnd(const std::vector<Block>& blocks, size_t first, int& columns)
{
    // The caller passes the index of a table row, so the end is always past `first`; DrawPage
    // needs that to move forward.
    size_t end = first;
    columns = 0;
    while (end < blocks.size() && blocks[end].kind == BlockKind::TableRow) {
        columns = std::max(columns, (int)blocks[end].cells.size());
        ++end;
    }
    // BeginTable accepts from 1 up to this maximum, so rows without cells still count as one
    // column, and cells past the maximum aren't drawn.
    columns = std::clamp(columns, 1, IMGUI_TABLE_MAX_COLUMNS);
    return end;
}

}

// Draws the blocks top to bottom in the current child window. Each early return follows a link
// being followed, and must come after the group, draw-list channels or table of its block has been
// closed, or ImGui's stacks would be left unbalanced.
void DrawPage(App& app, const Page& page)
{
    if (page.blocks.empty())
        return;
    HelpState& state = app.helpWindow;
    const float s = Scale(app);
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const float fontSize = ImGui::GetFontSize();
    ImFont* regular = ImGui::GetFont();
    ImFont* bold = app.uiFonts.bold ? app.uiFonts.bold : regular;
    // Lines stay readable in a wide window: at scale 1, 1000 free pixels give 760 and 500 give
    // 492.
    const float width = std::min(760 * s, ImGui::GetContentRegionAvail().x - 8 * s);
    const float lineHeight = fontSize * 1.45f;

    for (size_t index = 0; index < page.blocks.size(); ++index) {
        const Block& block = page.blocks[index];
        switch (block.kind) {
        case BlockKind::Heading: {
            if (index > 0)
                ImGui::Dummy(ImVec2(0, (block.level == 1 ? 4 : 10) * s));
            // The first heading that matches takes the request and clears it, so the reader can
            // scroll freely afterwards. An anchor that matches nothing stays until the next Open,
            // back or forward.
            if (!state.anchor.empty() && state.anchor == block.anchor) {
                // The cursor position counts from the top of the content, while this call wants
                // one relative to the visible window: a heading at 900 with a scroll of 300 is
                // passed as 600. The ratio 0 puts it at the top edge.
                ImGui::SetScrollFromPosY(ImGui::GetCursorPosY() - ImGui::GetScrollY(), 0.0f);
                state.scrolledTo = std::move(state.anchor);
                // A moved-from string has no promised value, so it is emptied explicitly.
                state.anchor.clear();
            }
            const float scale = block.level == 1 ? 1.7f : block.level == 2 ? 1.3f : 1.12f;
            if (!DrawRuns(app, block.runs, width, bold, fontSize * scale, text))
                return;
            if (block.level == 1)
                ImGui::Separator();
            break;
        }
        case BlockKind::Paragraph:
            if (!DrawRuns(app, block.runs, width, regular, fontSize, text))
                return;
            ImGui::Dummy(ImVec2(0, 3 * s));
            break;
        case BlockKind::Bullet:
        case BlockKind::Numbered: {
            // At scale 1, level 1 is indented by 34 and level 2 by 52. The marker is drawn in this
            // space, to the left of the text.
            const float indent = (block.level * 18 + 16) * s;
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImDrawList* drawList = ImGui::GetWindowDrawList();
            if (block.kind == BlockKind::Bullet) {
                if ((text & IM_COL32_A_MASK) != 0)
                    drawList->AddCircleFilled(ImVec2(at.x + indent - 9 * s, at.y + lineHeight / 2), 2.5f * s, text);
            } else {
                char number[16];
                std::snprintf(number, sizeof number, "%d.", block.number);
                const float numberWidth = std::ceil(ImGui::CalcTextSize(number).x);
                // Right-aligned to a fixed gap before the text, so the dots of "9." and "10."
                // stand under each other.
                drawList->AddText(regular, fontSize, ImVec2(at.x + indent - 5 * s - numberWidth, at.y + lineHeight / 2 - fontSize / 2), text, number);
            }
            ImGui::SetCursorScreenPos(ImVec2(at.x + indent, at.y));
            // The group keeps the text's left edge at the indent and has to be ended whether or
            // not a link was followed, which is why the result is held in `drawn` first.
            ImGui::BeginGroup();
            const bool drawn = DrawRuns(app, block.runs, width - indent, regular, fontSize, text);
            ImGui::EndGroup();
            if (!drawn)
                return;
            ImGui::SetCursorScreenPos(ImVec2(at.x, ImGui::GetCursorScreenPos().y));
            break;
        }
        case BlockKind::Quote: {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImDrawList* drawList = ImGui::GetWindowDrawList();
            // The background's height is known only once the text is laid out, but it must lie
            // beneath it. The text goes to channel 1, the box afterwards to channel 0, and merging
            // puts 0 below 1.
            drawList->ChannelsSplit(2);
            drawList->ChannelsSetCurrent(1);
            ImGui::SetCursorScreenPos(ImVec2(at.x + 14 * s, at.y + 8 * s));
            ImGui::BeginGroup();
            // The 14 units on the left are matched on the right, hence 28.
            const bool drawn = DrawRuns(app, block.runs, width - 28 * s, regular, fontSize, text);
            ImGui::EndGroup();
            const float bottom = ImGui::GetItemRectMax().y + 4 * s;
            drawList->ChannelsSetCurrent(0);
            const ImU32 accent = AccentColour();
            // The accent colour at alpha 34 of 255, a light tint behind the text, with a solid
            // accent bar over its left edge.
            drawList->AddRectFilled(at, ImVec2(at.x + width, bottom), (accent & ~IM_COL32_A_MASK) | (0x22u << IM_COL32_A_SHIFT), 6 * s);
            drawList->AddRectFilled(at, ImVec2(at.x + 4 * s, bottom), accent, 2 * s);
            drawList->ChannelsMerge();
            if (!drawn)
                return;
            ImGui::SetCursorScreenPos(ImVec2(at.x, bottom + 6 * s));
            break;
        }
        case BlockKind::Code: {
            ImFont* code = app.uiFonts.code ? app.uiFonts.code : regular;
            const ImVec2 padding = ImGui::GetStyle().WindowPadding;
            // The child needs its height up front: the text's own plus the window padding above
            // and below. AlwaysUseWindowPadding makes the borderless child apply that padding.
            const float height = code->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, block.code.c_str()).y + 2 * padding.y;
            char id[32];
            // The block's index keeps the ids of several code blocks on one page apart.
            std::snprintf(id, sizeof id, "##code%zu", index);
            ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetColorU32(ImGuiCol_FrameBg));
            // Never scrolled itself: the wheel scrolls the page, long lines are cut off.
            ImGui::BeginChild(id, ImVec2(width, height), false,
                ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
            ImGui::PushFont(code);
            // Passed as plain text, so a "%" in the code isn't read as a format.
            ImGui::TextUnformatted(block.code.c_str(), block.code.c_str() + block.code.size());
            ImGui::PopFont();
            ImGui::EndChild();
            ImGui::PopStyleColor();
            break;
        }
        case BlockKind::TableRow: {
            int columns = 0;
            // The first row draws the whole run of rows that follow each other as one table.
            const size_t end = TableEnd(page.blocks, index, columns);
            char id[32];
            std::snprintf(id, sizeof id, "##table%zu", index);
            if (ImGui::BeginTable(id, columns, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp, ImVec2(width, 0))) {
                for (size_t row = index; row < end; ++row) {
                    const Block& tableRow = page.blocks[row];
                    ImGui::TableNextRow(tableRow.header ? ImGuiTableRowFlags_Headers : 0);
                    if (tableRow.header)
                        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(ImGuiCol_TableHeaderBg));
                    // A row with fewer cells than the widest leaves its last columns empty.
                    for (int column = 0; column < columns && column < (int)tableRow.cells.size(); ++column) {
                        ImGui::TableSetColumnIndex(column);
                        if (!DrawRuns(app, tableRow.cells[(size_t)column], ImGui::GetContentRegionAvail().x,
                                tableRow.header ? bold : regular, fontSize, text)) {
                            ImGui::EndTable();
                            return;
                        }
                    }
                }
                ImGui::EndTable();
            }
            ImGui::Dummy(ImVec2(0, 4 * s));
            // The loop's own step then lands on the first block after the table: rows 4 to 6 give
            // end 7, index 6, and 7 comes next.
            index = end - 1;
            break;
        }
        case BlockKind::Rule:
            ImGui::Separator();
            break;
        }
    }
}

// [SECTION] The help window

void DrawWindow(App& app)
{
    HelpState& state = app.helpWindow;
    // Emptied even when the window is closed, so that no places from an earlier frame linger.
    state.places.clear();
    if (!state.open)
        return;
    // Covers `open` being set without going through Open; after this the history has at least one
    // entry, which the clamp and the indexing below need.
    if (state.history.empty())
        Open(app, kFirstPage);
    const std::vector<Page>& pages = Pages(app);
    const float s = Scale(app);

    // Placement: a window of its own once signed in; over the whole sign-in screen before.
    if (app.screen == 4) {
        // Applies only while ImGui has no size for the window; after that the user's own size
        // holds.
        ImGui::SetNextWindowSize(ImVec2(980 * s, 680 * s), ImGuiCond_FirstUseEver);
    } else {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->WorkPos);
        ImGui::SetNextWindowSize(viewport->WorkSize);
    }
    // The focus request has to come before Begin, as it applies to the next window begun.
    if (state.focusRequest) {
        ImGui::SetNextWindowFocus();
        state.focusRequest = false;
    }
    const bool shown = ImGui::Begin("Help###help", &state.open, app.screen == 4 ? 0 : ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
    // ImGui wants End even when Begin returns false, as for a collapsed window. Scroll and heading
    // requests stay in the state until the page is drawn again.
    if (!shown) {
        ImGui::End();
        return;
    }
    state.position = std::clamp(state.position, 0, (int32_t)state.history.size() - 1);
    const int32_t current = state.history[(size_t)state.position];
    // Chosen once for this frame: the arrows below change the position, and the new page shows
    // from the next frame.
    const Page& page = pages[(size_t)current];

    // The mouse's back button, while the mouse is over the help window.
    const bool overWindow = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
    // Does nothing at the oldest entry. The history stores pages without scroll positions or
    // headings, so going back starts at the page's top.
    const auto goBack = [&] {
        if (state.position <= 0)
            return;
        --state.position;
        state.scrollToTop = true;
        state.anchor.clear();
    };

    // Contents and search
    // In a narrow window the page keeps most of the width.
    const float contentsWidth = std::min(state.contentsWidth * s, std::max(120 * s, ImGui::GetContentRegionAvail().x * 0.4f));
    ImGui::BeginChild("##helpcontents", ImVec2(contentsWidth, 0), true);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##helpsearch", "Search the help", state.searchBuffer, sizeof state.searchBuffer);
    AddPlace(app, DrawnPlace::Kind::Search);
    state.query = state.searchBuffer;
    // The search runs when the text changes, not in every frame; the hits stay in the state until
    // then.
    if (state.query != state.lastQuery) {
        state.lastQuery = state.query;
        state.hits = Search(pages, state.query);
    }
    ImGui::Separator();
    // The list scrolls by itself above the website's line, which always shows.
    const std::string failure = OpeningFailure(app);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Space kept below the list for the separator, the website line and their gaps; a wrapped
    // failure text adds its own height. The negative child height below leaves exactly this much
    // free.
    float footer = 3 * style.ItemSpacing.y + ImGui::GetTextLineHeightWithSpacing() + 2;
    if (!failure.empty())
        footer += ImGui::CalcTextSize(failure.c_str(), nullptr, false, ImGui::GetContentRegionAvail().x).y + style.ItemSpacing.y;
    ImGui::BeginChild("##helplist", ImVec2(0, -footer));
    std::string_view open; // a page chosen in the list, opened once the list is drawn
    const SearchHit* openHit = nullptr; // a hit chosen, opened at its heading
    if (!state.query.empty()) {
        if (state.hits.empty())
            ImGui::TextDisabled("Nothing found.");
        for (const SearchHit& hit : state.hits) {
            // The page index goes into the id, so pages with equal titles remain separate items.
            ImGui::PushID((int)hit.page);
            if (ImGui::Selectable(pages[hit.page].title.c_str(), (int32_t)hit.page == current))
                openHit = &hit;
            AddPlace(app, DrawnPlace::Kind::Hit, (int32_t)hit.page);
            if (!hit.snippet.empty()) {
                ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
                ImGui::TextWrapped("%s", hit.snippet.c_str());
                ImGui::PopStyleColor();
            }
            ImGui::PopID();
        }
    } else {
        const std::string* section = nullptr;
        for (size_t i = 0; i < pages.size(); ++i) {
            // A section title is drawn whenever the section differs from the page before, so pages
            // of one section must be adjacent in the list or its title would appear again.
            if (!section || *section != pages[i].section) {
                section = &pages[i].section;
                ImGui::Spacing();
                ImGui::PushFont(app.uiFonts.bold ? app.uiFonts.bold : ImGui::GetFont());
                ImGui::TextUnformatted(section->c_str());
                ImGui::PopFont();
            }
            ImGui::PushID((int)i);
            ImGui::Indent(8 * s);
            if (ImGui::Selectable(pages[i].title.c_str(), (int32_t)i == current))
                open = pages[i].id;
            AddPlace(app, DrawnPlace::Kind::Contents, (int32_t)i);
            ImGui::Unindent(8 * s);
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    ImGui::Spacing();
    ImGui::Separator();
    if (ImGui::Selectable("Help on the website")) {
        app.OpenAddress(kHelpSiteAddress);
        state.addressOpened = app.linkAddress;
    }
    AddPlace(app, DrawnPlace::Kind::Website);
    // The help window may cover the sign-in screen, where a failure is said: it says it too.
    if (!failure.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.85f, 0.2f, 0.2f, 1.0f));
        ImGui::TextWrapped("%s", failure.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();

    // The contents' right edge drags to make it wider or narrower.
    ImGui::SameLine(0, 0);
    // ImGui doesn't accept an invisible button of zero height, hence the minimum of 1.
    ImGui::InvisibleButton("##helpsplitter", ImVec2(6 * s, std::max(1.0f, ImGui::GetContentRegionAvail().y)));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive())
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // The strip stays active while the button is held, even when the mouse leaves it. The width is
    // stored unscaled: at a scale of 1.5, dragging 30 pixels adds 20.
    if (ImGui::IsItemActive())
        state.contentsWidth = std::clamp(state.contentsWidth + ImGui::GetIO().MouseDelta.x / s, 120.0f, 600.0f);
    ImGui::SameLine(0, 0);

    // Back, forward and the page
    ImGui::BeginGroup();
    ImGui::BeginDisabled(state.position == 0);
    if (ImGui::ArrowButton("##back", ImGuiDir_Left))
        goBack();
    AddPlace(app, DrawnPlace::Kind::Back);
    ImGui::EndDisabled();
    ui::HoverTip("Back");
    ImGui::SameLine();
    // Worked out after the back button, so a step back in this frame already counts. Since there
    // is then a next entry, the step forward stays within the history.
    const bool last = state.position + 1 >= (int32_t)state.history.size();
    ImGui::BeginDisabled(last);
    if (ImGui::ArrowButton("##forward", ImGuiDir_Right) && !last) {
        ++state.position;
        state.scrollToTop = true;
        state.anchor.clear();
    }
    AddPlace(app, DrawnPlace::Kind::Forward);
    ImGui::EndDisabled();
    ui::HoverTip("Forward");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", page.section.c_str());

    ImGui::BeginChild("##helppage", ImVec2(0, 0));
    // Must come before DrawPage: when a heading is wanted too, its later scroll request replaces
    // this one.
    if (state.scrollToTop) {
        ImGui::SetScrollY(0);
        state.scrollToTop = false;
        state.scrolledTo.clear();
    }
    ImGui::Indent(10);
    DrawPage(app, page);
    ImGui::Unindent(10);
    ImGui::Dummy(ImVec2(0, 20));
    ImGui::EndChild();
    ImGui::EndGroup();

    // A bare spot near the lower right corner with no item behind it, so its centre is passed in.
    const ImVec2 corner(ImGui::GetWindowPos().x + ImGui::GetWindowWidth() - 24 * s, ImGui::GetWindowPos().y + ImGui::GetWindowHeight() - 12 * s);
    AddPlace(app, DrawnPlace::Kind::Corner, -1, nullptr, corner);
    // The repeat flag makes a held button keep stepping back through the history.
    if (overWindow && ImGui::IsMouseClicked(3, true))
        goBack();
    // Escape closes the window, unless it is taken back from the search box.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows) && !ImGui::IsAnyItemActive() && ui::IsKeyPressed(ui::Key::Escape, false))
        state.open = false;
    ImGui::End();

    // Done after End, with the lists finished. The hit still points into state.hits, which nothing
    // refills after the search above. A page "intro" with the anchor "fonts" is opened as
    // "intro#fonts", and without an anchor as "intro".
    if (openHit)
        Open(app, pages[openHit->page].id + (openHit->anchor.empty() ? "" : "#" + openHit->anchor));
    else if (!open.empty())
        Open(app, std::string(open));
}

// [SECTION] Title-bar help buttons

void DrawF1Hint(App& app)
{
    ImGuiContext& g = *GImGui;
    const std::vector<Page>& pages = Pages(app);
    const ImGuiStyle& style = g.Style;
    const float s = Scale(app);
    // The loop only notes the page pointed at and the page clicked; both are acted on after it.
    int32_t chosen = -1;
    int32_t tip = -1;
    // The tooltip is a window: begun inside the loop it would move the window list under it.
    for (int index = 0; index < g.Windows.Size; ++index) {
        ImGuiWindow* window = g.Windows[index];
        // WasActive speaks of the frame before, so a newly opened window gets its button from its
        // second frame.
        if (!window->WasActive || window->Hidden || window->Collapsed)
            continue;
        const ImGuiWindowFlags flags = window->Flags;
        if ((flags & (ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip)) != 0)
            continue;
        // Plain popups are passed over; modal ones are kept, as they can have a title bar.
        if ((flags & ImGuiWindowFlags_Popup) && !(flags & ImGuiWindowFlags_Modal))
            continue;
        const std::string_view key = WindowKeyOfName(window->Name);
        if (key == "help")
            continue;
        const int page = PageForWindow(pages, key);
        if (page < 0)
            continue;

        const float fontSize = g.FontSize;
        const float r = fontSize / 2;
        const ImRect bar = window->TitleBarRect();
        // Counts back from the window's right edge, past the close button if there is one. With a
        // right edge of 500, font size 16, both spacings 4 and scale 1, the centre is at 500 - 4 -
        // 20 - 8 - 4 = 464.
        const ImVec2 centre(window->Pos.x + window->Size.x - style.FramePadding.x
                - (window->HasCloseButton ? fontSize + style.ItemInnerSpacing.x : 0) - r - 4 * s,
            (bar.Min.y + bar.Max.y) / 2);
        ImDrawList* drawList = window->DrawList;
        // Not intersected with the list's current clip rectangle, so the title bar can be drawn
        // on. The matching pop below must stay, or the window's draw list would keep an unbalanced
        // clip stack.
        drawList->PushClipRect(bar.Min, bar.Max, false);
        // Not clipped to the current window's rectangle: every window has ended by now.
        const bool hovered = g.HoveredWindow == window
            && ImGui::IsMouseHoveringRect(ImVec2(centre.x - r, centre.y - r), ImVec2(centre.x + r, centre.y + r), false);
        const ImU32 active = ImGui::GetColorU32(ImGuiCol_ButtonActive);
        const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
        if (hovered && r >= 0.5f && (active & IM_COL32_A_MASK) != 0)
            drawList->AddCircleFilled(centre, r, active);
        // A little smaller than the hover disc: with r at 8 the ring's radius is 5.9. The check
        // keeps the radius from going below zero at tiny font sizes.
        if (0.8f * r >= 0.5f)
            drawList->AddCircle(centre, 0.8f * r - 0.5f, text, 0, std::max(s, 1.0f));
        const float questionWidth = std::ceil(g.Font->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, "?").x);
        drawList->AddText(g.Font, fontSize, ImVec2(centre.x - questionWidth / 2, centre.y - fontSize / 2), text, "?");
        drawList->PopClipRect();
        AddPlace(app, DrawnPlace::Kind::TitleButton, page, nullptr, centre);
        if (hovered) {
            tip = page;
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
                chosen = page;
        }
    }
    if (tip >= 0)
        ImGui::SetTooltip("Help: %s (F1)", pages[(size_t)tip].title.c_str());
    // Open may focus the help window, which reorders ImGui's window list, so it has to wait until
    // the loop over that list is done.
    if (chosen >= 0)
        Open(app, pages[(size_t)chosen].id);
}

}
