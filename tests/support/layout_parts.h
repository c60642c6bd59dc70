#pragma once
// Layout parts, and the school's subjects they name, made in one line, for tests that build a
// layout by hand.

#include "page/page_part.h"
#include "school/school_records.h"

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

/// The school's subject `id` named `name`, whose statements are in the bank `bank`.
inline legacy::Subject MakeSubject(std::int32_t id, const std::string& name, const std::string& bank)
{
    legacy::Subject subject;
    subject.id = id;
    subject.name = name;
    subject.bank = bank;
    return subject;
}

}
