// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, opens
// School details from the Admin menu of the real program, changes the school's name, a
// three-line address, the head, the attendance unit and two grade rows, drops a logo on the
// window and saves: the stand-in receives one "updatedetails" with the school record's fields
// in their order and forms, then "getdetails", and the class is opened again. A teacher who
// isn't the administrator finds the item greyed with the reason. Screenshots at display scale
// 1 and 2 are kept for a person to look at.

#include "admin_run.h"
#include "teacher_run.h"
#include "foundation/files.h"
#include "school/request_fields.h"
#include "writing/picture_upload.h"

using qm::test::Click;
using qm::test::Key;
using qm::test::Picture;
using qm::test::Shot;
using qm::test::Type;
using qm::test::WaitFor;

namespace {

using qm::test::AdminItem;
using qm::test::Area;

class SchoolDetailsRun : public qm::test::AdminRunTest {
protected:
    // Selects everything in the field at (x, y) and types `text` over it.
    void Retype(int x, int y, const std::string& text)
    {
        Click(*run, window, x, y);
        Key(*run, "ctrl+a");
        Type(*run, text);
    }
};

TEST_F(SchoolDetailsRun, TheAdministratorChangesTheSchoolsRecordAndSavesIt)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    ChooseAdminItem(*run, window, AdminItem::SchoolDetails);
    ASSERT_TRUE(WaitForState([](const qm::json::Value& state) { return state.Get("adminWindow").Text() == "1"; }));
    qm::test::HoldForFrames(*run);
    Shot(window, "school-details-opened");

    Retype(700, 287, "Oakfield Academy");
    Click(*run, window, 700, 340);
    Key(*run, "ctrl+a");
    Type(*run, "1 New Road");
    Key(*run, "Return");
    Type(*run, "Oakfield");
    Key(*run, "Return");
    Type(*run, "OK1 3CD");
    // Headteacher: Peter Brown, the list's fourth item; attendance in days.
    Click(*run, window, 700, 501);
    Shot(window, "school-details-head");
    Click(*run, window, 472, 598);
    Click(*run, window, 432, 629);
    Shot(window, "school-details-changed");

    // Grades: a third row, on, and a fourth, off.
    Click(*run, window, 377, 255);
    Click(*run, window, 283, 407);
    Retype(408, 407, "Reading");
    Retype(762, 407, "Good");
    Retype(408, 437, "Writing");
    Retype(762, 437, "Fair");
    Shot(window, "school-details-grades");

