/*
 * Tests the JSON Schema that ParamsSchema writes for a command's settings, first as exact text and
 * then by what it accepts. Small helpers build a Param and can be nested, so
 * Required(Bounded(...)) describes one setting. The last test writes schemas with sample arguments
 * to a file and has a Python script judge them, so it needs /usr/bin/python3 with the jsonschema
 * module. The exact texts pin down key order and number format, which the script would not notice.
 */
#include "commands/params_schema.h"
#include "foundation/files.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

using namespace qm::cmd;

namespace {

// Sets no bounds, default or choices; a Param left like this gets only "type" and "description" in
// its schema.
Param Make(std::string name, std::uint8_t kind, std::string description = "")
{
    Param param;
    param.name = std::move(name);
    param.kind = kind;
    param.description = std::move(description);
    return param;
}

// Passing kNoMinimum or kNoMaximum leaves that side open, and the schema then has no key for it.
Param Bounded(std::string name, std::uint8_t kind, double minimum, double maximum)
{
    Param param = Make(std::move(name), kind);
    param.minimum = minimum;
    param.maximum = maximum;
    return param;
}

// Takes the Param by value and returns the changed copy, so that helpers can wrap each other. The
// default is given as text for every kind; turning it into a number or a boolean is left to
// ParamsSchema.
Param WithDefault(Param param, std::string value)
{
    param.defaultValue = std::move(value);
    return param;
}

Param Required(Param param)
{
    param.required = true;
    return param;
}

Param Choice(std::string name, std::vector<std::string> choices)
{
    Param param = Make(std::move(name), kChoice);
    param.choices = std::move(choices);
    return param;
}

}

TEST(ParamsSchema, CommandWithoutSettings)
{
    // Even without settings the schema has empty "properties" and "required", and it refuses any
    // argument through "additionalProperties".
    EXPECT_EQ(ParamsSchema({}), R"({"type":"object","properties":{},"required":[],"additionalProperties":false})");
}

TEST(ParamsSchema, EverySettingKind)
{
    const std::vector<Param> params = {
        Required(Make("pupil", kWholeNumber, "The pupil, from 1.")),
        Bounded("section", kWholeNumber, 1, kNoMaximum),
        Bounded("grade", kWholeNumber, kNoMinimum, 1234567),
        Bounded("size", kNumber, 0.25, 1e6),
        Bounded("step", kNumber, 0.1, 999999999.5),
        Make("finished", kTrueFalse, "Say \"yes\"\nor no: Zoë"),
        Required(Make("text", kText)),
        Choice("assessment", { "none", "below", "at", "above" }),
    };
    // The properties keep the order of the settings, and "required" gathers the names marked so,
    // here pupil and text. Numbers are written without an exponent or lost digits: 1e6 becomes
    // 1000000 and 999999999.5 keeps its half. In these raw strings \" and \n are a backslash and a
    // character, the JSON escapes, while the ë stays as it is.
    EXPECT_EQ(ParamsSchema(params),
        R"({"type":"object","properties":{)"
        R"("pupil":{"type":"integer","description":"The pupil, from 1."},)"
        R"("section":{"type":"integer","description":"","minimum":1},)"
        R"("grade":{"type":"integer","description":"","maximum":1234567},)"
        R"("size":{"type":"number","description":"","minimum":0.25,"maximum":1000000},)"
        R"("step":{"type":"number","description":"","minimum":0.1,"maximum":999999999.5},)"
        R"("finished":{"type":"boolean","description":"Say \"yes\"\nor no: Zoë"},)"
        R"("text":{"type":"string","description":""},)"
        R"("assessment":{"type":"string","description":"","enum":["none","below","at","above"]})"
        R"(},"required":["pupil","text"],"additionalProperties":false})");
}

TEST(ParamsSchema, DefaultsHaveTheirSettingsKind)
{
    const std::vector<Param> params = {
        WithDefault(Make("a", kWholeNumber), "1"),
        WithDefault(Make("b", kWholeNumber), "0x10"),
        WithDefault(Make("c", kNumber), "2.50"),
        WithDefault(Make("d", kTrueFalse), "yes"),
        WithDefault(Make("e", kText), "007"),
        WithDefault(Choice("f", { "none", "at" }), "AT"),
        // A default its own setting refuses stays the text it is.
        WithDefault(Make("g", kWholeNumber), "first"),
    };
    // Each default is read as its setting's kind and written back in plain form: "0x10" becomes
    // 16, "2.50" becomes 2.5, "yes" becomes true and "AT" takes the spelling of its choice, "at".
    // "007" belongs to a text setting, so it keeps its zeros and quotes. The "first" of an integer
    // setting doesn't fit its own schema, which the Python check below would report, so that test
    // has no such default.
    EXPECT_EQ(ParamsSchema(params),
        R"({"type":"object","properties":{)"
        R"("a":{"type":"integer","description":"","default":1},)"
        R"("b":{"type":"integer","description":"","default":16},)"
        R"("c":{"type":"number","description":"","default":2.5},)"
        R"("d":{"type":"boolean","description":"","default":true},)"
        R"("e":{"type":"string","description":"","default":"007"},)"
        R"("f":{"type":"string","description":"","enum":["none","at"],"default":"at"},)"
        R"("g":{"type":"integer","description":"","default":"first"})"
        R"(},"required":[],"additionalProperties":false})");
}

