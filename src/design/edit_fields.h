#pragma once
// The small editing controls of the layout windows: the multi-line text field of a layout item
// with its templates, the whole-number field, the box-style picker and the colour field, the
// guard that asks before a template replaces text, and the text helpers they share. Each
// control edits one field of a qm::layout::Entry in place and says whether it changed it; the
// item settings, the grid and custom-surface designers and the page settings window all use
// them. UI thread only, inside the drawing of a window.

#include "design/layout_draft.h"
#include "page/layout_entries.h"
#include "school/school_records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// One of the texts a text field offers to load: its name in the list and its text (line
/// breaks CR LF).
struct LayoutTemplate {
    const char* name;
    std::string text;
};

/// The templates every text field that allows them offers, in the order of the list (16).
[[nodiscard]] const std::vector<LayoutTemplate>& LayoutTemplates();

/// `text` with every CR removed.
[[nodiscard]] std::string WithoutCarriageReturns(std::string_view text);

/// The lines of `text`: CRs removed, cut at every LF, empty lines at the end dropped (an empty
/// text has none).
[[nodiscard]] std::vector<std::string> TextLines(std::string_view text);

/// What a text box's edited text is stored as: CRs dropped, then every LF made CR LF.
[[nodiscard]] std::string WithCarriageReturns(std::string_view text);

/// Runs `action` now when `ask` is false. Otherwise keeps it as the pending template action
/// (dropping one kept before, unrun) and sets the flag that makes the layout editor ask "Load
/// the template?" in the next frame.
void AskBeforeReplacing(PendingTemplate& pending, bool ask, std::function<void()> action);

/// A multi-line text field on text field `index` of `item`: the label as text, with
/// `templates` a "Load a template..." drop-down at the right of the line, then a box as wide
/// as the pane and `height` pixels high. What is typed is stored base64url-encoded with its
/// line breaks as CR LF. A template goes in at once when the field is empty, else through
/// `pending` after "Load the template?". True when the field was changed this frame.
bool TextField(PendingTemplate& pending, const char* label, layout::Entry& item, int index, float height, bool templates);

/// The height of a text box of `lines` single heights (1 single, 2 double): four times the
/// font size plus twice the vertical frame padding, times `lines`.
[[nodiscard]] float TextBoxHeight(int lines);

/// A whole-number field `width` pixels wide on field `index` of `item`, with `tooltip` (null
/// or empty for none) while hovered, greyed or not. Values are not limited. True when edited.
bool IntField(const char* label, layout::Entry& item, int index, float width, const char* tooltip);

/// "Box:" with the choices "None", "Square" and "Round" on field 1 of `item` (read limited to
/// 0-2). True when a choice was made.
bool BoxPicker(layout::Entry& item);

/// A colour swatch with a picker (no alpha, no number fields) on `colour` (0xRRGGBB, as the
/// page style and grid definitions hold colours). True when it was changed.
bool ColourField(const char* label, std::uint32_t& colour);

/// The 0xRRGGBB of three channels from 0 to 1: each limited to 0-1, times 255, rounded half up.
[[nodiscard]] std::uint32_t ColourFromChannels(float red, float green, float blue);

/// One entry of the subject picker: the subject's id and the text it shows.
struct SubjectChoice {
    std::int32_t id = 0;
    std::string text;
};

/// The subject picker's entries: the school's subjects in list order but for hidden ones (a
/// name beginning with "!"), each shown by its name, followed by "  (" bank ")" when its
/// statement bank has a name that isn't the subject's own in other letter case.
[[nodiscard]] std::vector<SubjectChoice> SubjectChoices(const std::vector<legacy::Subject>& subjects);

}
