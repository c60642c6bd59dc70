// The typing overlay of the layout preview, once a frame: the target checked, the mouse and
// the keys read, a changed text stored in the draft's item (the preview lays it out again on
// the next frame), else the text areas, the selection and the caret drawn over the pages.
//
// The keys: while the overlay reads them, the UI library's keyboard navigation is switched off
// for the next frame's start (where it reads them), and turned on again by the frame after
// it, as for the writing screen's section editor; so arrows, Home, End and Enter move the
// caret and never the window's focus or scroll. The program's Ctrl+Z and Ctrl+Y leave the
// keys to the typing's own undo (PreviewTypingHoldsKeys).

#include "design/preview_typing.h"

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/theme.h"
#include "app/ui_helpers.h"
#include "design/edit_fields.h"
#include "text/markup.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

constexpr double kBlinkPeriod = 1.06; // the caret is shown for the first 0.6 s of each period
constexpr double kBlinkShown = 0.6;

ImU32 Accent(int alpha)
{
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(ui::accentColour[0], ui::accentColour[1], ui::accentColour[2], float(alpha) / 255.0f));
}

// The typing target still holds: the item exists and is the current one, the part is one of
// the preview's and is the item's, and the field is the item's own text for that part.
bool TargetHolds(App& app, const std::vector<page::Part>& parts)
{
    const LayoutDraft& draft = app.layoutDraft;
    const int item = draft.typingItem;
    const int part = draft.typingPart;
    if (item < 0 || size_t(item) >= draft.Items().size() || item != draft.currentItem)
        return false;
    if (part < 0 || size_t(part) >= parts.size())
        return false;
    if (draft.typingField < 0 || app.OwnTextField(item, parts[size_t(part)].kind) != draft.typingField)
        return false;
    const std::vector<int>& partItems = app.PreviewPartItems(parts.size());
    return size_t(part) < partItems.size() && partItems[size_t(part)] == item;
}

}

