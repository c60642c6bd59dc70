/*
 * Checks the JSON reader, writer and Value type of qm::json against fixed tables, random input and
 * Python's json module. Most tests read a text through ParseOk and compare the Value::Dump of the
 * result, so one comparison covers kinds, order, keys and number texts together. The two peer
 * tests trade files with oracle.py through a TempDir: one reads what the script emits, the other
 * writes random values beside a token list from which the script rebuilds them. Random tests draw
 * from TestSeed, and each test builds its own values, so the order in which tests run doesn't
 * matter.
 */
#include "foundation/json.h"
#include "support/bytes.h"
#include "support/comma_locale.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <locale.h>
#include <random>
#include <sstream>
#include <thread>

using qm::json::Parse;
using qm::json::Quote;
using qm::json::Value;
using qm::test::Hex;
using qm::test::TempDir;

namespace {

// Uses EXPECT rather than ASSERT because a fatal check can't stand in a function that returns a
// value. After a failed parse the caller therefore goes on with whatever the value holds, and
// callers that index into it check sizes first where it matters.
Value ParseOk(std::string_view text)
{
    Value value;
    std::string error;
    EXPECT_TRUE(Parse(text, value, &error)) << text << ": " << error;
    return value;
}

// A depth above 0 indents the inner lines as if the value stood inside that many containers.
std::string Pretty(const Value& value, int depth = 0)
{
    std::string out;
    Value::WritePretty(out, value, depth);
    return out;
}

// Runs Debian's Python (not whatever python3 the PATH holds) on the oracle script.
int RunOracle(const std::vector<std::string>& args)
{
    // QM_FIXTURES_DIR must be a string literal, since it is joined to the script's name by literal
    // concatenation.
    std::vector<std::string> all = { "/usr/bin/python3", QM_FIXTURES_DIR "/json/oracle.py" };
    all.insert(all.end(), args.begin(), args.end());
    qm::test::ToolResult run = qm::test::RunTool(all);
    // The script's own output goes to the test log, because the callers compare only the exit
    // code.
    std::cout << run.output;
    return run.exitCode;
}

// Binary mode keeps every byte as it is on disk. A file that can't be opened gives an empty
// string, which Parse then refuses, so a missing file shows up as a failed parse.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream closes when the function returns, so the whole file is there before a later oracle
// run opens it.
void WriteAll(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

}

// [SECTION] Reading

TEST(Json, ParseErrorsGiveMessageAndPosition)
{
    struct Case {
        std::string text;
        const char* message;
        size_t position;
    };
    const std::vector<Case> cases = {
        { "", "unexpected end", 0 },
        { "   ", "unexpected end", 3 },
        { "[1,]", "unexpected character", 3 },
        { "[1 2]", "expected ',' or ']'", 3 },
        { "[1", "expected ',' or ']'", 2 },
        { "[", "unexpected end", 1 },
        { "{", "expected a key", 1 },
        { "{\"a\":1,}", "expected a key", 7 },
        { "{\"a\":1, }", "expected a key", 8 },
        { "{1:2}", "expected a key", 1 },
        { "{\"a\" 1}", "expected ':'", 5 },
        { "{\"a\"", "expected ':'", 4 },
        { "{\"a\":1 \"b\":2}", "expected ',' or '}'", 7 },
        { "{\"a\":1", "expected ',' or '}'", 6 },
        { "{\"a\":}", "unexpected character", 5 },
        { "nul", "unexpected character", 0 },
        { "True", "unexpected character", 0 },
        { "+1", "unexpected character", 0 },
        { ".5", "unexpected character", 0 },
        { "trueish", "text after the end", 4 },
        { "1 2", "text after the end", 2 },
        { "[] []", "text after the end", 3 },
        { "\"abc", "unterminated string", 4 },
        { "\"ab\\", "unterminated string", 4 },
        { "{\"ab", "unterminated string", 4 },
        { "\"\\x\"", "bad escape", 3 },
        { "\"\\U0041\"", "bad escape", 3 },
        { "\"\\u12\"", "short \\u escape", 3 },
        { "\"\\u12G4\"", "bad \\u escape", 6 },
        { "\"\\ug000\"", "bad \\u escape", 4 },
        // The high unit stands alone and the reader goes back to the following backslash.
        { "\"\\uD83D\\u00", "short \\u escape", 9 },
        { "\"\\uD83D\\u00zz\"", "bad \\u escape", 12 },
        // A byte-order mark counts in positions, and only a whole one is skipped.
        { "\xEF\xBB\xBF", "unexpected end", 3 },
        { "\xEF\xBB\xBF[", "unexpected end", 4 },
        { "\xEF\xBB\xBF 1 x", "text after the end", 6 },
        { "\xEF\xBB", "unexpected character", 0 },
        { std::string(201, '[') + std::string(201, ']'), "nested too deeply", 200 },
        { std::string(100000, '['), "nested too deeply", 200 },
        { "[" + std::string(200, '['), "nested too deeply", 200 },
    };
    for (const auto& c : cases) {
        // Cut to 40 characters because one case is 100000 brackets long.
        SCOPED_TRACE(c.text.substr(0, 40));
        Value value;
        std::string error;
        // No case expects 12345, so a Parse that failed without setting the position would be
        // noticed.
        size_t position = 12345;
        EXPECT_FALSE(Parse(c.text, value, &error, &position));
        // The message carries the same offset as the separate position, in the fixed form "message
        // at character N".
        EXPECT_EQ(error, std::string(c.message) + " at character " + std::to_string(c.position));
        EXPECT_EQ(position, c.position);
        // Neither is required.
        EXPECT_FALSE(Parse(c.text, value));
    }
}

TEST(Json, ReadsValuesAndSkipsWhiteSpace)
{
    Value one = ParseOk("1 \t\n");
    EXPECT_EQ(one.kind, qm::json::KindNumber);
    EXPECT_EQ(one.text, "1");
    EXPECT_EQ(ParseOk(" \r\n\ttrue ").text, "true");
    EXPECT_EQ(ParseOk("false").kind, qm::json::KindBool);
    EXPECT_EQ(ParseOk("null").kind, qm::json::KindNull);
    EXPECT_EQ(ParseOk("\xEF\xBB\xBF{}").kind, qm::json::KindObject);

    Value doc = ParseOk(" { \"a\" : [ 1 , \"x\" , { } , [ ] , null ] , \"b\":true } ");
    ASSERT_EQ(doc.kind, qm::json::KindObject);
    ASSERT_EQ(doc.keys, (std::vector<std::string> { "a", "b" }));
    const Value& a = doc.Get("a");
    // Fatal on purpose: the lines below index into items.
    ASSERT_EQ(a.items.size(), 5u);
    EXPECT_EQ(a.items[1].kind, qm::json::KindString);
    EXPECT_EQ(a.items[1].text, "x");
    EXPECT_EQ(a.items[2].kind, qm::json::KindObject);
    EXPECT_EQ(a.items[3].kind, qm::json::KindArray);
    EXPECT_EQ(Value::Dump(doc), R"({"a":[1,"x",{},[],null],"b":true})");

    // Reading resets the value it fills.
    Value reused = ParseOk("[1,2,3]");
    // Going from an array to a string shows that the old items are dropped and not merely hidden
    // behind the new kind.
    ASSERT_TRUE(Parse("\"s\"", reused));
    EXPECT_EQ(reused.kind, qm::json::KindString);
    EXPECT_TRUE(reused.items.empty());

    // A text held inside the value being filled may be read into it.
    Value holder = Value::MakeString("{\"k\":[1]}");
    // The text passed in belongs to the value being written. A reader that cleared its target
    // before it had finished reading would destroy its own input.
    ASSERT_TRUE(Parse(holder.text, holder));
    EXPECT_EQ(Value::Dump(holder), "{\"k\":[1]}");
}

TEST(Json, NumbersKeepTheirTextAsRead)
{
    // The reader takes a run of number characters without checking its grammar, so "1.2.3", "-"
    // and "1-2+3" pass and come back unchanged. Keeping the text also spares the 30-digit number
    // from rounding. Only the start is strict: "+1" and ".5" are refused in the error table.
    for (const char* text : { "1.2.3", "-", "1.50", "-0", "1E+5", "0e-0", "00012", "1-2+3",
             "123456789012345678901234567890", "5e-324", "1.7976931348623157e308" }) {
        Value value = ParseOk(text);
        EXPECT_EQ(value.kind, qm::json::KindNumber) << text;
        EXPECT_EQ(value.text, text);
        EXPECT_EQ(Value::Dump(value), text);
        // Inside an array the run has to end at the closing bracket without taking it in.
        EXPECT_EQ(Value::Dump(ParseOk(std::string("[") + text + "]")), std::string("[") + text + "]");
    }
}

TEST(Json, NestingStopsAt200)
{
    // The innermost bracket is level 200, the deepest the reader accepts.
    std::string arrays = std::string(200, '[') + std::string(200, ']');
    Value value = ParseOk(arrays);
    EXPECT_EQ(Value::Dump(value), arrays);

    // 199 objects with a scalar inside make exactly 200 levels, so this is the limit reached
    // through objects.
    std::string objects;
    for (int i = 0; i < 199; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(199, '}');
    EXPECT_EQ(Value::Dump(ParseOk(objects)), objects);
    // The scalar inside counts as a level of its own.
    std::string tooDeep = std::string(200, '[') + "1" + std::string(200, ']');
    std::string error;
    EXPECT_FALSE(Parse(tooDeep, value, &error));
    // The 200 brackets take positions 0 to 199, so the scalar at 200 is the first thing on level
    // 201.
    EXPECT_EQ(error, "nested too deeply at character 200");
}

// Reading an object's members or an array's elements as their own texts checks all that
// Parse checks, refuses what Parse refuses, and gives back texts that parse to Parse's values.
TEST(Json, MembersAndItemsAsTextAgreeWithParse)
{
    // The last value is 198 arrays deep. One more container goes around it below, which keeps it
    // within the 200 levels.
    const std::vector<std::string> values = {
        "1", "-2.5e3", "true", "false", "null", "\"a\\\"b\\u00e9\"", "[]", "{}", " [1, [2, {\"x\": \"y\"}]] ",
        "{\"a\":{\"b\":[true,null]}}", std::string(198, '[') + std::string(198, ']'),
    };
    // An object of every value (a repeated key, an escaped key) and an array of them, with
    // blanks and a byte-order mark around.
    std::string object = "\xEF\xBB\xBF { ";
    std::string array = " [";
    for (size_t i = 0; i < values.size(); ++i) {
        object += (i ? ", " : "") + std::string(i == 1 ? "\"K\\u0030\"" : "\"k" + std::to_string(i % 6) + "\"") + " : " + values[i];
        array += (i ? "," : "") + values[i];
    }
    object += " }\n";
    array += "]\t";
    const Value parsedObject = ParseOk(object);
    // The members are compared with Parse's object index by index, so repeated keys have to be
    // kept, in the order of the text.
    std::vector<qm::json::RawMember> members;
    ASSERT_TRUE(qm::json::ReadMembers(object, members));
    ASSERT_EQ(members.size(), parsedObject.keys.size());
    for (size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(members[i].key);
        EXPECT_EQ(members[i].key, parsedObject.keys[i]);
        EXPECT_EQ(Value::Dump(ParseOk(members[i].value)), Value::Dump(parsedObject.values[i]));
        // Value 8 has blanks at both ends and every value follows " : ", so these two checks show
        // that the blanks around a member's text are cut off.
        EXPECT_NE(members[i].value.front(), ' ');
        EXPECT_NE(members[i].value.back(), ' ');
    }
    EXPECT_EQ(members[1].key, "K0");
    // Found as Value::Find finds: without regard to case, the first of a repeated key.
    ASSERT_NE(qm::json::FindRawMember(members, "k0"), nullptr);
    // Although the key at index 1 is spelled exactly K0, the lookup stops at the earlier k0, which
    // matches when case is ignored.
    EXPECT_EQ(qm::json::FindRawMember(members, "K0"), &members[0]);
    EXPECT_EQ(qm::json::FindRawMember(members, "k2")->value, values[2]);
    EXPECT_EQ(qm::json::FindRawMember(members, "k9"), nullptr);

    const Value parsedArray = ParseOk(array);
    // The items are string views, so the array text they were read from has to stay alive and
    // unchanged while they are used.
    std::vector<std::string_view> items;
    ASSERT_TRUE(qm::json::ReadItems(array, items));
    ASSERT_EQ(items.size(), parsedArray.items.size());
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(Value::Dump(ParseOk(items[i])), Value::Dump(parsedArray.items[i]));
    // The vectors still hold the results from above; reading an empty container has to empty them
    // rather than add nothing.
    EXPECT_TRUE(qm::json::ReadMembers("{}", members));
    EXPECT_TRUE(members.empty());
    EXPECT_TRUE(qm::json::ReadItems(" [ ] ", items));
    EXPECT_TRUE(items.empty());

    // What Parse refuses anywhere inside, these refuse; the depth counts from the outer value.
    const std::vector<std::string> bad = {
        "[1,]", "[1 2]", "{\"a\":1,}", "{1:2}", "{\"a\" 1}", "nul", "True", "+1", "\"abc", "\"\\x\"", "\"\\u12\"",
        "\"\\u12G4\"", "[\"\\ug000\"]", std::string(200, '[') + std::string(200, ']'), "1 2", "",
    };
    for (const std::string& value : bad) {
        SCOPED_TRACE(value.substr(0, 40));
        const std::string inObject = "{\"a\":1,\"b\":" + value + "}";
        const std::string inArray = "[1," + value + "]";
        Value ignored;
        // Parse is asked first on the same text, so that a case it accepted couldn't pass as a
        // disagreement of the other readers.
        EXPECT_FALSE(Parse(inObject, ignored));
        EXPECT_FALSE(qm::json::ReadMembers(inObject, members));
        EXPECT_FALSE(Parse(inArray, ignored));
        EXPECT_FALSE(qm::json::ReadItems(inArray, items));
    }
    // Text after the end, and the wrong kind of value.
    for (const char* text : { "{} x", "{\"a\":1}}", "[1]", "\"{}\"", "{\"a\":1" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(qm::json::ReadMembers(text, members));
    }
    for (const char* text : { "[] x", "{}", "[1", "1" })
        EXPECT_FALSE(qm::json::ReadItems(text, items)) << text;
}

TEST(Json, StringEscapes)
{
    struct Case {
        const char* json;
        std::string bytes;
    };
    // A high and a low unit join into one code point: D83D and DE00 give 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600, four bytes. A unit without its partner is written by itself in three bytes,
    // D83D as ED A0 BD. In D83D D83D DE00 the first stands alone and the second pairs. Literals
    // are split before "A" because \xBD would otherwise swallow it as another hex digit.
    const std::vector<Case> cases = {
        { R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80" },
        { R"("\ud83d\ude00")", "\xF0\x9F\x98\x80" },
        { R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF" },
        { R"("\uD800\uDC00")", "\xF0\x90\x80\x80" },
        { R"("\uD83D")", "\xED\xA0\xBD" },
        { R"("\uD83D\u0041")", "\xED\xA0\xBD" "A" },
        { R"("\uD83Dx\uDE00")", "\xED\xA0\xBD" "x" "\xED\xB8\x80" },
        { R"("\uD83D\uD83D\uDE00")", "\xED\xA0\xBD\xF0\x9F\x98\x80" },
        { R"("\uDE00\uD83D")", "\xED\xB8\x80\xED\xA0\xBD" },
        { R"("\uD83D\n")", "\xED\xA0\xBD\n" },
        { R"("\u0000")", std::string(1, '\0') },
        { R"("\u007f\u0080\u07FF\u0800\uFFFF")", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF" },
        { R"("\u00e9\u00C9\u20AC")", "\xC3\xA9\xC3\x89\xE2\x82\xAC" },
        { R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t" },
        // Bytes other than the backslash pass unchanged, control characters and bad UTF-8 too.
        { "\"a\x01\tb\xFF\xC3\"", "a\x01\tb\xFF\xC3" },
        { "\"\xC3\xA9\xF0\x9F\x98\x80\"", "\xC3\xA9\xF0\x9F\x98\x80" },
    };
    for (const auto& c : cases) {
        Value value = ParseOk(c.json);
        EXPECT_EQ(value.kind, qm::json::KindString) << c.json;
        EXPECT_EQ(value.text, c.bytes) << c.json;
    }
    // Keys are read the same way.
    Value object = ParseOk(R"({"\u00e9\t":1})");
    EXPECT_EQ(object.keys.at(0), "\xC3\xA9\t");
}

// [SECTION] Lookups

TEST(Json, LookupsIgnoreAsciiCaseAndKeepRepeatedKeys)
{
    // The first three keys differ only in case or not at all, so Find and FindExact give different
    // answers: Find("ID") stops at the first id and yields 1, FindExact("ID") yields 2.
    Value doc = ParseOk(R"({"id":1,"ID":2,"id":3,"name":"x","\u00e9":4})");
    ASSERT_EQ(doc.keys.size(), 5u);
    EXPECT_EQ(Value::Dump(doc), R"({"id":1,"ID":2,"id":3,"name":"x","é":4})");
    ASSERT_NE(doc.Find("ID"), nullptr);
    EXPECT_EQ(doc.Find("ID")->text, "1");
    EXPECT_EQ(doc.Find("Id")->text, "1");
    EXPECT_EQ(doc.FindExact("ID")->text, "2");
    EXPECT_EQ(doc.FindExact("id")->text, "1");
    EXPECT_EQ(doc.FindExact("Id"), nullptr);
    EXPECT_EQ(doc.Find("NAME")->text, "x");
    // Only ASCII letters fold.
    EXPECT_EQ(doc.Find("\xC3\x89"), nullptr);
    // A prefix of a key is no match; lengths have to agree as well.
    EXPECT_EQ(doc.Find("nam"), nullptr);
    EXPECT_TRUE(doc.Has("nAmE"));
    EXPECT_FALSE(doc.Has("missing"));
    // Addresses are compared because Get hands back the shared null itself for a missing key. That
    // is what lets calls such as Get("a").Get("B") be chained without a check in between.
    EXPECT_EQ(&doc.Get("missing"), &Value::Null());
    EXPECT_EQ(doc.Get("id").text, "1");

    // Set replaces only the first key that matches exactly; the later id keeps its 3.
    doc.Set("id", Value::MakeInteger(9));
    EXPECT_EQ(Value::Dump(doc), R"({"id":9,"ID":2,"id":3,"name":"x","é":4})");
    // Set, unlike Find, heeds case: "Name" doesn't replace "name" but is added at the end.
    doc.Set("Name", Value(true));
    EXPECT_EQ(doc.keys.size(), 6u);
    EXPECT_EQ(doc.keys.back(), "Name");

    // Only objects have members.
    Value array = ParseOk(R"([{"id":1}])");
    EXPECT_EQ(array.Find("id"), nullptr);
    EXPECT_EQ(&array.Get("id"), &Value::Null());
    Value text = Value::MakeString("id");
    EXPECT_FALSE(text.Has("id"));

    Value nested = ParseOk(R"({"a":{"b":[1,2]},"s":"str","n":null})");
    // GetCopy gives a string's bare text, an empty string for null or a missing key, and compact
    // JSON for a container.
    EXPECT_EQ(qm::json::GetCopy(nested, "A"), R"({"b":[1,2]})");
    EXPECT_EQ(qm::json::GetCopy(nested, "s"), "str");
    EXPECT_EQ(qm::json::GetCopy(nested, "n"), "");
    EXPECT_EQ(qm::json::GetCopy(nested, "missing"), "");
    EXPECT_EQ(nested.Get("a").Get("B").Text(), "[1,2]");
}

TEST(Json, GetIntReadsLeadingDigits)
{
    // The bare "-" is a valid number to this reader, so GetInt can meet a number that has no
    // digits.
    Value doc = ParseOk(R"({"neg":-7,"frac":12.7,"exp":1e3,"blank":" 42","str":"42","plus":"+5",
        "abc":"abc","minus":-,"minusBlank":"  -","tab":"\t5","bool":true,"null":null,"arr":[1],
        "wrap":18446744073709551617,"max":9223372036854775807,"over":9223372036854775808,
        "min":-9223372036854775808,"huge":99999999999999999999,"blankSign":" -3x"})");
    struct Case {
        const char* key;
        int64_t expected;
    };
    // No row expects -99 as a parsed result, so getting it means that the default was used.
    const int64_t def = -99;
    // GetInt skips leading spaces but not tabs, takes one sign, then digits up to the first other
    // character: 12.7 gives 12 and 1e3 gives 1. With no digits the default is returned. Digits add
    // up modulo 2^64, so 2^64 + 1 gives 1, 2^63 gives the minimum, and twenty nines minus 5 * 2^64
    // leave 7766279631452241919.
    const std::vector<Case> cases = {
        { "missing", def },
        { "neg", -7 },
        { "frac", 12 },
        { "exp", 1 },
        { "blank", 42 },
        { "str", 42 },
        { "plus", 5 },
        { "abc", def },
        { "minus", def },
        { "minusBlank", def },
        { "tab", def },
        { "bool", def },
        { "null", def },
        { "arr", def },
        { "blankSign", -3 },
        { "max", std::numeric_limits<int64_t>::max() },
        // Too long for 64 bits: the sum wraps modulo 2^64.
        { "wrap", 1 },
        { "over", std::numeric_limits<int64_t>::min() },
        { "min", std::numeric_limits<int64_t>::min() },
        { "huge", 7766279631452241919 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.GetInt(c.key, def), c.expected) << c.key;
}

TEST(Json, NumberOrReadsLikeAtof)
{
    Value doc = ParseOk(R"({"abc":"abc","null":null,"half":0.5,"str":" 2.5x","exp":1e3,"plus":"+4",
        "bool":true,"hex":"0x10","comma":"1,5","arr":[3],"weird":1.2.3})");
    // The fallback serves only for null and missing keys. Anything else is read as a number from
    // the front of its text, and gives 0 when none is there, as with "abc", true and [3]. Unlike
    // GetInt, it honours fractions and exponents, so 1e3 is 1000 here.
    EXPECT_EQ(doc.NumberOr("abc", 7), 0);
    EXPECT_EQ(doc.NumberOr("null", 7), 7);
    EXPECT_EQ(doc.NumberOr("missing", 7), 7);
    EXPECT_EQ(doc.NumberOr("HALF", 7), 0.5);
    EXPECT_EQ(doc.NumberOr("str", 7), 2.5);
    EXPECT_EQ(doc.NumberOr("exp", 7), 1000);
    EXPECT_EQ(doc.NumberOr("plus", 7), 4);
    EXPECT_EQ(doc.NumberOr("bool", 7), 0);
    EXPECT_EQ(doc.NumberOr("hex", 7), 16);
    EXPECT_EQ(doc.NumberOr("comma", 7), 1);
    EXPECT_EQ(doc.NumberOr("arr", 7), 0);
    EXPECT_EQ(doc.NumberOr("weird", 7), 1.2);
}

// [SECTION] Writing

TEST(Json, QuoteEscapesOnlyWhatItMust)
{
    EXPECT_EQ(Quote("\t\n\x01\xC3\xA9"), "\"\\t\\n\\u0001\xC3\xA9\"");
    EXPECT_EQ(Quote(""), "\"\"");
    EXPECT_EQ(Quote("\x1b"), "\"\\u001b\"");
    // The length is given because a plain literal would end at the zero byte.
    EXPECT_EQ(Quote(std::string("a\0b", 3)), "\"a\\u0000b\"");
    EXPECT_EQ(Quote("\"\\/\r\b\f\x1f\x7f"), "\"\\\"\\\\/\\r\\u0008\\u000c\\u001f\x7f\"");
    EXPECT_EQ(Quote("\xF0\x9F\x98\x80\xFF"), "\"\xF0\x9F\x98\x80\xFF\"");
    // Every byte survives a trip through the reader.
    std::string all;
    // Counts in an int, as a char could never reach 256 and the loop wouldn't end.
    for (int c = 0; c < 256; ++c)
        all += char(c);
    EXPECT_EQ(ParseOk(Quote(all)).text, all);
}

TEST(Json, EscapesAreFoundAtEveryPlaceInALongRun)
{
    // Long plain runs are looked at several bytes at a time: each byte that matters, at every
    // place of a run around and across those steps, with bytes of every high value beside it,
    // is written as alone and read back.
    const std::string specials = std::string("\"\\\x01\x1f\n", 5) + std::string(1, '\0');
    for (char special : specials) {
        for (size_t at = 0; at < 40; ++at) {
            std::string text(40, 'a');
            for (size_t i = 0; i < text.size(); i += 3)
                text[i] = char(0x80 + (i * 7) % 128);
            // Written after the high bytes, so it wins where both fall on the same place. Those
            // sit at every third index, from 0x80 at 0 and 0x95 at 3 onwards.
            text[at] = special;
            // Quoting the byte alone gives its escape; the outer quotes are taken off before it is
            // put into the expected text.
            const std::string alone = Quote(std::string(1, special));
            const std::string expected = "\"" + text.substr(0, at) + alone.substr(1, alone.size() - 2) + text.substr(at + 1) + "\"";
            SCOPED_TRACE(testing::Message() << "byte " << int(special) << " at " << at);
            EXPECT_EQ(Quote(text), expected);
            EXPECT_EQ(ParseOk(expected).text, text);
        }
    }
    // Plain runs with no byte that matters, of every length about the step.
    for (size_t length = 0; length < 40; ++length) {
        // 0x7F is the highest byte below the 0x80 range and needs no escape, so it sits on the
        // edge of any test for high or low bytes.
        const std::string text(length, '\x7f');
        EXPECT_EQ(Quote(text), "\"" + text + "\"");
        EXPECT_EQ(ParseOk("\"" + text + "\"").text, text);
    }
}
TEST(Json, CompactWriting)
{
    // These values are filled field by field to reach states the reader doesn't produce. Each
    // still has to write valid JSON: a number without text becomes 0, a bool whose text isn't
    // exactly "true" becomes false, and an unknown kind becomes null.
    Value number;
    number.kind = qm::json::KindNumber;
    EXPECT_EQ(Value::Dump(number), "0");
    Value upper;
    upper.kind = qm::json::KindBool;
    upper.text = "TRUE";
    EXPECT_EQ(Value::Dump(upper), "false");
    EXPECT_EQ(Value::Dump(Value(true)), "true");
    EXPECT_EQ(Value::Dump(Value(false)), "false");
    EXPECT_EQ(Value::Dump(Value()), "null");
    Value strange;
    strange.kind = 9;
    strange.text = "x";
    EXPECT_EQ(Value::Dump(strange), "null");
    EXPECT_EQ(strange.Text(), "");
    EXPECT_EQ(Value::Dump(Value::MakeArray()), "[]");
    EXPECT_EQ(Value::Dump(Value::MakeObject()), "{}");
    EXPECT_EQ(Value::Dump(Value::MakeString("a\"b")), "\"a\\\"b\"");

    Value doc = Value::MakeObject();
    doc.Set("k\n", Value::MakeArray().Append(Value()).Append(Value::MakeInteger(-3)).Append(Value::MakeObject()));
    // WriteTo adds to what the string holds, so the prefix has to survive.
    std::string out = "prefix:";
    Value::WriteTo(out, doc);
    EXPECT_EQ(out, "prefix:{\"k\\n\":[null,-3,{}]}");
    EXPECT_EQ(doc.Text(), "{\"k\\n\":[null,-3,{}]}");
    EXPECT_EQ(Value::MakeString("plain").Text(), "plain");
    EXPECT_EQ(Value().Text(), "");

    // An array's members and an object's items are not written; a broken object writes whole pairs.
    Value mixed = Value::MakeArray();
    mixed.keys = { "x" };
    mixed.values.push_back(Value(true));
    EXPECT_EQ(Value::Dump(mixed), "[]");
    Value broken = Value::MakeObject();
    broken.keys = { "a", "b" };
    broken.values.push_back(Value::MakeInteger(1));
    EXPECT_EQ(Value::Dump(broken), "{\"a\":1}");
    // Set first drops the key that has no value. Had "b" stayed, the new value would have lined up
    // with it, giving "b":2 instead of "c":2.
    broken.Set("c", Value::MakeInteger(2));
    EXPECT_EQ(Value::Dump(broken), "{\"a\":1,\"c\":2}");
}

TEST(Json, PrettyWriting)
{
    Value doc = ParseOk(R"({"a":[1,2],"b":{}})");
    EXPECT_EQ(Pretty(doc), "{\n"
                           "  \"a\": [\n"
                           "    1,\n"
                           "    2\n"
                           "  ],\n"
                           "  \"b\": {}\n"
                           "}");
    EXPECT_EQ(Pretty(ParseOk("[]")), "[]");
    EXPECT_EQ(Pretty(ParseOk("{}")), "{}");
    EXPECT_EQ(Pretty(ParseOk("\"x\"")), "\"x\"");
    EXPECT_EQ(Pretty(ParseOk("[[[]],{\"k\":[{}]}]")), "[\n"
                                                     "  [\n"
                                                     "    []\n"
                                                     "  ],\n"
                                                     "  {\n"
                                                     "    \"k\": [\n"
                                                     "      {}\n"
                                                     "    ]\n"
                                                     "  }\n"
                                                     "]");
    // A depth indents as if the value stood that deep, and the text is appended.
    std::string out = "x";
    // The opening bracket gets no indent, since the caller has already placed it. At depth 2 the
    // item stands at 2 * 3 = 6 spaces and the closing bracket at 2 * 2 = 4.
    Value::WritePretty(out, ParseOk("[1]"), 2);
    EXPECT_EQ(out, "x[\n      1\n    ]");
}

TEST(Json, MakeNumberTexts)
{
    struct Case {
        double number;
        const char* text;
    };
    // Whole numbers below 1e15 in size are written as plain digits, which also turns -0.0 into 0.
    // The rest use the fewest of 15, 16 or 17 significant digits that read back to the same
    // double: 0.1 needs 15, 1.0 / 3.0 needs 16 and 0.1 + 0.2 needs 17. The smallest double prints
    // as 4.94065645841247e-324 because 15 digits are where the search begins.
    const std::vector<Case> cases = {
        { 3.0, "3" },
        { 0.1, "0.1" },
        { 1234.5, "1234.5" },
        { 1e15, "1e+15" },
        { -1e15, "-1e+15" },
        { 999999999999999.0, "999999999999999" },
        { -999999999999999.0, "-999999999999999" },
        { -0.0, "0" },
        { 0.0, "0" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { 1e300, "1e+300" },
        { 5e-324, "4.94065645841247e-324" },
        { 123456789012345678.0, "1.2345678901234568e+17" },
        { 1e16, "1e+16" },
        { 2.5e-8, "2.5e-08" },
        { 1.7976931348623157e308, "1.7976931348623157e+308" },
        { -1234567.875, "-1234567.875" },
        { 9223372036854775808.0, "9.223372036854776e+18" },
    };
    for (const auto& c : cases) {
        Value value = Value::MakeNumber(c.number);
        EXPECT_EQ(value.kind, qm::json::KindNumber);
        EXPECT_EQ(value.text, c.text) << c.number;
    }
    // No JSON number stands for these; null is written and read back.
    for (double strange : { std::nan(""), HUGE_VAL, -HUGE_VAL }) {
        Value value = Value::MakeNumber(strange);
        EXPECT_EQ(value.kind, qm::json::KindNull);
        EXPECT_EQ(Value::Dump(value), "null");
        Value list = Value::MakeArray().Append(std::move(value));
        // The null must also hold up inside a container, where a bare nan or inf would make the
        // whole text unreadable.
        EXPECT_EQ(Value::Dump(ParseOk(Value::Dump(list))), "[null]");
    }

    EXPECT_EQ(Value::MakeInteger(0).text, "0");
    EXPECT_EQ(Value::MakeInteger(-5).text, "-5");
    EXPECT_EQ(Value::MakeInteger(std::numeric_limits<int64_t>::min()).text, "-9223372036854775808");
    EXPECT_EQ(Value::MakeInteger(std::numeric_limits<int64_t>::max()).text, "9223372036854775807");
}

// The shortest of "%.15g", "%.16g" and "%.17g" that reads back, as the C library prints it.
TEST(Json, MakeNumberMatchesPrintfOnRandomNumbers)
{
    std::mt19937_64 random(qm::test::TestSeed());
    for (int i = 0; i < 100000; ++i) {
        double number;
        uint64_t bits = random();
        // Odd rounds take any bit pattern, which gives mostly very large or very small numbers.
        // Even rounds scale a 53-bit integer by 2^-113 to 2^6, and every fourth round is also
        // rounded to about three decimals, so that short texts occur too.
        if (i % 2) {
            std::memcpy(&number, &bits, sizeof number);
        } else {
            number = std::ldexp(double(bits >> 11), int(random() % 120) - 60 - 53);
            if (i % 4 == 0)
                number = std::round(number * 1000) / 1000;
        }
        // Raw bits can spell NaN or infinity, which MakeNumber turns into null and the previous
        // test covers.
        if (!std::isfinite(number))
            continue;
        char expected[64];
        // The range is checked before the cast, because converting a double that doesn't fit into
        // int64_t is undefined.
        if (number > -1e15 && number < 1e15 && double(int64_t(number)) == number) {
            std::snprintf(expected, sizeof expected, "%lld", (long long)number);
        } else {
            // When 15 and 16 digits don't read back, the buffer is left with the 17-digit text,
            // which is enough for any double.
            for (int precision = 15; precision <= 17; ++precision) {
                std::snprintf(expected, sizeof expected, "%.*g", precision, number);
                if (std::strtod(expected, nullptr) == number)
                    break;
            }
        }
        Value value = Value::MakeNumber(number);
        ASSERT_EQ(value.text, expected) << "bits " << bits;
        ASSERT_EQ(ParseOk(Value::Dump(value)).NumberOr("", 0), 0); // a number has no members
        Value holder = Value::MakeObject();
        holder.Set("n", std::move(value));
        // Compares with ==, not within a tolerance: the written text must give back the same
        // number.
        ASSERT_EQ(holder.NumberOr("n", 0), number);
    }
}

// A library that sets a locale with a decimal comma must not change what is written or read.
TEST(Json, NumbersIgnoreTheLocale)
{
    qm::test::CommaLocale comma;
    if (!comma.Locale())
        GTEST_SKIP() << "no locale with a decimal comma can be had";
    ASSERT_TRUE(comma.Set());
    // Shows that the locale is really in force. Without this the checks below would pass under a
    // decimal point and prove nothing.
    char printed[32];
    std::snprintf(printed, sizeof printed, "%g", 0.25);
    ASSERT_STREQ(printed, "0,25") << "the locale has no decimal comma";
    // Sets the locale for this thread as well, since a thread's own locale takes precedence over
    // the global one.
    locale_t previous = uselocale(comma.Locale());

    // Only EXPECT checks stand between here and the restoring call: an ASSERT would return early
    // and leave the thread with the comma locale.
    EXPECT_EQ(Value::MakeNumber(0.25).text, "0.25");
    EXPECT_EQ(Value::MakeNumber(1234.5e20).text, "1.2345e+23");
    EXPECT_EQ(Value::MakeNumber(0.1 + 0.2).text, "0.30000000000000004");
    Value doc = ParseOk(R"({"a":0.25,"b":"1,5","c":1e-3})");
    EXPECT_EQ(doc.NumberOr("a", 0), 0.25);
    // The comma ends the number even under a locale in which 1,5 would read as one and a half.
    EXPECT_EQ(doc.NumberOr("b", 0), 1);
    EXPECT_EQ(doc.NumberOr("c", 0), 0.001);
    Value list = Value::MakeArray().Append(Value::MakeNumber(-0.5)).Append(Value::MakeNumber(3.75));
    EXPECT_EQ(Value::Dump(list), "[-0.5,3.75]");

    uselocale(previous);
}

// [SECTION] Building, copying and moving

TEST(Json, BuildingValues)
{
    Value array = Value::MakeArray().Append(Value::MakeInteger(1));
    // Set turns any other kind into an empty object first. The array's item is gone, not kept
    // beside the new member.
    array.Set("k", Value::MakeString("v"));
    EXPECT_EQ(array.kind, qm::json::KindObject);
    EXPECT_TRUE(array.items.empty());
    EXPECT_EQ(Value::Dump(array), "{\"k\":\"v\"}");

    Value text = Value::MakeString("gone");
    text.Set("a", Value());
    EXPECT_EQ(text.text, "");
    EXPECT_EQ(Value::Dump(text), "{\"a\":null}");

    // Append doesn't look at the kind.
    Value null;
    null.Append(Value(true));
    EXPECT_EQ(null.items.size(), 1u);
    // The item is stored, but the writer goes by the kind, so the value still writes as null.
    EXPECT_EQ(Value::Dump(null), "null");

    Value flag = true;
    EXPECT_EQ(flag.kind, qm::json::KindBool);
    EXPECT_EQ(flag.text, "true");
    // A pointer or an int would otherwise convert silently to bool, and Value("x") passed as an
    // argument would become true instead of a string.
    static_assert(!std::is_convertible_v<const char*, Value>, "a pointer must not become a bool");
    static_assert(!std::is_convertible_v<int, Value>, "a number must not become a bool");
}

TEST(Json, CopyingAndMoving)
{
    Value doc = ParseOk(R"({"a":[1,{"b":"c"}],"d":"e"})");
    Value copy = doc;
    copy.Get("a"); // reads only
    // The change is made two levels down, so a copy that shared its children with the original
    // would alter doc as well.
    copy.Find("a")->items[1].Set("b", Value::MakeString("changed"));
    EXPECT_EQ(Value::Dump(doc), R"({"a":[1,{"b":"c"}],"d":"e"})");
    EXPECT_EQ(Value::Dump(copy), R"({"a":[1,{"b":"changed"}],"d":"e"})");
    copy = doc;
    EXPECT_EQ(Value::Dump(copy), Value::Dump(doc));
    Value& same = copy;
    // Self-assignment through a second name must leave the value whole, not clear it before
    // copying.
    copy = same;
    EXPECT_EQ(Value::Dump(copy), Value::Dump(doc));

    Value moved(std::move(copy));
    EXPECT_EQ(Value::Dump(moved), Value::Dump(doc));
    // A moved-from Value is a proper null with every field empty, which is more than the standard
    // promises for its own strings. The later c.values checks and reuse of moved-from children
    // rely on it.
    EXPECT_EQ(copy.kind, qm::json::KindNull);
    EXPECT_TRUE(copy.text.empty() && copy.items.empty() && copy.keys.empty() && copy.values.empty());

    Value s = Value::MakeString("a long enough text to live outside the small buffer");
    Value t;
    t = std::move(s);
    EXPECT_EQ(t.text, "a long enough text to live outside the small buffer");
    EXPECT_TRUE(s.text.empty());
    t = std::move(t);
    EXPECT_EQ(t.text, "a long enough text to live outside the small buffer");

    // A value may take over one of its own children.
    Value parent = ParseOk(R"([{"x":[1,2]},3])");
    // The source lives inside the items that the assignment replaces. It has to be taken out
    // before the old contents are destroyed, or the move would read freed memory.
    parent = std::move(parent.items[0]);
    EXPECT_EQ(Value::Dump(parent), R"({"x":[1,2]})");
    // The same hazard for copying: Get returns a reference into parent itself.
    parent = parent.Get("x");
    EXPECT_EQ(Value::Dump(parent), "[1,2]");
    Value object = ParseOk(R"({"a":{"b":1}})");
    // Adding "c" can make the values vector reallocate while the argument refers to one of its
    // elements. The child must be moved out first; its old place stays under "a" as null.
    object.Set("c", std::move(object.values[0]));
    EXPECT_EQ(Value::Dump(object), R"({"a":null,"c":{"b":1}})");
}

TEST(Json, SharedNullIsOneValue)
{
    std::vector<std::thread> threads;
    std::atomic<const Value*> seen[8] = {};
    // The threads race for what may be the first use of the shared null in the process. Each one
    // writes its own slot, and i is captured by value because the loop goes on changing it.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = &Value::Null(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& address : seen)
        EXPECT_EQ(address.load(), &Value::Null());
    EXPECT_EQ(Value::Null().kind, qm::json::KindNull);
    EXPECT_EQ(Value::Dump(Value::Null()), "null");
}

// Values built by code have no depth limit; copying, writing and destroying them must not
// recurse (under the sanitizers a recursion this deep overflows the stack at once).
TEST(Json, DeepValuesDoNotRecurse)
{
    const size_t depth = 100000;
    Value arrays = Value::MakeArray();
    // The pointer follows the innermost array. It stays valid because Append grows the list inside
    // the array it points to, not the list that holds that array.
    Value* at = &arrays;
    for (size_t i = 1; i < depth; ++i) {
        at->Append(Value::MakeArray());
        at = &at->items.back();
    }
    at->Append(Value::MakeInteger(7));
    Value objects = Value::MakeObject();
    Value* member = &objects;
    for (size_t i = 1; i < depth; ++i) {
        member->Set("k", Value::MakeObject());
        member = &member->values.back();
    }

    // Copying walks all 100000 levels; the copy is then written out and compared in full.
    Value copy = arrays;
    std::string compact = Value::Dump(copy);
    EXPECT_EQ(compact, std::string(depth, '[') + "7" + std::string(depth, ']'));
    // Indented text grows with the square of the depth, so a shorter chain serves there.
    const size_t shortDepth = 1000;
    Value shortChain = ParseOk("1");
    for (size_t i = 0; i < shortDepth; ++i)
        shortChain = Value::MakeArray().Append(std::move(shortChain));
    std::string pretty = Pretty(shortChain);
    // For n levels there are 2n brackets, 2n line breaks and one digit. The digit's line is
    // indented by 2n, and the brackets on levels 1 to n - 1 by 2 + 4 + ... + 2(n - 1) = n(n - 1),
    // once for opening and once for closing. That sums to 6n + 2n(n - 1) + 1; for n = 1 it is 7,
    // the length of "[\n  1\n]".
    EXPECT_EQ(pretty.size(), 6 * shortDepth + 2 * shortDepth * (shortDepth - 1) + 1);
    EXPECT_EQ(pretty.substr(0, 6), "[\n  [\n");
    EXPECT_NE(pretty.find("\n" + std::string(2 * shortDepth, ' ') + "1\n"), std::string::npos);
    // Each object adds two braces, and each of the depth - 1 keys adds the four characters of "k":
    // with its quotes and colon.
    EXPECT_EQ(Value::Dump(objects).size(), depth * 2 + (depth - 1) * 4);

    Value parsed;
    std::string error;
    // The limit belongs to the reader alone: it refuses a text that the writer has just produced.
    EXPECT_FALSE(Parse(compact, parsed, &error));
    EXPECT_EQ(error, "nested too deeply at character 200");

    Value objectsCopy;
    objectsCopy = objects;
    // Each of the next steps frees a deep tree by another route, and each route has to take the
    // tree apart without one nested destructor call per level.
    objects = Value(); // frees the old tree by assignment
    arrays = std::move(copy);
    arrays.items.clear(); // and by clearing a list
    Value replaced = Value::MakeArray().Append(std::move(objectsCopy));
    replaced.Set("x", Value()); // and by turning into an object
    EXPECT_EQ(Value::Dump(replaced), "{\"x\":null}");
}

// [SECTION] Python's json module as the peer

TEST(Json, ReadsWhatPythonWrites)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    TempDir dir;
    const int count = 300;
    // Has to equal the number of files the script writes for each value. A file that isn't there
    // reads as empty text and fails the parse below.
    const int variants = 5;
    // The remainder keeps the number handed to the script below 1000000007.
    auto seed = qm::test::TestSeed() % 1000000007;
    ASSERT_EQ(RunOracle({ "emit", std::to_string(seed), std::to_string(count), dir.Path().string() }), 0);
    for (int i = 0; i < count; ++i) {
        std::string first;
        for (int v = 0; v < variants; ++v) {
            std::string name = std::to_string(i) + "_" + std::to_string(v) + ".json";
            std::string text = ReadAll(dir / ("py_" + name));
            Value value;
            std::string error;
            // Fatal, and prints the whole text, so the first file that fails can be examined
            // without the temporary directory.
            ASSERT_TRUE(Parse(text, value, &error)) << name << ": " << error << "\n" << text;
            std::string compact = Value::Dump(value);
            // Every way Python writes a value reads as the same value.
            if (v == 0)
                first = compact;
            else
                ASSERT_EQ(compact, first) << name;
            // Both layouts are saved under the name of the file they came from, which lets the
            // script's check run match them with its own.
            WriteAll(dir / ("ours_" + name), compact);
            WriteAll(dir / ("pretty_" + name), Pretty(value));
        }
    }
    EXPECT_EQ(RunOracle({ "check", dir.Path().string() }), 0);
}

namespace {

// Picks the length by the size of the code: 0x20AC falls below 0x10000 and becomes E2 82 AC.
// Surrogate halves are encoded like any other three-byte code and not refused, which RandomText
// makes use of. Codes must not exceed 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Random values, and beside each the tokens oracle.py rebuilds it from.
class Generator {
public:
    explicit Generator(uint64_t seed)
        : m_random(seed)
    {
    }

    // Appends one token line per value, in the order the values are made; a container writes its
    // count first and its children follow, so the list can be read back in one pass. Draws 8 and 9
    // are both objects and are left out from depth 6 on. Arrays remain possible there, but with a
    // chance of 1 in 8 and 2.5 children on average, 0.31 per value, the nesting soon dies out.
    Value Make(int depth, std::string& tokens)
    {
        switch (Pick(depth < 6 ? 10 : 8)) {
        case 0:
            tokens += "z\n";
            // Not-a-number and infinity must come out as null too, so they share the token of a
            // plain null.
            return Pick(3) ? Value() : Value::MakeNumber(Pick(2) ? std::nan("") : -HUGE_VAL);
        case 1: {
            bool flag = Pick(2);
            tokens += flag ? "b1\n" : "b0\n";
            return Value(flag);
        }
        case 2: {
            // Shifting by 0 to 63 bits spreads the numbers over all sizes; unshifted ones would
            // nearly all have 18 or 19 digits. One draw in four takes an edge value instead.
            int64_t number = Pick(4) ? int64_t(m_random()) >> Pick(64)
                                     : std::vector<int64_t> { 0, -1, INT64_MIN, INT64_MAX }[Pick(4)];
            tokens += "i" + std::to_string(number) + "\n";
            return Value::MakeInteger(number);
        }
        case 3: {
            double number = RandomDouble();
            uint64_t bits;
            // The token holds the exact bits, 16 hex digits, so the expected number doesn't depend
            // on any decimal printing.
            std::memcpy(&bits, &number, sizeof bits);
            char hex[20];
            std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)bits);
            tokens += std::string("d") + hex + "\n";
            return Value::MakeNumber(number);
        }
        case 4: {
            // Numbers as a peer might write them, kept as they are.
            static const char* texts[] = { "1.50", "-0", "1E+5", "0e0", "-1.5e-300", "1e400",
                "123456789012345678901234567890", "0.000000000000000000001", "-12" };
            const char* text = texts[Pick(std::size(texts))];
            tokens += std::string("r") + text + "\n";
            // Filled by hand because MakeNumber would go through a double, losing the spelling of
            // 1.50 and turning 1e400 into null.
            Value value;
            value.kind = qm::json::KindNumber;
            value.text = text;
            return value;
        }
        case 5:
        case 6: {
            std::string text = RandomText();
            // Hex keeps line breaks and zero bytes in the text from breaking the
            // one-token-per-line form.
            tokens += "s" + Hex(text) + "\n";
            return Value::MakeString(std::move(text));
        }
        case 7: {
            Value array = Value::MakeArray();
            size_t count = Pick(6);
            tokens += "a" + std::to_string(count) + "\n";
            for (size_t i = 0; i < count; ++i)
                array.Append(Make(depth + 1, tokens));
            return array;
        }
        default: {
            Value object = Value::MakeObject();
            size_t count = Pick(6);
            tokens += "o" + std::to_string(count) + "\n";
            for (size_t i = 0; i < count; ++i) {
                // Few keys, so that some repeat.
                std::string key = Pick(2) ? std::string(1, char('a' + Pick(3))) : RandomText();
                tokens += "k" + Hex(key) + "\n";
                // Pushed straight into both lists because Set would replace an earlier equal key,
                // and repeated keys are wanted here. The two lists must grow together, as the
                // writer pairs them by index.
                object.keys.push_back(key);
                object.values.push_back(Make(depth + 1, tokens));
            }
            return object;
        }
        }
    }

private:
    // The count must not be 0, since it is the divisor. Results run from 0 to count - 1.
    size_t Pick(size_t count) { return size_t(m_random() % count); }

    double RandomDouble()
    {
        // Repeats until the number is finite, because raw bits may give NaN or infinity, which
        // would be written as null under a "d" token.
        for (;;) {
            double number;
            switch (Pick(4)) {
            case 0: {
                uint64_t bits = m_random();
                std::memcpy(&number, &bits, sizeof number);
                break;
            }
            case 1:
                number = std::vector<double> { 0.1, -0.0, 5e-324, 1e15, 1e-7, 0.5, 1.0 / 3 }[Pick(7)];
                break;
            case 2:
                // Multiples of an eighth from -125000 to 125000, which binary holds exactly.
                number = double(int64_t(m_random() % 2000001) - 1000000) / 8;
                break;
            default:
                number = std::ldexp(double(m_random() >> 11), int(Pick(200)) - 150);
            }
            if (std::isfinite(number))
                return number;
        }
    }

    std::string RandomText()
    {
        std::string text;
        size_t length = Pick(10);
        for (size_t i = 0; i < length; ++i) {
            switch (Pick(7)) {
            case 0:
                // Control characters from 0 to 0x1F, the zero byte included.
                AppendUtf8(text, uint32_t(Pick(0x20)));
                break;
            case 1:
                text += "\"\\/\x7f"[Pick(4)];
                break;
            case 2:
                // The range 0x80 to 0xFFFF takes in the surrogates, so some texts hold lone halves
                // that aren't valid UTF-8.
                AppendUtf8(text, uint32_t(0x80 + Pick(0x10000 - 0x80)));
                break;
            case 3:
                AppendUtf8(text, uint32_t(0x10000 + Pick(0x100000)));
                break;
            default:
                // Printable ASCII from the space to 0x7E. It takes three of the seven draws, so
                // plain runs stand between the special characters.
                text += char(0x20 + Pick(0x5f));
            }
        }
        return text;
    }

    // The single source of every choice, so one seed fixes the whole sequence of values and
    // tokens.
    std::mt19937_64 m_random;
};

}

TEST(Json, PythonReadsWhatWeWrite)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    TempDir dir;
    // One generator serves all 300 values, so a given value depends on the seed and on all those
    // made before it.
    Generator generator(qm::test::TestSeed());
    for (int i = 0; i < 300; ++i) {
        std::string tokens;
        // The tokens record what was meant and the Value what was built; the script compares the
        // written files with the tokens, not with this program's own reading of them.
        Value value = generator.Make(0, tokens);
        std::string stem = "gen_" + std::to_string(i);
        std::string compact = Value::Dump(value);
        WriteAll(dir / (stem + ".tokens"), tokens);
        WriteAll(dir / (stem + ".compact"), compact);
        WriteAll(dir / (stem + ".pretty"), Pretty(value));
        // And the program's own reader gives back what was written.
        ASSERT_EQ(Value::Dump(ParseOk(compact)), compact);
        // The indented text has to read back to the same value, so its compact form is compared
        // and the layout drops out.
        ASSERT_EQ(Value::Dump(ParseOk(Pretty(value))), compact);
    }
    EXPECT_EQ(RunOracle({ "verify", dir.Path().string() }), 0);
}
