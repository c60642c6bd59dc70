// run-under: with-display
// A school's data brought into another school in the real program: the administrator of
// Oakfield exports it (Backups > GDPR export...) from one stand-in school server, then the
// administrator of a new school on a second stand-in, started empty, imports the file through
// the Import GDPR data window, driven through the X server. The window is looked at before,
// during and after the import; a new teacher's password is copied out of its log.

#include "admin_run.h"

#include "foundation/json.h"
#include "platform/http_client.h"
#include "school/request_fields.h"
#include "support/run_tool.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qm::test {
namespace {

using Strings = std::vector<std::string>;

// The new school on the second stand-in: its code is its administrator's login.
constexpr const char* kNewCode = "elmwood";
constexpr const char* kNewPassword = "Elm-Admin-7";
constexpr const char* kNewSignedInTitle = "Slatewise (release 0.1.0) - ELMWOOD - Logged in as elmwood";

// The Import GDPR data window, 820 x 600 centred on the 1280 x 900 main window: its log box,
// "Load file..." and "Close"; the confirmation's check box and "Import" (centred too).
constexpr int kLogX = 640, kLogY = 420;
constexpr int kLoadX = 310, kLoadY = 729;
constexpr int kCloseX = 984, kCloseY = 729;
constexpr int kUnderstandX = 339, kUnderstandY = 477;
constexpr int kImportX = 380, kImportY = 515;
// The Backups menu and its "GDPR export..." and "GDPR import..."; the quickstart's "Cancel".
constexpr int kBackupsX = 443, kBackupsY = 30, kExportY = 269, kImportItemY = 291, kItemX = 499;
constexpr int kQuickstartCancelX = 894, kQuickstartCancelY = 701;

class GdprImportRun : public AdminRunTest {
protected:
    bool WaitForKey(const std::string& key, const std::string& value)
    {
        return WaitForState([&](const json::Value& state) { return state.Get(key).Text() == value; });
    }

    // Whether `login` signs in to `school` with `password`: a request the stand-in accepts.
    static bool SignsIn(const SchoolServer& school, const std::string& login, const std::string& password)
    {
        json::Value fields = json::Value::MakeObject();
        fields.Set("username", json::Value::MakeString(login));
        fields.Set("password", json::Value::MakeString(legacy::PasswordHash(password)));
        fields.Set("check", json::Value::MakeString(legacy::CheckValue(login)));
        const platform::HttpResult result = platform::HttpPost(school.BaseAddress() + "/live/getdetails",
            json::Value::Dump(fields), "application/json", kWaitLimitMs, {});
        json::Value answer;
        return result.status == 200 && json::Parse(result.body, answer) && answer.Get("status").Text() == "ok";
    }

