// The school's files on this computer: the folders that school codes and user names map to,
// the offline entropy, users.dat, copy.dat and pending.dat as the program object writes and
// reads them (their plaintext checked with OpenSSL and Python's json), the unsent changes put
// back into the open class, and the date test. Sealing here keeps its key in seal.key (no
// Secret Service), so the tests can open the files on their own.

#include "app/section_fixture.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "foundation/files_internal.h"
#include "foundation/text.h"
#include "platform/folders.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "school/request_fields.h"
#include "school/school_files.h"
#include "school/school_records.h"
#include "school/writers.h"
#include "support/bytes.h"
#include "support/run_tool.h"
#include "support/seal_oracle.h"
#include "support/temp_home.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <set>

using qm::App;
using qm::OfflineCopy;
using qm::OfflineSet;
using qm::PendingChange;
using qm::Section;
using qm::platform::ForgetSealingKeys;

namespace {

// A fresh home without a session bus, and no key remembered from an earlier test.
class SchoolFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            m_savedBus = address;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ForgetSealingKeys();
    }
    void TearDown() override
    {
        qm::files_internal::afterTemporaryNamed = nullptr;
        ForgetSealingKeys();
        if (!m_savedBus.empty())
            setenv("DBUS_SESSION_BUS_ADDRESS", m_savedBus.c_str(), 1);
    }

    static std::filesystem::path Schools() { return qm::platform::LocalFolder() / "schools"; }

    static std::string Bytes(const std::filesystem::path& path)
    {
        std::string bytes;
        EXPECT_TRUE(qm::ReadFile(path, bytes)) << path;
        return bytes;
    }

    // A file's plaintext, opened with OpenSSL and the key in seal.key.
    static std::string Plaintext(const std::filesystem::path& path, const std::string& entropy)
    {
        std::string keyText = Bytes(qm::platform::SettingsFolder() / "seal.key");
        std::string plain;
        EXPECT_TRUE(qm::test::OpenWithOpenSsl(qm::test::FromHex(keyText.substr(0, 64)), Bytes(path), entropy, plain)) << path;
        return plain;
    }

    // The key goes out of reach: seal.id says there is one, but it can't be found.
    static void KeyAway()
    {
        std::filesystem::remove(qm::platform::SettingsFolder() / "seal.key");
        ForgetSealingKeys();
    }

    qm::test::TempHome home;

private:
    std::string m_savedBus;
};

// Python's reading of a JSON text, one line per value: its path, its type and its value (for
// objects, the member names in order). "BLANKS" first when there is white space outside the
// strings.
std::string Describe(const std::string& text)
{
    auto result = qm::test::RunPython(R"py(
import json, re, sys
text = sys.stdin.buffer.read().decode('utf-8')
if re.search(r'\s', re.sub(r'"(?:[^"\\]|\\.)*"', '""', text)):
    print('BLANKS')
doc = json.loads(text, object_pairs_hook=lambda pairs: ('object', pairs))
def walk(path, v):
    if isinstance(v, tuple):
        print(path, 'object', json.dumps([k for k, _ in v[1]]))
        for k, x in v[1]:
            walk(path + '.' + k, x)
    elif isinstance(v, list):
        print(path, 'array', len(v))
        for i, x in enumerate(v):
            walk('%s[%d]' % (path, i), x)
    elif isinstance(v, bool) or v is None:
        print(path, 'literal', json.dumps(v))
    elif isinstance(v, int):
        print(path, 'int', v)
    elif isinstance(v, float):
        print(path, 'float', v)
    else:
        print(path, 'str', json.dumps(v))
walk('$', doc)
)py",
        {}, text);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

bool HasLine(const std::string& description, const std::string& line)
{
    return description.find(line + "\n") != std::string::npos;
}

// Every section of the class as last saved on the school server: nothing tests as changed.
void MarkSaved(qm::ClassData& data)
{
    for (auto& report : data.reports) {
        for (Section& s : report.sections) {
            s.savedText = s.text;
            s.savedState = s.state;
            s.savedAssessment = s.assessment;
            s.savedScaler = s.scaler;
            s.savedAssessText = s.assessText;
            s.savedGrade = s.grade;
        }
    }
}

// A program object signed in to school AB12 as Teacher1, with the test class of report set 40
// open and nothing changed in it.
void SignIn(App& app, std::string code = "AB12", std::string user = "Teacher1", std::string password = "Blue-Sky-22")
{
    app.credentials.schoolCode = std::move(code);
    app.credentials.userName = std::move(user);
    app.credentials.password = std::move(password);
    app.signedInToSchool = true;
    app.screen = 4;
    app.openClass = qm::test::MakeTestClass();
    app.openClass.reportSetId = 40;
    MarkSaved(app.openClass);
}

// A record naming only its report set, pupil and subject.
PendingChange Change(std::int32_t report, std::int32_t student = 0, std::int32_t subject = 0)
{
    PendingChange change;
    change.report = report;
    change.student = student;
    change.subject = subject;
    return change;
}

Section& SectionOf(App& app, int pupil, int section)
{
    return app.openClass.reports[size_t(pupil)].sections[size_t(section)];
}

}

// [SECTION] Folders and entropy

