// The GDPR export, contact and forgetting against the stand-in school server, and the archive
// they write read by independent readers: Info-ZIP's unzip and Python's zipfile and zlib.

#include "admin/gdpr_archive.h"
#include "app/app.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "platform/seal.h"
#include "school/request_fields.h"
#include "school/sign_in_entropy.h"
#include "support/run_tool.h"
#include "support/school_app.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace qm;
namespace fs = std::filesystem;

namespace {

// Python's zipfile and zlib on an archive: for every entry its name, general-purpose flags,
// DOS date and time, method and the SHA-256 of its contents; testzip's answer (every CRC
// checked); and whether each deflated entry's raw data, taken from the file at its local
// header, inflates with zlib.decompress(data, -15) to the same contents.
const char* kArchiveScript = R"(
import hashlib, json, struct, sys, zipfile, zlib
path = sys.argv[1]
raw = open(path, "rb").read()
out = {"entries": [], "inflated": True}
with zipfile.ZipFile(path) as z:
    out["testzip"] = z.testzip()
    for info in z.infolist():
        data = z.read(info)
        out["entries"].append({"name": info.filename, "flags": info.flag_bits, "time": list(info.date_time),
                               "method": info.compress_type, "sha256": hashlib.sha256(data).hexdigest()})
        if info.compress_type == zipfile.ZIP_DEFLATED:
            h = info.header_offset
            name_length, extra_length = struct.unpack("<HH", raw[h + 26:h + 30])
            start = h + 30 + name_length + extra_length
            if zlib.decompress(raw[start:start + info.compress_size], -15) != data:
                out["inflated"] = False
print(json.dumps(out))
)";

const test::ToolOptions kApart { .folder = {}, .errorsApart = true };

class GdprExport : public test::SchoolAppTest {
protected:
    void SetUp() override
    {
        test::SchoolAppTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInAdmin));
        // The pictures the sign-in fetched are in before a test looks at the picture cache.
        ASSERT_TRUE(Pump([&] { return app.client->PendingCount() == 0 && app.pictureDecodes.Pending() == 0; }));
        exportPath = (dir / "oakfield.gdpr").string();
    }

    // Exports into exportPath and waits for the export to end.
    void Export()
    {
        app.GdprExport(false);
        ASSERT_TRUE(app.gdpr.open);
        app.GdprExportTo(exportPath);
        ASSERT_TRUE(Pump([&] { return !app.gdpr.exporting; }));
    }

    // What Python read from the archive written (kArchiveScript).
    json::Value ReadWithPython() const
    {
        test::ToolResult result = test::RunTool({ "/usr/bin/python3", "-c", kArchiveScript, exportPath }, {}, kApart);
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        json::Value value;
        EXPECT_TRUE(json::Parse(result.output, value)) << result.output;
        return value;
    }

    static std::vector<std::string> Names(const json::Value& read)
    {
        std::vector<std::string> names;
        for (const json::Value& entry : read.Get("entries").items)
            names.push_back(entry.Get("name").Text());
        return names;
    }

    test::TempDir dir;
    std::string exportPath;
};

