// What page layout is given to lay out one pupil's report on the writing screen: the class's
// page style, the pupil's layout and sections, the markup contexts, and the switches of the
// view. The input points into the open class and the program object; it is made for one
// layout and dropped with the frame.

#include "app/app.h"
#include "page/open_class_layout.h"

namespace qm {

page::Input App::ReportInput(int pupil, bool uncutPages)
{
    page::Input input;
    const bool valid = pupil >= 0 && pupil < openClass.PupilCount();
    // A position that is no pupil has no layout: a document without pages.
    static const OpenLayout kNoLayout;
    const OpenLayout& layout = valid ? PupilLayout(openClass, pupil) : kNoLayout;
    input.style = &openClass.style;
    input.parts = &layout.parts;
    input.landscape = layout.landscape ? 1 : 0;
    if (valid && size_t(pupil) < openClass.reports.size())
        input.sections = &openClass.reports[size_t(pupil)].sections;
    input.context = MakeMarkupContext(openClass, school, pupil, -1, settings.surname_first);
    input.contextFor = [this, pupil](int section) {
        return MakeMarkupContext(openClass, school, pupil, section, settings.surname_first);
    };
    input.onScreen = true;
    input.aiAllowed = AiLevelAllows(1);
    input.sideIcons = true;
    input.autoPageBreaks = settings.page_breaks && !uncutPages;
    input.readOnly = openClass.past;
    // The class's visibility record, refreshed for each input that points to it.
    reportVisibility.subjects = openClass.otherSubjects;
    reportVisibility.rule = openClass.subjectRule;
    reportVisibility.user = openClass.userId;
    input.visibility = &reportVisibility;
    // The pupil's own teacher sees every section; anyone else as the class's rule says.
    input.visibilityMode = SectionAccessMode(openClass, pupil);
    input.wordCount = settings.word_count;
    input.namesAndPronouns = settings.pronouns;
    input.attainment = settings.assessment_margin;
    input.spelling = settings.spelling;
    input.alternatives = settings.quick_replace;
    input.dictionary = &dictionary;
    input.ownWords = &ownWords;
    input.translations = &titles;
    input.placeholder = "demo";
    return input;
}

}