TEST_F(SchoolFiles, NamesMapToOneSafeFolderEach)
{
    struct Case {
        std::string name, folder;
    } cases[] = {
        { "AB12", "ab12" },
        { "ab12", "ab12" },
        { "Teacher1", "teacher1" },
        { "a-b_c", "a-b_c" },
        { "../x", "%2E%2E%2Fx" },
        { "a/b", "a%2Fb" },
        { "a\\b", "a%5Cb" },
        { "%", "%25" },
        { "%2E", "%252e" }, // made small first
        { std::string("\0", 1), "%00" },
        { std::string("a\0b", 3), "a%00b" },
        { ".", "%2E" },
        { "..", "%2E%2E" },
        { "", "%" },
        { " ", "%20" },
        { "x\n", "x%0A" },
        { "\xc3\xa9", "%C3%A9" }, // é
        { "\xc3\x89", "%C3%89" }, // É: only A to Z change case
        { "~user", "%7Euser" },
    };
    const std::filesystem::path base = Schools();
    std::set<std::string> distinct;
    for (const Case& c : cases) {
        SCOPED_TRACE(qm::test::Hex(c.name));
        const std::string folder = qm::SchoolFolderName(c.name);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(folder.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_%ABCDEF"), std::string::npos);
        EXPECT_NE(folder, ".");
        EXPECT_NE(folder, "..");
        distinct.insert(folder);

        // The school folder is a child of Local/schools, and a user's folder a child of it,
        // however the path is resolved.
        const std::filesystem::path school = qm::LocalSchoolFolder(c.name);
        EXPECT_EQ(school.lexically_normal().parent_path(), base.lexically_normal());
        EXPECT_EQ(school.filename(), folder);
        const std::filesystem::path user = qm::LocalUserFolder("AB12", c.name);
        EXPECT_EQ(user.lexically_normal().parent_path(), (base / "ab12").lexically_normal());
        EXPECT_EQ(qm::LocalUserFolder(c.name, "x").lexically_normal().parent_path(), school.lexically_normal());
    }
    // Every name but the two spellings of AB12 has its own folder.
    EXPECT_EQ(distinct.size(), std::size(cases) - 1);
    EXPECT_EQ(qm::LocalUserFolder("ab12", "teacher1"), qm::LocalUserFolder("AB12", "TEACHER1"));
}

TEST_F(SchoolFiles, NamesShareAFolderExactlyWhenTheyDifferOnlyInCase)
{
    std::mt19937_64 random(qm::test::TestSeed());
    // Short names over a few bytes, so that the same names and near ones come up often.
    std::string alphabet = "aAbB.%/-_0\xc3\x89";
    alphabet += '\0';
    auto name = [&] {
        std::string text(random() % 4, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string a = name(), b = name();
        SCOPED_TRACE(qm::test::Hex(a) + " / " + qm::test::Hex(b));
        ASSERT_EQ(qm::SchoolFolderName(a) == qm::SchoolFolderName(b), qm::ToLower(a) == qm::ToLower(b));
    }
}

TEST_F(SchoolFiles, OfflineEntropyAsPythonComputesIt)
{
    struct Case {
        std::string code, user, password;
    } cases[] = {
        { "AB12", "Teacher1", "Blue-Sky-22" },
        { "ab12", "teacher1", "Blue-Sky-22" },
        { "ab12", "teacher1", "blue-sky-22" },
        { "ab12", "teacher2", "Blue-Sky-22" },
        { "cd34", "teacher1", "Blue-Sky-22" },
        { "", "", "" },
        { "\xc3\x89" "cole", "J\xc3\xa9r\xc3\xb4me", "p\xc3\xa4ss" },
    };
    std::vector<std::string> inputs;
    for (const Case& c : cases)
        inputs.push_back(c.code + '\n' + c.user + '\n' + c.password);
    auto expected = qm::test::PythonMap("hashlib",
        "(lambda c, u, p: hashlib.sha1(b'vx-pebbled--' + c.lower() + b'--' + u.lower() + b'--'"
        " + hashlib.sha1(b'quietharborwindow--' + p + b'--').hexdigest().encode()).hexdigest().encode())(*data.split(b'\\n'))",
        inputs);
    ASSERT_EQ(expected.size(), std::size(cases));
    std::set<std::string> distinct;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::string entropy = qm::OfflineEntropyFor(c.code, c.user, c.password);
        EXPECT_EQ(entropy, expected[i]) << c.code << " " << c.user;
        distinct.insert(entropy);
    }
    // The code's and the name's case don't count; the password's does.
    EXPECT_EQ(distinct.size(), std::size(cases) - 1);

    App app;
    SignIn(app);
    EXPECT_EQ(app.OfflineEntropy(), expected[0]);
    EXPECT_EQ(app.SchoolFolder(), Schools() / "ab12" / "teacher1");
}

// [SECTION] users.dat

TEST_F(SchoolFiles, UsersFileRoundTripsAsCompactJson)
{
    std::vector<qm::legacy::UserName> users = {
        { 17, "jsmith", "Mrs J Smith" },
        { 18, "o'neil", "Mr \"Tom\" O'Neil\\" },
        { 19, "b\xc3\xa9" "atrice", "B\xc3\xa9" "atrice\tTab\nLine" },
        { 20, "", "" },
    };
    ASSERT_TRUE(qm::SaveUsersFile("AB12", users));
    const std::filesystem::path path = Schools() / "ab12" / "users.dat";
    ASSERT_TRUE(std::filesystem::exists(path));

    const std::string plain = Plaintext(path, "vx-tiles");
    const std::string description = Describe(plain);
    EXPECT_FALSE(HasLine(description, "BLANKS")) << plain;
    EXPECT_TRUE(HasLine(description, "$ array 4")) << description;
    EXPECT_TRUE(HasLine(description, "$[0] object [\"login\", \"fullname\"]")) << description;
    EXPECT_TRUE(HasLine(description, "$[1].fullname str \"Mr \\\"Tom\\\" O'Neil\\\\\"")) << description;
    EXPECT_TRUE(HasLine(description, "$[2].fullname str \"B\\u00e9atrice\\tTab\\nLine\"")) << description;
    EXPECT_EQ(description.find("17"), std::string::npos) << "ids aren't kept";

    // Read back under any spelling of the code; ids come back 0.
    std::vector<qm::legacy::UserName> read = { { 1, "stale", "" } };
    ASSERT_TRUE(qm::LoadUsersFile("ab12", read));
    ASSERT_EQ(read.size(), users.size());
    for (size_t i = 0; i < users.size(); ++i)
        EXPECT_EQ(read[i], (qm::legacy::UserName { 0, users[i].login, users[i].fullName }));

    // An empty list is read, but holds nobody.
    ASSERT_TRUE(qm::SaveUsersFile("AB12", {}));
    EXPECT_FALSE(qm::LoadUsersFile("AB12", read));
    EXPECT_TRUE(read.empty());
}

TEST_F(SchoolFiles, UnreadableUsersFileLeavesTheListAlone)
{
    const std::vector<qm::legacy::UserName> before = { { 5, "kept", "Kept" } };
    std::vector<qm::legacy::UserName> users = before;
    EXPECT_FALSE(qm::LoadUsersFile("AB12", users)); // none yet
    EXPECT_EQ(users, before);

    ASSERT_TRUE(qm::SaveUsersFile("AB12", { { 1, "jsmith", "Mrs J Smith" } }));
    const std::filesystem::path path = Schools() / "ab12" / "users.dat";
    std::string bytes = Bytes(path);
    for (std::string damaged : { bytes.substr(0, bytes.size() - 3), std::string(bytes).replace(30, 1, 1, char(bytes[30] ^ 4)) }) {
        ASSERT_TRUE(qm::WriteFileAtomic(path, damaged));
        EXPECT_FALSE(qm::LoadUsersFile("AB12", users));
        EXPECT_EQ(users, before);
    }
    // Sealed properly, but not a list of users.
    ASSERT_TRUE(qm::platform::WriteProtectedFile(path, "vx-tiles", "{\"login\":\"x\"}"));
    EXPECT_FALSE(qm::LoadUsersFile("AB12", users));
    EXPECT_EQ(users, before);
}

// [SECTION] copy.dat

TEST_F(SchoolFiles, OfflineCopyRoundTripsInOrderWithoutEmptyEntries)
{
    App app;
    SignIn(app);
    app.offlineCopy.replies = {
        { "validate", "{\"status\":\"ok\",\"id\":\"17\"}" },
        { "getusers", "{\"status\":\"ok\",\"users\":[{\"id\":\"1\",\"login\":\"jsmith\"}]}" },
        { "getdetails", "{\"status\":\"ok\",\"name\":\"Oak \\\"Field\\\"\"}" },
        { "getimages", "" },
    };
    app.offlineCopy.sets = {
        { 12, { "2027-06-01 10:00:00", "{\"documents\":[]}", "{\"paragraphs\":[{\"id\":\"3\"}]}" } },
        { -5, { "", "{\"d\":1}", "{\"p\":2}" } },
        { 3, { "s3", "{\"x\":[]}", "{\"y\":{}}" } },
        { 8, { "no paragraphs", "{\"documents\":[]}", "" } },
        { 9, { "no documents", "", "{\"paragraphs\":[]}" } },
        { std::numeric_limits<std::int32_t>::min(), { "lowest", "{}", "{}" } },
    };
    app.offlineCopy.saved = "not written";
    app.SaveOfflineCopy();
    app.copyWriter.Flush(); // the copy is written off the UI thread
    EXPECT_EQ(app.status, "");
    EXPECT_EQ(app.offlineCopy.saved, "not written");

    const std::filesystem::path path = Schools() / "ab12" / "teacher1" / "copy.dat";
    const std::string plain = Plaintext(path, app.OfflineEntropy());
    const std::string d = Describe(plain);
    EXPECT_FALSE(HasLine(d, "BLANKS")) << plain;
    EXPECT_TRUE(HasLine(d, "$ object [\"v\", \"saved\", \"replies\", \"sets\"]")) << d;
    EXPECT_TRUE(HasLine(d, "$.v int 1")) << d;
    EXPECT_TRUE(HasLine(d, "$.replies object [\"getdetails\", \"getusers\", \"validate\"]")) << d;
    EXPECT_TRUE(HasLine(d, "$.replies.getdetails.name str \"Oak \\\"Field\\\"\"")) << d;
    EXPECT_TRUE(HasLine(d, "$.replies.getusers.users[0].login str \"jsmith\"")) << d;
    EXPECT_TRUE(HasLine(d, "$.sets object [\"-2147483648\", \"-5\", \"3\", \"12\"]")) << d;
    EXPECT_TRUE(HasLine(d, "$.sets.12 object [\"stamp\", \"documents\", \"paragraphs\"]")) << d;
    EXPECT_TRUE(HasLine(d, "$.sets.12.stamp str \"2027-06-01 10:00:00\"")) << d;
    EXPECT_TRUE(HasLine(d, "$.sets.12.paragraphs.paragraphs[0].id str \"3\"")) << d;
    // The stored replies go in as they are.
    EXPECT_NE(plain.find("\"validate\":{\"status\":\"ok\",\"id\":\"17\"}"), std::string::npos) << plain;
    auto saved = qm::test::RunPython("import json, re, sys\n"
                                     "s = json.loads(sys.stdin.read())['saved']\n"
                                     "print('ok' if re.fullmatch(r'\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d', s) else s)\n",
        {}, plain);
    EXPECT_EQ(saved.output, "ok\n");

    // Read back under another spelling of the code and the name.
    App again;
    SignIn(again, "ab12", "TEACHER1");
    again.offlineCopy.replies["stale"] = "{}";
    ASSERT_TRUE(again.ReadOfflineCopy());
    std::map<std::string, std::string> replies = app.offlineCopy.replies;
    replies.erase("getimages");
    EXPECT_EQ(again.offlineCopy.replies, replies);
    ASSERT_EQ(again.offlineCopy.sets.size(), 4u);
    for (std::int32_t id : { std::numeric_limits<std::int32_t>::min(), -5, 3, 12 }) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(again.offlineCopy.sets.count(id));
        EXPECT_EQ(again.offlineCopy.sets[id].stamp, app.offlineCopy.sets[id].stamp);
        EXPECT_EQ(again.offlineCopy.sets[id].documents, app.offlineCopy.sets[id].documents);
        EXPECT_EQ(again.offlineCopy.sets[id].paragraphs, app.offlineCopy.sets[id].paragraphs);
    }
    EXPECT_EQ(again.offlineCopy.saved, plain.substr(plain.find("\"saved\":\"") + 9, 16));
}

