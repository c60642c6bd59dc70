// The editor's text search and the find and replace bar over the text's top right corner.
//
// Document::find()            literal search from a position, wrapping round the end of the text
// | findNext()                the next match after the current cursor becomes the one selection
// | findAll()                 one cursor per match, matches never overlapping
// | addNextOccurrence()       Ctrl+D: a cursor on the next occurrence of the selected text
// | selectAllOccurrences()    Ctrl+Shift+D: findAll with the selected text
// replaceSelection(), replaceRange()   each one undo step
// drawFindBar()               the bar's fields, buttons and keys, every frame it is open
//
// A search that finds nothing is no error: the cursors fall back to the main one with its
// selection collapsed (find, find all, typing in the find field) or stay (next occurrence).

#include "editor/text_editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/imgui_compat.h"

#include <algorithm>
#include <vector>

using DocPos = TextEditor::DocPos;
using qm::ui::Key;
namespace Mod = qm::ui::Mod;

// [SECTION] Search

bool TextEditor::Document::find(DocPos start, std::string_view pattern, bool caseSensitive, bool wholeWord, DocPos& matchStart,
    DocPos& matchEnd) const
{
    std::vector<char32_t> needle;
    for (size_t at = 0; at < pattern.size();) {
        auto [c, length] = decodeUtf8(pattern, at);
        at += length;
        needle.push_back(caseSensitive ? c : toLower(c));
    }
    // An empty pattern would match everywhere without moving, so a loop over its matches
    // would never end: it matches nothing.
    if (needle.empty() || lines.empty())
        return false;
    start.line = std::min<uint64_t>(start.line, lines.size() - 1);
    start.column = std::min<uint64_t>(start.column, lines[start.line].glyphs.size());

    auto matchAt = [&](DocPos c, DocPos& e) {
        DocPos p = c;
        for (char32_t want : needle) {
            auto const& glyphs = lines[p.line].glyphs;
            if (want == '\n') {
                if (p.column != glyphs.size() || p.line + 1 >= lines.size())
                    return false;
                p = { p.line + 1, 0 };
                continue;
            }
            if (p.column >= glyphs.size())
                return false;
            char32_t have = glyphs[p.column].codepoint;
            if (!caseSensitive)
                have = have <= 126 ? (have >= 'A' && have <= 'Z' ? char32_t(have + 32) : have) : toLower(have);
            if (have != want)
                return false;
            ++p.column;
        }
        e = p;
        return true;
    };
    auto accepted = [&](DocPos c, DocPos e) {
        if (!wholeWord)
            return true;
        return c.line == e.line && c != e && isWordStart(c, false) && isWordEnd(e, false);
    };

    // Every candidate from the start on, round the end of the text and back to the start: the
    // rest of the start line, every other line whole, then the start line's columns before
    // the start. A quick test of the first code point comes before the full comparison.
    char32_t const first = needle.front();
    auto lowered = [caseSensitive](char32_t c) -> char32_t {
        if (caseSensitive)
            return c;
        if (c <= 126)
            return c >= 'A' && c <= 'Z' ? c + 32 : c;
        return toLower(c);
    };
    uint64_t const count = lines.size();
    for (uint64_t k = 0; k <= count; ++k) {
        uint64_t const l = (start.line + k) % count;
        auto const& glyphs = lines[l].glyphs;
        uint64_t from = k == 0 ? start.column : 0;
        uint64_t to = k == count ? start.column : glyphs.size() + 1; // candidates from <= c < to
        if (k == count && to == 0)
            break;
        DocPos e;
        if (first == '\n') {
            DocPos c { l, glyphs.size() };
            if (c.column >= from && c.column < to && matchAt(c, e) && accepted(c, e)) {
                matchStart = c;
                matchEnd = e;
                return true;
            }
            continue;
        }
        uint64_t const last = std::min<uint64_t>(to, glyphs.size());
        for (uint64_t column = from; column < last; ++column) {
            if (lowered(glyphs[column].codepoint) != first)
                continue;
            DocPos c { l, column };
            if (matchAt(c, e) && accepted(c, e)) {
                matchStart = c;
                matchEnd = e;
                return true;
            }
        }
    }
    return false;
}

void TextEditor::findNext(std::string_view pattern, bool caseSensitive, bool wholeWord)
{
    DocPos s, e;
    if (!doc.find(cursorState.current().selectionEnd(), pattern, caseSensitive, wholeWord, s, e)) {
        cursorState.keepMain(true);
        return;
    }
    cursorState.reset(s);
    cursorState.cursors[0].caret = e;
    onCursorMoved();
}