void DrawTypingPreview(App& app, const page::Document& document, const std::vector<ImVec2>& pageOrigins, float scale,
    const std::vector<page::Part>& parts)
{
    LayoutDraft& draft = app.layoutDraft;
    if (draft.typingItem < 0)
        return;
    if (!TargetHolds(app, parts)) {
        app.EndPreviewTyping();
        return;
    }
    layout::Entry& item = draft.Items()[size_t(draft.typingItem)];
    const int field = draft.typingField;

    // Names and pronouns typed are made tags only while a pupil is current.
    const bool pupilCurrent = app.currentPupil >= 0 && app.currentPupil < app.openClass.PupilCount();
    const Pupil* pupil = pupilCurrent ? &app.openClass.pupils[size_t(app.currentPupil)] : nullptr;
    const MarkupContext context = pupilCurrent ? app.MarkupContextFor(app.currentPupil, -1) : MarkupContext {};

    const std::vector<TypingArea> areas = TypingAreas(document, pageOrigins, scale, draft.typingPart);
    if (areas.empty())
        return;
    const std::string fieldText = item.Text(field);
    page::Metrics& metrics = app.pageFonts;

    const double now = SteadySeconds();
    PreviewTyping typing(draft, WithoutCarriageReturns(fieldText), context, pupil, now);
    typing.lines.stops = TypingCaretStops(areas, scale, fieldText, metrics);
    ImGuiIO& io = ImGui::GetIO();

    // The mouse: a click from the preview puts the caret under it; dragging selects.
    if (draft.placeCaret) {
        draft.placeCaret = false;
        const size_t offset = CaretAtPoint(typing.lines.stops, io.MousePos);
        typing.Click(offset, io.KeyShift);
        if (io.MouseDoubleClicked[ImGuiMouseButton_Left])
            typing.SelectWordAt(draft.caret);
    } else if (draft.mouseSelecting) {
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left))
            draft.caret = CaretAtPoint(typing.lines.stops, io.MousePos);
        else
            draft.mouseSelecting = false;
    }

    // The keys, while the layout editor (or a window inside it) has the focus.
    const bool readKeys = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ui::ControlActive();
    if (readKeys) {
        draft.typingKeysFrame = ImGui::GetFrameCount();
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
        const bool ctrl = io.KeyCtrl;
        const bool shift = io.KeyShift;
        using ui::Key;
        auto pressed = [](Key key) { return ui::IsKeyPressed(key, true); };

        if (const std::string typed = ui::TakeTypedCharacters(); !typed.empty())
            typing.Type(typed);
        if (pressed(Key::Enter) || pressed(Key::KeypadEnter))
            typing.Type("\n");
        if (pressed(Key::Backspace))
            typing.Backspace(ctrl);
        if (pressed(Key::Delete))
            typing.Delete();
        if (pressed(Key::LeftArrow))
            typing.Left(ctrl, shift);
        if (pressed(Key::RightArrow))
            typing.Right(ctrl, shift);
        if (pressed(Key::UpArrow))
            typing.UpDown(true, shift);
        if (pressed(Key::DownArrow))
            typing.UpDown(false, shift);
        if (pressed(Key::Home))
            typing.Home(ctrl, shift);
        if (pressed(Key::End))
            typing.End(ctrl, shift);
        if (ctrl) {
            if (pressed(Key::A))
                typing.SelectAll();
            const bool copy = pressed(Key::C);
            const bool cut = pressed(Key::X);
            if ((copy || cut) && typing.HasSelection()) {
                app.edit.lastCopiedMarkup = typing.SelectedText();
                app.edit.lastCopiedText = markup::ExpandText(app.edit.lastCopiedMarkup, context);
                ImGui::SetClipboardText(app.edit.lastCopiedText.c_str());
                if (cut)
                    typing.DeleteSelection();
            }
            if (pressed(Key::V)) {
                const char* clipboard = ImGui::GetClipboardText();
                const std::string pasted = clipboard
                    ? PastedText(clipboard, app.edit.lastCopiedMarkup, app.edit.lastCopiedText)
                    : std::string();
                if (!pasted.empty())
                    typing.Insert(pasted);
            }
            if (pressed(Key::B))
                typing.Wrap("[b]", "[/b]");
            if (pressed(Key::I))
                typing.Wrap("[i]", "[/i]");
            if (pressed(Key::U))
                typing.Wrap("[u]", "[/u]");
            if (pressed(Key::Z) && !shift)
                typing.Undo();
            if (pressed(Key::Y) || (pressed(Key::Z) && shift))
                typing.Redo();
        }
        if (pressed(Key::Escape)) {
            // What was typed in this frame before Escape is kept.
            if (typing.changed)
                item.SetEncoded(field, WithCarriageReturns(typing.text));
            app.EndPreviewTyping();
            return;
        }
        const CaretStop& stop = typing.Stop();
        ui::SetPlatformImeData(true, ImVec2(stop.x, stop.y), stop.height);
    }

    // A changed text goes into the draft; the preview shows it on the next frame.
    if (typing.changed) {
        item.SetEncoded(field, WithCarriageReturns(typing.text));
        return;
    }

    // The text areas, the selection and the caret.
    const float d = app.host ? app.host->DpiScale() : 1.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (const TypingArea& area : areas)
        draw->AddRect(ImVec2(area.min.x - 2 * d, area.min.y - 2 * d), ImVec2(area.max.x + 2 * d, area.max.y + 2 * d),
            Accent(0xC0), 2 * d, 0, 1.5f * d);
    const std::string& shown = typing.text;
    if (typing.HasSelection()) {
        const size_t selectionStart = typing.SelectionStart();
        const size_t selectionEnd = typing.SelectionEnd();
        for (const TypingArea& area : areas) {
            for (const page::Span& span : area.box->spans) {
                if (span.lineBreak)
                    continue;
                const size_t from = OffsetWithoutCarriageReturns(fieldText, span.sourceStart);
                const size_t to = std::max(from, OffsetWithoutCarriageReturns(fieldText, span.sourceEnd));
                if (!(from < selectionEnd && to > selectionStart))
                    continue;
                float left = span.x;
                float right = span.x + span.width;
                const bool oneForOne = to <= shown.size() && to - from == span.text.size()
                    && shown.compare(from, to - from, span.text) == 0;
                if (!span.atomic && !span.filler && oneForOne) {
                    const size_t a = std::clamp(selectionStart, from, to) - from;
                    const size_t b = std::clamp(selectionEnd, from, to) - from;
                    left = span.x + (a ? metrics.MeasureText(span.font, span.text.data(), a) * span.scale : 0.0f);
                    right = span.x + (b ? metrics.MeasureText(span.font, span.text.data(), b) * span.scale : 0.0f);
                }
                draw->AddRectFilled(ImVec2(area.origin.x + scale * left, area.origin.y + scale * span.y),
                    ImVec2(area.origin.x + scale * right, area.origin.y + scale * (span.y + span.height)), Accent(0x50));
            }
        }
    }
    if (std::fmod(now - draft.blinkStart, kBlinkPeriod) < kBlinkShown) {
        const CaretStop& stop = typing.Stop();
        draw->AddLine(ImVec2(stop.x + 0.5f, stop.y + 0.5f), ImVec2(stop.x + 0.5f, stop.y + stop.height + 0.5f),
            IM_COL32(0, 0, 0, 255), std::max(1.0f, 3.0f * scale));
    }
}

}
