#include "school/reply_fields.h"

#include "support/bytes.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qm::legacy;

namespace {

constexpr const char* kIvHex = "736c617465776973652d6669656c6473"; // "slatewise-fields"

// The key openssl is given: the code as the server makes it, filled up with zero bytes.
std::string KeyHex(std::string code)
{
    code.resize(32, '\0');
    return qm::test::Hex(code);
}

// An enciphered field as the server writes it, made by openssl: "~" and base64 of
// AES-256-CBC of the text filled up with zero bytes to whole blocks.
std::string Encipher(std::string plain, const std::string& keyCode)
{
    plain.resize((plain.size() + 15) / 16 * 16, '\0');
    qm::test::ToolOptions options;
    options.errorsApart = true;
    qm::test::ToolResult result = qm::test::RunTool(
        { "openssl", "enc", "-aes-256-cbc", "-nopad", "-a", "-A", "-K", KeyHex(keyCode), "-iv", kIvHex }, plain, options);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    return "~" + result.output;
}

struct FieldKeyReset {
    ~FieldKeyReset() { SetFieldKey(""); }
};

}

TEST(FieldText, PlainValues)
{
    FieldKeyReset reset;
    struct Case {
        const char* text;
        std::string expected;
        bool bad;
    };
    const Case cases[] = {
        { "null", "", false },
        { "NULL", "5B\xcb", false }, // the capitals are base64 letters
        { "", "", false },
        { "SGVsbG8", "Hello", false },                    // base64url without padding
        { "SGVsbG8=", "Hello", false },
        { "Y2Fmw6k", "caf\xc3\xa9", false },
        { "Pz8-Pw", "?\?>?", false },                     // URL-safe letters
        { "Pz8+Pw==", "?\?>?", false },                   // standard letters
        { "SGVs bG8", "Hello", false },                   // white space skipped
        { "SGVsbG8AV29ybGQ", "Hello", false },            // ends at the first zero byte
        { "not*base64", "", true },
        { "~", "", false },                               // an enciphered value of no bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bool bad = !c.bad;
        EXPECT_EQ(FieldText(c.text, &bad), c.expected);
        EXPECT_EQ(bad, c.bad);
    }
}

TEST(FieldText, EncipheredValuesAsOpensslMakesThem)
{
    FieldKeyReset reset;
    SetFieldKey("Oakfield");
    const std::string texts[] = {
        "Amelia",
        "exactly sixteen!", // a whole block, so no zero byte follows
        "Line one\r\nLine two\tTabbed",
        "D\xc3\xbcrr \xe2\x80\x94 \xf0\x9f\x98\x80",
        std::string(100, 'x'),
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        bool bad = true;
        EXPECT_EQ(FieldText(Encipher(text, "oakfield"), &bad), text);
        EXPECT_FALSE(bad);
    }
}

TEST(FieldText, EncipheredValuesThatCantBeRead)
{
    FieldKeyReset reset;
    std::string value = Encipher("Amelia", "oakfield");
    bool bad = false;

    // No school code set.
    SetFieldKey("");
    EXPECT_EQ(FieldText(value, &bad), "");
    EXPECT_TRUE(bad);

    SetFieldKey("oakfield");
    // Not whole blocks.
    EXPECT_EQ(FieldText("~QUJD", &bad), "");
    EXPECT_TRUE(bad);
    // Another school's key gives bytes that aren't text.
    EXPECT_EQ(FieldText(Encipher("Amelia", "elmwood"), &bad), "");
    EXPECT_TRUE(bad);
    // Deciphered control bytes, and broken UTF-8.
    EXPECT_EQ(FieldText(Encipher("bell\x07", "oakfield"), &bad), "");
    EXPECT_TRUE(bad);
    EXPECT_EQ(FieldText(Encipher("caf\xc3", "oakfield"), &bad), "");
    EXPECT_TRUE(bad);
    // Not base64 after the "~".
    EXPECT_EQ(FieldText("~***", &bad), "");
    EXPECT_TRUE(bad);
    // And the flag is cleared again by a good value.
    EXPECT_EQ(FieldText(value, &bad), "Amelia");
    EXPECT_FALSE(bad);
}

