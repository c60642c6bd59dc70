#pragma once
// Undo steps kept on this computer so that a change can be taken back after a restart.

#include <cstdint>
#include <string>

namespace qm {

struct KeptUndoStep {
    std::int64_t time = 0;     // seconds since 1970
    std::int32_t reportSet = 0;
    std::int32_t pupil = 0;    // the pupil's school id
    std::int32_t subject = 0;  // the section's subject number
    std::string oldText;
    std::string newText;
};

}
