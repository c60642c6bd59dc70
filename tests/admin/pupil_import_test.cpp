// The Import pupils window and its CSV wizard, headless, against the stand-in school server:
// who may open it; the sources (the clipboard, a text file, a CTF, a CSV through the wizard)
// and their reports; the upload chain (one uploadstudent a row in list order, then
// getstudents; a refusal in the middle goes on and names the last reason; a second Import
// sends only the rows left; a date of birth that doesn't read waits in the list); the window
// while an import is out (it won't close, and "Import pupils..." resets nothing); and the
// school's saved formats (written atomically, chosen when the headings are the same set,
// offered when the file has more).

#include "app/app.h"

#include "app/test_host.h"
#include "foundation/files.h"
#include "support/mapped_click.h"
#include "support/run_tool.h"
#include "support/school_app.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qm;

class PupilImport : public test::MappedSchoolAppTest {
protected:
    void Frame()
    {
        test::DrawHeadlessFrame(ImVec2(1280, 900), mouse, [this] {
            app.DrawImportPupils();
            app.DrawCsvWizard();
        });
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    bool Click(const std::string& name) { return test::ClickMapped(name, mouse, [this] { Frame(); }); }

    // A file of the test's own, and the dialog's answer naming it for the next source read.
    std::filesystem::path Write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = home.Root() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void LoadThroughDialog(int kind, const std::filesystem::path& path)
    {
        const std::filesystem::path answers = home.Root() / ("answers" + std::to_string(++dialogs) + ".txt");
        std::ofstream(answers, std::ios::binary) << path.string() << "\n";
        test::ScopedEnv seam("QM_TEST_ANSWERS", answers.string().c_str());
        app.LoadImportSource(kind);
    }

    // The stand-in's log: the names of the requests received since `from`, and the fields of
    // the uploadstudent ones.
    std::vector<std::string> Names(size_t from = 0) const
    {
        std::vector<std::string> names;
        const json::Value log = server.Log();
        for (size_t i = from; i < log.items.size(); ++i)
            names.push_back(log.items[i].Get("name").Text());
        return names;
    }
    std::vector<json::Value> Uploads() const
    {
        std::vector<json::Value> uploads;
        for (const json::Value& entry : server.Log().items) {
            if (entry.Get("name").Text() == "uploadstudent")
                uploads.push_back(entry);
        }
        return uploads;
    }
    // The stand-in's live pupils with the UPN `upn`.
    json::Value ServerPupil(const std::string& upn) const { return server.LiveRecord("students", "upn", upn); }

    bool WaitForImport()
    {
        return Pump([&] { return !app.pupilImport.importing && !app.adminBusy; });
    }

    void SignInAndOpen(const test::StandInTeacher& teacher = test::kStandInAdmin)
    {
        ASSERT_NO_FATAL_FAILURE(SignIn(teacher));
        app.OpenPupilImport();
        ASSERT_TRUE(app.pupilImport.open) << app.status;
        Frames(2);
    }

    import::ImportRow Row(const std::string& upn, const std::string& forename, const std::string& surname, int classId,
        int pronouns)
    {
        import::ImportRow item;
        item.row.upn = upn;
        item.row.forename = forename;
        item.row.surname = surname;
        item.row.classId = classId;
        item.row.pronouns = pronouns;
        return item;
    }

    test::ImGuiContextScope imgui;
    ImVec2 mouse { -100, -100 };
    int dialogs = 0;
};

TEST_F(PupilImport, OnlyTeachersWhoMayAddPupilsOpenItAndNobodyWhileOffline)
{
    // The deputy head may; a teacher without the right may not, until the right or the
    // school's switch says so.
    ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInOtherTeacher));
    struct Case {
        const char* what;
        int rights;
        const char* studentadd;
        bool offline;
        bool opens;
        const char* status;
    } cases[] = {
        { "no right", 0, nullptr, false, false, "Only teachers who may add pupils can import them." },
        { "the change right alone", 2, nullptr, false, false, "Only teachers who may add pupils can import them." },
        { "the add right", 1, nullptr, false, true, "" },
        { "the switch", 0, "1", false, true, "" },
        { "the switch off", 0, "0", false, false, "Only teachers who may add pupils can import them." },
        { "the right, offline", 1, nullptr, true, false, "Pupils are kept on the school server: sign in to the school." },
    };
    for (const Case& c : cases) {
        app.pupilImport = PupilImportState {};
        app.status.clear();
        app.currentUser.students = c.rights;
        app.schoolRecord.details.variables.erase("studentadd");
        if (c.studentadd)
            app.schoolRecord.details.variables["studentadd"] = c.studentadd;
        app.offline = c.offline;
        app.OpenPupilImport();
        EXPECT_EQ(app.pupilImport.open, c.opens) << c.what;
        EXPECT_EQ(app.status, c.status) << c.what;
    }
    app.offline = false;
}

