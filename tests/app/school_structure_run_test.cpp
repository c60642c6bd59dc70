// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, sets up the
// school's structure through the real program's Admin menu, by mouse and keyboard. Report
// sets: one added with its season, hidden, shown again; another hidden from the delete
// question and then deleted; the current set refused. Classes: one added with its year, three
// layouts, next class and other names and a dropped photo; a class with pupils refused;
// a class renamed. Subjects: an own subject added, hidden and deleted; one a layout uses
// refused; an own subject renamed; a built-in subject given another name and bank and then
// its own again. After each change the stand-in's log shows the one request and the re-read,
// and the writing screen and the pupils pane show what changed. Every step waits for what the
// program shows or what the server holds; the screenshots are kept for a person to look at.

#include "admin_run.h"
#include "foundation/files.h"
#include "school/request_fields.h"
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

class StructureRun : public qm::test::AdminRunTest {
protected:
    // Waits until the stand-in has answered `count` requests from log position `from` on, and
    // the program has drawn frames since.
    bool WaitForRequests(size_t from, size_t count)
    {
        const bool came = WaitFor([&] { return server.LoggedNames(from).size() >= count; });
        HoldForFrames(*run);
        return came;
    }
    // The names of the first two requests from `from` on: the change and its re-read.
    Strings FirstTwo(size_t from) const
    {
        const Strings names = server.LoggedNames(from);
        return Strings(names.begin(), names.begin() + std::min<size_t>(2, names.size()));
    }
    // Selects everything in the field at (x, y) and types `text` over it.
    void Retype(int x, int y, const std::string& text)
    {
        Click(*run, window, x, y);
        Key(*run, "ctrl+a");
        Type(*run, text);
    }
};

// [SECTION] Report sets: the window 820 x 480 on a 1280 x 900 main window.
constexpr int kSetRowX = 300, kSetFirstRowY = 320, kSetRowStep = 22;
constexpr int kSetNameX = 900, kSetNameY = 337;
constexpr int kSeasonX = 771, kSpringY = 401;
constexpr int kSetFootY = 679, kSetAddX = 289, kSetHideX = 397, kSetDeleteX = 505, kSetShowHiddenX = 577, kSetSaveX = 881;
constexpr int kPopupY = 482, kPopupHideItX = 482, kPopupDeleteX = 590;

TEST_F(StructureRun, ReportSetsAreAddedHiddenShownAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    ChooseAdminItem(*run, window, AdminItem::ReportSets);
    ASSERT_TRUE(WaitForWindow(2));
    HoldForFrames(*run);
    Shot(window, "report-sets-opened");

    // A new set for the spring term.
    Click(*run, window, kSetAddX, kSetFootY);
    Click(*run, window, kSetNameX, kSetNameY);
    Type(*run, "Spring 2027");
    Click(*run, window, kSeasonX, kSpringY);
    Shot(window, "report-sets-new");
    size_t before = Logged();
    Click(*run, window, kSetSaveX, kSetFootY);
    ASSERT_TRUE(WaitForMessage("Saved.")) << run->State().Get("adminMessage").Text();
    EXPECT_EQ(FirstTwo(before), (Strings { "uploadreport", "getreports" }));
    std::vector<qm::json::Value> sent = server.SentFields("uploadreport", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].keys, (Strings { "username", "password", "check", "name", "layout" }));
    EXPECT_EQ(sent[0].Get("name").Text(), "Spring 2027");
    EXPECT_EQ(sent[0].Get("layout").Text(), "1");
    const std::string id = server.LiveRecord("reports", "name", "Spring 2027").Get("id").Text();
    ASSERT_FALSE(id.empty());
    Shot(window, "report-sets-saved");
    // The pupils pane offers it.
    Click(*run, window, 175, 146);
    Shot(window, "report-sets-in-the-pupils-pane");
    Key(*run, "Escape");

    // Hidden: stored with its "!"; it leaves the list until "Show hidden" is ticked.
    before = Logged();
    Click(*run, window, kSetHideX, kSetFootY);
    ASSERT_TRUE(WaitForRequests(before, 2));
    EXPECT_EQ(FirstTwo(before), (Strings { "uploadreport", "getreports" }));
    EXPECT_EQ(server.LiveRecord("reports", "id", id).Get("name").Text(), "!Spring 2027");
    Shot(window, "report-sets-hidden");
    Click(*run, window, kSetShowHiddenX, kSetFootY);
    Shot(window, "report-sets-show-hidden");
    before = Logged();
    Click(*run, window, kSetHideX, kSetFootY); // now "Unhide"
    ASSERT_TRUE(WaitForRequests(before, 2));
    EXPECT_EQ(server.LiveRecord("reports", "id", id).Get("name").Text(), "Spring 2027");

    // Spring 2026 (the second row): the delete question's "Hide it", then Delete.
    Click(*run, window, kSetRowX, kSetFirstRowY + kSetRowStep);
    Click(*run, window, kSetDeleteX, kSetFootY);
    Shot(window, "report-sets-delete-question");
    before = Logged();
    Click(*run, window, kPopupHideItX, kPopupY);
    ASSERT_TRUE(WaitForRequests(before, 2));
    EXPECT_EQ(FirstTwo(before), (Strings { "uploadreport", "getreports" }));
    EXPECT_EQ(server.LiveRecord("reports", "id", "2").Get("name").Text(), "!Spring 2026");
    Click(*run, window, kSetDeleteX, kSetFootY);
    before = Logged();
    Click(*run, window, kPopupDeleteX, kPopupY);
    ASSERT_TRUE(WaitForRequests(before, 2));
    EXPECT_EQ(FirstTwo(before), (Strings { "deletereport", "getreports" }));
    EXPECT_EQ(server.SentFields("deletereport", before).at(0).Get("old").Text(), "2");
    EXPECT_TRUE(server.LiveRecord("reports", "id", "2").Get("id").Text().empty());
    Shot(window, "report-sets-deleted");

    // The current set: the question says why, and Escape leaves it.
    Click(*run, window, kSetRowX, kSetFirstRowY);
    Click(*run, window, kSetDeleteX, kSetFootY);
    Shot(window, "report-sets-current-refused");
    Key(*run, "Escape");
    HoldForFrames(*run);
    EXPECT_EQ(server.Logged("deletereport").size(), 1u);
    EXPECT_FALSE(server.LiveRecord("reports", "id", "1").Get("id").Text().empty());
}

