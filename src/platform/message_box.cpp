#include "platform/message_box.h"

#include "platform/folders.h"
#include "platform/process.h"
#include "platform/test_answers.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qm::platform {

namespace {

// How long a box may stay open before it counts as closed; a person reading it takes seconds,
// a box left alone on another desktop must not hold the program for ever.
constexpr int kMessageBoxTimeoutMs = 30 * 60 * 1000;

void WriteToStandardError(std::string_view caption, std::string_view text)
{
    std::fprintf(stderr, "%.*s: %.*s\n", (int)caption.size(), caption.data(), (int)text.size(), text.data());
    std::fflush(stderr);
}

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && x11[0]) || (wayland && wayland[0]);
}

// zenity reads backslash escapes in its text; ours are meant as they stand.
std::string EscapeBackslashes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Runs zenity with `kind` ("--error", "--question", ...); its exit code, or -1 when there is no
// zenity or no display, or it couldn't run.
int RunZenity(const char* kind, std::string_view caption, std::string_view text)
{
    if (!HasDisplay())
        return -1;
    std::filesystem::path zenity = FindOnPath("zenity");
    if (zenity.empty())
        return -1;
    std::vector<std::string> arguments = {
        kind,
        "--no-markup",
        "--title=" + std::string(caption),
        "--text=" + EscapeBackslashes(text),
    };
    std::string output;
    std::string error;
    int code = RunProgram(zenity, arguments, output, error, kMessageBoxTimeoutMs);
    // A display it can't open also ends zenity with 1, the code of a box closed unanswered.
    if (output.find("cannot open display") != std::string::npos)
        return -1;
    // 0 and 1 are the person's answers (OK or yes, and cancel, no or closed); 5 is zenity's
    // own time-out. Anything else means it couldn't show the box.
    return code == 0 || code == 1 || code == 5 ? code : -1;
}

}

void ShowMessageBox(std::string_view caption, std::string_view text, MessageIcon icon)
{
    // Boxes only tell; they take no answer from the seam's file.
    if (TestAnswersOn()) {
        WriteToStandardError(caption, text);
        return;
    }
    const char* kind = icon == MessageIcon::Error ? "--error" : icon == MessageIcon::Warning ? "--warning" : "--info";
    if (RunZenity(kind, caption, text) < 0)
        WriteToStandardError(caption, text);
}

bool AskQuestion(std::string_view caption, std::string_view text)
{
    if (TestAnswersOn()) {
        WriteToStandardError(caption, text);
        std::string answer;
        return NextTestAnswer(answer) && answer == "yes";
    }
    int code = RunZenity("--question", caption, text);
    if (code < 0) {
        // Nobody can be asked: say what would have been asked, and take the safe answer.
        WriteToStandardError(caption, text);
        return false;
    }
    return code == 0;
}

}
