// The on-page section editor: a section's text edited where it stands on the report page,
// with caret stops made from the box's laid-out spans. A tag is one unit for the caret, for
// Backspace and for Delete; the raw markup is edited in the Section text pane.

#include "app/imgui_compat.h"
#include "app/open_class_internal.h"
#include "app/theme.h"
#include "app/ui_helpers.h"
#include "page/page_layout.h"
#include "text/markup.h"
#include "text/pronouns.h"
#include "text/spell_checker.h"
#include "text/typed_names.h"
#include "writing/edit_lines.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// Counted from edit.lastEditTime, which the arrow keys and mouse clicks set as well, so moving the
// caret also puts off the commit.
constexpr double kTypingPause = 1.5;   // seconds without a change before typing is committed
constexpr double kBlinkPeriod = 1.06;  // the caret's blink: shown for the first 0.6 s of each
constexpr double kBlinkShown = 0.6;

// A pronoun tag as written: "[he/she]", "[=His/Her]", "[*him/her]".
bool IsPronounTag(std::string_view source)
{
    // The shortest tag that can pass is five bytes, such as "[a/b]", so a closing tag like "[/b]"
    // is already out here.
    if (source.size() < 5 || source.front() != '[' || source.back() != ']')
        return false;
    std::string_view inside = source.substr(1, source.size() - 2);
    if (!inside.empty() && (inside.front() == '=' || inside.front() == '*'))
        inside.remove_prefix(1);
    // A comma marks a tag with arguments, such as "[smile,1]", and an inner bracket means more
    // than one tag.
    if (inside.find_first_of(",[]") != std::string_view::npos)
        return false;
    const size_t slash = inside.find('/');
    // There must be exactly one slash with text on both sides. "he/she" passes with its slash at
    // 2; "/red" fails because its slash is at 0, and "he/" because nothing follows.
    return slash != std::string_view::npos && slash != 0 && slash + 1 != inside.size()
        && inside.find('/', slash + 1) == std::string_view::npos;
}

// The right and bottom edges are left out, so a point on the border between two touching spans
// belongs to the second alone.
bool Inside(const page::Span& span, float x, float y)
{
    return x >= span.x && x < span.x + span.width && y >= span.y && y < span.y + span.height;
}

}

