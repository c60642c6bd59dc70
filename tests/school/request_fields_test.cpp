/*
 * Checks how request bodies are built and how the values inside them are escaped, hashed, summed
 * and encoded. Fixed expectations pin down the member order, the escapes and the credential
 * fields. The other tests send a shared set of sample texts through Python and compare its
 * answers, index by index, with the C++ results, so both sides must see the same texts in the same
 * order. The last two tests build whole requests and take their expected hashes from the functions
 * checked earlier.
 */
#include "school/request_fields.h"

#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <random>

using namespace qm::legacy;

namespace {

// Texts that cover what the encodings treat apart: ASCII, Latin-1, the rest of the BMP,
// characters beyond it, controls and the characters with escapes of their own.
std::vector<std::string> SampleTexts()
{
    std::vector<std::string> texts {
        "",
        "a",
        "Password1",
        "CaSe MaTtErS",
        "caf\xc3\xa9 cr\xc3\xa8me",
        "\xc5\xb5 \xc5\xb7 \xc5\x82",               // Welsh and Polish letters beyond U+00FF
        "\xf0\x9f\x98\x80 and \xf0\x9f\x91\x8d",    // emoji
        "tab\there\nline\rcr\fform\x01\x1f\x7f",
        "quote\" slash/ back\\ apostrophe' hash# back`quote",
        " !@$%^&*()_+-[]{};:?.,<>~|=",
        "\xe2\x82\xac\xc2\xa3 100",
    };
    std::mt19937_64 random(qm::test::TestSeed());
    for (int i = 0; i < 20; ++i) {
        std::string text;
        // Counts characters, not bytes: 0 to 23 of them, so an empty text can occur and a text can
        // be longer in bytes than this number.
        int length = int(random() % 24);
        for (int k = 0; k < length; ++k) {
            // Mostly printable ASCII, now and then a two- or three-byte character.
            switch (random() % 6) {
            // Whole UTF-8 sequences are appended, never single bytes of one, because the checksum
            // test has Python decode these texts strictly. The default case yields codes 32 to
            // 126, so no control characters come from here.
            case 0: text += "\xc3\xa9"; break;
            case 1: text += "\xe2\x80\x94"; break;
            default: text += char(32 + random() % 95); break;
            }
        }
        texts.push_back(text);
    }
    return texts;
}

}

TEST(Request, MembersInOrderWithOneCommaBetween)
{
    // Text() gives the bare members and Body() puts the braces around them, which is why a request
    // without members is still a valid object.
    Request request;
    EXPECT_EQ(request.Body(), "{}");
    request.Add("a", "1").Add("b", "two");
    EXPECT_EQ(request.Text(), "\"a\":\"1\",\"b\":\"two\"");
    EXPECT_EQ(request.Body(), "{\"a\":\"1\",\"b\":\"two\"}");
}

TEST(Request, NumbersTravelAsDecimalText)
{
    Request request;
    request.AddNumber("report", 12).AddNumber("minus", -5).AddNumber("zero", 0);
    // The smallest 64-bit value has no positive counterpart, so code that negated it before
    // writing the digits would overflow.
    request.AddNumber("big", INT64_MIN);
    EXPECT_EQ(request.Body(), "{\"report\":\"12\",\"minus\":\"-5\",\"zero\":\"0\",\"big\":\"-9223372036854775808\"}");
}

TEST(EscapeField, EscapesOfTheWireForm)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // The emoji is U+1F600. Less 0x10000 that leaves 0xF600, whose upper ten bits (0x3D) give d83d
    // and whose lower ten (0x200) give de00. The hex digits are expected in small letters.
    const Case cases[] = {
        { "caf\xc3\xa9", "caf\\u00e9" },
        { "\xf0\x9f\x98\x80", "\\ud83d\\ude00" }, // an emoji is two units, each escaped
        { "a/b", "a\\/b" },
        { "it's", "it's" },
        { "#1", "\\u00231" },
        { "`", "\\u0060" },
        { "\x7f", "\\u007f" },
        { "\x01", "\\u0001" },
        { "\t\n\f\r", "\\t\\n\\f\\r" },
        { "\"\\", "\\\"\\\\" },
        { " !@$%^&*()_+-[]{};:?.,<>~|=", " !@$%^&*()_+-[]{};:?.,<>~|=" },
        { "\xe2\x82\xac", "\\u20ac" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EscapeField(c.text), c.expected);
    }
}

