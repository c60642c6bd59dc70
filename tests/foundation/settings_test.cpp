/*
 * Checks how settings.ini text becomes Settings fields and turns back into text. The tests write a
 * file, call Load, look at the fields or at the raw key lines held in entries, then call Save and
 * compare the resulting file with an expected text, often built from the full default file. The
 * token is the exception: it travels through a credential store, replaced here by one in memory,
 * so the tests can see both places at once. Each test works in its own temporary folder. The last
 * test also switches the process-wide numeric locale, and a guard object sets it back.
 */
#include "foundation/settings.h"
#include "foundation/credential_store.h"
#include "foundation/files.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <clocale>
#include <map>
#include <optional>

using qm::Settings;
using qm::test::TempDir;

namespace {

// The file a run without settings.ini writes on its first save.
const std::string kNewFile = R"(# Settings: plain key=value lines. Safe to edit while the program is closed.
theme=0
accent=0
ui_scale=1
layout_version=0
window_x=0
window_y=0
window_w=0
window_h=0
window_maximised=false
report_zoom=1
continuous_redraw=false
show_performance=false
animations=true
page_breaks=false
word_count=true
pronouns=true
assessment_margin=true
spelling=true
quick_replace=true
dictionary_checked=
layouts_checked=
icons_checked=
print_skip_blank=false
print_spare_blank=false
print_copies=true
print_rotate_landscape=true
easy_passwords=true
script_native=true
script_word_wrap=false
last_script=
plugins_off=
ai_default=
ai_stream=true
ai_access=2
ai_picture=false
ai_use_credits=true
fit_width=true
click_sounds=true
colourful_icons=true
tab_rows=true
history_copies=20
undo_kept=200
ruler_h=false
ruler_v=false
tutorial_camera=true
tutorial_voice=
tutorial_voice_speed=100
ai_credit_tier=standard
mcp_access=0
mcp_port=8657
ai_models_checked=
ai_school_key_label=Slatewise school AI key v1
check_updates=true
updates_checked=
skip_update=
crash_reports=0
mcp_show_names=false
plugin_panels=
print_pages=
pdf_dpi=254
pdf_jpeg=false
pdf_per_pupil=false
pdf_open=true
last_school_code=0
last_user=
connection=0
use_ssl=true
proxy_on=false
proxy_tunnel=false
beta=false
proxy_host=
proxy_user=
proxy_port=80
proxy_type=0
school_server=school.slatewise.example
school_server_2=school2.slatewise.example
banks_checked=
banks_version=
bank_type=0
two_spaces=true
surname_first=true
pupil_sort=1
school_web_app=https://app.slatewise.example/
)";

// The new file's key lines without the comment line and without the lines of `dropped`.
std::string NewFileLines(std::initializer_list<std::string_view> dropped = {})
{
    // The first line break ends the comment line, so the copy starts at "theme=0".
    std::string lines = kNewFile.substr(kNewFile.find('\n') + 1);
    for (auto line : dropped) {
        // With the line break included, a dropped line has to match up to its end: "pdf_dpi=25"
        // isn't found in "pdf_dpi=254".
        std::string whole = std::string(line) + "\n";
        size_t at = lines.find(whole);
        // The match must also start a line. Dropping "access=0" would first be found inside
        // "mcp_access=0", where the character before it is "_", and the check fails.
        EXPECT_TRUE(at == 0 || (at != std::string::npos && lines[at - 1] == '\n')) << line;
        // EXPECT_TRUE doesn't stop the function, so a line that wasn't found gets here too, and
        // erase would throw for npos.
        if (at != std::string::npos)
            lines.erase(at, whole.size());
    }
    return lines;
}

// A credential store in memory, with a switch to make it fail.
class MemoryCredentialStore : public qm::CredentialStore {
public:
    // Public, so that a test can plant a secret before a load and compare the whole content after
    // a save.
    std::map<std::string, std::string> secrets;
    // While set, all three calls return false and leave the map as it is. It can be switched
    // between calls on the same store.
    bool failing = false;
    int saves = 0;
    int deletes = 0;

    bool Save(std::string_view target, std::string_view secret) override
    {
        ++saves;
        if (failing)
            return false;
        secrets[std::string(target)] = secret;
        return true;
    }
    bool Load(std::string_view target, std::string& secret) override
    {
        // Cleared before either early return, so a failed or fruitless load leaves an empty string
        // and not the caller's old text.
        secret.clear();
        if (failing)
            return false;
        auto found = secrets.find(std::string(target));
        if (found == secrets.end())
            return false;
        secret = found->second;
        return true;
    }
    bool Delete(std::string_view target) override
    {
        // Counts calls, not removed entries: it goes up even when the store is failing or holds
        // nothing for the target.
        ++deletes;
        if (failing)
            return false;
        // Erasing a target that isn't there still counts as success.
        secrets.erase(std::string(target));
        return true;
    }
};

