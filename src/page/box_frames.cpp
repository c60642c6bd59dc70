// Frames round the boxes of a framed subject, and, on screen, the markers and buttons beside
// report and grid boxes: the status marker, the assessment marker and the section's buttons.

#include "page/composer.h"

namespace qm::page {

void Composer::DrawBoxFrame(const Box& box, std::uint32_t lineColour, std::uint32_t fillColour, PieceSink& sink)
{
    // FIXME: frames are not drawn yet.
    (void)box;
    (void)lineColour;
    (void)fillColour;
    (void)sink;
}

float Composer::DrawStatusMarker(Box& box, PieceSink& sink)
{
    // FIXME: the status marker is not drawn yet.
    (void)sink;
    return box.y + 2;
}

void Composer::DrawVerticalText(PieceSink& sink, float centreX, float top, float height, std::string_view text)
{
    (void)sink;
    (void)centreX;
    (void)top;
    (void)height;
    (void)text;
}

void Composer::DrawMarginMarkers(Box& box, PieceSink& sink)
{
    // FIXME: the margin markers are not drawn yet.
    (void)box;
    (void)sink;
}

}