TEST_F(PupilImport, TheDeputyHeadOpensItWithTheOpenClassForPastedNames)
{
    ASSERT_NO_FATAL_FAILURE(SignInAndOpen(test::kStandInTeacher));
    EXPECT_EQ(app.pupilImport.pastedClass, app.openClass.classId);
    EXPECT_GT(app.pupilImport.pastedClass, 0);
    // Signed out, the window closes itself.
    app.signedInToSchool = false;
    Frame();
    EXPECT_FALSE(app.pupilImport.open);
}

TEST_F(PupilImport, SourcesAddToTheListAndReportWhatTheyRead)
{
    ASSERT_NO_FATAL_FAILURE(SignInAndOpen());
    app.pupilImport.pastedClass = 1;

    // An empty clipboard, then two names pasted.
    ImGui::SetClipboardText("");
    ASSERT_TRUE(Click("Import pupils/Paste names"));
    EXPECT_EQ(app.pupilImport.message, "The clipboard is empty: copy a list of names first.");
    ImGui::SetClipboardText("Zoe Quinn\nPayne, Oliver\n");
    ASSERT_TRUE(Click("Import pupils/Paste names"));
    ASSERT_EQ(app.pupilImport.rows.size(), 2u);
    EXPECT_EQ(app.pupilImport.rows[0].row.classId, 1);
    EXPECT_EQ(app.pupilImport.rows[1].row.forename, "Oliver");
    EXPECT_EQ(app.pupilImport.message.rfind("Read 2 pupils from the clipboard. 2 without a UPN.", 0), 0u) << app.pupilImport.message;

    // A text file read twice appends its rows twice; its name is the report's source.
    const auto names = Write("names.txt", "Ann Lee\n");
    LoadThroughDialog(1, names);
    LoadThroughDialog(1, names);
    ASSERT_EQ(app.pupilImport.rows.size(), 4u);
    EXPECT_EQ(app.pupilImport.rows[3].row.forename, "Ann");
    EXPECT_EQ(app.pupilImport.message.rfind("Read 1 pupil from names.txt.", 0), 0u) << app.pupilImport.message;

    // A cancelled dialog does nothing; a reader's error and a file without pupils say so and
    // add nothing.
    const std::string before = app.pupilImport.message;
    LoadThroughDialog(1, "");
    EXPECT_EQ(app.pupilImport.message, before);
    LoadThroughDialog(3, Write("bad.xml", "<CTfile><Header/></CTfile>"));
    EXPECT_EQ(app.pupilImport.message, "The CTF file has no pupils in it.");
    LoadThroughDialog(1, Write("empty.txt", "\n \n"));
    EXPECT_EQ(app.pupilImport.message, "No pupils were found in empty.txt.");
    EXPECT_EQ(app.pupilImport.rows.size(), 4u);
    Frame();

    // A CTF's pupils, placed in the school's classes.
    LoadThroughDialog(3, Write("transfer.xml",
        "<?xml version=\"1.0\"?><CTfile><Header/><CTFpupilData><Pupil><UPN>B000000000009</UPN><Surname>Ng</Surname>"
        "<Forename>Kim</Forename><DOB>2018-05-01</DOB><Gender>F</Gender><BasicDetails/></Pupil></CTFpupilData></CTfile>"));
    ASSERT_EQ(app.pupilImport.rows.size(), 5u) << app.pupilImport.message;
    EXPECT_EQ(app.pupilImport.rows[4].row.upn, "B000000000009");
    EXPECT_EQ(app.pupilImport.message.rfind("Read 1 pupil from transfer.xml.", 0), 0u) << app.pupilImport.message;

    // Clear empties the list and the message.
    ASSERT_TRUE(Click("Import pupils/Clear"));
    EXPECT_TRUE(app.pupilImport.rows.empty());
    EXPECT_TRUE(app.pupilImport.message.empty());
}

