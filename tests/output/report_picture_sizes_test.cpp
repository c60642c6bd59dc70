// Registering a pupil's report pictures in a font library: which keys are registered, with what
// size and offset, and that each pupil starts afresh.

#include "output/report_picture_sizes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

using qm::ClassData;
using qm::render::FontLibrary;
using qm::render::Image;

namespace {

using Pair = std::pair<float, float>;

// The pixel buffer is sized to match the dimensions, four opaque white bytes a pixel. The tests
// compare sizes and offsets, so the colours play no part.
Image Picture(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(size_t(width) * size_t(height) * 4, 0xFF);
    return image;
}

// SetUp describes a class with two pupils and gives nearly every id it names an image. Each test
// passes both to CollectReportPictures through Lookup, then reads the result from the library's
// two maps or through PictureSize.
class ReportPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.logo = 10;
        data.headSignature = 11;
        data.deputySignature = 0; // none
        data.classPhoto = 13;
        data.teacherSignatures = { 21, 22, 23 };
        data.pictureIds = { { "crest", 30 }, { "sports day", 31 }, { "missing", 99 } };
        // The resize is added to the image's own size: picture 10 is 110 by 60, so the logo is
        // registered as 150 by 80.
        data.pictures[10] = { 5, -3, 40, 20, "", 1 };  // offset x, y; resize x, y
        // A negative resize shrinks: 121 by 71 becomes 111 by 66.
        data.pictures[21] = { 0, 0, -10, -5, "", 2 };
        qm::Pupil first;
        first.image = 41;
        qm::Pupil ownClass;
        // Id 0 means no portrait, so the first pupil's must not linger when this one is collected.
        ownClass.image = 0;
        ownClass.hasOwnClass = true;
        ownClass.classPhoto = 14;
        ownClass.teacherSignatures = { 24 };
        data.pupils = { first, ownClass };
        // Sizes derive from the id, so a registered size tells which picture was used: 114 wide
        // can only be id 14.
        for (int id : { 10, 11, 13, 14, 21, 22, 23, 24, 30, 31, 41 })
            images[id] = Picture(100 + id, 50 + id);
        // 99 is named but not there (not downloaded, or not decoded).
    }

    qm::PictureLookup Lookup()
    {
        // The pointers returned point into the fixture's own map, so they hold while the fixture
        // lives and the entry stays.
        return [this](std::int32_t id) -> const Image* {
            auto found = images.find(id);
            return found == images.end() ? nullptr : &found->second;
        };
    }

    ClassData data;
    std::map<int, Image> images;
    FontLibrary library;
};

TEST_F(ReportPictures, EveryPictureOfTheReportIsRegisteredWithItsResizeAndOffset)
{
    qm::CollectReportPictures(library, data, 0, Lookup());
    // The first teacher's key has no number; later ones carry their index in the list, so id 22 is
    // teacher:1.
    const std::map<std::string, Pair> expected = {
        { "logo", { 110 + 40, 60 + 20 } },
        { "portrait", { 141, 91 } },
        { "signature:head", { 111, 61 } },
        { "signature:teacher", { 121 - 10, 71 - 5 } },
        { "classphoto", { 113, 63 } },
        { "signature:teacher:1", { 122, 72 } },
        { "signature:teacher:2", { 123, 73 } },
        { "image:crest", { 130, 80 } },
        { "image:sports day", { 131, 81 } },
    };
    // Comparing whole maps also catches keys that should not be there.
    const std::map<std::string, Pair> registered(library.pictureSizes.begin(), library.pictureSizes.end());
    EXPECT_EQ(registered, expected);
    // Checked before the lookups by key below, which could add a missing key and hide its absence.
    EXPECT_EQ(library.pictureOffsets.size(), expected.size());
    EXPECT_EQ(library.pictureOffsets["logo"], Pair(5, -3));
    EXPECT_EQ(library.pictureOffsets["portrait"], Pair(0, 0));

    float w = 0, h = 0;
    EXPECT_TRUE(library.PictureSize("logo", w, h));
    EXPECT_EQ(w, 150.0f);
    EXPECT_FALSE(library.PictureSize("signature:deputy", w, h)); // id 0
    EXPECT_FALSE(library.PictureSize("image:missing", w, h));    // not decoded
    EXPECT_FALSE(library.PictureSize("signature:teacher:3", w, h));
}

TEST_F(ReportPictures, APupilWithAClassOfItsOwnUsesItsOwnPhotoAndTeachersAndTheMapsStartAfresh)
{
    qm::CollectReportPictures(library, data, 0, Lookup());
    // A planted stale entry, which would still read 1 wide if the maps were not started afresh.
    library.pictureSizes["female"] = { 1, 1 };
    qm::CollectReportPictures(library, data, 1, Lookup());
    float w = 0, h = 0;
    EXPECT_FALSE(library.PictureSize("portrait", w, h)); // this pupil has none
    ASSERT_TRUE(library.PictureSize("classphoto", w, h));
    EXPECT_EQ(w, 114.0f);
    ASSERT_TRUE(library.PictureSize("signature:teacher", w, h));
    EXPECT_EQ(w, 124.0f);
    EXPECT_FALSE(library.PictureSize("signature:teacher:1", w, h));
    ASSERT_TRUE(library.PictureSize("female", w, h)); // the placeholder again, not the old entry
    EXPECT_EQ(w, 256.0f);
    EXPECT_TRUE(library.PictureSize("logo", w, h));
}

TEST_F(ReportPictures, APositionThatIsNoPupilRegistersOnlyTheClasssPictures)
{
    // Just below the first pupil, just past the last of two, and far beyond.
    for (int pupil : { -1, 2, 1000 }) {
        qm::CollectReportPictures(library, data, pupil, Lookup());
        float w = 0, h = 0;
        EXPECT_FALSE(library.PictureSize("portrait", w, h)) << pupil;
        EXPECT_TRUE(library.PictureSize("logo", w, h));
        EXPECT_TRUE(library.PictureSize("signature:teacher:2", w, h));
    }
    // No lookup at all: nothing is known.
    qm::CollectReportPictures(library, data, 0, nullptr);
    // The loop above left entries behind, so empty maps also show that they were cleared.
    EXPECT_TRUE(library.pictureSizes.empty());
    EXPECT_TRUE(library.pictureOffsets.empty());
}

}