// [SECTION] Classes: the window 900 x 520.
constexpr int kClassRowX = 300, kClassFirstRowY = 322;
constexpr int kClassFieldX = 916;
constexpr int kClassNameY = 317, kYearY = 349, kSummerY = 381, kSpringLayoutY = 413, kWinterY = 445, kNextY = 477,
              kMatchedY = 541;
// The middle of item `index` (0 first) of the list a combo at `y` opens.
constexpr int ComboItem(int y, int index) { return y + 31 + 22 * index; }
constexpr int kClassFootY = 699, kClassAddX = 249, kClassDeleteX = 465, kClassSaveX = 921;
constexpr int kClassPopupDeleteX = 585;

TEST_F(StructureRun, AClassIsAddedWithItsLayoutsAndPhotoAndAClassWithPupilsStays)
{
    // Three layouts for the three seasons.
    ASSERT_TRUE(server.Load(R"({"profiles": [
        {"id": "1", "advanced": "0", "orientation": "0", "name": "Primary report", "sectionlist": "1S,1,,,,0,0,0,0:S,2,,,,0,0,0,0", "deleted_id": "0"},
        {"id": "2", "advanced": "0", "orientation": "0", "name": "Spring report", "sectionlist": "1S,1,,,,0,0,0,0", "deleted_id": "0"},
        {"id": "3", "advanced": "0", "orientation": "0", "name": "Winter report", "sectionlist": "1S,2,,,,0,0,0,0", "deleted_id": "0"}]})"));
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    ChooseAdminItem(*run, window, AdminItem::Classes);
    ASSERT_TRUE(WaitForWindow(3));
    Click(*run, window, kClassAddX, kClassFootY);
    Click(*run, window, kClassFieldX, kClassNameY);
    Type(*run, "Class 5");
    // Each combo's list: the none item (the year list: Nursery 1) first, one item a line.
    Click(*run, window, kClassFieldX, kYearY);
    Shot(window, "classes-year-list");
    Click(*run, window, kClassFieldX, ComboItem(kYearY, 7)); // Year 5
    Click(*run, window, kClassFieldX, kSummerY);
    Click(*run, window, kClassFieldX, ComboItem(kSummerY, 1)); // Primary report
    Click(*run, window, kClassFieldX, kSpringLayoutY);
    Click(*run, window, kClassFieldX, ComboItem(kSpringLayoutY, 2)); // Spring report
    Click(*run, window, kClassFieldX, kWinterY);
    Click(*run, window, kClassFieldX, ComboItem(kWinterY, 3)); // Winter report
    Click(*run, window, kClassFieldX, kNextY);
    Shot(window, "classes-next-list");
    Click(*run, window, kClassFieldX, ComboItem(kNextY, 2)); // Class 4
    Click(*run, window, kClassFieldX, kMatchedY);
    Type(*run, "5B");

    // The photo dropped on the window: a new picture, its id in the form until Save.
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 48 * 32; ++i)
        pixels.insert(pixels.end(), { 40, 160, 60, 255 });
    const std::filesystem::path photo = home.Root() / "Group.png";
    ASSERT_TRUE(qm::WriteFileAtomic(photo, qm::EncodePicture(pixels, 48, 32)));
    qm::test::MoveTo(*run, window, 640, 600);
    EXPECT_EQ(run->Send("@drop " + photo.string()), "ok");
    ASSERT_TRUE(WaitForMessage("The class photo is in: Save to keep it.")) << run->State().Get("adminMessage").Text();
    const std::string picture = server.LiveRecord("images", "name", "Class photo - Class 5 - Group").Get("id").Text();
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(server.LiveRecord("images", "id", picture).Get("imagetype_id").Text(), "3");
    Shot(window, "classes-new");

    size_t before = Logged();
    Click(*run, window, kClassSaveX, kClassFootY);
    ASSERT_TRUE(WaitForMessage("Saved.")) << run->State().Get("adminMessage").Text();
    EXPECT_EQ(FirstTwo(before), (Strings { "uploadform", "getforms" }));
    std::vector<qm::json::Value> sent = server.SentFields("uploadform", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].keys, (Strings { "username", "password", "check", "name", "profile", "profile1", "profile2", "next",
                                "year", "image", "matched" }));
    const Strings values = { "Class 5", "1", "2", "3", "2", "5", picture, "5B" };
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(sent[0].Get(sent[0].keys[3 + i]).Text(), values[i]) << sent[0].keys[3 + i];
    Shot(window, "classes-saved");
    // The pupils pane offers it.
    Click(*run, window, 175, 178);
    Shot(window, "classes-in-the-pupils-pane");
    Key(*run, "Escape");

    // Class 3 has two pupils: the question says so and its Delete is greyed.
    Click(*run, window, kClassRowX, kClassFirstRowY);
    Click(*run, window, kClassDeleteX, kClassFootY);
    Shot(window, "classes-with-pupils");
    Click(*run, window, kClassPopupDeleteX, kPopupY);
    Key(*run, "Escape");
    EXPECT_TRUE(server.Logged("deleteform").empty());

    // Renamed: the pupils pane shows the class under its new name.
    Retype(kClassFieldX, kClassNameY, "Class Three");
    before = Logged();
    Click(*run, window, kClassSaveX, kClassFootY);
    ASSERT_TRUE(WaitForMessage("Saved."));
    EXPECT_EQ(FirstTwo(before), (Strings { "uploadform", "getforms" }));
    EXPECT_EQ(server.LiveRecord("forms", "id", "1").Get("name").Text(), "Class Three");
    EXPECT_EQ(server.LiveRecord("forms", "id", "1").Get("matched").Text(), "3A");
    Shot(window, "classes-renamed");
}

