// run-under: with-display
// End-to-end: the school's administrator keeps the teachers' sign-ins and the pupils' records
// through the real program's Admin menu, by mouse and keyboard, against the stand-in school
// server. Every step waits for what the program shows or what the server holds; the
// screenshots are kept for a person to look at.

#include "admin_run.h"
#include "foundation/files.h"
#include "writing/picture_upload.h"

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::Shot;
using qm::test::Type;
using qm::test::WaitFor;

namespace {

using qm::test::AdminItem;
using Strings = std::vector<std::string>;

class PeopleRun : public qm::test::AdminRunTest {
protected:
};

// [SECTION] Teachers: the window 980 x 620 on a 1280 x 900 main window.
constexpr int kTeacherRowX = 250, kTeacherFirstRowY = 272, kTeacherRowStep = 20;
constexpr int kFieldX = 940, kFullNameY = 299, kUserNameY = 331, kPasswordY = 363;
constexpr int kGenerateX = 898, kKindX = 1030;
constexpr int kDetailsTabX = 681, kClassesTabX = 758, kSubjectsTabX = 841, kTabY = 267;
constexpr int kTeacherFootY = 854, kTeacherAddX = 209, kTeacherDeleteX = 317, kTeacherSaveX = 961, kCopyX = 660;
constexpr int kAddRightX = 790, kEditRightX = 857, kRightsY = 718;
constexpr int kCanOpenX = 909, kNamedX = 997, kClass3Y = 352, kClass4Y = 382;
constexpr int kEverySubjectX = 660, kEverySubjectY = 299, kHiddenX = 960, kHiddenY = 704;

TEST_F(PeopleRun, AnAdministratorAddsATeacherWhoThenSignsIn)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    ChooseAdminItem(*run, window, AdminItem::Teachers);
    ASSERT_TRUE(WaitForWindow(5));
    HoldForFrames(*run);
    // Made taller by its corner, so that the whole of a teacher's details shows.
    qm::test::Drag(*run, window, 1127, 772, 1127, 877, 4);
    Shot(window, "teachers-opened");

    // The administrator's own row: its Delete greyed.
    Click(*run, window, kTeacherRowX, kTeacherFirstRowY);
    Click(*run, window, kTeacherDeleteX, kTeacherFootY);
    Shot(window, "teachers-administrator");
    EXPECT_EQ(run->State().Get("adminMessage").Text(), "");

    // A new teacher: names typed, a hard password generated.
    Click(*run, window, kTeacherAddX, kTeacherFootY);
    Click(*run, window, kFieldX, kFullNameY);
    Type(*run, "Mrs K. Lee");
    Click(*run, window, kFieldX, kUserNameY);
    Type(*run, "K.Lee 2");
    Click(*run, window, kKindX, kPasswordY);
    Shot(window, "teachers-password-kinds");
    Click(*run, window, kKindX, kPasswordY + 46);
    Click(*run, window, kGenerateX, kPasswordY);
    Shot(window, "teachers-generated");

