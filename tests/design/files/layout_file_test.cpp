// Layout files: the text the writer makes, the forms the reader takes and refuses, the section
// list rebuilt from a read file, and files written and read by Python as an independent check.
#include "design/files/layout_file.h"

#include "foundation/base64.h"
#include "page/layout_entries.h"
#include "page/style.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm;

std::string Url(std::string_view text)
{
    return Base64EncodeWith(text, base64UrlAlphabet, Base64Padding::No);
}

// The standard alphabet with padding, which the server may hold too: the round trip gives
// base64url without padding back.
std::string Standard(std::string_view text)
{
    return Base64Encode(text);
}

legacy::Profile Layout(std::int32_t advanced, std::string sectionList, std::string name = "Year 7")
{
    legacy::Profile layout;
    layout.id = 3;
    layout.advanced = advanced;
    layout.name = std::move(name);
    layout.sectionList = std::move(sectionList);
    return layout;
}

const std::vector<legacy::Subject> kSubjects = {
    { 12, "!Maths", "Maths bank", {} },
    { 5, "English", "", {} },
    { 8, "French", "languages,French,FR", {} },
    { 9, "Spanish", "Languages, Castilian ,ES", {} },
    { 10, "German", "languages,Deutsch, ", {} },
};

// The school subject ids of a read file's subjects, found again by name (hidden mark taken off).
std::vector<std::int32_t> IdsByName(const LayoutFile& file)
{
    std::vector<std::int32_t> ids;
    for (const LayoutFile::Subject& fileSubject : file.subjects) {
        std::int32_t id = 0;
        for (const legacy::Subject& subject : kSubjects) {
            if (subject.name == fileSubject.name || subject.name == "!" + fileSubject.name)
                id = subject.id;
        }
        ids.push_back(id);
    }
    return ids;
}

LayoutFile Read(std::string_view text)
{
    LayoutFile file;
    const std::string error = ReadLayoutFile(text, file);
    EXPECT_EQ(error, "") << text;
    return file;
}

// Writes the layout, reads it back and builds its section list with the same subjects.
std::string RoundTrip(const legacy::Profile& layout)
{
    const LayoutFile file = Read(WriteLayoutFile(layout, kSubjects));
    return file.SectionList(IdsByName(file));
}

// A settings block and one section of the given lines, with LF line ends.
std::string OneSection(std::string_view settings, std::string_view section)
{
    return "[Settings]\n" + std::string(settings) + "\n[Section1]\n" + std::string(section) + "\n";
}

TEST(WriteLayoutFile, SimpleLayoutAsWritten)
{
    const std::string list = "1F," + Url("Logo") + ",2500,1:s,12,," + Url("Good") + ",,0,0,50,200:*S,5:B:G,99,,400";
    EXPECT_EQ(WriteLayoutFile(Layout(0, list), kSubjects),
              "[Settings]\r\n"
              "Advanced = 0\r\n"
              "Orientation = 0\r\n"
              "Name = Year 7\r\n"
              "NoSubjects = 1\r\n"
              "NoSections = 4\r\n"
              "Border = 1\t; Square\r\n"
              "\r\n"
              "[Subject1]\r\n"
              "Name = Maths\r\n"
              "Bank = Maths bank\r\n"
              "\r\n"
              "[Section1]\r\n"
              "Type = F\t; Front Page\r\n"
              "Text = Logo\r\n"
              "Height = 2500\r\n"
              "Break = 1\r\n"
              "\r\n"
              "[Section2]\r\n"
              "Type = S\t; Subject\r\n"
              "Text = Good\r\n"
              "MinWords = 50\r\n"
              "MaxWords = 200\r\n"
              "Subject = 1\t; !Maths\r\n"
              "\r\n"
              "[Section3]\r\n"
              "Type = B\t; Break\r\n"
              "\r\n"
              "[Section4]\r\n"
              "Type = G\t; Grid\r\n"
              "Height = 400\r\n"
              "Subject = 0\t; - - -\r\n");
}

