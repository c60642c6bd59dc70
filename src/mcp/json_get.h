#pragma once
// The one way the AI-access server reads members of what an AI client sends: by exactly the
// name given, byte for byte, so "Method" is not "method". Pure logic.

#include "foundation/json.h"

#include <string_view>

namespace qm::json {

/// The member of the object `value` whose name has exactly these bytes; the shared null value
/// (Value::Null) when there is none or `value` isn't an object. Read only.
[[nodiscard]] const Value& Get(const Value& value, std::string_view key);

}
