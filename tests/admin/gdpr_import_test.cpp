// The staged GDPR import against the stand-in school server: the school's own export brought
// back into itself and into the school emptied, the stages in order with their re-reads, a
// failed re-read stopping the import, a renamed file refused; and the matching rules.

#include "admin/gdpr_import.h"

#include "app/app.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "support/mapped_click.h"
#include "support/school_app.h"
#include "support/temp_home.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace qm;
namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

class GdprImport : public test::SchoolAppTest {
protected:
    void SetUp() override
    {
        test::SchoolAppTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInAdmin));
        // The export starts only once the requests and picture decodes still under way after the
        // sign-in are done.
        ASSERT_TRUE(Pump([&] { return app.client->PendingCount() == 0 && app.pictureDecodes.Pending() == 0; }));
        // The name matters: the file's stem is looked up as a login inside the archive, so this
        // file must be called after the licence, 'oakfield'.
        path = (dir / "oakfield.gdpr").string();
        app.GdprExport(false);
        app.GdprExportTo(path);
        ASSERT_TRUE(Pump([&] { return !app.gdpr.exporting; }));
        ASSERT_EQ(app.gdpr.message, "Saved oakfield.gdpr.");
        app.gdpr.open = false;
    }

    // Loads `file` into the window and runs the import to its end.
    void Import(const std::string& file)
    {
        app.OpenGdprImport();
        app.GdprImportLoadFile(file);
        // A failed ASSERT returns from this helper alone, not from the test, so callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(app.gdprImport.archive) << app.gdprImport.message;
        ASSERT_TRUE(app.gdprImport.confirmAsked);
        // Counted after loading and just before the start, so that lookups from this index on
        // leave out the requests of the sign-in and the export.
        from = server.Log().items.size();
        app.GdprImportBegin();
        // Without this check an import that never started would satisfy the wait below at once.
        ASSERT_TRUE(app.gdprImport.running);
        // The wait ends when the import stops for whatever reason, so a test that expects a
        // failure can use this helper too and then read the message.
        ASSERT_TRUE(Pump([&] { return !app.gdprImport.running; }));
    }

    // The log's lines that begin with `prefix`.
    Strings LogLines(const std::string& prefix) const
    {
        // A short prefix takes in deeper lines as well: two blanks also match the password lines,
        // which begin with four.
        Strings lines;
        for (const std::string& line : app.gdprImport.log)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // The log's lines between heading `heading` and the next heading (a line without indent).
    Strings Under(const std::string& heading) const
    {
        Strings lines;
        const auto& log = app.gdprImport.log;
        auto at = std::find(log.begin(), log.end(), heading);
        // A missing heading gives a marker line instead of an empty list, so a test that expects
        // nothing under a heading still fails if the heading itself isn't there.
        if (at == log.end())
            return { "(no heading)" };
        for (++at; at != log.end() && at->rfind("  ", 0) == 0; ++at)
            lines.push_back(*at);
        return lines;
    }

    test::TempDir dir;
    std::string path;
    // Index in the server's request log where the part under test begins.
    size_t from = 0;
};

