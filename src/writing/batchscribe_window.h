#pragma once
// The BatchScribe window's small helpers (the window itself is App::DrawBatchScribe,
// writing/batchscribe_window.cpp).

#include <string>

namespace qm {

/// A small button (no vertical frame padding, its text on the line's baseline) with `tooltip`
/// (may be null) after the tooltip delay. The first of a row (`first` set; the call clears
/// it) starts a new line; each next one stays on the line of the one before when it fits
/// left of the right edge of the content region, else it starts a new line. True when
/// clicked.
bool ChoiceButton(bool& first, const char* label, const char* tooltip);

/// The write button's label for `chosen` pupils: "Write for 3 pupils###gwwrite", one pupil
/// without the "s".
[[nodiscard]] std::string BatchScribeWriteLabel(int chosen);

}
