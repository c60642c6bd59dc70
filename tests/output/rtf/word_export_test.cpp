// The Word export and the fill-in as the Backups menu runs them, headless: the refusals, the
// dialogs (answered through the answers file), the files written and their names, the status
// line, the file or folder opened afterwards, and the menu's entries.

#include "../../app/section_fixture.h"
#include "app/app.h"
#include "app/test_host.h"
#include "foundation/files.h"
#include "output/rtf/rtf_fill_in.h"
#include "output/rtf/rtf_writer.h"
#include "platform/desktop_open.h"
#include "platform/test_answers.h"
#include "support/recording_opener.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qm;
namespace fs = std::filesystem;

// Holds a name, a pronoun and two subjects. English has text in the test class and is filled in,
// while Geography matches no subject there and has to come out as typed, brackets included.
constexpr const char* kLetter = "{\\rtf1\\ansi Dear [forename] ([he/she]),\\par [English]\\par [Geography]\\par}";

// The tests share one rhythm: queue the dialog answers with Answers(), call WordExport() or
// WordMerge(), then app.RunPosted(), which runs the posted dialogs and the writing. The status and
// the files are checked only after that, except where a refusal is expected straight away. The
// first argument chooses all listed pupils; the second one of WordExport() asks for a document
// each.
class WordExport : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.settingsPath = (home.Root() / "settings.ini").string();
        app.currentPupil = 0;
        // Despite its name this setting also governs opening Word documents. It is off here, and a
        // test that checks opening turns it on and sets up a RecordingOpener before it runs the
        // export.
        app.settings.pdf_open = false;
        // Document() passes true for the same choice, so the expected reports are built with the
        // order of names the app uses.
        app.settings.surname_first = true;
        folder = home.Root() / "out";
        fs::create_directories(folder);
    }

    // The answers the dialogs take, one a line.
    void Answers(const std::vector<std::string>& lines)
    {
        // Each call gets a file of its own, answers-1.txt, answers-2.txt and so on, so a test can
        // queue answers several times without rewriting a file that the environment already named.
        const fs::path file = home.Root() / ("answers-" + std::to_string(++answerFiles) + ".txt");
        std::ofstream out(file);
        for (const std::string& line : lines)
            out << line << "\n";
        // Closed before the variable is set, so the lines are flushed to disk by the time a dialog
        // reads them.
        out.close();
        // emplace() destroys the earlier ScopedEnv before it builds the new one, so two settings
        // of the variable never overlap.
        answersEnv.emplace("QM_TEST_ANSWERS", file.string().c_str());
    }

    // The file names in `where`, sorted.
    std::set<std::string> Files(const fs::path& where) const
    {
        std::set<std::string> names;
        // Folders are listed as well as files, but their contents are not: a folder standing in a
        // document's place counts as one name.
        for (const auto& entry : fs::directory_iterator(where))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string Read(const fs::path& path) const
    {
        std::string text;
        // An ASSERT can't be used in a function that returns a value, so a failed read is recorded
        // here and the test goes on with whatever the text holds.
        EXPECT_TRUE(ReadFile(path, text)) << path;
        return text;
    }

    // The document the export writes for `pupils`.
    std::string Document(const std::vector<int>& pupils) const
    {
        std::vector<std::string> reports;
        for (int pupil : pupils)
            reports.push_back(rtf::WriteReport(app.openClass, app.school, pupil, true));
        // The reports are made by calling the writer directly, so a comparison with this checks
        // which pupils the app chose, their order and the three header values (title, subject,
        // company), not the RTF codes themselves.
        return rtf::WriteDocument("Slatewise RTF Export", "Summer 2027", "Slatewise", reports);
    }

    // The one argument the recording stand-in for the desktop was given.
    std::string Opened()
    {
        // Waits for the opening to finish before the record is read, so a half-written record
        // isn't taken for the result. No opening at all and a wait that runs out give the same
        // text.
        if (!app.wordOpening || !app.wordOpening->WaitDone(qm::test::kWaitLimitMs))
            return "(nothing opened)";
        std::ifstream record(home.Root() / "opened.txt");
        std::string count, argument;
        std::getline(record, count);
        std::getline(record, argument);
        // The record holds the number of arguments and then the first of them. Another count is
        // returned as text, such as "(2 arguments)", so the comparison fails with a message that
        // shows why.
        return count == "1" ? argument : "(" + count + " arguments)";
    }

    // Declared before answersEnv and so destroyed after it: the variable is given up while the
    // answers file it names still exists.
    test::TempHome home;
    fs::path folder;
    int answerFiles = 0;
    std::optional<test::ScopedEnv> answersEnv;
};