TEST_F(GdprImport, TheSchoolsOwnExportAddsNothingNewAndFindsTheTextsTheSame)
{
    const json::Value before = server.Tables();
    ASSERT_NO_FATAL_FAILURE(Import(path));
    const auto& log = app.gdprImport.log;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].rfind("Read oakfield.gdpr (licence 'oakfield'): ", 0), 0u) << log[0];
    // An empty list means the heading was logged with no entry beneath it.
    EXPECT_EQ(Under("Subjects:"), Strings {});
    EXPECT_EQ(Under("Pictures:"), Strings {});
    // Only updates may stand here. An added layout, or the "(no heading)" marker, fails the prefix
    // check.
    for (const std::string& line : Under("Layouts:"))
        EXPECT_EQ(line.rfind("  Updating: ", 0), 0u) << line;
    for (const std::string& line : Under("Classes:"))
        EXPECT_EQ(line.rfind("  Updating: ", 0), 0u) << line;
    for (const std::string& line : Under("Pupils:"))
        EXPECT_EQ(line.rfind("  Updating: ", 0), 0u) << line;
    // The administrator is the signed-in one: updated, never created, and keeps the password.
    EXPECT_EQ(LogLines("  Updating the administrator: "), Strings { "  Updating the administrator: Helen Oak" });
    // Each teacher in one request, the record whole and then its favourites and own words.
    const std::vector<json::Value> updates = server.Logged("updateuser", from);
    // Equal counts hold only if each teacher takes a single request; sending the favourites or the
    // spelling words separately would raise the number.
    EXPECT_EQ(updates.size(), before.Get("users").items.size());
    for (const json::Value& update : updates) {
        const json::Value& fields = update.Get("fields");
        EXPECT_EQ(update.Get("answer").Text(), "ok") << json::Value::Dump(fields);
        // Guards the index below: the size is unsigned, so with one key size() - 2 would wrap
        // round to a huge number.
        ASSERT_GE(fields.keys.size(), 2u);
        EXPECT_EQ(fields.keys[fields.keys.size() - 2], "favourites");
        EXPECT_EQ(fields.keys.back(), "spelling");
        // The record is looked up by the login the request leaves the teacher with, and read from
        // the server, not from the program's copy.
        const json::Value user = server.LiveRecord("users", "login", fields.Get("new").Text());
        EXPECT_EQ(fields.Get("spelling").Text(), user.Get("spelling").Text());
    }
    EXPECT_TRUE(LogLines("    ").empty() || LogLines("    ")[0].find("password") == std::string::npos);
    EXPECT_FALSE(LogLines("  ").empty());
    bool same = false;
    for (const std::string& line : log)
        same = same || (line.find(" are already the same.") != std::string::npos);
    EXPECT_TRUE(same);
    EXPECT_EQ(log.back().rfind("Imported", 0) == 0 || log.back() == "Completed importing GDPR data.", true) << log.back();
    EXPECT_EQ(app.gdprImport.message.rfind("Imported", 0), 0u) << app.gdprImport.message;

    // Nothing was added on the server.
    const json::Value after = server.Tables();
    for (const char* table : { "subjects", "images", "profiles", "forms", "users", "reports", "students" })
        EXPECT_EQ(after.Get(table).items.size(), before.Get(table).items.size()) << table;

    // The stages in order, each change re-read before the next stage's requests.
    Strings order;
    // Runs of one request are folded into a single entry, so the number of records doesn't matter:
    // uploadform, uploadform, getforms becomes uploadform, getforms. A name that comes back later
    // is kept again.
    for (const std::string& name : server.LoggedNames(from))
        if (order.empty() || order.back() != name)
            order.push_back(name);
    const Strings expected = { "getsubjects", "getimages", "uploadprofile", "getprofiles", "uploadform", "getforms" };
    ASSERT_GE(order.size(), expected.size());
    EXPECT_EQ(Strings(order.begin(), order.begin() + long(expected.size())), expected);
    const auto position = [&](const std::string& name) {
        // Gives the place of the first run of a name. A name that was never sent gets
        // order.size(), so it can't pass as the earlier one of a pair.
        return std::find(order.begin(), order.end(), name) - order.begin();
    };
    EXPECT_LT(position("getusers"), position("uploadreport"));
    EXPECT_LT(position("getreports"), position("updatedetails"));
    EXPECT_LT(position("getdetails"), position("uploadstudent"));
    EXPECT_LT(position("getstudents"), position("downloaddocument"));
    EXPECT_LT(position("downloaddocument"), position("getparagraphs"));
}

