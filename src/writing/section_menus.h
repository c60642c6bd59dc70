#pragma once
// The state of the section menus' popups: the Grade popup, where a grade whose values are a
// pattern is typed, and the question before a section is reset to its layout's text.

#include <string>
#include <vector>

namespace qm {

/// The Grade popup: asked for by the Edit menu's Grades items and by a click on a typed grade
/// on the page. It keeps the pupil, section and grade it was asked for.
struct GradePopupState {
    bool open = false;   // the popup opens next frame
    int pupil = -1;      // what it sets: the pupil's position in the open class,
    int section = -1;    //   the section's in the pupil's layout
    int grade = -1;      //   and the grade's in the school's list
    std::string label;   // the grade's name, shown in the prompt
    std::string value;   // the value being typed; the current value when it opens
};

/// The label of grade `index` named `name` in menus and prompts: the name without a leading
/// ";", or "Grade " and the grade's number when the name is empty.
[[nodiscard]] std::string GradeLabel(const std::string& name, int index);

/// The character of `codePoint` as UTF-8 text.
[[nodiscard]] std::string EncodeUtf8(unsigned codePoint);

/// The Insert menu's groups of characters: a name and its code points, in menu order. Made
/// once, on first use.
struct CharacterGroup {
    const char* name;
    std::vector<unsigned> codePoints;
};
[[nodiscard]] const std::vector<CharacterGroup>& CharacterGroups();

}
