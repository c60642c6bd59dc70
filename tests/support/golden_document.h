#pragma once
// Golden documents: a laid-out document compared, as JSON, with the one kept in
// tests/page/golden/<name>.json. Run with QM_UPDATE_GOLDEN=1 to write the kept documents
// afresh (then read the difference before committing it). On a mismatch the document as laid
// out is left in build/test/golden-actual/<name>.json and the first differing line is shown.

#include "page/page_layout.h"

#include <string>

namespace qm::test {

void ExpectMatchesGolden(const page::Document& document, const std::string& name);

}
