/*
 * Tests turning a recorded macro into a Lua script that makes one table call per command. Fixed
 * tables compare the exact script text, with and without a registry whose setting kinds decide how
 * values are written, and LuaJIT confirms that each script parses. The random test converts 600
 * macros full of awkward bytes and plays them in one LuaJIT harness that logs the calls. That log
 * has to match what ParseLine and Param::Check say the lines mean, so these two serve as the
 * reference for the converter.
 */
#include "commands/command_line.h"
#include "commands/macro_luau.h"
#include "commands/registry.h"
#include "foundation/files.h"
#include "support/bytes.h"
#include "support/run_tool.h"
#include "support/shape.h"
#include "support/temp_home.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <random>

using namespace qm::cmd;

using qm::test::Hex;

namespace {

// Stands at the top even when the macro is empty, so the tables below list just what follows it.
const std::string kHeader = "-- Made from a recorded macro: one call per command.\n";

// LuaJIT's own reader decides whether a script is valid Lua.
bool LuaJitReads(const std::filesystem::path& folder, const std::string& script, std::string& complaint)
{
    const auto file = folder / "script.lua";
    // A failed write counts as unreadable too, with the complaint left as it was.
    if (!qm::WriteFileAtomic(file, script))
        return false;
    // Listing the bytecode makes LuaJIT compile the file without running it, so a script that
    // calls an unknown "report" still passes.
    qm::test::ToolResult run = qm::test::RunTool({ "luajit", "-bl", file.string() });
    complaint = std::move(run.output);
    return run.exitCode == 0;
}

// Builds a command that gives a registry names and kinds to look up; the handler does nothing, as
// these tests don't run it.
Command WithParams(std::string name, std::vector<std::pair<std::string, std::uint8_t>> params)
{
    Command command;
    command.name = std::move(name);
    for (auto& [settingName, kind] : params) {
        // This form makes a text setting, so the kind has to be set afterwards.
        Param param(settingName, "");
        param.kind = kind;
        if (kind == kChoice)
            param.choices = { "none", "at" };
        command.params.push_back(param);
    }
    command.handler = [](const Args&) { return Result {}; };
    return command;
}

}

TEST(MacroToLuau, CasesOfTheLanguage)
{
    // Without a registry the spelling of a value decides its type: 007 stays a number as typed,
    // 1E3 is lowered to 1e3, TRUE becomes true, and inf and nan become strings, as Lua has no such
    // literals. Settings come out in order of name. A line that doesn't parse gives no call,
    // though a comment in it is kept, while a comment after a good command is dropped.
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "pupil.next", "report.pupil.next{}\n" },
        { "pupil.select pupil=2", "report.pupil.select{ pupil = 2 }\n" },
        { "section.finish section=1 finished=false", "report.section.finish{ finished = false, section = 1 }\n" },
        { "section.set_text text=hello", "report.section.set_text{ text = \"hello\" }\n" },
        { "x a=007 b=TRUE c=inf d=nan e=1E3 f=-2.5", "report.x{ a = 007, b = true, c = \"inf\", d = \"nan\", e = 1e3, f = -2.5 }\n" },
        { "x text=\"two\\nlines\"", "report.x{ text = \"two\\nlines\" }\n" },
        { "x text=\"say \\\"hi\\\" \\\\ \t end\"", "report.x{ text = \"say \\\"hi\\\" \\\\ \t end\" }\n" },
        { "pupil.next # go on", "report.pupil.next{}\n" },
        { "# next pupil", "-- next pupil\n" },
        { "   #indented#twice", "--indented#twice\n" },
        { "x text=\"open # comment", "-- comment\n" },
        { "x 3", "" },
        { "pupil.next\r\n# note\r\n\r\npupil.previous\r", "report.pupil.next{}\n-- note\nreport.pupil.previous{}\n" },
        // Values that strtod reads but Luau doesn't: written as strings.
        { "x a=+5 b=0x10 c=0x1p3 d=.5 e=5. f=1e400", "report.x{ a = \"+5\", b = \"0x10\", c = \"0x1p3\", d = \".5\", e = \"5.\", f = \"1e400\" }\n" },
        // Names that aren't plain identifiers become quoted keys.
        { "Pupil.Next", "report[\"Pupil\"][\"Next\"]{}\n" },
        { "x.end.2go a-b=1 end=2 _ok=3", "report.x[\"end\"][\"2go\"]{ _ok = 3, [\"a-b\"] = 1, [\"end\"] = 2 }\n" },
        { "a\"]{}os.exit()--", "report[\"a\\\"]{}os\"][\"exit()--\"]{}\n" },
        // A value with a carriage return or a zero byte stays in its string.
        { std::string("x a=\"cr\rnul\0.\"", 14), "report.x{ a = \"cr\\rnul\\000.\" }\n" },
        // A comment can't reach the next line, nor open a long comment.
        { "#[[\n#x\rreport.evil{}", "-- [[\n--x report.evil{}\n" },
    };
    qm::test::TempDir folder;
    for (const auto& [macro, calls] : cases) {
        const std::string script = MacroToLuau(macro, "report");
        EXPECT_EQ(script, kHeader + calls) << macro;
        std::string complaint;
        EXPECT_TRUE(LuaJitReads(folder.Path(), script, complaint)) << script << "\n" << complaint;
    }
    // LuaJIT's reader refuses what isn't Lua, so the check above means something.
    std::string complaint;
    // Lua has no unary plus, which is also why +5 is written as a string in the table above.
    EXPECT_FALSE(LuaJitReads(folder.Path(), "report.x{ a = +5 }\n", complaint));
}