TEST_F(SchoolFiles, TheSchoolsAiKeysStayOutOfTheCopy)
{
    // The school's AI provider settings never enter its variables here; its keys aren't kept
    // on this computer either. Everything else of the reply is, and reads as before.
    App app;
    SignIn(app);
    const std::string variables = "OpenAI_key=sk-live-123\r\ntop=150\r openai_org = org-9\rfooter=a=b\ropenaimodel\r\n=x";
    qm::json::Value details = qm::json::Value::MakeObject()
                              .Set("status", qm::json::Value::MakeString("ok"))
                              .Set("name", qm::json::Value::MakeString("Oakfield"))
                              .Set("Variables", qm::json::Value::MakeString(variables))
                              .Set("users", qm::json::Value::MakeString("2027-01-01 10:00:00"));
    app.offlineCopy.replies = { { "getdetails", qm::json::Value::Dump(details) } };
    app.SaveOfflineCopy();
    app.copyWriter.Flush(); // the copy is written off the UI thread

    const std::string plain = Plaintext(Schools() / "ab12" / "teacher1" / "copy.dat", app.OfflineEntropy());
    EXPECT_EQ(plain.find("sk-live-123"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("org-9"), std::string::npos) << plain;
    const std::string d = Describe(plain);
    EXPECT_TRUE(HasLine(d, "$.replies.getdetails object [\"status\", \"name\", \"Variables\", \"users\"]")) << d;
    EXPECT_TRUE(HasLine(d, "$.replies.getdetails.Variables str \"\\ntop=150\\rfooter=a=b\\ropenaimodel\\r\\n=x\"")) << d;
    App again;
    SignIn(again);
    ASSERT_TRUE(again.ReadOfflineCopy());
    qm::json::Value read;
    ASSERT_TRUE(qm::json::Parse(again.offlineCopy.replies["getdetails"], read));
    EXPECT_EQ(qm::legacy::ReadDetails(read).variables, qm::legacy::ReadDetails(details).variables);
    EXPECT_EQ(read.Get("users").Text(), "2027-01-01 10:00:00");

    // A reply without such lines goes in byte for byte.
    const std::string plainDetails = "{\"status\":\"ok\", \"variables\":\"top=1\"}";
    EXPECT_EQ(qm::legacy::DetailsReplyForCopy(plainDetails), plainDetails);
    EXPECT_EQ(qm::legacy::DetailsReplyForCopy("not json"), "not json");
}

TEST_F(SchoolFiles, TheLoadedReportSetGoesIntoTheCopyFromMemory)
{
    App app;
    SignIn(app);
    app.offlineCopy.replies["validate"] = "{\"status\":\"ok\"}";
    app.offlineCopy.sets[40] = { "stamp of the download", "{\"old\":1}", "{\"old\":2}" };
    qm::legacy::Document document;
    document.id = 900;
    document.student = 101;
    document.report = 40;
    document.app[1] = "Secure";
    qm::legacy::Paragraph paragraph;
    paragraph.id = 7001;
    paragraph.report = 40;
    paragraph.student = 101;
    paragraph.subject = 10;
    paragraph.body = "Written since the download.";
    paragraph.checksum = "1234";
    app.schoolRecord.documents = { document };
    app.schoolRecord.paragraphs = { paragraph };
    app.schoolRecord.loadedReport = 40;
    app.SaveOfflineCopy();
    // The set's texts are made on the copy writer's thread, and come back into the copy in
    // memory when taken.
    app.TakeCopySetTexts();
    EXPECT_EQ(app.offlineCopy.sets[40].stamp, "stamp of the download");
    EXPECT_EQ(app.offlineCopy.sets[40].documents, qm::legacy::WriteDocumentsReply(app.schoolRecord.documents));
    EXPECT_EQ(app.offlineCopy.sets[40].paragraphs, qm::legacy::WriteParagraphsReply(app.schoolRecord.paragraphs));

    // A set loaded but never stored gets an entry with an empty stamp.
    app.schoolRecord.loadedReport = 41;
    app.SaveOfflineCopy();
    app.TakeCopySetTexts();
    ASSERT_TRUE(app.offlineCopy.sets.count(41));
    EXPECT_EQ(app.offlineCopy.sets[41].stamp, "");
    app.copyWriter.Flush(); // on disk before another program reads it

    App again;
    SignIn(again);
    ASSERT_TRUE(again.ReadOfflineCopy());
    ASSERT_TRUE(again.offlineCopy.sets.count(40));
    ASSERT_TRUE(again.offlineCopy.sets.count(41));
    EXPECT_EQ(again.offlineCopy.sets[40].paragraphs, app.offlineCopy.sets[40].paragraphs);
    // What the paragraphs reply holds reads back through Python as the writer wrote it.
    const std::string d = Describe(again.offlineCopy.sets[40].paragraphs);
    EXPECT_TRUE(HasLine(d, "$.paragraphs[0].id str \"7001\"")) << d;
}

TEST_F(SchoolFiles, ACopyForAnotherSignInIsAbsentNeverAnEmptySchool)
{
    App app;
    SignIn(app);
    app.offlineCopy.replies["validate"] = "{\"status\":\"ok\"}";
    app.offlineCopy.sets[40] = { "s", "{}", "{}" };
    app.SaveOfflineCopy();
    app.copyWriter.Flush(); // the copy is written off the UI thread
    const std::filesystem::path path = app.SchoolFolder() / "copy.dat";
    const std::string bytes = Bytes(path);

    auto readsNothing = [&](App& other) {
        other.offlineCopy.replies["stale"] = "{}";
        other.offlineCopy.saved = "stale";
        EXPECT_FALSE(other.ReadOfflineCopy());
        EXPECT_TRUE(other.offlineCopy.replies.empty());
        EXPECT_TRUE(other.offlineCopy.sets.empty());
        EXPECT_EQ(other.offlineCopy.saved, "");
    };
    {
        SCOPED_TRACE("another password");
        App other;
        SignIn(other, "AB12", "Teacher1", "blue-sky-22");
        readsNothing(other);
    }
    {
        // The file copied into another teacher's folder doesn't open for them.
        SCOPED_TRACE("another user");
        App other;
        SignIn(other, "AB12", "Teacher2");
        ASSERT_TRUE(qm::WriteFileAtomic(other.SchoolFolder() / "copy.dat", bytes));
        readsNothing(other);
    }
    for (const std::string& damaged : { std::string(bytes).replace(40, 1, 1, char(bytes[40] ^ 1)), bytes.substr(0, bytes.size() / 2), std::string() }) {
        SCOPED_TRACE("damaged to " + std::to_string(damaged.size()) + " bytes");
        ASSERT_TRUE(qm::WriteFileAtomic(path, damaged));
        App other;
        SignIn(other);
        readsNothing(other);
    }
}

TEST_F(SchoolFiles, CopyWithoutRepliesOrDateStillLoadsWhatItHolds)
{
    App app;
    SignIn(app);
    const std::filesystem::path path = app.SchoolFolder() / "copy.dat";
    // No "saved", no replies; a set key that isn't a number is report set 0; "v" is ignored.
    ASSERT_TRUE(qm::platform::WriteProtectedFile(path, app.OfflineEntropy(),
        "{\"v\":7,\"replies\":{},\"sets\":{\"x\":{\"stamp\":\"s\",\"documents\":{\"a\":[1, 2]},\"paragraphs\":[]},"
        "\"99999999999\":{\"stamp\":\"big\",\"documents\":{},\"paragraphs\":{}}}}"));
    EXPECT_FALSE(app.ReadOfflineCopy());
    EXPECT_EQ(app.offlineCopy.saved, "");
    ASSERT_EQ(app.offlineCopy.sets.size(), 2u);
    EXPECT_EQ(app.offlineCopy.sets[0].stamp, "s");
    // A set's texts are kept as they stand, as the server's replies are when they come.
    EXPECT_EQ(app.offlineCopy.sets[0].documents, "{\"a\":[1, 2]}");
    EXPECT_EQ(app.offlineCopy.sets[0].paragraphs, "[]");
    EXPECT_EQ(app.offlineCopy.sets[std::numeric_limits<std::int32_t>::max()].stamp, "big");

    // With a reply it counts; a set without documents reads as empty and isn't written again.
    ASSERT_TRUE(qm::platform::WriteProtectedFile(path, app.OfflineEntropy(),
        "{\"saved\":\"01/02/2027 09:30\",\"replies\":{\"validate\":{\"status\":\"ok\"}},\"sets\":{\"4\":{\"stamp\":\"t\"}}}"));
    ASSERT_TRUE(app.ReadOfflineCopy());
    EXPECT_EQ(app.offlineCopy.saved, "01/02/2027 09:30");
    EXPECT_EQ(app.offlineCopy.sets[4].documents, "");
    app.SaveOfflineCopy();
    app.copyWriter.Flush(); // the copy is written off the UI thread
    EXPECT_EQ(Plaintext(path, app.OfflineEntropy()).find("\"4\""), std::string::npos);

    // Not a JSON object at all.
    OfflineCopy copy;
    copy.saved = "kept";
    EXPECT_FALSE(qm::ReadOfflineCopyText("[]", copy));
    EXPECT_FALSE(qm::ReadOfflineCopyText("{\"saved\":", copy));
    EXPECT_EQ(copy.saved, "kept");
}

// A set's texts are found in the copy as they stand, whatever their strings hold: escaped
// quotation marks and backslashes, brackets, blanks between the members, keys with escapes.
TEST(OfflineCopyText, SetsTextsAreTakenAsTheyStandWhateverTheirStringsHold)
{
    const std::string documents = R"({"documents":[{"a":"]}\"\\","b":[1,{"c":"{["}]}]})";
    const std::string paragraphs = R"({"status":"ok","paragraphs":[{"body":"x\\","grade":"\"}{["},17,null]})";
    const std::string text = R"({"v":1,"saved":"s","replies":{},"sets": { "9" : {"stamp":"s\"1",)"
        R"("documents":)" + documents + R"( , "paragraphs" :)" + paragraphs + R"(,"sum":"1:2"} ,)"
        R"("\u002d3":{"st\u0061mp":"t","documents":[],"paragraphs":"\\\""}, "5":{}}})";
    for (qm::KeptSetsCheck check : { qm::KeptSetsCheck::Now, qm::KeptSetsCheck::WhenRead }) {
        OfflineCopy copy;
        ASSERT_TRUE(qm::ReadOfflineCopyText(text, copy, nullptr, check));
        ASSERT_EQ(copy.sets.size(), 3u);
        EXPECT_EQ(copy.sets[9].stamp, "s\"1");
        EXPECT_EQ(copy.sets[9].documents, documents);
        EXPECT_EQ(copy.sets[9].paragraphs, paragraphs);
        EXPECT_EQ(copy.sets[9].sum, "1:2");
        EXPECT_EQ(copy.sets[-3].stamp, "t");
        EXPECT_EQ(copy.sets[-3].documents, "[]");
        EXPECT_EQ(copy.sets[-3].paragraphs, R"("\\\"")");
        EXPECT_EQ(copy.sets[5].documents, "");
    }
}