    // A logo dropped on the window: a new picture, its id in the copy until Save.
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 64 * 32; ++i)
        pixels.insert(pixels.end(), { 230, 180, 40, 255 });
    const std::filesystem::path logo = home.Root() / "Crest.png";
    ASSERT_TRUE(qm::WriteFileAtomic(logo, qm::EncodePicture(pixels, 64, 32)));
    qm::test::MoveTo(*run, window, 640, 680);
    EXPECT_EQ(run->Send("@drop " + logo.string()), "ok");
    ASSERT_TRUE(WaitForState([](const qm::json::Value& state) {
        return state.Get("adminMessage").Text() == "The logo is in: Save to keep it.";
    })) << run->State().Get("adminMessage").Text();
    const qm::json::Value picture = server.LiveRecord("images", "name", "Logo - Crest");
    ASSERT_FALSE(picture.Get("id").Text().empty());
    EXPECT_EQ(server.Tables().Get("details").Get("image").Text(), "1"); // not yet saved
    Shot(window, "school-details-logo");

    const int pupil = std::stoi(run->State().Get("pupil").Text());
    const size_t before = server.Log().items.size();
    Click(*run, window, 851, 733);
    ASSERT_TRUE(WaitForState([](const qm::json::Value& state) {
        return state.Get("adminWindow").Text() == "0" && state.Get("status").Text() == "The school's details are saved.";
    })) << run->State().Get("adminMessage").Text();

    // One write, then the details read again.
    const std::vector<std::string> names = server.LoggedNames(before);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2), (std::vector<std::string> { "updatedetails", "getdetails" }));
    const std::vector<qm::json::Value> sent = server.SentFields("updatedetails", before);
    ASSERT_EQ(sent.size(), 1u);
    const qm::json::Value& fields = sent[0];
    EXPECT_EQ(fields.keys, (std::vector<std::string> { "username", "password", "check", "name", "address", "telephone",
                               "website", "email", "sessions", "head", "deputy", "image", "report", "grades" }));
    using qm::legacy::Base64Url;
    EXPECT_EQ(fields.Get("name").Text(), Base64Url("Oakfield Academy"));
    EXPECT_EQ(fields.Get("address").Text(), Base64Url("1 New Road\rOakfield\rOK1 3CD"));
    EXPECT_EQ(fields.Get("telephone").Text(), Base64Url("01234 567890"));
    EXPECT_EQ(fields.Get("sessions").Text(), "0");
    EXPECT_EQ(fields.Get("head").Text(), "3");
    EXPECT_EQ(fields.Get("deputy").Text(), "2");
    EXPECT_EQ(fields.Get("image").Text(), picture.Get("id").Text());
    EXPECT_EQ(fields.Get("report").Text(), "1");
    EXPECT_EQ(fields.Get("grades").Text(), "1Effort=1,2,3\r0Attainment=A,B,C\r1Reading=Good\r0Writing=Fair\r");
    EXPECT_EQ(server.Logged("updatedetails", before)[0].Get("answer").Text(), "ok");

    // The class is open again on the same pupil.
    const qm::json::Value state = run->State();
    EXPECT_EQ(std::stoi(state.Get("pupil").Text()), pupil);
    EXPECT_FALSE(state.Get("texts").items.empty());
    Shot(window, "school-details-saved");
}

TEST_F(SchoolDetailsRun, ATeacherFindsItGreyedWithTheReason)
{
    WriteSettings("theme=1\nanimations=false\nclick_sounds=false\n");
    run = Start({ "--school", "oakfield", "--username", "jsmith" },
        { { "QM_PASSWORD", "Blue-Sky-22" }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" },
        qm::test::CommandChannel::On);
    window = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
    // The menu: School details greyed, and the note under the greyed items saying why
    // ("Only the school's administrator can change these."), kept for a person to look at.
    Click(*run, window, 513, 30);
    Shot(window, "school-details-teacher-menu");
    // Choosing the greyed item opens nothing.
    Click(*run, window, 560, 81);
    qm::test::HoldForFrames(*run);
    EXPECT_EQ(run->State().Get("adminWindow").Text(), "0");
    // Nothing was sent; the stand-in refuses a teacher's updatedetails whatever the program
    // offers (TableReloadTest.ARefusedChangeSaysWhyAndReadsNothing).
    EXPECT_TRUE(server.Logged("updatedetails").empty());
}

class SchoolDetailsScaledRun : public SchoolDetailsRun {
protected:
    void SetUp() override
    {
        SchoolDetailsRun::SetUp();
        // The display's scale for the program's window system: 192 dots an inch is 2.
        ASSERT_EQ(qm::test::RunTool({ "xrdb", "-merge" }, "Xft.dpi: 192\n").exitCode, 0);
    }
};

TEST_F(SchoolDetailsScaledRun, TheWindowAtDisplayScaleTwo)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    Click(*run, window, 1027, 63);
    Shot(window, "school-details-scale2-menu");
    Click(*run, window, 846, 163);
    ASSERT_TRUE(WaitForState([](const qm::json::Value& state) { return state.Get("adminWindow").Text() == "1"; }));
    qm::test::HoldForFrames(*run);
    // The window takes its size and fonts from the scale: its banner's blue band is twice as
    // high as at scale 1 (32 pixels there).
    const Picture shot = Shot(window, "school-details-scale2");
    const Area band = qm::test::Bounds(shot, { 30, 136, 236 }, { 0, 0, shot.width, shot.height }, 40);
    ASSERT_TRUE(band.Found());
    EXPECT_GE(band.y1 - band.y0 + 1, 60);
    Click(*run, window, 265, 340);
    Shot(window, "school-details-scale2-grades");
}

}