std::string FileText(const std::filesystem::path& path)
{
    std::string text;
    EXPECT_TRUE(qm::ReadFile(path, text)) << path;
    return text;
}

// Writes `text` as the settings file and loads a fresh object from it.
Settings Loaded(const TempDir& dir, std::string_view text, qm::CredentialStore* store = nullptr)
{
    // Every call for the same folder replaces the same settings.ini. An object returned earlier
    // keeps what it has already read.
    auto path = dir / "settings.ini";
    EXPECT_TRUE(qm::WriteFileAtomic(path, text));
    Settings settings;
    // Set before Load, because Load is where the token is fetched from the store. The returned
    // object still points to the caller's store, which therefore has to outlive it.
    settings.credentials = store;
    settings.Load(path);
    return settings;
}

// What a file makes of one key after a load and a save: the value written for it.
std::string Rewritten(const TempDir& dir, std::string_view text, const char* key)
{
    Settings settings = Loaded(dir, text);
    // Saved under a second name, so the result starts from the loaded object and not from a file
    // that is already there.
    EXPECT_TRUE(settings.Save(dir / "saved.ini"));
    qm::KeyValueList written;
    written.Parse(FileText(dir / "saved.ini"));
    // A single value read back by key wouldn't reveal a second line for it, so the number of lines
    // is checked first.
    EXPECT_EQ(written.GetAll(key).size(), 1u) << key;
    return written.GetText(key);
}

}

TEST(Settings, FirstSaveOfANewFile)
{
    TempDir dir;
    Settings settings;
    settings.Load(dir / "missing.ini");
    EXPECT_TRUE(settings.entries.pairs.empty());
    // None of these folders exist yet, so Save has to create the whole chain before it can write.
    auto path = dir / "folder/that/is/new/settings.ini";
    ASSERT_TRUE(settings.Save(path));
    EXPECT_EQ(FileText(path), kNewFile);

    // Saving again, and loading and saving what was written, change nothing.
    ASSERT_TRUE(settings.Save(path));
    EXPECT_EQ(FileText(path), kNewFile);
    Settings again;
    again.Load(path);
    ASSERT_TRUE(again.Save(path));
    EXPECT_EQ(FileText(path), kNewFile);
}

TEST(Settings, UnreadableFileChangesNothing)
{
    TempDir dir;
    Settings settings;
    // All three values differ from what a fresh object holds, so a Load that reset anything before
    // finding the file missing would show. A file that can be read does reset them, as
    // EachLoadReadsEveryKeyAgain checks.
    settings.theme = 2;
    settings.mcp_token = "in-memory";
    settings.entries.SetText("kept", "1");
    settings.Load(dir / "missing.ini");
    EXPECT_EQ(settings.theme, 2);
    EXPECT_EQ(settings.mcp_token, "in-memory");
    EXPECT_EQ(settings.entries.Format(), "kept=1\n");
}

