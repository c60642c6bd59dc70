// Message boxes and questions: the test seam, zenity's arguments, the fall-back to standard
// error.

#include "platform/message_box.h"

#include "support/temp_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <sstream>

using qm::platform::AskQuestion;
using qm::platform::MessageIcon;
using qm::platform::ShowMessageBox;

namespace {

std::string ReadText(const std::filesystem::path& path)
{
    // A file that can't be opened reads as empty text, so a missing file shows up as a failed
    // comparison and not as an exception.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets environment variables for one test and puts them back afterwards.
class Environment {
public:
    void Set(const char* name, const std::string& value)
    {
        Keep(name);
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name)
    {
        Keep(name);
        unsetenv(name);
    }
    ~Environment()
    {
        for (const auto& [name, value] : m_kept) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    void Keep(const char* name)
    {
        // The value is copied into a string here because the text getenv points to may not survive
        // the setenv or unsetenv that follows. A variable that isn't set is kept as an empty
        // optional, which tells it apart from one set to an empty string.
        const char* value = std::getenv(name);
        m_kept.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_kept;
};

// The file holds three answers, the second ending in a carriage return and a line feed, and each
// question takes the next one. DISPLAY is set too, so the answers have to win over a display that
// seems to be there.
TEST(MessageBox, TestSeamAnswersQuestionsInOrderAndShowsNothing)
{
    qm::test::TempDir folder;
    std::ofstream(folder / "answers") << "yes\nno\r\nyes\n";
    Environment environment;
    environment.Set("QM_TEST_ANSWERS", (folder / "answers").string());
    environment.Set("DISPLAY", ":0");

    testing::internal::CaptureStderr();
    ShowMessageBox("Slatewise", "Something went wrong.");
    EXPECT_TRUE(AskQuestion("Slatewise", "Close the program?"));
    EXPECT_FALSE(AskQuestion("Slatewise", "Second?"));
    EXPECT_TRUE(AskQuestion("Slatewise", "Third?"));
    // No answers left: no.
    EXPECT_FALSE(AskQuestion("Slatewise", "Fourth?"));
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Slatewise: Something went wrong.\n"), std::string::npos);
    EXPECT_NE(shown.find("Slatewise: Fourth?\n"), std::string::npos);
}

class Zenity : public ::testing::Test {
public:
    void SetUp() override
    {
        bin = folder.Path() / "bin";
        std::filesystem::create_directories(bin);
        environment.Unset("QM_TEST_ANSWERS");
        environment.Set("DISPLAY", ":99");
        environment.Set("PATH", bin.string() + ":/usr/bin:/bin");
    }
    // A stand-in zenity that notes its arguments, one a line, and exits with `code`.
    void Install(int code)
    {
        // The temporary stream closes at the end of the statement, so the script is complete
        // before anything runs it. Each run truncates the arguments file, so Arguments() gives the
        // latest call only.
        std::ofstream(bin / "zenity") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                      << (folder / "arguments").string() << "\nexit " << code << "\n";
        std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
    }
    std::string Arguments() const { return ReadText(folder / "arguments"); }

    qm::test::TempDir folder;
    std::filesystem::path bin;
    Environment environment;
};

TEST_F(Zenity, BoxesAndQuestionsGoThroughZenity)
{
    Install(0);
    testing::internal::CaptureStderr();
    ShowMessageBox("Slatewise", "Line one\n\nA path C:\\data <b>stays</b>");
    // The one backslash sent is expected doubled, while the line feeds and the tags arrive
    // unchanged.
    EXPECT_EQ(Arguments(), "--error\n--no-markup\n--title=Slatewise\n--text=Line one\n\nA path C:\\\\data <b>stays</b>\n");
    ShowMessageBox("Slatewise", "Note", MessageIcon::Information);
    EXPECT_EQ(Arguments().rfind("--info\n", 0), 0u);
    EXPECT_TRUE(AskQuestion("Slatewise", "Go on?"));
    EXPECT_EQ(Arguments().rfind("--question\n", 0), 0u);
    // Exit code 1 with nothing on standard error is a plain no, not a failure to show the
    // question.
    Install(1);
    EXPECT_FALSE(AskQuestion("Slatewise", "Go on?"));
    // Shown by zenity, so nothing on standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Zenity, WithoutZenityOrADisplayTheTextGoesToStandardError)
{
    struct Case {
        const char* name;
        std::function<void(Zenity&)> set;
    } cases[] = {
        { "zenity fails to show", [](Zenity& t) { t.Install(255); } },
        { "no zenity", [](Zenity& t) { t.environment.Set("PATH", t.bin.string()); } },
        { "zenity can't open the display", [](Zenity& t) {
             // The exit code is the same 1 as for a no, but here it comes with a message on
             // standard error, and the text must fall back. The exact comparison below also means
             // that zenity's own warning mustn't appear in the output.
             std::ofstream(t.bin / "zenity") << "#!/bin/sh\necho '(zenity): Gtk-WARNING: cannot open display: :99' >&2\nexit 1\n";
             std::filesystem::permissions(t.bin / "zenity", std::filesystem::perms::owner_all);
         } },
        { "no display", [](Zenity& t) { t.Install(0); t.environment.Unset("DISPLAY"); t.environment.Unset("WAYLAND_DISPLAY"); } },
    };
    // The cases share one fixture, so a changed variable stays changed for those after it. The
    // case that unsets the displays therefore comes last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(bin / "zenity");
        c.set(*this);
        testing::internal::CaptureStderr();
        ShowMessageBox("Slatewise", "The user interface couldn't start.");
        EXPECT_FALSE(AskQuestion("Slatewise", "Close the program?"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Slatewise: The user interface couldn't start.\nSlatewise: Close the program?\n");
    }
}

}