    // The live records of `table` on `school`, by `field`.
    static std::map<std::string, json::Value> Records(const SchoolServer& school, const std::string& table,
        const std::string& field)
    {
        std::map<std::string, json::Value> records;
        const json::Value tables = school.Tables();
        for (const json::Value& record : tables.Get(table).items)
            if (record.Get("deleted_id").Text() == "0" || record.Get("deleted_id").Text().empty())
                records[record.Get(field).Text()] = record;
        return records;
    }
};

TEST_F(GdprImportRun, AnotherSchoolsExportIsImportedIntoANewSchool)
{
    TempDir dir;
    const std::filesystem::path file = dir / "oakfield.gdpr";

    // Oakfield's administrator exports the school.
    Answer({ file.string() });
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    Click(*run, window, kBackupsX, kBackupsY);
    Click(*run, window, kItemX, kExportY);
    ASSERT_TRUE(WaitForKey("gdprMessage", "Saved oakfield.gdpr.")) << run->StandardError();
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_TRUE(Close(*run).has_value());
    run.reset();

    // The new school, on a stand-in of its own.
    SchoolServer fresh;
    std::string error;
    ASSERT_TRUE(fresh.StartEmptySchool(kNewCode, kNewPassword, error)) << error;
    Answer({ file.string() });
    WriteSettings("theme=1\nanimations=false\nclick_sounds=false\n");
    run = Start({ "--school", kNewCode, "--username", kNewCode },
        { { "QM_PASSWORD", kNewPassword }, { "QM_SERVER", fresh.BaseAddress() } }, { "QM_TEST_CA" }, CommandChannel::On);
    window = x.WaitForWindow(kNewSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    // A school without a report set opens the quickstart wizard; its Cancel closes it.
    ASSERT_TRUE(WaitForKey("quickstartOpen", "true"));
    Click(*run, window, kQuickstartCancelX, kQuickstartCancelY);
    ASSERT_TRUE(WaitForKey("quickstartOpen", "false"));

    // Backups > "GDPR import...": the window, its log asking for the file.
    Click(*run, window, kBackupsX, kBackupsY);
    Click(*run, window, kItemX, kImportItemY);
    ASSERT_TRUE(WaitForKey("gdprImportOpen", "true"));
    WaitForShot(*run, window, "gdpr-import-opened", [](const Picture& p) { return p.Drawn(); });

    // "Load file...": the file read, its counts in the log, and the confirmation.
    Click(*run, window, kLoadX, kLoadY);
    ASSERT_TRUE(WaitForKey("gdprImportLoaded", "true")) << run->StandardError();
    WaitForShot(*run, window, "gdpr-import-confirm", [](const Picture& p) { return p.Drawn(); });
    // "Import" waits for "I understand".
    const size_t before = fresh.Log().items.size();
    Click(*run, window, kImportX, kImportY);
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3));
    EXPECT_EQ(run->State().Get("gdprImportRunning").Text(), "false");
    EXPECT_EQ(fresh.Log().items.size(), before);

