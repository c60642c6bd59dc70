// School details against the stand-in school server: the window's copy sent as one
// "updatedetails" whose fields are the school record's, in their order and forms, then
// "getdetails" read back; the stand-in refusing what the school server refuses; a dropped logo
// going into the copy; and the window closing on success and staying open on a refusal.

#include "admin/admin_form.h"
#include "app/app.h"
#include "school/request_fields.h"
#include "support/school_app.h"
#include "writing/picture_upload.h"

#include "foundation/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qm;

namespace {

class SchoolDetails : public test::SchoolAppTest {
protected:
    void SetUp() override
    {
        test::SchoolAppTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInAdmin));
        OpenAdminWindow(app, kAdminSchool);
    }

    // Sends the window's copy and waits until the write and its reload have ended.
    void Save()
    {
        app.SaveSchoolDetails();
        ASSERT_TRUE(app.adminBusy);
        ASSERT_TRUE(Pump([&] { return !app.adminBusy; }));
    }

    // The member names of a logged request's fields, in the order they came.
    static std::vector<std::string> Keys(const json::Value& fields) { return fields.keys; }
};

TEST_F(SchoolDetails, SaveSendsTheSchoolRecordThenReadsTheDetailsBack)
{
    legacy::Details& copy = app.adminForm.details;
    copy.name = "Oakfield Primary Academy";
    copy.address = "2 New Road\rOakfield\rOK1 3CD"; // typed on three lines
    copy.telephone = "01234 000111";
    copy.headTeacher = "3";
    copy.deputyHead = "0"; // "(none)"
    copy.sessions = "0";
    copy.report = 2;
    copy.image = 2;
    app.adminForm.grades[0] = { true, "Effort", "Poor,Fair,Good" };
    app.adminForm.grades[1] = { false, "Target", "$/20" };
    std::filesystem::path offlineCopy = app.SchoolFolder() / "copy.dat";
    std::filesystem::remove(offlineCopy);
    const size_t before = server.Log().items.size();

    ASSERT_NO_FATAL_FAILURE(Save());
    EXPECT_EQ(server.LoggedNames(before), (std::vector<std::string> { "updatedetails", "getdetails" }));
    const std::vector<json::Value> sent = server.SentFields("updatedetails", before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Keys(sent[0]), (std::vector<std::string> { "username", "password", "check", "name", "address",
                                 "telephone", "website", "email", "sessions", "head", "deputy", "image", "report",
                                 "grades" }));
    // Free texts as base64url of their bytes, numbers as quoted decimals, the grades as text.
    EXPECT_EQ(sent[0].Get("name").Text(), legacy::Base64Url("Oakfield Primary Academy"));
    EXPECT_EQ(sent[0].Get("address").Text(), legacy::Base64Url("2 New Road\rOakfield\rOK1 3CD"));
    EXPECT_EQ(sent[0].Get("website").Text(), legacy::Base64Url("https://oakfield.example"));
    EXPECT_EQ(sent[0].Get("sessions").Text(), "0");
    EXPECT_EQ(sent[0].Get("head").Text(), "3");
    EXPECT_EQ(sent[0].Get("deputy").Text(), "0");
    EXPECT_EQ(sent[0].Get("image").Text(), "2");
    EXPECT_EQ(sent[0].Get("report").Text(), "2");
    EXPECT_EQ(sent[0].Get("grades").Text(), "1Effort=Poor,Fair,Good\r0Target=$/20\r");
    EXPECT_EQ(server.Logged("updatedetails", before)[0].Get("answer").Text(), "ok");

    // The school data is the server's copy read back; the window closed and said so.
    EXPECT_EQ(app.schoolRecord.details.name, "Oakfield Primary Academy");
    EXPECT_EQ(app.schoolRecord.details.address, "2 New Road\rOakfield\rOK1 3CD");
    EXPECT_EQ(app.schoolRecord.details.headTeacher, "3");
    EXPECT_EQ(app.schoolRecord.details.report, 2);
    EXPECT_EQ(app.schoolRecord.details.grades, "1Effort=Poor,Fair,Good\r0Target=$/20\r");
    EXPECT_EQ(app.school.schoolName, "Oakfield Primary Academy");
    EXPECT_EQ(app.status, "The school's details are saved.");
    EXPECT_EQ(app.adminForm.window, kAdminNone);
    EXPECT_EQ(app.adminMessage, "");
    app.copyWriter.Flush(); // the copy is written on its own thread
    EXPECT_TRUE(std::filesystem::exists(offlineCopy));

    // Opened again, the window shows what was saved, the address again on three lines.
    OpenAdminWindow(app, kAdminSchool);
    EXPECT_EQ(app.adminForm.details.address, "2 New Road\rOakfield\rOK1 3CD");
    EXPECT_EQ(app.adminForm.grades[1], (GradeRow { false, "Target", "$/20" }));
}

TEST_F(SchoolDetails, ARefusedSaveKeepsTheWindowAndItsEdits)
{
    app.adminForm.details.name = "Renamed";
    app.adminForm.details.report = 77; // no such report set
    const size_t before = server.Log().items.size();
    ASSERT_NO_FATAL_FAILURE(Save());
    EXPECT_EQ(server.LoggedNames(before), std::vector<std::string> { "updatedetails" });
    EXPECT_EQ(app.adminMessage, "It wasn't saved: That report set isn't the school's.");
    EXPECT_EQ(app.adminForm.window, kAdminSchool);
    EXPECT_EQ(app.adminForm.details.name, "Renamed");
    EXPECT_EQ(app.schoolRecord.details.name, "Oakfield Primary School");
    EXPECT_EQ(server.Tables().Get("details").Get("name").Text(), legacy::Base64Url("Oakfield Primary School"));
}

