// What the AI-access server shows AIs of the open class: pupils' names hidden on real classes
// (the demonstration school's and the stand-in school server's) and given back, unless names
// are shown; the assessment in words as a prompt gets it; the instructions; which commands
// need the Files level; and the exact member lookup of what AI clients send.
#include "ai/pupil_names.h"
#include "app/app.h"
#include "mcp/instructions.h"
#include "mcp/json_get.h"
#include "mcp/tool_access.h"
#include "page/open_class_layout.h"
#include "school/demo_school.h"
#include "support/school_app.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

// True when `name` (two bytes or more) stands in `text` as a whole word anywhere, overlapping
// occurrences included.
bool HoldsWholeWord(const std::string& text, const std::string& name)
{
    // A one-letter name would match ordinary words such as "I" or "a", and an empty one would be
    // found at every position.
    if (name.size() < 2)
        return false;
    // The search moves on by one byte and not by the name's length, or it would miss an
    // overlapping match. With "Jo Jo" in "xJo Jo Jo", the match at 1 has a letter before it, but
    // the one at 4 is a whole word.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        size_t end = at + name.size();
        // The start and end of the text count as word edges. The cast keeps the bytes of accented
        // letters in UTF-8 from arriving as negative numbers.
        bool before = at > 0 && ai::IsNameWordByte(static_cast<unsigned char>(text[at - 1]));
        bool after = end < text.size() && ai::IsNameWordByte(static_cast<unsigned char>(text[end]));
        if (!before && !after)
            return true;
    }
    return false;
}

// The name TextFromAi puts in place of a pupil's number.
std::string Everyday(const Pupil& pupil)
{
    return pupil.knownAs.empty() ? pupil.forename : pupil.knownAs;
}

// A text about each pupil in the ways teachers write names, with the names given by `name`.
std::string AboutEveryPupil(const std::vector<Pupil>& pupils, const std::function<std::string(size_t, int)>& name)
{
    // One line for each pupil, with four slots numbered 0 to 3. The same template builds the text
    // as written, as sent and as given back, so these can be compared whole.
    std::string text;
    for (size_t i = 0; i < pupils.size(); ++i)
        text += name(i, 0) + " joined " + name(i, 1) + " (" + name(i, 2) + "); " + name(i, 3) + "'s work.\n";
    return text;
}

// Every section text of the open class, and a text naming each pupil, lose every name in
// TextForAi; TextFromAi gives the everyday names back.
void CheckHidingOn(const App& app, const std::string& where)
{
    const std::vector<Pupil>& pupils = app.openClass.pupils;
    // An ASSERT in a helper returns from the helper only; the calling test goes on.
    ASSERT_FALSE(pupils.empty()) << where;
    std::set<std::string> names;
    for (const Pupil& pupil : pupils)
        names.insert({ pupil.forename, pupil.knownAs, pupil.surname });
    // A pupil without a known-as name puts an empty string in the set.
    names.erase("");
    // Reports and pupils run in parallel: report p belongs to pupil p.
    for (size_t p = 0; p < app.openClass.reports.size(); ++p) {
        for (const Section& section : app.openClass.reports[p].sections) {
            // The pupil's names are added so that even an empty section has something to hide.
            std::string sent = app.TextForAi(section.text + " " + pupils[p].forename + " " + pupils[p].surname);
            // All the names of the class are looked for, not just this pupil's, as a section may
            // mention classmates.
            for (const std::string& name : names)
                EXPECT_FALSE(HoldsWholeWord(sent, name)) << where << ": " << name << " in " << sent;
        }
    }
    // Full name, surname first with a comma, everyday name, and surname alone.
    std::string written = AboutEveryPupil(pupils, [&](size_t i, int slot) {
        const Pupil& pupil = pupils[i];
        switch (slot) {
        case 0:
            return pupil.forename + " " + pupil.surname;
        case 1:
            return pupil.surname + ", " + pupil.forename;
        case 2:
            return pupil.knownAs.empty() ? pupil.forename : pupil.knownAs;
        default:
            return pupil.surname;
        }
    });
    std::string sent = app.TextForAi(written);
    for (const std::string& name : names)
        EXPECT_FALSE(HoldsWholeWord(sent, name)) << where << ": " << name;
    // Each form has to shrink to a single "Pupil N", where N is the index plus 1. "Ashworth, Ben"
    // becomes "Pupil 2", not "Pupil 2, Pupil 2".
    EXPECT_EQ(sent, AboutEveryPupil(pupils, [](size_t i, int) { return "Pupil " + std::to_string(i + 1); })) << where;
    // The way back isn't exact: a number carries no trace of the form it replaced, so each slot
    // gets the everyday name. "Ashworth, Ben" goes out as "Pupil 2" and returns as "Ben".
    EXPECT_EQ(app.TextFromAi(sent), AboutEveryPupil(pupils, [&](size_t i, int) { return Everyday(pupils[i]); })) << where;
}

