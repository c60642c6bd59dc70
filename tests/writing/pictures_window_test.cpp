// The Pictures window. Its pieces without a window: what uses each picture, which pictures a
// kind and a find text list, the sort keys, what clicks with Shift and Ctrl do to the
// selection, the kinds' summary, the Delete button's label and the confirmation's lines.
// Headless, signed in to the stand-in school server as the administrator: the list and the
// form, a picture renamed and saved from its sealed copy, a new picture added while the list
// shows signatures, a picture file that can't be read, deleting several pictures one request
// at a time with some refused, "Used by" kept until the tables are read again, and the window
// refusing a teacher who isn't the administrator.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "foundation/base64.h"
#include "foundation/files.h"
#include "school/request_fields.h"
#include "support/mapped_click.h"
#include "support/school_app.h"
#include "support/scoped_env.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"
#include "writing/pictures_window.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qm;

legacy::Image Picture(std::int32_t id, int kind, const std::string& name)
{
    legacy::Image image;
    image.id = id;
    image.imageType = kind;
    image.name = name;
    return image;
}

std::vector<std::int32_t> IdsOf(const std::vector<legacy::Image>& images, const std::vector<size_t>& rows)
{
    std::vector<std::int32_t> ids;
    for (size_t row : rows)
        ids.push_back(images[row].id);
    return ids;
}

}

// [SECTION] The pieces

TEST(PicturesUsedBy, EachUseInItsOrderJoined)
{
    legacy::SchoolRecord school;
    school.details.image = 7;
    legacy::User named;
    named.login = "hoak";
    named.fullName = "Helen Oak";
    named.image = 8;
    legacy::User unnamed;
    unnamed.login = "jsmith";
    unnamed.image = 8;
    school.users = { named, unnamed };
    legacy::Form form;
    form.name = "Class 3";
    form.image = 9;
    school.forms = { form };
    legacy::Student student;
    student.image = 7;
    school.students = { student, student, legacy::Student {} };
    legacy::Student one;
    one.image = 9;
    school.students.push_back(one);

    const std::map<std::int32_t, std::string> usedBy = PicturesUsedBy(school);
    // The logo and two portraits: the logo's part first.
    EXPECT_EQ(usedBy.at(7), "the school's logo, 2 pupils' portraits");
    // A teacher without a full name by the login.
    EXPECT_EQ(usedBy.at(8), "Helen Oak's signature, jsmith's signature");
    EXPECT_EQ(usedBy.at(9), "Class 3's photo, 1 pupil's portrait");
    // Nothing is recorded for id 0 (no picture) or for pictures nobody uses.
    EXPECT_EQ(usedBy.count(0), 0u);
    EXPECT_EQ(usedBy.size(), 3u);
}

TEST(ListedPictures, KindFilterAndFindTextIgnoringAsciiCaseOnly)
{
    const std::vector<legacy::Image> images = { Picture(1, 1, "School LOGO"), Picture(2, 2, "Head signature"),
        Picture(3, 0, "\xC3\x89mile's drawing"), Picture(4, 2, "Deputy signature"), Picture(5, 3, "Amy") };
    struct Case {
        int filter;
        const char* find;
        std::vector<std::int32_t> ids;
    };
    const Case cases[] = {
        { 0, "", { 1, 2, 3, 4, 5 } },
        { 3, "", { 2, 4 } },               // Signatures
        { 2, "", { 1 } },                  // Logos
        { 0, "logo", { 1 } },              // ASCII letters in any case
        { 0, "SIGNATURE", { 2, 4 } },
        { 3, "deputy", { 4 } },            // both at once
        { 0, "\xC3\xA9mile", {} },         // é doesn't match É: only ASCII ignores case
        { 0, "\xC3\x89mile", { 3 } },
        { 4, "x", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.find) + " / " + std::to_string(c.filter));
        EXPECT_EQ(IdsOf(images, ListedPictures(images, c.filter, c.find)), c.ids);
    }
}