TEST_F(GdprImport, AnEmptiedSchoolGetsEverythingBack)
{
    const json::Value school = server.Tables();
    json::Value order = json::Value::MakeObject();
    json::Value users = json::Value::MakeArray();
    // Only the signed-in administrator's account stays.
    for (const json::Value& user : school.Get("users").items)
        if (user.Get("login").Text() == "oakfield")
            users.Append(user);
    order.Set("users", std::move(users));
    for (const char* table : { "forms", "profiles", "students", "subjects", "images", "reports", "documents", "paragraphs" })
        order.Set(table, json::Value::MakeArray());
    ASSERT_TRUE(server.Load(json::Value::Dump(order)));
    // The program's copy of the tables follows the emptied school.
    bool reread = false;
    // The callback writes to a local by reference, so the wait must stay in the same scope. A
    // failed reload leaves the flag false and the wait fails.
    app.ReloadTables({ "getsubjects", "getimages", "getprofiles", "getforms", "getusers", "getreports", "getstudents" },
        [&](bool ok) { reread = ok; });
    ASSERT_TRUE(Pump([&] { return reread; }));

    ASSERT_NO_FATAL_FAILURE(Import(path));
    // Every record the archive holds is on the server again (the tables as the program
    // re-read them at the end).
    const legacy::GdprArchive& archive = *app.gdprImport.archive;
    const legacy::SchoolRecord& now = app.schoolRecord;
    // The school was empty, so the sizes must match exactly: a record added twice shows up as much
    // as one left out. For users, the administrator who stayed has to be matched, not added again.
    EXPECT_EQ(now.profiles.size(), archive.profiles.size());
    EXPECT_EQ(now.forms.size(), archive.forms.size());
    EXPECT_EQ(now.reports.size(), archive.reports.size());
    EXPECT_EQ(now.students.size(), archive.students.size());
    EXPECT_EQ(now.users.size(), archive.users.size());
    EXPECT_EQ(now.images.size(), archive.images.size());
    // A class's next class, made in the second pass, names the new class.
    for (const legacy::Form& form : archive.forms) {
        if (form.next == 0)
            continue;
        // Ids can't be compared, as the server may number the new classes differently. Both sides
        // are resolved to names: the archive's next id to a class name, and the next id of the
        // school's class of the same name to its name.
        std::string next, nowNext;
        for (const legacy::Form& f : archive.forms)
            if (f.id == form.next)
                next = f.name;
        for (const legacy::Form& f : now.forms)
            if (f.name == form.name)
                for (const legacy::Form& g : now.forms)
                    if (g.id == f.next)
                        nowNext = g.name;
        EXPECT_EQ(nowNext, next) << form.name;
    }
    // Pupils keep their classes by name.
    for (const legacy::Student& pupil : now.students)
        EXPECT_NE(pupil.form, 0) << pupil.surname;
    const json::Value after = server.Tables();
    // Each new teacher's password is shown once, in the window's log alone.
    const Strings passwords = LogLines("    ");
    size_t shown = 0;
    // The comparison counts as 1 for each line that has the phrase and 0 otherwise.
    for (const std::string& line : passwords)
        shown += line.find(" and their new password ") != std::string::npos;
    // One less than the number of users, because the administrator was updated and got no new
    // password.
    EXPECT_EQ(shown, school.Get("users").items.size() - 1);
    // Every teacher keeps its favourites and own spelling words, the administrator among them.
    for (const json::Value& user : school.Get("users").items) {
        const std::string login = user.Get("login").Text();
        const json::Value now = server.LiveRecord("users", "login", login);
        EXPECT_EQ(now.Get("spelling").Text(), user.Get("spelling").Text()) << login;
        EXPECT_EQ(now.Get("favourites").Text(), user.Get("favourites").Text()) << login;
    }
    // They go with the session.
    app.ResetAfterSignOut();
    // The reference `archive` above points into what the reset has just let go, so nothing below
    // may use it.
    EXPECT_TRUE(app.gdprImport.log.empty());
    EXPECT_FALSE(app.gdprImport.archive);
    // The texts of the current report set came back.
    EXPECT_FALSE(server.Logged("saveparagraph", from).empty());
    // These tables were copied from the server before the reset, so signing out doesn't affect
    // them.
    EXPECT_FALSE(after.Get("paragraphs").items.empty());
}

