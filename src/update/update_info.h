#pragma once
// The signed update information: manifest.json, which lists the newest release and where its
// program file is, and manifest.sig, an Ed25519 signature over manifest.json's exact bytes.
// Pure rules over explicit arguments: no networking, no state (the updater fetches the two
// files and hands their bytes here).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// What a reading of the update information found.
struct UpdateStatus {
    std::string product;
    std::string release;     // "version" as written
    std::string date;
    std::string notes;
    std::string address;     // the release's program file; empty unless a newer one is listed
    std::int64_t size = 0;   // bytes
    std::string digest;      // SHA-256, 64 lower-case hex digits
};

enum class UpdateOutcome {
    Newer,    // a newer release, with a download for this computer
    UpToDate, // the listed release isn't newer than the running one
    Failed,   // the message says why
};

/// The program's product name and running release, and the kind of computer whose download
/// is used.
inline constexpr const char* kUpdateProduct = "Slatewise";
inline constexpr const char* kUpdateComputerKind = "linux-x64";

/// The folder that holds manifest.json, manifest.sig and the release files, ending in "/":
/// QM_UPDATE_URL when set, else the maker's.
[[nodiscard]] std::string UpdateBaseUrl();

/// The Ed25519 public key (64 hex digits) that checks the update information. A release build
/// carries it and never reads the environment; a build without one (the tests') reads
/// QM_UPDATE_KEY. Empty when there is none.
[[nodiscard]] std::string UpdatePublicKeyHex();

/// Checks `signature` (Base64) over `manifest` with `keyHex` and reads it into `status`
/// (cleared first). A failure leaves `status` cleared and says why in `message`.
[[nodiscard]] UpdateOutcome ReadUpdateManifest(std::string_view manifest, std::string_view signature,
    std::string_view keyHex, std::string_view product, std::string_view running, std::string_view computerKind,
    UpdateStatus& status, std::string& message);

/// A release text as numbers and a label: "v1.2.0-beta.2+7" is {1, 2, 0} and "beta.2".
struct ReleaseParts {
    std::vector<std::uint64_t> numbers;
    std::string label;
};
[[nodiscard]] ReleaseParts ParseRelease(std::string_view release);

/// -1, 0 or 1 as release `a` is older than, the same as or newer than `b`.
[[nodiscard]] int CompareReleases(std::string_view a, std::string_view b);

}