TEST(PictureSortKey, NameKindAndUsedBy)
{
    const legacy::Image image = Picture(4, 2, "Head Signature");
    EXPECT_EQ(PictureSortKey(image, 0, "x"), "head signature");
    EXPECT_EQ(PictureSortKey(image, 1, "x"), "2head signature");
    EXPECT_EQ(PictureSortKey(image, 2, "Helen Oak's signature"), std::string("helen oak's signature\x01head signature"));
    // An empty "Used by" sorts before any use, and names break the tie.
    EXPECT_LT(PictureSortKey(Picture(1, 0, "Zebra"), 2, ""), PictureSortKey(Picture(2, 0, "Apple"), 2, "a"));
    EXPECT_LT(PictureSortKey(Picture(1, 0, "Apple"), 2, ""), PictureSortKey(Picture(2, 0, "Zebra"), 2, ""));
}

TEST(ClickPictureRow, PlainCtrlAndShiftClicks)
{
    const std::vector<std::int32_t> listed = { 10, 11, 12, 13, 14 };
    struct Case {
        const char* what;
        std::vector<std::int32_t> selection;
        std::int32_t selectedId;
        std::int32_t anchor;
        size_t row;
        bool shift;
        bool ctrl;
        std::vector<std::int32_t> after;
        std::int32_t anchorAfter;
    };
    const Case cases[] = {
        { "a click chooses one", { 10, 12 }, 0, 10, 3, false, false, { 13 }, 13 },
        { "Ctrl adds at the end", { 10, 12 }, 0, 10, 1, false, true, { 10, 12, 11 }, 11 },
        { "Ctrl takes one out", { 10, 12, 13 }, 0, 10, 2, false, true, { 10, 13 }, 12 },
        // With one picture chosen the selection starts from the selected id.
        { "Ctrl from a single choice", {}, 12, 12, 4, false, true, { 12, 14 }, 14 },
        { "Shift replaces with the run", { 10, 14 }, 0, 11, 3, true, false, { 11, 12, 13 }, 11 },
        { "Shift runs upwards too", {}, 13, 13, 1, true, false, { 13, 12, 11 }, 13 },
        { "Shift with Ctrl adds the run", { 10, 14 }, 0, 11, 3, true, true, { 10, 14, 11, 12, 13 }, 11 },
        // An anchor that isn't listed (filtered away) gives the clicked row alone.
        { "Shift without a listed anchor", { 10, 12 }, 0, 99, 2, true, false, { 12 }, 99 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicturesWindowState state;
        state.selection = c.selection;
        state.selectedId = c.selectedId;
        state.rangeAnchor = c.anchor;
        ClickPictureRow(state, listed, c.row, c.shift, c.ctrl);
        EXPECT_EQ(state.selection, c.after);
        EXPECT_EQ(state.rangeAnchor, c.anchorAfter);
    }
}

TEST(PicturesWindowTexts, SummaryDeleteLabelAndInUseLines)
{
    EXPECT_EQ(PictureKindsSummary({ 0, 1, 0, 0 }), "3 pictures, 1 logo");
    EXPECT_EQ(PictureKindsSummary({ 3, 2, 2 }), "2 signatures, 1 portrait");
    EXPECT_EQ(DeleteButtonLabel(3), "Delete 3###del");
    EXPECT_EQ(DeleteButtonLabel(1), "Delete###del");
    EXPECT_EQ(DeleteButtonLabel(0), "Delete###del");
    EXPECT_STREQ(PictureKindName(2), "Signature");
    EXPECT_STREQ(PictureKindName(7), "?");

    // Ten pictures in use: eight of them listed, then how many more.
    std::vector<legacy::Image> images;
    std::vector<std::int32_t> ids;
    std::map<std::int32_t, std::string> usedBy;
    for (int i = 1; i <= 11; ++i) {
        images.push_back(Picture(i, 0, "P" + std::to_string(i)));
        ids.push_back(i);
        if (i != 5)
            usedBy[i] = "Class " + std::to_string(i) + "'s photo";
    }
    usedBy[5] = "";
    const std::vector<std::string> lines = InUseLines(images, ids, usedBy);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "P1: Class 1's photo");
    EXPECT_EQ(lines[4], "P6: Class 6's photo"); // P5 isn't used
    const std::vector<std::string> bullets = InUseBullets(lines);
    ASSERT_EQ(bullets.size(), 9u);
    EXPECT_EQ(bullets[7], "P9: Class 9's photo");
    EXPECT_EQ(bullets[8], "and 2 more");
    EXPECT_EQ(InUseBullets({ lines.begin(), lines.begin() + 8 }).size(), 8u);
}