TEST_F(GdprImport, AFailedReReadStopsTheImport)
{
    // In the import's order getforms follows uploadform, so the classes have been sent when their
    // re-read fails. The script is set after SetUp, which leaves the sign-in and the export
    // undisturbed.
    ASSERT_TRUE(server.Script(R"([{"request":"getforms","error":"The server is busy."}])"));
    ASSERT_NO_FATAL_FAILURE(Import(path));
    EXPECT_EQ(app.gdprImport.message, "The school's data couldn't be read back from the server, so the import stopped.");
    EXPECT_EQ(app.gdprImport.log.back(), app.gdprImport.message);
    // Report sets and teachers belong to later stages, so neither may have sent a request.
    EXPECT_TRUE(server.Logged("uploadreport", from).empty());
    EXPECT_TRUE(server.Logged("updateuser", from).empty());
    EXPECT_FALSE(app.gdprImport.running);
}

TEST_F(GdprImport, ARenamedFileIsRefusedAndNothingIsSent)
{
    // The copy has the same bytes; only the stem differs, and 'oakfield-old' is no login in the
    // archive.
    const std::string renamed = (dir / "oakfield-old.gdpr").string();
    fs::copy_file(path, renamed);
    app.OpenGdprImport();
    // Import isn't used here, since it asserts that the archive loaded, so the start of the log is
    // noted by hand.
    from = server.Log().items.size();
    app.GdprImportLoadFile(renamed);
    EXPECT_EQ(app.gdprImport.message,
        "There's no user called 'oakfield-old' in the file. The file must keep the name it was exported with (the "
        "school's licence).");
    EXPECT_FALSE(app.gdprImport.archive);
    EXPECT_FALSE(app.gdprImport.confirmAsked);
    // A file that can't be read replaces the earlier message with one of its own.
    app.GdprImportLoadFile((dir / "missing.gdpr").string());
    EXPECT_EQ(app.gdprImport.message, "That isn't a GDPR file this can read.");
    // Covers both loads: each is refused without asking the server.
    EXPECT_EQ(server.Log().items.size(), from);
}

// The Import GDPR data window drawn headless for the administrator.
class GdprImportWindow : public test::MappedSchoolAppTest {
protected:
    void SetUp() override
    {
        test::MappedSchoolAppTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInAdmin));
    }
    void Window()
    {
        test::DrawHeadlessFrame(ImVec2(1000, 800), mouse, [this] { app.DrawGdprImportWindow(); });
    }
    void Chord(ui::Key key)
    {
        // The first frame sees the keys go down and the second sees them released, so the next
        // chord starts with no key held.
        ui::AddKeyEvent(ui::Key::LeftCtrl, true);
        ui::AddKeyEvent(key, true);
        Window();
        ui::AddKeyEvent(key, false);
        ui::AddKeyEvent(ui::Key::LeftCtrl, false);
        Window();
    }
    // The UI library's own copy of an edited text, as wide characters.
    static const ImGuiInputTextState& EditState() { return GImGui->InputTextState; }

    test::ImGuiContextScope imgui;
    // Starts just inside the far corner of the 1000 by 800 display.
    ImVec2 mouse { 990, 790 };
};

