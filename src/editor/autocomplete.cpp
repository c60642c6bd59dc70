// The editor's autocomplete popup: when to ask the owner for suggestions, the word being
// completed and its context, the list under the cursor and the keys that move and choose in it.
//
// insertCharacter() / the trigger key
// | request()            pending, fires delayMs later on the editor's (steady) clock
// drawPopups()
// | update()             each frame
// | | fire               the word start, prepareState(), fill() (the owner's callback), open
// | | follow the cursor  the list follows typing within the word; leaving it closes the popup
// | | the popup          placed under the cursor, taking no focus: the text keeps the keys
// | | keys               Up and Down wrap round; Tab and Enter choose
// | | drawSuggestion()   one row per suggestion, the typed letters standing out
// | choosing             replaceRange() over the whole word, one undo step
//
// Closed -> pending (request) -> open (fired) -> closed (chosen, cancelled, or the cursor
// left the word). A request while open or pending is ignored.

#include "editor/text_editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/imgui_compat.h"

#include <algorithm>
#include <cmath>

using DocPos = TextEditor::DocPos;
using qm::ui::Key;

// The header spells the default trigger key out as a number.
static_assert(((1u << 12) | 32u) == uint32_t(qm::ui::Chord(qm::ui::Mod::Ctrl, Key::Space)), "the default trigger key is Ctrl+Space");

namespace {

constexpr char const* kPopupId = "AutoCompleteContextMenu";

// Colour classes of the colouriser, and its line states, that tell the context.
constexpr uint8_t NumberColour = 3, StringColour = 4, IdentifierColour = 7, ExtraColour = 8, CommentColour = 9;

// From `at`, left over word characters: where the word being completed starts.
DocPos wordStartOf(TextEditor::Document const& document, DocPos at)
{
    if (at.line >= document.lines.size())
        return at;
    auto const& glyphs = document.lines[at.line].glyphs;
    at.column = std::min<uint64_t>(at.column, glyphs.size());
    while (at.column > 0 && TextEditor::isWordChar(glyphs[at.column - 1].codepoint))
        --at.column;
    return at;
}

uint32_t withStyleAlpha(ImGuiCol colour)
{
    ImVec4 c = ImGui::GetStyleColorVec4(colour);
    c.w *= ImGui::GetStyle().Alpha;
    return ImGui::ColorConvertFloat4ToU32(c);
}

}

void TextEditor::setAutoCompleteConfig(AutoCompleteConfig const* config)
{
    autoComplete.close();
    autoComplete.enabled = config != nullptr;
    autoComplete.config = config ? *config : AutoCompleteConfig {};
}

void TextEditor::AutoComplete::request(Cursors const& cursors, std::chrono::steady_clock::time_point now)
{
    pending = true;
    requestPos = cursors.main().selectionEnd();
    fireTime = now + std::chrono::milliseconds(config.delayMs);
}

void TextEditor::AutoComplete::prepareState(Document const& document, Language const* language)
{
    state.searchTerm = document.getText(wordStartPos, requestPos);
    state.wordStart = wordStartPos;
    state.cursor = requestPos;
    state.inIdentifier = state.inNumber = state.inComment = state.inString = false;
    if (requestPos.line < document.lines.size()) {
        Line const& line = document.lines[requestPos.line];
        if (requestPos.column > 0 && requestPos.column <= line.glyphs.size()) {
            uint8_t colour = line.glyphs[requestPos.column - 1].colour;
            state.inIdentifier = colour == IdentifierColour || colour == ExtraColour;
            state.inNumber = colour == NumberColour;
            state.inComment = colour == CommentColour;
            state.inString = colour == StringColour;
        } else if (requestPos.column == 0) {
            state.inComment = line.startState >= 1 && line.startState <= 8;
            state.inString = line.startState >= 9 && line.startState <= 20;
        }
    }
    state.language = language;
    state.userData = config.userData;
}

void TextEditor::AutoComplete::fill()
{
    state.suggestions.clear();
    state.keepOpen = false;
    if (config.callback)
        config.callback(state);
    state.selected = 0;
}

bool TextEditor::AutoComplete::drawSuggestion(std::string const& suggestion, float width, bool highlighted) const
{
    ImGuiStyle const& style = ImGui::GetStyle();
    float height = ImGui::GetFrameHeight();
    ImVec2 topLeft = ImGui::GetCursorScreenPos();
    bool clicked = ImGui::InvisibleButton("suggestion", ImVec2(std::max(width, 1.0f), height));
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    if (highlighted)
        drawList->AddRectFilled(topLeft, ImVec2(topLeft.x + width, topLeft.y + height), withStyleAlpha(ImGuiCol_Header));

    // A fixed grid: every code point in a cell as wide as "#".
    float cell = std::ceil(ImGui::CalcTextSize("#").x);
    uint32_t plain = withStyleAlpha(ImGuiCol_Text);
    // Dear ImGui 1.86 has no text-link colour; the check mark's is the theme's accent, which
    // later versions derive their link colour from too.
    uint32_t matched = withStyleAlpha(ImGuiCol_CheckMark);
    auto skipBom = [](std::string_view text) {
        return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
    };
    std::string_view text = skipBom(suggestion);
    std::string_view term = skipBom(state.searchTerm);
    size_t termAt = 0;
    float x = topLeft.x + style.FramePadding.x, y = topLeft.y + style.FramePadding.y;
    for (size_t at = 0; at < text.size();) {
        auto [c, length] = decodeUtf8(text, at);
        bool isMatch = false;
        if (termAt < term.size()) {
            auto [want, wantLength] = decodeUtf8(term, termAt);
            if (toLower(c) == toLower(want)) {
                isMatch = true;
                termAt += wantLength;
            }
        }
        drawList->AddText(ImVec2(x, y), isMatch ? matched : plain, text.data() + at, text.data() + at + length);
        at += length;
        x += cell;
    }
    return clicked;
}

