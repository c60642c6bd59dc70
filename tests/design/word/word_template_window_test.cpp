// The window "A layout from a Word template" and its upload chain. Its pieces without a
// window: the Found lines and their plurals, the pictures' check box, the new subjects'
// numbers, the page style filled in from the template, unpacking with a name met twice.
// Headless, signed in to the stand-in school server as the administrator, with real .docx
// files written by python-docx: files that can't be read or aren't Word documents, the window's
// ticks as they start, the whole chain (ticked subjects added and read again, the pictures
// sent, the layout opened unsaved with its page settings), no subject ticked, a refused
// subject, a picture that can't be decoded, the unsaved-draft refusal before and during the
// chain, a name that cleans to nothing, and signing out while a reply is still out.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "design/word/word_builder.h"
#include "design/word/word_template_window.h"
#include "foundation/deflate.h"
#include "foundation/files.h"
#include "foundation/zip.h"
#include "page/page_part.h"
#include "support/docx_files.h"
#include "support/mapped_click.h"
#include "support/run_tool.h"
#include "support/school_app.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace qm;

layout::Entry Item(int kind)
{
    layout::Entry entry;
    entry.SetInt(0, kind);
    return entry;
}

}

// [SECTION] The pieces

TEST(WordFoundLines, EachKindCountedWithItsPlural)
{
    struct Case {
        int subjects, grids, surfaces, breaks;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        { 0, 0, 0, 0, { "0 of the school's subjects, each with its report box" } },
        { 3, 1, 1, 1,
            { "3 of the school's subjects, each with its report box", "1 table of boxes to tick, as grids",
                "1 custom surface for the rest (the front page, pupil details, signatures...)", "1 page break" } },
        { 1, 2, 0, 3,
            { "1 of the school's subjects, each with its report box", "2 tables of boxes to tick, as grids",
                "3 page breaks" } },
        { 0, 0, 2, 0,
            { "0 of the school's subjects, each with its report box",
                "2 custom surfaces for the rest (the front page, pupil details, signatures...)" } },
    };
    for (const Case& c : cases) {
        wordlayout::ImportState import;
        import.subjectCount = c.subjects;
        import.entries.push_back(Item(page::kTitlePart));
        for (int i = 0; i < c.grids; ++i)
            import.entries.push_back(Item(page::kGridPart));
        for (int i = 0; i < c.surfaces; ++i)
            import.entries.push_back(Item(page::kCustomSurfacePart));
        for (int i = 0; i < c.breaks; ++i)
            import.entries.push_back(Item(page::kPageGapPart));
        EXPECT_EQ(WordFoundLines(import), c.lines);
    }
    EXPECT_EQ(OtherPicturesLabel(1), "Send the other 1 picture as school pictures");
    EXPECT_EQ(OtherPicturesLabel(2), "Send the other 2 pictures as school pictures");
}

TEST(WordPageSettings, ShownForKnownMarginsFontsOrAnotherPaper)
{
    wordlayout::ImportState import;
    EXPECT_FALSE(ShowsWordPageSettings(import));
    import.paper = "Letter";
    EXPECT_TRUE(ShowsWordPageSettings(import));
    import.paper = "A4";
    import.fontsKnown = true;
    EXPECT_TRUE(ShowsWordPageSettings(import));
    import.fontsKnown = false;
    import.marginsKnown = true;
    EXPECT_TRUE(ShowsWordPageSettings(import));

    import.marginTop = 254;
    import.marginBottom = 200;
    import.marginLeft = 191;
    import.marginRight = 100;
    import.reportFont = { .family = "Calibri", .size = 11 };
    import.headingFont = { .family = "Cambria", .size = 14 };
    EXPECT_EQ(WordPageSettingsText(import), "A4 paper; margins 2.5 / 2.0 / 1.9 / 1.0 cm (top, bottom, left, right); "
                                            "report font Calibri 11 pt; headings Cambria 14 pt.");
}

