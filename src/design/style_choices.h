#pragma once
// The choices of the fonts, colours and page settings window: its font rows, the families and
// sizes it offers, the bullets, the translations of subject titles, how a paper is named in
// its list, the limits it holds values to, and setting a style back to the defaults or the
// school's. Pure logic: no ImGui, no qm::App.

#include "page/style.h"

#include <array>
#include <cstdint>
#include <string>

namespace qm::style {

/// One row of the Fonts tab: what the font is used for and its slot in page::Style::fonts.
struct FontRow {
    const char* label;
    int slot;
};

/// The Fonts tab's rows, in the order they are shown.
inline constexpr std::array<FontRow, page::kFontSlotCount> kFontRows = { {
    { "Report", page::kReportFont },
    { "Title", page::kTitleFont },
    { "Sub title", page::kSubTitleFont },
    { "Pre text", page::kPreTextFont },
    { "Post text", page::kPostTextFont },
    { "Header", page::kHeaderFont },
    { "Footer", page::kFooterFont },
    { "Grid headings", page::kGridHeadingFont },
    { "Grid text", page::kGridTextFont },
    { "Grades", page::kGradesFont },
    { "Signature", page::kSignatureFont },
    { "Commands", page::kCommandFont },
    { "Ruler", page::kRulerFont },
    { "Custom 0", page::kCustomFont0 + 0 },
    { "Custom 1", page::kCustomFont0 + 1 },
    { "Custom 2", page::kCustomFont0 + 2 },
    { "Custom 3", page::kCustomFont0 + 3 },
    { "Custom 4", page::kCustomFont0 + 4 },
    { "Custom 5", page::kCustomFont0 + 5 },
    { "Custom 6", page::kCustomFont0 + 6 },
    { "Custom 7", page::kCustomFont0 + 7 },
    { "Custom 8", page::kCustomFont0 + 8 },
    { "Custom 9", page::kCustomFont0 + 9 },
} };

/// The families the family list offers; any other can be typed.
inline constexpr std::array<const char*, 16> kFontFamilies = {
    "Arial", "Calibri", "Cambria", "Candara", "Century Gothic", "Comic Sans MS", "Consolas", "Courier New",
    "Georgia", "Gill Sans MT", "Lucida Handwriting", "Segoe UI", "Tahoma", "Times New Roman", "Trebuchet MS",
    "Verdana",
};

/// The sizes the size list offers, in points.
inline constexpr std::array<float, 23> kFontSizes = {
    6, 7, 8, 9, 10, 10.5f, 11, 12, 13, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 40, 48, 60, 72,
};

/// The smallest and largest font size the window lets a font have, in points.
inline constexpr float kLeastWindowFontSize = 4;
inline constexpr float kMostWindowFontSize = 96;

/// The names of the bullets 0 to 15.
inline constexpr std::array<const char*, 16> kBulletNames = {
    "Black large", "Black medium", "Black small", "Blue large", "Blue medium", "Blue small", "Red large",
    "Red medium", "Red small", "Green large", "Green medium", "Green small", "Black star", "Blue star",
    "Red star", "Green star",
};

/// The translations of subject titles, by the value of "translate".
inline constexpr std::array<const char*, 4> kTranslateNames = {
    "As written (English)", "Welsh", "English / Welsh", "Welsh / English",
};

/// What the window shows in place of its settings, and Save answers, for anyone but the
/// school's administrator.
inline constexpr const char* kNotAdministratorText =
    "Only the school's administrator can change these, while signed in to the school.";

/// The window's title: the school's, or that of the layout `layoutName` ("being made" when it
/// has no name yet).
[[nodiscard]] std::string WindowTitle(bool layout, const std::string& layoutName);

/// A size typed or chosen for a font, held between the window's least and most.
[[nodiscard]] float HeldFontSize(float size);

/// True when a size of the list stands for `size` (within 0.01 of it).
[[nodiscard]] bool SameFontSize(float listed, float size);

/// The bullet the list shows for a stored value: the nearest of 0 to 15.
[[nodiscard]] int ShownBullet(std::int32_t bullet);

/// The translation the list shows for a stored value: the nearest of 0 to 3.
[[nodiscard]] int ShownTranslation(std::int32_t translate);

/// The value "assessment" takes when its box is ticked: the school's own value when that is 2
/// or more (a kind of margin tag the school chose), else 1.
[[nodiscard]] std::int32_t TickedAssessment(std::int32_t schoolValue);

/// How the paper list names a paper: "Letter  (215 x 279 mm)", whole millimetres cut down.
[[nodiscard]] std::string PaperLabel(const page::Paper& paper);

/// What the Defaults and School's buttons set back.
enum class ResetScope {
    Fonts,    // the 23 fonts only (the Fonts tab)
    Everything, // every setting, fonts included; the style's grades are kept
};

/// Sets `edited` back to `from` within `scope`.
void ResetStyle(page::Style& edited, const page::Style& from, ResetScope scope);

}
