// The demonstration school's reports laid out with the installed fonts: every pupil's report
// gives pages whose pieces belong to boxes of their own page and lie on the paper, and whose
// written text is kept for editing.
#include "page/page_layout.h"

#include "page/font_library.h"
#include "school/demo_school.h"
#include "text/markup_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace qm;

// One font library serves the whole class, so the reports are laid out one after another with
// shared fonts. A failed ASSERT ends the test at that pupil, while a failed EXPECT lets the
// remaining checks run.
TEST(DemonstrationReports, LayOutOnTheirPages)
{
    SchoolInfo school = demo::MakeSchool();
    ClassData data = demo::MakeClassData();
    // With no pupils the loop below would not run and the test would pass having checked nothing.
    ASSERT_GT(data.PupilCount(), 0);
    render::FontLibrary fonts;
    for (int pupil = 0; pupil < data.PupilCount(); ++pupil) {
        const PupilReport& report = data.reports[static_cast<size_t>(pupil)];
        // An index outside otherLayouts means the class's main layout: with two other layouts, 0
        // and 1 pick one of them, and -1 or 2 gives data.layout.
        const OpenLayout& layout = report.layoutIndex >= 0 && report.layoutIndex < int(data.otherLayouts.size())
            ? data.otherLayouts[static_cast<size_t>(report.layoutIndex)]
            : data.layout;
        page::Input input;
        // The input holds pointers to the style, parts and sections, so their owners must outlive
        // the LayOut call.
        input.style = &data.style;
        input.parts = &layout.parts;
        input.landscape = layout.landscape ? 1 : 0;
        input.sections = &report.sections;
        input.context = MakeMarkupContext(data, school, pupil, -1, true);
        // Captures the loop's pupil by reference, so it must not be called after this round ends.
        input.contextFor = [&](int section) { return MakeMarkupContext(data, school, pupil, section, true); };
        input.onScreen = false;
        page::Document document = page::LayOut(input, fonts);
        ASSERT_FALSE(document.pages.empty()) << pupil;
        size_t written = 0;
        for (const page::Page& page : document.pages) {
            // A page may be taller than the document's height, so the bottom edge below is checked
            // against the page's own height.
            EXPECT_GE(page.height, document.height);
            for (const page::Piece& piece : page.pieces) {
                ASSERT_GE(piece.box, 0);
                EXPECT_TRUE(std::find(page.boxes.begin(), page.boxes.end(), piece.box) != page.boxes.end());
                if (piece.kind != page::kTextPiece)
                    continue;
                EXPECT_GE(piece.x, 0) << piece.text;
                EXPECT_LE(piece.x + piece.a, document.width) << piece.text;
                EXPECT_GE(piece.y, 0) << piece.text;
                EXPECT_LE(piece.y + piece.b, page.height) << piece.text;
                EXPECT_GT(piece.scale, 0);
                EXPECT_GE(piece.font, 0);
            }
        }
        for (const page::Box& box : document.boxes) {
            // The range test must come first, since box.section indexes report.sections below.
            if (box.kind != page::kReportPart || box.section < 0 || box.section >= int(report.sections.size()))
                continue;
            // Empty text and text of only spaces and line breaks both give npos and are skipped; a
            // lone tab counts as written.
            if (report.sections[static_cast<size_t>(box.section)].text.find_first_not_of(" \r\n") == std::string::npos)
                continue;
            EXPECT_FALSE(box.spans.empty()) << "section " << box.section;
            EXPECT_GT(box.words, 0) << "section " << box.section;
            ++written;
        }
        // Catches a report whose boxes were all skipped above, which would otherwise pass
        // unchecked.
        EXPECT_GT(written, 0u) << pupil;
    }
}

}