// The class in the pupils list's order (by surname): Dan Adams, Eve Brown, Cara Jones, Anna
// Smith, Bob Smithers.
const std::vector<int> kListOrder = { 3, 4, 2, 0, 1 };

TEST_F(WordExport, AnEmptyClassIsRefusedBeforeAnyDialog)
{
    Answers({ folder.string() });
    app.openClass.pupils.clear();
    app.openClass.reports.clear();
    app.WordExport(true, true);
    // Read before RunPosted(), because the call itself sets the refusal. RunPosted() then gives a
    // wrongly posted dialog the chance to run, and such a dialog would use up the queued folder.
    EXPECT_EQ(app.status, "There's no one to export.");
    app.RunPosted();
    app.WordMerge(true);
    EXPECT_EQ(app.status, "There's no one to merge.");
    app.RunPosted();
    std::string answer;
    ASSERT_TRUE(platform::NextTestAnswer(answer)); // no dialog took it
    EXPECT_TRUE(Files(folder).empty());
}

TEST_F(WordExport, ADocumentEachIsNamedAfterThePupilAndTheFolderOpened)
{
    app.settings.pdf_open = true;
    test::RecordingOpener opener(home.Root() / "bin", home.Root() / "opened.txt");

    // The dialog waits for the next frame; a cancelled one writes nothing.
    Answers({ "" });
    // An empty answer line stands for a cancelled dialog. The folder is checked both before and
    // after RunPosted(), so neither the call nor the cancelled dialog may write.
    app.WordExport(true, true);
    EXPECT_TRUE(Files(folder).empty());
    app.RunPosted();
    EXPECT_TRUE(Files(folder).empty());
    EXPECT_EQ(app.status, "");

    // Pending typing is committed first.
    app.edit.typingPending = true;
    app.edit.typingPupil = 0;
    app.edit.typingSection = 0;
    app.edit.typingPupilId = 101;
    app.edit.typingSubject = 10;
    // The section itself already holds the new text and only the state before typing is kept
    // apart. The exported words alone therefore wouldn't prove the commit; the cleared
    // typingPending flag does.
    app.edit.textBeforeTyping = "[He/She] reads well.";
    SectionOf(0, 0).text = "[He/She] reads very well.";

    Answers({ folder.string() });
    app.WordExport(true, true);
    app.RunPosted();
    EXPECT_FALSE(app.edit.typingPending);
    EXPECT_EQ(app.status, "Saved 5 Word documents to " + folder.string() + ".");
    const std::set<std::string> expected = { "Adams, Dan - Summer 2027.rtf", "Brown, Eve - Summer 2027.rtf",
        "Jones, Cara - Summer 2027.rtf", "Smith, Anna - Summer 2027.rtf", "Smithers, Bob - Summer 2027.rtf" };
    EXPECT_EQ(Files(folder), expected);
    const std::string anna = Read(folder / "Smith, Anna - Summer 2027.rtf");
    EXPECT_EQ(anna, Document({ 0 }));
    // The typed "[He/She]" comes out as the name here, since it is the first mention of the pupil
    // in the text.
    EXPECT_NE(anna.find("Anna reads very well."), std::string::npos);
    EXPECT_EQ(Read(folder / "Adams, Dan - Summer 2027.rtf"), Document({ 3 }));
    // With a document each, the folder is opened, not one of the five files.
    EXPECT_EQ(app.wordOpenedPath, folder.string());
    EXPECT_EQ(Opened(), folder.string());
}

