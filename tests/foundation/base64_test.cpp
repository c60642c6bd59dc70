// Base64 against Python's base64 module (Debian's /usr/bin/python3) and the decoder's rules
// for white space, padding and foreign characters.

#include "foundation/base64.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Runs Debian's Python over every input: `expression` turns the bytes `data` into bytes.
// Inputs and outputs travel through files as 4-byte big-endian lengths followed by the bytes.
std::vector<std::string> PythonMap(const std::string& expression, const std::vector<std::string>& inputs)
{
    qm::test::TempDir dir;
    std::string inPath = (dir / "in").string(), outPath = (dir / "out").string();
    {
        std::ofstream in(inPath, std::ios::binary);
        for (const auto& input : inputs) {
            uint32_t n = uint32_t(input.size());
            char length[4] = { char(n >> 24), char(n >> 16), char(n >> 8), char(n) };
            in.write(length, 4);
            in.write(input.data(), std::streamsize(input.size()));
        }
    }
    std::string script = "import sys, struct, base64\n"
                         "src = open(sys.argv[1], 'rb').read()\n"
                         "out = open(sys.argv[2], 'wb')\n"
                         "i = 0\n"
                         "while i < len(src):\n"
                         "    n = struct.unpack('>I', src[i:i + 4])[0]\n"
                         "    data = src[i + 4:i + 4 + n]\n"
                         "    i += 4 + n\n"
                         "    r = "
        + expression + "\n"
                       "    out.write(struct.pack('>I', len(r)) + r)\n";
    const char* argv[] = { "/usr/bin/python3", "-I", "-c", script.c_str(), inPath.c_str(), outPath.c_str(), nullptr };
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, (char* const*)argv, environ) != 0) {
        ADD_FAILURE() << "couldn't start /usr/bin/python3";
        return {};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python failed";

    std::ifstream out(outPath, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    std::vector<std::string> results;
    for (size_t i = 0; i + 4 <= all.size();) {
        auto b = (const unsigned char*)all.data() + i;
        size_t n = (size_t(b[0]) << 24) | (size_t(b[1]) << 16) | (size_t(b[2]) << 8) | b[3];
        results.push_back(all.substr(i + 4, n));
        i += 4 + n;
    }
    return results;
}

}

TEST(Base64, AgreesWithPython)
{
    std::mt19937_64 random(qm::test::TestSeed());
    std::vector<std::string> inputs;
    for (size_t length = 0; length <= 200; ++length) {
        std::string data(length, '\0');
        for (char& c : data)
            c = char(random());
        inputs.push_back(data);
    }
    inputs.push_back(std::string(100000, '\xff'));

    auto standard = PythonMap("base64.b64encode(data)", inputs);
    auto urlSafe = PythonMap("base64.urlsafe_b64encode(data).rstrip(b'=')", inputs);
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
        std::string out = "left over";
        EXPECT_EQ(qm::Base64Decode(c.text, out), c.ok);
        EXPECT_EQ(out, c.expected);
    }
}