    // A signature dropped on the window.
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 120; ++x) {
            const bool ink = std::abs(y - 20 - (x % 20 - 10) / 2) < 3;
            pixels.insert(pixels.end(), { std::uint8_t(ink ? 20 : 255), std::uint8_t(ink ? 30 : 255), std::uint8_t(ink ? 120 : 255), 255 });
        }
    }
    const std::filesystem::path file = home.Root() / "Lee sign.png";
    ASSERT_TRUE(qm::WriteFileAtomic(file, qm::EncodePicture(pixels, 120, 40)));
    qm::test::MoveTo(*run, window, 900, 600);
    EXPECT_EQ(run->Send("@drop " + file.string()), "ok");
    ASSERT_TRUE(WaitForMessage("The signature is in: Save to keep it. (Admin > Pictures can adjust it.)"))
        << run->State().Get("adminMessage").Text();
    const std::string picture = server.LiveRecord("images", "name", "Signature - Mrs K. Lee - Lee sign").Get("id").Text();
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(server.LiveRecord("images", "id", picture).Get("imagetype_id").Text(), "2");

    // The pupil rights, under the signature.
    Shot(window, "teachers-rights");
    Click(*run, window, kAddRightX, kRightsY);
    Click(*run, window, kEditRightX, kRightsY);

    // Two classes, one of them named as teacher.
    Click(*run, window, kClassesTabX, kTabY);
    Click(*run, window, kNamedX, kClass3Y);
    Click(*run, window, kCanOpenX, kClass4Y);
    Shot(window, "teachers-classes");
    // Three subjects, the others hidden from them.
    Click(*run, window, kSubjectsTabX, kTabY);
    Shot(window, "teachers-subjects-every");
    Click(*run, window, kEverySubjectX, kEverySubjectY);
    Click(*run, window, kHiddenX, kHiddenY);
    Shot(window, "teachers-subjects");

    size_t before = Logged();
    Click(*run, window, kTeacherSaveX, kTeacherFootY);
    ASSERT_TRUE(WaitForMessage("Saved. Give them their username (k.lee2) and the password shown below."))
        << run->State().Get("adminMessage").Text();
    Shot(window, "teachers-saved");
    std::vector<qm::json::Value> sent = server.SentFields("createuser", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("new").Text(), "k.lee2");
    EXPECT_EQ(sent[0].Get("access").Text(), "*Class 3,Class 4|*");
    EXPECT_EQ(sent[0].Get("students").Text(), "3");
    EXPECT_EQ(sent[0].Get("censor").Text(), "1");
    EXPECT_EQ(sent[0].Get("image").Text(), picture);
    EXPECT_EQ(sent[0].Get("subjects").Text(), "English,Mathematics,Science>Working scientifically");

    // The password, copied from the window, is the one they sign in with.
    Click(*run, window, kCopyX, kTeacherFootY);
    const std::string password = qm::test::RunTool({ "xclip", "-o", "-selection", "clipboard" }).output;
    ASSERT_EQ(password.size(), 14u) << password;
    EXPECT_EQ(run->State().Get("adminMessage").Text().find(password), std::string::npos);
    EXPECT_EQ(run->State().Get("status").Text().find(password), std::string::npos);
    run.reset();

    WriteSettings("theme=1\nanimations=false\nclick_sounds=false\n");
    run = Start({ "--school", "oakfield", "--username", "k.lee2" },
        { { "QM_PASSWORD", password }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" }, qm::test::CommandChannel::On);
    window = x.WaitForWindow("Slatewise (release 0.1.0) - OAKFIELD - Logged in as k.lee2");
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3));
    Shot(window, "teachers-new-teacher-signed-in");
    Click(*run, window, 175, 178);
    Shot(window, "teachers-new-teacher-classes");
    Key(*run, "Escape");
}

// [SECTION] All pupils: the window 1000 x 620 on a 1280 x 900 main window.
constexpr int kFindX = 290, kFindY = 255;
constexpr int kPupilRowX = 200, kPupilFirstRowY = 304, kPupilRowStep = 20;
constexpr int kPupilFieldX = 915, kSurnameY = 365, kBirthY = 397, kCopiesX = 880, kCopiesY = 493;
constexpr int kPupilFootY = 749, kRemoveX = 307, kPupilDeleteX = 415, kPupilSaveX = 971;
// For a pupil with no class there is no "Remove instead": "Delete them and their reports" comes first.
constexpr int kPopupButtonsY = 512, kRemoveInsteadX = 405, kDeleteThemX = 405;