TEST_F(WordExport, PupilsOfOneNameEachKeepADocument)
{
    // Eve becomes a second Anna Smith: both documents stay, the second under " (2)", and the
    // count is the files there are.
    app.openClass.pupils[4].forename = "Anna";
    app.openClass.pupils[4].surname = "Smith";
    // Cara is renamed too, so three pupils compete for one file name and the numbering has to go
    // on to " (3)".
    app.openClass.pupils[2].forename = "Anna";
    app.openClass.pupils[2].surname = "Smith";
    Answers({ folder.string() });
    app.WordExport(true, true);
    app.RunPosted();
    EXPECT_EQ(app.status, "Saved 5 Word documents to " + folder.string() + ".");
    EXPECT_EQ(Files(folder).size(), 5u);
    // The three Annas in the list's order.
    const std::vector<int> order = app.PupilOrder();
    // The order is asked from the app, as kListOrder no longer holds after the renaming. Which
    // Anna gets the plain name and which a number depends on that order, so each file is compared
    // with its own pupil's document.
    std::vector<std::string> annas;
    for (int pupil : order)
        if (app.openClass.pupils[size_t(pupil)].forename == "Anna")
            annas.push_back(Document({ pupil }));
    ASSERT_EQ(annas.size(), 3u);
    EXPECT_EQ(Read(folder / "Smith, Anna - Summer 2027.rtf"), annas[0]);
    EXPECT_EQ(Read(folder / "Smith, Anna - Summer 2027 (2).rtf"), annas[1]);
    EXPECT_EQ(Read(folder / "Smith, Anna - Summer 2027 (3).rtf"), annas[2]);

    // The fill-in names its files the same way.
    const fs::path letter = home.Root() / "letter.rtf";
    ASSERT_TRUE(WriteFileAtomic(letter, kLetter));
    const fs::path merged = home.Root() / "merged";
    fs::create_directories(merged);
    Answers({ letter.string(), merged.string() });
    app.WordMerge(true);
    app.RunPosted();
    EXPECT_EQ(app.status, "Filled in 5 documents in " + merged.string() + ".");
    // The names come from the pupils and the report set, not from letter.rtf, so both folders must
    // hold the same names, numbers included.
    EXPECT_EQ(Files(merged), Files(folder));
}

TEST_F(WordExport, ADocumentThatCantBeWrittenStopsTheRun)
{
    // Cara's file can't be written (a folder stands in its place): Dan's and Eve's, written
    // before it, stay, and nothing says they were saved.
    fs::create_directories(folder / "Jones, Cara - Summer 2027.rtf" / "inside");
    Answers({ folder.string() });
    app.WordExport(true, true);
    app.RunPosted();
    EXPECT_EQ(app.status, "A Word document couldn't be saved in that folder.");
    // Dan and Eve come before Cara in the list, Anna and Bob after her. The missing files of the
    // last two show that the run stops at the first failure instead of skipping it.
    EXPECT_EQ(Files(folder), (std::set<std::string> { "Adams, Dan - Summer 2027.rtf", "Brown, Eve - Summer 2027.rtf",
                                 "Jones, Cara - Summer 2027.rtf" }));

    // The same for the fill-in.
    const fs::path letter = home.Root() / "letter.rtf";
    ASSERT_TRUE(WriteFileAtomic(letter, kLetter));
    // The export left this file behind. It is removed so that finding it again, with the filled-in
    // text, proves that the fill-in wrote it before stopping at Cara's.
    fs::remove(folder / "Adams, Dan - Summer 2027.rtf");
    Answers({ letter.string(), folder.string() });
    app.WordMerge(true);
    app.RunPosted();
    EXPECT_EQ(app.status, "A document couldn't be saved in that folder.");
    EXPECT_EQ(Read(folder / "Adams, Dan - Summer 2027.rtf"),
        rtf::FillIn(kLetter, app.openClass, app.school, 3, true, app.SubjectNamesById()));

    // One document: the chosen name is a folder, replaced after a yes.
    const fs::path taken = folder / "taken.rtf";
    // The inner folder keeps "taken.rtf" from being empty, so a plain remove can't clear it away
    // and the write fails even after the yes.
    fs::create_directories(taken / "inside");
    Answers({ (folder / "taken").string(), "yes" }); // the extension is added, then replacing asked
    app.WordExport(true, false);
    app.RunPosted();
    EXPECT_EQ(app.status, "The Word document couldn't be saved there.");
}

