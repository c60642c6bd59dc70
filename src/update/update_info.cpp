/*
 * Decides whether a signed description of a release offers something newer than the running
 * program, and supplies the update address and the key to check with. ReadUpdateManifest works in
 * a fixed order: the signature is verified over the raw text before any of it is parsed, then come
 * the product, the release number, the comparison with the running release and last the download
 * for this kind of computer. The comparison goes through CompareReleases, which splits both
 * releases with ParseRelease and orders them by number first and by label second. Nothing is
 * remembered between calls.
 */
#include "update/update_info.h"

#include "foundation/base64.h"
#include "foundation/ed25519.h"
#include "foundation/hex.h"
#include "foundation/json.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// The maker's key. Only a release build carries it (the tests' builds sign with keys of
// their own, given through QM_UPDATE_KEY); the matching private key never leaves the maker.
#ifdef QM_UPDATE_KEY_BUILT_IN
constexpr const char* kBuiltInKey = "76872c9aa7a08ddfd4fb30f2d0880bca4d5aa8090112b4c2b29aa5d52bee1776";
#else
constexpr const char* kBuiltInKey = "";
#endif

constexpr const char* kBuiltInAddress = "https://www.slatewise.example/downloads/app/Slatewise/";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool AddressAllowed(const std::string& address)
{
    static constexpr std::string_view kLoopback[] = { "http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:",
        "http://localhost/" };
    if (address.rfind("https://", 0) == 0)
        return address.size() > 8;
    // Plain http is accepted only for this computer itself. Each entry ends in ":" or "/", so a
    // longer host name that merely begins with "localhost" doesn't match.
    for (std::string_view start : kLoopback) {
        if (address.rfind(start, 0) == 0)
            return true;
    }
    return false;
}

