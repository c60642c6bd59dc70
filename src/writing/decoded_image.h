#pragma once
// A decoded picture: what the school's pictures, icons and scanned pages become before they
// are drawn, measured for layout or rendered. Immutable once made, so the output job may share
// it with the UI thread. Pure data: no ImGui, no qm::App.

#include <cstdint>
#include <vector>

namespace qm::render {

/// A picture as 8-bit red, green, blue and alpha, rows top to bottom.
struct Image {
    int width = 0;              // pixels
    int height = 0;             // pixels
    std::vector<uint8_t> rgba;  // width x height x 4 bytes
};

}