TEST_F(WordExport, OneDocumentHoldsTheListedOrChosenPupils)
{
    app.settings.pdf_open = true;
    test::RecordingOpener opener(home.Root() / "bin", home.Root() / "opened.txt");
    struct Case {
        bool allListed;
        std::vector<int> chosen;
        // The pupils expected in the file, in the order of their reports.
        std::vector<int> pupils;
    };
    const Case cases[] = {
        { true, {}, kListOrder },
        { false, { 1, 4 }, { 4, 1 } }, // in the list's order
        { false, {}, { 2 } }, // nobody chosen: the pupil on the writing screen
    };
    int n = 0;
    for (const Case& c : cases) {
        app.selectedPupils = c.chosen;
        // The same in each case, so it can only show up where nobody is chosen: in the second case
        // pupils 1 and 4 are chosen and pupil 2 must stay out.
        app.currentPupil = 2;
        const fs::path file = folder / ("class " + std::to_string(++n) + ".rtf");
        // Answered without an extension, while the file looked for ends in ".rtf": the export has
        // to add it.
        Answers({ (folder / ("class " + std::to_string(n))).string() });
        app.WordExport(c.allListed, false);
        app.RunPosted();
        EXPECT_EQ(app.status, "Saved 1 Word document to " + file.string() + ".") << n;
        EXPECT_EQ(Read(file), Document(c.pupils)) << n;
        EXPECT_EQ(app.wordOpenedPath, file.string());
        EXPECT_EQ(Opened(), file.string());
    }
    // Two reports are one page break apart.
    const std::string two = Read(folder / "class 2.rtf");
    // Breaks stand between reports and not after the last, so two reports give one.
    size_t breaks = 0;
    for (size_t at = two.find("\\page"); at != std::string::npos; at = two.find("\\page", at + 1))
        ++breaks;
    EXPECT_EQ(breaks, 1u);
}

