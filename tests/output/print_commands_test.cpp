// The print and PDF commands, headless: the Print menu's and the PDF menu's items and options,
// the pages and booklet popups, the refusals, the dialogs each run opens (answered through the
// answers file), PDF runs carried out by the output job with the file or folder opened after,
// copies of a pupil, and the progress strip with its Stop.

#include "../app/section_fixture.h"
#include "app/app.h"
#include "app/message_loop.h"
#include "app/test_host.h"
#include "../platform/print_test_printer.h"
#include "platform/modal_ui.h"
#include "platform/test_answers.h"
#include "support/recording_opener.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qm;
namespace fs = std::filesystem;

class PrintCommands : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.host = &host;
        app.settingsPath = (home.Root() / "settings.ini").string();
        app.currentPupil = 0;
        app.settings.pdf_open = false;
    }

    // One frame: the menu under test in a window of its own, then the popups and the strip.
    void Frame(bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        if (menu) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(460, 500));
            ImGui::Begin("Menu under test", nullptr, ImGuiWindowFlags_NoSavedSettings);
            (app.*menu)();
            ImGui::End();
        }
        app.DrawOutputProgress();
        app.DrawBookletPopup();
        app.DrawPagesToPrint();
        ImGui::Render();
        if (!keys.empty())
            io.ClearInputCharacters();
        keys.clear();
        for (bool& key : io.KeysDown)
            key = false;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }

    // Finds the item `label` of window `name` by moving the mouse over the window, and clicks it.
    bool Click(const char* name, const char* label)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        if (!window) {
            ADD_FAILURE() << "no window " << name;
            return false;
        }
        const ImGuiID id = ImHashStr(label, 0, window->ID);
        for (float y = window->Pos.y + 2; y < window->Pos.y + window->Size.y; y += 4) {
            for (float x = window->Pos.x + 4; x < window->Pos.x + window->Size.x; x += 12) {
                mouse = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredId == id) {
                    Frame(true);
                    Frame();
                    return true;
                }
            }
        }
        ADD_FAILURE() << "no item " << label << " in " << name;
        return false;
    }
    // The label the menu item with `id` (the part after "###", or the label) was drawn with.
    bool ItemShown(const char* name, const char* label)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        if (!window)
            return false;
        const ImGuiID id = ImHashStr(label, 0, window->ID);
        for (float y = window->Pos.y + 2; y < window->Pos.y + window->Size.y; y += 4) {
            mouse = ImVec2(window->Pos.x + 30, y);
            Frame();
            if (GImGui->HoveredId == id)
                return true;
        }
        return false;
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
        keys = text;
        Frame();
    }
    void Press(ui::Key key)
    {
        ImGui::GetIO().KeysDown[(int)key] = true;
        keys = "key";
        Frame();
        Frame();
    }

    // The answers the dialogs take, one a line.
    void Answers(const std::vector<std::string>& lines)
    {
        const fs::path file = home.Root() / ("answers-" + std::to_string(++answerFiles) + ".txt");
        std::ofstream out(file);
        for (const std::string& line : lines)
            out << line << "\n";
        out.close();
        answersEnv.emplace("QM_TEST_ANSWERS", file.string().c_str());
    }

    // Runs a command and the frame it posts its run to; then waits for the job's result and
    // lets the progress strip take it.
    void RunAndFinish(const std::string& command)
    {
        ASSERT_TRUE(Run(command).ok);
        app.RunPosted();
        if (app.outputJob.running || app.outputJob.PeekResult().finished) {
            ASSERT_TRUE(host.WaitUntil([&] { return !app.outputJob.running; }));
            Frame();
        }
    }

    test::TempHome home;
    test::ImGuiContextScope imgui;
    test::WakeHost host;
    void (App::*menu)() = nullptr;
    ImVec2 mouse { -100, -100 };
    std::string keys;
    int answerFiles = 0;
    std::optional<test::ScopedEnv> answersEnv;
};

// [SECTION] The menus

