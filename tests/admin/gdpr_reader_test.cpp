// Reading .gdpr archives back: the program's own export of the stand-in school, and an
// archive written by Python's zipfile the way an older exporter left them (names in capitals,
// CR LF section files with blanks around "=", a documents entry holding one object); the
// refusals and caps; and the rules that carry subjects and layouts into another school.

#include "admin/gdpr_reader.h"

#include "app/app.h"
#include "foundation/deflate.h"
#include "foundation/files.h"
#include "foundation/zip.h"
#include "school/reply_fields.h"
#include "school/request_fields.h"
#include "support/run_tool.h"
#include "support/school_app.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace qm;
using namespace qm::legacy;
namespace fs = std::filesystem;

namespace {

// Both members must agree: two keys with the same schedule still differ when their set members
// differ.
bool SameKey(const FieldKey& a, const FieldKey& b)
{
    return a.set == b.set && a.schedule == b.schedule;
}

// Sets the field key from `code` and gives it.
FieldKey KeyOf(std::string_view code)
{
    // The field key is state shared by the whole program. This replaces it and doesn't put the old
    // one back, so a caller that needs the earlier key must take it first.
    SetFieldKey(code);
    return CurrentFieldKey();
}

// The program's own export of the stand-in school, read back.
class GdprReadExport : public test::SchoolAppTest {
protected:
    void SetUp() override
    {
        test::SchoolAppTest::SetUp();
        // A fatal assertion inside a helper leaves only the helper. The wrapper makes SetUp stop
        // as well, so no export is tried without a sign-in.
        ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInAdmin));
        // Requests and picture decodes must have run out before the export starts, because the
        // tests compare the archive with the school record the app holds in memory.
        ASSERT_TRUE(Pump([&] { return app.client->PendingCount() == 0 && app.pictureDecodes.Pending() == 0; }));
        path = (dir / "oakfield.gdpr").string();
        app.GdprExport(false);
        app.GdprExportTo(path);
        // The export goes on while Pump turns the app over, and the exporting flag falling marks
        // its end. The message and the file are looked at after that, not straight after the call.
        ASSERT_TRUE(Pump([&] { return !app.gdpr.exporting; }));
        ASSERT_EQ(app.gdpr.message, "Saved oakfield.gdpr.");
        ASSERT_TRUE(ReadFile(path, bytes));
    }

    test::TempDir dir;
    std::string path;
    std::string bytes;
};

TEST_F(GdprReadExport, EveryTableComesBackAndTheKeyIsPutBack)
{
    // Taken before the read, which needs the archive's own key while it works. The comparison
    // after the read is against this copy.
    const FieldKey signedIn = CurrentFieldKey();
    GdprArchive archive;
    // The caller names the code in any case and with blanks: the archive keeps it tidied.
    ASSERT_EQ(ReadGdprFile(bytes, " Oakfield ", "oakfield", archive), "");
    EXPECT_TRUE(SameKey(CurrentFieldKey(), signedIn));
    EXPECT_EQ(archive.schoolCode, "oakfield");
    // The message after << is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(archive.problems.empty()) << archive.problems.front();
    // A fatal check, because the next line goes through the pointer.
    ASSERT_NE(archive.HasSchoolUser(), nullptr);
    EXPECT_EQ(archive.HasSchoolUser()->fullName, "Helen Oak");

    const SchoolRecord& school = app.schoolRecord;
    EXPECT_EQ(archive.users.size(), school.users.size());
    EXPECT_EQ(archive.forms.size(), school.forms.size());
    EXPECT_EQ(archive.profiles.size(), school.profiles.size());
    EXPECT_EQ(archive.reports.size(), school.reports.size());
    EXPECT_EQ(archive.students.size(), school.students.size());
    EXPECT_EQ(archive.images.size(), school.images.size());
    EXPECT_TRUE(archive.hasDetails);
    EXPECT_EQ(archive.details.name, school.details.name);
    ASSERT_FALSE(archive.students.empty());
    EXPECT_EQ(archive.students[0].surname, school.students[0].surname);
    EXPECT_FALSE(archive.documents.empty());
    ASSERT_FALSE(archive.paragraphs.empty());
    // The texts read as the program reads them from the server, enciphered ones among them.
    int withBody = 0;
    for (const Paragraph& paragraph : archive.paragraphs) {
        EXPECT_FALSE(paragraph.bodyUnreadable) << paragraph.rawBody;
        EXPECT_NE(paragraph.report, 0);
        withBody += paragraph.body.empty() ? 0 : 1;
    }
    // Without this count the loop would pass even if every body had come back empty, since an
    // empty body isn't marked unreadable.
    EXPECT_GT(withBody, 0);
    // Built-in subjects have negative ids and are left out on reading, so what remains is above
    // zero.
    for (const Subject& subject : archive.subjects)
        EXPECT_GT(subject.id, 0);
}

