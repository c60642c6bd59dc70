#pragma once
// The demonstration school the program carries in its code: a school header and one open
// class with its layout, pupils and sections. Every run builds the same data.
// Pure data: no ImGui, no qm::App.

#include "school/class_data.h"

namespace qm::demo {

/// The demonstration school's header.
SchoolInfo MakeSchool();

/// The demonstration school's open class, "Year 4 Oak".
ClassData MakeClassData();

}
