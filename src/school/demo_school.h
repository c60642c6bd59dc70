#pragma once
// The demonstration school the program carries in its code: a school header, one open class
// with its layout, pupils and sections, and four sample statement banks, so that there is
// always a school to show and teachers can try the program without a school server. Every
// call builds the same data anew; nothing is kept and nothing is random.
// Pure data: no ImGui, no qm::App.

#include "school/class_data.h"

#include <string>
#include <utility>
#include <vector>

namespace qm::demo {

/// The demonstration school's header.
SchoolInfo MakeSchool();

/// The demonstration school's open class, "Year 4 Oak": 24 pupils, seven sections each, on
/// the class's own layout "KS2 Summer".
ClassData MakeClassData();

/// The open class as it stands in one of the demonstration school's past report sets,
/// `reportSetName`: the same pupils and layout, every written section empty (the demonstration
/// keeps no texts from past terms) and grids blank, all read-only.
ClassData MakePastClassData(const std::string& reportSetName);

/// The sample statement banks, as (bank name, bank text) pairs in the bank file format: lines
/// of a kind letter, a tab and a text, each ended by a line feed. Used when this computer has
/// no bank files.
std::vector<std::pair<std::string, std::string>> SampleBanks();

}
