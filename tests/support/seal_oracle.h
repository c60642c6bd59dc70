/*
 * Builds and opens sealed blobs through OpenSSL's EVP calls, each function working out the offsets
 * for itself. Both read 32 bytes from `key` whatever its size, so it must be that long.
 */
#pragma once
// Sealed blobs made and opened with OpenSSL alone, as their layout says: "QMS1", a 12-byte
// nonce, the ciphertext, the 16-byte GCM tag; the entropy is the associated data. The tests
// check the program's sealing against these.

#include "support/bytes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <random>
#include <string>

namespace qm::test {

inline std::string SealWithOpenSsl(const std::string& key, const std::string& data, const std::string& entropy, std::mt19937_64& random)
{
    // For 5 bytes of data the blob has 4 + 12 + 5 + 16 = 37 bytes: nonce at 4, ciphertext at 16,
    // tag at 21.
    std::string blob = "QMS1" + RandomBytes(random, 12) + std::string(data.size() + 16, '\0');
    auto* bytes = (unsigned char*)blob.data();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, (const unsigned char*)key.data(), bytes + 4) == 1
        && EVP_EncryptUpdate(ctx, nullptr, &length, (const unsigned char*)entropy.data(), (int)entropy.size()) == 1
        && EVP_EncryptUpdate(ctx, bytes + 16, &length, (const unsigned char*)data.data(), (int)data.size()) == 1
        && EVP_EncryptFinal_ex(ctx, bytes + 16 + length, &length) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, bytes + blob.size() - 16) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_TRUE(ok);
    return blob;
}

inline bool OpenWithOpenSsl(const std::string& key, const std::string& blob, const std::string& entropy, std::string& plain)
{
    // 32 is the prefix, nonce and tag around empty data; this check keeps the subtraction below
    // from wrapping.
    if (blob.size() < 32 || blob.compare(0, 4, "QMS1") != 0)
        return false;
    auto* bytes = (const unsigned char*)blob.data();
    size_t bodySize = blob.size() - 32;
    plain.assign(bodySize, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0, finalLength = 0;
    // The tag is compared only in the final call, so it must be set before that. `plain` is
    // already filled by then and means something only when true is returned.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, (const unsigned char*)key.data(), bytes + 4) == 1
        && (entropy.empty() || EVP_DecryptUpdate(ctx, nullptr, &length, (const unsigned char*)entropy.data(), (int)entropy.size()) == 1)
        && EVP_DecryptUpdate(ctx, (unsigned char*)plain.data(), &length, bytes + 16, (int)bodySize) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, (void*)(bytes + blob.size() - 16)) == 1
        && EVP_DecryptFinal_ex(ctx, (unsigned char*)plain.data() + length, &finalLength) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

}
