#pragma once
// The pickers of a school record that the administrator's windows and the pupil form share:
// combo boxes offering the school's pictures, classes and layouts from the tables loaded at
// sign-in. Each shows the chosen record's name (the none text when the id is 0 or no record
// has it) and offers the none item first, then one item a record in table order, labelled
// with the record's name, "##" and its id so that equal names stay distinct.

#include <cstdint>

namespace qm {

class App;

/// The school's pictures of `kind` (0 picture, 1 logo, 2 signature, 3 portrait; below 0 every
/// kind); none is "(none)". True when the choice changed `pictureId`.
bool PicturePicker(const App& app, const char* label, std::int32_t* pictureId, int kind);
/// The classes not marked hidden, and the chosen one even when hidden (shown with
/// " (hidden)" while closed). True when the choice changed `classId`.
bool ClassPicker(const App& app, const char* label, std::int32_t* classId, const char* noneText);
/// The layouts not marked hidden, and the chosen one even when hidden. True when the choice
/// changed `layoutId`.
bool LayoutPicker(const App& app, const char* label, std::int32_t* layoutId, const char* noneText);

}
