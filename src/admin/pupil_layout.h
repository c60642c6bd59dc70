#pragma once
// What the pupils list's layout change works out from the school's tables: the words for the
// chosen pupils, the layouts each submenu offers and the confirmation's question. Pure logic:
// no ImGui, no qm::App.

#include "school/school_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// "this pupil" for one pupil, else the number and " pupils".
[[nodiscard]] std::string ChosenPupilsWords(size_t count);

/// One layout item of the pupils list's submenus: its label (the name, "  (hidden)" after a
/// hidden one's in a past report set, then "##" and the id) and the layout.
struct LayoutMenuItem {
    std::string label;
    std::int32_t layout = 0;
    std::string name;          // the layout's name, for the question
};

/// The school's layouts in table order as the submenu offers them: every one in a past
/// report set (`past`), else those that aren't hidden.
[[nodiscard]] std::vector<LayoutMenuItem> LayoutMenuItems(const std::vector<legacy::Profile>& profiles, bool past);

/// The confirmation's question for `count` pupils: in a past report set "Set the report of
/// <pupils> in <set> to the <layout> layout?", else "Set <pupils> to <layout> layout?".
/// `layoutName` is the quoted name or "their class's".
[[nodiscard]] std::string LayoutChangeQuestion(size_t count, std::string_view layoutName, bool past,
    std::string_view reportSetName);

}
