#pragma once
// The signature tidier's window state, kept in qm::App for the whole run (one tidier). The
// window is "Tidy a signature", drawn every frame by App::DrawSignatureTidy while it is open;
// it is opened with App::OpenSignatureTidy from the Pictures window ("Tidy..." on a stored
// picture, kind 1: the result goes back into that window's form) or for a teacher's new
// signature (kind 0: the result is sent to the school as a new Signature picture).

#include "app/host.h"
#include "writing/signature_tidier.h"

#include <cstdint>
#include <string>

namespace qm {

struct SignatureTidyState {
    bool open = false;
    bool focusRequest = false;        // brought to the front on its next draw
    int kind = 0;                     // 1 a stored picture, 0 a new signature for a teacher
    std::int32_t id = 0;              // the stored picture's id (kind 1) or the teacher's (kind 0)
    std::string name;                 // the picture's name, editable
    std::string message;              // shown in orange beside the name

    tidy::Picture received;           // the picture as received
    tidy::Picture working;            // at most 1400 pixels a side
    tidy::Picture straightened;       // the working picture turned by the angle
    tidy::Picture result;             // the signature as it is sent
    tidy::InkMapData ink;             // per pixel of the straightened picture
    tidy::Settings settings;
    tidy::Rect automatic;             // the last rebuild's automatic crop (empty without ink)

    TextureHandle preview = nullptr;  // the straightened picture in the ink colour
    TextureHandle resultTexture = nullptr;

    int hoverEdges = 0;               // tidy::Edge bits under the mouse
    int dragEdges = 0;                // the edges being dragged
    tidy::Rect dragStart;             // the crop when the drag began

    bool rebuildNeeded = false;
    bool sending = false;             // an upload is under way
};

}
