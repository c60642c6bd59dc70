// Custom surfaces: a box whose text is a small drawing language, one command a line (pictures,
// frames, circles, boxes, texts and text boxes placed by coordinates), drawn for the pupil.

#include "page/composer.h"

namespace qm::page {

void Composer::LayOutCustomSurface(Box& box, PieceSink* sink)
{
    // FIXME: custom surfaces draw nothing yet.
    (void)box;
    (void)sink;
}

}
