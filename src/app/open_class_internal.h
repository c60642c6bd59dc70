#pragma once
// Helpers shared by the program object's open-class files.

#include "app/app.h"

#include <string>

namespace qm::internal {

/// The section record of (pupil, section) when the pupil is in the class and the section in
/// the pupil's layout; null otherwise.
Section* SectionAt(App& app, int pupil, int section);
const Section* SectionAt(const App& app, int pupil, int section);

}