TEST(SetFieldKey, TrimmedSmallLettersAndAtMost32Bytes)
{
    FieldKeyReset reset;
    SetFieldKey("  OakField  ");
    EXPECT_EQ(FieldText(Encipher("trimmed", "oakfield")), "trimmed");

    std::string longCode = "abcdefghijklmnopqrstuvwxyz0123456789"; // 36 bytes
    SetFieldKey(longCode);
    EXPECT_EQ(FieldText(Encipher("long", longCode.substr(0, 32))), "long");

    SetFieldKey("   ");
    EXPECT_FALSE(CurrentFieldKey().set);
}

TEST(FieldText, TheKeyIsReadWholeWhileAnotherThreadChangesIt)
{
    // A worker decodes fields while the UI thread signs in to one school after another: every
    // value it reads is either readable with the key it had or refused, never torn.
    FieldKeyReset reset;
    const std::string oak = Encipher("Oakfield pupil", "oakfield");
    const std::string elm = Encipher("Elmwood pupil", "elmwood");
    SetFieldKey("oakfield");
    std::atomic<bool> done = false;
    std::atomic<int> wrong = 0;
    std::thread reader([&] {
        while (!done) {
            FieldKey key = CurrentFieldKey();
            std::string a = FieldText(oak, key);
            std::string b = FieldText(elm, key);
            // One key reads exactly one of the two.
            if ((a == "Oakfield pupil") == (b == "Elmwood pupil"))
                ++wrong;
        }
    });
    for (int i = 0; i < 2000; ++i)
        SetFieldKey(i % 2 ? "oakfield" : "elmwood");
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(StripMarks, Cases)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        { "", "" },
        { "no marks", "no marks" },
        { "reads [?well] now", "reads well now" },
        { "reads [!well] now", "reads well now" },
        { "[?a] and [!b] and [?c]", "a and b and c" },
        { "[?ab][?cd]", "ab[?cd]" },           // a mark right after a removed one stays
        { "open [? without close", "open [? without close" },
        { "ends with [?", "ends with [?" },
        { "[?]", "" },
        { "[?1234567890123456789012] x", "1234567890123456789012 x" },    // 22 inside: a mark
        { "[?12345678901234567890123] x", "[?12345678901234567890123] x" }, // 23 inside: kept
        { "[?long one that is not a mark at all] then [?short]", "[?long one that is not a mark at all] then short" },
        { "[n] and [?x]", "[n] and x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StripMarks(c.text), c.expected);
    }
}

TEST(ReadUserNames, ListInReplyOrder)
{
    FieldKeyReset reset;
    SetFieldKey("oakfield");
    qm::json::Value data;
    std::string reply = "{\"status\":\"ok\",\"results\":[{\"id\":\"2\",\"login\":\"jsmith\",\"fullname\":\""
        + Encipher("Jane Smith", "oakfield") + "\"},{\"id\":7,\"login\":\"aa\",\"fullname\":\"QW5u\"},{\"login\":\"x\"},"
        + "{\"id\":\"99999999999\",\"login\":\"big\"}]}";
    ASSERT_TRUE(qm::json::Parse(reply, data));
    std::vector<UserName> users = ReadUserNames(data);
    ASSERT_EQ(users.size(), 4u);
    EXPECT_EQ(users[0], (UserName { 2, "jsmith", "Jane Smith" }));
    EXPECT_EQ(users[1], (UserName { 7, "aa", "Ann" }));
    EXPECT_EQ(users[2], (UserName { 0, "x", "" }));
    EXPECT_EQ(users[3].id, 2147483647); // a number beyond 32 bits stops at the limit

    for (const char* text : { "{}", "{\"results\":{}}", "{\"results\":null}", "{\"results\":\"x\"}", "[1]" }) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(qm::json::Parse(text, data));
        EXPECT_TRUE(ReadUserNames(data).empty());
    }
}

TEST(ReadGdprFields, TextsAndFieldTexts)
{
    qm::json::Value data;
    ASSERT_TRUE(qm::json::Parse("{\"GDPRDATE\":\"2025-01-10 09:00:00\",\"gdprname\":\"SGVsZW4\",\"gdprdelete\":"
                                "\"0000-00-00 00:00:00\",\"gdprdelname\":\"null\",\"gdprbackup\":20250601}",
        data));
    GdprFields fields = ReadGdprFields(data);
    EXPECT_EQ(fields, (GdprFields { "2025-01-10 09:00:00", "Helen", "0000-00-00 00:00:00", "", "20250601" }));
    EXPECT_EQ(ReadGdprFields(qm::json::Value {}), GdprFields {});
}
