#pragma once
// Who and what a change of a section is for, kept by whatever acts on the
// section later (undo steps, an AI answer): the positions it had, the pupil's
// school id (or names, in a school without ids) and the section's subject and
// title, by which it is found again after the pupil list changed.

#include <cstdint>
#include <string>

namespace qm {

class App;

namespace internal {

struct SectionTarget {
    int pupil = -1;
    int section = -1;
    std::int32_t pupilId = 0;
    std::string forename;
    std::string surname;
    std::int32_t subject = 0;
    std::string title;
};

/// The target of (pupil, section), which must exist in the open class.
[[nodiscard]] SectionTarget MakeTarget(const App& app, int pupil, int section);

/// Finds the target in the open class as it is now: its pupil by position when
/// that is still the same pupil, else by id; its section by position when it
/// still has the same subject and title, else the first that has. False when
/// either is gone (`pupil` is set when only the section is).
[[nodiscard]] bool FindTarget(const App& app, const SectionTarget& target, int& pupil, int& section);

} // namespace internal

} // namespace qm