TEST_F(GdprReadExport, ARenamedFileIsRefusedAndTheKeyIsStillPutBack)
{
    const FieldKey signedIn = CurrentFieldKey();
    GdprArchive archive;
    // The name is tidied before it is looked up, which is why the message says 'oakfield-copy' in
    // small letters. The refusal comes after the key may have been changed, so this way out must
    // put it back too.
    EXPECT_EQ(ReadGdprFile(bytes, "Oakfield-Copy", "oakfield", archive),
        "There's no user called 'oakfield-copy' in the file. The file must keep the name it was exported with (the "
        "school's licence).");
    EXPECT_TRUE(SameKey(CurrentFieldKey(), signedIn));
    // Afterwards the key is the signed-in school's, whichever that is.
    ASSERT_EQ(ReadGdprFile(bytes, "oakfield", "elmwood", archive), "");
    EXPECT_TRUE(SameKey(CurrentFieldKey(), KeyOf("elmwood")));
    // KeyOf leaves elmwood's key in force, so the signed-in school's is set again before the
    // fixture is taken down.
    SetFieldKey("oakfield");
}

TEST(GdprReadFile, WhatIsntAnArchiveOrIsTooBig)
{
    // KeyOf also sets the key, so the refusals below start from a known one.
    const FieldKey before = KeyOf("oakfield");
    GdprArchive archive;
    const std::string unreadable = "That isn't a GDPR file this can read.";
    EXPECT_EQ(ReadGdprFile("", "oakfield", "oakfield", archive), unreadable);
    // The bytes open with the signature of a zip entry but no archive follows, so a check of the
    // first four bytes alone wouldn't be enough to refuse them.
    EXPECT_EQ(ReadGdprFile("PK\x03\x04 not really", "oakfield", "oakfield", archive), unreadable);
    EXPECT_TRUE(SameKey(CurrentFieldKey(), before));

    // An archive that isn't an export at all.
    zip::Writer writer(DeflateRaw);
    ASSERT_TRUE(writer.Add("readme.txt", "hello"));
    const std::string other = writer.Finish();
    EXPECT_EQ(ReadGdprFile(other, "oakfield", "oakfield", archive),
        "There are no users in the file: it isn't a GDPR export.");
    zip::Writer notJson(DeflateRaw);
    ASSERT_TRUE(notJson.Add("getusers.json", "{\"users\": ["));
    // Broken users JSON ends in the same refusal as a missing entry, but the problem list names
    // the entry that failed.
    EXPECT_EQ(ReadGdprFile(notJson.Finish(), "oakfield", "oakfield", archive),
        "There are no users in the file: it isn't a GDPR export.");
    // The whole list is compared. Reading stops at the users, so the other absent tables aren't
    // listed, and nothing from the earlier reads into the same archive is left over.
    EXPECT_EQ(archive.problems, std::vector<std::string> { "getusers.json couldn't be read." });

    // The entry count is checked against the directory before anything is unpacked.
    zip::Writer three;
    for (const char* name : { "a", "b", "c" })
        ASSERT_TRUE(three.Add(name, "x"));
    const std::string small = three.Finish();
    zip::Entries entries;
    // The last argument caps the number of entries and the one before it the bytes. Both caps are
    // inclusive: three entries pass with 3 and fail with 2. Each entry unpacks to one byte, so
    // with a byte cap of 2 it is their sum of 3 that is refused.
    EXPECT_TRUE(zip::ReadEntries(small, entries, InflateRaw, 100, 3));
    EXPECT_FALSE(zip::ReadEntries(small, entries, InflateRaw, 100, 2));
    EXPECT_FALSE(zip::ReadEntries(small, entries, InflateRaw, 2, 3));
}

// An archive written by Python's zipfile as an older exporter left them; read as "elmwood".
const char* kPythonArchive = R"(
import base64, json, sys, zipfile
def b(text): return base64.urlsafe_b64encode(text.encode()).decode()
users = {"users": [{"id": "1", "login": " ELMWOOD ", "fullname": b("Ann Elm"), "access": "*"},
                   {"id": "2", "login": "tjones", "fullname": b("Tom Jones")}]}
