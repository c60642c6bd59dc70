#pragma once
// The square icon buttons of the panes' and the report's toolbars, and the thin separator
// between groups of them.

#include <string_view>

namespace qm {

/// A square button of `size` pixels under `id` showing the icon `icon`: a rounded background
/// while hovered (or while `active`), the icon inset by 0.12 of the size, faded when disabled.
/// A non-empty `tooltip` shows on hover, also while disabled. True only when clicked while
/// `enabled`.
bool IconButton(const char* id, std::string_view icon, const char* tooltip, float size, bool enabled = true,
    bool active = false);

/// A vertical line between icon buttons in a row `height` pixels high, on a 6-pixel spacer.
void ToolbarSeparator(float height);

}