// A full download sends the eight tables, each report set's documents and sections, each
// picture and then the date of the download; every reply entry holds what the server sent
// byte for byte, and the file is a ZIP that the independent readers check entry by entry.
TEST_F(GdprExport, FullDownloadSendsEveryRequestAndKeepsTheRepliesAsSent)
{
    const size_t before = server.Log().items.size();
    ASSERT_NO_FATAL_FAILURE(Export());
    EXPECT_EQ(app.gdpr.message, "Saved oakfield.gdpr.");
    EXPECT_EQ(server.LoggedNames(before),
        (std::vector<std::string> { "allowbackup", "getdetails", "getusers", "getforms", "getprofiles", "getstudents",
            "getsubjects", "getreports", "getimages", "getdocuments", "getparagraphs", "getdocuments", "getparagraphs",
            "getdocuments", "getparagraphs", "downloadimage", "downloadimage", "updatedetails" }));
    // allowbackup carries the credential fields alone; the sets and pictures are named by id.
    EXPECT_EQ(server.SentFields("allowbackup", before).at(0).keys, (std::vector<std::string> { "username", "password", "check" }));
    std::vector<std::string> reports;
    for (const json::Value& fields : server.SentFields("getparagraphs", before))
        reports.push_back(fields.Get("report").Text());
    EXPECT_EQ(reports, (std::vector<std::string> { "1", "2", "3" }));
    std::vector<std::string> images;
    for (const json::Value& fields : server.SentFields("downloadimage", before))
        images.push_back(fields.Get("image").Text());
    EXPECT_EQ(images, (std::vector<std::string> { "1", "2" }));
    // The download is recorded with the school's details, here and on the server.
    const json::Value backup = server.SentFields("updatedetails", before).at(0);
    EXPECT_EQ(backup.keys, (std::vector<std::string> { "username", "password", "check", "gdprbackup" }));
    EXPECT_TRUE(legacy::IsRealDate(backup.Get("gdprbackup").Text()));
    EXPECT_EQ(server.Tables().Get("details").Get("gdprbackup").Text(), backup.Get("gdprbackup").Text());
    EXPECT_EQ(app.schoolRecord.details.gdpr.gdprBackup, backup.Get("gdprbackup").Text());

    struct stat info {};
    ASSERT_EQ(::stat(exportPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    test::ToolResult unzip = test::RunTool({ "/usr/bin/unzip", "-t", exportPath });
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;

    const json::Value read = ReadWithPython();
    EXPECT_TRUE(read.Get("testzip").kind == json::KindNull) << read.Get("testzip").Text();
    EXPECT_EQ(read.Get("inflated").Text(), "true");
    EXPECT_EQ(Names(read),
        (std::vector<std::string> { "getdetails.json", "getusers.json", "getforms.json", "getprofiles.json",
            "getstudents.json", "getsubjects.json", "getreports.json", "getimages.json", "documents1.json",
            "paragraph1.txt", "paragraph2.txt", "paragraph3.txt", "documents2.json", "paragraph4.txt",
            "documents3.json", "image1.json", "image2.json" }));
    std::set<std::string> times;
    std::set<std::string> methods;
    std::map<std::string, std::string> digests;
    for (const json::Value& entry : read.Get("entries").items) {
        EXPECT_EQ(std::stoi(entry.Get("flags").Text()) & 0x800, 0x800) << entry.Get("name").Text();
        times.insert(entry.Get("time").Text());
        methods.insert(entry.Get("method").Text());
        digests[entry.Get("name").Text()] = entry.Get("sha256").Text();
    }
    EXPECT_EQ(times.size(), 1u);
    EXPECT_TRUE(methods.count("8")) << "nothing was deflated";
    for (const std::string& method : methods)
        EXPECT_TRUE(method == "0" || method == "8") << method;

    // Each reply entry is the body the server sent, byte for byte.
    std::map<std::string, std::string> entryOf = { { "getdetails", "getdetails.json" }, { "getusers", "getusers.json" },
        { "getforms", "getforms.json" }, { "getprofiles", "getprofiles.json" }, { "getstudents", "getstudents.json" },
        { "getsubjects", "getsubjects.json" }, { "getreports", "getreports.json" }, { "getimages", "getimages.json" } };
    const json::Value log = server.Log();
    for (size_t i = before; i < log.items.size(); ++i) {
        const json::Value& request = log.items[i];
        std::string name = request.Get("name").Text();
        std::string entry;
        if (entryOf.count(name)) {
            entry = entryOf[name];
        } else if (name == "getdocuments") {
            entry = "documents" + request.Get("fields").Get("report").Text() + ".json";
        } else if (name == "downloadimage") {
            entry = "image" + request.Get("fields").Get("image").Text() + ".json";
        }
        if (!entry.empty()) {
            EXPECT_EQ(digests[entry], request.Get("sent_sha256").Text()) << entry;
        }
    }
}

// The sections' entries are the seventeen CRLF lines, the body in its wire form (an
// enciphered one stays enciphered).
TEST_F(GdprExport, SectionEntriesAreTheSeventeenLines)
{
    ASSERT_NO_FATAL_FAILURE(Export());
    std::string archive;
    ASSERT_TRUE(ReadFile(exportPath, archive));
    test::ToolResult shown = test::RunTool({ "/usr/bin/unzip", "-p", exportPath, "paragraph2.txt" }, {}, kApart);
    ASSERT_EQ(shown.exitCode, 0) << shown.errors;
    json::Value paragraph;
    const json::Value tables = server.Tables();
    for (const json::Value& row : tables.Get("paragraphs").items) {
        if (row.Get("id").Text() == "2")
            paragraph = row;
    }
    const std::string expected = "Report = 1\r\nDocument = 1\r\nStudent = 1\r\nSubject = 2\r\nState = 3\r\n"
                                 "Assessment = 3\r\nWords = 5\r\nUser = 2\r\nAssesstext = "
        + legacy::Base64Url("EXS") + "\r\nBody = " + paragraph.Get("body").Text() + "\r\nOriginal = "
        + paragraph.Get("body").Text() + "\r\nGrade = " + legacy::Base64Url("2,B") + "\r\nOGrade = "
        + legacy::Base64Url("2,B") + "\r\nUpdated = " + paragraph.Get("updated_on").Text()
        + "\r\nScaler = 0\r\nOScaler = 0\r\nChecksum = r2\r\n";
    EXPECT_EQ(paragraph.Get("body").Text().substr(0, 1), "~");
    EXPECT_EQ(shown.output, expected);
}

// Failed requests are counted in the message and don't stop the chain: a report set whose
// sections couldn't be had still has its documents.
TEST_F(GdprExport, FailedRequestsAreCountedAndTheChainGoesOn)
{
    ASSERT_TRUE(server.Script(R"([{"request": "getusers", "error": "Busy.", "times": 0},
                                  {"request": "getparagraphs", "error": "Busy."}])"));
    ASSERT_NO_FATAL_FAILURE(Export());
    EXPECT_EQ(app.gdpr.message, "Saved oakfield.gdpr (2 parts couldn't be downloaded).");
    EXPECT_EQ(app.gdpr.failures, 0);
    const std::vector<std::string>& log = app.gdpr.log;
    EXPECT_NE(std::find(log.begin(), log.end(), "  not downloaded: Busy."), log.end());
    const std::vector<std::string> names = Names(ReadWithPython());
    EXPECT_EQ(std::count(names.begin(), names.end(), "getusers.json"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "documents1.json"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "paragraph1.txt"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "paragraph4.txt"), 1);
    EXPECT_EQ(log.back(), "Completed exporting GDPR data: " + std::to_string(names.size()) + " files.");
}

// When the server says no (or can't be asked), the file is made from the copy on this
// computer, with no request after allowbackup; an invisible sign-in doesn't change that.
TEST_F(GdprExport, WithoutTheServersYesTheFileIsTheCopy)
{
    // A picture kept on this computer (sealed, its crc on the first line), and one that isn't.
    fs::remove_all(app.SchoolFolder() / "images");
    std::string sealed;
    {
        SignInEntropy entropy(app);
        ASSERT_TRUE(platform::ProtectData(std::string("v:1\n\x89PNG-bytes", 14), entropy.text, sealed));
    }
    ASSERT_TRUE(WriteFileAtomic(app.ImageCachePath(1), sealed));

    struct Case {
        const char* name;
        const char* rules;
        bool invisible;
        std::string backup; // the record's last full download
        std::string line;   // the log's second line
    };
    const Case cases[] = {
        { "allow 0", R"([{"request": "allowbackup", "merge": {"allow": "0"}}])", false, "2026-11-30 10:00:00",
            "A full download was made on 2026-11-30: one is allowed every 90 days. This file has the copy on this computer." },
        { "no allow member", R"([{"request": "allowbackup", "body": "{\"status\": \"ok\"}"}])", false,
            "0000-00-00 00:00:00",
            "A full download was made on never: one is allowed every 90 days. This file has the copy on this computer." },
        { "refused", R"([{"request": "allowbackup", "error": "Not now."}])", false, "",
            "The server couldn't be asked (Not now.): this file has the copy on this computer." },
        { "invisible", R"([{"request": "allowbackup", "merge": {"allow": "0"}}])", true, "2026-11-30 10:00:00",
            "A full download was made on 2026-11-30: one is allowed every 90 days. This file has the copy on this computer." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.Script(c.rules));
        app.credentials.invisible = c.invisible;
        app.invisible = c.invisible;
        app.schoolRecord.details.gdpr.gdprBackup = c.backup;
        const size_t before = server.Log().items.size();
        ASSERT_NO_FATAL_FAILURE(Export());
        EXPECT_EQ(server.LoggedNames(before), (std::vector<std::string> { "allowbackup" }));
        ASSERT_EQ(app.gdpr.log.size(), 3u);
        EXPECT_EQ(app.gdpr.log[1], c.line);
        EXPECT_FALSE(app.gdpr.fullDownload);
        EXPECT_EQ(app.gdpr.message, "Saved oakfield.gdpr.");

        const json::Value read = ReadWithPython();
        EXPECT_TRUE(read.Get("testzip").kind == json::KindNull);
        // The copy's tables, its one report set (the current one, loaded at sign-in) and the
        // one picture kept here.
        EXPECT_EQ(Names(read),
            (std::vector<std::string> { "getdetails.json", "getusers.json", "getforms.json", "getprofiles.json",
                "getstudents.json", "getsubjects.json", "getreports.json", "getimages.json", "documents1.json",
                "paragraph1.txt", "paragraph2.txt", "paragraph3.txt", "image1.json" }));
        test::ToolResult picture = test::RunTool({ "/usr/bin/unzip", "-p", exportPath, "image1.json" }, {}, kApart);
        EXPECT_EQ(picture.output, "{\"id\":\"1\",\"crc\":\"v:1\",\"offsetx\":\"0\",\"offsety\":\"0\",\"resizex\":\"100\","
                                  "\"resizey\":\"100\",\"graphic\":\"" + legacy::Base64Url("\x89PNG-bytes") + "\",\"status\":\"ok\"}");
    }
}

