// Tutorial run texts as hostile bytes: read as a run and as a key chord. Whatever comes, a
// refused run has a message; an accepted one has events, each from a line of the text, and what
// it writes reads back as the same run text; a file name made from the bytes is never empty and
// holds none of the characters file names can't.
#include "tutorial/tutorial_run.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "tutorial run fuzz: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qm::TutorialRun run;
    std::string error;
    if (!qm::ParseTutorialRun(text, run, error)) {
        Check(!error.empty(), "a refusal without a message");
    } else {
        Check(error.empty(), "an error with a good run");
        Check(!run.events.empty(), "a good run without events");
        for (const qm::TutorialEvent& event : run.events)
            Check(event.line >= 1, "an event without its line");
        Check(run.speed >= 0.5 && run.speed <= 2, "a speed out of its range");
        const std::string written = qm::WriteTutorialRun(run);
        qm::TutorialRun again;
        std::string againError;
        Check(qm::ParseTutorialRun(written, again, againError), "what was written doesn't read back");
        Check(qm::WriteTutorialRun(again) == written, "what was written reads back otherwise");
    }
    qm::KeyChord chord;
    if (qm::ParseKeyChord(text, chord))
        Check(!chord.key.empty(), "a chord without a key");
    const std::string name = qm::TutorialFileName(text);
    Check(!name.empty(), "an empty file name");
    for (char c : name)
        Check(static_cast<unsigned char>(c) >= 32 && std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos,
            "a character file names can't hold");
    Check(name.back() != ' ' && name.back() != '.', "a file name ending in a blank or full stop");
    return 0;
}
