#pragma once
// The pieces of the Layouts window that need no window: the count of a layout's sections, its
// paper, which layouts nothing uses (what Tidy hides), and which of them a delete has to leave
// alone. The window itself is App::DrawLayoutsWindow (design/layouts_window.cpp); the requests
// are in design/layout_saving.cpp.

#include "school/school_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

class App;
struct LayoutRowTexts;

/// The number of items of a layout's section list (the simple form's box-style digit left
/// out); 0 when nothing but blanks is left.
[[nodiscard]] int LayoutSectionCount(const legacy::Profile& layout);

/// The paper column: "A4, portrait". `schoolPaper` is the school's paper; an advanced layout
/// whose own page settings name a paper uses that one. Either goes through page::FindPaper.
[[nodiscard]] std::string LayoutPaperText(const legacy::Profile& layout, const std::string& schoolPaper);

/// True when class `form` has layout `id` for any of its three terms.
[[nodiscard]] bool ClassUsesLayout(const legacy::Form& form, std::int32_t id);

/// The ids of the layouts, in list order, that Tidy hides: not hidden, and used by no class
/// that isn't hidden and by no pupil in a class as their own layout. Reports aren't looked at.
[[nodiscard]] std::vector<std::int32_t> UnusedLayouts(const legacy::SchoolRecord& school);

/// What "Tidy layouts?" says with `count` layouts to hide.
[[nodiscard]] std::string TidyQuestionText(size_t count);

/// True for the messages of layout-file imports and exports ("Imported", "Replaced",
/// "Exported" ...), which the window shows in the normal colour; every other message is red.
[[nodiscard]] bool IsLayoutFileNews(const std::string& message);

/// The last layout of the list with that id; null when none has it.
[[nodiscard]] const legacy::Profile* FindLayout(const std::vector<legacy::Profile>& layouts, std::int32_t id);

/// A layout's name as the school server keeps it: "!" before it when hidden.
[[nodiscard]] std::string MarkedLayoutName(const std::string& name, bool hidden);

/// The Layouts window's table texts of every layout of the school's list, in list order, kept
/// in the window's state and worked out again only when the school's tables (their generation)
/// or the school's paper have changed.
[[nodiscard]] const std::vector<LayoutRowTexts>& LayoutRows(App& app);

}