TEST(FindNewSubjectNumbers, TickedNamesTakeTheLargestNumberOfTheirNameInAnyCase)
{
    auto subject = [](std::int32_t id, const char* name) {
        legacy::Subject s;
        s.id = id;
        s.name = name;
        return s;
    };
    const std::vector<legacy::Subject> subjects = { subject(-3, "Drama"), subject(4, "FOREST school"),
        subject(9, "Forest School"), subject(6, "forest school"), subject(7, "Drama"), subject(8, "Music") };
    const std::vector<std::string> names = { "Forest School", "Drama", "Music", "Cookery" };
    std::vector<std::int32_t> numbers(names.size(), 0);
    FindNewSubjectNumbers(names, { true, true, false, true }, subjects, numbers);
    // Music is unticked, Cookery isn't in the school, Drama's built-in (negative) number doesn't count.
    EXPECT_EQ(numbers, (std::vector<std::int32_t> { 9, 7, 0, 0 }));
    // Letter case of letters beyond A to Z isn't folded.
    std::vector<std::int32_t> accented(1, 0);
    FindNewSubjectNumbers({ "ÉCOLE" }, { true }, { subject(5, "école") }, accented);
    EXPECT_EQ(accented, (std::vector<std::int32_t> { 0 }));
}

TEST(FillStyleFromWord, TheTemplatesSettingsOverTheSchools)
{
    wordlayout::ImportState import;
    import.paper = "Letter";
    page::Style untouched;
    page::Style style;
    FillStyleFromWord(style, import);
    // Nothing known: only the paper.
    EXPECT_EQ(style.paper, "Letter");
    EXPECT_EQ(style.top, untouched.top);
    EXPECT_EQ(style.oheader, untouched.oheader);
    EXPECT_EQ(style.fonts[page::kReportFont], untouched.fonts[page::kReportFont]);

    import.marginsKnown = true;
    import.marginTop = 254;
    import.marginBottom = 210;
    import.marginLeft = 190;
    import.marginRight = 180;
    import.headerDistance = 127;
    import.footerDistance = 0; // not given: the school's stays
    import.header = "[c]Oakfield";
    import.footer = "[r][pageno]";
    import.fontsKnown = true;
    import.reportFont = { .family = "Calibri", .size = 11 };
    import.headingFont = { .family = "Cambria", .size = 16 };
    style = page::Style {};
    FillStyleFromWord(style, import);
    EXPECT_EQ(style.top, 254);
    EXPECT_EQ(style.bottom, 210);
    EXPECT_EQ(style.left, 190);
    EXPECT_EQ(style.right, 180);
    EXPECT_EQ(style.header, 127);
    EXPECT_EQ(style.footer, untouched.footer);
    EXPECT_EQ(style.oheader, "[c]Oakfield");
    EXPECT_EQ(style.eheader, "[c]Oakfield");
    EXPECT_EQ(style.ofooter, "[r][pageno]");
    EXPECT_EQ(style.efooter, "[r][pageno]");
    EXPECT_EQ(style.fonts[page::kReportFont].family, "Calibri");
    EXPECT_EQ(style.fonts[page::kReportFont].size, 11);
    EXPECT_FALSE(style.fonts[page::kReportFont].bold);
    EXPECT_EQ(style.fonts[page::kTitleFont].family, "Cambria");
    EXPECT_EQ(style.fonts[page::kTitleFont].size, 16);
    EXPECT_TRUE(style.fonts[page::kTitleFont].bold);
}

