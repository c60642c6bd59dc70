/*
 * Tests how the settings of a command are checked: first one value against the kind, range or
 * choices of its Param, then a whole setting map against a Command. A value that passes is
 * rewritten in a normalised form, and CheckArgs gathers these into an Args together with the
 * defaults and a list of what was given. The lookups on Args are tested on their own, with values
 * that no check has touched. Numbers are also read while the process has a comma as its decimal
 * point, which mustn't change their meaning.
 */
#include "commands/command.h"
#include "script/number_text.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>

using namespace qm::cmd;

namespace {

// Leaving out the bounds doesn't mean any size will do: the defaults still limit the value to a
// thousand million either way, which is why 2e9 is refused in the table below.
Param Whole(std::string name, double minimum = kNoMinimum, double maximum = kNoMaximum)
{
    Param param;
    param.name = std::move(name);
    param.kind = kWholeNumber;
    param.minimum = minimum;
    param.maximum = maximum;
    return param;
}

// Sets just the name and the kind; the range, the default and the rest stay as a new Param has
// them.
Param OfKind(std::string name, std::uint8_t kind)
{
    Param param;
    param.name = std::move(name);
    param.kind = kind;
    return param;
}

// An empty list is allowed, and then even "x" is refused with an empty list of choices in the
// message.
Param Choice(std::string name, std::vector<std::string> choices)
{
    Param param = OfKind(std::move(name), kChoice);
    param.choices = std::move(choices);
    return param;
}

}

TEST(ParamCheck, TableOfValues)
{
    struct Case {
        Param param;
        std::string value;
        bool ok;
        std::string expected; // the normalised value, or the error
    };
    // For whole numbers the number read counts, not its spelling: 2.0 passes as 2, 1e3 as 1000,
    // and -0x1p3 as -8, which is 1 times 2 to the power 3, negated. A leading blank passes, but
    // anything left after the number, even a blank or a zero byte, refuses the value. Infinity,
    // nan and the overflowing 1e400 fail as the wrong kind, not as out of range. True/false words
    // ignore case but have to match exactly otherwise.
    const Case cases[] = {
        // Whole numbers
        { Whole("section"), "2.0", true, "2" },
        { Whole("section"), "1e3", true, "1000" },
        { Whole("section"), " 7", true, "7" },
        { Whole("section"), "+5", true, "5" },
        { Whole("section"), "0x10", true, "16" },
        { Whole("section"), "-0x1p3", true, "-8" },
        { Whole("section"), "7 ", false, "\"section\" must be a whole number, not \"7 \"." },
        { Whole("section"), "2.5", false, "\"section\" must be a whole number, not \"2.5\"." },
        { Whole("section"), "", false, "\"section\" must be a whole number, not \"\"." },
        { Whole("section"), "inf", false, "\"section\" must be a whole number, not \"inf\"." },
        { Whole("section"), "nan", false, "\"section\" must be a whole number, not \"nan\"." },
        { Whole("section"), "1e400", false, "\"section\" must be a whole number, not \"1e400\"." },
        { Whole("section"), "seven", false, "\"section\" must be a whole number, not \"seven\"." },
        { Whole("section"), std::string("1\0" "2", 3), false, "\"section\" must be a whole number, not \"" + std::string("1\0" "2", 3) + "\"." },
        // Bounds, written without decimals and with the value as given.
        { Whole("pupil", 1, 30), "0", false, "\"pupil\" must be from 1 to 30, not 0." },
        { Whole("pupil", 1, 30), "31.0", false, "\"pupil\" must be from 1 to 30, not 31.0." },
        { Whole("pupil", 1, 30), "30", true, "30" },
        { Whole("pupil", 1, 30), "1", true, "1" },
        { Whole("pupil"), "2e9", false, "\"pupil\" must be from -1000000000 to 1000000000, not 2e9." },
        { Whole("pupil"), "1000000000", true, "1000000000" },
        // Numbers
        { OfKind("size", kNumber), "2.5", true, "2.5" },
        { OfKind("size", kNumber), "0.1", true, "0.10000000000000001" },
        { OfKind("size", kNumber), "-.5e1", true, "-5" },
        { OfKind("size", kNumber), "1,5", false, "\"size\" must be a number, not \"1,5\"." },
        { OfKind("size", kNumber), "-inf", false, "\"size\" must be a number, not \"-inf\"." },
        // True/false
        { OfKind("finished", kTrueFalse), "YES", true, "true" },
        { OfKind("finished", kTrueFalse), "On", true, "true" },
        { OfKind("finished", kTrueFalse), "1", true, "true" },
        { OfKind("finished", kTrueFalse), "Off", true, "false" },
        { OfKind("finished", kTrueFalse), "NO", true, "false" },
        { OfKind("finished", kTrueFalse), "0", true, "false" },
        { OfKind("finished", kTrueFalse), "y", false, "\"finished\" must be true or false, not \"y\"." },
        { OfKind("finished", kTrueFalse), "true ", false, "\"finished\" must be true or false, not \"true \"." },
        { OfKind("finished", kTrueFalse), "", false, "\"finished\" must be true or false, not \"\"." },
        // Text is taken as it is.
        { Param("text", "The text."), "", true, "" },
        { Param("text", "The text."), " a \"b\" ", true, " a \"b\" " },
        // Choices keep their own spelling.
        { Choice("assessment", { "none", "below", "at", "above" }), "AT", true, "at" },
        { Choice("assessment", { "None", "below" }), "none", true, "None" },
        { Choice("assessment", { "none", "below", "at", "above" }), "at ", false,
            "\"assessment\" must be one of: none, below, at, above." },
        { Choice("assessment", {}), "x", false, "\"assessment\" must be one of: ." },
    };
    for (const Case& c : cases) {
        // Check rewrites the value it is handed, so it gets a copy and the table's own text is
        // left for the comparisons.
        std::string value = c.value;
        std::string error;
        const bool ok = c.param.Check(value, error);
        EXPECT_EQ(ok, c.ok) << c.param.name << " = \"" << c.value << "\"";
        if (c.ok) {
            // The normalised number carries up to 17 significant digits, enough to read back as
            // the same double; that is why 0.1 becomes 0.10000000000000001.
            EXPECT_EQ(value, c.expected) << c.value;
        } else {
            EXPECT_EQ(error, c.expected) << c.value;
            EXPECT_EQ(value, c.value) << "a refused value is left as it was";
        }
    }
}

