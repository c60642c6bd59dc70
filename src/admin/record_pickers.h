#pragma once
// The pickers of a school record that the administrator's windows and the pupil form share:
// combo boxes offering the school's pictures, classes, layouts and teachers from the tables loaded at
// sign-in. Each shows the chosen record's name (the none text when the id is 0 or no record
// has it) and offers the none item first, then one item a record in table order, labelled
// with the record's name, "##" and its id so that equal names stay distinct.

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

class App;

/// One record as a picker offers it.
struct PickerChoice {
    std::int32_t id = 0;
    std::string name;
    bool hidden = false;
    bool operator==(const PickerChoice&) const = default;
};

/// The records of each picker, in table order: pictures of `kind` (below 0 every kind), the
/// classes and layouts with their hidden marks, the teachers under the full name or the login.
[[nodiscard]] std::vector<PickerChoice> PictureChoices(const App& app, int kind);
[[nodiscard]] std::vector<PickerChoice> ClassChoices(const App& app);
[[nodiscard]] std::vector<PickerChoice> LayoutChoices(const App& app);
[[nodiscard]] std::vector<PickerChoice> UserChoices(const App& app);
/// The closed combo's text: the chosen record's name, with " (hidden)" for a hidden one, or
/// `noneText` when `id` is 0 or no record has it.
[[nodiscard]] std::string PickerPreview(const std::vector<PickerChoice>& choices, std::int32_t id, const char* noneText);
/// The records listed after the none item: every one not hidden, and the chosen one.
[[nodiscard]] std::vector<PickerChoice> OfferedChoices(const std::vector<PickerChoice>& choices, std::int32_t id);

/// The school's pictures of `kind` (0 picture, 1 logo, 2 signature, 3 portrait; below 0 every
/// kind); none is "(none)". True when the choice changed `pictureId`.
bool PicturePicker(const App& app, const char* label, std::int32_t* pictureId, int kind);
/// The classes not marked hidden, and the chosen one even when hidden (shown with
/// " (hidden)" while closed). True when the choice changed `classId`.
bool ClassPicker(const App& app, const char* label, std::int32_t* classId, const char* noneText);
/// The layouts not marked hidden, and the chosen one even when hidden. True when the choice
/// changed `layoutId`.
bool LayoutPicker(const App& app, const char* label, std::int32_t* layoutId, const char* noneText);
/// Every teacher, under the full name or, without one, the login; none is "(none)". True when
/// the choice changed `userId`.
bool UserPicker(const App& app, const char* label, std::int32_t* userId);

}
