// Hash throughput of our own SHA-1, SHA-256 and SHA-512 against OpenSSL's, round by round in
// the same run (against_reference.h), on a 64-byte message (a short text, where the padding
// and the set-up count) and a 1 MiB one (a download, where the block function counts).
//
// OpenSSL keeps one context and one fetched algorithm for all its runs, so it pays neither an
// allocation nor a provider look-up per message. Our SHA-1 gives hex digits only, so OpenSSL's
// SHA-1 side turns its digest into hex as well; the others compare raw digests.

#include "against_reference.h"
#include "foundation/hex.h"
#include "foundation/sha1.h"
#include "foundation/sha256.h"
#include "foundation/sha256_internal.h"
#include "foundation/sha512.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::string MakeMessage(size_t size)
{
    std::mt19937_64 random(42);
    std::string data(size, '\0');
    for (char& c : data)
        c = char(random());
    return data;
}

// One OpenSSL digest with its reused context.
class OpenSslDigest {
public:
    explicit OpenSslDigest(const char* name)
        : m_context(EVP_MD_CTX_new())
        , m_md(EVP_MD_fetch(nullptr, name, nullptr))
    {
    }
    ~OpenSslDigest()
    {
        EVP_MD_CTX_free(m_context);
        EVP_MD_free(m_md);
    }
    OpenSslDigest(const OpenSslDigest&) = delete;
    OpenSslDigest& operator=(const OpenSslDigest&) = delete;

    // The raw digest of the bytes, or empty when OpenSSL failed.
    std::string Digest(std::string_view bytes)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        if (!m_md || EVP_DigestInit_ex(m_context, m_md, nullptr) != 1
            || EVP_DigestUpdate(m_context, bytes.data(), bytes.size()) != 1
            || EVP_DigestFinal_ex(m_context, digest, &length) != 1)
            return {};
        return std::string(reinterpret_cast<const char*>(digest), length);
    }

private:
    EVP_MD_CTX* m_context;
    EVP_MD* m_md;
};

struct Algorithm {
    const char* name;    // as the table shows it
    const char* openssl; // OpenSSL's name of the digest
    std::function<std::string(std::string_view)> ours;
    bool hex;            // ours gives hex digits
};

}

int main(int argc, char** argv)
{
    const std::vector<Algorithm> algorithms = {
        { "SHA-1", "SHA1", [](std::string_view m) { return qm::Sha1Hex(m); }, true },
        { "SHA-256", "SHA256", [](std::string_view m) { return qm::Sha256Bytes(m); }, false },
        { "SHA-512", "SHA512", [](std::string_view m) { return qm::ed25519::Sha512(m); }, false },
    };
    const std::vector<std::pair<size_t, const char*>> sizes = { { 64, "64B" }, { 1 << 20, "1MiB" } };

    std::vector<std::unique_ptr<std::string>> messages;
    std::vector<std::unique_ptr<OpenSslDigest>> digests;
    for (const Algorithm& algorithm : algorithms) {
        for (const auto& [size, sizeName] : sizes) {
            const std::string& message = *messages.emplace_back(std::make_unique<std::string>(MakeMessage(size)));
            OpenSslDigest& openssl = *digests.emplace_back(std::make_unique<OpenSslDigest>(algorithm.openssl));
            bool hex = algorithm.hex;
            auto theirs = [&openssl, &message, hex] {
                std::string digest = openssl.Digest(message);
                if (hex)
                    digest = qm::ToHex(digest);
                benchmark::DoNotOptimize(digest);
                return digest;
            };
            // Both give the same digest before either is timed.
            std::string expected = theirs();
            if (expected.empty() || algorithm.ours(message) != expected) {
                std::fprintf(stderr, "%s of a %zu-byte message: ours and OpenSSL's differ\n", algorithm.name, size);
                return 1;
            }
            auto ours = algorithm.ours;
            qm::bench::Comparison c;
            c.name = std::string(algorithm.name) + "/" + sizeName;
            c.reference = "OpenSSL";
            c.bytesPerRun = static_cast<double>(size);
            c.unit = size < 4096 ? benchmark::kNanosecond : benchmark::kMicrosecond;
            qm::bench::CompareRuns(
                c,
                [ours, &message] {
                    std::string digest = ours(message);
                    benchmark::DoNotOptimize(digest);
                    return !digest.empty();
                },
                [theirs] { return !theirs().empty(); });
        }
    }

    // The portable SHA-256 block function alone, as processors without SHA instructions run it.
    const std::string& mebibyte = *messages.emplace_back(std::make_unique<std::string>(MakeMessage(1 << 20)));
    OpenSslDigest& sha256 = *digests.emplace_back(std::make_unique<OpenSslDigest>("SHA256"));
    qm::bench::Comparison portable;
    portable.name = "SHA-256-portable-blocks/1MiB";
    portable.reference = "OpenSSL";
    portable.bytesPerRun = static_cast<double>(mebibyte.size());
    portable.unit = benchmark::kMicrosecond;
    qm::bench::CompareRuns(
        portable,
        [&mebibyte] {
            uint32_t state[8] = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
            qm::detail::Sha256CompressPortable(state, reinterpret_cast<const unsigned char*>(mebibyte.data()), mebibyte.size() / 64);
            benchmark::DoNotOptimize(state);
            return true;
        },
        [&sha256, &mebibyte] {
            std::string digest = sha256.Digest(mebibyte);
            benchmark::DoNotOptimize(digest);
            return !digest.empty();
        });
    return qm::bench::RunComparisons(argc, argv);
}