TEST_F(PeopleRun, PupilsAreFoundEditedRemovedAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    ChooseAdminItem(*run, window, AdminItem::Pupils);
    ASSERT_TRUE(WaitForWindow(6));
    auto listed = [&](int count) {
        return WaitForState([&](const qm::json::Value& state) { return state.Get("adminListed").Text() == std::to_string(count); });
    };
    auto chosen = [&](int id) {
        return WaitForState([&](const qm::json::Value& state) { return state.Get("adminChosen").Text() == std::to_string(id); });
    };
    ASSERT_TRUE(listed(4));
    Shot(window, "pupils-opened");

    // Found by any of the names and the UPN; an empty known-as name still leaves its blank.
    Click(*run, window, kFindX, kFindY);
    Type(*run, "ben bowen");
    EXPECT_TRUE(listed(0));
    Shot(window, "pupils-find-nothing");
    for (const auto& [find, count] : { std::pair<const char*, int> { "BOWEN", 1 }, { "ben  bowen", 1 }, { "a0000", 4 }, { "amy", 1 } }) {
        Key(*run, "ctrl+a");
        Type(*run, find);
        EXPECT_TRUE(listed(count)) << find;
    }
    Key(*run, "ctrl+a");
    Key(*run, "BackSpace");
    ASSERT_TRUE(listed(4));
    // Sorted by surname: the fourth row is Dana Dürr, the first Amelia Archer.
    Click(*run, window, kPupilRowX, kPupilFirstRowY + 3 * kPupilRowStep);
    EXPECT_TRUE(chosen(4));
    Click(*run, window, kPupilRowX, kPupilFirstRowY);
    EXPECT_TRUE(chosen(1));

    // Ben Bowen: a date typed as people write it, and copies beyond 99.
    Click(*run, window, kPupilRowX, kPupilFirstRowY + kPupilRowStep);
    ASSERT_TRUE(chosen(2));
    Click(*run, window, kPupilFieldX, kBirthY);
    Key(*run, "ctrl+a");
    Type(*run, "21/03/2018");
    Click(*run, window, kCopiesX, kCopiesY);
    Key(*run, "ctrl+a");
    Type(*run, "150");
    Click(*run, window, kPupilFieldX, kSurnameY);
    Shot(window, "pupils-edited");
    size_t before = Logged();
    Click(*run, window, kPupilSaveX, kPupilFootY);
    ASSERT_TRUE(WaitForMessage("Saved.")) << run->State().Get("adminMessage").Text();
    std::vector<qm::json::Value> sent = server.SentFields("uploadstudent", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("old").Text(), "2");
    EXPECT_EQ(sent[0].Get("dob").Text(), "2018-03-21 00:00:00");
    EXPECT_EQ(sent[0].Get("copies").Text(), "99");
    EXPECT_EQ(server.LiveRecord("students", "id", "2").Get("dob").Text(), "2018-03-21 00:00:00");
    Shot(window, "pupils-saved");

    // A date it can't read stays as typed, in red, and Save is greyed; copies below 0 become 0.
    Click(*run, window, kPupilFieldX, kBirthY);
    Key(*run, "ctrl+a");
    Type(*run, "soon");
    Click(*run, window, kCopiesX, kCopiesY);
    Key(*run, "ctrl+a");
    Type(*run, "-3");
    Click(*run, window, kPupilFieldX, kSurnameY);
    before = Logged();
    Click(*run, window, kPupilSaveX, kPupilFootY);
    Shot(window, "pupils-unreadable-date");
    EXPECT_TRUE(server.SentFields("uploadstudent", before).empty());
    Click(*run, window, kPupilFieldX, kBirthY);
    Key(*run, "ctrl+a");
    Type(*run, "2018-03-21");
    Click(*run, window, kPupilFieldX, kSurnameY);
    Click(*run, window, kPupilSaveX, kPupilFootY);
    ASSERT_TRUE(WaitForState([&](const qm::json::Value&) { return !server.SentFields("uploadstudent", before).empty(); }));
    EXPECT_EQ(server.SentFields("uploadstudent", before).at(0).Get("copies").Text(), "0");
    ASSERT_TRUE(WaitForMessage("Saved."));

    // Removed from the class: they stay, with no class.
    before = Logged();
    Click(*run, window, kRemoveX, kPupilFootY);
    ASSERT_TRUE(WaitForMessage("Removed from their class: they're still in past reports, under no class."))
        << run->State().Get("adminMessage").Text();
    EXPECT_EQ(server.LiveRecord("students", "id", "2").Get("form_id").Text(), "0");
    Shot(window, "pupils-removed");

    // Callum Carter: the delete question's Remove instead, then Delete them and their reports.
    Click(*run, window, kPupilRowX, kPupilFirstRowY + 2 * kPupilRowStep);
    ASSERT_TRUE(chosen(3));
    Click(*run, window, kPupilDeleteX, kPupilFootY);
    Shot(window, "pupils-delete-question");
    Click(*run, window, kRemoveInsteadX, kPopupButtonsY);
    ASSERT_TRUE(WaitForMessage("Removed from their class: they're still in past reports, under no class."));
    EXPECT_EQ(server.LiveRecord("students", "id", "3").Get("form_id").Text(), "0");
    Click(*run, window, kPupilDeleteX, kPupilFootY);
    Shot(window, "pupils-delete-question-no-class");
    before = Logged();
    Click(*run, window, kDeleteThemX, kPopupButtonsY);
    ASSERT_TRUE(chosen(0));
    ASSERT_TRUE(listed(3));
    sent = server.SentFields("deletestudent", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("old").Text(), "3");
    EXPECT_TRUE(server.LiveRecord("students", "id", "3").Get("id").Text().empty());
    Shot(window, "pupils-deleted");
}

}
