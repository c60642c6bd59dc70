#pragma once
// Undo steps kept on this computer so that a change can be taken back after a restart: one
// sealed file, undo.dat, per sign-in holds them as one compact JSON array, oldest first. Pure
// logic here; the file and the undo history are handled by qm::App (text/kept_undo_app.cpp).

#include <cstdint>
#include <string>
#include <vector>

namespace qm::history {

/// One kept change of a section's text.
struct UndoStep {
    std::int64_t time = 0;     // seconds since 1970 UTC
    std::int32_t report = 0;   // the open class's report set id
    std::int32_t student = 0;  // the pupil's school id
    std::int32_t subject = 0;  // the subject of the section's entry in the pupil's layout
    std::string before;
    std::string after;
};

/// The compact JSON array of the steps, in list order.
[[nodiscard]] std::string WriteUndoSteps(const std::vector<UndoStep>& steps);
/// Reads undo.dat's text; no steps unless it is a JSON array.
[[nodiscard]] std::vector<UndoStep> ReadUndoSteps(const std::string& text);
/// The unbroken run of one section's steps that ends in its present text, oldest first.
[[nodiscard]] std::vector<UndoStep> UndoChain(const std::vector<UndoStep>& steps, std::int32_t report,
    std::int32_t student, std::int32_t subject, const std::string& presentText);

}
