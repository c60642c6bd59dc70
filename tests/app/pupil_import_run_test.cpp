// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, opens
// "Import pupils..." from the Admin menu of the real program, pastes names put on the X
// clipboard from outside (xclip), reads a text file, a CTF and a CSV (the CSV through the
// wizard: a column matched again, the format saved under a name), and imports. The stand-in
// ends with the pupils and fields expected, and the window is photographed at each step for a
// person to look at.

#include "admin_run.h"
#include "foundation/files.h"
#include "foundation/base64.h"
#include "platform/folders.h"
#include "school/request_fields.h"
#include "support/pupil_files.h"

#include <fstream>

namespace {

using namespace qm::test;

class PupilImportRun : public AdminRunTest {
protected:
    // Waits until the program's state has `key` equal to `value` (as text); its last value.
    std::string WaitForState(const std::string& key, const std::string& value)
    {
        std::string now;
        WaitFor([&] {
            now = run->State().Get(key).Text();
            return now == value || run->Exited();
        });
        return now;
    }
    std::filesystem::path Write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = home.Root() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(PupilImportRun, TheAdministratorImportsPastedNamesAndFilesAndTheServerHasThem)
{
    // The files come from independent writers: Python's csv module for the CSV.
    const std::filesystem::path text = Write("names.txt", "Ivy Hart\r\n");
    const std::string transfer =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CTfile><Header><DocumentName>Common Transfer File</DocumentName>"
        "</Header><CTFpupilData><Pupil><UPN>C000000000003</UPN><Surname>Ng</Surname><Forename>Kim</Forename>"
        "<DOB>2018-05-01</DOB><Gender>F</Gender><BasicDetails/></Pupil></CTFpupilData></CTfile>";
    ASSERT_EQ(XmlLintErrors(transfer), "");
    const std::filesystem::path ctf = Write("transfer.xml", transfer);
    // "Called" is no heading the program knows: the teacher matches it to Known as. The file
    // is LibreOffice Calc's, saved after reading Python's in a British locale (its dates as
    // 01/09/17).
    const std::string python = PythonCsv("[['UPN', 'Legal Forename', 'Called', 'Surname', 'Reg Group', 'Sex', 'Contact', 'DOB'],"
                                         " ['a000000000002', 'Benjamin', 'Ben', 'Bowen', '', '', 'ben@home.example', ''],"
                                         " ['C000000000004', 'Lola', 'Lo', 'Marsh', 'Class 4', 'F', 'lola@home.example',"
                                         " '01/09/2017']]",
        "utf-8");
    ASSERT_FALSE(python.empty());
    std::string failure;
    const std::string csv = CalcCsv(python, kCalcUtf8, &failure);
    ASSERT_FALSE(csv.empty()) << failure;
    const std::filesystem::path csvFile = Write("export.csv", csv);
    Answer({ text.string(), ctf.string(), csvFile.string() });
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());

    Click(*run, window, 513, 30);
    Shot(window, "pupil-import-admin-menu");
    Click(*run, window, 560, 81 + 22 * int(AdminItem::ImportPupils));
    ASSERT_EQ(WaitForState("importOpen", "true"), "true");

    // Names copied in another program: on the X clipboard, pasted into the class open.
    const std::filesystem::path clip = Write("clip.txt", "Zoe Quinn\nPayne, Oliver\n");
    ASSERT_EQ(RunTool({ "sh", "-c", "xclip -selection clipboard < '" + clip.string() + "' >/dev/null 2>&1" }).exitCode, 0);
    Click(*run, window, 114, 749);
    ASSERT_EQ(WaitForState("importRows", "2"), "2");
    Click(*run, window, 217, 749); // Text file...
    ASSERT_EQ(WaitForState("importRows", "3"), "3");
    Click(*run, window, 433, 749); // CTF...
    ASSERT_EQ(WaitForState("importRows", "4"), "4");
    Click(*run, window, 325, 749); // CSV...
    ASSERT_EQ(WaitForState("csvWizardOpen", "true"), "true");
    HoldForFrames(*run);
    Shot(window, "pupil-import-csv-wizard");
    Click(*run, window, 403, 383); // the Known as field's column
    Shot(window, "pupil-import-csv-columns");
    Click(*run, window, 300, 480); // "Called"
    // Saved as a format under a name, typed into the popup and confirmed with Enter.
    Click(*run, window, 159, 759);
    Type(*run, "Our MIS");
    Key(*run, "Return");
    HoldForFrames(*run);
    Shot(window, "pupil-import-csv-saved");
    std::string formats;
    ASSERT_TRUE(qm::ReadFile(qm::platform::LocalFolder() / "csv-formats-oakfield.json", formats));
    Click(*run, window, 991, 759); // Add to the list
    ASSERT_EQ(WaitForState("importRows", "6"), "6");
    ASSERT_EQ(WaitForState("csvWizardOpen", "false"), "false");
    // A date of birth typed as people write it: the row waits until it reads.
    Click(*run, window, 645, 371);
    Type(*run, "21.3.18");
    Click(*run, window, 700, 716);
    Shot(window, "pupil-import-list");
    const size_t logged = server.LoggedNames().size();
    Click(*run, window, 1061, 749); // Import
    HoldForFrames(*run);
    Shot(window, "pupil-import-question");
    Click(*run, window, 385, 498); // Import them too
    std::string result;
    WaitFor([&] {
        const qm::json::Value state = run->State();
        result = state.Get("importMessage").Text();
        return (state.Get("importing").Text() == "false" && result.rfind("Imported", 0) == 0) || run->Exited();
    });
    EXPECT_EQ(result, "Imported 3 new pupils and updated 1. 2 left in the list: they need a class and pronouns, or a date of "
                      "birth that reads.");
    EXPECT_EQ(run->State().Get("importRows").Text(), "2");
    HoldForFrames(*run);
    Shot(window, "pupil-import-done");