// [SECTION] The window, signed in to the stand-in

namespace {

class PicturesWindowTest : public test::SchoolAppTest {
protected:
    void SetUp() override
    {
        SchoolAppTest::SetUp();
        SignIn(test::kStandInAdmin);
        uimap::SetRecording(true);
    }
    void TearDown() override
    {
        uimap::SetRecording(false);
        SchoolAppTest::TearDown();
    }


    // One frame of the window alone, with the mouse where the test put it; then whatever was
    // posted (the file dialog) runs, as it does at the start of the program's next frame.
    void Frame()
    {
        test::DrawHeadlessFrame(ImVec2(1200, 800), mouse, [this] { app.DrawPicturesAdmin(); });
        app.RunPosted();
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    // Clicks the control the window entered in the map as `name` ("Pictures/Save").
    bool Click(const std::string& name) { return test::ClickMapped(name, mouse, [this] { Frame(); }); }
    bool ClickWith(const std::string& name, ui::Key modifier)
    {
        return test::ClickMappedWith(name, modifier, mouse, [this] { Frame(); });
    }

    bool Settle() { return Pump([&] { return !app.picturesWindow.busy; }); }

    // The stand-in's live record of picture `id`; null when it has none.
    json::Value Record(std::int32_t id) const
    {
        return server.LiveRecord("images", "id", std::to_string(id));
    }

    bool Exists(std::int32_t id) const { return !Record(id).keys.empty(); }

    std::vector<json::Value> Logged(const std::string& name) const { return server.Logged(name); }

    std::int32_t Upload(const std::string& name, PictureKind kind)
    {
        std::int32_t id = 0;
        bool done = false;
        std::vector<std::uint8_t> pixels(16 * 16 * 4, 200);
        app.UploadPicturePixels(pixels, 16, 16, kind, name, [&](std::int32_t newId, const std::string&) {
            id = newId;
            done = true;
        });
        EXPECT_TRUE(Pump([&] { return done; }));
        return id;
    }

    test::ImGuiContextScope imgui;
    ImVec2 mouse { -100, -100 };
    test::TempDir files;
};

}

TEST_F(PicturesWindowTest, AChosenPictureIsRenamedAndSentAgainFromItsSealedCopy)
{
    app.OpenPicturesAdmin();
    ASSERT_TRUE(app.picturesWindow.open);
    Frames(2);
    // The list shows the school's pictures and what uses them.
    ASSERT_TRUE(uimap::Find("Pictures/row/School logo"));
    ASSERT_TRUE(uimap::Find("Pictures/row/Head signature"));
    EXPECT_EQ(app.PictureUsedBy(1), "the school's logo");
    EXPECT_EQ(app.PictureUsedBy(2), "Helen Oak's signature");

    ASSERT_TRUE(Click("Pictures/row/School logo"));
    PicturesWindowState& state = app.picturesWindow;
    EXPECT_EQ(state.selectedId, 1);
    EXPECT_EQ(state.selection, std::vector<std::int32_t>({ 1 }));
    EXPECT_EQ(state.form.name, "School logo");
    EXPECT_EQ(state.form.resizeX, 100);
    EXPECT_EQ(state.form.imageType, 1);

    // Drawn, the thumbnail was asked for; once it is here its sealed copy is on this computer.
    ASSERT_TRUE(Pump([&] { return app.pictureCache.count(1) && app.pictureCache[1].state == 1; }));
    ASSERT_TRUE(std::filesystem::exists(app.ImageCachePath(1)));
    const std::string original = server.Tables().Get("pictures").Get("1").Text();

    state.form.name = "Crest";
    state.form.offsetX = -5;
    // No frame is drawn between the click that starts the save and its end: a list drawn while
    // the table is read again would ask for the forgotten picture's new file at once.
    ASSERT_TRUE(test::ClickMapped("Pictures/Save", mouse, [this] { Frame(); }, false));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(state.status, "Saved.");
    EXPECT_EQ(state.selectedId, 1);
    EXPECT_FALSE(state.adding);
    EXPECT_EQ(state.form.name, "Crest");

    // The request, field by field in order: the picture's own file with the edited fields.
    const std::vector<json::Value> uploads = Logged("uploadimage");
    ASSERT_EQ(uploads.size(), 1u);
    const json::Value& fields = uploads[0].Get("fields");
    const std::vector<std::string>& keys = fields.keys;
    ASSERT_GE(keys.size(), 9u);
    const std::vector<std::string> sent(keys.end() - 9, keys.end());
    EXPECT_EQ(sent, std::vector<std::string>({ "old", "name", "graphic", "crc", "imagetype", "resizex", "resizey", "offsetx", "offsety" }));
    EXPECT_EQ(keys.front(), "username"); // the credential fields first
    EXPECT_EQ(fields.Get("old").Text(), "1");
    EXPECT_EQ(fields.Get("imagetype").Text(), "1");
    EXPECT_EQ(fields.Get("resizex").Text(), "100");
    EXPECT_EQ(fields.Get("offsetx").Text(), "-5");
    std::string sentFile;
    std::string originalFile;
    ASSERT_TRUE(Base64Decode(fields.Get("graphic").Text(), sentFile));
    ASSERT_TRUE(Base64Decode(original, originalFile));
    EXPECT_EQ(sentFile, originalFile);
    EXPECT_EQ(fields.Get("graphic").Text().find('='), std::string::npos);
    EXPECT_EQ(fields.Get("crc").Text(), legacy::TextChecksum(fields.Get("graphic").Text()));

    // The server has it under its new name; the program read the table again and forgot its
    // old copy, so the next draw fetches the file afresh.
    EXPECT_EQ(Record(1).Get("name").Text(), "Crest");
    EXPECT_EQ(Record(1).Get("offsetx").Text(), "-5");
    EXPECT_EQ(server.Log().items.back().Get("name").Text(), "getimages");
    EXPECT_EQ(app.pictureCache.count(1), 0u);
    EXPECT_FALSE(std::filesystem::exists(app.ImageCachePath(1)));
}

TEST_F(PicturesWindowTest, CtrlAInTheListChoosesEverythingListedInItsOrder)
{
    app.OpenPicturesAdmin();
    ASSERT_TRUE(Click("Pictures/row/School logo"));
    PicturesWindowState& state = app.picturesWindow;
    state.status = "Saved.";
    auto pressCtrlA = [&] {
        ui::AddKeyEvent(ui::Key::LeftCtrl, true);
        ui::AddKeyEvent(ui::Key::A, true);
        Frame();
        ui::AddKeyEvent(ui::Key::A, false);
        ui::AddKeyEvent(ui::Key::LeftCtrl, false);
        Frame();
    };
    pressCtrlA();
    // Sorted by name: the signature first. Two listed: none of them in the form.
    EXPECT_EQ(state.selection, std::vector<std::int32_t>({ 2, 1 }));
    EXPECT_EQ(state.selectedId, 0);
    EXPECT_EQ(state.status, "Saved."); // the status stays
    ASSERT_TRUE(uimap::Find("Pictures/Delete"));

    // Only one listed: it is chosen, and the form shows it.
    std::snprintf(state.find, sizeof state.find, "%s", "sig");
    ASSERT_TRUE(Click("Pictures/row/Head signature"));
    pressCtrlA();
    EXPECT_EQ(state.selection, std::vector<std::int32_t>({ 2 }));
    EXPECT_EQ(state.selectedId, 2);
    EXPECT_EQ(state.form.name, "Head signature");
}

TEST_F(PicturesWindowTest, TidyHandsTheChosenPictureToTheSignatureTidier)
{
    app.OpenPicturesAdmin();
    ASSERT_TRUE(Click("Pictures/row/Head signature"));
    app.picturesWindow.form.name = "Head signature, tidied";
    ASSERT_TRUE(Click("Pictures/Tidy..."));
    EXPECT_TRUE(app.sigTidy.open);
    EXPECT_EQ(app.sigTidy.kind, 1);
    EXPECT_EQ(app.sigTidy.id, 2);
    EXPECT_EQ(app.sigTidy.name, "Head signature, tidied");

    // With two pictures chosen there is no one picture to tidy.
    app.sigTidy.open = false;
    ASSERT_TRUE(ClickWith("Pictures/row/School logo", ui::Key::LeftCtrl));
    ASSERT_EQ(app.picturesWindow.selection.size(), 2u);
    ASSERT_TRUE(Click("Pictures/Tidy..."));
    EXPECT_FALSE(app.sigTidy.open);
}

TEST_F(PicturesWindowTest, APictureNeverDownloadedHereCantBeSentWithoutAFile)
{
    app.OpenPicturesAdmin();
    std::error_code error;
    std::filesystem::remove(app.ImageCachePath(2), error);
    app.picturesWindow.selectedId = 2;
    app.FillPictureForm(2);
    app.SavePicture();
    EXPECT_EQ(app.picturesWindow.status, "The picture hasn't been downloaded yet: try again in a moment.");
    EXPECT_FALSE(app.picturesWindow.busy);
    EXPECT_TRUE(Logged("uploadimage").empty());

    // Adding without a file.
    app.picturesWindow.selectedId = 0;
    app.picturesWindow.adding = true;
    app.picturesWindow.form.name = "New";
    app.SavePicture();
    EXPECT_EQ(app.picturesWindow.status, "Load a picture first.");
    EXPECT_TRUE(Logged("uploadimage").empty());
}

TEST_F(PicturesWindowTest, AddingWhileSignaturesAreListedMakesANewSignature)
{
    // A real PNG to load: the stand-in's own logo file.
    std::string logo;
    ASSERT_TRUE(Base64Decode(server.Tables().Get("pictures").Get("1").Text(), logo));
    const std::filesystem::path png = files / "Deputy head.png";
    ASSERT_TRUE(WriteFileAtomic(png, logo));
    const std::filesystem::path answers = files / "answers.txt";
    std::ofstream(answers, std::ios::binary) << png.string() << "\n";
    test::ScopedEnv seam("QM_TEST_ANSWERS", answers.string().c_str());

    app.OpenPicturesAdmin();
    app.picturesWindow.kindFilter = 3; // Signatures
    ASSERT_TRUE(Click("Pictures/Add..."));
    PicturesWindowState& state = app.picturesWindow;
    EXPECT_TRUE(state.adding);
    EXPECT_EQ(state.selectedId, 0);
    EXPECT_EQ(state.form.imageType, 2);
    ASSERT_FALSE(state.loaded.bytes.empty()) << state.status;
    EXPECT_EQ(state.form.name, "Deputy head.png"); // the file's name, its extension kept
    EXPECT_GT(state.loaded.width, 0);
    state.form.name = "Deputy signature";

    ASSERT_TRUE(Click("Pictures/Save"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(state.status, "Saved.");
    EXPECT_FALSE(state.adding);
    ASSERT_GT(state.selectedId, 2);
    EXPECT_EQ(state.form.name, "Deputy signature");
    EXPECT_TRUE(state.loaded.bytes.empty());
    const json::Value record = Record(state.selectedId);
    EXPECT_EQ(record.Get("imagetype_id").Text(), "2");
    EXPECT_EQ(record.Get("name").Text(), "Deputy signature");
    // A new picture goes without "old".
    ASSERT_EQ(Logged("uploadimage").size(), 1u);
    EXPECT_FALSE(Logged("uploadimage")[0].Get("fields").Has("old"));
}

TEST_F(PicturesWindowTest, ARefusedSaveAndALostReReadSaySo)
{
    std::string logo;
    ASSERT_TRUE(Base64Decode(server.Tables().Get("pictures").Get("1").Text(), logo));
    const std::filesystem::path png = files / "crest.png";
    ASSERT_TRUE(WriteFileAtomic(png, logo));
    app.OpenPicturesAdmin();
    PicturesWindowState& state = app.picturesWindow;
    state.selectedId = 1;
    app.FillPictureForm(1);
    ASSERT_TRUE(app.LoadPictureFrom(png.string()));

    // Refused: the server's reason, the loaded file kept for another try.
    ASSERT_TRUE(server.Script(R"([{"request":"uploadimage","error":"The school has too many pictures."}])"));
    app.SavePicture();
    EXPECT_TRUE(state.busy);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(state.status.rfind("It wasn't saved: ", 0), 0u) << state.status;
    EXPECT_NE(state.status.find("too many pictures"), std::string::npos) << state.status;
    EXPECT_FALSE(state.loaded.bytes.empty());

    // Saved, but the table couldn't be read again.
    ASSERT_TRUE(server.Script(R"([{"request":"getimages","error":"Busy."}])"));
    app.SavePicture();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(state.status, "Saved, but the pictures couldn't be loaded again.");
    EXPECT_EQ(state.selectedId, 1);
    EXPECT_TRUE(state.loaded.bytes.empty());
}

TEST_F(PicturesWindowTest, AFileThatIsntAPictureChangesNothing)
{
    const std::filesystem::path text = files / "notes.png";
    ASSERT_TRUE(WriteFileAtomic(text, "These aren't pixels."));
    app.OpenPicturesAdmin();
    app.picturesWindow.selectedId = 1;
    app.FillPictureForm(1);
    EXPECT_FALSE(app.LoadPictureFrom(text.string()));
    EXPECT_EQ(app.picturesWindow.status, "That picture couldn't be read (PNG, JPEG, BMP or GIF).");
    EXPECT_TRUE(app.picturesWindow.loaded.bytes.empty());
    EXPECT_EQ(app.picturesWindow.form.name, "School logo");
}

TEST_F(PicturesWindowTest, AFailedDeleteDoesntStopTheOthers)
{
    const std::int32_t first = Upload("Spare one", PictureKind::Picture);
    const std::int32_t second = Upload("Spare two", PictureKind::Picture);
    const std::int32_t third = Upload("Spare three", PictureKind::Portrait);
    ASSERT_GT(first, 2);
    ASSERT_GT(third, second);
    // A picture the program still lists that the server no longer has.
    legacy::Image ghost = Picture(90, 0, "Ghost");
    app.schoolRecord.images.push_back(ghost);
    // The first delete is refused by the server.
    ASSERT_TRUE(server.Script(R"([{"request":"deleteimage","error":"That picture is being printed."}])"));

    app.OpenPicturesAdmin();
    Frames(2);
    ASSERT_TRUE(Click("Pictures/row/Spare one"));
    ASSERT_TRUE(ClickWith("Pictures/row/Spare two", ui::Key::LeftCtrl));
    ASSERT_TRUE(ClickWith("Pictures/row/Ghost", ui::Key::LeftCtrl));
    ASSERT_TRUE(ClickWith("Pictures/row/Spare three", ui::Key::LeftCtrl));
    PicturesWindowState& state = app.picturesWindow;
    ASSERT_EQ(state.selection, std::vector<std::int32_t>({ first, second, 90, third }));
    EXPECT_EQ(state.selectedId, 0);

    ASSERT_TRUE(Click("Pictures/Delete"));
    ASSERT_TRUE(uimap::Find("Delete pictures?/Delete"));
    // The thumbnails' downloads done first, so that only the chain's requests are left.
    ASSERT_TRUE(Pump([&] { return app.client->PendingCount() == 0; }));
    ASSERT_TRUE(Click("Delete pictures?/Delete"));
    EXPECT_TRUE(state.busy);
    // One request at a time: each is sent from the reply of the one before.
    ASSERT_TRUE(Pump([&] {
        EXPECT_LE(app.client->PendingCount(), 1);
        return !state.busy;
    }));

    EXPECT_EQ(state.status.rfind("Not deleted: Spare one (", 0), 0u) << state.status;
    EXPECT_NE(state.status.find("being printed"), std::string::npos) << state.status;
    EXPECT_NE(state.status.find(", Ghost ("), std::string::npos) << state.status;
    EXPECT_NE(state.status.find("No such picture"), std::string::npos) << state.status;
    EXPECT_EQ(state.status.back(), '.');
    EXPECT_EQ(state.deletedCount, 2);
    EXPECT_TRUE(state.selection.empty());
    EXPECT_EQ(state.selectedId, 0);
    // The ones after the refusals were deleted all the same.
    EXPECT_TRUE(Exists(first));
    EXPECT_FALSE(Exists(second));
    EXPECT_FALSE(Exists(third));
    const std::vector<json::Value> deletes = Logged("deleteimage");
    ASSERT_EQ(deletes.size(), 4u);
    EXPECT_EQ(deletes[0].Get("fields").Get("old").Text(), std::to_string(first));
    EXPECT_EQ(deletes[3].Get("fields").Get("old").Text(), std::to_string(third));
    EXPECT_EQ(server.Log().items.back().Get("name").Text(), "getimages");
    // The re-read list no longer has them (nor the ghost, which the server never had).
    for (const legacy::Image& image : app.schoolRecord.images) {
        EXPECT_NE(image.id, second);
        EXPECT_NE(image.id, 90);
    }
}

TEST_F(PicturesWindowTest, DeletingOnePictureSaysSo)
{
    const std::int32_t spare = Upload("Spare", PictureKind::Picture);
    app.OpenPicturesAdmin();
    ASSERT_TRUE(Click("Pictures/row/Spare"));
    ASSERT_TRUE(Click("Pictures/Delete"));
    ASSERT_TRUE(Click("Delete pictures?/Delete"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app.picturesWindow.status, "Deleted 1 picture.");
    EXPECT_FALSE(Exists(spare));
}

TEST_F(PicturesWindowTest, UsedByIsKeptUntilTheTablesAreReadAgain)
{
    EXPECT_EQ(app.PictureUsedBy(2), "Helen Oak's signature");
    EXPECT_EQ(app.PictureUsedBy(55), "");
    // Worked out once for the tables as they were read: a change made to them in memory alone
    // isn't looked for on every call.
    for (legacy::User& user : app.schoolRecord.users)
        user.image = 0;
    EXPECT_EQ(app.PictureUsedBy(2), "Helen Oak's signature");

    // Another teacher signs with the same picture on the server; reading the teachers again
    // brings the server's own.
    json::Value users = server.Tables().Get("users");
    for (json::Value& user : users.items) {
        if (user.Get("login").Text() == "jsmith")
            user.Set("image_id", json::Value::MakeString("2"));
    }
    ASSERT_TRUE(server.Load("{\"users\":" + json::Value::Dump(users) + "}"));
    bool done = false;
    app.ReloadTables({ "getusers" }, [&](bool) { done = true; });
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_EQ(app.PictureUsedBy(2), "Helen Oak's signature, Jane Smith's signature");
    EXPECT_EQ(app.PictureUsedBy(1), "the school's logo");
}

TEST_F(PicturesWindowTest, ATeacherWhoIsntTheAdministratorDoesntGetTheWindowNorTheServersChanges)
{
    App teacher;
    test::PointAtSchoolServer(teacher, server, host, home.ConfigHome() / "Slatewise" / "teacher.ini");
    teacher.signInPassword = test::kStandInTeacher.password;
    teacher.StartServerSignIn(test::kStandInTeacher.login);
    ASSERT_TRUE(test::PumpApps(host, seen, { &teacher }, [&] { return !teacher.busy; }));
    ASSERT_TRUE(teacher.signInError.empty()) << teacher.signInError;

    // The window closes itself at once.
    teacher.picturesWindow.open = true;
    ImGui::GetIO().DisplaySize = ImVec2(1200, 800);
    ImGui::NewFrame();
    teacher.DrawPicturesAdmin();
    ImGui::Render();
    EXPECT_FALSE(teacher.picturesWindow.open);

    // The window is only the interface: the school server itself refuses a teacher's change or
    // delete of one of the school's pictures.
    std::string logo;
    ASSERT_TRUE(Base64Decode(server.Tables().Get("pictures").Get("1").Text(), logo));
    const std::string graphic = Base64EncodeWith(logo, base64UrlAlphabet, Base64Padding::No);
    legacy::Request change = teacher.NewRequest();
    change.AddNumber("old", 1);
    change.Add("name", "Mine now");
    change.Add("graphic", graphic);
    change.Add("crc", legacy::TextChecksum(graphic));
    legacy::Request remove = teacher.NewRequest();
    remove.AddNumber("old", 2);
    int replies = 0;
    std::vector<std::string> errors;
    for (auto [name, request] : { std::pair { "uploadimage", &change }, { "deleteimage", &remove } }) {
        teacher.client->Send(name, request->Body(), true, [&](const legacy::Reply& reply) {
            ++replies;
            EXPECT_FALSE(reply.ok);
            errors.push_back(reply.error);
        });
    }
    ASSERT_TRUE(test::PumpApps(host, seen, { &teacher }, [&] { return replies == 2; }));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("administrator"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("administrator"), std::string::npos) << errors[1];
    EXPECT_EQ(Record(1).Get("name").Text(), "School logo");
    EXPECT_TRUE(Exists(2));
    teacher.client->Stop();
}
