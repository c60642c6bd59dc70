// The on-page section editor: a section's text edited where it stands on the report page,
// with caret stops made from the box's laid-out spans.

#include "app/app.h"
#include "page/page_layout.h"

#include <imgui.h>

namespace qm {

void App::DrawSectionEditor(int section, const std::vector<page::Span>& spans, const EditorBoxStart& start,
    const ImVec2& origin, float scale, const ImVec2& hoverMin, const ImVec2& hoverMax, bool interactive)
{
    // FIXME: the on-page editor isn't built yet.
    (void)section;
    (void)spans;
    (void)start;
    (void)origin;
    (void)scale;
    (void)hoverMin;
    (void)hoverMax;
    (void)interactive;
}

}