TEST(WriteLayoutFile, AdvancedLayoutAsWritten)
{
    // The Grades section's subject is used by no other section, so it isn't in the list.
    legacy::Profile layout = Layout(1, " 1 : 0,1,5 :6,0,5,0,0," + Url("Hi") + ":13,1:17,2,8," + Url("A,B") + ",1", "");
    layout.orientation = 1;
    EXPECT_EQ(WriteLayoutFile(layout, kSubjects),
              "[Settings]\r\n"
              "Advanced = 1\r\n"
              "Orientation = 1\r\n"
              "Name = \r\n"
              "NoSubjects = 1\r\n"
              "NoSections = 5\r\n"
              "\r\n"
              "[Subject1]\r\n"
              "Name = English\r\n"
              "\r\n"
              "[Section1]\r\n"
              "Type = 1\t; Header\r\n"
              "\r\n"
              "[Section2]\r\n"
              "Type = 0\t; Title\r\n"
              "Border = 1\t; Square\r\n"
              "Subject = 1\t; English\r\n"
              "\r\n"
              "[Section3]\r\n"
              "Type = 6\t; Report Text\r\n"
              "Border = 0\t; None\r\n"
              "Text = Hi\r\n"
              "Subject = 1\t; English\r\n"
              "\r\n"
              "[Section4]\r\n"
              "Type = 13\t; Unknown!\r\n"
              "\r\n"
              "[Section5]\r\n"
              "Type = 17\t; Grades\r\n"
              "Border = 2\t; Round\r\n"
              "Grades = A,B\r\n"
              "Style = 1\r\n"
              "Subject = 0\t; French\r\n");

    // It reads back with an empty name, and the Grades section without a subject.
    const LayoutFile file = Read(WriteLayoutFile(layout, kSubjects));
    EXPECT_EQ(file.name, "");
    EXPECT_EQ(file.advanced, 1);
    EXPECT_EQ(file.orientation, 1);
    EXPECT_EQ(file.SectionList({ 5 }), "1:0,1,5:6,0,5,0,0,SGk,0,0:17,2,0,QSxC,1");
}

TEST(WriteLayoutFile, SubjectListInOrderOfFirstUseEachOnce)
{
    // Only subjects the school has enter the list; Grades and front pages aren't looked at.
    const std::string list = "0F,,0,0,8:S,9:<,12:G,5:>,9:S,77:S,12:S,10";
    const std::string text = WriteLayoutFile(Layout(0, list), kSubjects);
    const LayoutFile file = Read(text);
    ASSERT_EQ(file.subjects.size(), 4u);
    EXPECT_EQ(file.subjects[0].name, "Spanish");
    EXPECT_EQ(file.subjects[1].name, "Maths");
    EXPECT_EQ(file.subjects[2].name, "English");
    EXPECT_EQ(file.subjects[3].name, "German");
    EXPECT_NE(text.find("NoSubjects = 4\r\n"), std::string::npos);
    EXPECT_NE(text.find("Subject = 0\t; - - -\r\n"), std::string::npos); // 77
    EXPECT_NE(text.find("Subject = 2\t; !Maths\r\n"), std::string::npos);

    const std::string advanced = "17,0,5,,0:0,0,8:9,0,,9:5,0,8:10,0,,12:6,0,5:12,0,10";
    const LayoutFile other = Read(WriteLayoutFile(Layout(1, advanced), kSubjects));
    ASSERT_EQ(other.subjects.size(), 5u);
    EXPECT_EQ(other.subjects[0].name, "French");
    EXPECT_EQ(other.subjects[1].name, "Spanish");
    EXPECT_EQ(other.subjects[2].name, "Maths");
    EXPECT_EQ(other.subjects[3].name, "English");
    EXPECT_EQ(other.subjects[4].name, "German");
}