TEST(MacroToLuau, ValuesKeepTheKindOfTheirSetting)
{
    Registry registry;
    // One setting of each kind, so the table can show the same spelling treated differently: 007
    // is a string for the text and a bare number for the section.
    registry.Add(WithParams("section.set_text", { { "text", kText }, { "section", kWholeNumber },
                                                    { "size", kNumber }, { "finished", kTrueFalse }, { "grade", kChoice } }));
    // A plain decimal that passes keeps its spelling, as 007 does, while other accepted forms are
    // replaced by their value: 0x1p3 is 1 times 2 to the power 3, so 8 is written.
    const std::pair<std::string, std::string> cases[] = {
        { "section.set_text text=007 section=007", "report.section.set_text{ section = 007, text = \"007\" }\n" },
        { "section.set_text text=TRUE finished=YES", "report.section.set_text{ finished = true, text = \"TRUE\" }\n" },
        { "section.set_text finished=off", "report.section.set_text{ finished = false }\n" },
        // Forms the setting check accepts are written as the number it reads.
        { "section.set_text section=+5 size=0x1p3", "report.section.set_text{ section = 5, size = 8 }\n" },
        { "section.set_text section=\" 7\"", "report.section.set_text{ section = 7 }\n" },
        // A value the check refuses stays text, so that playing the script fails as the macro would.
        { "section.set_text section=2.5 finished=maybe", "report.section.set_text{ finished = \"maybe\", section = \"2.5\" }\n" },
        { "section.set_text grade=1 text=1e3", "report.section.set_text{ grade = \"1\", text = \"1e3\" }\n" },
        // Settings and commands the registry doesn't know follow the general rule.
        { "section.set_text colour=007", "report.section.set_text{ colour = 007 }\n" },
        { "pupil.select pupil=007 x=True", "report.pupil.select{ pupil = 007, x = true }\n" },
    };
    qm::test::TempDir folder;
    for (const auto& [macro, calls] : cases) {
        const std::string script = MacroToLuau(macro, "report", &registry);
        EXPECT_EQ(script, kHeader + calls) << macro;
        std::string complaint;
        EXPECT_TRUE(LuaJitReads(folder.Path(), script, complaint)) << script << "\n" << complaint;
    }
}

namespace {

// Loads each script in an environment that holds nothing but a "report" table which notes
// every call made through it, and writes the calls down with every name and text in hex.
// Anything else a script tried (a global, an error) is written down too.
const char* const kHarness = R"lua(
local folder, count = arg[1], tonumber(arg[2])
local out = io.open(folder .. "/calls.txt", "w")
local function hex(s) return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end)) end
local function encode(v)
  local t = type(v)
  if t == "string" then return "s" .. hex(v) end
  if t == "number" then return "n" .. string.format("%.17g", v) end
  if t == "boolean" then return "b" .. tostring(v) end
  return "?" .. t