TEST(NamesForAi, TheDemonstrationClassIsHiddenAndRestored)
{
    App app;
    app.school = demo::MakeSchool();
    app.openClass = demo::MakeClassData();
    CheckHidingOn(app, "demonstration");
    EXPECT_EQ(app.TextForAi(""), "");
    EXPECT_EQ(app.TextFromAi(""), "");
}

TEST(NamesForAi, ShowingNamesSendsTextsUnchanged)
{
    App app;
    app.openClass = demo::MakeClassData();
    app.settings.mcp_show_names = true;
    // One real name and one number, so each direction has something it could change.
    std::string text = "Amara Adeyemi and Pupil 2";
    EXPECT_EQ(app.TextForAi(text), text);
    EXPECT_EQ(app.TextFromAi(text), text);
    // The setting is read at each call, so switching it takes effect without setting anything up
    // again.
    app.settings.mcp_show_names = false;
    EXPECT_EQ(app.TextForAi(text), "Pupil 1 and Pupil 2");
    // Only numbers are replaced on the way back; a name already in the text stays whole, surname
    // included.
    EXPECT_EQ(app.TextFromAi(text), "Amara Adeyemi and Ben");
}

TEST(NamesForAi, TheAssessmentIsPutInWordsWithNamesHidden)
{
    App app;
    app.openClass = demo::MakeClassData();
    app.openClass.grades = { { true, "Effort", "Poor,Good,Excellent" } };
    Section& section = app.openClass.reports[1].sections[0];
    section.assessment = kAbove;
    // The grade is stored as a position in the comma-separated list, counted from 0: "1" in
    // "Poor,Good,Excellent" is Good.
    section.grade = "1";
    // The teacher's note goes through the names filter as well, full names and lone forenames
    // alike.
    section.assessText = "Ben Ashworth helps Chloe";
    EXPECT_EQ(app.AssessmentForAi(1, 0),
        "working above the expected standard; Effort: Good; the teacher's note: \"Pupil 2 helps Pupil 3\".");
    app.settings.mcp_show_names = true;
    EXPECT_EQ(app.AssessmentForAi(1, 0),
        "working above the expected standard; Effort: Good; the teacher's note: \"Ben Ashworth helps Chloe\".");
    // Indexes before the start or past the end, for the pupil or the section, give an empty text.
    for (auto [pupil, sec] : { std::pair { -1, 0 }, { 0, -1 }, { 24, 0 }, { 0, 99 } })
        EXPECT_EQ(app.AssessmentForAi(pupil, sec), "") << pupil << "," << sec;
}

TEST(NamesForAi, AHiddenSectionKeepsItsAssessmentFromTheAi)
{
    App app;
    app.openClass = demo::MakeClassData();
    ClassData& data = app.openClass;
    // The first section of the layout becomes one of subject 42.
    int section = 0;
    // Section 0 belongs to the first text box of the layout, so other kinds of part are passed
    // over and the loop stops at the first match.
    for (page::Part& part : data.layout.parts) {
        if (IsTextBoxKind(part.kind)) {
            part.subject = 42;
            break;
        }
    }
    data.reports[0].sections[size_t(section)].assessment = kAt;
    // The pupil's teacher, 99, isn't the user, 7, so the rule for other subjects applies until the
    // teacher is changed below.
    data.pupils[0].teacher = 99;
    data.userId = 7;
    data.teacherClass = 0;
    data.otherSubjects = { 42 };
    data.subjectRule = 1; // read-only for this teacher: still seen
    EXPECT_EQ(app.AssessmentForAi(0, section), "working at the expected standard.");
    data.subjectRule = 2; // hidden from this teacher
    EXPECT_EQ(app.AssessmentForAi(0, section), "");
    data.pupils[0].teacher = 7; // the pupil's own teacher sees every section
    // Rule 2 is still set: it's the change of the pupil's teacher alone that brings the assessment
    // back.
    EXPECT_EQ(app.AssessmentForAi(0, section), "working at the expected standard.");
}

// Adds nothing to its base; it only gives these tests a suite name of their own.
class NamesForAiOnTheSchoolServer : public test::SchoolAppTest { };

TEST_F(NamesForAiOnTheSchoolServer, EveryClassOfTheSchoolIsHiddenAndRestored)
{
    SignIn(test::kStandInAdmin);
    ASSERT_EQ(app.screen, 4) << app.signInError;
    for (std::int32_t classId : { 1, 2, -1 }) {
        app.ChooseClass(classId);
        // The class isn't open yet when ChooseClass returns. Both conditions are waited for, or
        // the check could run on the class before or on one still loading.
        ASSERT_TRUE(Pump([&] { return app.openClass.classId == classId && !app.busy; }));
        CheckHidingOn(app, "class " + std::to_string(classId));
    }
}

