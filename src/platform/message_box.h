#pragma once
// Message boxes and yes/no questions outside the user interface (before the window exists, or
// when it couldn't start): zenity when it is installed and a display is there, else the text
// on standard error.
//
// Test seam: with QM_TEST_ANSWERS naming a file, nothing is shown to a person. Each box writes
// its caption and text to standard error, and each question takes the next line of the file
// as its answer ("yes" for yes, anything else or no line left for no).

#include <string_view>

namespace qm::platform {

enum class MessageIcon {
    Error,
    Warning,
    Information,
};

/// Shows `text` with `caption` and waits until the person closes the box.
void ShowMessageBox(std::string_view caption, std::string_view text, MessageIcon icon = MessageIcon::Error);

/// Asks a yes/no question; true for yes. Without a way to ask, the answer is no.
[[nodiscard]] bool AskQuestion(std::string_view caption, std::string_view text);

}
