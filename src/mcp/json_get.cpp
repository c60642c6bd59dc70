// Exact member lookup for the AI-access server.

#include "mcp/json_get.h"

namespace qm::json {

const Value& Get(const Value& value, std::string_view key)
{
    if (value.kind != KindObject)
        return Value::Null();
    const Value* member = value.FindExact(key);
    return member ? *member : Value::Null();
}

}
