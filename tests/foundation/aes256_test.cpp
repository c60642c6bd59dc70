// AES-256 deciphering against FIPS-197's examples, OpenSSL's cipher (EVP) with random keys,
// and the openssl command line in ECB and CBC.
#include "foundation/aes256.h"
#include "foundation/files.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes two digits at a time, so "8ea2" becomes the bytes 0x8e, 0xa2. The `i + 1` bound drops an
// odd last digit instead of reading past the end, and an empty string gives no bytes.
Bytes FromHex(std::string_view hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Writes the high four bits first, so 0x0b becomes "0b". The digits are lower case, as in the
// expected strings below, because the results are compared as text.
std::string ToHex(const std::uint8_t* bytes, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Keeps the low eight bits of each draw. The generator is passed by reference and moves on, so a
// key and a plaintext drawn one after the other come from different draws.
Bytes RandomBytes(std::mt19937_64& random, std::size_t length)
{
    Bytes bytes(length);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

Bytes OpenSslEncryptBlock(const Bytes& key, const Bytes& block)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // EVP may ask for up to a block more room than the input, hence 32 bytes for a block of 16;
    // the spare half is cut off before returning.
    Bytes out(32);
    int length = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(context, EVP_aes_256_ecb(), nullptr, key.data(), nullptr), 1);
    // Without padding, 16 bytes in give exactly 16 out, so no final call is needed to flush a last
    // block.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EXPECT_EQ(EVP_EncryptUpdate(context, out.data(), &length, block.data(), 16), 1);
    EVP_CIPHER_CTX_free(context);
    out.resize(16);
    return out;
}

}

TEST(Aes256, FipsExampleDeciphers)
{
    Bytes key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    Bytes block = FromHex("8ea2b7ca516745bfeafc49904b496089");
    std::uint8_t schedule[qm::aes::kScheduleSize];
    qm::aes::ExpandKey(key.data(), schedule);
    // Deciphers in place: `block` holds the ciphertext before this call and the plaintext after
    // it.
    qm::aes::DecryptBlock(block.data(), schedule);
    EXPECT_EQ(ToHex(block.data(), 16), "00112233445566778899aabbccddeeff");
}

TEST(Aes256, KeyExpansionMatchesFipsExample)
{
    Bytes key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    std::uint8_t schedule[qm::aes::kScheduleSize];
    qm::aes::ExpandKey(key.data(), schedule);
    // Words 0 to 15 and 56 to 59 of the published expansion.
    EXPECT_EQ(ToHex(schedule + 32, 32), "9ba354118e6925afa51a8b5f2067fcdea8b09c1a93d194cdbe49846eb75d5b9a");
    // A word is four bytes, so offset 224 is word 56, where the last round key starts.
    EXPECT_EQ(ToHex(schedule + 224, 16), "fe4890d1e6188d0b046df344706c631e");
    // The expansion begins with the key itself, unchanged.
    EXPECT_EQ(ToHex(schedule, 32), ToHex(key.data(), 32));
}

TEST(Aes256, DecipheringUndoesOpenSslEnciphering)
{
    std::mt19937_64 random(qm::test::TestSeed());
    for (int round = 0; round < 200; ++round) {
        Bytes key = RandomBytes(random, 32);
        Bytes plain = RandomBytes(random, 16);
        Bytes block = OpenSslEncryptBlock(key, plain);
        std::uint8_t schedule[qm::aes::kScheduleSize];
        qm::aes::ExpandKey(key.data(), schedule);
        qm::aes::DecryptBlock(block.data(), schedule);
        // Stops at the first mismatch and prints the key that caused it.
        ASSERT_EQ(block, plain) << "key " << ToHex(key.data(), 32);
    }
}

// What the openssl command deciphers in ECB and CBC (no padding), we decipher the same;
// what it enciphers, we decipher back.
TEST(Aes256, AgreesWithOpenSslCommandInEcbAndCbc)
{
    qm::test::TempDir dir;
    std::mt19937_64 random(qm::test::TestSeed());
    Bytes key = RandomBytes(random, 32);
    Bytes iv = RandomBytes(random, 16);
    // 64 whole blocks: with -nopad, openssl refuses a length that isn't a multiple of 16.
    Bytes data = RandomBytes(random, 16 * 64);
    std::uint8_t schedule[qm::aes::kScheduleSize];
    qm::aes::ExpandKey(key.data(), schedule);
    std::string keyHex = ToHex(key.data(), 32);
    std::string ivHex = ToHex(iv.data(), 16);
    ASSERT_TRUE(qm::WriteFileAtomic(dir / "data", std::string(data.begin(), data.end())));

    // Both directions read the same "data" file, as ciphertext with -d and as plaintext without
    // it. Each call names its own output file.
    auto openssl = [&](const std::string& cipher, bool decrypt, const std::string& output) {
        std::vector<std::string> args = { "/usr/bin/openssl", "enc", cipher, "-nopad", "-K", keyHex };
        if (cipher == "-aes-256-cbc") {
            args.push_back("-iv");
            args.push_back(ivHex);
        }
        if (decrypt)
            args.push_back("-d");
        args.insert(args.end(), { "-in", (dir / "data").string(), "-out", (dir / output).string() });
        // EXPECT and not ASSERT, since a gtest ASSERT returns nothing and this lambda must return
        // bytes.
        EXPECT_EQ(qm::test::RunTool(args).exitCode, 0);
        std::string text;
        EXPECT_TRUE(qm::ReadFile(dir / output, text));
        return Bytes(text.begin(), text.end());
    };
    // Takes the blocks by value, so deciphering in place leaves the caller's `data` intact for the
    // later comparisons.
    auto ours = [&](Bytes blocks, bool chained) {
        Bytes previous = iv;
        for (std::size_t at = 0; at < blocks.size(); at += 16) {
            // Copied before deciphering overwrites it: CBC mixes the next block with this block's
            // ciphertext, not with its plaintext. The first block has none before it and uses the
            // iv.
            Bytes cipherBlock(blocks.begin() + at, blocks.begin() + at + 16);
            qm::aes::DecryptBlock(blocks.data() + at, schedule);
            if (chained) {
                for (int i = 0; i < 16; ++i)
                    blocks[at + i] ^= previous[i];
                previous = cipherBlock;
            }
        }
        return blocks;
    };

    EXPECT_EQ(ours(data, false), openssl("-aes-256-ecb", true, "ecb-d"));
    EXPECT_EQ(ours(data, true), openssl("-aes-256-cbc", true, "cbc-d"));
    EXPECT_EQ(ours(openssl("-aes-256-ecb", false, "ecb-e"), false), data);
    EXPECT_EQ(ours(openssl("-aes-256-cbc", false, "cbc-e"), true), data);
}

// The tables are made on first use; threads that start together all get the right answer.
TEST(Aes256, ConcurrentUseAgrees)
{
    Bytes key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    std::vector<std::thread> threads;
    // Ints and not bools: std::vector<bool> packs its elements into shared words, so threads
    // setting neighbouring ones would race.
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t) {
        // `t` is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            std::uint8_t schedule[qm::aes::kScheduleSize];
            qm::aes::ExpandKey(key.data(), schedule);
            Bytes block = FromHex("8ea2b7ca516745bfeafc49904b496089");
            qm::aes::DecryptBlock(block.data(), schedule);
            good[t] = ToHex(block.data(), 16) == "00112233445566778899aabbccddeeff";
        });
    }
    // Joining makes each thread's write to `good` visible before it is read, and a std::thread
    // destroyed while still joinable ends the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(good, std::vector<int>(8, 1));
}