TEST_F(PrintCommands, PrintMenuRunsItsCommandsAndNamesTheChosenPupils)
{
    menu = &App::DrawPrintMenu;
    Frames(2);
    EXPECT_TRUE(ItemShown("Menu under test", "Print selected"));
    ASSERT_TRUE(Click("Menu under test", "Preview"));
    EXPECT_TRUE(app.previewOpen);
    EXPECT_STREQ(lastCommandText, "print.preview");

    // Three chosen pupils: the label counts them, its id stays.
    app.selectedPupils = { 0, 2, 4 };
    Frame();
    EXPECT_TRUE(ItemShown("Menu under test", "Print selected (3 pupils)###Print selected"));
    EXPECT_TRUE(ItemShown("Menu under test", "Booklet selected (3 pupils)###Booklet selected"));

    // The booklet items only ask for the popup, which opens outside the menu.
    ASSERT_TRUE(Click("Menu under test", "Booklet all listed"));
    Frame();
    ASSERT_NE(ImGui::FindWindowByName("Booklet printing"), nullptr);
    EXPECT_TRUE(ImGui::FindWindowByName("Booklet printing")->Active);
    EXPECT_EQ(app.bookletPopup.open, 0);
    EXPECT_EQ(app.bookletPopup.allListed, 1);
    // The strip isn't shown: no run goes.
    EXPECT_EQ(ImGui::FindWindowByName("##output"), nullptr);
}

TEST_F(PrintCommands, OptionItemsFlipTheirSettingsAndSaveThem)
{
    menu = &App::DrawPrintMenu;
    Frames(2);
    ASSERT_TRUE(Click("Menu under test", "Leave out empty subjects"));
    EXPECT_TRUE(app.settings.print_skip_blank);
    ASSERT_TRUE(Click("Menu under test", "Print each pupil's copies"));
    EXPECT_FALSE(app.settings.print_copies);
    ASSERT_TRUE(Click("Menu under test", "Turn landscape pages onto portrait paper"));
    EXPECT_FALSE(app.settings.print_rotate_landscape);
    ASSERT_TRUE(Click("Menu under test", "Spare blank page for odd pages"));
    EXPECT_TRUE(app.settings.print_spare_blank);
    Settings saved;
    saved.Load(app.settingsPath);
    EXPECT_TRUE(saved.print_skip_blank);
    EXPECT_FALSE(saved.print_copies);
    EXPECT_FALSE(saved.print_rotate_landscape);
    EXPECT_TRUE(saved.print_spare_blank);

    // The PDF options: one resolution ticked, each check item its setting.
    menu = &App::DrawPdfMenu;
    Frames(2);
    EXPECT_TRUE(ItemShown("Menu under test", "Report as PDF (selected)"));
    app.selectedPupils = { 1, 3 };
    Frame();
    EXPECT_TRUE(ItemShown("Menu under test", "Report as PDF (2 selected)###Report as PDF (selected)"));
}

TEST_F(PrintCommands, PdfOptionsSetTheResolutionAndTheirSwitches)
{
    menu = &App::DrawPdfMenu;
    Frames(2);
    ASSERT_TRUE(Click("Menu under test", "PDF options"));
    Frame();
    ImGuiWindow* sub = nullptr;
    for (ImGuiWindow* window : GImGui->Windows)
        if (std::strncmp(window->Name, "##Menu_", 7) == 0 && window->Active)
            sub = window;
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(Click(sub->Name, "Best (508 dpi)"));
    EXPECT_EQ(app.settings.pdf_dpi, 508);
    ASSERT_TRUE(Click("Menu under test", "PDF options"));
    Frame();
    ASSERT_TRUE(Click(sub->Name, "One file for each pupil"));
    EXPECT_TRUE(app.settings.pdf_per_pupil);
}

// [SECTION] The popups