// The release names a file in the updates folder: it may hold nothing that changes the path.
bool ReleaseNamesAFile(const std::string& release)
{
    // Slashes, colons and blanks are refused. An empty text or ".." would pass this loop;
    // ReadUpdateManifest rules those out by also asking for a digit at the start, after an
    // optional "v".
    for (char c : release) {
        const bool plain = IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

bool IsNumeric(std::string_view identifier)
{
    // Without this an empty identifier, as in "beta..1", would pass the loop and count as a
    // number.
    if (identifier.empty())
        return false;
    for (char c : identifier) {
        if (!IsDigit(c))
            return false;
    }
    return true;
}

int CompareBytes(std::string_view a, std::string_view b)
{
    const int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int CompareIdentifiers(std::string_view a, std::string_view b)
{
    const bool numericA = IsNumeric(a);
    const bool numericB = IsNumeric(b);
    if (numericA && numericB) {
        // Numbers are compared without converting them, so their length can't overflow anything:
        // "9" is shorter than "10" and so smaller. This takes it that there are no leading zeros,
        // since "01" would count as larger than "1".
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return CompareBytes(a, b);
    }
    // A number sorts before a word, so "beta.2" is older than "beta.x".
    if (numericA != numericB)
        return numericA ? -1 : 1;
    return CompareBytes(a, b);
}

int CompareLabels(std::string_view a, std::string_view b)
{
    // Must come before the tests for empty: two releases without labels would otherwise compare as
    // 1 instead of equal.
    if (a == b)
        return 0;
    // No label is newer than any label.
    if (a.empty())
        return 1;
    if (b.empty())
        return -1;
    size_t i = 0, j = 0;
    for (;;) {
        // The test is > and not >= because each step moves one past the dot or the end. For "beta"
        // against "beta.2" the first round is equal and leaves both at 5: past the end of "beta"
        // (size 4) but not of "beta.2", so the shorter label is the older one.
        const bool endA = i > a.size();
        const bool endB = j > b.size();
        if (endA || endB)
            return endA && endB ? 0 : endA ? -1 : 1;
        size_t stopA = a.find('.', i);
        size_t stopB = b.find('.', j);
        if (stopA == std::string_view::npos)
            stopA = a.size();
        if (stopB == std::string_view::npos)
            stopB = b.size();
        if (int order = CompareIdentifiers(a.substr(i, stopA - i), b.substr(j, stopB - j)); order != 0)
            return order;
        i = stopA + 1;
        j = stopB + 1;
    }
}

}

std::string UpdateBaseUrl()
{
    std::string address = kBuiltInAddress;
    if (const char* chosen = std::getenv("QM_UPDATE_URL"); chosen && *chosen)
        address = chosen;
    // The address can't be empty here, because an empty environment value is ignored, so back() is
    // valid.
    if (address.back() != '/')
        address += '/';
    return address;
}

std::string UpdatePublicKeyHex()
{
    if (*kBuiltInKey)
        return kBuiltInKey;
    const char* given = std::getenv("QM_UPDATE_KEY");
    // getenv returns null for a variable that isn't set, and a std::string can't be built from
    // null.
    return given ? given : "";
}

ReleaseParts ParseRelease(std::string_view release)
{
    ReleaseParts parts;
    size_t start = 0;
    while (start < release.size() && (release[start] == 'v' || release[start] == 'V' || release[start] == ' '))
        ++start;
    release.remove_prefix(start);
    // The first "-" or "+" ends the numbers. "v1.4.0-beta.2+77" gives 1, 4, 0 and the label
    // "beta.2"; what follows "+" is dropped and never affects the order.
    const size_t mark = release.find_first_of("-+");
    std::string_view numbers = release.substr(0, mark);
    if (mark != std::string_view::npos && release[mark] == '-') {
        std::string_view label = release.substr(mark + 1);
        parts.label = std::string(label.substr(0, label.find('+')));
    }
    std::uint64_t number = 0;
    bool digits = false;
    for (char c : numbers) {
        if (IsDigit(c)) {
            // Stops taking digits once the value reaches 1,000,000,000, so it stays below
            // 10,000,000,000 and can't overflow; further digits are skipped.
            if (number < 1000000000u)
                number = number * 10 + std::uint64_t(c - '0');
            digits = true;
        } else if (c == '.') {
            parts.numbers.push_back(number);
            number = 0;
            digits = false;
        } else {
            break;
        }
    }
    // A number still open at the end is added. After a closing dot a 0 stands in, so "1.2." reads
    // as 1, 2, 0; text without any number leaves the list empty.
    if (digits)
        parts.numbers.push_back(number);
    else if (!parts.numbers.empty())
        parts.numbers.push_back(0);
    return parts;
}

int CompareReleases(std::string_view a, std::string_view b)
{
    const ReleaseParts first = ParseRelease(a);
    const ReleaseParts second = ParseRelease(b);
    const size_t count = std::max(first.numbers.size(), second.numbers.size());
    for (size_t i = 0; i < count; ++i) {
        // Missing numbers count as 0, so "1.2" equals "1.2.0". The labels decide only when all the
        // numbers agree: "1.2.0-beta" is older than "1.2.0".
        const std::uint64_t x = i < first.numbers.size() ? first.numbers[i] : 0;
        const std::uint64_t y = i < second.numbers.size() ? second.numbers[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return CompareLabels(first.label, second.label);
}

UpdateOutcome ReadUpdateManifest(std::string_view manifest, std::string_view signature, std::string_view keyHex,
    std::string_view product, std::string_view running, std::string_view computerKind, UpdateStatus& status,
    std::string& message)
{
    status = UpdateStatus {};
    message.clear();
    // Every failure leaves `status` empty, so nothing from a refused manifest reaches the caller
    // except through the message.
    auto fail = [&](std::string text) {
        status = UpdateStatus {};
        message = std::move(text);
        return UpdateOutcome::Failed;
    };

    std::string key;
    // 64 hex digits make the 32 bytes of an Ed25519 public key; a missing key fails here as well.
    if (keyHex.size() != 64 || !FromHex(keyHex, key))
        return fail("This program has no key to check updates with.");
    std::string signatureBytes;
    if (!Base64Decode(signature, signatureBytes) || signatureBytes.size() != 64)
        return fail("The update information isn't signed.");
    if (!ed25519::Verify(key, manifest, signatureBytes))
        return fail("The update information's signature isn't right, so it was ignored (it may have been changed).");
    json::Value root;
    if (!json::Parse(manifest, root) || root.kind != json::KindObject)
        return fail("The update information couldn't be read.");

    // Filled apart from `status`, which stays empty until an outcome is certain; the failure
    // messages can still quote from it after `status` is reset.
    UpdateStatus read;
    read.product = json::GetCopy(root, "product");
    read.release = json::GetCopy(root, "version");
    read.date = json::GetCopy(root, "date");
    read.notes = json::GetCopy(root, "notes");
    if (read.product != product)
        return fail("The update information is for another program (" + read.product + ").");
    std::string_view number = read.release;
    if (!number.empty() && (number[0] == 'v' || number[0] == 'V'))
        number.remove_prefix(1);
    if (number.empty() || !IsDigit(number[0]) || !ReleaseNamesAFile(read.release))
        return fail("The update information has no release number.");

    // An older release is treated like an equal one, so a correctly signed but older manifest is
    // never offered. The download isn't looked at, and address, size and digest stay unset.
    if (CompareReleases(read.release, running) <= 0) {
        status.product = std::move(read.product);
        status.release = std::move(read.release);
        status.date = std::move(read.date);
        status.notes = std::move(read.notes);
        return UpdateOutcome::UpToDate;
    }

    const json::Value* downloads = root.Find("downloads");
    const json::Value* download = downloads ? downloads->Find(computerKind) : nullptr;
    if (!download || download->kind != json::KindObject)
        return fail("Release " + read.release + " has no download for this computer yet.");
    read.address = json::GetCopy(*download, "url");
    read.size = download->GetInt("size", 0);
    read.digest = json::GetCopy(*download, "sha256");
    // Brings the digest to lower case, so the caller gets one form whichever way the manifest
    // wrote it.
    for (char& c : read.digest) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    std::string digestBytes;
    if (!AddressAllowed(read.address) || read.size <= 0 || read.digest.size() != 64 || !FromHex(read.digest, digestBytes))
        return fail("The update information for release " + read.release + " is incomplete.");
    status = std::move(read);
    return UpdateOutcome::Newer;
}

}