// Handles one section box for a frame: mouse first, then dragging, keys, the commit after a pause,
// and last the drawing. A box whose section isn't being edited gets past the start only on a
// click. `interactive` governs new hovering and clicks; a section already open still takes keys
// and is drawn without it.
void App::DrawSectionEditor(int section, const std::vector<page::Span>& spans, const EditorBoxStart& start,
    const ImVec2& origin, float scale, const ImVec2& hoverMin, const ImVec2& hoverMax, bool interactive)
{
    // pageX and pageY divide by the scale.
    if (scale <= 0)
        return;
    ImGuiIO& io = ImGui::GetIO();
    const bool hovered = interactive && ImGui::IsMouseHoveringRect(hoverMin, hoverMax, true);
    const bool leftClick = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    const bool rightClick = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    if (hovered)
        ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    // Leaves before any stops are built, so boxes that are neither clicked nor edited cost next to
    // nothing.
    if (!leftClick && !rightClick && !(edit.editing && edit.editedSection == section))
        return;
    if (!internal::SectionAt(*this, currentPupil, section))
        return;

    page::Metrics& metrics = edit.measure ? *edit.measure : static_cast<page::Metrics&>(pageFonts);
    // A pointer, because `current` below sets it again when it looks the section up.
    const std::string* text = &internal::SectionAt(*this, currentPupil, section)->text;
    EditLines lines;
    lines.BuildStops(spans, *text, start, metrics);
    const MarkupContext context = MarkupContextFor(currentPupil, section);
    // The text the units were last made from; `current` compares with it to see whether they are
    // out of date.
    std::string displayed = *text;
    lines.BuildDisplay(displayed, context);
    // Keys may change the text within this frame: the units are made again for the new text,
    // the stops only in the next frame, from the layout of the new text.
    auto current = [&]() -> const std::string& {
        if (const Section* record = internal::SectionAt(*this, currentPupil, section))
            text = &record->text;
        if (*text != displayed) {
            displayed = *text;
            lines.BuildDisplay(displayed, context);
        }
        return *text;
    };
    // The reverse of `screen` further down: with the origin at 100 and a scale of 2, a mouse at
    // 150 is at 25 on the page.
    auto pageX = [&](float screen) { return (screen - origin.x) / scale; };
    auto pageY = [&](float screen) { return (screen - origin.y) / scale; };
    const bool dragAndDrop = ImGui::GetDragDropPayload() != nullptr;
    const double now = SteadySeconds();

    // Mouse.
    if (leftClick) {
        const size_t p = lines.PositionUnder(pageX(io.MousePos.x), pageY(io.MousePos.y));
        const bool here = edit.editing && edit.editedSection == section;
        // Shift and a click in the section being edited keep the anchor, so the selection reaches
        // to the click. Any other click moves both ends.
        if (!(io.KeyShift && here)) {
            if (!here)
                BeginSectionEdit(section, p);
            edit.anchor = p;
        }
        // Asked again because BeginSectionEdit may have refused to open the section.
        if (edit.editing && edit.editedSection == section) {
            edit.caret = p;
            edit.dragging = true;
            edit.preferredX = -1.0f;
            edit.lastEditTime = now;
            if (io.MouseDoubleClicked[ImGuiMouseButton_Left] && !dragAndDrop) {
                size_t wordStart = p;
                size_t wordEnd = p;
                lines.WordAround(p, current(), wordStart, wordEnd);
                edit.anchor = wordStart;
                edit.caret = wordEnd;
                // The button is still down after a double click, so without this the dragging step
                // below would pull the caret from the word's end back to the mouse.
                edit.dragging = false;
            }
        }
    }
    // Tries what lies under the mouse in turn: a pronoun tag, a name or pronoun written as a word,
    // then a word with spelling suggestions. If none of them claims the click, the section menu
    // opens.
    if (rightClick) {
        const float px = pageX(io.MousePos.x);
        const float py = pageY(io.MousePos.y);
        const std::string& source = current();
        const size_t length = source.size();
        const bool here = edit.editing && edit.editedSection == section;
        // Leaves the caret and selection alone when the section is already open. The branches call
        // it last, after reading their views of the text, because opening a section may commit
        // typing and so rewrite text.
        auto openAt = [&](size_t caret) {
            if (!(edit.editing && edit.editedSection == section))
                BeginSectionEdit(section, caret);
        };
        bool menuOpened = false;
        const page::Span* under = nullptr;
        for (const page::Span& span : spans) {
            if (!span.filler && !span.lineBreak && Inside(span, px, py)) {
                under = &span;
                break;
            }
        }
        if (under) {
            // The offsets are 64-bit and may lie past the end of a text that has become shorter,
            // so they are clamped before they are narrowed. Keeping `to` at or after `from` stops
            // the length below from wrapping round.
            const size_t from = size_t(std::min<std::uint64_t>(under->sourceStart, length));
            const size_t to = std::max(from, size_t(std::min<std::uint64_t>(under->sourceEnd, length)));
            const std::string_view spanSource = std::string_view(source).substr(from, to - from);
            if (under->atomic && IsPronounTag(spanSource)) {
                // The Pronoun menu works from this tag and its byte range, not from the caret.
                // DrawSectionMenus opens it when it sees the flag.
                menuSubject = std::string(spanSource);
                menuSubjectStart = from;
                menuSubjectEnd = to;
                openPronounMenu = true;
                menuOpened = true;
                openAt(to);
            } else if (!under->atomic && currentPupil >= 0 && currentPupil < openClass.PupilCount()
                && markup::IsNameOrPronoun(under->text, &openClass.pupils[size_t(currentPupil)])) {
                // Blanks and punctuation at the ends are left out of the range: " Tom," from 10 to
                // 15 becomes 11 to 14. A span without word bytes ends up empty and is skipped.
                size_t wordStart = from;
                size_t wordEnd = to;
                while (wordStart < wordEnd && !markup::IsWordByte(static_cast<unsigned char>(source[wordStart])))
                    ++wordStart;
                while (wordEnd > wordStart && !markup::IsWordByte(static_cast<unsigned char>(source[wordEnd - 1])))
                    --wordEnd;
                if (wordStart < wordEnd) {
                    const bool first = lines.display.empty() || lines.display.front().start >= wordStart;
                    // At the end of the text a blank stands in for the character that would follow
                    // the word.
                    const char following = wordEnd < length ? source[wordEnd] : ' ';
                    const std::string tag
                        = markup::ShowNames(std::string_view(source).substr(wordStart, wordEnd - wordStart), following,
                            openClass.pupils[size_t(currentPupil)], first);
                    // No tag for the word leaves `menuOpened` false, so the click goes on to the
                    // spelling and then to the section menu.
                    if (!tag.empty()) {
                        // The prefix tells DrawPronounItems that the tag is still to be put in, in
                        // place of the word, and isn't in the text yet.
                        menuSubject = "convert:" + tag;
                        menuSubjectStart = wordStart;
                        menuSubjectEnd = wordEnd;
                        openPronounMenu = true;
                        menuOpened = true;
                        openAt(wordEnd);
                    }
                }
            }
            if (!menuOpened && !under->atomic && under->sourceEnd <= length) {
                const std::string& shown = under->text;
                const size_t blank = shown.find_first_not_of(' ');
                if (blank != std::string::npos) {
                    // Just the first word of the span is looked at. Blanks before it move the
                    // range along: with the span at 20 and two blanks, a word of 7 bytes lies from
                    // 22 to 29.
                    const std::string word = spell::LeadingWord(std::string_view(shown).substr(blank));
                    const size_t wordStart = from + blank;
                    const size_t wordEnd = wordStart + word.size();
                    // The word comes from the shown text, so it must match the source at the same
                    // bytes before its range can be used. PrepareSuggestions stands last and is
                    // asked only about a range that matched.
                    if (!word.empty() && wordEnd <= length && source.compare(wordStart, word.size(), word) == 0
                        && PrepareSuggestions(source, wordStart, wordEnd)) {
                        menuOpened = true;
                        openAt(wordEnd);
                    }
                }
            }
        }
        if (!menuOpened && !SectionReadOnly(currentPupil, section, false)) {
            const size_t p = lines.PositionUnder(px, py);
            const size_t selectionStart = std::min(edit.caret, edit.anchor);
            const size_t selectionEnd = std::max(edit.caret, edit.anchor);
            // A right click within the selection, its two ends included, keeps it, so that Cut and
            // Copy work on it. With 8 to 14 selected, a click at 14 keeps it and one at 15
            // doesn't.
            const bool keepSelection = here && selectionStart != selectionEnd && p >= selectionStart && p <= selectionEnd;
            if (!keepSelection) {
                if (here) {
                    edit.caret = p;
                    edit.anchor = p;
                } else {
                    BeginSectionEdit(section, p);
                }
            }
            openSectionMenu = true;
        }
    }

    // A click may have been refused, and a right click may have opened a menu without opening the
    // section.
    if (!(edit.editing && edit.editedSection == section))
        return;

    // Dragging selects from the anchor to the stop under the mouse.
    if (edit.dragging) {
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) || dragAndDrop)
            edit.dragging = false;
        else
            edit.caret = lines.PositionUnder(pageX(io.MousePos.x), pageY(io.MousePos.y));
    }

    // Keys, read once a frame by the box of the section being edited.
    const int frame = ImGui::GetFrameCount();
    // The frame number stops a second box of the same section from applying the same keys again.
    // An active control, the palette and an open pupil dialog keep the keys from the editor.
    const bool readKeys = edit.keysFrame != frame && ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows)
        && !ui::ControlActive() && !paletteOpen && pupilDialogMode == 0;
    if (readKeys) {
        edit.keysFrame = frame;
        const bool ctrl = io.KeyCtrl;
        const bool shift = io.KeyShift;
        using ui::Key;
        auto pressed = [](Key key) { return ui::IsKeyPressed(key, true); };
        // Without Shift the anchor follows the caret and the selection goes; with Shift the anchor
        // stays where it is.
        auto extendTo = [&](size_t position) {
            edit.caret = position;
            if (!shift)
                edit.anchor = position;
            edit.lastEditTime = SteadySeconds();
        };
        auto selection = [&]() { return std::make_pair(std::min(edit.caret, edit.anchor), std::max(edit.caret, edit.anchor)); };

        // Typed characters go in before the keys below are looked at, so a Backspace in the same
        // frame works on the text with them in it.
        if (const std::string typed = ui::TakeTypedCharacters(); !typed.empty())
            TypeText(typed);

        if (pressed(Key::Enter) || pressed(Key::KeypadEnter))
            TypeText("\n");
        if (pressed(Key::Backspace)) {
            if (HasSelection()) {
                DeleteSelection();
            } else if (ctrl) {
                const std::string& source = current();
                const size_t caret = std::min(edit.caret, source.size());
                // The same PositionAt serves Ctrl+Left, so both reach back to the same place.
                ReplaceEditRange(EditLines::PositionAt(lines.display, source, caret), caret, {});
            } else {
                // Called for its effect: the units must fit the text as it now is before one is
                // looked up.
                current();
                // A negative index means no unit ends before the caret, as at the start of the
                // text, and nothing is deleted.
                const int unit = lines.UnitEndingBefore(edit.caret);
                if (unit >= 0)
                    ReplaceEditRange(size_t(lines.display[size_t(unit)].start), size_t(lines.display[size_t(unit)].end), {});
            }
        }
        if (pressed(Key::Delete)) {
            if (HasSelection()) {
                DeleteSelection();
            } else {
                current();
                const int unit = lines.UnitStartingAfter(edit.caret);
                if (unit >= 0)
                    ReplaceEditRange(size_t(lines.display[size_t(unit)].start), size_t(lines.display[size_t(unit)].end), {});
            }
        }
        if (pressed(Key::LeftArrow)) {
            const std::string& source = current();
            // With a selection and no Shift the arrow goes to that end of the selection instead of
            // moving on by a unit.
            if (HasSelection() && !shift) {
                edit.caret = edit.anchor = selection().first;
                edit.lastEditTime = SteadySeconds();
            } else {
                extendTo(ctrl ? EditLines::PositionAt(lines.display, source, edit.caret) : lines.UnitBefore(edit.caret));
            }
            // Forgotten after a sideways move, so the next Up or Down starts from the caret's new
            // x.
            edit.preferredX = -1.0f;
        }
        if (pressed(Key::RightArrow)) {
            const std::string& source = current();
            if (HasSelection() && !shift) {
                edit.caret = edit.anchor = selection().second;
                edit.lastEditTime = SteadySeconds();
            } else {
                extendTo(ctrl ? lines.WordAfter(edit.caret, source, source.size()) : lines.UnitAfter(edit.caret, source.size()));
            }
            edit.preferredX = -1.0f;
        }
        const bool up = pressed(Key::UpArrow);
        const bool down = pressed(Key::DownArrow);
        if (up || down) {
            // The x is kept over a run of Up and Down. From x 80, passing a line that ends at 40,
            // the caret comes back to 80 on the next longer line.
            if (edit.preferredX < 0)
                edit.preferredX = lines.CaretStopFor(edit.caret).x;
            size_t target = 0;
            if (lines.LineAboveOrBelow(edit.caret, edit.preferredX, up, target))
                extendTo(target);
        }
        if (pressed(Key::Home))
            extendTo(ctrl ? 0 : lines.LineStart(edit.caret));
        if (pressed(Key::End))
            extendTo(ctrl ? current().size() : lines.LineEnd(edit.caret));
        if (ctrl) {
            if (pressed(Key::A)) {
                edit.anchor = 0;
                edit.caret = current().size();
            }
            if (pressed(Key::C))
                CopySelection(false);
            if (pressed(Key::X))
                CopySelection(true);
            // Shift asks for names and pronouns to be converted, as "Paste from Word" does in the
            // Edit menu.
            if (pressed(Key::V))
                PasteClipboard(shift);
            if (pressed(Key::B))
                WrapSelection("[b]", "[/b]");
            if (pressed(Key::I))
                WrapSelection("[i]", "[/i]");
            if (pressed(Key::U))
                WrapSelection("[u]", "[/u]");
        }
        // Escape closes the section but keeps the typing, as an undo step.
        if (pressed(Key::Escape)) {
            FlushTyping();
            edit.editing = false;
            edit.editedSection = -1;
            edit.dragging = false;
            return;
        }
        if (edit.editing && edit.editedSection == section) {
            const CaretStop& stop = lines.CaretStopFor(edit.caret);
            // Gives the platform the caret's place on the screen, so that an input method can show
            // its window there.
            ui::SetPlatformImeData(true, ImVec2(origin.x + stop.x * scale, origin.y + stop.y * scale), stop.height * scale);
        }
    }
    if (!(edit.editing && edit.editedSection == section))
        return;

    // A pause in the typing commits it.
    if (edit.typingPending && SteadySeconds() - edit.lastEditTime > kTypingPause)
        FlushTyping();

    // Read again after the keys and the commit, either of which may have changed the text, so the
    // ends are clamped to its present length.
    const std::string& finalText = current();
    const size_t length = finalText.size();
    edit.caret = std::min(edit.caret, length);
    edit.anchor = std::min(edit.anchor, length);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    auto screen = [&](float x, float y) { return ImVec2(origin.x + x * scale, origin.y + y * scale); };

    // The selection over the text.
    if (edit.caret != edit.anchor) {
        const size_t selectionStart = std::min(edit.caret, edit.anchor);
        const size_t selectionEnd = std::max(edit.caret, edit.anchor);
        // An alpha of 80 out of 255, about 0.31, since the colour goes over the text and the words
        // must show through.
        const ImU32 colour = ImGui::ColorConvertFloat4ToU32(
            ImVec4(ui::accentColour[0], ui::accentColour[1], ui::accentColour[2], float(0x50) / 255.0f));
        for (const page::Span& span : spans) {
            if (span.lineBreak)
                continue;
            // The spans belong to the layout from before this frame's keys and may reach past the
            // end of a text that was just shortened.
            const size_t from = size_t(std::min<std::uint64_t>(span.sourceStart, length));
            const size_t to = std::max(from, size_t(std::min<std::uint64_t>(span.sourceEnd, length)));
            if (!(from < selectionEnd && to > selectionStart))
                continue;
            float left = span.x;
            float right = span.x + span.width;
            // Part of a span can be marked only where its shown bytes are its source bytes. A tag
            // of 8 bytes shown as "He" has no place inside it to measure to, so it is marked
            // whole.
            const bool oneForOne = to - from == span.text.size() && finalText.compare(from, to - from, span.text) == 0;
            if (!span.atomic && !span.filler && oneForOne) {
                // Offsets within the span: for a span from 10 to 15 and a selection from 12 to 30
                // they are 2 and 5.
                const size_t a = std::clamp(selectionStart, from, to) - from;
                const size_t b = std::clamp(selectionEnd, from, to) - from;
                left = span.x + (a ? metrics.MeasureText(span.font, span.text.data(), a) * span.scale : 0.0f);
                right = span.x + (b ? metrics.MeasureText(span.font, span.text.data(), b) * span.scale : 0.0f);
            }
            draw->AddRectFilled(screen(left, span.y), screen(right, span.y + span.height), colour);
        }
    }

    // The caret, blinking from the last change or caret placement.
    if (std::fmod(SteadySeconds() - edit.lastEditTime, kBlinkPeriod) < kBlinkShown) {
        // The stops are those of the layout before this frame's keys, so after typing the caret
        // takes its new place once the new text is laid out.
        const CaretStop& stop = lines.CaretStopFor(edit.caret);
        const float x = origin.x + stop.x * scale + 0.5f;
        const float top = origin.y + stop.y * scale + 0.5f;
        const float bottom = origin.y + (stop.y + stop.height) * scale + 0.5f;
        // Three page units wide, but at least one pixel: at a scale of 0.2 the 0.6 is raised to 1.
        draw->AddLine(ImVec2(x, top), ImVec2(x, bottom), IM_COL32(0, 0, 0, 255), std::max(1.0f, 3.0f * scale));
    }
}

}