TEST_F(PupilImport, TheChainSendsEachRowInOrderGoesOnPastARefusalAndLeavesWhatWasntSent)
{
    ASSERT_NO_FATAL_FAILURE(SignInAndOpen());
    PupilImportState& state = app.pupilImport;
    state.rows = {
        Row("a000000000001", "", "", 0, -1),          // an update of Amelia Archer, letter case aside
        Row("B000000000011", "Zoe", "Quinn", 1, 1),   // new
        Row("B000000000012", "Yan", "", 1, 0),        // refused by the server: no surname
        Row("B000000000013", "Xia", "Wu", 1, -1),     // needs pronouns: not sent
        Row("B000000000014", "Will", "Vale", 2, 0),   // new
        Row("B000000000015", "Una", "Tate", 2, 1),    // its date waits until it reads
    };
    state.rows[0].row.forename = "Amelia";
    state.rows[0].row.knownas = "  Mia Rose";
    state.rows[5].row.dob = "21/03/2018";
    // The pupil has a layout of her own, which an update keeps.
    for (legacy::Student& pupil : app.schoolRecord.students)
        pupil.profile = pupil.upn == "A000000000001" ? 1 : pupil.profile;
    Frame();
    const size_t logged = server.Log().items.size();
    ASSERT_TRUE(Click("Import pupils/Import"));
    ASSERT_TRUE(state.importing);
    ASSERT_TRUE(WaitForImport());
    Frame();

    EXPECT_EQ(Names(logged), (std::vector<std::string> { "uploadstudent", "uploadstudent", "uploadstudent", "uploadstudent", "getstudents" }));
    const std::vector<json::Value> uploads = Uploads();
    ASSERT_EQ(uploads.size(), 4u);
    std::vector<std::string> sent;
    for (const json::Value& upload : uploads)
        sent.push_back(upload.Get("fields").Get("upn").Text());
    EXPECT_EQ(sent, (std::vector<std::string> { "A000000000001", "B000000000011", "B000000000012", "B000000000014" }));
    EXPECT_EQ(uploads[0].Get("fields").Get("old").Text(), "1");
    EXPECT_FALSE(uploads[1].Get("fields").Has("old"));
    EXPECT_TRUE(uploads[2].Get("answer").Text().find("forename and a surname") != std::string::npos) << uploads[2].Get("answer").Text();

    // The update kept the pupil's class, pronouns, own year group and layout; only the first
    // word of the known-as name went.
    const json::Value amelia = ServerPupil("A000000000001");
    EXPECT_EQ(amelia.Get("form_id").Text(), "1");
    EXPECT_EQ(amelia.Get("gender").Text(), "2");
    EXPECT_EQ(amelia.Get("year_id").Text(), "3");
    EXPECT_EQ(amelia.Get("profile_id").Text(), "1");
    EXPECT_EQ(amelia.Get("dob").Text(), "2017-01-11 00:00:00");
    const auto known = [&](const legacy::Student& s) { return s.upn == "A000000000001"; };
    const auto found = std::find_if(app.schoolRecord.students.begin(), app.schoolRecord.students.end(), known);
    ASSERT_NE(found, app.schoolRecord.students.end());
    EXPECT_EQ(found->knownAs, "Mia");
    EXPECT_EQ(ServerPupil("B000000000011").Get("form_id").Text(), "1");
    EXPECT_EQ(ServerPupil("B000000000014").Get("gender").Text(), "0");
    EXPECT_EQ(ServerPupil("B000000000015").Get("id").Text(), "");

    // The sent rows left the list; the refused, unready and undated ones stay in order.
    ASSERT_EQ(state.rows.size(), 3u);
    EXPECT_EQ(state.rows[0].row.upn, "B000000000012");
    EXPECT_EQ(state.rows[1].row.upn, "B000000000013");
    EXPECT_EQ(state.rows[2].row.upn, "B000000000015");
    EXPECT_EQ(state.message, "Imported 2 new pupils and updated 1. 3 left in the list: A pupil needs a forename and a surname.");

    // Put right, a second Import sends only the rows left.
    state.rows[0].row.surname = "Smith";
    state.rows[2].row.dob = "2018-03-21";
    const size_t again = server.Log().items.size();
    Frame();
    ASSERT_TRUE(Click("Import pupils/Import"));
    ASSERT_TRUE(WaitForImport());
    EXPECT_EQ(Names(again), (std::vector<std::string> { "uploadstudent", "uploadstudent", "getstudents" }));
    EXPECT_EQ(Uploads()[5].Get("fields").Get("dob").Text(), "2018-03-21 00:00:00");
    ASSERT_EQ(state.rows.size(), 1u);
    EXPECT_EQ(state.message, "Imported 2 new pupils and updated 0. 1 left in the list: they need a class and pronouns.");
    EXPECT_EQ(ServerPupil("B000000000012").Get("form_id").Text(), "1");
}