TEST_F(PrintCommands, PagesPopupStoresTheTextWithoutBlanks)
{
    menu = &App::DrawPrintMenu;
    app.settings.print_pages = "odd";
    Frames(2);
    ASSERT_TRUE(Click("Menu under test", "Pages: odd..."));
    Frames(2);
    ImGuiWindow* popup = ImGui::FindWindowByName("Pages to print");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->Active);
    EXPECT_FLOAT_EQ(popup->Size.x, 460);
    EXPECT_STREQ(app.pagesBuffer, "odd");
    // The field has the focus with its text selected: typing replaces it.
    Type("odd, 1 - 3 ,  blank");
    EXPECT_STREQ(app.pagesBuffer, "odd, 1 - 3 ,  blank");
    Press(ui::Key::Enter);
    EXPECT_EQ(app.settings.print_pages, "odd,1-3,blank");
    EXPECT_EQ(app.status, "Printing pages odd,1-3,blank.");
    Frame();
    EXPECT_FALSE(ImGui::FindWindowByName("Pages to print")->Active);
    Settings saved;
    saved.Load(app.settingsPath);
    EXPECT_EQ(saved.print_pages, "odd,1-3,blank");

    // "All pages" empties the setting without a message; an empty OK says every page prints.
    Frames(2);
    ASSERT_TRUE(Click("Menu under test", "Pages: odd,1-3,blank..."));
    Frames(2);
    app.status.clear();
    ASSERT_TRUE(Click("Pages to print", "All pages"));
    EXPECT_EQ(app.settings.print_pages, "");
    EXPECT_EQ(app.status, "");
    Frames(2);
    ASSERT_TRUE(Click("Menu under test", "Pages: all..."));
    Frames(2);
    Type("  ");
    ASSERT_TRUE(Click("Pages to print", "OK"));
    EXPECT_EQ(app.status, "Every page will be printed.");

    // Cancel and Escape change nothing.
    app.settings.print_pages = "2";
    Frames(2);
    ASSERT_TRUE(Click("Menu under test", "Pages: 2..."));
    Frames(2);
    Type("7");
    Press(ui::Key::Escape);
    EXPECT_FALSE(ImGui::FindWindowByName("Pages to print")->Active);
    EXPECT_EQ(app.settings.print_pages, "2");
}

TEST_F(PrintCommands, BookletPopupPrintsTheAskedPupils)
{
    struct Case {
        std::uint8_t allListed;
        const char* command;
    } cases[] = { { 0, "print.booklet" }, { 1, "print.booklet_all" } };
    for (const Case& c : cases) {
        app.bookletPopup.open = 1;
        app.bookletPopup.allListed = c.allListed;
        Frames(2);
        ImGuiWindow* popup = ImGui::FindWindowByName("Booklet printing");
        ASSERT_NE(popup, nullptr);
        EXPECT_FLOAT_EQ(popup->Size.x, 480);
        std::strcpy(lastCommandText, "");
        ASSERT_TRUE(Click("Booklet printing", "Print booklet..."));
        EXPECT_STREQ(lastCommandText, c.command);
        Frame();
        EXPECT_FALSE(popup->Active);
    }
    // Cancel runs nothing.
    app.bookletPopup.open = 1;
    Frames(2);
    std::strcpy(lastCommandText, "");
    ASSERT_TRUE(Click("Booklet printing", "Cancel"));
    EXPECT_STREQ(lastCommandText, "");
}

// [SECTION] Runs

TEST_F(PrintCommands, RefusalsComeBeforeAnyDialog)
{
    Answers({ (home.Root() / "never").string() });
    app.outputJob.running = true;
    EXPECT_TRUE(Run("print.pupil").ok);
    EXPECT_EQ(app.status, "Wait for the printing or PDF that's going now (or stop it).");
    app.RunPosted();
    app.outputJob.running = false;

    app.openClass.pupils.clear();
    app.openClass.reports.clear();
    EXPECT_TRUE(Run("pdf.all").ok);
    EXPECT_EQ(app.status, "There's no one to print.");
    app.RunPosted();
    // No dialog asked: the answer is still unused.
    std::string answer;
    ASSERT_TRUE(platform::NextTestAnswer(answer));
}

TEST_F(PrintCommands, OnePupilListedSavesOneFileUnderItsOwnName)
{
    // pdf.all with one pupil in the class: the save dialog, even with a file each asked for.
    app.openClass.pupils.resize(1);
    app.openClass.reports.resize(1);
    app.settings.pdf_per_pupil = true;
    app.settings.pdf_open = true;
    test::RecordingOpener opener(home.Root() / "bin", home.Root() / "opened.txt");
    const fs::path folder = home.Root() / "out";
    fs::create_directories(folder);
    Answers({ (folder / "Anna's report").string() });
    RunAndFinish("pdf.all");
    EXPECT_EQ(app.status, "Saved 1 page as PDF to " + (folder / "Anna's report.pdf").string() + ".");
    EXPECT_TRUE(fs::exists(folder / "Anna's report.pdf"));
    EXPECT_EQ(app.outputOpenedPath, (folder / "Anna's report.pdf").string());
    // The file is handed to the desktop as one argument, never through a shell.
    ASSERT_TRUE(app.outputOpening && app.outputOpening->WaitDone(qm::test::kWaitLimitMs));
    std::ifstream record(home.Root() / "opened.txt");
    std::string count, argument;
    std::getline(record, count);
    std::getline(record, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, (folder / "Anna's report.pdf").string());
}

