// The layout cache lays a report out again exactly when something its layout reads has changed:
// each change below gives a new layout equal to a fresh one, and a call with nothing changed
// gives the kept document without laying out.
#include "page/layout_cache.h"

#include "support/fixed_metrics.h"
#include "support/layout_parts.h"
#include "text/markup_context.h"
#include "text/spell_checker.h"
#include "text/translations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qm::page;
using qm::test::FixedMetrics;
using qm::test::MakePart;

// Everything an input points to, as the writing screen keeps it between frames.
struct Report {
    Style style;
    std::vector<Part> parts { MakePart(kPageHeaderPart), MakePart(kTitlePart, 0, "English"), MakePart(kReportPart),
        MakePart(kGradesPart), MakePart(kPageFooterPart, 0, "[forename] [pageno]") };
    // One section has to exist, because the constructor and many of the changes write to
    // sections[0].
    std::vector<qm::Section> sections { qm::Section {} };
    qm::Pupil pupil;
    // "writes" is left out on purpose, so that adding it to the teacher's own words changes which
    // words of the section are known.
    qm::spell::WordSet dictionary { "reads", "well" };
    qm::spell::WordSet ownWords;
    qm::Translations titles;
    SectionVisibility visibility;
    std::string subject = "English";

    Report()
    {
        // The text has a name, a picture and a date to fill in. [logo] goes with the picture
        // called "logo" that the first test puts into its metrics.
        sections[0].text = "[forename] reads well [logo] and writes on [date]";
        pupil.forename = "Ann";
        pupil.surname = "Lee";
        // The change to the school's grades edits this entry, so the list can't be empty.
        style.grades.push_back({ true, "Effort", "Poor,Fair,Good" });
    }

    // The input mostly holds pointers into this Report, so the Report must outlive it and stay
    // where it is in memory. In return, later edits to the Report are seen through the same input
    // without making it again.
    Input MakeInput()
    {
        Input input;
        input.style = &style;
        input.parts = &parts;
        input.sections = &sections;
        input.context.pupil = &pupil;
        // Captures the Report and reads the subject when called, not when the input is made.
        // Setting subject to "Welsh" leaves all the pointers as they were, so the cache can only
        // notice it by asking for the context again.
        input.contextFor = [this](int) {
            qm::MarkupContext context;
            context.pupil = &pupil;
            context.subject = subject;
            return context;
        };
        input.dictionary = &dictionary;
        input.ownWords = &ownWords;
        input.translations = &titles;
        input.visibility = &visibility;
        return input;
    }
};

// The pieces of every page, as drawn.
std::string Drawn(const Document& document)
{
    // Turning a document into text gives one value to compare and print. It is also a copy, so it
    // stays as it was when the cache lays out again.
    std::string drawn;
    for (const Page& page : document.pages) {
        drawn += "page " + std::to_string(page.number) + "\n";
        for (const Piece& piece : page.pieces) {
            // Kind, position, both sizes, colour and text all go in, so two documents that differ
            // in just one of these for any piece give different strings.
            drawn += std::to_string(piece.kind) + " " + std::to_string(piece.x) + "," + std::to_string(piece.y) + " "
                + std::to_string(piece.a) + "x" + std::to_string(piece.b) + " " + std::to_string(piece.colour) + " "
                + piece.text + "\n";
        }
    }
    return drawn;
}

