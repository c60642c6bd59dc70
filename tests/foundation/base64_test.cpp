// Base64 against Python's base64 module (Debian's /usr/bin/python3) and the decoder's rules
// for white space, padding and foreign characters.

#include "foundation/base64.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

// Checks the Base64 encoder and decoder in two ways: against Python's output for generated inputs,
// and against tables of hand-worked cases. The first test encodes each input with both alphabets,
// compares the text with Python's, then decodes it back to the starting bytes. The two tables pin
// down what random data would rarely show: the exact padding, the characters on which the
// alphabets differ, and what the decoder leaves in its output when it stops early.
TEST(Base64, AgreesWithPython)
{
    std::mt19937_64 random(qm::test::TestSeed());
    std::vector<std::string> inputs;
    // Starts at the empty string and meets each remainder modulo 3, so full groups and both padded
    // endings occur.
    for (size_t length = 0; length <= 200; ++length) {
        std::string data(length, '\0');
        for (char& c : data)
            c = char(random());
        inputs.push_back(data);
    }
    // 100000 leaves remainder 1 modulo 3, so this long input also ends in a padded group.
    inputs.push_back(std::string(100000, '\xff'));

    auto standard = qm::test::PythonMap("base64", "base64.b64encode(data)", inputs);
    // Python pads its URL-safe form too, so the "=" are stripped to match Base64Padding::No.
    auto urlSafe = qm::test::PythonMap("base64", "base64.urlsafe_b64encode(data).rstrip(b'=')", inputs);
    // Results are matched to inputs by index, so a short list must stop the test before the loop
    // reads past its end.
    ASSERT_EQ(standard.size(), inputs.size());
    ASSERT_EQ(urlSafe.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("length " + std::to_string(inputs[i].size()));
        std::string encoded = qm::Base64Encode(inputs[i]);
        std::string encodedUrl = qm::Base64EncodeWith(inputs[i], qm::base64UrlAlphabet, qm::Base64Padding::No);
        EXPECT_EQ(encoded, standard[i]);
        EXPECT_EQ(encodedUrl, urlSafe[i]);

        std::string decoded;
        EXPECT_TRUE(qm::Base64Decode(encoded, decoded));
        EXPECT_EQ(decoded, inputs[i]);
        // The same string is used again without clearing, so this passes only if decoding replaces
        // earlier content.
        EXPECT_TRUE(qm::Base64Decode(encodedUrl, decoded));
        EXPECT_EQ(decoded, inputs[i]);
    }
}

TEST(Base64, EncodeCases)
{
    struct Case {
        std::string bytes;
        std::string_view alphabet;
        qm::Base64Padding padding;
        std::string expected;
    };
    using qm::Base64Padding;
    // The bytes fb ff split into the six-bit values 62, 63 and 60. The first two are where the
    // alphabets differ, giving "+/8" or "-_8". The zero bytes need an explicit length, as a plain
    // literal would end at the first one.
    const Case cases[] = {
        { "", qm::base64StandardAlphabet, Base64Padding::Yes, "" },
        { "abc", qm::base64StandardAlphabet, Base64Padding::Yes, "YWJj" },
        { "abc", qm::base64UrlAlphabet, Base64Padding::No, "YWJj" },
        { "ab", qm::base64StandardAlphabet, Base64Padding::Yes, "YWI=" },
        { "ab", qm::base64StandardAlphabet, Base64Padding::No, "YWI" },
        { "a", qm::base64StandardAlphabet, Base64Padding::Yes, "YQ==" },
        { "a", qm::base64StandardAlphabet, Base64Padding::No, "YQ" },
        { "\xfb\xff", qm::base64StandardAlphabet, Base64Padding::Yes, "+/8=" },
        { "\xfb\xff", qm::base64UrlAlphabet, Base64Padding::No, "-_8" },
        { std::string("\0\0\0", 3), qm::base64StandardAlphabet, Base64Padding::Yes, "AAAA" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(qm::Base64EncodeWith(c.bytes, c.alphabet, c.padding), c.expected);
    }
    EXPECT_EQ(qm::Base64Encode("ab"), "YWI=");
}

TEST(Base64, DecodeCases)
{
    struct Case {
        std::string text;
        std::string expected;
        bool ok;
    };
    // In "YW*Jj", Y and W are 24 and 22, twelve bits in all: the first eight make "a" and the
    // other four are dropped.
    const Case cases[] = {
        { "YWJj", "abc", true },
        { "YWJ j", "abc", true },
        { "YW\nJj", "abc", true },
        { "\tY\r\nWJj ", "abc", true },
        { "YWI", "ab", true },           // missing padding is no error
        { "YWI=", "ab", true },
        { "YWI=xyz", "ab", true },       // the first "=" ends decoding
        { "YQ==", "a", true },
        { "=YWJj", "", true },
        { "-_8", "\xfb\xff", true },
        { "+/8", "\xfb\xff", true },
        { "+/8=", "\xfb\xff", true },
        { "Y", "", true },               // six bits make no byte
        { "", "", true },
        { " \n", "", true },
        { "YW*Jj", "a", false },         // bytes before the foreign character stay
        { "YWJj\xc3\xa9", "abc", false },
        { "YW\vJj", "a", false },        // only tab, line feed, carriage return and blank are skipped
        { "YWJj.", "abc", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting with text shows that the output is replaced even when no byte is decoded or the
        // call fails.
        std::string out = "left over";
        EXPECT_EQ(qm::Base64Decode(c.text, out), c.ok);
        EXPECT_EQ(out, c.expected);
    }
}