end
for i = 1, count do
  out:write("script ", i, "\n")
  local chunk, err = loadfile(folder .. "/" .. i .. ".lua")
  if not chunk then
    out:write("unreadable ", hex(err), "\n")
  else
    local function proxy(parts)
      return setmetatable({}, {
        __index = function(_, k)
          local more = {}
          for j, p in ipairs(parts) do more[j] = p end
          more[#more + 1] = k
          return proxy(more)
        end,
        __call = function(_, settings)
          local keys = {}
          for k in pairs(settings) do keys[#keys + 1] = k end
          table.sort(keys)
          out:write("call ", hex(table.concat(parts, ".")))
          for _, k in ipairs(keys) do out:write(" ", hex(k), "=", encode(settings[k])) end
          out:write("\n")
        end })
    end
    local env = setmetatable({ report = proxy({}) }, {
      __index = function(_, k) error("global " .. tostring(k)) end,
      __newindex = function(_, k) error("global " .. tostring(k)) end })
    setfenv(chunk, env)
    local ok, message = pcall(chunk)
    if not ok then out:write("failed ", hex(tostring(message)), "\n") end
  end
end
out:close()
)lua";

// Tells which values the general rule may write bare: digits are needed on both sides of a decimal
// point and a plus sign may stand only in the exponent, so ".5", "5." and "+5" don't qualify.
bool IsPlainDecimal(const std::string& value)
{
    return ::testing::Value(value, qm::test::MatchesShape("-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?"));
}

// What a value should arrive as on replay, in the harness's notation.
std::string Expected(const std::string& value, const Param* param)
{
    // Uses the same %.17g as the harness, so equal numbers give equal text however they were
    // spelt: 007 and 7 both become "n7".
    auto number = [](const std::string& text) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", std::strtod(text.c_str(), nullptr));
        return "n" + std::string(buffer);
    };
    // For a known setting the kind decides. Text, choices and refused values arrive as the string
    // that was typed; the others arrive as a boolean or a number made from the normalised text.
    // Check works on a copy because the original is still needed when it refuses.
    if (param) {
        std::string checked = value, error;
        if (param->kind == kText || param->kind == kChoice || !param->Check(checked, error))
            return "s" + Hex(value);
        return param->kind == kTrueFalse ? "b" + checked : number(checked);
    }
    // A decimal such as 1e400 has the right shape but reads as infinity, and the converter writes
    // it as a string.
    if (IsPlainDecimal(value) && std::isfinite(std::strtod(value.c_str(), nullptr)))
        return number(value);
    std::string lower = value;
    // The cast matters for bytes above 0x7f: char may be signed, and tolower isn't defined for
    // negative values other than EOF.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Without a kind to go by, just these two words become booleans; "yes" and "off" stay strings.
    if (lower == "true" || lower == "false")
        return "b" + lower;
    return "s" + Hex(value);
}

}

