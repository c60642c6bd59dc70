// The chooser of our own and the print dialog, drawn with Dear ImGui headless (a context with a
// display size and a built font atlas, no back-end) and driven frame by frame.
#include "platform/cups_print_job.h"
#include "platform/file_chooser.h"
#include "platform/modal_ui.h"
#include "platform/print_dialog.h"
#include "print_test_printer.h"
#include "support/temp_home.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stdlib.h>

namespace qm::platform {
namespace {

constexpr int kEnter = 257;  // the GLFW key codes the program's key map uses
constexpr int kEscape = 256;

// A Dear ImGui context of its own, and a modal runner that plays `input[i]` before frame i.
class HeadlessUi : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 800);
        io.IniFilename = nullptr;
        io.KeyMap[ImGuiKey_Enter] = kEnter;
        io.KeyMap[ImGuiKey_Escape] = kEscape;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QM_TEST_ANSWERS");
        SetModalRunner([this](const std::function<bool()>& frame) {
            m_frames = 0;
            for (; m_frames < 600; m_frames++) {
                if (!Frame(frame))
                    return true;
            }
            ADD_FAILURE() << "the modal dialog never closed";
            return true;
        });
    }
    void TearDown() override
    {
        SetModalRunner({});
        ImGui::DestroyContext(m_context);
    }

    // One frame: this frame's input, then `draw`; its result.
    bool Frame(const std::function<bool()>& draw)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        for (bool& down : io.KeysDown)
            down = false;
        if (m_frames < (int)m_input.size() && m_input[m_frames])
            m_input[m_frames]();
        ImGui::NewFrame();
        bool open = draw();
        ImGui::Render();
        return open;
    }
    // Frames until `draw` says it is done, `input` played from the current frame on.
    void Play(std::vector<std::function<void()>> input) { m_input = std::move(input); }
    static std::function<void()> Key(int key)
    {
        return [key] { ImGui::GetIO().KeysDown[key] = true; };
    }
    static std::function<void()> Type(const std::string& text)
    {
        return [text] {
            for (unsigned char c : text)
                ImGui::GetIO().AddInputCharacter(c);
        };
    }
    static std::function<void()> Idle() { return {}; }

    ImGuiContext* m_context = nullptr;
    std::vector<std::function<void()>> m_input;
    int m_frames = 0;
    qm::test::TempHome m_home;
    qm::test::TempDir m_temp;
    std::filesystem::path m_dir = m_temp.Path();
};

// [SECTION] The chooser

TEST_F(HeadlessUi, ChooserChecksAndAsksAsTheDialogsDo)
{
    std::ofstream(m_dir / "notes.pfl") << "x";
    std::filesystem::create_directory(m_dir / "sub");
    FileChooserState state = MakeFileChooser(DialogKind::Save, "Export layout", "Plan.pfl", { SaveFilter("Layout", "pfl") },
        "pfl", m_dir.string());
    auto draw = [&] { return DrawFileChooser(state) == ChooserResult::Open; };
    m_frames = 0;
    ASSERT_TRUE(Frame(draw)); // the first frame opens it

    // The folder's entries: folders first, then files of the type.
    std::ofstream(m_dir / "other.txt") << "x";
    state.listedFolder.clear();
    ASSERT_TRUE(Frame(draw));
    ASSERT_EQ(state.entries.size(), 2u);
    EXPECT_EQ(state.entries[0].name, "sub");
    EXPECT_TRUE(state.entries[0].isFolder);
    EXPECT_EQ(state.entries[1].name, "notes.pfl");

    // A missing folder is refused in words; a folder is opened rather than chosen.
    strcpy(state.name, "missing/notes");
    EXPECT_EQ(AcceptChooser(state), ChooserResult::Open);
    EXPECT_EQ(state.message, "The folder \"" + (m_dir / "missing").string() + "\" doesn't exist. Check the path and try again.");
    strcpy(state.name, "sub");
    EXPECT_EQ(AcceptChooser(state), ChooserResult::Open);
    EXPECT_EQ(std::string(state.folder), (m_dir / "sub").string());
    strcpy(state.folder, m_dir.c_str());

    // "notes" becomes notes.pfl, which exists: the chooser asks; No goes back, Yes takes it.
    strcpy(state.name, "notes");
    EXPECT_EQ(AcceptChooser(state), ChooserResult::Open);
    EXPECT_EQ(state.replacing, (m_dir / "notes.pfl").string());
    m_input = { Key(kEscape) };
    m_frames = 0;
    EXPECT_TRUE(Frame(draw));
    EXPECT_EQ(state.replacing, "");
    strcpy(state.name, "notes");
    EXPECT_EQ(AcceptChooser(state), ChooserResult::Open);
    m_input = { Key(kEnter) };
    m_frames = 0;
    EXPECT_FALSE(Frame(draw));
    EXPECT_EQ(state.result, (m_dir / "notes.pfl").string());
}

