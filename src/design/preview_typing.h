#pragma once
// Typing a layout's own texts (a report's starting text, a subject's pre and post texts)
// straight into the layout preview: the caret stops made from the typed part's laid-out runs
// on the screen, the caret under the mouse, and the edits of the typed text with their own
// undo history. The caret moves over the same display units as on the writing screen (a tag
// is one unit), so the movement and deleting rules are EditLines'.
//
// PreviewTyping and the stops are pure logic over the draft's typing state and a text measure;
// DrawTypingPreview (preview_typing_overlay.cpp) reads the mouse and the keys and draws. While
// it holds the keys, the UI library's keyboard navigation is off and the program's Ctrl+Z and
// Ctrl+Y leave them to the typing's own undo.

#include "design/layout_draft.h"
#include "page/metrics.h"
#include "page/page_layout.h"
#include "page/page_part.h"
#include "school/class_data.h"
#include "text/markup_context.h"
#include "text/typed_names.h"
#include "writing/edit_lines.h"

#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class App;

/// Seconds without a change after which the next change of the typed text starts a new undo step.
inline constexpr double kTypingStepPause = 1.0;

/// One region of the typed part as it stands on the screen.
struct TypingArea {
    ImVec2 min;                     // the text area: text left and top
    ImVec2 max;                     //   text right and top + height
    const page::Box* box = nullptr; // the region, with its runs in page units
    ImVec2 origin;                  // its page's top-left corner on the screen
};

/// The visible regions of part `part` (not hidden, of some height), over the pages in order.
[[nodiscard]] std::vector<TypingArea> TypingAreas(const page::Document& document,
    const std::vector<ImVec2>& pageOrigins, float scale, int part);

/// The caret stops of the typed text over `areas`, on the screen and sorted by offset (equal
/// offsets keep their order). `fieldText` is the field's text as page layout got it, CRs
/// included; the runs' source offsets count its bytes, the stops count the bytes of the same
/// text without its CRs. An empty text gets one stop at the start of the first region's first
/// line; no stops at all when there is no region.
[[nodiscard]] std::vector<CaretStop> TypingCaretStops(const std::vector<TypingArea>& areas, float scale,
    std::string_view fieldText, page::Metrics& metrics);

/// A source offset of the text with CRs as an offset of the text without them.
[[nodiscard]] size_t OffsetWithoutCarriageReturns(std::string_view fieldText, std::uint64_t offset);

/// The offset of the caret stop nearest to a screen point: the line whose vertical extent is
/// nearest to its y (0 inside it, the first such line on a tie), then the stop on it nearest to
/// its x (the first on a tie). 0 without stops.
[[nodiscard]] size_t CaretAtPoint(const std::vector<CaretStop>& stops, ImVec2 point);

/// The typed text of one frame and the edits made to it, working on the draft's typing state
/// (caret, anchor, preferred x, blink start, last edit time, typing undo and redo).
class PreviewTyping {
public:
    /// `text` is the typed text without CRs; `pupil` the current pupil, or null, which turns
    /// the typing conversion of names and pronouns off; `now` the program's clock.
    PreviewTyping(LayoutDraft& draft, std::string text, const MarkupContext& context, const Pupil* pupil, double now);

    LayoutDraft& draft;
    std::string text;
    bool changed = false;        // the text was changed; it is stored at the end of the frame
    EditLines lines;             // the stops (set by the caller) and the text's display units

    [[nodiscard]] bool HasSelection() const { return draft.caret != draft.anchor; }
    [[nodiscard]] size_t SelectionStart() const { return std::min(draft.caret, draft.anchor); }
    [[nodiscard]] size_t SelectionEnd() const { return std::max(draft.caret, draft.anchor); }
    [[nodiscard]] std::string SelectedText() const;
    /// The display units of the current text, made again after a change.
    const std::vector<markup::Span>& Units();

    /// Replaces bytes `from` to `to` (each at most the text's length) by `insert`, recording
    /// an undo step first unless the last change was less than a second ago; caret and anchor
    /// go to the end of the inserted text.
    void Replace(size_t from, size_t to, std::string_view insert);
    /// Types `typed`: deletes the selection, then puts in each character, turning the word
    /// before a word-ending character into a name or pronoun tag when that is on.
    void Type(std::string_view typed);
    /// Puts `insert` in place of the selection, unconverted (a paste).
    void Insert(std::string_view insert);
    /// Puts `open` and `close` round the selection, which stays selected; nothing without one.
    void Wrap(std::string_view open, std::string_view close);
    void DeleteSelection();

    /// The keys, with the rules of the writing screen's caret.
    void Backspace(bool ctrl);
    void Delete();
    void Left(bool ctrl, bool shift);
    void Right(bool ctrl, bool shift);
    /// Up and Down move by a line of stops; nothing on the first (last) line.
    void UpDown(bool up, bool shift);
    void Home(bool ctrl, bool shift);
    void End(bool ctrl, bool shift);
    void SelectAll();
    /// Ctrl+Z and Ctrl+Y; false when there is nothing to take back or do again.
    bool Undo();
    bool Redo();

    /// A click: the caret to `offset`, the anchor too without `shift`.
    void Click(size_t offset, bool shift);
    /// A double click: the word (and tags) round `offset` selected.
    void SelectWordAt(size_t offset);

    /// The stop the caret is drawn at; the stops must not be empty.
    [[nodiscard]] const CaretStop& Stop() const { return lines.CaretStopFor(draft.caret); }

private:
    void MoveTo(size_t offset, bool shift);
    /// Undo and redo: the last step of `from` becomes the text and caret, and what they were
    /// goes onto `to`; false when `from` is empty.
    bool StepOver(std::vector<PreviewTypingStep>& from, std::vector<PreviewTypingStep>& to);

    const MarkupContext& context_;
    const Pupil* pupil_;
    double now_;
    std::string unitsText_;
    bool unitsMade_ = false;
};

/// What a paste of the system clipboard's `clipboard` text puts in: the text without CRs, or
/// the remembered `markup` of the last copy when the text reads exactly as its `plain` text
/// (the program's markup clipboard memory, shared with the writing screen's section editor).
[[nodiscard]] std::string PastedText(std::string_view clipboard, std::string_view markup, std::string_view plain);

/// The typing overlay of the layout preview, run by the layout editor's preview overlay after
/// App::HandlePreviewClick: checks the typing target, puts the caret under a click, reads the
/// keys while the layout editor has the focus, stores a changed text in the draft and draws
/// the text areas' frames, the selection and the caret.
void DrawTypingPreview(App& app, const page::Document& document, const std::vector<ImVec2>& pageOrigins, float scale,
    const std::vector<page::Part>& parts);

/// The preview typing took the keys in the last frame it was drawn (the program's Ctrl+Z and
/// Ctrl+Y leave them to it).
[[nodiscard]] bool PreviewTypingHoldsKeys(const App& app);

}
