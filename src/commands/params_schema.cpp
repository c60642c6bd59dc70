/*
 * Builds a JSON Schema tree from a command's settings and dumps it as text. ParamsSchema makes one
 * property per setting, taking its type from TypeName and its default from DefaultValue, and
 * gathers the names of required settings in a separate array.
 */
#include "commands/params_schema.h"

#include "commands/commands_internal.h"
#include "foundation/json.h"

#include <cmath>

namespace qm::cmd {

namespace {

const char* TypeName(std::uint8_t kind)
{
    switch (kind) {
    case kWholeNumber:
        return "integer";
    case kNumber:
        return "number";
    case kTrueFalse:
        return "boolean";
    // Text and choice settings both end here; a choice is narrowed by its "enum" list.
    default:
        return "string";
    }
}

// The default as a value of the setting's kind. A default its own check refuses can't be
// given a kind; it is kept as the text it is.
json::Value DefaultValue(const Param& param)
{
    // Check works on a copy, so a refused default can still be written just as it was declared.
    std::string value = param.defaultValue;
    std::string error;
    if (!param.Check(value, error))
        return json::Value::MakeString(param.defaultValue);
    switch (param.kind) {
    case kWholeNumber:
    case kNumber: {
        double number = 0;
        internal::ReadWholeNumber(value, number);
        return json::Value::MakeNumber(number);
    }
    case kTrueFalse:
        return json::Value(value == "true");
    default:
        return json::Value::MakeString(value);
    }
}

}

std::string ParamsSchema(const std::vector<Param>& params)
{
    json::Value properties = json::Value::MakeObject();
    json::Value required = json::Value::MakeArray();
    for (const Param& param : params) {
        json::Value property = json::Value::MakeObject();
        property.Set("type", json::Value::MakeString(TypeName(param.kind)));
        property.Set("description", json::Value::MakeString(param.description));
        if (param.kind == kWholeNumber || param.kind == kNumber) {
            // Written exactly: a rounded bound would let through, or refuse, the wrong values.
            if (std::isfinite(param.minimum) && param.minimum > kNoMinimum)
                property.Set("minimum", json::Value::MakeNumber(param.minimum));
            // JSON has no infinity or NaN, so such a bound is left out like an open one: minimum 1
            // with kNoMaximum writes "minimum" alone.
            if (std::isfinite(param.maximum) && param.maximum < kNoMaximum)
                property.Set("maximum", json::Value::MakeNumber(param.maximum));
        }
        if (param.kind == kChoice) {
            json::Value choices = json::Value::MakeArray();
            for (const std::string& choice : param.choices)
                choices.Append(json::Value::MakeString(choice));
            property.Set("enum", std::move(choices));
        }
        // An empty default means there is none, so the key is left out rather than written as "".
        if (!param.defaultValue.empty())
            property.Set("default", DefaultValue(param));
        // The property is moved away here, so its keys must all be set before this.
        properties.Set(param.name, std::move(property));
        // JSON Schema lists required names on the object, not inside each property.
        if (param.required)
            required.Append(json::Value::MakeString(param.name));
    }

    json::Value schema = json::Value::MakeObject();
    schema.Set("type", json::Value::MakeString("object"));
    schema.Set("properties", std::move(properties));
    // Written even when empty: a command without settings gets {} for "properties" and [] here.
    schema.Set("required", std::move(required));
    // Makes a validator refuse misspelt or unknown setting names.
    schema.Set("additionalProperties", json::Value(false));
    return json::Value::Dump(schema);
}

}
