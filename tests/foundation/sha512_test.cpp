// SHA-512 against the FIPS 180-4 examples and against OpenSSL as an oracle.
#include "foundation/sha512.h"
#include "support/bytes.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <random>

using qm::test::Hex;
using qm::test::RandomBytes;

namespace {

// Hashes the whole message in one EVP_Digest call, where 1 means success. A failure is recorded
// but the function still returns, since an ASSERT can't be used in a function that returns a
// value.
std::string OpenSslSha512(std::string_view bytes)
{
    unsigned char digest[64];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha512(), nullptr), 1);
    // OpenSSL sets length to 64 for SHA-512, so the string holds the raw bytes, zeros included,
    // and callers turn it into hex.
    return std::string(reinterpret_cast<char*>(digest), length);
}

}

TEST(Sha512, PublishedExamples)
{
    EXPECT_EQ(Hex(qm::ed25519::Sha512("abc")),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    EXPECT_EQ(Hex(qm::ed25519::Sha512("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmn"
                                      "hijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu")),
              "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
              "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909");
    EXPECT_EQ(Hex(qm::ed25519::Sha512("")),
              "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
              "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
}

// Every length from 0 to 300 crosses the padding boundaries (111, 112, 128, 239, 240, 256),
// and 1 MiB runs many blocks through one state.
TEST(Sha512, MatchesOpenSslForEveryShortLengthAndOneMebibyte)
{
    std::mt19937_64 random(qm::test::TestSeed());
    for (std::size_t length = 0; length <= 300; ++length) {
        std::string message = RandomBytes(random, length);
        EXPECT_EQ(Hex(qm::ed25519::Sha512(message)), Hex(OpenSslSha512(message))) << "length " << length;
    }
    // 2^20 bytes are 8192 blocks of 128, and the padding then needs a block of its own because the
    // message fills its last block exactly.
    std::string big = RandomBytes(random, 1 << 20);
    EXPECT_EQ(Hex(qm::ed25519::Sha512(big)), Hex(OpenSslSha512(big)));
}

TEST(Sha512, PiecesGiveTheSameDigestAsOneCall)
{
    std::mt19937_64 random(qm::test::TestSeed());
    for (int round = 0; round < 50; ++round) {
        std::string message = RandomBytes(random, random() % 1000);
        qm::Sha512 hash;
        std::size_t at = 0;
        while (at < message.size()) {
            // A piece can be empty or up to 199 bytes, so it may stop inside a 128-byte block or
            // run past its end; the cap makes the last piece end with the message.
            std::size_t piece = std::min<std::size_t>(random() % 200, message.size() - at);
            hash.Update(std::string_view(message).substr(at, piece));
            at += piece;
        }
        // An empty Update must change nothing, and for an empty message, which skips the loop, it
        // is the only Update before Finish.
        hash.Update("");
        EXPECT_EQ(Hex(hash.Finish()), Hex(OpenSslSha512(message))) << "length " << message.size();
    }
}