bool TextEditor::AutoComplete::update(TextEditor& editor)
{
    Document& document = editor.document();
    Cursors& cursors = editor.cursors();
    View const& v = editor.view();

    // 1. Fire a request whose time has come.
    if (pending && editor.clock() >= fireTime) {
        pending = false;
        wordStartPos = wordStartOf(document, requestPos);
        prepareState(document, editor.language());
        bool blocked = (state.inComment && !config.inComments) || (state.inString && !config.inStrings);
        if (!blocked) {
            fill();
            ImGui::OpenPopup(kPopupId);
            open = true;
        }
    }
    // 2. A popup closed since (a key, an edit) goes from the UI library's stack too.
    if (!open) {
        if (ImGui::IsPopupOpen(kPopupId) && ImGui::BeginPopup(kPopupId)) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return false;
    }

    // 3. Follow the cursor within the word. A request whose place an undo took away closes.
    DocPos caret = cursors.main().selectionEnd();
    bool gone = requestPos.line >= document.lines.size() || requestPos.column > document.lines[requestPos.line].glyphs.size();
    if (gone) {
        requestPos = wordStartPos = caret;
        closeRequested = true;
    } else if (caret.line != requestPos.line) {
        closeRequested = true;
    } else if (caret.column != requestPos.column) {
        DocPos start = wordStartOf(document, caret);
        if (start == wordStartPos) {
            requestPos = caret;
            if (caret != wordStartPos) {
                prepareState(document, editor.language());
                fill();
            } else {
                closeRequested = true;
            }
        } else {
            closeRequested = true;
        }
    }

    // 4. Under the cursor, as wide as widthChars cells, at most ten rows high.
    ImGuiStyle const& style = ImGui::GetStyle();
    ImVec2 spacing(editor.barItemSpacing[0], editor.barItemSpacing[1]);
    auto [row, x] = editor.rows().rowAndX(document, requestPos);
    float left = v.originX + v.textStart + float(x) * v.glyphWidth;
    float top = v.originY + float(row + 1) * v.lineHeight;
    float width = float(config.widthChars) * v.glyphWidth;
    size_t shown = state.suggestions.empty() ? 1 : std::min<size_t>(state.suggestions.size(), 10);
    float rowHeight = 2 * style.FramePadding.y + ImGui::GetFontSize() + spacing.y;
    float height = float(shown) * rowHeight + 2 * style.WindowPadding.y;
    ImGui::SetNextWindowPos(ImVec2(left, top));
    ImGui::SetNextWindowSize(ImVec2(width, height));

    // 5. The popup takes neither the focus nor navigation: the text keeps the keys.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove
        | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (!ImGui::BeginPopup(kPopupId, flags)) {
        ImGui::PopStyleVar();
        open = closeRequested = false;
        return false;
    }
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());

    // 6. An empty list closes unless the key asked for it or the owner keeps it.
    if (state.suggestions.empty() && !state.byKey && !state.keepOpen)
        closeRequested = true;
    if (closeRequested) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        ImGui::PopStyleVar();
        open = closeRequested = false;
        return false;
    }

    // 7. The keys, while the text has them.
    bool chosen = false;
    bool moved = false;
    size_t count = state.suggestions.size();
    if (count == 0) {
        ImGui::TextUnformatted(config.emptyText.c_str());
    } else if (v.focused) {
        if (qm::ui::IsKeyPressed(Key::UpArrow, true)) {
            state.selected = state.selected == 0 || state.selected >= count ? count - 1 : state.selected - 1;
            moved = true;
        } else if (qm::ui::IsKeyPressed(Key::DownArrow, true)) {
            state.selected = state.selected + 1 >= count ? 0 : state.selected + 1;
            moved = true;
        } else if (qm::ui::IsKeyPressed(Key::Tab, false) || qm::ui::IsKeyPressed(Key::Enter, false)
            || qm::ui::IsKeyPressed(Key::KeypadEnter, false)) {
            chosen = true;
        }
    }
    if (count == 1 && config.insertSingleOnKey && state.byKey)
        chosen = true;

    // 8. The rows; a click chooses.
    float rowWidth = ImGui::GetContentRegionAvail().x;
    for (size_t i = 0; i < count && !chosen; ++i) {
        ImGui::PushID(int(i));
        if (drawSuggestion(state.suggestions[i], rowWidth, i == state.selected)) {
            state.selected = i;
            chosen = true;
        }
        if (moved && i == state.selected)
            ImGui::SetScrollHereY(0.5f);
        ImGui::PopID();
    }
    if (chosen) {
        ImGui::CloseCurrentPopup();
        open = false;
    }
    ImGui::EndPopup();
    ImGui::PopStyleVar();
    return chosen;
}
