// The open class's layout accessors: a pupil's layout, matching sections, who may see a
// subject's sections, what a section box shows, and which picture a reference means.
#include "page/open_class_layout.h"

#include "writing/report_pictures.h"
#include "support/layout_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm;

constexpr std::int32_t kEnglish = 1;
constexpr std::int32_t kMaths = 2;
constexpr std::int32_t kTeacher = 40; // the pupils' own teacher
constexpr std::int32_t kOther = 41;   // another teacher, who doesn't teach English

using test::MakePart;

SectionSpec Spec(std::int32_t subject, bool grid)
{
    SectionSpec spec;
    spec.subject = subject;
    spec.grid = grid;
    return spec;
}

// Class layout: English report, Maths report, English grid, a report of no subject. Pupil 1
// uses another layout: Maths report, English grid, English report. Pupil 2 has a layout
// position that isn't one.
ClassData MakeClass()
{
    ClassData data;
    data.layout.parts = { MakePart(page::kPageHeaderPart), MakePart(page::kTitlePart, kEnglish),
        MakePart(page::kReportPart, kEnglish, "English start"), MakePart(page::kTitlePart, kMaths),
        MakePart(page::kReportPart, kMaths), MakePart(page::kGridPart, kEnglish, "a\tb"),
        MakePart(page::kReportPart, 0, "Notes"), MakePart(page::kPageFooterPart) };
    data.layout.sections = { Spec(kEnglish, false), Spec(kMaths, false), Spec(kEnglish, true), Spec(0, false) };

    OpenLayout other;
    other.parts = { MakePart(page::kTitlePart, kMaths), MakePart(page::kReportPart, kMaths),
        MakePart(page::kGridPart, kEnglish, "x\ty"), MakePart(page::kReportPart, kEnglish, "Other start") };
    other.sections = { Spec(kMaths, false), Spec(kEnglish, true), Spec(kEnglish, false) };
    data.otherLayouts.push_back(other);
    data.otherLayouts.push_back(OpenLayout {}); // a layout with neither parts nor sections

    data.pupils.resize(4);
    data.reports.resize(4);
    for (Pupil& pupil : data.pupils)
        pupil.teacher = kTeacher;
    data.reports[0].layoutIndex = -1;
    data.reports[1].layoutIndex = 0;
    data.reports[2].layoutIndex = 7;
    data.reports[3].layoutIndex = 1;
    data.reports[0].sections.resize(4);
    data.reports[1].sections.resize(3);
    data.userId = kOther;
    data.otherSubjects = { kEnglish };
    data.subjectRule = 2;
    return data;
}

TEST(OpenClassLayout, PupilLayouts)
{
    const ClassData data = MakeClass();
    EXPECT_EQ(&PupilLayout(data, 0), &data.layout);
    EXPECT_EQ(&PupilLayout(data, 1), &data.otherLayouts[0]);
    EXPECT_EQ(&PupilLayout(data, 2), &data.layout); // no such layout
    EXPECT_EQ(&PupilLayout(data, 3), &data.otherLayouts[1]);
    EXPECT_EQ(&PupilLayout(data, -1), &data.layout);
    EXPECT_EQ(&PupilLayout(data, 4), &data.layout);

    EXPECT_TRUE(IsTextBoxKind(page::kReportPart));
    EXPECT_TRUE(IsTextBoxKind(page::kGridPart));
    for (std::int32_t kind : { 0, 1, 2, 5, 9, 10, 11, 14, 17, -1, 99 })
        EXPECT_FALSE(IsTextBoxKind(kind)) << kind;
}

TEST(OpenClassLayout, MatchingSections)
{
    const ClassData data = MakeClass();
    struct Case {
        int pupil;
        int classSection;
        int match;
    } const cases[] = {
        { 0, 0, 0 }, { 0, 3, 3 }, // the class's own layout: the same position
        { -1, 2, 2 }, { 9, 1, 1 }, // no such pupil: the class's layout
        { 0, -1, -1 }, { 0, 4, -1 }, { -1, 4, -1 }, // no such class section
        { 1, 0, 2 },  // English report: the report, not the English grid before it
        { 1, 2, 1 },  // English grid
        { 1, 1, 0 },  // Maths
        { 1, 3, -1 }, // subject 0 matches nothing
        { 3, 0, -1 }, // a layout without sections
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchSectionIndex(data, c.pupil, c.classSection), c.match) << c.pupil << "/" << c.classSection;
}