TEST_F(WordExport, FillInWritesADocumentForEachPupil)
{
    const fs::path letter = home.Root() / "letter.rtf";
    ASSERT_TRUE(WriteFileAtomic(letter, kLetter));

    // A cancelled dialog at either step writes nothing.
    for (const std::vector<std::string>& answers : { std::vector<std::string> { "" },
             std::vector<std::string> { letter.string(), "" } }) {
        // The fill-in asks twice, for the document and then for the folder. The first round stops
        // at the first question, the second gets past it and stops at the folder.
        Answers(answers);
        app.WordMerge(true);
        app.RunPosted();
        EXPECT_TRUE(Files(folder).empty());
        EXPECT_EQ(app.status, "");
    }

    Answers({ letter.string(), folder.string() });
    app.WordMerge(true);
    app.RunPosted();
    EXPECT_EQ(app.status, "Filled in 5 documents in " + folder.string() + ".");
    EXPECT_EQ(Files(folder).size(), 5u);
    // The school has no subject list here, so the class's titles name the subjects.
    EXPECT_EQ(Read(folder / "Smith, Anna - Summer 2027.rtf"),
        "{\\rtf1\\ansi Dear Anna (she),\\par Anna reads well.\\par [Geography]\\par}");
    EXPECT_EQ(Read(folder / "Smithers, Bob - Summer 2027.rtf"),
        "{\\rtf1\\ansi Dear Bob (he),\\par Bobby reads well.\\par [Geography]\\par}");

    // One pupil: that pupil's file, opened.
    app.settings.pdf_open = true;
    test::RecordingOpener opener(home.Root() / "bin", home.Root() / "opened.txt");
    app.currentPupil = 2;
    // Each run gets an empty folder of its own, so the names found there belong to that run alone.
    const fs::path one = home.Root() / "one";
    fs::create_directories(one);
    Answers({ letter.string(), one.string() });
    app.WordMerge(false);
    app.RunPosted();
    EXPECT_EQ(app.status, "Filled in 1 document in " + one.string() + ".");
    EXPECT_EQ(Files(one), (std::set<std::string> { "Jones, Cara - Summer 2027.rtf" }));
    EXPECT_EQ(Opened(), (one / "Jones, Cara - Summer 2027.rtf").string());

    // Several: the folder, opened.
    app.selectedPupils = { 0, 1 };
    const fs::path two = home.Root() / "two";
    fs::create_directories(two);
    Answers({ letter.string(), two.string() });
    app.WordMerge(false);
    app.RunPosted();
    EXPECT_EQ(app.status, "Filled in 2 documents in " + two.string() + ".");
    EXPECT_EQ(Opened(), two.string());

    // Nobody to fill in for: nothing written, nothing said.
    app.selectedPupils.clear();
    // With nobody chosen and no current pupil there is nobody to work on. Unlike an empty class,
    // which is refused with a message, this ends silently.
    app.currentPupil = -1;
    // The run before left its message here, and the check for an empty status below would fail on
    // it.
    app.status.clear();
    const fs::path none = home.Root() / "none";
    fs::create_directories(none);
    Answers({ letter.string(), none.string() });
    app.WordMerge(false);
    app.RunPosted();
    EXPECT_TRUE(Files(none).empty());
    EXPECT_EQ(app.status, "");
}

TEST_F(WordExport, OnlyAnRtfDocumentIsFilledIn)
{
    const char* refused = "That isn't an RTF document (save it from Word as \"Rich Text Format\").";
    // The file has to start with the RTF signature at its very first byte. A byte order mark, a
    // leading blank, a signature cut short, an empty file and another format are all refused.
    for (const char* text : { "\xEF\xBB\xBF{\\rtf1 [forename]}", " {\\rtf1 [forename]}", "{\\rt", "", "<html>[forename]" }) {
        const fs::path file = home.Root() / "not.rtf";
        ASSERT_TRUE(WriteFileAtomic(file, text));
        // Cleared in each round, or the message of the round before would satisfy the check.
        app.status.clear();
        // The folder is never asked for.
        Answers({ file.string(), folder.string() });
        app.WordMerge(true);
        app.RunPosted();
        EXPECT_EQ(app.status, refused) << text;
        std::string answer;
        // The first dialog took the file's path, so an answer that is still there is the folder's.
        EXPECT_TRUE(platform::NextTestAnswer(answer));
        EXPECT_TRUE(Files(folder).empty());
    }
}

TEST_F(WordExport, SubjectNamesComeFromTheSchoolElseTheClassTitles)
{
    EXPECT_EQ(app.SubjectNamesById(),
        (std::map<std::int32_t, std::string> { { 10, "English" }, { 11, "Maths" }, { 12, "Behaviour" }, { 13, "Science" } }));
    legacy::Subject builtIn;
    builtIn.id = -3;
    builtIn.name = "Core>English";
    legacy::Subject own;
    own.id = 10;
    own.name = "English Language";
    legacy::Subject again = own;
    again.name = "English Language Text";
    // Two rules show in the result. The school's list replaces the class titles altogether, so 11,
    // 12 and 13 are gone, and of two entries with the id 10 the later name wins.
    app.schoolRecord.subjects = { builtIn, own, again };
    EXPECT_EQ(app.SubjectNamesById(),
        (std::map<std::int32_t, std::string> { { -3, "Core>English" }, { 10, "English Language Text" } }));
}

