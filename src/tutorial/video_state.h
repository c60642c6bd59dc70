#pragma once
// The state of making a tutorial video, as the rest of the program honours it: while a video
// is being made the tutorial bar isn't drawn, the caption box only when the captions go into
// the picture, and the pointer and click rings only when the video shows them.
//
// FIXME: the rest of the video state (the writer, its phases and cards, the placed sounds, the
// caption and chapter tracks) and the start and finish of a video come with making videos.

#include <string>

namespace qm {

struct VideoState {
    bool making = false;             // a video is being made
    std::string captions = "both";   // "both", "burn" (in the picture), "file" or "none"
    bool pointer = true;             // the pointer and click rings are drawn in the picture
};

}
