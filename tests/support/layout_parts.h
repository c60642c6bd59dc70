#pragma once
// Layout parts made in one line, for tests that build a layout by hand.

#include "page/page_part.h"

#include <cstdint>
#include <string>
#include <utility>

namespace qm::test {

/// A part of `kind` for `subject` with `text`.
inline page::Part MakePart(std::int32_t kind, std::int32_t subject = 0, std::string text = {})
{
    page::Part part;
    part.kind = kind;
    part.subject = subject;
    part.text = std::move(text);
    return part;
}

}