TEST(WriteLayoutFile, SubjectBlocks)
{
    struct Case {
        legacy::Subject subject;
        const char* block;    // the lines of its block
        LayoutFile::Subject read;
        const char* bankKey;
    };
    const Case cases[] = {
        { { 1, "!Art", "", {} }, "Name = Art\r\n", { "Art", "Art", "", "Art" }, "Art" },
        { { 1, "Art", " , x", {} }, "Name = Art\r\n", { "Art", "Art", "", "Art" }, "Art" },
        { { 1, "Art", "Art,x,y", {} }, "Name = Art\r\n", { "Art", "Art", "", "Art" }, "Art" },
        { { 1, "Art", "Craft", {} }, "Name = Art\r\nBank = Craft\r\n", { "Art", "Craft", "", "Art" }, "Craft" },
        // The language is left out when it is the name, and read back from the name.
        { { 1, "French", "languages,French,FR", {} },
          "Name = French\r\nBank = languages\r\nCountry = FR\r\n",
          { "French", "languages", "FR", "French" },
          "languages,French,FR" },
        { { 1, "Spanish", "Languages, Castilian ,ES ", {} },
          "Name = Spanish\r\nBank = Languages\r\nCountry = ES \r\nLanguage =  Castilian \r\n",
          { "Spanish", "Languages", "ES ", " Castilian " },
          "Languages, Castilian ,ES " },
        // No country: neither it nor the language is written.
        { { 1, "German", "languages,Deutsch, ", {} },
          "Name = German\r\nBank = languages\r\n",
          { "German", "languages", "", "German" },
          "languages,German," },
        // A bank beginning with "languages" gets the country, but only "languages" is the
        // languages bank in the key.
        { { 1, "Welsh", "languages2,Cymraeg,GB", {} },
          "Name = Welsh\r\nBank = languages2\r\nCountry = GB\r\nLanguage = Cymraeg\r\n",
          { "Welsh", "languages2", "GB", "Cymraeg" },
          "languages2" },
        { { 1, "", "Craft", {} }, "Bank = Craft\r\n", { "", "Craft", "", "" }, "Craft" },
    };
    for (const Case& c : cases) {
        const std::string text = WriteLayoutFile(Layout(0, "0S,1"), { c.subject });
        const std::string expected = "[Subject1]\r\n" + std::string(c.block) + "\r\n[Section1]";
        EXPECT_NE(text.find(expected), std::string::npos) << c.subject.name << "\n" << text;
        const LayoutFile file = Read(text);
        ASSERT_EQ(file.subjects.size(), 1u);
        EXPECT_EQ(file.subjects[0], c.read) << c.subject.name;
        EXPECT_EQ(file.subjects[0].BankKey(), c.bankKey) << c.subject.name;
    }
}