TEST_F(GdprExport, AFileThatCantBeWrittenIsSaid)
{
    exportPath = "/proc/no-such-folder/oakfield.gdpr";
    ASSERT_NO_FATAL_FAILURE(Export());
    EXPECT_EQ(app.gdpr.message, "The export file couldn't be written there.");
    EXPECT_NE(app.gdpr.log.back().rfind("Completed", 0), 0u);
    EXPECT_FALSE(app.gdpr.files.empty()); // kept until the next export starts
}

// The contact and the request to forget go as the four data-protection fields alone; a name
// loses its "|", so that the stored value splits at its one bar.
TEST_F(GdprExport, ContactAndForgettingAreKeptWithTheDetails)
{
    app.GdprExport(false);
    EXPECT_EQ(app.gdpr.contactName, "Helen Oak");
    EXPECT_EQ(app.gdpr.contactPosition, "");
    app.gdpr.contactName = "A|B";
    app.gdpr.contactPosition = "Head";
    size_t before = server.Log().items.size();
    app.GdprSaveContact();
    EXPECT_TRUE(app.gdpr.busy);
    ASSERT_TRUE(Pump([&] { return !app.gdpr.busy; }));
    EXPECT_EQ(app.gdpr.message, "Saved. Thank you.");
    json::Value sent = server.SentFields("updatedetails", before).at(0);
    EXPECT_EQ(sent.keys, (std::vector<std::string> { "username", "password", "check", "gdprdate", "gdprname",
                             "gdprdelete", "gdprdelname" }));
    EXPECT_EQ(sent.Get("gdprname").Text(), legacy::Base64Url("AB|Head"));
    EXPECT_EQ(sent.Get("gdprdelete").Text(), "0000-00-00 00:00:00");
    EXPECT_EQ(sent.Get("gdprdelname").Text(), "");
    const json::Value details = server.Tables().Get("details");
    EXPECT_EQ(details.Get("gdprname").Text(), legacy::Base64Url("AB|Head"));
    EXPECT_TRUE(legacy::IsRealDate(details.Get("gdprdate").Text()));
    EXPECT_EQ(app.schoolRecord.details.gdpr.gdprName, "AB|Head");
    EXPECT_EQ(app.signInGdpr.gdprName, "AB|Head");

    // A refusal leaves the record as it was and keeps what was typed.
    ASSERT_TRUE(server.Script(R"([{"request": "updatedetails", "error": "Try later."}])"));
    app.gdpr.forgetName = "Helen|Oak";
    app.gdpr.forgetPosition = "Head teacher";
    app.GdprForget();
    ASSERT_TRUE(Pump([&] { return !app.gdpr.busy; }));
    EXPECT_EQ(app.gdpr.message, "Something went wrong with the 'forget' request, please try again later (Try later.).");
    EXPECT_FALSE(legacy::IsRealDate(app.schoolRecord.details.gdpr.gdprDelete));
    EXPECT_EQ(app.gdpr.forgetName, "Helen|Oak");

    before = server.Log().items.size();
    app.GdprForget();
    ASSERT_TRUE(Pump([&] { return !app.gdpr.busy; }));
    EXPECT_EQ(app.gdpr.message, "Saved: the school's personal data is now scheduled for deletion.");
    sent = server.SentFields("updatedetails", before).at(0);
    EXPECT_EQ(sent.Get("gdprname").Text(), legacy::Base64Url("AB|Head"));
    EXPECT_EQ(sent.Get("gdprdelname").Text(), legacy::Base64Url("HelenOak|Head teacher"));
    EXPECT_TRUE(legacy::IsRealDate(server.Tables().Get("details").Get("gdprdelete").Text()));
    EXPECT_EQ(app.schoolRecord.details.gdpr.gdprDeleteName, "HelenOak|Head teacher");
}

