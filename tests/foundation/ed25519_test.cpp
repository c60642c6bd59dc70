// Ed25519 verification against RFC 8032's vectors and signatures made by the openssl
// command with keys it makes at test time.
#include "foundation/ed25519.h"
#include "foundation/files.h"
#include "support/bytes.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <random>

using qm::test::FromHex;

namespace {

struct Vector {
    const char* name;
    const char* key;
    const char* message;
    const char* signature;
};

// RFC 8032, section 7.1.
const Vector kVectors[] = {
    { "TEST 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b" },
    { "TEST 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00" },
    { "TEST 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
      "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a" },
    { "TEST SHA(abc)", "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
      "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
      "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704" },
};

// The group order L, little-endian.
const std::string kOrder = FromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");

std::string Flip(std::string bytes, std::size_t bit)
{
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
    return bytes;
}

// a + b for 32-byte little-endian numbers (no carry out of the top byte is expected).
std::string AddLittleEndian(std::string_view a, std::string_view b)
{
    std::string sum(32, '\0');
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        unsigned s = static_cast<unsigned char>(a[i]) + static_cast<unsigned char>(b[i]) + carry;
        sum[i] = static_cast<char>(s & 0xff);
        carry = s >> 8;
    }
    return sum;
}

}

// Each vector verifies; changing any byte of the message, key, R or S (one bit of each byte,
// a different bit from byte to byte) makes it fail. A check costs tens of milliseconds in
// the sanitizer build, so not every bit of every vector is tried.
class Ed25519Vector : public testing::TestWithParam<Vector> { };

TEST_P(Ed25519Vector, VerifiesAndFailsWhenChanged)
{
    const Vector& v = GetParam();
    std::string key = FromHex(v.key), message = FromHex(v.message), signature = FromHex(v.signature);
    ASSERT_TRUE(qm::ed25519::Verify(key, message, signature));
    for (std::size_t byte = 0; byte < message.size(); ++byte)
        EXPECT_FALSE(qm::ed25519::Verify(key, Flip(message, 8 * byte + byte % 8), signature)) << "message byte " << byte;
    for (std::size_t byte = 0; byte < 64; ++byte)
        EXPECT_FALSE(qm::ed25519::Verify(key, message, Flip(signature, 8 * byte + (byte * 3) % 8))) << "signature byte " << byte;
    for (std::size_t byte = 0; byte < 32; ++byte)
        EXPECT_FALSE(qm::ed25519::Verify(Flip(key, 8 * byte + (byte * 5) % 8), message, signature)) << "key byte " << byte;
    // The top bits: the sign of R's x, of A's x, and S's highest bit.
    EXPECT_FALSE(qm::ed25519::Verify(key, message, Flip(signature, 255)));
    EXPECT_FALSE(qm::ed25519::Verify(key, message, Flip(signature, 511)));
    EXPECT_FALSE(qm::ed25519::Verify(Flip(key, 255), message, signature));
    EXPECT_FALSE(qm::ed25519::Verify(key, message + "x", signature));
}

INSTANTIATE_TEST_SUITE_P(Rfc8032, Ed25519Vector, testing::ValuesIn(kVectors),
                         [](const testing::TestParamInfo<Vector>& info) { return "Test" + std::to_string(info.index + 1); });

TEST(Ed25519, WrongLengthsFailAtOnce)
{
    const Vector& v = kVectors[1];
    std::string key = FromHex(v.key), message = FromHex(v.message), signature = FromHex(v.signature);
    EXPECT_FALSE(qm::ed25519::Verify(key.substr(0, 31), message, signature));
    EXPECT_FALSE(qm::ed25519::Verify(key + '\0', message, signature));
    EXPECT_FALSE(qm::ed25519::Verify(key, message, signature.substr(0, 63)));
    EXPECT_FALSE(qm::ed25519::Verify(key, message, signature + '\0'));
    EXPECT_FALSE(qm::ed25519::Verify("", message, ""));
}