TEST(LayoutFile, EveryKindComesBack)
{
    // Each item written and read back gives the fields its kind carries, texts as base64url
    // without padding (whatever alphabet they were in) and missing numbers as 0; other fields
    // aren't carried.
    const std::string text = Standard("Once?>more\xFF");
    const std::string url = Url("Once?>more\xFF");
    const std::string grid = Url("3,2,1");
    struct Case {
        std::int32_t advanced;
        std::string item;
        std::string back;
    };
    const Case cases[] = {
        { 0, "F," + text + ",2500,1", "F," + url + ",2500,1" },
        { 0, "f,,0", "F,,0,0" },
        { 0, "G,12," + text + ",400," + grid + ",extra", "G,12," + url + ",400," + grid },
        { 0, "G", "G,0,,0" },
        { 0, "S,12," + text + "," + text + "," + text + ",1,2,3,4", "S,12," + url + "," + url + "," + url + ",1,2,3,4" },
        { 0, "s,5", "S,5,,,,0,0,0,0" },
        { 0, "b,x,y", "B" },
        { 0, "<,8," + text, "<,8," + url },
        { 0, ">,9", ">,9" },
        { 0, "X,1,2", "" },
        { 0, "SS,1", "" },
        { 1, "0,2,12", "0,2,12" },
        { 1, "0", "0,0,0" },
        { 1, "1,x", "1" },
        { 1, "2", "2" },
        { 1, "3,1", "3,1" },
        { 1, "4,2", "4,2" },
        { 1, "5,1,8,z", "5,1,8" },
        { 1, "6,1,9,10,20," + text + ",5,50", "6,1,9,10,20," + url + ",5,50" },
        { 1, "6", "6,0,0,0,0,,0,0" },
        { 1, "7,1", "7,1" },
        { 1, "8", "8" },
        { 1, "9,1," + text + ",12", "9,1," + url + ",12" },
        { 1, "10,0,,5", "10,0,,5" },
        { 1, "11,1,300," + text, "11,1,300," + url },
        { 1, "11,1,0", "11,1,0" },
        { 1, "12,1,5,400," + grid + "," + text, "12,1,5,400," + grid + "," + url },
        { 1, "14,20," + Url("-1,-2"), "14,20," + Url("-1,-2") },
        { 1, "14", "14,0" },
        { 1, "15,1", "15" },
        { 1, "16", "16" },
        // No other section uses the Grades section's subject, so it comes back without one.
        { 1, "17,1,5," + Url("A,B") + ",2", "17,1,0," + Url("A,B") + ",2" },
        { 1, "13,1,2", "" },
        { 1, "18,1", "" },
        { 1, "-1,1", "" },
        { 1, "x", "0,0,0" }, // a kind that isn't a number is kind 0, as the page layout reads it
    };
    for (const Case& c : cases) {
        // A page gap after each item keeps the file from being refused when the item is dropped.
        const std::string tail = c.advanced ? "8" : "B";
        const std::string list = (c.advanced ? "" : "2") + c.item + ":" + tail;
        const std::string expected = (c.advanced ? "" : "2") + (c.back.empty() ? tail : c.back + ":" + tail);
        EXPECT_EQ(RoundTrip(Layout(c.advanced, list)), expected) << c.item;
    }
}

// An advanced layout with page settings of its own, as the Word template window leaves one:
// margins, headers and fonts as "key=value" lines in the field 1 of the Header that opens it.
std::string OwnPageSettingsList()
{
    const page::Style school;
    page::Style word = school;
    word.top = 1200;
    word.left = 1500;
    word.header = 450;
    word.oheader = word.eheader = "Oakfield Primary; Year 6 report  [r][school]";
    word.fonts[page::kReportFont].family = "DejaVu Serif";
    word.fonts[page::kReportFont].size = 11;
    std::vector<layout::Entry> items = layout::ParseEntries("0,1,9:6,1,9,10,20,,5,50:2:8:1:6,1,12,0,0,,0,0:2");
    layout::SetStyleText(items, MergeKeyValueText("", page::ChangedStyleKeys(school, word)));
    return layout::JoinFields(items);
}