TEST(Settings, ValuesOnReading)
{
    TempDir dir;
    // `file` is the whole content of settings.ini, `key` the line looked up after saving, and
    // `written` its exact text. The text is normalised on the way: "+12" comes back as "12" and
    // "5.08e2" as "508".
    struct Case {
        const char* file;
        const char* key;
        const char* written;
    };
    // Two rules for numbers out of range are told apart here. Most are pulled to the nearest
    // limit: ui_scale=3 gives 2, proxy_port=0 gives 1. pdf_dpi and mcp_port go back to their
    // defaults instead: 509 gives 254, and port 1023 gives 8657. pdf_dpi loses its fraction before
    // the range check, so 508.9 passes as 508, while 126.99 becomes 126 and is refused. Infinite,
    // NaN and unreadable numbers give the default, as does 1e400, which no double can hold; 1e300
    // is finite, so report_zoom limits it to 4.
    const Case cases[] = {
        { "animations = off", "animations", "false" },
        { "animations=Off", "animations", "true" },
        { "animations=", "animations", "true" },
        { "ruler_h=yes", "ruler_h", "true" },
        { "theme=7", "theme", "2" },
        { "theme=-1", "theme", "0" },
        { "theme=dark", "theme", "0" },
        { "theme=1", "theme", "1" },
        { "accent=5", "accent", "1" },
        { "ui_scale=3", "ui_scale", "2" },
        { "ui_scale=0.5", "ui_scale", "0.75" },
        { "ui_scale=1,5", "ui_scale", "1" },
        { "ui_scale=1.25", "ui_scale", "1.25" },
        { "ui_scale=1.1", "ui_scale", "1.1" },
        { "ui_scale=nan", "ui_scale", "1" },
        { "ui_scale=-nan", "ui_scale", "1" },
        { "ui_scale=inf", "ui_scale", "1" },
        { "ui_scale=-inf", "ui_scale", "1" },
        { "ui_scale=1e400", "ui_scale", "1" },
        { "report_zoom=0.1", "report_zoom", "0.25" },
        { "report_zoom=9", "report_zoom", "4" },
        { "report_zoom=1e300", "report_zoom", "4" },
        { "report_zoom=nan", "report_zoom", "1" },
        { "report_zoom=infinity", "report_zoom", "1" },
        { "pdf_dpi=300", "pdf_dpi", "254" },
        { "pdf_dpi=508.9", "pdf_dpi", "508" },
        { "pdf_dpi=127", "pdf_dpi", "127" },
        { "pdf_dpi=127.99", "pdf_dpi", "127" },
        { "pdf_dpi=126.99", "pdf_dpi", "254" },
        { "pdf_dpi=5.08e2", "pdf_dpi", "508" },
        { "pdf_dpi=509", "pdf_dpi", "254" },
        { "pdf_dpi=-0.5", "pdf_dpi", "254" },
        { "pdf_dpi=nan", "pdf_dpi", "254" },
        { "pdf_dpi=inf", "pdf_dpi", "254" },
        { "pdf_dpi=1e300", "pdf_dpi", "254" },
        { "pdf_dpi=-1e300", "pdf_dpi", "254" },
        { "pdf_dpi=best", "pdf_dpi", "254" },
        { "window_x=99999999999", "window_x", "2147483647" },
        { "window_x=-99999999999", "window_x", "-2147483648" },
        { "window_w=-5", "window_w", "-5" },
        { "window_y=+12", "window_y", "12" },
        { "history_copies=1000", "history_copies", "999" },
        { "undo_kept=-1", "undo_kept", "0" },
        { "tutorial_voice_speed=10", "tutorial_voice_speed", "50" },
        { "tutorial_voice_speed=250", "tutorial_voice_speed", "200" },
        { "crash_reports=3", "crash_reports", "2" },
        { "connection=-4", "connection", "0" },
        { "proxy_port=0", "proxy_port", "1" },
        { "proxy_port=70000", "proxy_port", "65535" },
        { "proxy_type=9", "proxy_type", "2" },
        { "bank_type=3", "bank_type", "2" },
        { "mcp_port=1234", "mcp_port", "1234" },
        { "mcp_port=1024", "mcp_port", "1024" },
        { "mcp_port=65535", "mcp_port", "65535" },
        { "mcp_port=0", "mcp_port", "8657" },
        { "mcp_port=1023", "mcp_port", "8657" },
        { "mcp_port=65536", "mcp_port", "8657" },
        { "mcp_port=-80", "mcp_port", "8657" },
        { "mcp_port=web", "mcp_port", "8657" },
        { "mcp_access=7", "mcp_access", "7" },
        { "last_school_code=99", "last_school_code", "99" },
        { "ai_credit_tier=", "ai_credit_tier", "standard" },
        { "ai_credit_tier=  \t", "ai_credit_tier", "standard" },
        { "ai_credit_tier=premium", "ai_credit_tier", "premium" },
        { "last_user=  Ann Smith  ", "last_user", "Ann Smith" },
        { "print_pages=1-3,5", "print_pages", "1-3,5" },
    };
    // Each case gets a fresh object, so no value carries over from the case before. The input text
    // is the failure message, since the line number is the same for all of them.
    for (const auto& c : cases)
        EXPECT_EQ(Rewritten(dir, c.file, c.key), c.written) << c.file;

    // The fields themselves.
    Settings settings = Loaded(dir, "ui_scale=1.25\nreport_zoom=nan\nwindow_x=99999999999\nanimations = off\n");
    // Looking at the fields shows that Load itself corrects the values; the table above would also
    // pass if Save did it. 1.25 is exact in binary, so comparing floats with == is sound here.
    EXPECT_EQ(settings.ui_scale, 1.25f);
    EXPECT_EQ(settings.report_zoom, 1.0f);
    EXPECT_EQ(settings.window_x, 2147483647);
    EXPECT_FALSE(settings.animations);
}

TEST(Settings, SurnameFirstFollowsPupilSort)
{
    TempDir dir;
    struct Case {
        const char* file;
        int pupilSort;
        bool surnameFirst;
    };
    // pupil_sort decides when it holds a number: it is limited to 0 to 13, and surname_first is
    // then set from it, true for the odd values here and false for the even ones. So 20 becomes 13
    // and true, and -3 becomes 0 and false even with surname_first=true in the file. When
    // pupil_sort is absent or unreadable, surname_first picks the sort instead: false gives 0,
    // true gives 1.
    const Case cases[] = {
        { "", 1, true },
        { "surname_first=false", 0, false },
        { "surname_first=true", 1, true },
        { "pupil_sort=4\nsurname_first=true", 4, false },
        { "pupil_sort=7\nsurname_first=false", 7, true },
        { "pupil_sort=20", 13, true },
        { "pupil_sort=-3\nsurname_first=true", 0, false },
        { "surname_first=false\npupil_sort=abc", 0, false },
        { "surname_first=maybe", 1, true },
    };
    for (const auto& c : cases) {
        Settings settings = Loaded(dir, c.file);
        EXPECT_EQ(settings.pupil_sort, c.pupilSort) << c.file;
        EXPECT_EQ(settings.surname_first, c.surnameFirst) << c.file;
    }
}

