// Reads any bytes as JSON. Whatever the reader accepts must be written (compact and indented)
// as text that reads back to the same value; whatever it refuses must still leave a value that
// the writers and lookups handle.
#include "foundation/json.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using qm::json::Value;

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "json fuzz: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Value value;
    std::string error;
    size_t position = 0;
    bool ok = qm::json::Parse(text, value, &error, &position);
    Check(ok == error.empty(), "an error text comes with every failure and only then");
    Check(position <= size, "the position lies inside the text");

    std::string compact = Value::Dump(value);
    std::string pretty;
    Value::WritePretty(pretty, value, 0);
    (void)value.GetInt("a", 0);
    (void)value.NumberOr("a", 0);
    (void)qm::json::GetCopy(value, "A");
    if (!ok)
        return 0;

    Value again;
    Check(qm::json::Parse(compact, again), "the compact text reads back");
    Check(Value::Dump(again) == compact, "the compact text reads back to the same value");
    Value fromPretty;
    Check(qm::json::Parse(pretty, fromPretty), "the indented text reads back");
    Check(Value::Dump(fromPretty) == compact, "the indented text reads back to the same value");
    Value copy = value;
    Check(Value::Dump(copy) == compact, "a copy writes the same text");
    return 0;
}