TEST(LayoutFile, AnAdvancedLayoutsOwnPageSettingsComeBack)
{
    const std::string list = OwnPageSettingsList();
    const std::string settings = layout::ParseEntries(list)[0].Text(1);
    ASSERT_NE(settings.find("Oakfield Primary; Year 6 report"), std::string::npos) << settings;
    ASSERT_NE(settings.find('\r'), std::string::npos);

    // Written under a key of their own in the first section, on one line as other free texts
    // are, ";" and all; the Header later on has none.
    const std::string text = WriteLayoutFile(Layout(1, list), kSubjects);
    std::string line = settings;
    for (size_t at = line.find('\r'); at != std::string::npos; at = line.find('\r'))
        line.replace(at, 1, "\xC2\xA7");
    EXPECT_NE(text.find("[Section1]\r\nType = 1\t; Header\r\nPageSettings = " + line + "\r\n\r\n[Section2]"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("PageSettings"), text.rfind("PageSettings"));

    // Read back, the layout is the same to the byte.
    EXPECT_EQ(RoundTrip(Layout(1, list)), list);
}

TEST(LayoutFile, LineBreaksInTexts)
{
    // CR and LF are written as "§" and "±" and come back; a "§" or "±" of the text itself comes
    // back as CR or LF.
    const std::string list = "6,0,0,0,0," + Url("one\r\ntwo\nthree §±");
    const std::string text = WriteLayoutFile(Layout(1, list), kSubjects);
    EXPECT_NE(text.find("Text = one\xC2\xA7\xC2\xB1two\xC2\xB1three \xC2\xA7\xC2\xB1\r\n"), std::string::npos) << text;
    const LayoutFile file = Read(text);
    EXPECT_EQ(file.sections[0].at("text"), "one§±two±three §±");
    EXPECT_EQ(file.SectionList({}), "6,0,0,0,0," + Url("one\r\ntwo\nthree \r\n") + ",0,0");

    // Names can't end their line either: a layout or subject name with line breaks stays one
    // value and adds no block.
    const std::string name = "Sneaky\r\n[Section9]\r\nType = B";
    const std::string sneaky = WriteLayoutFile(Layout(0, "0S,4:B", name), { { 4, "Art\n[Section8]", "", {} } });
    EXPECT_NE(sneaky.find("Name = Sneaky\xC2\xA7\xC2\xB1[Section9]"), std::string::npos) << sneaky;
    const LayoutFile again = Read(sneaky);
    EXPECT_EQ(again.sections.size(), 2u);
    EXPECT_EQ(again.name, "Sneaky§±[Section9]§±Type = B");
    ASSERT_EQ(again.subjects.size(), 1u);
    EXPECT_EQ(again.subjects[0].name, "Art±[Section8]");
    EXPECT_EQ(again.sections[0].at("subject"), "1");
}

TEST(LayoutFile, SemicolonsAndBlanksInValues)
{
    // Free texts and the settings name keep a ";" and trailing blanks; other values are cut at
    // ";" and lose blanks and tabs at the end and tabs at the start.
    const LayoutFile file = Read(OneSection("Name = Art; Craft  \nBorder = 2 ; round",
                                            "Type = 17\t ; Grades\nBorder =\t1\t\nGrades = A;B\n"
                                            "Text =  x; y \nPreText = ;\nPostText =\nGrid = a;b\nStyle = 3;"));
    EXPECT_EQ(file.name, "Art; Craft  ");
    EXPECT_EQ(file.border, 2);
    const LayoutFile::Section& section = file.sections[0];
    EXPECT_EQ(section.at("type"), "17");
    EXPECT_EQ(section.at("border"), "1");
    EXPECT_EQ(section.at("grades"), "A");
    EXPECT_EQ(section.at("text"), " x; y ");
    EXPECT_EQ(section.at("pretext"), ";");
    EXPECT_EQ(section.at("posttext"), "");
    EXPECT_EQ(section.at("grid"), "a;b");
    EXPECT_EQ(section.at("style"), "3");

    // Written by the writer: a Widths text with ";" comes back cut, a Text whole.
    const std::string list = "14,5," + Url("10;20  ") + ":6,0,0,0,0," + Url("a; b  ");
    EXPECT_EQ(RoundTrip(Layout(1, list)), "14,5," + Url("10") + ":6,0,0,0,0," + Url("a; b  ") + ",0,0");
}

TEST(ReadLayoutFile, ToleratedForms)
{
    const std::string written = WriteLayoutFile(Layout(1, "0,1,12:6,0,5,0,0," + Url("Hi") + ",3"), kSubjects);
    const LayoutFile expected = Read(written);
    auto replaced = [](std::string text, std::string_view from, std::string_view to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    auto upper = [](std::string text) {
        for (char& c : text)
            c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        { "byte-order mark", "\xEF\xBB\xBF" + written },
        { "LF", replaced(written, "\r\n", "\n") },
        { "CR", replaced(written, "\r\n", "\r") },
        { "no empty lines", replaced(written, "\r\n\r\n", "\r\n") },
        { "keys in capitals", replaced(replaced(replaced(written, "Type", "TYPE"), "Name", "NAME"), "[Section", "[SECTION") },
        { "keys in small letters", replaced(replaced(written, "Subject =", "subject ="), "[Settings]", "[settings]") },
        { "blanks around keys", replaced(replaced(written, "Border = ", "  Border\t = "), "\t; ", " \t ; ") },
        { "comments and unknown lines",
          replaced(replaced(written, "[Section1]", "; a comment\r\n  ;another\r\n[Other]\r\nKey = 3\r\n[Section1]\r\nno equals sign"),
                   "Advanced", "Before = 1\r\nAdvanced") },
        { "repeated key", replaced(written, "Type = 6", "Type = 5\r\nType = 6") },
        { "blocks in another order",
          written.substr(written.find("[Subject1]")) + "\r\n" + written.substr(0, written.find("[Subject1]")) },
    };
    for (const Case& c : cases) {
        const LayoutFile file = Read(c.text);
        EXPECT_EQ(file.name, expected.name) << c.what;
        EXPECT_EQ(file.advanced, 1) << c.what;
        EXPECT_EQ(file.subjects, expected.subjects) << c.what;
        EXPECT_EQ(file.sections, expected.sections) << c.what;
        EXPECT_EQ(file.SectionList({ 12, 5 }), "0,1,12:6,0,5,0,0,SGk,3,0") << c.what << "\n" << c.text;
    }
    // Values keep their case when the keys are in capitals.
    EXPECT_EQ(Read(upper(written)).name, "YEAR 7");

    // A key before the first block is ignored.
    EXPECT_EQ(Read("Name = Early\n[Settings]\n[Section1]\nType = B").name, "");
}

TEST(ReadLayoutFile, SubjectBlockNumbers)
{
    // Gaps are filled with empty subjects; blocks 0 and 501 are ignored with all their keys.
    const LayoutFile file = Read("[Settings]\n[Subject 3]\nName = Art\n[Subject0]\nName = Zero\n[Subject501]\nName = Big\n"
                                 "[Subject1]\nBank = B1\nName = One\n[SubjectX]\nName = None\n[Section1]\nType = B\n");
    ASSERT_EQ(file.subjects.size(), 3u);
    EXPECT_EQ(file.subjects[0], (LayoutFile::Subject { "One", "B1", "", "One" }));
    EXPECT_EQ(file.subjects[1], LayoutFile::Subject {});
    EXPECT_EQ(file.subjects[2], (LayoutFile::Subject { "Art", "Art", "", "Art" }));

    const LayoutFile most = Read("[Settings]\n[Subject500]\nName = Last\n[Section1]\nType = B\n");
    ASSERT_EQ(most.subjects.size(), 500u);
    EXPECT_EQ(most.subjects[499].name, "Last");

    // A subject position beyond the ids given, or 0, or negative, gives no subject.
    const LayoutFile simple = Read("[Settings]\nAdvanced = 0\n[Section1]\nType = >\nSubject = 4\n[Section2]\nType = <\nSubject = -1\n"
                                   "[Section3]\nType = <\nSubject = 2\n[Section4]\nType = <\n");
    EXPECT_EQ(simple.SectionList({ 7, 8 }), "0>,0:<,0:<,8:<,0");
}

TEST(ReadLayoutFile, Refusals)
{
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        { "empty", "", "Not a valid layout file!" },
        { "nine bytes", "[Settings", "Not a valid layout file!" },
        { "nine bytes after the mark", "\xEF\xBB\xBF[settings", "Not a valid layout file!" },
        { "no settings block", "[Subject1]\r\nName = Art\r\n[Section1]\r\nType = B\r\n", "Not a valid layout file!" },
        { "ten bytes, no sections", "[settings]", "No layout sections to import!" },
        { "settings only", "[Settings]\r\nOrientation = 1\r\n", "No layout sections to import!" },
        { "sections without a type",
          "[Settings]\r\n[Section1]\r\nText = a\r\n[Section2]\r\nType =\r\n[Section3]\r\nType = *\r\n[Section4]\r\nType = ; none\r\n",
          "No layout sections to import!" },
    };
    for (const Case& c : cases) {
        LayoutFile file;
        file.name = "old";
        file.sections.push_back(LayoutFile::Section { { "type", "B" } });
        EXPECT_EQ(ReadLayoutFile(c.text, file), c.error) << c.what;
        EXPECT_TRUE(file.sections.empty()) << c.what;
        EXPECT_EQ(file.name, "") << c.what;
    }
    // Sections without a type are dropped, the others kept in their order.
    const LayoutFile file = Read("[Settings]\n[Section1]\nType = F\n[Section2]\nText = a\n[Section3]\nType = s\n");
    ASSERT_EQ(file.sections.size(), 2u);
    EXPECT_EQ(file.sections[1].at("type"), "s");
}

TEST(LayoutFile, SimpleBorderDigit)
{
    // The box style is one digit before the items, which page layout reads as 0 to 2; a border
    // outside that (a hand edit's -1 or 12) is brought within it rather than putting "-" or a
    // wrong digit there.
    struct Case {
        const char* border;
        const char* list;
    };
    const Case cases[] = {
        { "0", "0B" }, { "1", "1B" }, { "2", "2B" }, { "12", "2B" }, { "5", "2B" },
        { "-1", "0B" }, { "x", "0B" }, { "99999999999", "2B" }, { "-99999999999", "0B" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(OneSection(std::string("Border = ") + c.border, "Type = B")).SectionList({}), c.list) << c.border;

    // The writer names a digit above 2 "Unknown!", and it reads back as round boxes.
    const std::string text = WriteLayoutFile(Layout(0, "7B"), {});
    EXPECT_NE(text.find("Border = 7\t; Unknown!\r\n"), std::string::npos);
    EXPECT_EQ(Read(text).SectionList({}), "2B");
    EXPECT_NE(WriteLayoutFile(Layout(0, ""), {}).find("Border = 0\t; None\r\n"), std::string::npos);
    EXPECT_EQ(BorderName(3), "Unknown!");
    EXPECT_EQ(BorderName(-1), "Unknown!");
}

TEST(LayoutFile, ValuesCantChangeTheSectionList)
{
    // Whatever a hand-made file holds, numbers go through as whole numbers and texts as
    // base64url, and unknown kinds make no item, so no "," or ":" of a value reaches the list.
    const LayoutFile simple = Read(OneSection("Advanced = 0\nBorder = 1:S",
                                              "Type = S:F,1\n[Section2]\nType = s,2\n[Section3]\nType = s\nSubject = 1:9\n"
                                              "MinHeight = 5,7:F\nText = a,b:c\n[Section4]\nType = g\nHeight = x:1\nGrid = :,"));
    EXPECT_EQ(simple.SectionList({ 4 }), "1S,4,," + Url("a,b:c") + ",,5,0,0,0:G,0,,0," + Url(":,"));

    const LayoutFile advanced =
        Read(OneSection("Advanced = 1", "Type = 6:1\nBorder = 2,3\nMaxWords = 9:8\n[Section2]\nType = 14\nWidths = 1,2:3\n"
                                        "[Section3]\nType = 1,2\n[Section4]\nType = 013"));
    EXPECT_EQ(advanced.SectionList({}), "6,2,0,0,0,,0,9:14,0," + Url("1,2:3") + ":1");
}

TEST(LayoutFile, ReadsFileWrittenByPython)
{
    // Python writes a file the way another program might (byte-order mark, CR LF, remarks, its
    // own order of keys, "§" and "±" in a text) and computes the section list it stands for with
    // its own base64; the reader and SectionList must agree.
    const test::ToolResult python = test::RunPython(R"(
import base64, sys
def url(text):
    return base64.urlsafe_b64encode(text.encode('utf-8')).decode('ascii').rstrip('=')
lines = ['[Settings]', 'Advanced = 1', 'Orientation = 1', 'Name = Caf\u00e9 report', 'NoSubjects = 2', 'NoSections = 3',
         '', '[Subject1]', 'Name = History', '', '[Subject2]', 'Name = French', 'Bank = languages', 'Country = FR',
         'Language = Fran\u00e7ais', '',
         '[Section1]', 'Type = 0\t; Title', 'Subject = 2\t; French', 'Border = 1\t; Square', '',
         '[Section2]', 'Type = 6\t; Report Text', 'Text = Line one\u00a7\u00b1Line two \u2013 done', 'MaxWords = 120',
         'Subject = 1\t; History', 'Border = 0\t; None', '',
         '[Section3]', 'Type = 12\t; Grid', 'Grid = 2,3', 'Height = 350', 'Subject = 1\t; History']
sys.stdout.buffer.write(('\ufeff' + '\r\n'.join(lines) + '\r\n').encode('utf-8'))
sys.stdout.buffer.write(b'\0')
items = ['0,1,41', '6,0,40,0,0,' + url('Line one\r\nLine two \u2013 done') + ',0,120', '12,0,40,350,' + url('2,3')]
sys.stdout.buffer.write(':'.join(items).encode('ascii'))
)");
    ASSERT_EQ(python.exitCode, 0) << python.output;
    const size_t split = python.output.find('\0');
    ASSERT_NE(split, std::string::npos);
    const LayoutFile file = Read(python.output.substr(0, split));
    EXPECT_EQ(file.name, "Caf\xC3\xA9 report");
    EXPECT_EQ(file.orientation, 1);
    ASSERT_EQ(file.subjects.size(), 2u);
    EXPECT_EQ(file.subjects[1].BankKey(), "languages,Fran\xC3\xA7" "ais,FR");
    EXPECT_EQ(file.SectionList({ 40, 41 }), python.output.substr(split + 1));
}

TEST(WriteLayoutFile, ReadByPython)
{
    // Python reads the written file on its own terms: UTF-8 without a mark, every line ended by
    // CR LF, one empty line between blocks, and each text the decoding of the layout's field.
    const std::string report = "Dear \xE2\x80\x9C" "family\xE2\x80\x9D;\r\nwell done";
    const std::string list = "3:6,0,5,0,0," + Standard(report) + ":9,0," + Url("Before") + ",8:14,0," + Url("-1,-1");
    const std::string text = WriteLayoutFile(Layout(1, list, "Caf\xC3\xA9"), kSubjects);
    const test::ToolResult python = test::RunPython(R"(
import base64, sys
sys.stdout.reconfigure(encoding='utf-8')
data = sys.stdin.buffer.read()
assert not data.startswith(b'\xef\xbb\xbf')
text = data.decode('utf-8')
assert text.endswith('\r\n') and not text.endswith('\r\n\r\n')
lines = text[:-2].split('\r\n')
assert all('\r' not in l and '\n' not in l for l in lines)
blocks, current = [], None
for i, line in enumerate(lines):
    if line == '':
        assert lines[i + 1].startswith('[')
        continue
    if line.startswith('['):
        assert i == 0 or lines[i - 1] == ''
        current = {}
        blocks.append((line, current))
        continue
    key, value = line.split(' = ', 1)
    current[key] = value
field = sys.argv[1].split(':')[1].split(',')[5]
report = base64.b64decode(field).decode('utf-8').replace('\r', '\u00a7').replace('\n', '\u00b1')
print([b[0] for b in blocks])
print(blocks[0][1]['Name'], blocks[0][1]['NoSections'], blocks[1][1]['Name'])
print(blocks[4][1]['Text'] == report, blocks[5][1]['Text'], blocks[5][1]['Subject'], blocks[6][1]['Widths'])
)",
                                                    { list }, text);
    ASSERT_EQ(python.exitCode, 0) << python.output;
    EXPECT_EQ(python.output, "['[Settings]', '[Subject1]', '[Subject2]', '[Section1]', '[Section2]', '[Section3]', '[Section4]']\n"
                             "Caf\xC3\xA9 4 English\n"
                             "True Before 2\t; French -1,-1\n");
}

TEST(LayoutFile, MovedAsAWhole)
{
    LayoutFile file = Read(WriteLayoutFile(Layout(0, "1S,12:B"), kSubjects));
    const LayoutFile copy = file;
    const LayoutFile moved = std::move(file);
    EXPECT_EQ(moved.name, copy.name);
    EXPECT_EQ(moved.border, 1);
    EXPECT_EQ(moved.subjects, copy.subjects);
    EXPECT_EQ(moved.sections, copy.sections);
    EXPECT_EQ(moved.SectionList({ 12 }), "1S,12,,,,0,0,0,0:B");
}

}
