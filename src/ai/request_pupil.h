#pragma once
// Finding again the pupil an AI request was made for, whose answer may come after the pupil list
// has changed. Shared by the whole report and BatchScribe's versions.

#include "school/class_data.h"

#include <cstdint>

namespace qm::ai {

/// The position now of the pupil that was at `position` with school id `id` when the request
/// was made: that position while the same id is still there, else wherever that id is now; -1
/// when the pupil is gone. An id of 0 names no one (the demonstration school's pupils have none),
/// so such a pupil is found only where it was.
[[nodiscard]] inline int RequestPupilNow(const ClassData& data, int position, std::int32_t id)
{
    const int count = data.PupilCount();
    if (position >= 0 && position < count && data.pupils[size_t(position)].id == id)
        return position;
    if (id == 0)
        return -1;
    for (int p = 0; p < count; ++p) {
        if (data.pupils[size_t(p)].id == id)
            return p;
    }
    return -1;
}

}