TEST_F(GdprExport, ContactNotSavedSaysWhy)
{
    app.GdprExport(false);
    app.gdpr.contactName = "Helen Oak";
    app.gdpr.contactPosition = "Head";
    ASSERT_TRUE(server.Script(R"([{"request": "updatedetails", "error": "Try later."}])"));
    app.GdprSaveContact();
    ASSERT_TRUE(Pump([&] { return !app.gdpr.busy; }));
    EXPECT_EQ(app.gdpr.message, "It wasn't saved: Try later.");
    EXPECT_EQ(app.schoolRecord.details.gdpr.gdprName, "Helen Oak");
}

class GdprSignIn : public test::SchoolAppTest {};

// The window opens by itself for the administrator of a school without a contact, never for a
// teacher, who can't open it at all.
TEST_F(GdprSignIn, TheReminderIsTheAdministratorsAlone)
{
    struct Case {
        const char* name;
        const test::StandInTeacher& teacher;
        const char* contactDate;
        bool opens;
    };
    const Case cases[] = {
        { "administrator, no contact", test::kStandInAdmin, "0000-00-00 00:00:00", true },
        { "administrator, a contact", test::kStandInAdmin, "2025-01-10 09:00:00", false },
        { "teacher, no contact", test::kStandInTeacher, "0000-00-00 00:00:00", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.SetDetail("gdprdate", c.contactDate));
        ASSERT_NO_FATAL_FAILURE(SignIn(c.teacher));
        EXPECT_EQ(app.gdpr.open, c.opens);
        EXPECT_EQ(app.gdpr.intro, c.opens);
        if (!c.opens) {
            app.GdprExport(true);
            EXPECT_EQ(app.gdpr.open, c.teacher.login == std::string("oakfield"));
        }
        if (c.teacher.login != std::string("oakfield")) {
            EXPECT_EQ(app.status, "Only the school's administrator can do that.");
        }
        app.ResetAfterSignOut();
        EXPECT_FALSE(app.gdpr.open);
        PointAtSchoolServer(app, server, host, home.ConfigHome() / "Slatewise" / "settings.ini");
    }
}

}