// Each change goes through four calls, after which the count of layouts must be 1, 1, 2 and 2:
// first layout, nothing changed, changed, nothing changed again.
TEST(LayoutCache, LaysOutAgainExactlyWhenWhatTheLayoutReadsChanges)
{
    struct Change {
        const char* name;
        // Gets the report, the input and the metrics, because a change can lie in any of them.
        std::function<void(Report&, Input&, FixedMetrics&)> make;
    };
    // The edits to the report are made in place, so the input's pointers stay equal before and
    // after. A cache that compared only the pointers would miss these changes.
    const Change changes[] = {
        { "a section's text", [](Report& r, Input&, FixedMetrics&) { r.sections[0].text += " more"; } },
        { "a section's state", [](Report& r, Input&, FixedMetrics&) { r.sections[0].state = qm::kFinished; } },
        { "a section's grades", [](Report& r, Input&, FixedMetrics&) { r.sections[0].grade = "2"; } },
        { "a section's text size", [](Report& r, Input&, FixedMetrics&) { r.sections[0].scaler = "40"; } },
        { "a section's assessment", [](Report& r, Input&, FixedMetrics&) { r.sections[0].assessment = 1; } },
        { "a section's result", [](Report& r, Input&, FixedMetrics&) { r.sections[0].assessText = "EXS"; } },
        { "a margin of the style", [](Report& r, Input&, FixedMetrics&) { r.style.left += 50; } },
        { "a font of the style", [](Report& r, Input&, FixedMetrics&) { r.style.fonts[kReportFont].size = 14; } },
        { "the school's grades", [](Report& r, Input&, FixedMetrics&) { r.style.grades[0].values = "Low,High"; } },
        { "a part of the layout", [](Report& r, Input&, FixedMetrics&) { r.parts[1].text = "Maths"; } },
        { "the pupil's name", [](Report& r, Input&, FixedMetrics&) { r.pupil.forename = "Bea"; } },
        { "a section's context", [](Report& r, Input&, FixedMetrics&) { r.subject = "Welsh"; } },
        { "a switch of the view", [](Report&, Input& input, FixedMetrics&) { input.spelling = !input.spelling; } },
        { "landscape", [](Report&, Input& input, FixedMetrics&) { input.landscape = 1; } },
        { "the placeholder", [](Report&, Input& input, FixedMetrics&) { input.placeholder = "demo"; } },
        { "the teacher's own words", [](Report& r, Input&, FixedMetrics&) { r.ownWords.insert("writes"); } },
        { "the translations", [](Report& r, Input&, FixedMetrics&) { r.titles.Load("English=Saesneg\n"); } },
        { "the visibility record", [](Report& r, Input&, FixedMetrics&) { r.visibility.rule = 2; } },
        { "a picture's size", [](Report&, Input&, FixedMetrics& m) { m.pictures["logo"] = { 300, 200 }; } },
    };
    for (const Change& change : changes) {
        // Everything is made anew for each change, so changes don't add up and the count starts
        // from nothing.
        Report report;
        FixedMetrics metrics;
        // Set before the first layout, so the change of the picture goes from one known size, 100
        // by 50, to another, 300 by 200.
        metrics.pictures["logo"] = { 100, 50 };
        Input input = report.MakeInput();
        LayoutCache cache;
        std::string first = Drawn(cache.LayOut(input, metrics));
        EXPECT_EQ(cache.Layouts(), 1u) << change.name;
        EXPECT_EQ(Drawn(cache.LayOut(input, metrics)), first) << change.name;
        EXPECT_EQ(cache.Layouts(), 1u) << change.name << ": laid out again with nothing changed";

        change.make(report, input, metrics);
        std::string changed = Drawn(cache.LayOut(input, metrics));
        // The count is what proves a new layout. The drawing isn't required to differ from the
        // first, since a change in what the layout reads need not show on the page.
        EXPECT_EQ(cache.Layouts(), 2u) << change.name << ": not laid out again";
        // The free LayOut works without the cache, so it gives the reference and doesn't move the
        // cache's count.
        EXPECT_EQ(changed, Drawn(LayOut(input, metrics))) << change.name;
        (void)cache.LayOut(input, metrics);
        EXPECT_EQ(cache.Layouts(), 2u) << change.name << ": laid out again after the change";
    }
}

// Another metrics object (the output job's own fonts) or no style at all is another layout.
TEST(LayoutCache, AnotherMetricsOrNoStyleIsLaidOutAfresh)
{
    Report report;
    // Both metrics are made alike, so the second layout below can only come from their being two
    // objects.
    FixedMetrics screen;
    FixedMetrics paper;
    Input input = report.MakeInput();
    LayoutCache cache;
    (void)cache.LayOut(input, screen);
    (void)cache.LayOut(input, paper);
    EXPECT_EQ(cache.Layouts(), 2u);
    input.style = nullptr;
    // Without a style the document has no pages, yet the call still counts as a layout, the third.
    EXPECT_TRUE(cache.LayOut(input, paper).pages.empty());
    EXPECT_EQ(cache.Layouts(), 3u);
    // Input and metrics are the same as in the call before, so the fourth layout is due to Clear
    // alone.
    cache.Clear();
    (void)cache.LayOut(input, paper);
    EXPECT_EQ(cache.Layouts(), 4u);
}

}