TEST(Settings, HandEditedFileReadsLikeThePlainOne)
{
    TempDir dir;
    const std::string plain = "theme=2\nui_scale=1.5\nanimations=false\nlast_user=ann\nschool_code=ab1\nschool_code=cd2\n";
    // Holds a byte order mark, CRLF line ends, comments in both styles, a section header, blanks
    // around keys and values, a line without "=", and a last line with no line break.
    const std::string edited = "\xEF\xBB\xBF"
                               "# my settings\r\n"
                               "\r\n"
                               "[General]\r\n"
                               "  theme = 2 \r\n"
                               "; a note\r\n"
                               "ui_scale=1.5\r\n"
                               "\tanimations\t=\tfalse\r\n"
                               "no equals sign here\r\n"
                               "last_user=ann\r\n"
                               "school_code=ab1\r\n"
                               "school_code=cd2";
    Settings fromPlain = Loaded(dir, plain);
    Settings fromEdited = Loaded(dir, edited);
    // Equal pairs mean that the extra lines and blanks are dropped while reading, before any save.
    EXPECT_EQ(fromEdited.entries.pairs, fromPlain.entries.pairs);
    EXPECT_EQ(fromEdited.theme, 2);
    EXPECT_EQ(fromEdited.ui_scale, 1.5f);
    EXPECT_FALSE(fromEdited.animations);
    EXPECT_EQ(fromEdited.school_code, (std::vector<std::string> { "ab1", "cd2" }));

    ASSERT_TRUE(fromPlain.Save(dir / "plain.ini"));
    ASSERT_TRUE(fromEdited.Save(dir / "edited.ini"));
    std::string saved = FileText(dir / "edited.ini");
    EXPECT_EQ(saved, FileText(dir / "plain.ini"));
    // No mark, no carriage return, no comment but the program's own, no header.
    EXPECT_EQ(saved.rfind(std::string(qm::kSettingsComment) + "\ntheme=2\nui_scale=1.5\nanimations=false\n", 0), 0u);
    EXPECT_EQ(saved.find('\r'), std::string::npos);
    EXPECT_EQ(saved.find("General"), std::string::npos);
    EXPECT_EQ(saved.find("note"), std::string::npos);
    EXPECT_EQ(saved.find("no equals"), std::string::npos);
}

TEST(Settings, UnknownKeysDuplicatesAndOrderSurvive)
{
    TempDir dir;
    auto path = dir / "settings.ini";
    ASSERT_TRUE(qm::WriteFileAtomic(path,
        "zeta=1\n"
        "theme=1\n"
        "Theme=5\n"
        "pupil_sort=3\n"
        "=empty key\n"
        "theme=2\n"
        "alpha = x = y\n"
        "theme=0\n"));
    Settings settings;
    settings.Load(path);
    EXPECT_EQ(settings.theme, 1); // the first line counts; Theme is another key
    ASSERT_TRUE(settings.Save(path));
    // Lines from the file keep their places, and the missing keys follow in the default order. Of
    // the three "theme" lines the first stays and the other two go. "alpha = x = y" is split at
    // its first "=" and the blanks around that sign are trimmed, which gives "alpha=x = y".
    // surname_first=true is still right among the added lines, because pupil_sort=3 is odd.
    EXPECT_EQ(FileText(path),
        std::string(qm::kSettingsComment) + "\n"
            + "zeta=1\n"
              "theme=1\n"
              "Theme=5\n"
              "pupil_sort=3\n"
              "=empty key\n"
              "alpha=x = y\n"
            + NewFileLines({ "theme=0", "pupil_sort=1" }));

    // An unknown key the program never touches stays where it is on later saves too.
    settings.theme = 2;
    ASSERT_TRUE(settings.Save(path));
    // The changed value is written into the existing line and not added at the end.
    EXPECT_NE(FileText(path).find("zeta=1\ntheme=2\nTheme=5\n"), std::string::npos);
}