TEST_F(PupilImport, RowsWithoutAUpnAreSentOnlyWhenAsked)
{
    ASSERT_NO_FATAL_FAILURE(SignInAndOpen());
    PupilImportState& state = app.pupilImport;
    const auto fill = [&] { state.rows = { Row("", "Zoe", "Quinn", 1, 1), Row("B000000000021", "Yan", "Young", 1, 0) }; };
    fill();
    Frame();
    ASSERT_TRUE(Click("Import pupils/Import"));
    Frames(2);
    EXPECT_TRUE(uimap::Find("Pupils without a UPN/Only with a UPN"));
    EXPECT_FALSE(state.importing);
    ASSERT_TRUE(Click("Pupils without a UPN/Only with a UPN"));
    ASSERT_TRUE(WaitForImport());
    ASSERT_EQ(state.rows.size(), 1u);
    EXPECT_EQ(state.message, "Imported 1 new pupil and updated 0. 1 left in the list: they need a class and pronouns.");

    Frame();
    ASSERT_TRUE(Click("Import pupils/Import"));
    Frames(2);
    ASSERT_TRUE(Click("Pupils without a UPN/Import them too"));
    ASSERT_TRUE(WaitForImport());
    EXPECT_TRUE(state.rows.empty());
    EXPECT_EQ(state.message, "Imported 1 new pupil and updated 0.");

    // Nothing ready: the reason, and nothing sent.
    state.rows = { Row("B1", "Xia", "Wu", 1, -1) };
    app.StartImport(false);
    EXPECT_FALSE(state.importing);
    EXPECT_EQ(state.message, "Nothing to import: new pupils need a class and pronouns.");
}

TEST_F(PupilImport, WhileImportingTheWindowStaysAndReopeningResetsNothing)
{
    ASSERT_NO_FATAL_FAILURE(SignInAndOpen());
    PupilImportState& state = app.pupilImport;
    state.rows = { Row("B000000000031", "Zoe", "Quinn", 1, 1), Row("B000000000032", "Yan", "Young", 1, 0) };
    ASSERT_TRUE(server.Script(R"([{"request":"uploadstudent","hold":true}])"));
    const size_t logged = server.Log().items.size();
    Frame();
    ASSERT_TRUE(Click("Import pupils/Import"));
    ASSERT_TRUE(server.WaitForLogged(logged + 1));
    Frame();
    EXPECT_TRUE(state.importing);

    // Close is refused, and so is the close box.
    ASSERT_TRUE(Click("Import pupils/Close"));
    EXPECT_TRUE(state.open);
    ImGuiWindow* window = ImGui::FindWindowByName("Import pupils###importpupils");
    ASSERT_NE(window, nullptr);
    const ImRect close = window->TitleBarRect();
    mouse = ImVec2(close.Max.x - ImGui::GetFontSize() * 0.5f - ImGui::GetStyle().FramePadding.x, close.GetCenter().y);
    Frame();
    ImGui::GetIO().MouseDown[0] = true;
    Frame();
    ImGui::GetIO().MouseDown[0] = false;
    Frame();
    EXPECT_TRUE(state.open);
    // "Import pupils..." again only brings the window forward: the list and queue stay.
    app.OpenPupilImport();
    EXPECT_TRUE(state.importing);
    ASSERT_EQ(state.rows.size(), 2u);
    EXPECT_EQ(state.queue.size(), 1u);
    Frame();

    ASSERT_TRUE(server.Release());
    ASSERT_TRUE(WaitForImport());
    EXPECT_TRUE(state.rows.empty());
    EXPECT_EQ(state.message, "Imported 2 new pupils and updated 0.");
    Frame();
    ASSERT_TRUE(Click("Import pupils/Close"));
    EXPECT_FALSE(state.open);
}