// The Backups menu's Word entries, clicked.
class WordMenu : public WordExport {
protected:
    // Draws one whole frame with the menu in it. Position and button are set before NewFrame(),
    // which is where ImGui takes them in; without a platform backend the display size and frame
    // time must be given here too.
    void Frame(bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 900);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(460, 800));
        ImGui::Begin("Menu under test", nullptr, ImGuiWindowFlags_NoSavedSettings);
        app.DrawPdfMenu();
        ImGui::End();
        ImGui::Render();
    }
    bool Click(const char* label)
    {
        ImGuiWindow* window = ImGui::FindWindowByName("Menu under test");
        // The id ImGui gives a label placed directly in this window: its hash, seeded with the
        // window's id. An entry in a child window or another id scope wouldn't match.
        const ImGuiID id = ImHashStr(label, 0, window->ID);
        // Sweeps the pointer down the window at y = 2, 6, 10 and so on, so an entry at least 4
        // pixels high is met wherever the menu places it.
        for (float y = window->Pos.y + 2; y < window->Pos.y + window->Size.y; y += 4) {
            mouse = ImVec2(window->Pos.x + 40, y);
            Frame();
            if (GImGui->HoveredId == id) {
                // Press and release need a frame each, as ImGui sees a click from the change of
                // the button between frames.
                Frame(true);
                Frame();
                return true;
            }
        }
        ADD_FAILURE() << "no item " << label;
        return false;
    }

    test::ImGuiContextScope imgui;
    // Starts off the display, so the first frames hover over nothing.
    ImVec2 mouse { -100, -100 };
};

TEST_F(WordMenu, EntriesRunTheExportAndTheFillIn)
{
    const fs::path letter = home.Root() / "letter.rtf";
    ASSERT_TRUE(WriteFileAtomic(letter, kLetter));
    struct Case {
        const char* label;
        std::vector<std::string> answers;
        // Counts add up over the cases: 1, then 2, then five more make 7. The fill-ins write to m1
        // and m5, so it stays at 7.
        size_t files; // in the folder afterwards
        std::string status;
    };
    const std::string m1 = (home.Root() / "m1").string();
    const std::string m5 = (home.Root() / "m5").string();
    const Case cases[] = {
        { "Text to Word (selected)", { (folder / "a").string() }, 1, "Saved 1 Word document to " + (folder / "a.rtf").string() + "." },
        { "Text to Word (all listed, one document)", { (folder / "b").string() }, 2,
            "Saved 1 Word document to " + (folder / "b.rtf").string() + "." },
        { "Text to Word (all listed, a document each)", { folder.string() }, 7, "Saved 5 Word documents to " + folder.string() + "." },
        { "Merge with RTF (selected)...", { letter.string(), m1 }, 7, "Filled in 1 document in " + m1 + "." },
        { "Merge with RTF (all listed)...", { letter.string(), m5 }, 7, "Filled in 5 documents in " + m5 + "." },
    };
    fs::create_directories(home.Root() / "m1");
    fs::create_directories(home.Root() / "m5");
    // The window has to exist before Click() is called, which looks it up by name and uses the
    // result at once.
    Frame();
    Frame();
    for (const Case& c : cases) {
        Answers(c.answers);
        app.status.clear();
        ASSERT_TRUE(Click(c.label));
        // The menu's frame only posts: the dialogs come in the next.
        EXPECT_EQ(app.status, "") << c.label;
        app.RunPosted();
        EXPECT_EQ(app.status, c.status) << c.label;
        EXPECT_EQ(Files(folder).size(), c.files) << c.label;
    }
    EXPECT_EQ(Files(home.Root() / "m1").size(), 1u);
    EXPECT_EQ(Files(home.Root() / "m5").size(), 5u);
}

}
