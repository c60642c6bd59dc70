/*
 * Rebuilds the font library's size and offset tables for one pupil's report. Each fixed or
 * numbered key is resolved to a picture id, the id to a decoded picture through the caller's
 * lookup, and the result is stored under that key; a key that fails on the way gets no entry.
 */
#include "output/report_picture_sizes.h"

#include "page/open_class_layout.h"
#include "writing/report_pictures.h"

#include <string>

namespace qm {

void CollectReportPictures(render::FontLibrary& library, const ClassData& data, int pupil, const PictureLookup& lookup)
{
    library.pictureSizes.clear();
    library.pictureOffsets.clear();
    const ReportPictures pictures = MakeReportPictures(data);
    // A position outside the class gives null, and the teacher signatures further down then come
    // from the report's own list.
    const Pupil* record = pupil >= 0 && pupil < data.PupilCount() ? &data.pupils[size_t(pupil)] : nullptr;

    auto collect = [&](const std::string& key) {
        std::int32_t id = render::PictureIndex(pictures, key, record);
        // An empty std::function throws when called, so it is tested before use.
        if (id < 1 || !lookup)
            return;
        const render::Image* image = lookup(id);
        if (!image)
            return;
        // A picture without a record of its own is shown as it is.
        PictureInfo info;
        if (auto found = data.pictures.find(id); found != data.pictures.end())
            info = found->second;
        // A picture 200 pixels wide with a resizeX of -50 is registered as 150 wide.
        library.pictureSizes[key] = { float(image->width) + float(info.resizeX), float(image->height) + float(info.resizeY) };
        library.pictureOffsets[key] = { float(info.offsetX), float(info.offsetY) };
    };

    for (const char* key : { "logo", "portrait", "signature:head", "signature:deputy", "signature:teacher", "classphoto" })
        collect(key);
    // The second teacher's signature on: the first is "signature:teacher".
    const std::vector<std::int32_t>& teachers = record && record->hasOwnClass ? record->teacherSignatures : pictures.teacherSignatures;
    for (size_t j = 1; j < teachers.size(); ++j)
        collect("signature:teacher:" + std::to_string(j));
    for (const auto& [name, id] : pictures.named)
        collect("image:" + name);
}

}
