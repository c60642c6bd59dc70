// SHA-1, SHA-256 and HMAC-SHA256 against the published test vectors and against OpenSSL, which
// is linked into this test only as an independent reference.

#include "foundation/hmac.h"
#include "foundation/sha1.h"
#include "foundation/sha256.h"
#include "foundation/sha256_internal.h"
#include "support/bytes.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <random>
#include <string>
#include <vector>

using qm::test::Hex;
using qm::test::RandomBytes;

namespace {

// Returns the raw digest, 20 bytes for SHA-1 and 32 for SHA-256, so callers pass it through Hex
// before comparing. The check is an EXPECT because gtest's ASSERT macros can't be used in a
// function that returns a value.
std::string OpenSslDigest(const EVP_MD* md, std::string_view data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out, &length, md, nullptr), 1);
    return std::string((const char*)out, length);
}

// Returns the raw 32-byte MAC. HMAC gives back a pointer to `out`, or null when it fails, which is
// what the check looks at.
std::string OpenSslHmac(const std::string& key, std::string_view message)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EXPECT_NE(HMAC(EVP_sha256(), key.data(), int(key.size()), (const unsigned char*)message.data(), message.size(), out, &length), nullptr);
    return std::string((const char*)out, length);
}

// Feeds `data` through Update in random pieces, empty ones included.
std::string Sha256InPieces(std::string_view data, std::mt19937_64& random, size_t largestPiece)
{
    // The loop doesn't run for an empty message, which then goes through the single empty Update
    // at the end.
    qm::Sha256 hash;
    size_t offset = 0;
    while (offset < data.size()) {
        size_t piece = 0;
        // The ranges aim at different paths: 0 to 3 bytes gather slowly inside one 64-byte block,
        // up to 129 can finish a started block and fill another, and the last range reaches
        // whatever the caller asks for. A piece of 0 leaves the offset where it is, and the loop
        // draws again.
        switch (random() % 4) {
        case 0: piece = 0; break;
        case 1: piece = random() % 4; break;
        case 2: piece = random() % 130; break;
        default: piece = random() % (largestPiece + 1); break;
        }
        // Cuts the last piece to what is left, so that the offset ends exactly at the size of the
        // data.
        piece = std::min(piece, data.size() - offset);
        hash.Update(data.substr(offset, piece));
        offset += piece;
    }
    // An empty Update just before the digest must not change the result.
    hash.Update({});
    return hash.HexDigest();
}

// Since SHA-256 works on blocks of 64 bytes, the hash has to carry a part-filled block across 63
// of every 64 calls. An empty message makes no Update call at all, so the digest of a fresh object
// is tested too.
std::string Sha256ByteByByte(std::string_view data)
{
    qm::Sha256 hash;
    for (char c : data)
        hash.Update(std::string_view(&c, 1));
    return hash.HexDigest();
}

}