TEST_F(SchoolFiles, NothingIsWrittenWithoutASchoolCode)
{
    App app;
    app.offlineCopy.replies["validate"] = "{}";
    app.pendingChanges.push_back(PendingChange {});
    app.SaveOfflineCopy();
    app.copyWriter.Flush(); // the copy is written off the UI thread
    app.SavePendingFile();
    EXPECT_FALSE(std::filesystem::exists(Schools()));
    EXPECT_FALSE(app.ReadOfflineCopy());
    app.ReadPendingChanges();
    EXPECT_TRUE(app.pendingChanges.empty());
}

// [SECTION] pending.dat

TEST_F(SchoolFiles, ChangedSectionsAreKeptInClassAndLayoutOrder)
{
    App app;
    SignIn(app);
    const std::filesystem::path path = app.SchoolFolder() / "pending.dat";
    // Nothing changed and nothing pending: nothing is written, not even the folder.
    app.KeepPendingChanges();
    EXPECT_TRUE(app.pendingChanges.empty());
    EXPECT_FALSE(std::filesystem::exists(app.SchoolFolder()));

    Section& english = SectionOf(app, 0, 0); // Anna, English (10)
    english.text = "Anna reads \"widely\".\nNew line.";
    english.state = qm::kFinished;
    english.assessment = qm::kAbove;
    english.assessText = "GDS";
    english.paragraph = 7001;
    english.checksum = "355";
    SectionOf(app, 1, 3).scaler = "-20";   // Bob, Science (13): the text size alone
    SectionOf(app, 2, 1).grade = "Good,7"; // Cara, Maths (11): the grade alone
    SectionOf(app, 3, 0).state = qm::kStarted; // Dan's own layout: Maths (11) first
    app.KeepPendingChanges();
    EXPECT_EQ(app.status, "");

    std::vector<PendingChange> expected(4);
    expected[0] = { 40, 101, 10, 2, 2, 7001, "355", english.text, "GDS", "0", "" };
    expected[1] = { 40, 102, 13, 0, -1, 0, "", "", "", "-20", "" };
    expected[1].text = SectionOf(app, 1, 3).text;
    expected[2] = { 40, 103, 11, 0, -1, 0, "", SectionOf(app, 2, 1).text, "", "0", "Good,7" };
    expected[3] = { 40, 104, 11, 1, -1, 0, "", "", "", "0", "" };
    EXPECT_EQ(app.pendingChanges, expected);

    const std::string plain = Plaintext(path, app.OfflineEntropy());
    const std::string d = Describe(plain);
    EXPECT_FALSE(HasLine(d, "BLANKS")) << plain;
    EXPECT_TRUE(HasLine(d, "$ array 4")) << d;
    EXPECT_TRUE(HasLine(d, "$[0] object [\"report\", \"student\", \"subject\", \"state\", \"assessment\", \"paragraph\", "
                           "\"checksum\", \"text\", \"result\", \"scaler\", \"grade\"]"))
        << d;
    for (const char* line : { "$[0].report int 40", "$[0].student int 101", "$[0].subject int 10", "$[0].state int 2",
             "$[0].assessment int 2", "$[0].paragraph int 7001", "$[0].checksum str \"355\"",
             "$[0].text str \"Anna reads \\\"widely\\\".\\nNew line.\"", "$[0].result str \"GDS\"", "$[0].scaler str \"0\"",
             "$[1].assessment int -1", "$[1].scaler str \"-20\"", "$[2].grade str \"Good,7\"", "$[3].student int 104",
             "$[3].subject int 11" })
        EXPECT_TRUE(HasLine(d, line)) << line << "\n" << d;

    // Read back by another program object of the same sign-in.
    App again;
    SignIn(again, "ab12", "teacher1");
    again.pendingChanges.push_back(Change(1, 2, 3));
    again.ReadPendingChanges();
    EXPECT_EQ(again.pendingChanges, expected);
}