void TextEditor::findAll(std::string_view pattern, bool caseSensitive, bool wholeWord)
{
    DocPos first, firstEnd;
    if (!doc.find({}, pattern, caseSensitive, wholeWord, first, firstEnd)) {
        cursorState.keepMain(true);
        return;
    }
    cursorState.reset(first);
    auto& list = cursorState.cursors;
    list[0].caret = firstEnd;
    for (;;) {
        DocPos s, e;
        if (!doc.find(list.back().selectionEnd(), pattern, caseSensitive, wholeWord, s, e) || s == first)
            break;
        // A match that wrapped round before the first one, or one that overlaps the newest
        // (which a search from the newest's end can't give), ends the walk too.
        if (s < list.back().selectionEnd())
            break;
        // As Cursors::add, without clearing every earlier cursor's flag at each match.
        list.back().current = false;
        list.push_back({ s, e, false, true, true, 0 });
    }
    cursorState.currentIndex = list.size() - 1;
    onCursorMoved();
}

void TextEditor::addNextOccurrence(bool wholeWords)
{
    Cursor const current = cursorState.current();
    if (current.anchor == current.caret)
        return;
    std::string text = doc.getText(current.selectionStart(), current.selectionEnd());
    DocPos s, e;
    if (!doc.find(current.selectionEnd(), text, true, wholeWords, s, e))
        return;
    // A cursor that lands on one there already is merged into it by normalize.
    cursorState.add(s, e);
    cursorState.normalize(doc);
    onCursorMoved();
}

void TextEditor::selectAllOccurrences(bool wholeWords)
{
    Cursor const current = cursorState.current();
    if (current.anchor == current.caret)
        return;
    findAll(doc.getText(current.selectionStart(), current.selectionEnd()), true, wholeWords);
}

// [SECTION] Replacing

void TextEditor::replaceSelection(std::string_view text)
{
    auto transaction = beginTransaction(true);
    auto& list = cursorState.cursors;
    size_t i = std::min<uint64_t>(cursorState.currentIndex, list.size() - 1);
    DocPos s = list[i].selectionStart(), e = list[i].selectionEnd();
    if (s != e) {
        deleteRange(*transaction, s, e);
        shiftFrom(i + 1, s, e, false);
    }
    DocPos end = insertTextAt(*transaction, s, text);
    list[i].anchor = list[i].caret = end;
    list[i].changed = true;
    shiftFrom(i + 1, s, end, true);
    endTransaction(transaction);
}

void TextEditor::replaceRange(DocPos start, DocPos end, std::string_view text)
{
    auto transaction = beginTransaction(true);
    deleteRange(*transaction, start, end);
    DocPos after = insertTextAt(*transaction, start, text);
    cursorState.keepMain(false);
    Cursor& main = cursorState.cursors[0];
    main.anchor = main.caret = after;
    main.changed = true;
    endTransaction(transaction);
}

// [SECTION] The find and replace bar

void TextEditor::openFind()
{
    Cursor const& main = cursorState.main();
    DocPos s = main.selectionStart(), e = main.selectionEnd();
    if (s != e) {
        if (s.line == e.line)
            findText = doc.getText(s, e);
    } else {
        auto [from, to] = doc.wordAt(main.caret, true);
        std::string word = doc.getText(from, to);
        if (!word.empty())
            findText = word;
    }
    findBarOpen = true;
    focusFind = true;
}

void TextEditor::findNextFromBar()
{
    if (findText.empty())
        return;
    findNext(findText, matchCase, wholeWord);
    focusRequest = true;
}

void TextEditor::findAllFromBar()
{
    if (findText.empty())
        return;
    findAll(findText, matchCase, wholeWord);
    focusRequest = true;
}

bool TextEditor::drawOptionToggle(char const* label, bool& value, float width)
{
    bool on = value;
    if (on)
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    bool clicked = ImGui::Button(label, ImVec2(width, 0));
    if (on)
        ImGui::PopStyleColor();
    if (clicked)
        value = !value;
    return clicked;
}

