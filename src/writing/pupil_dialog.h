#pragma once
// The state of the pupil dialog (writing/pupil_dialog.cpp), with which a teacher adds a pupil
// to the open class or changes a pupil's details from the writing screen. Its mode and the
// short form's record are qm::App's pupilDialogMode and pupilDialogPupil, which the commands
// pupil.add and pupil.edit set.

#include "school/school_records.h"

#include <cstdint>
#include <string>

namespace qm {

struct PupilDialogState {
    legacy::Student serverForm;   // the school's pupil record the full form edits; filled
                                  // when the dialog opens
    bool noClassQuestion = false; // "No class?" opens next frame
    bool sending = false;         // the form was sent and its reply hasn't come
    std::string error;            // why the last send failed; shown in the dialog until the next
    std::uint64_t opening = 0;    // raised each time the dialog opens, so a late reply of an
                                  // earlier opening leaves a new one alone
};

}