TEST(OpenClassLayout, Grids)
{
    const ClassData data = MakeClass();
    EXPECT_FALSE(SectionIsGrid(data, 0, 0));
    EXPECT_TRUE(SectionIsGrid(data, 0, 2));
    EXPECT_TRUE(SectionIsGrid(data, 1, 1));
    EXPECT_FALSE(SectionIsGrid(data, 1, 2));
    EXPECT_FALSE(SectionIsGrid(data, 0, -1));
    EXPECT_FALSE(SectionIsGrid(data, 0, 4));
    EXPECT_FALSE(SectionIsGrid(data, 3, 0));
    EXPECT_TRUE(SectionIsGrid(data, -1, 2)); // the class's layout
}

TEST(OpenClassLayout, WhoSeesWhichSections)
{
    ClassData data = MakeClass();
    // Another teacher: English sections hidden, Maths and no-subject sections not.
    EXPECT_EQ(SectionAccessMode(data, 0), 2);
    const bool hiddenClass[] = { true, false, true, false };
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(IsSectionHidden(data, 0, s), hiddenClass[s]) << s;
    EXPECT_FALSE(IsSectionHidden(data, 0, 4));
    EXPECT_FALSE(IsSectionHidden(data, 0, -1));
    // The other layout has a Maths title only: its English grid and report are hidden by
    // their own subject, not left visible under the Maths title.
    const bool hiddenOther[] = { false, true, true };
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(IsSectionHidden(data, 1, s), hiddenOther[s]) << s;

    // The pupils' own teacher sees everything.
    data.userId = kTeacher;
    EXPECT_EQ(SectionAccessMode(data, 0), 0);
    for (int s = 0; s < 4; ++s)
        EXPECT_FALSE(IsSectionHidden(data, 0, s)) << s;

    // Nobody signed in is never taken for a pupil's teacher, even of a pupil without one.
    data.userId = 0;
    data.pupils[0].teacher = 0;
    EXPECT_EQ(SectionAccessMode(data, 0), 2);
    EXPECT_TRUE(IsSectionHidden(data, 0, 0));
    EXPECT_EQ(SectionAccessMode(data, -1), 2);
    EXPECT_FALSE(IsSectionHidden(data, -1, 1));

    // Rule 0 or an empty restricted list hide nothing.
    data.userId = kOther;
    data.subjectRule = 0;
    EXPECT_EQ(SectionAccessMode(data, 0), 0);
    EXPECT_FALSE(IsSectionHidden(data, 0, 0));
    data.subjectRule = 1;
    EXPECT_EQ(SectionAccessMode(data, 0), 1);
    EXPECT_TRUE(IsSectionHidden(data, 0, 0));
    data.otherSubjects.clear();
    EXPECT_FALSE(IsSectionHidden(data, 0, 0));
}

TEST(OpenClassLayout, TitlesAndOwnSubjects)
{
    // Title English, report, title Maths, report: only the first is hidden.
    ClassData data = MakeClass();
    data.layout.parts = { MakePart(page::kTitlePart, kEnglish), MakePart(page::kReportPart, kEnglish),
        MakePart(page::kTitlePart, kMaths), MakePart(page::kReportPart, kMaths) };
    EXPECT_TRUE(IsSectionHidden(data, 0, 0));
    EXPECT_FALSE(IsSectionHidden(data, 0, 1));

    // An English report with no title before it (a subject whose name gives no title, or an
    // advanced layout without titles) is hidden all the same.
    data.layout.parts = { MakePart(page::kPageHeaderPart), MakePart(page::kReportPart, kEnglish),
        MakePart(page::kGridPart, kEnglish), MakePart(page::kReportPart, kMaths) };
    EXPECT_TRUE(IsSectionHidden(data, 0, 0));
    EXPECT_TRUE(IsSectionHidden(data, 0, 1));
    EXPECT_FALSE(IsSectionHidden(data, 0, 2));

    // A Maths report under an English title is decided by its own subject; a report of no
    // subject follows the title before it.
    data.layout.parts = { MakePart(page::kTitlePart, kEnglish), MakePart(page::kReportPart, kMaths),
        MakePart(page::kReportPart, 0), MakePart(page::kTitlePart, kMaths), MakePart(page::kReportPart, 0) };
    EXPECT_FALSE(IsSectionHidden(data, 0, 0));
    EXPECT_TRUE(IsSectionHidden(data, 0, 1));
    EXPECT_FALSE(IsSectionHidden(data, 0, 2));
}