TEST(ReadWordPackage, TheFirstEntryOfANameStaysAndOtherBytesAreRefused)
{
    zip::Writer writer;
    ASSERT_TRUE(writer.Add("word/document.xml", "first"));
    ASSERT_TRUE(writer.Add("word/styles.xml", std::string(2000, 's')));
    ASSERT_TRUE(writer.Add("word/document.xml", "second"));
    const std::string archive = writer.Finish();
    wordlayout::Package package;
    ASSERT_TRUE(ReadWordPackage(archive, package));
    EXPECT_EQ(package.size(), 2u);
    EXPECT_EQ(package["word/document.xml"], "first");
    EXPECT_EQ(package["word/styles.xml"], std::string(2000, 's'));

    // An old .doc starts with the compound-file signature, not a ZIP.
    EXPECT_FALSE(ReadWordPackage(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'), package));
    EXPECT_FALSE(ReadWordPackage(archive.substr(0, archive.size() / 2), package));

    // Some ten kilobytes whose directory claims they unpack to almost 4 GiB are refused before
    // anything is unpacked.
    zip::Writer deflating([](std::string_view bytes) { return DeflateRaw(bytes); });
    ASSERT_TRUE(deflating.Add("word/document.xml", std::string(1 << 20, '<')));
    const std::string small = deflating.Finish();
    ASSERT_LT(small.size(), 16384u);
    ASSERT_TRUE(ReadWordPackage(small, package));
    std::string claiming = small;
    const std::size_t header = claiming.find("PK\x01\x02");
    ASSERT_NE(header, std::string::npos);
    for (int i = 0; i < 4; ++i)
        claiming[header + 24 + i] = static_cast<char>(i == 0 ? 0xF0 : 0xFF);
    EXPECT_FALSE(ReadWordPackage(claiming, package));
    EXPECT_TRUE(package.empty());
    EXPECT_EQ(WordTemplateStem("/home/admin/Templates/Year 6 report.v2.docx"), "Year 6 report.v2");
}

// [SECTION] The window and its chain, against the stand-in

namespace {


class WordTemplateWindowTest : public test::MappedSchoolAppTest {
protected:
    // A .docx written by python-docx from `script` (after test::kPythonDocxHead), named `name`.docx.
    std::string MakeDocx(const std::string& name, const std::string& script)
    {
        const std::filesystem::path file = home.Root() / (name + ".docx");
        const std::filesystem::path source = home.Root() / (name + ".py");
        EXPECT_TRUE(WriteFileAtomic(source, std::string(test::kPythonDocxHead) + script));
        const test::ToolResult made = test::RunTool({ test::kPython, source.string(), file.string() });
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return file.string();
    }

    // Chooses `path` in the open dialog of "From Word...".
    void Choose(const std::string& path)
    {
        // A new answers file each time: the dialogs count the lines taken of each file.
        const std::filesystem::path answers = home.Root() / ("answers" + std::to_string(++choices) + ".txt");
        ASSERT_TRUE(WriteFileAtomic(answers, path + "\n"));
        test::ScopedEnv answering("QM_TEST_ANSWERS", answers.string().c_str());
        app.ChooseWordTemplate();
    }

    void SignInAndChoose(const std::string& path)
    {
        SignIn(test::kStandInAdmin);
        app.layoutsWindow.open = true;
        Choose(path);
        ASSERT_TRUE(app.wordTemplateWindow.open) << app.layoutsWindow.message;
    }

    void Frame()
    {
        test::DrawHeadlessFrame(ImVec2(1400, 900), mouse, [this] { app.DrawWordTemplateWindow(); });
        app.RunPosted();
    }
    // Controls are named after the window they are in.
    static std::string InWindow(const std::string& name) { return "A layout from a Word template/" + name; }
    bool Click(const std::string& name) { return test::ClickMapped(InWindow(name), mouse, [this] { Frame(); }); }
    bool Settle()
    {
        const bool settled = Pump([&] { return !app.wordTemplateWindow.busy && app.client->PendingCount() == 0; });
        Frame();
        return settled;
    }
    // Clicks `name` and tells whether nothing came of it: no request, the window as it was.
    bool ClickDoesNothing(const std::string& name)
    {
        const size_t logged = server.Log().items.size();
        const bool open = app.wordTemplateWindow.open;
        const bool busy = app.wordTemplateWindow.busy;
        const std::string message = app.wordTemplateWindow.message;
        if (!Click(name))
            return false;
        return server.Log().items.size() == logged && app.wordTemplateWindow.open == open
            && app.wordTemplateWindow.busy == busy && app.wordTemplateWindow.message == message;
    }

    std::vector<json::Value> Sent(const std::string& name) const { return server.SentFields(name); }
    std::vector<std::string> Names() const { return server.LoggedNames(); }
    std::int32_t SchoolSubject(const std::string& name) const
    {
        for (const legacy::Subject& subject : app.schoolRecord.subjects) {
            if (subject.name == name)
                return subject.id;
        }
        return 0;
    }
    static bool HasSubjectItem(const std::vector<layout::Entry>& items, std::int32_t subject)
    {
        return std::any_of(items.begin(), items.end(), [subject](const layout::Entry& entry) {
            return entry.Int(0) == page::kTitlePart && entry.Int(2) == subject;
        });
    }

    test::ImGuiContextScope imgui;
    ImVec2 mouse { -100, -100 };
    int choices = 0;
};

}

TEST_F(WordTemplateWindowTest, FilesThatArentWordDocumentsSayWhyAndOpenNothing)
{
    SignIn(test::kStandInAdmin);
    app.layoutsWindow.open = true;

    Choose((home.Root() / "missing.docx").string());
    // The dialog refuses a file that doesn't exist; a file that exists but can't be read:
    const std::filesystem::path unreadable = home.Root() / "folder.docx";
    std::filesystem::create_directories(unreadable);
    Choose(unreadable.string());
    EXPECT_FALSE(app.wordTemplateWindow.open);

    const std::filesystem::path doc = home.Root() / "old report.docx";
    ASSERT_TRUE(WriteFileAtomic(doc, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(4096, '\0')));
    Choose(doc.string());
    EXPECT_EQ(app.layoutsWindow.message, kNotWordDocumentText);
    EXPECT_FALSE(app.wordTemplateWindow.open);

    // A ZIP that isn't a Word document: the import's own reason.
    zip::Writer writer;
    ASSERT_TRUE(writer.Add("hello.txt", "hello"));
    const std::filesystem::path other = home.Root() / "other.docx";
    ASSERT_TRUE(WriteFileAtomic(other, writer.Finish()));
    Choose(other.string());
    EXPECT_FALSE(app.layoutsWindow.message.empty());
    EXPECT_NE(app.layoutsWindow.message, kNotWordDocumentText);
    EXPECT_FALSE(app.wordTemplateWindow.open);
    EXPECT_TRUE(Sent("uploadsubject").empty());
}

TEST_F(WordTemplateWindowTest, TheWholeChainAddsSendsAndOpensTheLayoutUnsaved)
{
    const std::string path = MakeDocx("Year 6 report", test::kReportTemplate);
    SignInAndChoose(path);
    WordTemplateWindowState& state = app.wordTemplateWindow;
    EXPECT_EQ(state.layoutName, "Year 6 report");
    EXPECT_EQ(state.import.newSubjects, (std::vector<std::string> { "Forest School", "Drumming" }));
    EXPECT_EQ(state.addSubject, (std::vector<bool> { true, true }));
    EXPECT_FALSE(state.sendLogo) << "the stand-in's school has a logo already";
    EXPECT_TRUE(state.sendPictures);
    EXPECT_TRUE(state.usePageSettings);
    ASSERT_EQ(state.import.pictures.size(), 2u);

    Frame();
    for (const char* name : { "subject/Forest School", "subject/Drumming", "logo", "pictures", "pagesettings" })
        EXPECT_TRUE(uimap::Find(InWindow(name)).has_value()) << name;

    // Drumming unticked: only Forest School goes, then the subjects are read once.
    ASSERT_TRUE(Click("subject/Drumming"));
    EXPECT_EQ(state.addSubject, (std::vector<bool> { true, false }));
    const size_t before = server.Log().items.size();
    ASSERT_TRUE(Click("Open in the layout designer"));
    EXPECT_TRUE(state.busy);
    ASSERT_TRUE(Settle());

    std::vector<std::string> names = Names();
    names.erase(names.begin(), names.begin() + std::ptrdiff_t(before));
    EXPECT_EQ(names, (std::vector<std::string> { "uploadsubject", "getsubjects", "uploadimage", "getimages" }));
    const std::vector<json::Value> subjects = Sent("uploadsubject");
    ASSERT_EQ(subjects.size(), 1u);
    EXPECT_EQ(subjects[0].Get("name").Text(), "Forest School");
    EXPECT_FALSE(subjects[0].Has("old"));

    // The layout is open in the designer, new and unsaved, the new subject given its number.
    EXPECT_FALSE(state.open);
    EXPECT_FALSE(state.busy);
    const std::int32_t forest = SchoolSubject("Forest School");
    ASSERT_GT(forest, 0);
    EXPECT_TRUE(app.layoutDraft.open);
    EXPECT_TRUE(app.layoutDraft.advanced);
    EXPECT_EQ(app.layoutDraft.id, 0);
    EXPECT_EQ(app.layoutDraft.name, "Year 6 report");
    EXPECT_TRUE(app.layoutDraft.HasUnsavedChanges());
    EXPECT_EQ(app.layoutDraft.currentItem, 0);
    EXPECT_TRUE(app.layoutsWindow.open);
    const std::vector<layout::Entry>& items = app.layoutDraft.advancedItems;
    EXPECT_TRUE(HasSubjectItem(items, forest));
    // The school's own English (id 1), not the built-in subject of that name.
    EXPECT_TRUE(HasSubjectItem(items, 1)) << layout::JoinFields(items);
    for (const layout::Entry& item : items)
        EXPECT_LT(item.Int(2), wordlayout::kNewSubjectBase) << layout::JoinFields({ item });
    EXPECT_TRUE(Sent("uploadprofile").empty()) << "nothing about the layout is saved here";

    // The page settings window is open for the layout, filled in from the template.
    EXPECT_TRUE(app.styleWindow.open);
    EXPECT_TRUE(app.styleWindow.layout);
    EXPECT_EQ(app.styleWindow.error, kWordPageSettingsText);
    EXPECT_EQ(app.styleWindow.edited.top, 250);
    EXPECT_EQ(app.styleWindow.edited.left, 190);
    EXPECT_NE(app.styleWindow.edited.oheader.find("Oakfield Primary School"), std::string::npos);
    EXPECT_EQ(app.status, kWordLayoutOpenText);

    // Only the picture that isn't the logo went, as a school picture.
    const std::vector<json::Value> pictures = Sent("uploadimage");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].Get("imagetype").Text(), "0");
}

