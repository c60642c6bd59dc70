#pragma once
// The picture cache: the school's pictures decoded for this session, by picture id, each with
// the texture made from it the first time it is drawn on screen. UI thread only.
//
// FIXME: this is the part the page view needs: entries, their states and textures, and the
// registering of a pupil's ready pictures before layout. Fetching pictures (the sealed copy
// on this computer, the download) comes with the pictures themselves.

#include "app/host.h"
#include "writing/decoded_image.h"

#include <memory>

namespace qm {

/// One picture of the cache.
struct CachedPicture {
    int state = 0;                               // 0 requested, 1 ready, 2 failed
    std::shared_ptr<const render::Image> image;  // set when ready
    TextureHandle texture = nullptr;             // made on first draw; null until then
};

}
