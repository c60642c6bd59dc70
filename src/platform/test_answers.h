#pragma once
// The test seam of everything that waits for a person's answer (file and folder dialogs,
// questions): with QM_TEST_ANSWERS naming a file, nothing is shown, and each answer is the next
// line of that file, in the order the program asks.

#include <string>

namespace qm::platform {

/// Whether the seam is on (QM_TEST_ANSWERS names a file).
[[nodiscard]] bool TestAnswersOn();

/// The next unused line of the answers file (without its line end); false when none is left.
/// Lines are taken in order across every kind of question in this process.
[[nodiscard]] bool NextTestAnswer(std::string& answer);

}