TEST(ParamCheck, NewRecordsAndTextSettings)
{
    // A new Param is an optional whole number, so code that wants any other kind has to set it.
    Param fresh;
    EXPECT_EQ(fresh.kind, kWholeNumber);
    EXPECT_EQ(fresh.minimum, -1e9);
    EXPECT_EQ(fresh.maximum, 1e9);
    EXPECT_FALSE(fresh.required);
    // The form with a name and a description makes a text setting instead, with the same default
    // range.
    Param text("note", "A note.");
    EXPECT_EQ(text.kind, kText);
    EXPECT_EQ(text.description, "A note.");
    EXPECT_EQ(text.minimum, -1e9);
}

namespace {

// Makes a locale whose decimal point is a comma (as many of the teachers' own are) in a
// folder of the test's own, and switches LC_NUMERIC to it for as long as the object lives.
class CommaLocale {
public:
    // Writes a locale source holding just the number format, compiles it with localedef and
    // switches to the result. The -c lets localedef write its output in spite of warnings, such as
    // those for the categories left out. Its own result is ignored because active tells whether
    // the switch worked.
    explicit CommaLocale(const std::filesystem::path& folder)
    {
        const auto source = folder / "comma";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // localedef reads it.
        std::ofstream(source) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        const std::string target = (folder / "qm_COMMA.UTF-8").string();
        const std::string input = source.string();
        (void)qm::test::RunTool({ "localedef", "-c", "-f", "UTF-8", "-i", input, target });
        // Has to come before setlocale, which searches this folder for the name.
        setenv("LOCPATH", folder.c_str(), 1);
        // On failure setlocale returns null and leaves the current locale in force.
        active = std::setlocale(LC_NUMERIC, "qm_COMMA.UTF-8") != nullptr;
    }
    // The locale and the environment belong to the whole process, so tests run later would inherit
    // the comma without this. It goes back to "C", not to whatever was set before.
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    bool active = false;
};

}

TEST(ParamCheck, NumbersIgnoreTheGlobalLocale)
{
    // Declared before the locale so that it is destroyed after it.
    qm::test::TempDir folder;
    CommaLocale comma(folder.Path());
    ASSERT_TRUE(comma.active) << "the comma locale couldn't be made";
    char printed[32];
    // Without this proof the checks below could pass just because the switch had no effect.
    std::snprintf(printed, sizeof printed, "%g", 0.25);
    ASSERT_STREQ(printed, "0,25") << "the locale is in force";

    Param size = OfKind("size", kNumber);
    std::string value = "0.25";
    std::string error;
    ASSERT_TRUE(size.Check(value, error)) << error;
    EXPECT_EQ(value, "0.25");
    // A reader that followed the locale would take this as a quarter.
    value = "0,25";
    EXPECT_FALSE(size.Check(value, error));
    EXPECT_EQ(qm::script::NumberText(0.5), "0.5");
    EXPECT_EQ(qm::script::NumberText(1.25e20), "1.25e+20");

    // Args holds text and converts it on lookup, a second place where the locale could creep in.
    Args args;
    args.values["size"] = "2.5";
    EXPECT_EQ(args.Number("size"), 2.5);
}