subjects = {"subjects": [{"id": "4", "name": "P.E.", "bank": ""}, {"id": "5", "name": "; grid Effort", "bank": ""},
                         {"id": "6", "name": "Art & Craft", "bank": "art"}, {"id": "-3", "name": "Built in"},
                         {"id": "7", "name": "French", "bank": " Languages, French "}]}
doc = {"documents": {"id": "31", "student_id": "9", "form_id": "2", "profile_id": "3", "state_id": "2"}}
docs = {"documents": [{"id": "32", "student_id": "9", "report_id": "11"}, {"id": "33", "student_id": "10", "report_id": "11"}]}
paragraph = ("REPORT = 8\r\n  document=31 \r\nStudent =9\r\nsubject= 7\r\nSTATE = 3\r\nWords = 4x\r\n"
             "Body = " + b("Good [?work] here") + "\r\nGrade = " + b("A") + "\r\nAssessText = null\r\n"
             "Scaler = \r\nChecksum = 12345\r\nOriginal = zzz\r\nno equals here\r\n")
unreadable = "Report = 8\nBody = ~AAAAAAAAAAAAAAAAAAAAAA==\n"
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("GETUSERS.JSON", json.dumps(users))
    z.writestr("GetSubjects.json", json.dumps(subjects))
    z.writestr("getforms.json", "not json")
    z.writestr("Documents8.JSON", json.dumps(doc))
    z.writestr("documents11.json", json.dumps(docs))
    z.writestr("documents12.json", "[")
    z.writestr("documents.json", json.dumps(docs))
    z.writestr("Image5.json", json.dumps({"id": "5", "graphic": "iVBORw0"}))
    z.writestr("image6.json", json.dumps({"id": "6", "graphic": ""}))
    z.writestr("image7.json", "nope")
    z.writestr("Paragraph12.TXT", paragraph)
    z.writestr("paragraph-3.txt", unreadable)
    z.writestr("paragraphs.txt", "Report = 99\n")
)";

TEST(GdprReadFile, AnArchiveOfAnotherWriter)
{
    test::TempDir dir;
    const std::string path = (dir / "elmwood.gdpr").string();
    // With -c, Python puts what follows the script into sys.argv from index 1, so the script finds
    // the path there.
    const test::ToolResult made = test::RunTool({ "/usr/bin/python3", "-c", kPythonArchive, path });
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    std::string bytes;
    ASSERT_TRUE(ReadFile(path, bytes));
    GdprArchive archive;
    ASSERT_EQ(ReadGdprFile(bytes, "elmwood", "oakfield", archive), "");
    ASSERT_EQ(archive.users.size(), 2u);
    // The result points into the archive's own users list and is no copy, so it lasts only as long
    // as that list is left alone. The login " ELMWOOD " matches in spite of its blanks and
    // capitals.
    EXPECT_EQ(archive.HasSchoolUser(), &archive.users[0]);

    // Subjects: the built-in one left out, the others tidied.
    std::vector<std::pair<std::string, std::string>> subjects;
    for (const Subject& subject : archive.subjects)
        subjects.emplace_back(subject.name, subject.bank);
    EXPECT_EQ(subjects, (std::vector<std::pair<std::string, std::string>> { { "Physical Education", "" },
                            { "Grid Effort", "" }, { "Art and Design", "" }, { "French", "Languages, French" } }));

    // The problems, in the order the entries are read.
    EXPECT_EQ(archive.problems,
        (std::vector<std::string> { "There's no getimages.json in the file.", "There's no getprofiles.json in the file.",
            "getforms.json couldn't be read.", "There's no getreports.json in the file.",
            "There's no getdetails.json in the file.", "There's no getstudents.json in the file.",
            "documents12.json couldn't be read." }));
    EXPECT_FALSE(archive.hasDetails);

    // One object stands for a list of one, and takes the set from the entry's name.
    ASSERT_EQ(archive.documents.size(), 3u);
    EXPECT_EQ(archive.documents[0].id, 31);
    EXPECT_EQ(archive.documents[0].report, 8);
    EXPECT_EQ(archive.documents[1].report, 11);
    EXPECT_EQ(archive.documents[2].student, 10);

    // An empty graphic (image6) and an entry that isn't JSON (image7) give no picture, and neither
    // is listed among the problems.
    EXPECT_EQ(archive.pictures, (std::map<int, std::string> { { 5, "iVBORw0" } }));

    // paragraphs.txt has no number after the prefix, so its Report = 99 makes no third paragraph.
    ASSERT_EQ(archive.paragraphs.size(), 2u);
    const Paragraph& text = archive.paragraphs[0];
    EXPECT_EQ(text.id, 12);
    EXPECT_EQ(text.report, 8);
    EXPECT_EQ(text.document, 31);
    EXPECT_EQ(text.student, 9);
    EXPECT_EQ(text.subject, 7);
    EXPECT_EQ(text.state, 3);
    // The file says "4x": the leading digits count and the rest is dropped.
    EXPECT_EQ(text.words, 4);
    // The stored text is "Good [?work] here"; the brackets and question mark go and the word
    // inside stays.
    EXPECT_EQ(text.body, "Good work here");
    EXPECT_FALSE(text.bodyUnreadable);
    EXPECT_EQ(text.grade, "A");
    // The word null stands for an empty text, while an empty Scaler, below, becomes "0".
    EXPECT_EQ(text.assessText, "");
    EXPECT_EQ(text.scaler, "0");
    EXPECT_EQ(text.checksum, "12345");
    const Paragraph& other = archive.paragraphs[1];
    EXPECT_EQ(other.id, -3);
    EXPECT_TRUE(other.bodyUnreadable);
    EXPECT_EQ(other.body, "");
    // A body that can't be read leaves body empty and keeps the text as it stood in the file, so
    // it isn't lost.
    EXPECT_EQ(other.rawBody, "~AAAAAAAAAAAAAAAAAAAAAA==");
    EXPECT_EQ(archive.UnreadableTexts(), 1);
}