TEST_F(PupilImport, ImportIsOfferedWhateverPartOfTheListIsInView)
{
    ASSERT_NO_FATAL_FAILURE(SignInAndOpen());
    PupilImportState& state = app.pupilImport;
    state.rows = { Row("B000000000051", "Zoe", "Quinn", 1, 1) };
    for (int i = 0; i < 299; ++i)
        state.rows.push_back(Row("", "Yan" + std::to_string(i), "Young", 0, 0)); // each needs a class
    Frames(2);
    // Scrolled to the end, the one pupil ready is far out of view.
    ImGuiWindow* window = ImGui::FindWindowByName("Import pupils###importpupils");
    ASSERT_NE(window, nullptr);
    ImGuiTable* table = ImGui::TableFindByID(window->GetID("##rows"));
    ASSERT_NE(table, nullptr);
    ImGui::SetScrollY(table->InnerWindow, table->InnerWindow->ScrollMax.y);
    Frames(2);
    ASSERT_GT(table->InnerWindow->Scroll.y, 0.0f);
    const size_t logged = server.Log().items.size();
    ASSERT_TRUE(Click("Import pupils/Import"));
    ASSERT_TRUE(WaitForImport());
    EXPECT_EQ(Names(logged), (std::vector<std::string> { "uploadstudent", "getstudents" }));
    EXPECT_EQ(state.rows.size(), 299u);
    EXPECT_EQ(state.message, "Imported 1 new pupil and updated 0. 299 left in the list: they need a class and pronouns.");
}

TEST_F(PupilImport, ASignOutPutsAnImportAwayAndItsLateReplyIsDropped)
{
    ASSERT_NO_FATAL_FAILURE(SignInAndOpen());
    PupilImportState& state = app.pupilImport;
    state.rows = { Row("B000000000061", "Zoe", "Quinn", 1, 1), Row("B000000000062", "Yan", "Young", 1, 0) };
    ASSERT_TRUE(server.Script(R"([{"request":"uploadstudent","hold":true}])"));
    const size_t logged = server.Log().items.size();
    Frame();
    ASSERT_TRUE(Click("Import pupils/Import"));
    ASSERT_TRUE(server.WaitForLogged(logged + 1));
    app.signedInToSchool = false;
    Frame();
    EXPECT_FALSE(state.open);
    EXPECT_FALSE(state.importing);
    EXPECT_TRUE(state.rows.empty());
    // The reply that comes later belongs to no import: nothing more is sent, nothing changes.
    app.signedInToSchool = true;
    ASSERT_TRUE(server.Release());
    ASSERT_TRUE(Pump([&] { return app.client->PendingCount() == 0; }));
    EXPECT_EQ(Names(logged), (std::vector<std::string> { "uploadstudent" }));
    EXPECT_TRUE(state.message.empty());
    app.OpenPupilImport();
    EXPECT_TRUE(state.open);
    EXPECT_FALSE(state.importing);
}

