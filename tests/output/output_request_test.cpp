// The output request gathered from the program object: copies of the open class, the school
// header and the settings it needs, the pupils in output order, only the ready pictures, and
// nothing that changes with the program after it was made.
#include "app/section_fixture.h"

#include "foundation/files.h"
#include "output/output_job.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qm;
using qm::test::SignedInTest;

// Adds nothing of its own: app and the five-pupil class the tests count on come from SignedInTest.
class OutputRequestTest : public SignedInTest { };

// The result points to a const image, so the cache and a request can hold the same pixels without
// either changing them through it.
std::shared_ptr<const render::Image> Picture(int width, int height)
{
    auto image = std::make_shared<render::Image>();
    image->width = width;
    image->height = height;
    // Four bytes a pixel, so 4 by 3 gives 48 bytes. Widening before multiplying keeps the product
    // out of int.
    image->rgba.assign(size_t(width) * size_t(height) * 4, 200);
    return image;
}

TEST_F(OutputRequestTest, CopiesTheClassSchoolAndSettings)
{
    app.settings.surname_first = false;
    app.settings.print_skip_blank = true;
    app.settings.print_spare_blank = true;
    app.settings.print_pages = "2-1, blank";
    app.settings.print_rotate_landscape = false;
    app.settings.pdf_dpi = 508;
    app.settings.pdf_jpeg = true;
    app.settings.pdf_open = false;
    // One tab-separated line makes one entry, which the size check on the snapshot relies on.
    app.titles.Load("English\tAnglais\n");

    OutputRequest request = app.MakeOutputRequest(true);
    EXPECT_EQ(request.mode, 0);
    EXPECT_EQ(request.classData.className, "Year 5 Ash");
    EXPECT_EQ(request.classData.PupilCount(), 5);
    EXPECT_EQ(request.school.code, app.school.code);
    EXPECT_FALSE(request.surnameFirst);
    EXPECT_TRUE(request.leaveOutEmpty);
    EXPECT_TRUE(request.spareBlank);
    EXPECT_EQ(request.pages, "2-1, blank");
    EXPECT_FALSE(request.rotateLandscape);
    EXPECT_EQ(request.placeholderPicture, "demo");
    EXPECT_EQ(request.producer, "Slatewise");
    EXPECT_EQ(request.dpi, 508.0f);
    EXPECT_TRUE(request.jpeg);
    EXPECT_FALSE(request.openAfterwards);
    // Left for the run to set.
    EXPECT_FALSE(request.booklet);
    EXPECT_FALSE(request.onePerPupil);
    EXPECT_EQ(request.outputPath, "");
    EXPECT_EQ(request.documentTitle, "");
    EXPECT_EQ(request.fileNamePattern, "[upn] - [name] - [report]");
    EXPECT_FALSE(request.printer);
    // The next two checks dereference the snapshot, so a null one has to end the test here.
    ASSERT_TRUE(request.translations.Snapshot());
    EXPECT_EQ(request.translations.Snapshot()->size(), 1u);
    EXPECT_EQ(request.translations.Snapshot().get(), app.titles.Snapshot().get()) << "the same table, shared unchanged";

    // Every pupil in the list's order (sorted by surname here).
    EXPECT_EQ(request.pupils, app.PupilOrder());
    // The literal order pins the result itself; the comparison with PupilOrder alone would also
    // pass if both were wrong in the same way.
    EXPECT_EQ(request.pupils, (std::vector<int> { 3, 4, 2, 0, 1 }));
}

TEST_F(OutputRequestTest, TheChosenPupilsOrNobody)
{
    app.currentPupil = 2;
    EXPECT_EQ(app.MakeOutputRequest(false).pupils, std::vector<int> { 2 });
    app.selectedPupils = { 4, 0 };
    // Two chosen pupils take precedence over the current one, so pupil 2 drops out although
    // currentPupil still names it.
    EXPECT_EQ(app.MakeOutputRequest(false).pupils, (std::vector<int> { 4, 0 }));
    // Fewer than two chosen and no valid current pupil: no one, but the request is whole.
    app.selectedPupils.clear();
    // Emptying the selection alone would fall back to pupil 2, as in the first check, so the
    // current pupil has to go too.
    app.currentPupil = -1;
    OutputRequest request = app.MakeOutputRequest(false);
    EXPECT_TRUE(request.pupils.empty());
    EXPECT_EQ(request.classData.PupilCount(), 5);
    EXPECT_EQ(request.producer, "Slatewise");
}

TEST_F(OutputRequestTest, OnlyReadyPicturesAreSharedAndOutliveTheCache)
{
    auto ready = Picture(4, 3);
    app.pictureCache[7].state = 1;
    app.pictureCache[7].image = ready;
    app.pictureCache[8].state = 0; // still on its way
    app.pictureCache[9].state = 2; // failed
    // The failed entry gets an image so that its state, not a null pointer, is what must keep it
    // out of the request.
    app.pictureCache[9].image = Picture(2, 2);
    OutputRequest request = app.MakeOutputRequest(true);
    ASSERT_EQ(request.pictures.size(), 1u);
    EXPECT_EQ(request.pictures.at(7).get(), ready.get()) << "shared, not copied";
    // Keeps the bare address for the last check, because ready gives up its pointer before then.
    const render::Image* shared = ready.get();
    // With the cache emptied and ready reset, the picture lives on only if the request holds a
    // share of it.
    app.pictureCache.clear();
    ready.reset();
    EXPECT_EQ(request.pictures.at(7)->width, 4);
    EXPECT_EQ(request.pictures.at(7).get(), shared);
}

TEST_F(OutputRequestTest, LaterChangesDontReachARequestAlreadyMade)
{
    app.openClass.pupils[0].forename = "Anna";
    OutputRequest request = app.MakeOutputRequest(true);
    app.openClass.pupils[0].forename = "Changed";
    app.openClass.reports[0].sections[0].text = "Typed after";
    app.settings.print_pages = "1";
    app.school.schoolName = "Another";
    EXPECT_EQ(request.classData.pupils[0].forename, "Anna");
    // The original text comes from the fixture and isn't known here, so the check is only that the
    // later text didn't get in.
    EXPECT_NE(request.classData.reports[0].sections[0].text, "Typed after");
    EXPECT_EQ(request.pages, "");
    EXPECT_NE(request.school.schoolName, "Another");
    // Moved on, it is still the same request.
    OutputRequest moved = std::move(request);
    // Reads only the new object, since the one moved from no longer has contents to rely on.
    EXPECT_EQ(moved.classData.pupils[0].forename, "Anna");
}

TEST(OutputRequestSettings, AnUnknownPdfResolutionReachesTheRequestAs254)
{
    qm::test::TempHome home;
    qm::test::TempDir folder;
    const auto path = folder / "settings.ini";
    // 300 is replaced by 254, while 127 and 508 come through as stored.
    for (auto [stored, expected] : { std::pair { "300", 254.0f }, std::pair { "127", 127.0f }, std::pair { "508", 508.0f } }) {
        SCOPED_TRACE(stored);
        ASSERT_TRUE(qm::WriteFileAtomic(path, std::string("pdf_dpi=") + stored + "\n"));
        // A new App each time round, so no resolution loaded for an earlier value can carry over
        // into the next.
        App app;
        app.settings.Load(path);
        EXPECT_EQ(app.MakeOutputRequest(true).dpi, expected);
    }
}

}
