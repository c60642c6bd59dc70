// The RTF writer and the fill-in on arbitrary bytes: escaped text and the runs of a text with
// markup are ASCII whose groups all close and whose braces, outside groups the writer opens,
// are escaped; a document without "[" is filled in unchanged, and the fill-in never reads past
// the document. The first byte picks the pupil (or none) and whether sections are hidden; the
// rest is the text, and the document too.

#include "output/rtf/rtf_fill_in.h"
#include "output/rtf/rtf_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "rtf fill-in fuzz: %s\n", what);
        std::abort();
    }
}

// ASCII only, and the groups opened close in order; with `groups` false, none is opened.
static void CheckRtf(const std::string& rtf, const char* what, bool groups = true)
{
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        const auto c = static_cast<unsigned char>(rtf[i]);
        Check(c < 0x80, what);
        if (c == '\\') {
            ++i; // the escaped character or the control word's first letter
            continue;
        }
        if (c == '{' || c == '}')
            Check(groups, what);
        if (c == '{')
            ++depth;
        if (c == '}')
            Check(--depth >= 0, what);
    }
    Check(depth == 0, what);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t pick = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    qm::ClassData data0;
    data0.reportSetName = "Summer";
    qm::page::Part title;
    title.kind = qm::page::kTitlePart;
    title.subject = 10;
    title.text = "English";
    qm::page::Part report;
    report.kind = qm::page::kReportPart;
    report.subject = 10;
    qm::page::Part pre;
    pre.kind = qm::page::kPreTextPart;
    pre.subject = 10;
    pre.text = std::string(text);
    data0.layout.parts = { title, pre, report };
    qm::Pupil pupil;
    pupil.forename = "Ann";
    pupil.gender = pick % 3;
    data0.pupils = { pupil };
    qm::PupilReport sections;
    sections.sections.resize(1);
    sections.sections[0].text = std::string(text);
    data0.reports = { sections };
    if (pick & 0x10) {
        data0.subjectRule = 2;
        data0.otherSubjects = { 10 };
    }
    const qm::SchoolInfo school;
    const int who = (pick & 0x20) ? -1 : 0;

    const std::string escaped = qm::rtf::EscapeText(text);
    CheckRtf(escaped, "escaped text", false);
    const qm::MarkupContext context = qm::MakeMarkupContext(data0, school, who, -1, true);
    CheckRtf(qm::rtf::WriteRuns(text, context), "runs");
    CheckRtf("{" + qm::rtf::WriteReport(data0, school, who, true) + "}", "report");
    (void)qm::rtf::MatchKey(text);

    const qm::rtf::SubjectNames names = { { 10, "English" } };
    const std::string filled = qm::rtf::FillIn(text, data0, school, who, true, names);
    if (text.find('[') == std::string_view::npos || who < 0)
        Check(filled == text, "a document without placeholders changed");
    return 0;
}