TEST_F(SchoolFiles, UnsentChangesGoBackIntoTheOpenClass)
{
    App app;
    SignIn(app);
    PendingChange english { 40, 101, 10, 5, -3, 999, "", "Kept text.", "EXS", "30", "Fair" };
    PendingChange maths { 40, 104, 11, -4, 7, 0, "81", "Dan's maths.", "", "0", "" };
    PendingChange otherSet { 41, 101, 10, 1, 1, 0, "1", "Another report set.", "", "0", "" };
    PendingChange otherPupil { 40, 999, 10, 1, 1, 0, "1", "Not in this class.", "", "0", "" };
    app.pendingChanges = { english, otherSet, maths, otherPupil };
    const Section before = SectionOf(app, 0, 0);
    app.ApplyPendingChanges();
    EXPECT_EQ(app.status, "2 changes made earlier will be sent to the school server.");

    const Section& anna = SectionOf(app, 0, 0);
    EXPECT_EQ(anna.text, "Kept text.");
    EXPECT_EQ(anna.state, qm::kFinished);        // 5 limited to 2
    EXPECT_EQ(anna.assessment, qm::kNoAssessment); // -3 limited to -1
    EXPECT_EQ(anna.assessText, "EXS");
    EXPECT_EQ(anna.checksum, "0");               // empty checksum
    EXPECT_EQ(anna.scaler, "30");
    EXPECT_EQ(anna.grade, "Fair");
    EXPECT_EQ(anna.paragraph, before.paragraph); // not applied
    EXPECT_EQ(anna.savedText, before.savedText); // the saved copy stays: the section is sent
    EXPECT_EQ(anna.savedGrade, before.savedGrade);
    EXPECT_TRUE(anna.IsChanged());
    const Section& dan = SectionOf(app, 3, 0);  // Maths is first in Dan's own layout
    EXPECT_EQ(dan.text, "Dan's maths.");
    EXPECT_EQ(dan.state, qm::kNotStarted);       // -4 limited to 0
    EXPECT_EQ(dan.assessment, qm::kAbove);       // 7 limited to 2
    EXPECT_EQ(dan.checksum, "81");
    // The records stay in the list once applied.
    EXPECT_EQ(app.pendingChanges.size(), 4u);

    app.status.clear();
    app.pendingChanges = { maths };
    app.ApplyPendingChanges();
    EXPECT_EQ(app.status, "1 change made earlier will be sent to the school server.");
    app.status.clear();
    app.pendingChanges = { otherSet, otherPupil };
    app.ApplyPendingChanges();
    EXPECT_EQ(app.status, "");
}