TEST(McpInstructions, TheThreeParagraphsWithTheProgramsName)
{
    std::string text = mcp::InstructionsText("Slatewise");
    EXPECT_TRUE(text.starts_with("This is Slatewise, a program teachers use to write school reports. The open class has "
                                 "pupils, numbered from 1,"));
    // The program's name has to have taken the placeholder's place.
    EXPECT_EQ(text.find("%s"), std::string::npos);
    size_t first = text.find("\n\n");
    size_t second = text.find("\n\n", first + 2);
    // This covers both breaks: if first were npos, first + 2 would wrap round to 1 and the second
    // search would find nothing either. Exactly two blank lines make three paragraphs.
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(text.find("\n\n", second + 2), std::string::npos);
    EXPECT_EQ(text.substr(first + 2, 58), "Write report text with section_set_text or section_append.");
    EXPECT_NE(text.find("For example: \"[name] has worked hard this year and [he/she] reads widely.\" Pupils' names may "
                        "be hidden from you and shown as \"Pupil 3\": never write \"Pupil 3\" in a report; write [name]."),
        std::string::npos);
    EXPECT_TRUE(text.substr(second + 2).starts_with("Mark a section finished with section_finish once it's done."));
    EXPECT_TRUE(text.ends_with("changes made close together are one undo step."));
    // A name of 3000 characters makes the text too long, and it's cut to exactly the limit.
    EXPECT_EQ(mcp::InstructionsText(std::string(3000, 'x')).size(), mcp::kMostInstructionsBytes);
}

TEST(McpToolAccess, FilesAccessFollowsTheGroupAndTheSettingNames)
{
    auto command = [](std::string name, std::vector<std::string> params) {
        cmd::Command made;
        made.name = std::move(name);
        for (std::string& param : params)
            made.params.emplace_back(std::move(param), "");
        return made;
    };
    // The group is the part before the first dot, or the whole name if there's none, as with
    // "script". Group and parameter names have to match exactly, capitals included: "files.list",
    // "File.save", "filename" and "Path" don't count.
    struct Case {
        cmd::Command command;
        bool expected;
    } cases[] = {
        { command("file.save", {}), true },
        { command("macro.run", {}), true },
        { command("script", {}), true },
        { command("plugins.install", {}), true },
        { command("files.list", {}), false },
        { command("File.save", {}), false },
        { command("pupil.next", {}), false },
        { command("pupil.photo", { "pupil", "path" }), true },
        { command("report.export", { "folder" }), true },
        { command("layout.load", { "file" }), true },
        { command("layout.load", { "filename", "Path" }), false },
        { command("", {}), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mcp::NeedsFilesAccess(c.command), c.expected) << c.command.name;

    // Every command the program registers: the rule read off its name and settings, or its mark.
    App app;
    app.RegisterCommands();
    ASSERT_FALSE(app.registry.commands.empty());
    int marked = 0;
    for (const cmd::Command& registered : app.registry.commands) {
        // Without a dot find gives npos, and substr then takes the whole name.
        std::string group = registered.name.substr(0, registered.name.find('.'));
        // The rule is worked out here a second time, apart from NeedsFilesAccess. usesFiles marks
        // a command whose name and parameters don't give its use of files away.
        bool expected = registered.usesFiles || group == "file" || group == "macro" || group == "script" || group == "plugins";
        for (const cmd::Param& param : registered.params)
            expected = expected || param.name == "path" || param.name == "folder" || param.name == "file";
        EXPECT_EQ(mcp::NeedsFilesAccess(registered), expected) << registered.name;
        marked += expected ? 1 : 0;
    }
    // Guards against a loop that agrees only because no command needs files at all.
    EXPECT_GT(marked, 0);
    const cmd::Command* save = app.registry.Find("file.save");
    // Find gives null for a name that isn't registered, so the check is made only if the command
    // is there.
    if (save) {
        EXPECT_TRUE(mcp::NeedsFilesAccess(*save));
    }
}

TEST(McpJson, GetFindsMembersByTheirExactName)
{
    json::Value request;
    ASSERT_TRUE(json::Parse(R"({"method":"tools/list","Method":"other","params":{"x":1}})", request));
    EXPECT_EQ(json::Get(request, "method").text, "tools/list");
    EXPECT_EQ(json::Get(request, "Method").text, "other");
    // Addresses are compared: a missing member gives the one shared null value, not a new object,
    // so the reference stays valid.
    EXPECT_EQ(&json::Get(request, "METHOD"), &json::Value::Null());
    EXPECT_EQ(&json::Get(request, "id"), &json::Value::Null());
    // A number is read through its text, so 1 comes back as "1".
    EXPECT_EQ(json::Get(json::Get(request, "params"), "x").text, "1");
    // Looking inside a string gives the shared null too, so lookups can be chained without
    // checking each step.
    EXPECT_EQ(&json::Get(json::Get(request, "method"), "x"), &json::Value::Null());
    json::Value array;
    ASSERT_TRUE(json::Parse(R"([{"method":"a"}])", array));
    // An array has no members of its own, and the lookup doesn't reach into its elements.
    EXPECT_EQ(&json::Get(array, "method"), &json::Value::Null());
}

}
}