TEST(Settings, SubjectBankMap)
{
    TempDir dir;
    auto path = dir / "settings.ini";
    ASSERT_TRUE(qm::WriteFileAtomic(path,
        "theme=1\n"
        "subject_bank=Art=Art bank 2\n"
        "subject_bank=no equals sign\n"
        "animations=true\n"
        "subject_bank=\xC3\x89tudes=E\n"
        "subject_bank=Maths=Old\n"
        "subject_bank=art=lower\n"
        "subject_bank=Maths=New=Bank\n"
        "subject_bank= Music = Band \n"
        "subject_bank==nameless\n"));
    Settings settings;
    settings.Load(path);
    // The line's value is trimmed first and then split at its first "=". " Music = Band " becomes
    // "Music = Band", then "Music " and " Band", with the inner blanks kept. "Maths" appears twice
    // and the later line wins, unlike plain keys, where the first one counts. An empty subject is
    // a valid entry.
    const std::map<std::string, std::string> expected = {
        { "Art", "Art bank 2" },
        { "Maths", "New=Bank" },
        { "Music ", " Band" },
        { "art", "lower" },
        { "\xC3\x89tudes", "E" },
        { "", "nameless" },
    };
    EXPECT_EQ(settings.subject_bank, expected);

    // Written where the first line was, in byte order of the subjects; the line without "="
    // is gone.
    ASSERT_TRUE(settings.Save(path));
    // Bytes compare as unsigned values: the empty subject comes first, then capitals, then "art"
    // (0x61), and the accented capital last because its first byte is 0xC3.
    EXPECT_EQ(FileText(path),
        std::string(qm::kSettingsComment) + "\n"
            + "theme=1\n"
              "subject_bank==nameless\n"
              "subject_bank=Art=Art bank 2\n"
              "subject_bank=Maths=New=Bank\n"
              "subject_bank=Music = Band\n"
              "subject_bank=art=lower\n"
              "subject_bank=\xC3\x89tudes=E\n"
              "animations=true\n"
            + NewFileLines({ "theme=0", "animations=true" }));

    // NOTE: "Music " keeps its blank in the map, but the file's line is trimmed when read.
    Settings reread;
    reread.Load(path);
    // The blank survives because it stands before the "=" in the middle of the line, where
    // trimming doesn't reach.
    EXPECT_EQ(reread.subject_bank.count("Music "), 1u);
}