TEST_F(PupilImport, TheCsvWizardsFormatsAreKeptAndChosenByTheirHeadings)
{
    ASSERT_NO_FATAL_FAILURE(SignInAndOpen());
    const std::string csv = "UPN,Legal Forename,Surname,Reg Group,Sex,Code\n"
                            "B000000000041,Zoe,Quinn,Class 3,F,x1\nB000000000042,Yan,Young,Class 4,M,x2\n";
    LoadThroughDialog(2, Write("export.csv", csv));
    CsvWizardState& wizard = app.csvWizard;
    ASSERT_TRUE(wizard.open);
    EXPECT_EQ(wizard.chosen, -1);
    ASSERT_EQ(wizard.preview.rows.size(), 2u);
    Frames(2);

    // The teacher matches "Code" as the e-mail and saves the matches under a name.
    wizard.map.column[import::kEmailField] = 5;
    app.UpdateCsvPreview();
    ASSERT_TRUE(Click("Import a CSV file/Save format..."));
    Frames(2);
    // The name field has the keys: typed with blanks around it, which the name loses.
    ImGui::GetIO().AddInputCharactersUTF8("  Our MIS  ");
    Frame();
    ASSERT_TRUE(Click("Save format/Save"));
    EXPECT_EQ(wizard.message, "Saved as \"Our MIS\".");
    const std::filesystem::path file = app.CsvFormatsPath();
    EXPECT_EQ(file.filename(), "csv-formats-oakfield.json");
    std::string text;
    ASSERT_TRUE(ReadFile(file, text));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".new"));
    const test::ToolResult python = test::RunPython(
        "import json, sys\nf = json.load(open(sys.argv[1]))\nprint(f[0]['name'], f[0]['columns'])\n", { file.string() });
    EXPECT_EQ(python.output,
        "Our MIS {'class': 'reggroup', 'email': 'code', 'forename': 'legalforename', 'pronouns': 'sex', 'surname': 'surname', "
        "'upn': 'upn'}\n");
    // Saved again under the same name, it is replaced in its place.
    ASSERT_TRUE(Click("Import a CSV file/Save format..."));
    Frames(2);
    EXPECT_EQ(wizard.name, "Our MIS");
    ASSERT_TRUE(Click("Save format/Save"));
    EXPECT_EQ(wizard.formats.size(), 1u);

    // The same headings in another order open with the format chosen; one more column is
    // offered but not chosen.
    LoadThroughDialog(2, Write("again.csv", "Code,Sex,Reg Group,Surname,Legal Forename,UPN\nx3,F,Class 3,Ng,Kim,B000000000043\n"));
    EXPECT_EQ(wizard.chosen, 0);
    EXPECT_EQ(wizard.map.column[import::kEmailField], 0);
    ASSERT_EQ(wizard.preview.rows.size(), 1u);
    EXPECT_EQ(wizard.preview.rows[0].email, "x3");
    LoadThroughDialog(2, Write("more.csv", "UPN,Legal Forename,Surname,Reg Group,Sex,Code,Extra\nB1,Kim,Ng,Class 3,F,x,y\n"));
    EXPECT_EQ(wizard.chosen, -1);
    EXPECT_EQ(wizard.formats.at(0).Fits(wizard.table), 1);

    // "Add to the list" hands every preview row over and closes the wizard.
    Frames(2);
    ASSERT_TRUE(Click("Import a CSV file/Add to the list"));
    EXPECT_FALSE(wizard.open);
    ASSERT_EQ(app.pupilImport.rows.size(), 1u);
    EXPECT_EQ(app.pupilImport.message.rfind("Read 1 pupil from more.csv.", 0), 0u) << app.pupilImport.message;

    // Forgetting the format writes the file without it.
    LoadThroughDialog(2, Write("again2.csv", "Code,Sex,Reg Group,Surname,Legal Forename,UPN\nx3,F,Class 3,Ng,Kim,B1\n"));
    Frames(2);
    ASSERT_TRUE(Click("Import a CSV file/Forget format"));
    EXPECT_EQ(wizard.message, "Format forgotten.");
    EXPECT_EQ(wizard.chosen, -1);
    ASSERT_TRUE(ReadFile(file, text));
    EXPECT_EQ(text, "[]\n");
    // Closing the Import pupils window closes the wizard with it.
    app.pupilImport.open = false;
    Frame();
    EXPECT_FALSE(wizard.open);
}

}