// [SECTION] Subjects: the window 900 x 560.
constexpr int kSubjectRowX = 300, kOwnFirstRowY = 334, kSubjectRowStep = 22;
constexpr int kFilterX = 398, kFilterY = 285;
constexpr int kSubjectFieldX = 906, kSubjectNameY = 297, kBankTextY = 361;
constexpr int kSubjectFootY = 719, kSubjectAddX = 249, kSubjectHideX = 357, kSubjectDeleteX = 465, kSubjectSaveX = 921,
              kSubjectCloseX = 1029;

TEST_F(StructureRun, SubjectsAreAddedRenamedHiddenDeletedAndBuiltInOnesRenamedForTheSchool)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    ChooseAdminItem(*run, window, AdminItem::Subjects);
    ASSERT_TRUE(WaitForWindow(4));

    // English is the school's own, and the layout's first section: renamed, the writing
    // screen's title reads the new name.
    Click(*run, window, kSubjectRowX, kOwnFirstRowY);
    Retype(kSubjectFieldX, kSubjectNameY, "English language");
    size_t before = Logged();
    Click(*run, window, kSubjectSaveX, kSubjectFootY);
    ASSERT_TRUE(WaitForMessage("Saved.")) << run->State().Get("adminMessage").Text();
    EXPECT_EQ(FirstTwo(before), (Strings { "uploadsubject", "getsubjects" }));
    std::vector<qm::json::Value> sent = server.SentFields("uploadsubject", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].keys, (Strings { "username", "password", "check", "old", "name", "bank" }));
    EXPECT_EQ(sent[0].Get("old").Text(), "1");
    EXPECT_EQ(sent[0].Get("name").Text(), "English language");
    EXPECT_EQ(sent[0].Get("bank").Text(), "English");
    Shot(window, "subjects-renamed");
    // Closed, the window leaves the writing screen in view, its first title the new name;
    // opened again, it starts afresh.
    Click(*run, window, kSubjectCloseX, kSubjectFootY);
    ASSERT_TRUE(WaitForWindow(0));
    HoldForFrames(*run);
    Shot(window, "subjects-renamed-on-the-writing-screen");
    ChooseAdminItem(*run, window, AdminItem::Subjects);
    ASSERT_TRUE(WaitForWindow(4));
    Click(*run, window, kSubjectRowX, kOwnFirstRowY);

    // Used by the layout: the question names it, and Escape leaves it.
    Click(*run, window, kSubjectDeleteX, kSubjectFootY);
    Shot(window, "subjects-used-by-a-layout");
    Key(*run, "Escape");

    // A subject of the school's own: added, hidden, deleted.
    Click(*run, window, kSubjectAddX, kSubjectFootY);
    Click(*run, window, kSubjectFieldX, kSubjectNameY);
    Type(*run, "Latin");
    before = Logged();
    Click(*run, window, kSubjectSaveX, kSubjectFootY);
    ASSERT_TRUE(WaitForMessage("Saved."));
    EXPECT_EQ(FirstTwo(before), (Strings { "uploadsubject", "getsubjects" }));
    sent = server.SentFields("uploadsubject", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].keys, (Strings { "username", "password", "check", "name", "bank" }));
    const std::string latin = server.LiveRecord("subjects", "name", "Latin").Get("id").Text();
    ASSERT_FALSE(latin.empty());
    Shot(window, "subjects-added");
    before = Logged();
    Click(*run, window, kSubjectHideX, kSubjectFootY);
    ASSERT_TRUE(WaitForRequests(before, 2));
    EXPECT_EQ(server.LiveRecord("subjects", "id", latin).Get("name").Text(), "!Latin");
    Shot(window, "subjects-hidden");
    Click(*run, window, kSubjectDeleteX, kSubjectFootY);
    before = Logged();
    Click(*run, window, kPopupDeleteX, kPopupY);
    ASSERT_TRUE(WaitForRequests(before, 2));
    EXPECT_EQ(FirstTwo(before), (Strings { "deletesubject", "getsubjects" }));
    EXPECT_TRUE(server.LiveRecord("subjects", "id", latin).Get("id").Text().empty());

    // A built-in subject, found through the filter: another name and bank for this school.
    Click(*run, window, kFilterX, kFilterY);
    Type(*run, "art and");
    Shot(window, "subjects-filtered");
    Click(*run, window, kSubjectRowX, kOwnFirstRowY + kSubjectRowStep); // the first built-in row
    Retype(kSubjectFieldX, kSubjectNameY, "Art");
    Retype(kSubjectFieldX, kBankTextY, "Crafts");
    before = Logged();
    Click(*run, window, kSubjectSaveX, kSubjectFootY);
    ASSERT_TRUE(WaitForMessage("Saved."));
    EXPECT_EQ(FirstTwo(before), (Strings { "updatedetails", "getdetails" }));
    sent = server.SentFields("updatedetails", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].keys, (Strings { "username", "password", "check", "vsubjects" }));
    EXPECT_EQ(sent[0].Get("vsubjects").Text(), qm::legacy::Base64Url("27\tArt\tCrafts\r"));
    Shot(window, "subjects-built-in-renamed");

    // Its own name and bank typed back: the line goes.
    Retype(kSubjectFieldX, kSubjectNameY, "Art and Design");
    Retype(kSubjectFieldX, kBankTextY, "Art");
    before = Logged();
    Click(*run, window, kSubjectSaveX, kSubjectFootY);
    ASSERT_TRUE(WaitForRequests(before, 2));
    ASSERT_TRUE(WaitForMessage("Saved."));
    sent = server.SentFields("updatedetails", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("vsubjects").Text(), "");
    EXPECT_EQ(server.Tables().Get("details").Get("vsubjects").Text(), "");
    Shot(window, "subjects-built-in-back");
}

}