TEST_F(GdprImportWindow, TheLogIsTextToCopyAndTheLibrarysCopyOfItGoesWithTheLog)
{
    app.OpenGdprImport();
    legacy::User teacher;
    teacher.fullName = "Jane Smith";
    teacher.login = "JSmith";
    std::string words;
    // Adds 411 characters (9 words of 6 and 51 of 7, blanks included), far more than fits on one
    // line of the window.
    for (int i = 1; i <= 60; ++i)
        words += " word" + std::to_string(i);
    app.GdprImportLog("Teachers:");
    app.GdprImportLog("  Adding: Jane Smith");
    app.gdprImport.log.push_back(GdprPasswordLine(teacher, "Brave-Otter-42"));
    app.GdprImportLog("  A long line:" + words);
    // Drawn twice because Dear ImGui settles a new window's layout from the frame before.
    Window();
    Window();

    // Clicked, all selected and copied: every line comes out, the long one wrapped at its
    // blanks with its later parts indented.
    ASSERT_TRUE(test::ClickMapped("Import GDPR data/Log", mouse, [this] { Window(); }, false));
    Chord(ui::Key::A);
    Chord(ui::Key::C);
    // The clipboard call may return null, from which a std::string must not be built.
    const std::string copied = ImGui::GetClipboardText() ? ImGui::GetClipboardText() : "";
    EXPECT_EQ(copied.rfind("Teachers:\n  Adding: Jane Smith\n"
                           "    Jane Smith's username is jsmith and their new password Brave-Otter-42.\n  A long line: word1",
                  0),
        0u)
        << copied;
    std::string unwrapped;
    // Undoes the wrapping. A newline followed by four blanks is a wrapped part, except before "
    // J", which is the password line with its own indent. The newline becomes one blank, at += 4
    // and the loop's own step pass the rest: "word12\n    word13" becomes "word12 word13". The
    // index at + 1 is at most the size, which compare accepts.
    for (size_t at = 0; at < copied.size(); ++at) {
        if (copied[at] == '\n' && copied.compare(at + 1, 4, "    ") == 0 && copied.compare(at + 1, 5, "    J") != 0) {
            unwrapped += ' ';
            at += 4;
        } else {
            unwrapped += copied[at];
        }
    }
    EXPECT_NE(unwrapped.find("  A long line:" + words), std::string::npos) << copied;
    // Four log lines need only three newlines between them, so a higher count shows that the long
    // one was broken.
    EXPECT_GT(std::count(copied.begin(), copied.end(), '\n'), 3) << "the long line isn't wrapped";
    // Shows that the library does hold a copy while the box has the focus; otherwise the null
    // checks below would prove nothing.
    EXPECT_GT(EditState().TextW.Size, 0);

    // A line added while the box has the focus: the box lets go, and its copy is wiped.
    app.GdprImportLog("Report sets:");
    Window();
    EXPECT_EQ(EditState().ID, 0u);
    // A null pointer means that the buffer was freed. A size of zero alone could leave the old
    // characters in memory.
    EXPECT_EQ(EditState().TextW.Data, nullptr);

    // Held again, then the session ends: the log goes, and the library's copy with it.
    ASSERT_TRUE(test::ClickMapped("Import GDPR data/Log", mouse, [this] { Window(); }, false));
    EXPECT_GT(EditState().TextW.Size, 0);
    app.ResetAfterSignOut();
    // The library's state is checked only after one more frame has been drawn.
    Window();
    EXPECT_TRUE(app.gdprImport.log.empty());
    EXPECT_EQ(GImGui->ActiveId, 0u);
    EXPECT_EQ(EditState().ID, 0u);
    EXPECT_EQ(EditState().TextW.Data, nullptr);
    // The edit state has several buffers that can hold the text, the one kept for undoing an edit
    // with Escape among them, so each must be gone.
    EXPECT_EQ(EditState().TextA.Data, nullptr);
    EXPECT_EQ(EditState().InitialTextA.Data, nullptr);
}