TEST(EscapeField, BodiesAreAsciiJsonThatPythonReadsBack)
{
    // Each text becomes the value (and, reversed, the key) of a request; Python's json reads
    // the body and writes the members back as UTF-8, which must be the texts we started from.
    std::vector<std::string> texts = SampleTexts();
    std::vector<std::string> bodies;
    for (const auto& text : texts) {
        Request request;
        // The "!" keeps the second key from ever equalling "value", so the object always has two
        // members and list(o)[1] finds this one. For "a" Python returns "a|a!".
        request.Add("value", text).Add(text + "!", "key");
        bodies.push_back(request.Body());
        // Where char is signed, a byte from 0x80 up would be negative and pass the comparison
        // without the cast.
        for (char c : bodies.back())
            ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "the body of " << text << " isn't ASCII";
    }
    std::vector<std::string> read = qm::test::PythonMap("json",
        "(lambda o: o['value'].encode('utf-8', 'surrogatepass') + b'|' + list(o)[1].encode('utf-8', 'surrogatepass'))"
        "(json.loads(data))",
        bodies);
    ASSERT_EQ(read.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(read[i], texts[i] + "|" + texts[i] + "!") << bodies[i];
}

TEST(PasswordHash, IsSaltedSha1AsPythonComputesIt)
{
    std::vector<std::string> passwords = SampleTexts();
    // Python hashes the UTF-8 bytes and hexdigest() writes small letters, so the C++ digest must
    // use small letters too.
    std::vector<std::string> expected = qm::test::PythonMap(
        "hashlib", "hashlib.sha1(b'quietharborwindow--' + data + b'--').hexdigest().encode()", passwords);
    ASSERT_EQ(expected.size(), passwords.size());
    for (size_t i = 0; i < passwords.size(); ++i)
        EXPECT_EQ(PasswordHash(passwords[i]), expected[i]) << passwords[i];
    // The letter case of a password counts.
    EXPECT_NE(PasswordHash("Secret"), PasswordHash("secret"));
}

TEST(CheckValue, IsPrefixedSha1AsPythonComputesIt)
{
    std::vector<std::string> texts = SampleTexts();
    std::vector<std::string> expected
        = qm::test::PythonMap("hashlib", "hashlib.sha1(b'sw-chk-' + data + b'--').hexdigest().encode()", texts);
    ASSERT_EQ(expected.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(CheckValue(texts[i]), expected[i]) << texts[i];
}

TEST(TextChecksum, IsZlibCrc32OfTheSingleByteForm)
{
    // Python makes the single-byte form itself (UTF-16 units, "?" for those above 255) and
    // takes zlib's CRC-32.
    std::vector<std::string> texts = SampleTexts();
    // Each UTF-16 unit becomes one byte, so "é" counts as the single byte 0xE9 and not as its two
    // UTF-8 bytes. The result is compared as unsigned decimal text.
    std::vector<std::string> expected = qm::test::PythonMap("zlib",
        "str(zlib.crc32(bytes(u if u < 256 else 63 for u in "
        "struct.unpack('<%dH' % (len(data.decode('utf-8').encode('utf-16-le')) // 2), "
        "data.decode('utf-8').encode('utf-16-le')))) & 0xffffffff).encode()",
        texts);
    ASSERT_EQ(expected.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(TextChecksum(texts[i]), expected[i]) << texts[i];
    EXPECT_EQ(TextChecksum(""), "0");
    // Characters above U+00FF all count as "?".
    EXPECT_EQ(TextChecksum("\xc5\xb5"), TextChecksum("?"));
    // This character takes two surrogate units, both above 255, hence two question marks.
    EXPECT_EQ(TextChecksum("\xf0\x9f\x98\x80"), TextChecksum("??"));
}

TEST(Base64Url, IsPythonsUrlSafeBase64WithoutPadding)
{
    std::vector<std::string> inputs = SampleTexts();
    std::mt19937_64 random(qm::test::TestSeed());
    for (int i = 0; i < 20; ++i) {
        std::string bytes;
        // The length, 0 to 39, is drawn once, before the loop. The bytes can have any value, zero
        // and broken UTF-8 included, so the encoder must go by the string's size and not stop at a
        // zero byte.
        for (int k = int(random() % 40); k > 0; --k)
            bytes += char(random());
        inputs.push_back(bytes);
    }
    std::vector<std::string> expected
        = qm::test::PythonMap("base64", "base64.urlsafe_b64encode(data).rstrip(b'=')", inputs);
    ASSERT_EQ(expected.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(Base64Url(inputs[i]), expected[i]);
    EXPECT_EQ(Base64Url(""), "");
}

TEST(MakeRequest, CredentialFieldsInOrder)
{
    // The mixed case shows which values are folded: the user name is put in small letters before
    // its check is taken, while the password is hashed as typed.
    Credentials credentials { "Oakfield", "JSmith", "Blue-Sky-22" };
    Request request = MakeRequest(credentials);
    EXPECT_EQ(request.Body(),
        "{\"username\":\"jsmith\",\"password\":\"" + PasswordHash("Blue-Sky-22") + "\",\"check\":\"" + CheckValue("jsmith")
            + "\"}");
    // The school code isn't part of it.
    EXPECT_EQ(request.Text().find("oakfield"), std::string::npos);
}

TEST(MakeSchoolRequest, CodeInSmallLettersAndItsCheck)
{
    // The check is taken from the folded code, so "OakField" and "oakfield" lead to the same
    // request.
    Request request = MakeSchoolRequest("OakField");
    EXPECT_EQ(request.Body(), "{\"school\":\"oakfield\",\"check\":\"" + CheckValue("oakfield") + "\"}");
}