TEST_F(SchoolFiles, ScalerAndGradeOnlyChangesSurviveARestart)
{
    App app;
    SignIn(app);
    SectionOf(app, 1, 3).scaler = "-20";
    SectionOf(app, 2, 1).grade = "Good,7";
    app.KeepPendingChanges();

    // The next run: the class is built afresh from the server's copy, then the kept changes
    // go back into it.
    App next;
    SignIn(next);
    next.ReadPendingChanges();
    next.ApplyPendingChanges();
    EXPECT_EQ(SectionOf(next, 1, 3).scaler, "-20");
    EXPECT_EQ(SectionOf(next, 2, 1).grade, "Good,7");
    EXPECT_TRUE(SectionOf(next, 1, 3).IsChanged());
    EXPECT_TRUE(SectionOf(next, 2, 1).IsChanged());
    EXPECT_EQ(next.status, "2 changes made earlier will be sent to the school server.");
}

TEST_F(SchoolFiles, OlderPendingFilesWithoutScalerAndGradeStillRead)
{
    std::vector<PendingChange> changes = { Change(9) };
    ASSERT_TRUE(qm::ReadPendingText(
        "[{\"report\":40,\"student\":101,\"subject\":10,\"state\":1,\"assessment\":0,\"paragraph\":3,"
        "\"checksum\":\"12\",\"text\":\"Old.\",\"result\":\"\"},"
        "{},7,\"x\",{\"report\":\"41\",\"student\":99999999999,\"subject\":-99999999999,\"state\":\" 2\"}]",
        changes));
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[1], (PendingChange { 40, 101, 10, 1, 0, 3, "12", "Old.", "", "0", "" }));
    EXPECT_EQ(changes[2], PendingChange {}); // every member missing: the defaults
    EXPECT_EQ(changes[2].assessment, -1);
    EXPECT_EQ(changes[3].report, 41);
    EXPECT_EQ(changes[3].student, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(changes[3].subject, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(changes[3].state, 2);

    std::vector<PendingChange> kept = { Change(9) };
    EXPECT_FALSE(qm::ReadPendingText("{\"report\":1}", kept));
    EXPECT_FALSE(qm::ReadPendingText("[{\"report\":1}", kept));
    EXPECT_EQ(kept, std::vector<PendingChange> { Change(9) });
}

TEST_F(SchoolFiles, RecordsThatFoundNoSectionAreKept)
{
    App app;
    SignIn(app);
    SectionOf(app, 0, 1).unreadable = true; // Anna's Maths (11) couldn't be read
    PendingChange unreadable { 40, 101, 11, 1, 1, 0, "5", "Into an unreadable section.", "", "0", "" };
    PendingChange noSubject { 40, 102, 77, 1, 1, 0, "5", "A subject Bob's layout lacks.", "", "0", "" };
    PendingChange applied { 40, 103, 10, 1, 1, 0, "5", "Cara's English.", "", "0", "" };
    PendingChange otherSet { 41, 101, 10, 1, 1, 0, "5", "Another set.", "", "0", "" };
    app.pendingChanges = { unreadable, noSubject, applied, otherSet };
    app.ApplyPendingChanges();
    EXPECT_EQ(app.status, "1 change made earlier will be sent to the school server.");

    // Cara's change is in her section and is recorded from there again (after the records
    // kept); the two that found no section stay where they were.
    app.KeepPendingChanges();
    PendingChange cara = applied;
    cara.checksum = "5";
    cara.state = 1;
    cara.assessment = 1;
    EXPECT_EQ(app.pendingChanges, (std::vector<PendingChange> { unreadable, noSubject, otherSet, cara }));

    // Once Cara's section is saved, her record goes; the others still stay, also in the file.
    MarkSaved(app.openClass);
    app.KeepPendingChanges();
    EXPECT_EQ(app.pendingChanges, (std::vector<PendingChange> { unreadable, noSubject, otherSet }));
    App again;
    SignIn(again);
    again.ReadPendingChanges();
    EXPECT_EQ(again.pendingChanges, app.pendingChanges);
}

TEST_F(SchoolFiles, AnEmptyListRemovesThePendingFile)
{
    App app;
    SignIn(app);
    SectionOf(app, 0, 0).text = "Changed.";
    app.KeepPendingChanges();
    const std::filesystem::path path = app.SchoolFolder() / "pending.dat";
    ASSERT_TRUE(std::filesystem::exists(path));

    // Saved meanwhile: the list empties and the file goes.
    MarkSaved(app.openClass);
    app.KeepPendingChanges();
    EXPECT_TRUE(app.pendingChanges.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    app.ReadPendingChanges();
    EXPECT_TRUE(app.pendingChanges.empty());
}

TEST_F(SchoolFiles, NothingIsKeptOutsideARealSchoolsWritableClass)
{
    struct Case {
        const char* what;
        void (*change)(App&);
    } cases[] = {
        { "the demonstration school", [](App& app) { app.signedInToSchool = false; } },
        { "no class open", [](App& app) { app.openClass.reportSetId = 0; } },
        { "a past report set", [](App& app) { app.openClass.past = true; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App app;
        SignIn(app);
        SectionOf(app, 0, 0).text = "Changed.";
        const std::vector<PendingChange> before = { Change(40, 101, 10) };
        app.pendingChanges = before;
        c.change(app);
        app.KeepPendingChanges();
        EXPECT_EQ(app.pendingChanges, before);
        EXPECT_FALSE(std::filesystem::exists(app.SchoolFolder() / "pending.dat"));
    }
}

TEST_F(SchoolFiles, WithoutTheKeyChangesStayInMemoryAndTheFilesAsTheyWere)
{
    App app;
    SignIn(app);
    SectionOf(app, 0, 0).text = "Kept before.";
    app.KeepPendingChanges();
    app.offlineCopy.replies["validate"] = "{\"status\":\"ok\"}";
    app.SaveOfflineCopy();
    app.copyWriter.Flush(); // the copy is written off the UI thread
    ASSERT_TRUE(qm::SaveUsersFile("AB12", { { 1, "jsmith", "J Smith" } }));
    const std::filesystem::path pending = app.SchoolFolder() / "pending.dat";
    const std::filesystem::path copy = app.SchoolFolder() / "copy.dat";
    const std::filesystem::path users = Schools() / "ab12" / "users.dat";
    const std::string pendingBytes = Bytes(pending), copyBytes = Bytes(copy), usersBytes = Bytes(users);

    KeyAway();
    // A new change is kept in memory; pending.dat isn't replaced, and no message claims a
    // failure to keep it (the keyring's own message says why).
    SectionOf(app, 1, 0).text = "Written while the keyring was locked.";
    app.KeepPendingChanges();
    ASSERT_EQ(app.pendingChanges.size(), 2u);
    EXPECT_EQ(app.pendingChanges[1].text, "Written while the keyring was locked.");
    EXPECT_EQ(app.status, "");
    // Nor is it removed when the list empties: it may hold changes this run couldn't read.
    MarkSaved(app.openClass);
    app.KeepPendingChanges();
    EXPECT_TRUE(app.pendingChanges.empty());
    EXPECT_EQ(Bytes(pending), pendingBytes);

    app.SaveOfflineCopy();
    app.copyWriter.Flush(); // the copy is written off the UI thread, and a failure told at
    app.RunPosted();        // the next frame
    EXPECT_EQ(app.status, "The copy for working offline couldn't be saved.");
    app.status.clear();
    app.pendingChanges = { Change(40, 101, 10) };
    app.SavePendingFile();
    EXPECT_EQ(app.status, "Unsaved changes couldn't be kept on this computer.");
    EXPECT_FALSE(qm::SaveUsersFile("AB12", {}));
    EXPECT_EQ(Bytes(pending), pendingBytes);
    EXPECT_EQ(Bytes(copy), copyBytes);
    EXPECT_EQ(Bytes(users), usersBytes);

    // Reading tells the key's absence apart from a file that isn't there for this user.
    std::string out = "kept";
    EXPECT_EQ(qm::platform::ReadProtectedFileEx(copy, app.OfflineEntropy(), out), qm::platform::ProtectedRead::KeyUnreachable);
    EXPECT_EQ(out, "kept");
    EXPECT_FALSE(app.ReadOfflineCopy());
    std::vector<qm::legacy::UserName> list;
    EXPECT_FALSE(qm::LoadUsersFile("AB12", list));
}

TEST_F(SchoolFiles, EveryWriteReplacesItsFileWhole)
{
    App app;
    SignIn(app);
    // Each case writes its one file: keeping pending changes would also keep history copies.
    app.settings.history_copies = 0;
    app.offlineCopy.replies["validate"] = "{\"status\":\"ok\"}";
    struct Case {
        const char* what;
        std::filesystem::path path;
        std::string entropy;
        std::function<void(bool second)> write;
    } cases[] = {
        { "users.dat", Schools() / "ab12" / "users.dat", "vx-tiles",
            [&](bool second) { ASSERT_TRUE(qm::SaveUsersFile("AB12", { { 1, second ? "second" : "first", "" } })); } },
        { "copy.dat", app.SchoolFolder() / "copy.dat", app.OfflineEntropy(),
            [&](bool second) {
                app.offlineCopy.replies["getdetails"] = second ? "{\"second\":1}" : "{\"first\":1}";
                app.SaveOfflineCopy();
                app.copyWriter.Flush(); // the copy is written off the UI thread
            } },
        { "pending.dat", app.SchoolFolder() / "pending.dat", app.OfflineEntropy(),
            [&](bool second) {
                SectionOf(app, 0, 0).text = second ? "second" : "first";
                app.KeepPendingChanges();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write(false);
        std::string first;
        ASSERT_TRUE(qm::platform::ReadProtectedFile(c.path, c.entropy, first));
        ASSERT_NE(first.find("first"), std::string::npos);

        // At the last moment before the rename the old file is there whole, and opens.
        int named = 0;
        qm::files_internal::afterTemporaryNamed = [&](const std::string& temporary) {
            ++named;
            EXPECT_EQ(std::filesystem::path(temporary).parent_path(), c.path.parent_path());
            std::string now;
            EXPECT_TRUE(qm::platform::ReadProtectedFile(c.path, c.entropy, now));
            EXPECT_EQ(now, first);
        };
        c.write(true);
        qm::files_internal::afterTemporaryNamed = nullptr;
        EXPECT_EQ(named, 1);
        std::string second;
        ASSERT_TRUE(qm::platform::ReadProtectedFile(c.path, c.entropy, second));
        EXPECT_NE(second.find("second"), std::string::npos);
    }
    EXPECT_EQ(app.status, "");
}

// [SECTION] Dates

TEST(IsRealDate, TellsDatesFromNever)
{
    struct Case {
        std::string text;
        bool real;
    } cases[] = {
        { "0000-00-00 00:00:00", false },
        { "2017-12-31 23:59:59", false },
        { "2018-01-01 00:00:00", true },
        { "2018", true },
        { "2030-06-01", true },
        { "201", false },
        { "", false },
        { " 2018", false },  // the first 4 characters are " 201"
        { "+2018", false },  // "+201"
        { "-2018", false },
        { "9999", true },
        { "20x8-01-01", false }, // reading stops at the "x"
        { "abcd", false },
        { std::string("2\0" "18", 4), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::legacy::IsRealDate(c.text), c.real) << '"' << c.text << '"';
}