TEST_F(WordTemplateWindowTest, NoSubjectTickedSendsNoSubjectAndLeavesHeadingAndSpace)
{
    SignInAndChoose(MakeDocx("Plain", test::kReportTemplate));
    WordTemplateWindowState& state = app.wordTemplateWindow;
    state.addSubject.assign(state.addSubject.size(), false);
    state.sendPictures = false;
    state.usePageSettings = false;
    const size_t before = server.Log().items.size();
    ASSERT_TRUE(Click("Open in the layout designer"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(server.Log().items.size(), before) << "no request at all";
    EXPECT_TRUE(app.layoutDraft.open);
    EXPECT_FALSE(app.styleWindow.open) << "unticked page settings open no window";
    for (const layout::Entry& item : app.layoutDraft.advancedItems)
        EXPECT_LT(item.Int(2), wordlayout::kNewSubjectBase);
    EXPECT_EQ(SchoolSubject("Forest School"), 0);
}

TEST_F(WordTemplateWindowTest, ASchoolWithoutALogoSendsTheFirstPictureAsItsLogo)
{
    ASSERT_TRUE(server.Load(json::Value::Dump(json::Value::MakeObject().Set("images", json::Value::MakeArray()))));
    SignInAndChoose(MakeDocx("Logo", test::kReportTemplate));
    WordTemplateWindowState& state = app.wordTemplateWindow;
    EXPECT_TRUE(state.sendLogo);
    state.addSubject.assign(state.addSubject.size(), false);
    ASSERT_TRUE(Click("Open in the layout designer"));
    ASSERT_TRUE(Settle());
    const std::vector<json::Value> pictures = Sent("uploadimage");
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].Get("imagetype").Text(), "1");
    EXPECT_EQ(pictures[1].Get("imagetype").Text(), "0");
    EXPECT_TRUE(app.layoutDraft.open);
}