// [SECTION] The archive's pieces

TEST(GdprArchive, SuggestedNames)
{
    const std::pair<const char*, const char*> cases[] = {
        { "ABC123", "abc123.gdpr" },
        { "", "school.gdpr" },
        { "Oak-Field", "oak-field.gdpr" },
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(GdprSuggestedName(code), name) << code;
}

// "Save contact" waits for both boxes and for a contact other than the one stored.
TEST(GdprArchive, SaveContactWantsAChangedContact)
{
    struct Case {
        const char* name;
        const char* position;
        const char* stored;
        bool changed;
    };
    const Case cases[] = {
        { "Helen Oak", "Head", "Helen Oak|Head", false },
        { "Helen Oak", "Head teacher", "Helen Oak|Head", true },
        { "", "Head", "", false },
        { "Helen Oak", "", "", false },
        { "Helen Oak", "Head", "", true },
        { "A|B", "Head", "AB|Head", true }, // the boxes as typed, against the stored form
    };
    for (const Case& c : cases)
        EXPECT_EQ(GdprContactChanged(c.name, c.position, c.stored), c.changed) << c.name << " / " << c.position;
}

TEST(GdprArchive, ParagraphWithEmptyTextsHasBareLines)
{
    legacy::Paragraph paragraph;
    paragraph.report = 12;
    paragraph.document = -3;
    paragraph.rawBody = "~abc";
    paragraph.checksum = "0";
    EXPECT_EQ(legacy::GdprParagraphText(paragraph),
        "Report = 12\r\nDocument = -3\r\nStudent = 0\r\nSubject = 0\r\nState = 0\r\nAssessment = 0\r\nWords = 0\r\n"
        "User = 0\r\nAssesstext = \r\nBody = ~abc\r\nOriginal = ~abc\r\nGrade = \r\nOGrade = \r\nUpdated = \r\n"
        "Scaler = 0\r\nOScaler = 0\r\nChecksum = 0\r\n");
}

// stb's deflate, its zlib framing taken off: what zlib inflates raw; tiny results are stored.
TEST(GdprArchive, DeflateIsRawAndStoresWhatDoesntShrink)
{
    const std::string text(5000, 'a');
    const std::string raw = GdprDeflate(text);
    ASSERT_FALSE(raw.empty());
    EXPECT_LT(raw.size(), text.size());
    test::ToolResult inflated = test::RunTool(
        { "/usr/bin/python3", "-c", "import sys, zlib; sys.stdout.write(zlib.decompress(sys.stdin.buffer.read(), -15).decode())" },
        raw, kApart);
    EXPECT_EQ(inflated.output, text) << inflated.errors;
    EXPECT_TRUE(GdprDeflate("").empty());
}

// More entries than the classic archive's count holds are all kept.
TEST(GdprArchive, LargeSchoolsKeepEveryEntry)
{
    std::vector<GdprEntry> entries;
    for (int i = 0; i < 66000; ++i)
        entries.emplace_back("paragraph" + std::to_string(i) + ".txt", "Report = 1\r\n");
    std::string error;
    const std::string archive = BuildGdprArchive(entries, GdprTime { 2026, 12, 19, 10, 30, 0 }, error);
    ASSERT_FALSE(archive.empty()) << error;
    test::TempDir dir;
    ASSERT_TRUE(WriteFileAtomic(dir / "large.gdpr", archive));
    test::ToolResult count = test::RunTool({ "/usr/bin/python3", "-c",
        "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); print(len(z.infolist()), z.infolist()[-1].filename, z.infolist()[0].date_time)",
        (dir / "large.gdpr").string() }, {}, kApart);
    EXPECT_EQ(count.output, "66000 paragraph65999.txt (2026, 12, 19, 10, 30, 0)\n") << count.errors;
}