    // One uploadstudent a pupil in list order, then the pupils read again.
    EXPECT_EQ(server.LoggedNames(logged), (std::vector<std::string> { "uploadstudent", "uploadstudent", "uploadstudent",
                                               "uploadstudent", "getstudents" }));
    struct Sent {
        const char* old;
        const char* upn;
        const char* proper;
        const char* known;
        const char* surname;
        const char* gender;
        const char* form;
        const char* year;
        const char* email;
    } expected[] = {
        { "", "", "Zoe", "Zoe", "Quinn", "1", "1", "0", "" },
        { "", "", "Oliver", "Oliver", "Payne", "0", "1", "0", "" },
        // The update: the school's UPN, class, pronouns and year group kept; a name and an
        // address the file gives.
        { "2", "A000000000002", "Benjamin", "Ben", "Bowen", "1", "1", "3", "ben@home.example" },
        { "", "C000000000004", "Lola", "Lo", "Marsh", "1", "2", "0", "lola@home.example" },
    };
    const std::vector<qm::json::Value> uploads = server.Logged("uploadstudent", logged);
    ASSERT_EQ(uploads.size(), std::size(expected));
    auto decoded = [](const qm::json::Value& fields, const char* key) {
        std::string out;
        EXPECT_TRUE(qm::Base64Decode(fields.Get(key).Text(), out)) << key;
        return out;
    };
    for (size_t i = 0; i < uploads.size(); ++i) {
        const qm::json::Value& fields = uploads[i].Get("fields");
        EXPECT_EQ(fields.Get("dob").Text(), i == 3 ? "2017-09-01 00:00:00" : i == 2 ? "2017-02-12 00:00:00" : "NULL") << i;
        const Sent& e = expected[i];
        EXPECT_EQ(fields.Get("old").Text(), e.old) << i;
        EXPECT_EQ(fields.Get("upn").Text(), e.upn) << i;
        EXPECT_EQ(decoded(fields, "proper"), e.proper) << i;
        EXPECT_EQ(decoded(fields, "forename"), e.known) << i;
        EXPECT_EQ(decoded(fields, "surname"), e.surname) << i;
        EXPECT_EQ(fields.Get("gender").Text(), e.gender) << i;
        EXPECT_EQ(fields.Get("form").Text(), e.form) << i;
        EXPECT_EQ(fields.Get("year").Text(), e.year) << i;
        EXPECT_EQ(decoded(fields, "email"), e.email) << i;
        EXPECT_EQ(uploads[i].Get("answer").Text().find("refused"), std::string::npos) << uploads[i].Get("answer").Text();
    }
    // The school now has the three new pupils beside its four.
    int live = 0;
    const qm::json::Value tables = server.Tables();
    for (const qm::json::Value& pupil : tables.Get("students").items)
        live += pupil.Get("deleted_id").Text() == "0";
    EXPECT_EQ(live, 7);
    EXPECT_EQ(server.LiveRecord("students", "upn", "C000000000004").Get("form_id").Text(), "2");
    EXPECT_EQ(server.LiveRecord("students", "upn", "A000000000002").Get("email").Text(), qm::legacy::Base64Url("ben@home.example"));

    // The saved format, as Python's json reads it.
    const ToolResult read = RunPython("import json, sys\nf = json.loads(sys.stdin.read())\n"
                                        "print(f[0]['name'], f[0]['columns']['knownas'], len(f))\n",
        {}, formats);
    EXPECT_EQ(read.output, "Our MIS called 1\n");
}

}
