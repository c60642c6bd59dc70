#include "writing/picture_cache.h"

#include "app/app.h"
#include "output/report_picture_sizes.h"

namespace qm {

void App::PrepareImages(render::FontLibrary& fonts, int pupil)
{
    if (pupil < 0 || pupil >= openClass.PupilCount())
        pupil = -1;
    // Only ready pictures are registered; the others are laid out on a later frame.
    CollectReportPictures(fonts, openClass, pupil, [this](std::int32_t id) -> const render::Image* {
        auto found = pictureCache.find(id);
        if (found == pictureCache.end() || found->second.state != 1 || !found->second.image)
            return nullptr;
        return found->second.image.get();
    });
}

}