TEST(Args, LookupsFlagsAndNumbers)
{
    Args args;
    // These values skip CheckArgs, so the lookups meet text that isn't normalised. Flag accepts
    // "Yes" and "ON" but not "y" or "2". Number takes the number at the start, so "12.5 pupils"
    // gives 12.5, and gives 0 when there is none.
    args.values = { { "a", "Yes" }, { "b", "ON" }, { "c", "y" }, { "d", "2" }, { "e", "12.5 pupils" },
        { "f", "" }, { "g", "abc" }, { "h", "0x10" } };
    args.given = { "a", "d" };
    EXPECT_TRUE(args.Flag("a"));
    EXPECT_TRUE(args.Flag("b"));
    EXPECT_FALSE(args.Flag("c"));
    EXPECT_FALSE(args.Flag("d"));
    EXPECT_FALSE(args.Flag("missing"));
    EXPECT_EQ(args.Number("d"), 2);
    EXPECT_EQ(args.Number("e"), 12.5);
    EXPECT_EQ(args.Number("f"), 0);
    EXPECT_EQ(args.Number("g"), 0);
    EXPECT_EQ(args.Number("missing"), 0);
    EXPECT_EQ(args.Get("e"), "12.5 pupils");
    EXPECT_EQ(args.Get("missing"), "");
    EXPECT_TRUE(args.Given("a"));
    // "b" has a value but isn't listed as given, which is how a filled-in default is told from a
    // value the caller supplied.
    EXPECT_FALSE(args.Given("b"));
    // Names of settings are compared with case, unlike the true/false words.
    EXPECT_FALSE(args.Given("A"));
}

namespace {

// Covers what CheckArgs has to tell apart: a required text, an optional setting without a default,
// and two with defaults, of which "no" still needs normalising. The tests below change params[0]
// and params[2] by position, so the order here matters.
Command SetText()
{
    Command command;
    command.name = "section.set_text";
    Param pupil = Whole("pupil", 1, 30);
    pupil.description = "The pupil, from 1.";
    Param section = Whole("section", 1, 12);
    section.description = "The section, from 1.";
    section.defaultValue = "1";
    Param text("text", "The new text.");
    text.required = true;
    Param finished = OfKind("finished", kTrueFalse);
    finished.defaultValue = "no";
    command.params = { text, pupil, section, finished };
    return command;
}

}

TEST(CheckArgs, FillsEverySettingAndKeepsTheGivenOrder)
{
    Args args;
    std::string error;
    // "pupil" ends up with an empty entry and isn't checked, since an empty value would be refused
    // as a whole number. The default "no" is stored as "false".
    ASSERT_TRUE(CheckArgs(SetText(), { { "text", "" }, { "section", "2.0" } }, args, error)) << error;
    // A required text given as an empty value passes.
    EXPECT_EQ(args.values, (SettingMap { { "text", "" }, { "pupil", "" }, { "section", "2" }, { "finished", "false" } }));
    // The list follows the order of the command's params; the setting map would put "section"
    // first.
    EXPECT_EQ(args.given, (std::vector<std::string> { "text", "section" }));
    EXPECT_FALSE(args.Given("pupil")) << "neither given nor defaulted";
}

TEST(CheckArgs, Failures)
{
    struct Case {
        SettingMap settings;
        std::string error;
    };
    // "txet" is two substitutions from "text", near enough for a suggestion; nothing is near
    // enough to "colour".
    const Case cases[] = {
        { { { "txet", "a" } }, "There's no setting \"txet\" for section.set_text. Did you mean \"text\"?" },
        { { { "colour", "red" }, { "text", "a" } }, "There's no setting \"colour\" for section.set_text." },
        // Unknown settings come before a missing required one; the first in map order is named.
        { { { "zz", "1" }, { "aa", "1" } }, "There's no setting \"aa\" for section.set_text." },
        { {}, "section.set_text needs \"text\": The new text." },
        { { { "text", "a" }, { "pupil", "0" } }, "\"pupil\" must be from 1 to 30, not 0." },
        { { { "text", "a" }, { "finished", "maybe" } }, "\"finished\" must be true or false, not \"maybe\"." },
    };
    for (const Case& c : cases) {
        Args args;
        std::string error;
        EXPECT_FALSE(CheckArgs(SetText(), c.settings, args, error));
        EXPECT_EQ(error, c.error);
    }

    // A required setting that isn't given fails even when it has a default.
    Command command = SetText();
    command.params[0].defaultValue = "x";
    Args args;
    std::string error;
    EXPECT_FALSE(CheckArgs(command, {}, args, error));
    EXPECT_EQ(error, "section.set_text needs \"text\": The new text.");

    // A default is checked like a given value.
    command = SetText();
    command.params[2].defaultValue = "99";
    EXPECT_FALSE(CheckArgs(command, { { "text", "a" } }, args, error));
    EXPECT_EQ(error, "\"section\" must be from 1 to 12, not 99.");
}