TEST_F(PrintCommands, AFileEachGoesIntoTheChosenFolderWhichIsOpened)
{
    app.settings.pdf_per_pupil = true;
    app.settings.pdf_open = true;
    test::RecordingOpener opener(home.Root() / "bin", home.Root() / "opened.txt");

    // A cancelled folder dialog starts nothing.
    Answers({ "" });
    ASSERT_TRUE(Run("pdf.all").ok);
    app.RunPosted();
    EXPECT_FALSE(app.outputJob.running);
    EXPECT_FALSE(app.outputJob.PeekResult().finished);

    const fs::path folder = home.Root() / "pdfs";
    fs::create_directories(folder);
    Answers({ folder.string() });
    RunAndFinish("pdf.all");
    EXPECT_EQ(app.status.rfind("Saved ", 0), 0u) << app.status;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        files += entry.path().extension() == ".pdf";
    EXPECT_EQ(files, 5);
    // Several files: their folder is opened, not each file.
    EXPECT_EQ(app.outputOpenedPath, folder.string());
    ASSERT_TRUE(app.outputOpening && app.outputOpening->WaitDone(qm::test::kWaitLimitMs));
}

TEST_F(PrintCommands, ASingleFileForSeveralPupilsIsNotOpenedWhenAskedNotTo)
{
    app.selectedPupils = { 1, 3 };
    app.settings.pdf_open = false;
    const fs::path folder = home.Root() / "one";
    fs::create_directories(folder);
    Answers({ (folder / "class").string() });
    RunAndFinish("pdf.pupil");
    EXPECT_EQ(app.status.rfind("Saved ", 0), 0u) << app.status;
    EXPECT_TRUE(fs::exists(folder / "class.pdf"));
    EXPECT_EQ(app.outputOpenedPath, "");
}

TEST_F(PrintCommands, APrintWithoutAPrinterSaysWhy)
{
    // No window to draw the print dialog in: its own failure reaches the status bar, and no
    // run starts.
    RunAndFinish("print.pupil");
    EXPECT_EQ(app.status, "The print dialog couldn't open (error 65535). Is a printer installed?");
    EXPECT_FALSE(app.outputJob.running);
}

// The print dialog drawn in frames of its own, Enter pressed in its third, printing to a
// virtual printer that is the only one listed.
class PrintingTo : public PrintCommands {
protected:
    void SetUp() override
    {
        PrintCommands::SetUp();
        ASSERT_TRUE(printer.Running()) << printer.Log();
        platform::SetModalRunner([](const std::function<bool()>& frame) {
            for (int i = 0; i < 600; ++i) {
                ImGuiIO& io = ImGui::GetIO();
                io.DisplaySize = ImVec2(1200, 800);
                io.DeltaTime = 1.0f / 60.0f;
                for (bool& key : io.KeysDown)
                    key = false;
                io.KeysDown[(int)ui::Key::Enter] = i == 2;
                ImGui::NewFrame();
                const bool open = frame();
                ImGui::Render();
                if (!open)
                    return true;
            }
            ADD_FAILURE() << "the print dialog never closed";
            return true;
        });
    }
    void TearDown() override
    {
        platform::SetModalRunner({});
        PrintCommands::TearDown();
    }

    test::VirtualPrinter printer { home.Root() / "printer" };
    test::ScopedEnv printerEnv { "QM_TEST_PRINTER_URI", printer.Uri().c_str() };
};

TEST_F(PrintingTo, APupilsCopiesArePrintedAsDocumentsOfTheirOwn)
{
    // Anna twice and Bob once: the class's name in every document's name, the first pupil's
    // in the first.
    app.openClass.pupils[0].copies = 2;
    app.selectedPupils = { 0, 1 };
    RunAndFinish("print.pupil");
    EXPECT_EQ(app.status.rfind("Sent 3 pages to the printer as 3 jobs", 0), 0u) << app.status;
    const std::vector<test::RecordedJob> jobs = printer.WaitForJobs(3);
    ASSERT_EQ(jobs.size(), 3u) << printer.Log();
    EXPECT_EQ(jobs[0].attributes.at("IPP_JOB_NAME"), "Year 5 Ash - Summer 2027 - Anna Smith");
    for (const test::RecordedJob& job : jobs)
        EXPECT_EQ(job.attributes.at("IPP_JOB_NAME").rfind("Year 5 Ash - Summer 2027 - ", 0), 0u);
}