TEST_F(WordTemplateWindowTest, ARefusedSubjectStopsTheChainAndNamesIt)
{
    SignInAndChoose(MakeDocx("Refused", test::kReportTemplate));
    WordTemplateWindowState& state = app.wordTemplateWindow;
    ASSERT_TRUE(server.Script(R"([{"request": "uploadsubject", "error": "the school has too many subjects"}])"));
    ASSERT_TRUE(Click("Open in the layout designer"));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(state.open);
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(state.message.rfind("The subject \"Forest School\" wasn't added: ", 0), 0u) << state.message;
    EXPECT_NE(state.message.find("the school has too many subjects"), std::string::npos) << state.message;
    EXPECT_EQ(Sent("uploadsubject").size(), 1u) << "later subjects aren't tried";
    EXPECT_TRUE(Sent("uploadimage").empty());
    EXPECT_FALSE(app.layoutDraft.open);
}

TEST_F(WordTemplateWindowTest, APictureThatCantBeDecodedIsANoteAndTheLayoutStillOpens)
{
    SignInAndChoose(MakeDocx("Drawing", test::kReportTemplate));
    WordTemplateWindowState& state = app.wordTemplateWindow;
    state.addSubject.assign(state.addSubject.size(), false);
    for (wordlayout::TemplatePicture& picture : state.import.pictures) {
        if (!picture.logo) {
            picture.bytes = "not a picture";
            picture.path = "word/media/drawing1.emf";
        }
    }
    ASSERT_TRUE(Click("Open in the layout designer"));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Sent("uploadimage").empty());
    EXPECT_TRUE(app.layoutDraft.open);
    EXPECT_NE(std::find(state.import.notes.begin(), state.import.notes.end(),
                  "The picture drawing1.emf couldn't be read (Word's drawings aren't pictures): add it in Admin > Pictures."),
        state.import.notes.end());
}

