// Section markup on arbitrary bytes: parsing never fails, every run lies inside the text in
// source order, plain runs are their own source bytes, tag runs start at a bracket, and the
// plain text and word count agree with the runs. The first byte picks the pupil (one of
// each pronoun kind, an out-of-range kind, or none) and the name order; the rest is the text.

#include "text/markup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "markup fuzz: %s\n", what);
        std::abort();
    }
}

static qm::Pupil MakePupil(const char* forename, const char* knownAs, const char* surname, int gender)
{
    qm::Pupil pupil;
    pupil.forename = forename;
    pupil.knownAs = knownAs;
    pupil.surname = surname;
    pupil.gender = gender;
    pupil.upn = "A123";
    pupil.dob = "2015-09-14";
    return pupil;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qm::Pupil pupils[] = { MakePupil("Kit", "", "Hale", 0), MakePupil("Jess", "Jessie", "Ray", 1),
        MakePupil("Sam", "", "", 2), MakePupil("", "", "", 9) };
    if (size == 0)
        return 0;
    const unsigned choice = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    qm::MarkupContext context;
    context.pupil = (choice & 7) < 4 ? &pupils[choice & 7] : nullptr;
    context.surnameFirst = (choice & 8) != 0;
    context.sessions = (choice & 16) != 0;
    context.subject = "Science";
    context.school = "[b]Oak[/b]field";
    context.teachers = { "A", "B" };
    context.date = "2024-03-01";
    context.attendance[0] = 180;
    context.attendance[1] = 4;
    context.attendance[2] = 6;
    context.attendance[3] = (choice & 32) ? 190 : 0;

    qm::markup::RunList list(context);
    list.Parse(text);
    std::uint64_t previousEnd = 0;
    std::string joined;
    for (const qm::markup::Run& run : list.runs) {
        Check(run.sourceStart < run.sourceEnd, "a run comes from at least one byte");
        Check(run.sourceEnd <= text.size(), "a run ends inside the text");
        Check(run.sourceStart >= previousEnd, "runs are in source order and don't overlap");
        previousEnd = run.sourceEnd;
        std::string_view source = text.substr(run.sourceStart, run.sourceEnd - run.sourceStart);
        if (run.lineBreak) {
            Check(source == "\n" && run.text.empty() && !run.fromTag, "a line break is one line feed");
        } else if (!run.fromTag) {
            Check(run.text == source, "plain text is its source");
            Check(run.kind == 0 && run.pupilWord == 0, "plain text is neither an object nor a pupil word");
        } else {
            Check(source.front() == '[', "a tag run starts at its bracket");
            Check(run.kind <= qm::markup::KindGrid, "a known kind");
            if (run.kind != qm::markup::KindRaw)
                Check(source.back() == ']', "a tag run ends at its bracket");
            if (run.kind != qm::markup::KindText && run.kind != qm::markup::KindRaw)
                Check(run.text.empty(), "objects carry no text");
        }
        joined += run.lineBreak ? std::string_view("\n") : std::string_view(run.text);
    }
    Check(qm::markup::ExpandText(text, context) == joined, "the plain text is the runs' text");
    int words = qm::markup::CountWords(list.runs);
    Check(words >= 0 && size_t(words) <= joined.size(), "no more words than bytes");
    return 0;
}
