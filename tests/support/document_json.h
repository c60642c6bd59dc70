#pragma once
// A laid-out document written as JSON: every page's pieces and every box with its spans,
// zones and places, in a fixed order of members. The layout tool writes it, and the golden
// document tests compare it with the documents kept under tests/page/golden/.

#include "foundation/json.h"
#include "page/page_layout.h"

namespace qm::test {

[[nodiscard]] json::Value DocumentJson(const page::Document& document);

}