TEST(OpenClassLayout, SectionBoxTexts)
{
    ClassData data = MakeClass();
    data.reports[0].sections[0].text = "Written.";
    data.reports[0].sections[1].text = " \t\r\n ";
    data.reports[0].sections[2].text = "\xc2\xa0"; // a no-break space is text
    struct Case {
        int pupil;
        int section;
        const char* text;
    } const cases[] = {
        { 0, 0, "Written." },
        { 0, 1, "" },        // blank, and the Maths report starts empty
        { 0, 2, "\xc2\xa0" },
        { 0, 3, "Notes" },   // the layout's starting text
        { 0, 4, "" },
        { 0, -1, "" },
        { 1, 1, "x\ty" },
        { 1, 2, "Other start" },
        { -1, 0, "" },
        { 4, 0, "" },
        { 2, 0, "English start" }, // no sections of its own, the class's layout
        { 3, 0, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SectionBoxText(data, c.pupil, c.section), c.text) << c.pupil << "/" << c.section;
    data.reports[0].sections[1].text = " \t\r\n ";
    data.layout.parts[4].text = "Maths start";
    EXPECT_EQ(SectionBoxText(data, 0, 1), "Maths start");
}

TEST(OpenClassLayout, PictureReferences)
{
    ClassData data;
    data.logo = 11;
    data.headSignature = 12;
    data.deputySignature = 13;
    data.classPhoto = 14;
    data.teacherSignatures = { 21, 22 };
    data.pictureIds = { { "crest", 31 }, { "sports day", 32 } };
    const ReportPictures pictures = MakeReportPictures(data);

    Pupil pupil;
    pupil.image = 41;
    Pupil own = pupil;
    own.hasOwnClass = true;
    own.classPhoto = 51;
    own.teacherSignatures = { 61 };
    Pupil ownEmpty = pupil;
    ownEmpty.hasOwnClass = true;

    struct Case {
        const char* reference;
        const Pupil* pupil;
        std::int32_t id;
    } const cases[] = {
        { "logo", nullptr, 11 },
        { "portrait", &pupil, 41 },
        { "portrait", nullptr, 0 },
        { "signature:head", nullptr, 12 },
        { "signature:deputy", &pupil, 13 },
        { "signature:teacher", nullptr, 21 },
        { "signature:teacher", &pupil, 21 },
        { "signature:teacher", &own, 61 },
        { "signature:teacher", &ownEmpty, 0 },
        { "signature:teacher:1", &pupil, 22 },
        { "signature:teacher:2", &pupil, 0 },
        { "signature:teacher:-1", &pupil, 0 },
        { "signature:teacher:x", &pupil, 21 }, // not a number reads 0
        { "signature:teacher:99999999999999999999", &pupil, 0 },
        { "signature:teacher:1", &own, 0 },
        { "classphoto", &pupil, 14 },
        { "classphoto", &own, 51 },
        { "classphoto", &ownEmpty, 0 },
        { "image:crest", nullptr, 31 },
        { "image:sports day", nullptr, 32 },
        { "image:Crest", nullptr, 0 },
        { "image:", nullptr, 0 },
        { "Logo", nullptr, 0 },
        { "logo ", nullptr, 0 },
        { "", nullptr, 0 },
        { "signature", nullptr, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(render::PictureIndex(pictures, c.reference, c.pupil), c.id) << c.reference;
}

}