TEST_F(SchoolDetails, TheStandInRefusesARecordNotInTheServersForm)
{
    // Each request: the credential fields, then the record's members as listed.
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const Fields good = { { "name", legacy::Base64Url("Oakfield") }, { "address", "" }, { "telephone", "" },
        { "website", "" }, { "email", "" }, { "sessions", "1" }, { "head", "1" }, { "deputy", "2" },
        { "image", "1" }, { "report", "1" }, { "grades", "" } };
    auto with = [&](const std::string& key, const std::string& value) {
        Fields fields = good;
        for (auto& field : fields)
            if (field.first == key)
                field.second = value;
        return fields;
    };
    auto without = [&](const std::string& key) {
        Fields fields;
        for (const auto& field : good)
            if (field.first != key)
                fields.push_back(field);
        return fields;
    };
    Fields swapped = good;
    std::swap(swapped[5], swapped[6]);
    Fields gradesFirst = good;
    gradesFirst.insert(gradesFirst.begin() + 3, { "grades", "" });
    gradesFirst.pop_back();
    struct Case {
        const char* what;
        Fields fields;
        const char* answer; // "ok" or the start of the refusal
    };
    const std::vector<Case> cases = {
        { "as sent by the window", good, "ok" },
        { "without grades", without("grades"), "ok" },
        { "a member missing", without("email"), "refused: The school's details came in the wrong order." },
        { "two members swapped", swapped, "refused: The school's details came in the wrong order." },
        { "grades before the record", gradesFirst, "refused: The school's details came in the wrong order." },
        { "a name in plain text", with("name", "Oak field!"), "refused: The school's name isn't readable." },
        { "a name with padding", with("name", legacy::Base64Url("Oakfield1") + "="), "refused: The school's name isn't readable." },
        { "an empty name", with("name", legacy::Base64Url("  ")), "refused: The school's name can't be empty." },
        { "a number in words", with("head", "one"), "refused: The school's head isn't a number." },
        { "a blank in a number", with("report", " 1"), "refused: The school's report isn't a number." },
        { "sessions neither 0 nor 1", with("sessions", "2"), "refused: Attendance is counted in days (0) or sessions (1)." },
        { "a head who isn't a teacher", with("head", "12"), "refused: That head or deputy isn't one of the school's teachers." },
        { "a logo that isn't a picture", with("image", "9"), "refused: That logo isn't one of the school's pictures." },
        { "a report set that was deleted", with("report", "99"), "refused: That report set isn't the school's." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        legacy::Request request = app.NewRequest();
        for (const auto& [key, value] : c.fields)
            request.Add(key, value);
        const size_t before = server.Log().items.size();
        bool called = false;
        app.AdminWrite("updatedetails", request, {}, [&](bool, const std::string&) { called = true; });
        ASSERT_TRUE(Pump([&] { return called; }));
        const std::vector<json::Value> logged = server.Logged("updatedetails", before);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].Get("answer").Text(), c.answer);
    }
    // Nothing refused was kept: the details are those of the accepted requests.
    EXPECT_EQ(server.Tables().Get("details").Get("name").Text(), legacy::Base64Url("Oakfield"));
    EXPECT_EQ(server.Tables().Get("details").Get("report").Text(), "1");
    EXPECT_EQ(server.Tables().Get("details").Get("headteacher").Text(), "1");
}

TEST_F(SchoolDetails, ADroppedLogoGoesIntoTheCopyOnly)
{
    std::vector<std::uint8_t> pixels(16 * 8 * 4, 200);
    const std::filesystem::path logo = home.Root() / "Crest.png";
    ASSERT_TRUE(WriteFileAtomic(logo, EncodePicture(pixels, 16, 8)));
    const std::int32_t before = app.schoolRecord.details.image;
    app.SendSchoolLogo(logo.string());
    EXPECT_EQ(app.adminMessage, "Sending the picture...");
    ASSERT_TRUE(Pump([&] { return app.adminMessage != "Sending the picture..."; }));
    EXPECT_EQ(app.adminMessage, "The logo is in: Save to keep it.");
    const json::Value record = server.LiveRecord("images", "name", "Logo - Crest");
    ASSERT_FALSE(record.Get("id").Text().empty());
    EXPECT_EQ(record.Get("imagetype_id").Text(), "1");
    EXPECT_EQ(std::to_string(app.adminForm.details.image), record.Get("id").Text());
    EXPECT_EQ(app.schoolRecord.details.image, before); // kept only by a save

    // A file that isn't a picture leaves the logo as it was.
    const std::filesystem::path text = home.Root() / "notes.txt";
    ASSERT_TRUE(WriteFileAtomic(text, "not a picture"));
    const std::int32_t chosen = app.adminForm.details.image;
    app.SendSchoolLogo(text.string());
    ASSERT_TRUE(Pump([&] { return app.adminMessage != "Sending the picture..."; }));
    EXPECT_EQ(app.adminMessage, std::string("The picture wasn't added: ") + kNotAPictureText + ".");
    EXPECT_EQ(app.adminForm.details.image, chosen);
}

}