TEST(GdprReader, EntryNumbers)
{
    // The prefix matches in any case but only at the start, and the digits must run up to a dot:
    // "image1a.json" and "paragraph7" have no number, while what follows the dot doesn't matter. A
    // number too big for an int is held at 2147483647.
    const struct {
        const char* name;
        const char* prefix;
        std::optional<int> number;
    } cases[] = {
        { "documents12.json", "documents", 12 },
        { "DOCUMENTS12.JSON", "documents", 12 },
        { "paragraph-3.txt", "paragraph", -3 },
        { "paragraph7", "paragraph", std::nullopt },
        { "documents.json", "documents", std::nullopt },
        { "paragraphs.txt", "paragraph", std::nullopt },
        { "image1a.json", "image", std::nullopt },
        { "image5.json.bak", "image", 5 },
        { "xdocuments1.json", "documents", std::nullopt },
        { "paragraph99999999999.txt", "paragraph", 2147483647 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveEntryNumber(c.name, c.prefix), c.number) << c.name;
}

TEST(GdprReader, TidyTextFilesReadTheSameAsUntidyOnes)
{
    const std::string body = Base64Url("Reads well.");
    const Paragraph tidy = ReadParagraphFile("Report = 3\r\nSubject = -2\r\nBody = " + body + "\r\nScaler = 1.5\r\n", 40);
    // Between them the two texts have keys in other cases, blanks and a tab around "=", lone CR
    // line ends, an empty line and no final line end. OScaler comes last so that a match on part
    // of a key would overwrite 1.5 with 9.
    for (const std::string& untidy : { "report=3\nSUBJECT =  -2 \nbody=" + body + "\nscaler=1.5",
             "  Report\t=3\rSubject=-2x\r\rBODY = " + body + "  \rScaler = 1.5\r\nOScaler = 9" }) {
        const Paragraph read = ReadParagraphFile(untidy, 40);
        EXPECT_EQ(read.id, 40);
        EXPECT_EQ(read.report, tidy.report);
        EXPECT_EQ(read.subject, -2);
        EXPECT_EQ(read.body, "Reads well.");
        EXPECT_EQ(read.rawBody, tidy.rawBody);
        EXPECT_EQ(read.scaler, "1.5");
    }
}

TEST(GdprReader, SubjectTidying)
{
    // Short forms are matched on the whole name with dots ignored, so "P.E." changes and "PEople"
    // doesn't. The Art, Acknowledgement and Humanities cases go by how the name begins, and they
    // also empty the bank, where "P.E." keeps its own.
    const struct {
        const char* name;
        const char* bank;
        const char* newName;
        const char* newBank;
    } cases[] = {
        { "P.E.", "pe", "Physical Education", "pe" },
        { "re", "", "Religious Education", "" },
        { "D.T", "", "Design Technology", "" },
        { "; grid Effort", "", "Grid Effort", "" },
        { "; grid - Effort", "", "Grid - Effort", "" },
        { ";GRID Effort", "", "Grid Effort", "" },
        { "Art & Craft", "art", "Art and Design", "" },
        { "Artistry", "x", "Art and Design", "" },
        { "Acknowledgement slip", "x", "Acknowledgement/Return Slip", "" },
        { "Humanities (History)", "h", "Humanities", "" },
        { "Maths", "  Religious Education Primary ", "Maths", "Religious Education" },
        { "Science", " science ", "Science", "science" },
        { "PEople", "", "PEople", "" },
    };
    for (const auto& c : cases) {
        Subject subject;
        subject.name = c.name;
        subject.bank = c.bank;
        NormaliseArchiveSubject(subject);
        EXPECT_EQ(subject.name, c.newName) << c.name;
        EXPECT_EQ(subject.bank, c.newBank) << c.name;
    }
}

TEST(GdprReader, BanksAndSubjectMatching)
{
    // A languages bank is made up to exactly three parts: an empty second part becomes english, a
    // missing third united kingdom, and a fourth is dropped. Other banks are just trimmed and put
    // in small letters.
    const struct {
        const char* bank;
        const char* normal;
    } banks[] = {
        { "Languages, French", "languages,french,united kingdom" },
        { " LANGUAGES ", "languages,english,united kingdom" },
        { "languages,, France ,extra", "languages,english,france" },
        { " Maths Primary ", "maths primary" },
        { "", "" },
    };
    for (const auto& c : banks)
        EXPECT_EQ(NormaliseBank(c.bank), c.normal) << c.bank;

    auto subject = [](std::int32_t id, const char* name, const char* bank) {
        Subject s;
        s.id = id;
        s.name = name;
        s.bank = bank;
        return s;
    };
    // A leading "!" marks a hidden subject. Hidden Maths stands before the visible one here, so
    // taking the first match in list order would give 50 instead of 57.
    const std::vector<Subject> school = { subject(50, "!Maths", ""), subject(57, "MATHS", ""),
        subject(60, "French", "languages,german"), subject(61, "French", "languages,french,united kingdom"),
        subject(70, "!Music", ""), subject(71, "Science", "") };
    // An id of 0 means no match. An empty bank takes the first French, 60; "languages,french" is
    // first made up to three parts and then equals the bank of 61; a bank the school lacks finds
    // nothing, even though the name is there.
    const struct {
        const char* name;
        const char* bank;
        std::int32_t id;
    } cases[] = {
        { "Maths", "", 57 }, // the visible subject before the hidden one
        { " maths ", "anything", 0 },
        { "French", "languages,french", 61 },
        { "French", "", 60 },
        { "French", "languages,spanish", 0 },
        { "Music", "", 70 }, // a hidden subject is found after the others
        { "History", "", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchArchiveSubject(subject(12, c.name, c.bank), school), c.id) << c.name << " " << c.bank;
}

TEST(GdprReader, LayoutSubjectIds)
{
    // Subject 12 becomes 57, the built-in -4 stays, and 13 is known but has no counterpart. Ids
    // absent from the map, such as 99 and 77 below, also come out as 0.
    const std::map<int, int> ids = { { 12, 57 }, { -4, -4 }, { 13, 0 } };
    const struct {
        const char* text;
        bool advanced;
        const char* out;
    } cases[] = {
        // Simple lists: a frame digit first; subjects, pre and post texts and grids carry ids.
        { "1s,12:p:<,-4,text:>,99,x:g,13,cells", false, "1s,57:p:<,-4,text:>,0,x:g,0,cells" },
        { "0*S,12", false, "0*S,57" },
        { "2 s,12 :t,12", false, "2s,57:t,12" },
        { "", false, "" },
        { "1", false, "1" },
        // The layout language: kinds 0, 5, 6, 12 hold the id third; 9 and 10 fourth.
        { "0,1,12,Title:6,0,12,x:12,0,-4,grid:9,0,a,12,pre:10,0,b,77:1,0,12", true,
            "0,1,57,Title:6,0,57,x:12,0,-4,grid:9,0,a,57,pre:10,0,b,0:1,0,12" },
        { "*5,0,12x,t:6,0", true, "*5,0,57,t:6,0" },
        { "a,1,12:0,1", true, "a,1,12:0,1" },
    };
    // In the layout language "0,1,12,Title" has kind 0, so its third field becomes 57, while
    // "1,0,12" has a kind without an id and keeps its 12. A kind that isn't a number, as in
    // "a,1,12", isn't taken for 0, and an item too short to hold an id is left as it is.
    for (const auto& c : cases)
        EXPECT_EQ(RemapSubjectIds(c.text, c.advanced, ids), c.out) << c.text;
}

}
