#pragma once
// The one way numbers are written where scripts and command settings show them.

#include <string>

namespace qm::script {

// A whole value below 1e15 in size is written without decimals ("2", "-1000000000");
// every other value with 17 significant digits, which reads back to the same double.
// Independent of the global locale.
std::string NumberText(double value);

}