namespace {

// Checks every schema with the jsonschema module of Debian's own Python (the PATH may hold a
// Python without it): the schema itself, each property's default against its property, and
// sample arguments that must pass or fail.
const char* const kChecker = R"py(
import json, sys
from jsonschema import Draft7Validator, Draft202012Validator
failures = []
schema = None
for number, line in enumerate(open(sys.argv[1], encoding="utf-8"), 1):
    what, _, text = line.rstrip("\n").partition(" ")
    if what == "schema":
        schema = json.loads(text)
        for validator in (Draft7Validator, Draft202012Validator):
            try:
                validator.check_schema(schema)
            except Exception as error:
                failures.append("%d: %s: %s" % (number, validator.__name__, error))
        for name, prop in schema["properties"].items():
            if "default" in prop and not Draft202012Validator(prop).is_valid(prop["default"]):
                failures.append("%d: the default of %s doesn't fit its own schema" % (number, name))
        continue
    valid = Draft202012Validator(schema).is_valid(json.loads(text))
    if valid != (what == "valid"):
        failures.append("%d: %s was %s" % (number, text, "accepted" if valid else "refused"))
print("\n".join(failures) if failures else "all good")
sys.exit(1 if failures else 0)
)py";

}

TEST(ParamsSchema, SchemasAreValidAndValidateArguments)
{
    // One schema's settings, with arguments it must accept and arguments it must refuse, each a
    // whole JSON text.
    struct Case {
        std::vector<Param> params;
        std::vector<std::string> valid, invalid;
    };
    // Samples sit on both sides of each limit: 30 passes and 31 fails for a maximum of 30. JSON
    // Schema counts 2.0 as an integer but not 2.5, and a boolean is never a number. The choice
    // shows that the schema is stricter than the default's text: "AT" as a default is written as
    // "at", but as an argument it is refused.
    const std::vector<Case> cases = {
        { {}, { "{}" }, { R"({"x":1})", "[]", "3" } },
        { { Required(Bounded("pupil", kWholeNumber, 1, 30)), WithDefault(Bounded("section", kWholeNumber, 1, kNoMaximum), "1") },
            { R"({"pupil":1})", R"({"pupil":30,"section":7})", R"({"pupil":2.0})" },
            { "{}", R"({"pupil":0})", R"({"pupil":31})", R"({"pupil":2.5})", R"({"pupil":"2"})",
                R"({"pupil":1,"section":0})", R"({"pupil":1,"other":1})" } },
        { { Bounded("grade", kWholeNumber, kNoMinimum, 1234567) },
            { R"({"grade":1234567})", R"({"grade":-5000000000})" }, { R"({"grade":1234568})" } },
        { { WithDefault(Bounded("size", kNumber, 0.1, 2.5), "0.5") },
            { R"({"size":0.1})", R"({"size":2.5})" }, { R"({"size":0.09999999})", R"({"size":2.5000001})", R"({"size":true})" } },
        { { WithDefault(Make("finished", kTrueFalse, "Finished?"), "on") },
            { R"({"finished":true})", R"({"finished":false})", "{}" }, { R"({"finished":"true"})", R"({"finished":1})" } },
        { { Required(Make("text", kText, "The \"text\".\nNew line")), WithDefault(Make("note", kText), "007") },
            { R"({"text":""})", R"({"text":"Zoë \"x\"","note":"a"})" }, { "{}", R"({"text":7})" } },
        { { WithDefault(Choice("assessment", { "none", "below", "at", "above" }), "AT") },
            { R"({"assessment":"at"})", "{}" }, { R"({"assessment":"AT"})", R"({"assessment":"middle"})" } },
    };
    qm::test::TempDir folder;
    std::string lines;
    for (const Case& c : cases) {
        // The schema goes before its samples because the script judges each sample by the last
        // schema it read. Every entry must stay on one line, which holds for the description with
        // a line break because ParamsSchema escapes it. Spaces inside the JSON do no harm, as the
        // script cuts only at the first one.
        lines += "schema " + ParamsSchema(c.params) + "\n";
        for (const std::string& sample : c.valid)
            lines += "valid " + sample + "\n";
        for (const std::string& sample : c.invalid)
            lines += "invalid " + sample + "\n";
    }
    // Both files must be there before the script starts, so a failed write ends the test here.
    ASSERT_TRUE(qm::WriteFileAtomic(folder / "cases.txt", lines));
    ASSERT_TRUE(qm::WriteFileAtomic(folder / "check.py", kChecker));
    const qm::test::ToolResult run = qm::test::RunTool({ "/usr/bin/python3", (folder / "check.py").string(), (folder / "cases.txt").string() });
    // The script exits with 1 after any failure and prints one line for each, starting with its
    // line number in cases.txt; that output is shown when this check fails.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Compared whole, with the newline that print adds, so any extra output fails as well.
    EXPECT_EQ(run.output, "all good\n");
}
