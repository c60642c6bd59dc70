#pragma once
// The seventeen example scripts the program carries: they teach the script API on the
// teacher's own class. The console's Examples menu, the scripting reference and the start-up
// check of QM_CHECK_EXAMPLES read them. No ImGui, no qm::App.

#include <string>
#include <vector>

namespace qm::script {

struct ExampleScript {
    std::string title;
    std::string category;
    std::string description;
    std::string code; // Luau, four blanks an indent, ending with a line feed
};

/// The examples in their order, made once (safely from any thread) and kept for the run.
const std::vector<ExampleScript>& ExampleScripts();

}