    // Running: the stand-in holds the first pupil's upload, and the window won't close.
    ASSERT_TRUE(fresh.Script(R"([{"request": "uploadstudent", "hold": true}])"));
    Click(*run, window, kUnderstandX, kUnderstandY);
    Click(*run, window, kImportX, kImportY);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<json::Value> held = fresh.Logged("uploadstudent", before);
        return !held.empty() && held[0].Get("held").Text() == "true";
    }));
    EXPECT_EQ(run->State().Get("gdprImportRunning").Text(), "true");
    Click(*run, window, kCloseX, kCloseY);
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3));
    EXPECT_EQ(run->State().Get("gdprImportOpen").Text(), "true");
    WaitForShot(*run, window, "gdpr-import-running", [](const Picture& p) { return p.Drawn(); });
    ASSERT_TRUE(fresh.Release());
    ASSERT_TRUE(WaitForKey("gdprImportRunning", "false"));
    const std::string message = run->State().Get("gdprImportMessage").Text();
    WaitForShot(*run, window, "gdpr-import-done", [](const Picture& p) { return p.Drawn(); });

    // The stages in order, each one's table read back before the next stage's requests.
    Strings order;
    for (const std::string& name : fresh.LoggedNames(before))
        if (order.empty() || order.back() != name)
            order.push_back(name);
    const Strings stages = { "uploadsubject", "getsubjects", "uploadimage", "getimages", "uploadprofile",
        "getprofiles", "uploadform", "getforms", "uploadform", "getforms", "updateuser", "createuser", "getusers",
        "uploadreport", "getreports", "updatedetails", "getdetails", "uploadstudent", "getstudents" };
    ASSERT_GE(order.size(), stages.size()) << ::testing::PrintToString(order);
    EXPECT_EQ(Strings(order.begin(), order.begin() + long(stages.size())), stages) << ::testing::PrintToString(order);
    const auto at = [&](const std::string& name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_LT(at("getstudents"), at("downloaddocument"));
    EXPECT_LT(at("downloaddocument"), at("getparagraphs"));
    EXPECT_LT(at("getparagraphs"), at("saveparagraph"));
    // After the texts, every table read back; then the program opens the imported report set.
    const Strings reread = { "getdetails", "getusers", "getforms", "getprofiles", "getstudents", "getsubjects",
        "getreports", "getimages" };
    const auto end = std::find(order.rbegin(), order.rend(), "saveparagraph").base();
    ASSERT_GE(order.end() - end, long(reread.size()));
    EXPECT_EQ(Strings(end, end + long(reread.size())), reread) << ::testing::PrintToString(order);

    // The new school holds Oakfield's records, their references mapped to its own ids.
    // The new school holds Oakfield's records, every reference naming the same record by its
    // new id. (A subject of the built-in ones' name and bank is taken as that built-in one.)
    const auto subjects = Records(fresh, "subjects", "id");
    const auto oldSubjects = Records(server, "subjects", "id");
    const auto images = Records(fresh, "images", "name");
    EXPECT_TRUE(images.count("School logo") && images.count("Head signature"));
    const auto forms = Records(fresh, "forms", "name");
    const auto layouts = Records(fresh, "profiles", "name");
    ASSERT_TRUE(forms.count("Class 3") && forms.count("Class 4") && forms.count("!Old class"));
    ASSERT_TRUE(layouts.count("Primary report"));
    EXPECT_EQ(forms.at("Class 3").Get("next_id").Text(), forms.at("Class 4").Get("id").Text());
    EXPECT_EQ(forms.at("Class 3").Get("profile_id").Text(), layouts.at("Primary report").Get("id").Text());
    const std::vector<layout::Entry> items
        = layout::ParseLayoutFile(layouts.at("Primary report").Get("sectionlist").Text()).entries;
    const std::vector<layout::Entry> oldItems
        = layout::ParseLayoutFile(server.LiveRecord("profiles", "id", "1").Get("sectionlist").Text()).entries;
    ASSERT_EQ(items.size(), oldItems.size());
    int named = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].KindText() != "S")
            continue;
        ++named;
        const std::string id = std::to_string(items[i].Int(1));
        const std::string oldId = std::to_string(oldItems[i].Int(1));
        ASSERT_TRUE(oldSubjects.count(oldId)) << oldId;
        const std::string name = oldSubjects.at(oldId).Get("name").Text();
        if (items[i].Int(1) < 0) {
            for (const auto& [key, subject] : subjects)
                EXPECT_NE(subject.Get("name").Text(), name) << "a built-in subject named for a school's own";
        } else {
            ASSERT_TRUE(subjects.count(id)) << id;
            EXPECT_EQ(subjects.at(id).Get("name").Text(), name);
        }
    }
    EXPECT_EQ(named, 3);
    // Pupils in their classes, by name.
    const auto pupils = Records(fresh, "students", "upn");
    const auto oldPupils = Records(server, "students", "upn");
    const auto formName = [](const std::map<std::string, json::Value>& byName, const std::string& id) {
        for (const auto& [name, form] : byName)
            if (form.Get("id").Text() == id)
                return name;
        return std::string("(none)");
    };
    const auto oldForms = Records(server, "forms", "name");
    EXPECT_EQ(pupils.size(), 4u);
    for (const auto& [upn, pupil] : oldPupils) {
        ASSERT_TRUE(pupils.count(upn)) << upn;
        EXPECT_EQ(formName(forms, pupils.at(upn).Get("form_id").Text()), formName(oldForms, pupil.Get("form_id").Text()))
            << upn;
    }
    const auto reports = Records(fresh, "reports", "name");
    ASSERT_TRUE(reports.count("Summer 2026") && reports.count("Spring 2026"));
    // The seasons as they were.
    EXPECT_EQ(reports.at("Spring 2026").Get("layout_id").Text(), "1");
    EXPECT_EQ(reports.at("Summer 2026").Get("layout_id").Text(), "0");
    const json::Value details = fresh.Tables().Get("details");
    EXPECT_EQ(details.Get("name").Text(), legacy::Base64Url("Oakfield Primary School"));
    EXPECT_EQ(details.Get("report").Text(), reports.at("Summer 2026").Get("id").Text());
    EXPECT_EQ(details.Get("image").Text(), images.at("School logo").Get("id").Text());
    // The server takes the reports and texts of its current report set alone: those of the
    // archive's older set are refused, each a part that couldn't be, and named in the message.
    const std::string current = reports.at("Summer 2026").Get("id").Text();
    size_t refused = 0;
    const json::Value requests = fresh.Log();
    for (const json::Value& entry : requests.items) {
        if (entry.Get("answer").Text().rfind("refused", 0) != 0)
            continue;
        ++refused;
        const std::string name = entry.Get("name").Text();
        EXPECT_TRUE(name == "downloaddocument" || name == "saveparagraph") << json::Value::Dump(entry);
        EXPECT_EQ(entry.Get("fields").Get("report").Text(), reports.at("Spring 2026").Get("id").Text());
    }
    EXPECT_EQ(refused, 5u);
    EXPECT_EQ(message, "Imported, but " + std::to_string(refused) + " parts couldn't be (see the list).");
    // The current set's reports and texts, each pupil's by its new id.
    const json::Value tables = fresh.Tables();
    const json::Value oldTables = server.Tables();
    const auto count = [](const json::Value& rows, const std::string& report) {
        return std::count_if(rows.items.begin(), rows.items.end(),
            [&](const json::Value& row) { return row.Get("report_id").Text() == report; });
    };
    EXPECT_EQ(count(tables.Get("documents"), current), count(oldTables.Get("documents"), "1"));
    EXPECT_EQ(count(tables.Get("paragraphs"), current), count(oldTables.Get("paragraphs"), "1"));
    for (const json::Value& text : tables.Get("paragraphs").items) {
        std::string upn;
        for (const auto& [key, pupil] : pupils)
            if (pupil.Get("id").Text() == text.Get("student_id").Text())
                upn = key;
        EXPECT_FALSE(upn.empty()) << json::Value::Dump(text);
    }

    // The teachers: the old administrator is the signed-in one (login and password kept), the
    // others are new, each with its favourites and own words.
    const auto users = Records(fresh, "users", "login");
    EXPECT_EQ(users.size(), 3u);
    ASSERT_TRUE(users.count("jsmith") && users.count("pbrown") && users.count(kNewCode));
    EXPECT_TRUE(SignsIn(fresh, kNewCode, kNewPassword));
    const auto oldUsers = Records(server, "users", "login");
    for (const char* login : { "jsmith", "pbrown" }) {
        EXPECT_EQ(users.at(login).Get("spelling").Text(), oldUsers.at(login).Get("spelling").Text()) << login;
        EXPECT_EQ(users.at(login).Get("favourites").Text(), oldUsers.at(login).Get("favourites").Text()) << login;
    }
    EXPECT_EQ(users.at(kNewCode).Get("spelling").Text(), oldUsers.at("oakfield").Get("spelling").Text());

    // The log can be selected and copied: the new passwords come out of it, and sign in.
    Click(*run, window, kLogX, kLogY);
    Key(*run, "ctrl+a");
    Key(*run, "ctrl+c");
    std::string copied;
    ASSERT_TRUE(WaitFor([&] {
        copied = RunTool({ "xclip", "-selection", "clipboard", "-o" }).output;
        return copied.find("Completed importing GDPR data.") != std::string::npos;
    })) << copied;
    WaitForShot(*run, window, "gdpr-import-selected", [](const Picture& p) { return p.Drawn(); });
    const std::string said = "Jane Smith's username is jsmith and their new password ";
    const size_t found = copied.find(said);
    ASSERT_NE(found, std::string::npos) << copied;
    const size_t start = found + said.size();
    const std::string password = copied.substr(start, copied.find(".\n", start) - start);
    EXPECT_TRUE(SignsIn(fresh, "jsmith", password)) << password;
    EXPECT_FALSE(SignsIn(fresh, "jsmith", "Blue-Sky-22"));

    // Closed once it has finished.
    Click(*run, window, kCloseX, kCloseY);
    ASSERT_TRUE(WaitForKey("gdprImportOpen", "false"));
    ASSERT_TRUE(Close(*run).has_value());
    run.reset();
}

}
}
