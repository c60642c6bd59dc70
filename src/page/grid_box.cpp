// Grid sections on the page: a table of the configured columns and rows, its cells read from
// the pupil's grid text, with headings, lines, backgrounds, symbols and the zones of the cells
// a teacher can change by clicking them.

#include "page/composer.h"

namespace qm::page {

float Composer::LayOutGrid(Box& box, float left, float right, PieceSink* sink)
{
    // FIXME: grid sections are not laid out yet: they show one empty line.
    (void)left;
    (void)right;
    (void)sink;
    return box.lineHeight;
}

}