// The lengths also try the padding, which needs at least 9 bytes after the message: 56 bytes spill
// into a second block, 112 still fit in two, and 1000000 is exactly 15625 blocks, so the padding
// gets a block of its own.
TEST(Hashes, PublishedExamples)
{
    struct Case {
        std::string message;
        const char* sha1;
        const char* sha256;
    };
    const Case cases[] = {
        { "", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
            "a49b2446a02c645bf419f995b67091253a04a259",
            "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1" },
        { std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const auto& c : cases) {
        // Only the first 20 characters go into the trace, as one message is a million bytes long.
        SCOPED_TRACE(c.message.substr(0, 20) + " (" + std::to_string(c.message.size()) + " bytes)");
        EXPECT_EQ(qm::Sha1Hex(c.message), c.sha1);
        EXPECT_EQ(qm::Sha256Hex(c.message), c.sha256);
        EXPECT_EQ(Hex(qm::Sha256Bytes(c.message)), c.sha256);
        EXPECT_EQ(Sha256ByteByByte(c.message), c.sha256);
    }
}

// Padding adds one marker byte and an 8-byte length. So 55 + 9 = 64 fits one block and 56 + 9 = 65
// needs two; one block further on, 119 + 9 = 128 fits two and 120 + 9 = 129 needs three.
TEST(Hashes, PaddingBoundaries)
{
    // Around 56 the length no longer fits the last block; around 64 a block is exactly full.
    for (size_t length : { 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129 }) {
        SCOPED_TRACE(length);
        std::string message;
        // The alphabet's period of 26 doesn't divide 64, so the second block starts with 'm' and
        // not 'a', and blocks taken in the wrong order would show.
        for (size_t i = 0; i < length; ++i)
            message += char('a' + i % 26);
        std::string expected = Hex(OpenSslDigest(EVP_sha256(), message));
        EXPECT_EQ(qm::Sha256Hex(message), expected);
        EXPECT_EQ(Sha256ByteByByte(message), expected);
        EXPECT_EQ(qm::Sha1Hex(message), Hex(OpenSslDigest(EVP_sha1(), message)));
    }
}

TEST(Hashes, RandomMessagesAgreeWithOpenSsl)
{
    std::mt19937_64 random(qm::test::TestSeed());
    // 301 lengths in a row meet every remainder modulo 64 at least four times, with zero to four
    // whole blocks before it.
    for (size_t length = 0; length <= 300; ++length) {
        SCOPED_TRACE(length);
        std::string message = RandomBytes(random, length);
        std::string expected = Hex(OpenSslDigest(EVP_sha256(), message));
        EXPECT_EQ(qm::Sha256Hex(message), expected);
        EXPECT_EQ(Sha256InPieces(message, random, 100), expected);
        EXPECT_EQ(qm::Sha1Hex(message), Hex(OpenSslDigest(EVP_sha1(), message)));
    }
}

TEST(Hashes, MebibyteWholeAndInPieces)
{
    std::mt19937_64 random(qm::test::TestSeed());
    std::string data = RandomBytes(random, 1 << 20);
    std::string expected = Hex(OpenSslDigest(EVP_sha256(), data));
    EXPECT_EQ(qm::Sha256Hex(data), expected);
    EXPECT_EQ(Hex(qm::Sha256Bytes(data)), expected);
    // The same data is cut differently each time. With 70000 a single Update can span more than a
    // thousand blocks.
    for (size_t largestPiece : { 64, 1000, 70000 }) {
        SCOPED_TRACE(largestPiece);
        EXPECT_EQ(Sha256InPieces(data, random, largestPiece), expected);
    }
    EXPECT_EQ(qm::Sha1Hex(data), Hex(OpenSslDigest(EVP_sha1(), data)));
}

// Compares the two block functions directly, without the padding and buffering that Sha256 puts
// around them.
TEST(Hashes, BlockFunctionsAgree)
{
    // This must come first: the accelerated function would execute instructions that the processor
    // doesn't have.
    if (!qm::detail::Sha256HasAcceleration())
        GTEST_SKIP() << "this processor has no SHA instructions; only the portable code runs";
    std::mt19937_64 random(qm::test::TestSeed());
    for (int round = 0; round < 200; ++round) {
        size_t blockCount = 1 + random() % 20;
        std::string data = RandomBytes(random, 64 * blockCount);
        uint32_t portable[8], accelerated[8];
        // Both start from the same random state instead of SHA-256's fixed one, so each round also
        // tries a state such as might arise in the middle of a message.
        for (int i = 0; i < 8; ++i)
            portable[i] = accelerated[i] = uint32_t(random());
        // The state is updated in place, hence one array for each function. The count is in
        // blocks, so the data must hold 64 times as many bytes.
        qm::detail::Sha256CompressPortable(portable, (const unsigned char*)data.data(), blockCount);
        qm::detail::Sha256CompressAccelerated(accelerated, (const unsigned char*)data.data(), blockCount);
        // Compared as vectors because two arrays in ASSERT_EQ would be compared by address.
        ASSERT_EQ(std::vector<uint32_t>(portable, portable + 8), std::vector<uint32_t>(accelerated, accelerated + 8))
            << "round " << round << ", " << blockCount << " blocks";
    }
}

TEST(Hashes, HmacRfc4231)
{
    struct Case {
        std::string key;
        std::string data;
        const char* mac; // shorter than 64 digits: the RFC gives only a truncated result
    };
    std::string key4;
    // Builds the 25 bytes 0x01 to 0x19.
    for (int i = 1; i <= 25; ++i)
        key4 += char(i);
    const Case cases[] = {
        { std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7" },
        { "Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" },
        { std::string(20, '\xaa'), std::string(50, '\xdd'), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe" },
        { key4, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b" },
        { std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b" },
        { std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54" },
        { std::string(131, '\xaa'),
            "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
            "to be hashed before being used by the HMAC algorithm.",
            "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2" },
    };
    int number = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE("test case " + std::to_string(number++));
        std::string mac = qm::HmacSha256(c.key, c.data);
        ASSERT_EQ(mac.size(), 32u);
        std::string expected = c.mac;
        // Compares only as many digits as the case gives: 32 for the truncated one, which checks
        // the first 16 of the 32 bytes.
        EXPECT_EQ(Hex(mac).substr(0, expected.size()), expected);
    }
}

TEST(Hashes, HmacKeyLengthsAgreeWithOpenSsl)
{
    // A key of exactly 64 bytes is used as it is; one byte more and it is hashed first.
    std::mt19937_64 random(qm::test::TestSeed());
    // The fixed lengths sit around the 32-byte digest, the 64-byte block and twice that block. The
    // steps of 7 fill the gaps; 0 and 63 come up twice, each time with new random bytes.
    std::vector<size_t> keyLengths = { 0, 1, 31, 32, 33, 63, 64, 65, 127, 128, 129, 131, 200 };
    for (size_t length = 0; length <= 200; length += 7)
        keyLengths.push_back(length);
    for (size_t keyLength : keyLengths) {
        std::string key = RandomBytes(random, keyLength);
        for (size_t messageLength : { size_t(0), size_t(1), size_t(64), size_t(random() % 301) }) {
            SCOPED_TRACE("key " + std::to_string(keyLength) + ", message " + std::to_string(messageLength));
            std::string message = RandomBytes(random, messageLength);
            EXPECT_EQ(Hex(qm::HmacSha256(key, message)), Hex(OpenSslHmac(key, message)));
        }
    }
    // The 64-byte key must not be hashed: it gives another result than its own hash as key.
    std::string key64 = RandomBytes(random, 64);
    EXPECT_NE(qm::HmacSha256(key64, "m"), qm::HmacSha256(qm::Sha256Bytes(key64), "m"));
    std::string key65 = RandomBytes(random, 65);
    // Above 64 bytes the opposite holds: the key is replaced by its 32-byte hash, and that hash,
    // short enough to be used as it is, must give the same MAC.
    EXPECT_EQ(qm::HmacSha256(key65, "m"), qm::HmacSha256(qm::Sha256Bytes(key65), "m"));
}