TEST(MacroToLuau, RandomMacrosPlayAsExactlyTheirCommands)
{
    // Hostile names, values and comments: whatever a macro file holds, the script parses and
    // makes exactly the calls its lines describe, with the values of the settings, and
    // nothing else.
    std::mt19937_64 random(qm::test::TestSeed());
    Registry registry;
    registry.Add(WithParams("section.set", { { "text", kText }, { "n", kWholeNumber }, { "x", kNumber },
                                               { "flag", kTrueFalse }, { "pick", kChoice } }));
    // Whole tokens are drawn, not single bytes, so that "[[", "--", "end" and "0x10" turn up
    // often. The zero byte needs the count form, because a plain literal would end at it and add
    // nothing.
    const std::vector<std::string> pieces = { "a", "z", "_", "0", "7", ".", "-", "+", "e", "E", "x", "p", "\"", "'",
        "\\", "[", "]", "[[", "]]", "=", "(", ")", "{", "}", ",", ";", ":", "--", "#", " ", "\t", "\r", "\n",
        std::string(1, '\0'), "\x01", "\x7f", "é", "😀", "\xff", "end", "and", "nil", "true", "FALSE", "inf", "nan",
        "007", "-2.5", "1e3", "0x10", "report", "os.exit()", "text", "n", "flag", "section.set" };
    auto draw = [&](size_t most) {
        std::string out;
        for (size_t n = random() % (most + 1); n > 0; --n)
            out += pieces[random() % pieces.size()];
        return out;
    };
    auto nameOf = [](std::string text) {
        // What may stand as a name in a line: no blanks, "#" or "=".
        std::string out;
        for (char c : text) {
            if (!IsBlank(c) && c != '#' && c != '=')
                out += c;
        }
        return out;
    };

    qm::test::TempDir folder;
    const int macros = 600;
    std::vector<std::string> expected;
    for (int i = 1; i <= macros; ++i) {
        // About half the macros go without a registry, so the general rule is tried as much as the
        // setting kinds.
        const bool useRegistry = random() % 2;
        std::string macro;
        // Builds the part of the log the harness should write for this script, beginning with its
        // heading line.
        std::string calls = "script " + std::to_string(i) + "\n";
        // Up to five lines, and sometimes none, so a script with no calls is covered too.
        for (size_t lines = random() % 6; lines > 0; --lines) {
            std::string line;
            switch (random() % 4) {
            case 0:
            case 1: { // a recorded command line
                // Two times in three this is the registered command; otherwise a made-up name,
                // which can contain dots, quotation marks and Lua keywords.
                std::string name = random() % 3 ? "section.set" : nameOf(draw(4));
                if (name.empty())
                    name = "x";
                SettingMap settings;
                const char* known[] = { "text", "n", "x", "flag", "pick" };
                // Up to three settings, about half of them with known names. A made-up name may be
                // empty, and a repeated one overwrites the earlier value.
                for (size_t n = random() % 4; n > 0; --n)
                    settings[random() % 2 ? known[random() % 5] : nameOf(draw(3))] = draw(4);
                line = FormatLine(name, settings);
                break;
            }
            case 2: // a comment
                line = draw(2) + "#" + draw(6);
                break;
            default: // anything at all
                line = draw(8);
                break;
            }
            // FormatLine escapes its line feeds, but the other kinds of line may hold raw ones.
            // Each would split the line in two in the macro, while the expected calls below are
            // worked out from it as one.
            for (char& c : line) {
                if (c == '\n')
                    c = ' '; // lines are split at line feeds
            }
            // The added carriage return isn't part of what ParseLine sees below; it counts as a
            // blank, so the converter has to reach the same call with it.
            macro += line + (random() % 2 ? "\n" : "\r\n");

            std::string name, error;
            SettingMap settings;
            std::string trimmed = line;
            // A line that ParseLine refuses, or reads as blank, must add no call.
            if (ParseLine(trimmed, name, settings, error) && !name.empty()) {
                const Command* command = useRegistry ? registry.Find(name) : nullptr;
                // Names and texts go into the log in hex, so a blank or a line feed inside one
                // can't be mistaken for the log's own layout.
                calls += "call " + Hex(name);
                // LuaJIT compares strings byte by byte, so the sorted keys in the harness come in
                // the same order as this map's.
                for (const auto& [key, value] : settings) {
                    // Stays null without a registered command, or when the command has no such
                    // setting, and Expected then falls back on the general rule.
                    const Param* param = nullptr;
                    for (size_t p = 0; command && p < command->params.size(); ++p) {
                        if (command->params[p].name == key)
                            param = &command->params[p];
                    }
                    calls += ' ';
                    calls += Hex(key);
                    calls += '=';
                    calls += Expected(value, param);
                }
                calls += "\n";
            }
        }
        // The files are numbered from 1 because the harness opens them by that number.
        ASSERT_TRUE(qm::WriteFileAtomic(folder / (std::to_string(i) + ".lua"),
            MacroToLuau(macro, "report", useRegistry ? &registry : nullptr)));
        expected.push_back(calls);
    }
    ASSERT_TRUE(qm::WriteFileAtomic(folder / "harness.lua", kHarness));
    // One run plays all the scripts, which spares starting a process for each.
    const qm::test::ToolResult run = qm::test::RunTool({ "luajit", (folder / "harness.lua").string(), folder.Path().string(), std::to_string(macros) });
    // A script that can't be read or that fails is noted in the log and the harness goes on, so
    // the exit code speaks just for the harness itself.
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::string got;
    ASSERT_TRUE(qm::ReadFile(folder / "calls.txt", got));
    size_t at = 0;
    for (int i = 1; i <= macros; ++i) {
        // Searching for the whole heading with its line feed keeps "script 1" from matching
        // "script 10". The last script has no heading after it, so it takes the rest of the log.
        const size_t next = got.find("script " + std::to_string(i + 1) + "\n", at);
        const std::string one = got.substr(at, next == std::string::npos ? std::string::npos : next - at);
        std::string script;
        // Read back just so that a failure can show the script it came from.
        qm::ReadFile(folder / (std::to_string(i) + ".lua"), script);
        ASSERT_EQ(one, expected[i - 1]) << "script " << i << ":\n" << script;
        at = next;
    }
}