// [S + L]B equals [S]B, so S + L would verify if S weren't checked against L first.
TEST(Ed25519, ScalarNotBelowOrderFails)
{
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        std::string key = FromHex(v.key), message = FromHex(v.message), signature = FromHex(v.signature);
        std::string r = signature.substr(0, 32), s = signature.substr(32);
        EXPECT_FALSE(qm::ed25519::Verify(key, message, r + AddLittleEndian(s, kOrder)));
        EXPECT_FALSE(qm::ed25519::Verify(key, message, r + kOrder));
        EXPECT_FALSE(qm::ed25519::Verify(key, message, r + std::string(32, '\xff')));
    }
}

TEST(Ed25519, KeyThatIsNotAPointFails)
{
    // y = 2 gives an x^2 that has no square root modulo p, with either sign bit.
    std::string key = FromHex("0200000000000000000000000000000000000000000000000000000000000000");
    std::string signature = FromHex(kVectors[0].signature);
    EXPECT_FALSE(qm::ed25519::Verify(key, "", signature));
    key[31] = '\x80';
    EXPECT_FALSE(qm::ed25519::Verify(key, "", signature));
}

// The key is decoded with y taken modulo p and x = 0 accepted with either sign bit, so
// every encoding of the neutral point decodes to it. With A neutral, [S]B + [k](-A) is [S]B
// for any message: S = 0 gives the neutral point again, whose encoding is R = 1.
TEST(Ed25519, NonCanonicalKeyEncodingsDecodeModuloP)
{
    std::string neutral = FromHex("0100000000000000000000000000000000000000000000000000000000000000");
    std::string signature = neutral + std::string(32, '\0');
    const char* encodings[] = {
        "0100000000000000000000000000000000000000000000000000000000000000", // y = 1
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", // y = p + 1
        "0100000000000000000000000000000000000000000000000000000000000080", // x = 0, sign bit set
    };
    for (const char* encoding : encodings) {
        EXPECT_TRUE(qm::ed25519::Verify(FromHex(encoding), "any message", signature)) << encoding;
        EXPECT_FALSE(qm::ed25519::Verify(FromHex(encoding), "any message", Flip(signature, 0))) << encoding;
    }
}

// Keys made by openssl genpkey, signatures by openssl pkeyutl over random messages.
TEST(Ed25519, OpenSslSignaturesVerify)
{
    qm::test::TempDir dir;
    std::mt19937_64 random(qm::test::TestSeed());
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::string keyFile = dir / "key.pem", publicFile = dir / "public.der";
        std::string messageFile = dir / "message", signatureFile = dir / "signature";
        const std::vector<std::vector<std::string>> commands = {
            { "/usr/bin/openssl", "genpkey", "-algorithm", "ed25519", "-out", keyFile },
            { "/usr/bin/openssl", "pkey", "-in", keyFile, "-pubout", "-outform", "DER", "-out", publicFile },
        };
        for (const auto& command : commands)
            ASSERT_EQ(qm::test::RunTool(command).exitCode, 0) << command[1];
        // openssl can't sign an empty file; lengths run from 1 to a few blocks of SHA-512.
        std::string message(1 + random() % 700, '\0');
        for (auto& c : message)
            c = static_cast<char>(random());
        ASSERT_TRUE(qm::WriteFileAtomic(messageFile, message));
        qm::test::ToolResult signing = qm::test::RunTool(
            { "/usr/bin/openssl", "pkeyutl", "-sign", "-rawin", "-inkey", keyFile, "-in", messageFile, "-out", signatureFile });
        ASSERT_EQ(signing.exitCode, 0) << signing.output;
        std::string publicDer, signature;
        ASSERT_TRUE(qm::ReadFile(publicFile, publicDer));
        ASSERT_TRUE(qm::ReadFile(signatureFile, signature));
        ASSERT_EQ(publicDer.size(), 44u); // SubjectPublicKeyInfo, the raw key in the last 32 bytes
        std::string key = publicDer.substr(12);

        EXPECT_TRUE(qm::ed25519::Verify(key, message, signature));
        EXPECT_FALSE(qm::ed25519::Verify(key, Flip(message, random() % (message.size() * 8)), signature));
        EXPECT_FALSE(qm::ed25519::Verify(Flip(key, random() % 256), message, signature));
        EXPECT_FALSE(qm::ed25519::Verify(key, message, Flip(signature, random() % 512)));
    }
}
