#pragma once
// Registering one pupil's report pictures in a font library before that report is laid out or
// rendered, so that layout knows their sizes and places. Pure logic: no ImGui, no qm::App.

#include "page/font_library.h"
#include "school/class_data.h"
#include "writing/decoded_image.h"

#include <cstdint>
#include <functional>

namespace qm {

/// The decoded picture of a picture id, or null when it isn't there (not downloaded yet, or
/// one that couldn't be decoded).
using PictureLookup = std::function<const render::Image*(std::int32_t id)>;

/// Empties the library's picture sizes and offsets, then registers every picture of pupil
/// `pupil`'s report that resolves to an id of 1 or more and that `lookup` gives: the logo,
/// portrait, head's, deputy's and teachers' signatures, class photo and the school's named
/// pictures ("image:" and the name). A picture's size is its pixel size plus its record's
/// resize values, its offset the record's offset values.
void CollectReportPictures(render::FontLibrary& library, const ClassData& data, int pupil, const PictureLookup& lookup);

}