TEST(Settings, SubjectBankEntriesReadBackAsWritten)
{
    // The escaped form is chosen per entry, when a plain line would read back differently. In it
    // "%" and "=" are always escaped, in the bank name too: "100% = all" becomes "100%25 %3D all".
    // Blanks and tabs are escaped only at the outer ends, so the tab in "In\ttab" needs nothing.
    // "Art=Design" has to be escaped, as a plain line would split it into "Art" and "Design=Bank
    // 7".
    struct Case {
        std::string subject;
        std::string bank;
        std::string line; // as written
    } cases[] = {
        // Entries that a plain line can't carry: an "=" in the subject, line breaks, and what
        // trimming takes from the ends of the line's value.
        { "Art=Design", "Bank 7", "subject_bank_escaped=Art%3DDesign=Bank 7" },
        { " Lead", "x", "subject_bank_escaped=%20Lead=x" },
        { "Drama", "Stage ", "subject_bank_escaped=Drama=Stage%20" },
        { "Line\nbreak", "a\rb", "subject_bank_escaped=Line%0Abreak=a%0Db" },
        { "\tTabbed", "100% = all", "subject_bank_escaped=%09Tabbed=100%25 %3D all" },
        { "=", "", "subject_bank_escaped=%3D=" },
        // Entries that read back from plain lines keep the form every earlier file has.
        { "Maths", "New=Bank", "subject_bank=Maths=New=Bank" },
        { "Music ", " Band", "subject_bank=Music = Band" },
        { "", "", "subject_bank==" },
        { "100%", "%3D", "subject_bank=100%=%3D" },
        { "In\ttab", "Tab\tin", "subject_bank=In\ttab=Tab\tin" },
    };
    TempDir dir;
    auto path = dir / "settings.ini";
    Settings settings;
    // The map is filled directly, so Save alone decides which form each entry gets.
    for (const Case& c : cases)
        settings.subject_bank[c.subject] = c.bank;
    ASSERT_TRUE(settings.Save(path));
    std::string text = FileText(path);
    // The line breaks on both sides force a whole-line match. Even the first entry has one before
    // it, because the comment line opens the file.
    for (const Case& c : cases)
        EXPECT_NE(text.find("\n" + c.line + "\n"), std::string::npos) << c.line;
    Settings reread;
    reread.Load(path);
    // Comparing whole maps also catches entries that reading would add or merge.
    EXPECT_EQ(reread.subject_bank, settings.subject_bank);

    // Plain lines read as they always did, escapes and all; a later line for a subject wins
    // whichever key it is under; an escaped line that doesn't decode is skipped, and goes with
    // the next save.
    ASSERT_TRUE(qm::WriteFileAtomic(path,
        "subject_bank=Art=Design=Bank 7\n"
        "subject_bank=Art%3DDesign=Bank 8\n"
        "subject_bank_escaped=Maths=Old\n"
        "subject_bank=Maths=New\n"
        "subject_bank=Music=Old\n"
        "subject_bank_escaped=Music=New%21\n"
        "subject_bank_escaped=Bad%2=x\n"
        "subject_bank_escaped=Worse=%zz\n"
        "subject_bank_escaped=no equals sign\n"));
    // The object still holds the entries of the round trip above. Load must replace them, or the
    // comparison below would find them.
    reread.Load(path);
    const std::map<std::string, std::string> expected = {
        { "Art", "Design=Bank 7" },
        { "Art%3DDesign", "Bank 8" },
        { "Maths", "New" },
        { "Music", "New!" },
    };
    EXPECT_EQ(reread.subject_bank, expected);
    ASSERT_TRUE(reread.Save(path));
    text = FileText(path);
    // "%21" was decoded to "!" on reading, and "New!" needs no escaping, so Music moves back to a
    // plain line.
    EXPECT_NE(text.find("\nsubject_bank=Art=Design=Bank 7\nsubject_bank=Art%3DDesign=Bank 8\nsubject_bank=Maths=New\n"
                        "subject_bank=Music=New!\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("subject_bank_escaped"), std::string::npos) << text;
}

TEST(Settings, ListsKeepOrderAndEmptyListsWriteNoLine)
{
    TempDir dir;
    auto path = dir / "settings.ini";
    ASSERT_TRUE(qm::WriteFileAtomic(path,
        "ai_account={\"name\":\"b\"}\n"
        "school_code=zz9\n"
        "ai_account={\"name\":\"a\"}\n"
        "school_code=aa1\n"
        "voice_account=\n"));
    Settings settings;
    settings.Load(path);
    // Each repeated line adds one element, in file order and without sorting.
    EXPECT_EQ(settings.ai_account, (std::vector<std::string> { "{\"name\":\"b\"}", "{\"name\":\"a\"}" }));
    EXPECT_EQ(settings.school_code, (std::vector<std::string> { "zz9", "aa1" }));
    // A line with nothing after "=" is one empty element, which isn't the same as a list with no
    // line at all.
    EXPECT_EQ(settings.voice_account, (std::vector<std::string> { "" }));
    EXPECT_TRUE(settings.web_school.empty());

    settings.ai_account.clear();
    settings.voice_account.clear();
    settings.school_code.push_back("new3");
    settings.web_school = { "ab1" };
    ASSERT_TRUE(settings.Save(path));
    std::string text = FileText(path);
    EXPECT_EQ(text.find("ai_account"), std::string::npos);
    EXPECT_EQ(text.find("voice_account"), std::string::npos);
    // A list is written where its first line stood, with added elements directly after the old
    // ones. Once the ai_account and voice_account lines are gone, school_code comes first.
    EXPECT_EQ(text.rfind(std::string(qm::kSettingsComment) + "\nschool_code=zz9\nschool_code=aa1\nschool_code=new3\ntheme=0\n", 0), 0u);
    // web_school had no line in the file, so it takes its place in the default order, between
    // pdf_open and last_school_code.
    EXPECT_NE(text.find("\npdf_open=true\nweb_school=ab1\nlast_school_code=0\n"), std::string::npos);
}

TEST(Settings, EachLoadReadsEveryKeyAgain)
{
    TempDir dir;
    Settings settings = Loaded(dir, "theme=2\nschool_code=a\nsubject_bank=Art=x\nlast_user=ann\n");
    EXPECT_EQ(settings.theme, 2);
    // The new file names only accent. Everything the first load set has to fall back to its
    // default, and the raw entries must hold the new file's line alone.
    ASSERT_TRUE(qm::WriteFileAtomic(dir / "settings.ini", "accent=1\n"));
    settings.Load(dir / "settings.ini");
    EXPECT_EQ(settings.theme, 0);
    EXPECT_EQ(settings.accent, 1);
    EXPECT_TRUE(settings.school_code.empty());
    EXPECT_TRUE(settings.subject_bank.empty());
    EXPECT_EQ(settings.last_user, "");
    EXPECT_EQ(settings.entries.Format(), "accent=1\n");
}

TEST(Settings, ALineBreakInATextCantAddKeys)
{
    TempDir dir;
    auto path = dir / "settings.ini";
    Settings settings;
    // Each line break character turns into one space on saving, so "\r\n" leaves two. Written as
    // they are, these texts would add lines that the next load takes for real keys.
    settings.last_user = "ann\nmcp_access=3\r\nmcp_token=x";
    settings.plugin_panels = "p/one\nai_access=3";
    ASSERT_TRUE(settings.Save(path));
    Settings reread;
    reread.Load(path);
    // 0 and 2 are the defaults, so neither embedded "access" text was read as a key.
    EXPECT_EQ(reread.mcp_access, 0);
    EXPECT_EQ(reread.ai_access, 2);
    EXPECT_EQ(reread.mcp_token, "");
    EXPECT_EQ(reread.last_user, "ann mcp_access=3  mcp_token=x");
    EXPECT_EQ(reread.plugin_panels, "p/one ai_access=3");
}

TEST(Settings, FailedSaveKeepsTheFile)
{
    TempDir dir;
    // A plain file stands where Save needs a folder, so the folder can't be created and Save has
    // to return false.
    ASSERT_TRUE(qm::WriteFileAtomic(dir / "file", "not a folder"));
    Settings settings;
    EXPECT_FALSE(settings.Save(dir / "file" / "settings.ini"));
    EXPECT_EQ(FileText(dir / "file"), "not a folder");
}

// The AI-access token lives in the credential store; settings.ini never holds it.
TEST(Settings, TokenGoesToTheCredentialStore)
{
    TempDir dir;
    auto path = dir / "settings.ini";
    MemoryCredentialStore store;
    const std::string token = "tok-3f9a1c0e5b7d";

    Settings settings;
    settings.credentials = &store;
    settings.mcp_token = token;
    ASSERT_TRUE(settings.Save(path));
    // Comparing the whole map shows that the token is stored under this one target and nothing
    // else is.
    EXPECT_EQ(store.secrets, (std::map<std::string, std::string> { { std::string(qm::kMcpTokenTarget), token } }));
    // Equal to the default file, so the token leaves no trace in it, not even an empty key.
    EXPECT_EQ(FileText(path), kNewFile);

    Settings reread;
    reread.credentials = &store;
    reread.Load(path);
    EXPECT_EQ(reread.mcp_token, token);

    // An empty token deletes the credential.
    reread.mcp_token.clear();
    ASSERT_TRUE(reread.Save(path));
    EXPECT_TRUE(store.secrets.empty());
    // Exactly one for the whole test, so neither the save with a token nor the load called Delete.
    EXPECT_EQ(store.deletes, 1);
    EXPECT_EQ(FileText(path), kNewFile);
}

TEST(Settings, TokenLineInTheFileIsTakenOverAndRemoved)
{
    TempDir dir;
    auto path = dir / "settings.ini";
    const std::string file = "theme=1\nmcp_token=old-secret-1\nmcp_access=2\nmcp_token=old-secret-2\n";

    struct Case {
        const char* name;
        std::optional<std::string> stored; // what the store held before the load
        bool withStore;
        bool storeFails;
        const char* loaded;                // mcp_token after the load
        const char* storedAfterSave;       // empty: nothing kept
    };
    // A non-empty credential wins; otherwise the first of the two mcp_token lines is used. With a
    // failing store or none, the token is loaded from the file but nothing is kept after the save,
    // because the line is removed in every case.
    const Case cases[] = {
        { "no credential yet", std::nullopt, true, false, "old-secret-1", "old-secret-1" },
        { "credential wins over the file", "from-store", true, false, "from-store", "from-store" },
        { "empty credential counts as none", "", true, false, "old-secret-1", "old-secret-1" },
        { "store that fails", std::nullopt, true, true, "old-secret-1", "" },
        { "no store at all", std::nullopt, false, false, "old-secret-1", "" },
    };
    for (const auto& c : cases) {
        MemoryCredentialStore store;
        // Put straight into the map, so the seed doesn't depend on Save.
        if (c.stored)
            store.secrets[std::string(qm::kMcpTokenTarget)] = *c.stored;
        ASSERT_TRUE(qm::WriteFileAtomic(path, file));
        Settings settings;
        settings.credentials = c.withStore ? &store : nullptr;
        // Set before Load and left on through Save, so both meet the failing store.
        store.failing = c.storeFails;
        settings.Load(path);
        EXPECT_EQ(settings.mcp_token, c.loaded) << c.name;

        // True is expected even when the store refuses the token: the result is about the file.
        ASSERT_TRUE(settings.Save(path)) << c.name;
        std::string text = FileText(path);
        EXPECT_EQ(text.find("mcp_token"), std::string::npos) << c.name;
        EXPECT_EQ(text.find("secret"), std::string::npos) << c.name;
        EXPECT_EQ(text.find("from-store"), std::string::npos) << c.name;
        // Both token lines are gone, while the lines around them keep their values and order.
        EXPECT_EQ(text, std::string(qm::kSettingsComment) + "\ntheme=1\nmcp_access=2\n" + NewFileLines({ "theme=0", "mcp_access=0" }))
            << c.name;
        // Switched off so that the next call reads what the store really holds. If there is
        // nothing, Load leaves `kept` empty, which is what an empty storedAfterSave stands for.
        store.failing = false;
        std::string kept;
        (void)store.Load(qm::kMcpTokenTarget, kept);
        EXPECT_EQ(kept, c.storedAfterSave) << c.name;
        // The token is still in memory for the run, whatever the store did.
        EXPECT_EQ(settings.mcp_token, c.loaded) << c.name;
    }
}

TEST(Settings, TokenWithoutStoreOrLineIsEmpty)
{
    TempDir dir;
    MemoryCredentialStore store;
    Settings settings = Loaded(dir, "theme=1\n", &store);
    EXPECT_EQ(settings.mcp_token, "");
    // A readable file with no token line, loaded without a store, clears even a token set in
    // memory. With a missing file it would have stayed.
    settings.mcp_token = "set-in-memory";
    ASSERT_TRUE(qm::WriteFileAtomic(dir / "settings.ini", "theme=2\n"));
    settings.credentials = nullptr;
    settings.Load(dir / "settings.ini");
    EXPECT_EQ(settings.mcp_token, "");
}

namespace {

// Switches the process's numeric locale to one whose decimal point is a comma, as a library
// calling setlocale(LC_ALL, "") would on a German desktop: an installed one, else one compiled
// into `dir` with localedef (no such locale may be installed here). Restores "C" at the end.
class CommaLocale {
public:
    explicit CommaLocale(const TempDir& dir)
    {
        // A failed setlocale returns null and leaves the locale as it was, so the names can be
        // tried one after another.
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "it_IT.UTF-8" }) {
            if (std::setlocale(LC_NUMERIC, name)) {
                m_active = true;
                return;
            }
        }
        if (!Compile(dir))
            return;
        const char* saved = std::getenv("LOCPATH");
        // Copied, because the setenv below may invalidate the pointer that getenv returned.
        std::string savedPath = saved ? saved : "";
        // glibc looks for locale folders under LOCPATH, so the name "comma" finds the folder that
        // Compile wrote into `dir`.
        setenv("LOCPATH", dir.Path().c_str(), 1);
        m_active = std::setlocale(LC_NUMERIC, "comma") != nullptr;
        // The locale is loaded by now, so the variable can go back at once. An unset variable is
        // removed again, since setting it to an empty string would be a different state.
        if (saved)
            setenv("LOCPATH", savedPath.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    // The locale belongs to the whole process. Left switched, it would affect number formatting in
    // tests that run later.
    ~CommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
    // A copy's destructor would put "C" back while the first object is still in use.
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Active() const { return m_active; }

private:
    static bool Compile(const TempDir& dir)
    {
        auto source = dir / "comma.def";
        // Only the numeric category is defined, which is enough because only LC_NUMERIC is
        // switched.
        if (!qm::WriteFileAtomic(source, "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n"))
            return false;
        std::string sourceText = source.string();
        std::string output = (dir / "comma").string();
        // localedef exits with 1 for the categories left out, and still writes the locale.
        return qm::test::RunTool({ "localedef", "-c", "-i", sourceText, "-f", "ANSI_X3.4-1968", output }).exitCode >= 0;
    }

    bool m_active = false;
};

}

TEST(Settings, NumbersIgnoreADecimalCommaLocale)
{
    TempDir dir;
    // Declared after `dir`, so it is destroyed first and the locale is restored before the folder
    // goes.
    CommaLocale comma(dir);
    if (!comma.Active())
        GTEST_SKIP() << "no locale with a decimal comma could be made";
    // Shows that the C library's own printing and parsing use the comma now. Without this, the
    // checks below could pass under "C" and prove nothing.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 0.75);
    EXPECT_STREQ(probe, "0,75") << "the locale isn't in effect, so this test shows nothing";
    EXPECT_EQ(std::strtod("1,5", nullptr), 1.5);

    qm::KeyValueList list;
    list.Parse("a=0.75\nb=1,5\nc=-12\n");
    EXPECT_EQ(list.GetNumber("a", -1), 0.75);
    // The fallback, not 1: a number followed by other text is refused as a whole.
    EXPECT_EQ(list.GetNumber("b", -1), -1);
    EXPECT_EQ(list.GetInt("c", 0), -12);
    list.SetNumber("d", 1.25);
    EXPECT_EQ(list.GetText("d"), "1.25");
    // Six significant digits, as with printf's %g, but with a point in any locale.
    EXPECT_EQ(qm::FormatNumberG6(1234567.0), "1.23457e+06");

    auto path = dir / "settings.ini";
    ASSERT_TRUE(qm::WriteFileAtomic(path, "ui_scale=1.25\nreport_zoom=2,5\npdf_dpi=508.5\n"));
    Settings settings;
    settings.Load(path);
    EXPECT_EQ(settings.ui_scale, 1.25f);
    // "2,5" isn't a number in this format even though the locale would accept it, so the default
    // is used.
    EXPECT_EQ(settings.report_zoom, 1.0f);
    EXPECT_EQ(settings.pdf_dpi, 508);
    settings.report_zoom = 0.75f;
    ASSERT_TRUE(settings.Save(path));
    std::string text = FileText(path);
    EXPECT_NE(text.find("\nui_scale=1.25\nreport_zoom=0.75\npdf_dpi=508\n"), std::string::npos) << text;
}