TEST_F(PrintingTo, OnePupilIsPrintedUnderTheNameTheyGoBy)
{
    app.currentPupil = 1; // Bob, known as Bobby
    RunAndFinish("print.pupil");
    EXPECT_EQ(app.status, "Sent 1 page to the printer.");
    const std::vector<test::RecordedJob> jobs = printer.WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u) << printer.Log();
    EXPECT_EQ(jobs[0].attributes.at("IPP_JOB_NAME"), "Bobby Smithers - Summer 2027");
}

TEST_F(PrintingTo, CopiesAreHeldToNinetyNine)
{
    struct Case {
        bool printCopies;
        int copies;
        int entries;
    } cases[] = { { true, 150, 99 }, { true, 0, 1 }, { false, 150, 1 }, { true, 7, 7 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.copies));
        app.settings.print_copies = c.printCopies;
        app.openClass.pupils[0].copies = c.copies;
        app.currentPupil = 0;
        ASSERT_TRUE(Run("print.pupil").ok);
        app.RunPosted();
        ASSERT_TRUE(app.outputJob.running || app.outputJob.PeekResult().finished);
        EXPECT_EQ(app.outputJob.total, c.entries);
        app.outputJob.stop = true;
        ASSERT_TRUE(host.WaitUntil([&] { return !app.outputJob.running; }));
        Frame();
        EXPECT_TRUE(app.status == "Printing stopped." || app.status.rfind("Sent ", 0) == 0) << app.status;
    }
}

TEST_F(PrintCommands, TheStripShowsTheRunAndItsStop)
{
    // The strip follows the job's counters while it runs.
    app.outputLastRunPdf = true;
    app.outputJob.running = true;
    struct Case {
        int done, total;
    } cases[] = { { 0, 1 }, { 0, 0 }, { 2, 5 } };
    for (const Case& c : cases) {
        app.outputJob.done = c.done;
        app.outputJob.total = c.total;
        app.redrawRequested = false;
        Frames(2);
        ImGuiWindow* strip = ImGui::FindWindowByName("##output");
        ASSERT_NE(strip, nullptr);
        EXPECT_TRUE(strip->Active);
        EXPECT_FLOAT_EQ(strip->Size.x, 420);
        // Its bottom centre stands 90 pixels above the middle of the viewport's bottom.
        EXPECT_NEAR(strip->Pos.x + strip->Size.x / 2, 600, 1);
        EXPECT_NEAR(strip->Pos.y + strip->Size.y, 800 - 90, 1);
        // It asks for no frame of its own, so the window sleeps between the job's wake-ups
        // (each pupil handled) instead of drawing the same text again and again.
        EXPECT_FALSE(app.redrawRequested);
        EXPECT_GE(IdleWaitSeconds(app, false, false, false), 0);
    }
    // Stop asks the run to stop; the strip stays until the run has ended.
    ASSERT_TRUE(Click("##output", "Stop"));
    EXPECT_TRUE(app.outputJob.stop);
    EXPECT_TRUE(ImGui::FindWindowByName("##output")->Active);
    app.outputJob.running = false;
    app.outputJob.stop = false;
    Frames(2);
    EXPECT_FALSE(ImGui::FindWindowByName("##output")->Active);
    app.redrawRequested = false;
    Frame();
    EXPECT_FALSE(app.redrawRequested);
}

TEST_F(PrintCommands, AStoppedRunOpensNothing)
{
    app.settings.pdf_open = true;
    app.settings.pdf_dpi = 508;
    test::RecordingOpener opener(home.Root() / "bin", home.Root() / "opened.txt");
    app.selectedPupils = { 0, 1, 2, 3, 4 };
    const fs::path folder = home.Root() / "stop";
    fs::create_directories(folder);
    Answers({ (folder / "all").string() });
    ASSERT_TRUE(Run("pdf.pupil").ok);
    // The stop is asked for before the worker reaches its first pupil.
    app.RunPosted();
    app.outputJob.stop = true;
    ASSERT_TRUE(host.WaitUntil([&] { return !app.outputJob.running; }));
    Frame();
    EXPECT_EQ(app.status, "PDF export stopped.");
    EXPECT_EQ(app.outputOpenedPath, "");
    EXPECT_FALSE(app.outputOpening);
}

}
