#include "app/host.h"

#include "tutorial/video_maker.h"

#include <memory>
#include <vector>

namespace qm {

bool Host::ShowFramePictureBlueFirst(int width, int height, FrameCallback callback)
{
    // A host that reads red first: each frame is put in blue-first order, in a buffer kept
    // from frame to frame.
    auto buffer = std::make_shared<std::vector<unsigned char>>();
    return ShowFramePicture(width, height,
        [width, height, buffer, callback = std::move(callback)](const uint8_t* pixels, int rowPitch) {
            RgbaToBgra(pixels, rowPitch, width, height, *buffer);
            callback(buffer->data(), width * 4);
        });
}

}
