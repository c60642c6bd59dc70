#pragma once
// Pupils' reports of the demonstration school ready for page layout, as printing lays them
// out: the class's style, each pupil's layout and sections and the markup context of each
// section. Header-only, so that the layout tool and the benchmarks share it.

#include "page/open_class_layout.h"
#include "page/page_layout.h"
#include "school/demo_school.h"
#include "text/markup_context.h"

namespace qm::test {

class DemoReports {
public:
    DemoReports()
        : school(demo::MakeSchool())
        , data(demo::MakeClassData())
    {
    }

    int Count() const { return data.PupilCount(); }

    /// The input of one pupil's printed report; it points into this object.
    page::Input InputFor(int pupil, bool autoPageBreaks = true) const
    {
        const OpenLayout& layout = PupilLayout(data, pupil);
        page::Input input;
        input.style = &data.style;
        input.parts = &layout.parts;
        input.landscape = layout.landscape ? 1 : 0;
        input.sections = &data.reports[pupil].sections;
        input.context = MakeMarkupContext(data, school, pupil, -1, false);
        input.contextFor = [this, pupil](int section) { return MakeMarkupContext(data, school, pupil, section, false); };
        input.onScreen = false;
        input.autoPageBreaks = autoPageBreaks;
        return input;
    }

    SchoolInfo school;
    ClassData data;
};

}