namespace {

// The text of an InputText kept in a std::string, grown as the person types.
int growString(ImGuiInputTextCallbackData* data)
{
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(size_t(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

bool inputString(char const* id, std::string& text, float width, ImGuiInputTextFlags flags)
{
    ImGui::SetNextItemWidth(width);
    return ImGui::InputText(id, text.data(), text.capacity() + 1, flags | ImGuiInputTextFlags_CallbackResize, growString, &text);
}

}

void TextEditor::drawFindBar()
{
    ImGuiStyle const& style = ImGui::GetStyle();
    ImVec2 spacing(barItemSpacing[0], barItemSpacing[1]);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);

    // Placement and sizes.
    float scale = viewState.dpiScale > 0 ? viewState.dpiScale : 1.0f;
    float fieldWidth = 250 * scale;
    auto labelWidth = [&](std::string const& label) { return ImGui::CalcTextSize(label.c_str()).x + 2 * spacing.x; };
    float findWidth = std::max(labelWidth(findLabel), labelWidth(replaceLabel));
    float allWidth = std::max(labelWidth(findAllLabel), labelWidth(replaceAllLabel));
    float toggleWidth = labelWidth("Aa");
    float barWidth = fieldWidth + findWidth + allWidth + 3 * toggleWidth + 5 * spacing.x + 2 * style.WindowPadding.x;
    bool replaceRow = !readOnly;
    float rowHeight = ImGui::GetFrameHeight();
    float barHeight = (replaceRow ? 2 * rowHeight + spacing.y : rowHeight) + 2 * style.WindowPadding.y;
    ImVec2 windowPos = ImGui::GetWindowPos();
    float inset = (showMiniMap() ? viewState.miniMapWidth : 0) + (viewState.hasVerticalScrollbar ? style.ScrollbarSize : 0) + spacing.x;
    ImVec2 size = ImGui::GetWindowSize();
    ImVec2 barPos(windowPos.x + size.x - inset - barWidth, windowPos.y + 2 * spacing.y);

    ImGui::SetCursorScreenPos(barPos);
    ImGui::SetNextWindowBgAlpha(0.75f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, style.WindowPadding);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyleColorVec4(ImGuiCol_WindowBg));
    bool visible = ImGui::BeginChild("find-replace", ImVec2(barWidth, barHeight), true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    if (visible) {
        bool barFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
        viewState.findBarFocused = barFocused;
        // A find field that takes the focus selects all it holds.
        if (focusFind) {
            ImGui::SetKeyboardFocusHere();
            focusFind = false;
        }
        // Row one: the find field, its buttons and the options.
        if (inputString("###find", findText, fieldWidth, ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_NoUndoRedo)) {
            DocPos s, e;
            if (findText.empty()) {
                cursorState.reset({});
            } else if (doc.find({}, findText, matchCase, wholeWord, s, e)) {
                cursorState.reset(s);
                cursorState.cursors[0].caret = e;
                onCursorMoved();
            } else {
                cursorState.keepMain(true);
            }
        }
        bool noFind = findText.empty();
        ImGui::SameLine();
        ImGui::BeginDisabled(noFind);
        if (ImGui::Button(findLabel.c_str(), ImVec2(findWidth, 0)))
            findNextFromBar();
        ImGui::SameLine();
        if (ImGui::Button(findAllLabel.c_str(), ImVec2(allWidth, 0)))
            findAllFromBar();
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (drawOptionToggle("Aa", matchCase, toggleWidth))
            findNextFromBar();
        ImGui::SameLine();
        if (drawOptionToggle("[]", wholeWord, toggleWidth))
            findNextFromBar();
        ImGui::SameLine();
        if (ImGui::Button("x", ImVec2(toggleWidth, 0))) {
            findBarOpen = false;
            focusRequest = true;
        }

        // Row two: the replace field and its buttons, for a text that can change.
        if (replaceRow) {
            inputString("###replace", replaceText, fieldWidth, ImGuiInputTextFlags_NoUndoRedo);
            ImGui::SameLine();
            // Replacing with nothing isn't offered by the bar.
            ImGui::BeginDisabled(findText.empty() || replaceText.empty());
            if (ImGui::Button(replaceLabel.c_str(), ImVec2(findWidth, 0))) {
                replaceFromBar();
                focusRequest = true;
            }
            ImGui::SameLine();
            if (ImGui::Button(replaceAllLabel.c_str(), ImVec2(allWidth, 0))) {
                replaceAll();
                focusRequest = true;
            }
            ImGui::EndDisabled();
        }

        // The bar's own keys while it has the focus.
        if (barFocused) {
            if (qm::ui::IsKeyPressed(Key::Escape, false)) {
                findBarOpen = false;
                focusRequest = true;
            } else if (qm::ui::IsKeyPressed(Key::Enter, false) || qm::ui::IsKeyPressed(Key::KeypadEnter, false)) {
                focusRequest = true;
            } else if (!findText.empty() && qm::ui::Shortcut(qm::ui::Chord(Mod::Ctrl, Key::G), true)) {
                ImGui::ClearActiveID();
                findNextFromBar();
            }
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

void TextEditor::replaceFromBar()
{
    if (findText.empty())
        return;
    if (!cursorState.anyHasSelection())
        findNext(findText, matchCase, wholeWord);
    // With no selection even after looking for one there is no match anywhere: nothing is
    // replaced (rather than the replacement typed in at the cursor).
    if (!cursorState.currentHasSelection())
        return;
    replaceSelection(replaceText);
    findNext(findText, matchCase, wholeWord);
}

void TextEditor::replaceAll()
{
    if (findText.empty())
        return;
    findAll(findText, matchCase, wholeWord);
    // No match leaves one cursor without a selection: nothing to replace.
    if (!cursorState.anyHasSelection())
        return;
    auto transaction = beginTransaction(true);
    insertText(*transaction, replaceText);
    endTransaction(transaction);
}