TEST(GdprImportRules, SamePupil)
{
    auto pupil = [](const char* upn, const char* forename, const char* surname, const char* knownAs, const char* dob) {
        legacy::Student s;
        s.upn = upn;
        s.forename = forename;
        s.surname = surname;
        s.knownAs = knownAs;
        s.dob = dob;
        return s;
    };
    // The first two cases show the UPN deciding, with blanks and case ignored: " a1 " is "A1"
    // despite other names, while "A2" isn't, though all else agrees. The fourth has a UPN on one
    // side only and doesn't match. With none on either side, forename, surname, known-as name and
    // date of birth must all agree, so a different known-as name or a day's difference is enough
    // to part them.
    const struct {
        legacy::Student archive;
        legacy::Student school;
        bool same;
    } cases[] = {
        { pupil("A1", "Ann", "Lee", "", "2015-01-02"), pupil(" a1 ", "Bob", "Other", "", ""), true },
        { pupil("A1", "Ann", "Lee", "", "2015-01-02"), pupil("A2", "Ann", "Lee", "", "2015-01-02"), false },
        { pupil("", "Ann", "Lee", "Annie", "2015-01-02"), pupil("", " ANN", "lee ", "annie", "2015-01-02"), true },
        { pupil("", "Ann", "Lee", "Annie", "2015-01-02"), pupil("A9", "Ann", "Lee", "Annie", "2015-01-02"), false },
        { pupil("", "Ann", "Lee", "", "2015-01-02"), pupil("", "Ann", "Lee", "Annie", "2015-01-02"), false },
        { pupil("", "Ann", "Lee", "", "2015-01-02"), pupil("", "Ann", "Lee", "", "2015-01-03"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SamePupil(c.archive, c.school), c.same) << c.archive.forename << " " << c.school.upn;
}

TEST(GdprImportRules, TeachersMatchByLoginAlone)
{
    auto user = [](std::int32_t id, const char* login, const char* name) {
        legacy::User u;
        u.id = id;
        u.login = login;
        u.fullName = name;
        return u;
    };
    const std::vector<legacy::User> archive = { user(1, "Elmwood", "Ann Elm"), user(2, "jsmith", "Jane Smith"),
        user(3, "jsmith2", "Jane Smith"), user(4, "new", "Nobody Here") };
    const std::vector<legacy::User> school = { user(10, "oakfield", "Helen Oak"), user(11, "JSMITH", "Jane Smith") };
    // Archive user 1 has the licence's login and goes to the signed-in id 10, although that
    // account's login is 'oakfield'. User 2 finds 11 with case ignored. User 3 shares Jane Smith's
    // name but not her login, and user 4 is unknown, so neither gets an entry.
    EXPECT_EQ(MapGdprTeachers(archive, "elmwood", 10, school), (std::map<int, int> { { 1, 10 }, { 2, 11 } }));
    // The login is shown trimmed and in lower case: " TJones " becomes tjones.
    EXPECT_EQ(GdprPasswordLine(user(5, " TJones ", "Tom Jones"), "Sunny-Hill-42"),
        "    Tom Jones's username is tjones and their new password Sunny-Hill-42.");
}

TEST(GdprImportRules, PicturesMatchByNameAndCheckValue)
{
    auto image = [](std::int32_t id, const char* name, const char* crc) {
        legacy::Image i;
        i.id = id;
        i.name = name;
        i.crc = crc;
        return i;
    };
    const std::string graphic = "iVBORw0KGgo";
    // The check value worked out from the graphic itself, a second way to recognise a picture
    // whose stored value differs.
    const std::string check = legacy::TextChecksum(graphic);
    const std::vector<legacy::Image> school = { image(7, "Logo", "v:9"), image(8, " logo ", check.c_str()),
        image(9, "Crest", "v:1") };
    // The name matches with case ignored and the stored value "v:9" is the same, so picture 7 is
    // found.
    EXPECT_EQ(FindGdprPicture(image(1, "LOGO", "v:9"), graphic, school), 7);
    // "v:2" fits neither logo, but the value worked out from the graphic is that of picture 8,
    // whose name matches once trimmed.
    EXPECT_EQ(FindGdprPicture(image(1, "Logo", "v:2"), graphic, school), 8);
    // With no graphic there is nothing to work a value out from, and 0 means no match.
    EXPECT_EQ(FindGdprPicture(image(1, "Logo", "v:2"), "", school), 0);
    // The name alone isn't enough: neither "v:2" nor the graphic's value is the "v:1" of the
    // school's Crest.
    EXPECT_EQ(FindGdprPicture(image(1, "Crest", "v:2"), graphic, school), 0);
}

}