TEST_F(WordTemplateWindowTest, AnEditedLayoutIsNeverReplacedBeforeOrDuringTheChain)
{
    SignInAndChoose(MakeDocx("Busy designer", test::kReportTemplate));
    WordTemplateWindowState& state = app.wordTemplateWindow;

    // Before: the press only says so.
    app.layoutDraft = LayoutDraft {};
    app.layoutDraft.open = true;
    app.layoutDraft.advanced = true;
    app.layoutDraft.advancedItems = layout::ParseEntries("1:12,1,5,400");
    ASSERT_TRUE(app.layoutDraft.HasUnsavedChanges());
    const size_t before = server.Log().items.size();
    ASSERT_TRUE(Click("Open in the layout designer"));
    EXPECT_EQ(state.message, kFinishEditingText);
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(server.Log().items.size(), before);

    // During: the designer is free at the press, then given changes while the subject goes up.
    // The server takes five seconds over the subject's upload, so the chain is still going
    // when the designer is given its changes, however quickly it would have answered.
    app.layoutDraft = LayoutDraft {};
    state.addSubject = { true, false };
    state.sendPictures = false;
    ASSERT_TRUE(server.Script(R"([{"request":"uploadsubject","delay_ms":5000}])"));
    ASSERT_TRUE(Click("Open in the layout designer"));
    ASSERT_TRUE(state.busy);
    app.layoutDraft.open = true;
    app.layoutDraft.advanced = true;
    app.layoutDraft.advancedItems = layout::ParseEntries("1:12,1,5,400");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(layout::JoinFields(app.layoutDraft.advancedItems), layout::JoinFields(layout::ParseEntries("1:12,1,5,400")))
        << "the edits made meanwhile are kept";
    EXPECT_TRUE(state.open);
    EXPECT_EQ(state.message, kFinishEditingText);
    EXPECT_EQ(Sent("uploadsubject").size(), 1u);

    // Once the designer is free, the next press opens the layout without sending anything again.
    app.layoutDraft = LayoutDraft {};
    const size_t sentBefore = server.Log().items.size();
    ASSERT_TRUE(Click("Open in the layout designer"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(server.Log().items.size(), sentBefore);
    EXPECT_FALSE(state.open);
    EXPECT_TRUE(app.layoutDraft.open);
    EXPECT_TRUE(HasSubjectItem(app.layoutDraft.advancedItems, SchoolSubject("Forest School")));
}

TEST_F(WordTemplateWindowTest, ANameThatCleansToNothingAndBeingBusyDisableTheButtons)
{
    SignInAndChoose(MakeDocx("Named", test::kReportTemplate));
    app.wordTemplateWindow.layoutName = ",:,";
    ASSERT_TRUE(layout::CleanName(app.wordTemplateWindow.layoutName).empty());
    EXPECT_TRUE(ClickDoesNothing("Open in the layout designer"));
    EXPECT_FALSE(app.wordTemplateWindow.busy);
    // While busy, Cancel does nothing either.
    app.wordTemplateWindow.busy = true;
    EXPECT_TRUE(ClickDoesNothing("Cancel"));
    EXPECT_TRUE(app.wordTemplateWindow.open);
    app.wordTemplateWindow.busy = false;
    app.wordTemplateWindow.layoutName = "Year 6";
    ASSERT_TRUE(Click("Open in the layout designer"));
    EXPECT_TRUE(app.wordTemplateWindow.busy);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app.layoutDraft.name, "Year 6");
}

TEST_F(WordTemplateWindowTest, CancelClosesTheWindowSendingAndOpeningNothing)
{
    SignInAndChoose(MakeDocx("Cancelled", test::kReportTemplate));
    const size_t logged = server.Log().items.size();
    ASSERT_TRUE(Click("Cancel"));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(app.wordTemplateWindow.open);
    EXPECT_FALSE(app.layoutDraft.open);
    EXPECT_FALSE(app.styleWindow.open);
    EXPECT_EQ(server.Log().items.size(), logged);
    EXPECT_EQ(SchoolSubject("Forest School"), 0);
}

TEST_F(WordTemplateWindowTest, SigningOutWhileTheChainIsOutOpensNothingLater)
{
    SignInAndChoose(MakeDocx("Signed out", test::kReportTemplate));
    ASSERT_TRUE(Click("Open in the layout designer"));
    ASSERT_TRUE(app.wordTemplateWindow.busy);
    // The window goes with the school; whatever reply of the chain still comes back does nothing.
    app.SignOut();
    ASSERT_TRUE(Pump([&] { return app.screen != 4 && (!app.client || app.client->PendingCount() == 0); }));
    Frame();
    EXPECT_FALSE(app.wordTemplateWindow.open);
    EXPECT_FALSE(app.wordTemplateWindow.busy);
    EXPECT_FALSE(app.layoutDraft.open);
    EXPECT_FALSE(app.styleWindow.open);
    EXPECT_TRUE(Sent("uploadimage").empty());
}