TEST_F(HeadlessUi, FiltersMatchInAnyCase)
{
    std::vector<FileFilter> filters = OpenFilters("CSV files", "csv;txt");
    EXPECT_TRUE(MatchesFilter("data.CSV", filters[0]));
    EXPECT_TRUE(MatchesFilter("notes.txt", filters[0]));
    EXPECT_FALSE(MatchesFilter("picture.png", filters[0]));
    EXPECT_FALSE(MatchesFilter("csv", filters[0]));
    EXPECT_TRUE(MatchesFilter("picture.png", filters[1]));
    EXPECT_TRUE(MatchesFilter("README", filters[1]));
}

TEST_F(HeadlessUi, WithoutZenityTheDialogsUseTheChooser)
{
    std::ofstream(m_dir / "data.csv") << "a,b\n";
    // Typing replaces the suggested name; Enter takes it and the extension is added.
    Play({ Idle(), Idle(), Type(m_dir.string() + "/notes"), Idle(), Key(kEnter) });
    EXPECT_EQ(ChooseSaveFile("Export layout", "Plan: 7/2.pfl", "Layout", "pfl"), (m_dir / "notes.pfl").string());

    // An open refuses a file that isn't there and stays open until it is cancelled.
    Play({ Idle(), Idle(), Type(m_dir.string() + "/nothing.csv"), Idle(), Key(kEnter), Idle(), Idle(), Key(kEscape) });
    EXPECT_EQ(ChooseOpenFile("Import a CSV file", "CSV files", "csv;txt"), "");
    EXPECT_GE(m_frames, 7);
    Play({ Idle(), Idle(), Type(m_dir.string() + "/data.csv"), Idle(), Key(kEnter) });
    EXPECT_EQ(ChooseOpenFile("Import a CSV file", "CSV files", "csv;txt"), (m_dir / "data.csv").string());

    Play({ Idle(), Idle(), Type(m_dir.string()), Idle(), Key(kEnter) });
    EXPECT_EQ(ChooseFolder("Choose a folder"), m_dir.string());

    // With no window to draw in, nothing can be asked.
    SetModalRunner({});
    EXPECT_EQ(ChooseFolder("Choose a folder"), "");
}

// [SECTION] The print dialog

TEST_F(HeadlessUi, PrintDialogSaysWhenCupsIsNotRunning)
{
    // CUPS is looked for at a loopback port where nothing listens.
    std::string server = "127.0.0.1:" + std::to_string(qm::test::FreeLoopbackPort());
    setenv("CUPS_SERVER", server.c_str(), 1);
    std::vector<PrinterEntry> printers;
    EXPECT_FALSE(ListPrinters(printers));

    Play({ Idle(), Idle(), Key(kEnter), Idle(), Key(kEscape) }); // Enter can't print: no printer
    std::string error = "untouched";
    EXPECT_EQ(ChoosePrinter("Report", 3, error), nullptr);
    EXPECT_EQ(error, "");
    EXPECT_EQ(m_frames, 4);

    SetModalRunner({});
    EXPECT_EQ(ChoosePrinter("Report", 3, error), nullptr);
    EXPECT_EQ(error, "The print dialog couldn't open (error 65535). Is a printer installed?");
    unsetenv("CUPS_SERVER");
}

TEST_F(HeadlessUi, PrintDialogChoosesAPrinterAndItsCopies)
{
    qm::test::VirtualPrinter printer(m_dir / "printer", { "-s", "10,5" });
    ASSERT_TRUE(printer.Running()) << printer.Log();
    PrintDialogState state;
    state.printers = { { "other", "", "Other printer", "ipp://127.0.0.1:9/ipp/print", false },
        { "test", "", "Test Printer", printer.Uri(), true } };
    state.pageCount = 0;
    state.selected = 1;
    state.copies = 2;
    state.collate = false;
    auto draw = [&] { return DrawPrintDialog(state) == PrintDialogResult::Open; };
    m_input = { Idle(), Idle(), Key(kEnter) };
    m_frames = 0;
    while (m_frames < 10 && Frame(draw))
        m_frames++;
    EXPECT_EQ(m_frames, 2);

    PrinterChoice choice = ChoiceOf(state);
    EXPECT_EQ(choice.uri, printer.Uri());
    EXPECT_EQ(choice.copies, 2);
    EXPECT_FALSE(choice.collate);
    std::string error;
    auto job = CupsPrintJob::Start(choice, "Chosen", error);
    ASSERT_TRUE(job) << error;
    std::vector<uint8_t> page(2550 * 3300 * 3, 255);
    ASSERT_TRUE(job->PrintPage(page.data(), 2550, 3300, false));
    ASSERT_TRUE(job->Finish());
    auto jobs = printer.WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].attributes["IPP_JOB_NAME"], "Chosen");
    EXPECT_EQ(jobs[0].attributes["IPP_COPIES"], "2");
}

}
}
