// The signed update information: release numbers, and the reading of manifest.json and
// manifest.sig, signed here by openssl as the maker signs them.

#include "update/update_info.h"
#include "update_signing.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qm;

namespace {

// Release numbers are compared and parsed first, as plain text without any key. The Manifests
// tests then build manifest text, sign it with a key made for each test and pass both to
// ReadUpdateManifest, posing as release 0.1.0 of Slatewise on linux-x64. Each read gives an
// outcome, a message for the person and a filled or emptied UpdateStatus, and the tests check
// these together. Because the helper signs whatever text it is given, even broken manifests get
// past the signature, so their content is what fails.
TEST(Releases, CompareInTheOrderOfTheirNumbersThenTheirLabels)
{
    // Each is older than the next.
    const std::vector<std::string> ascending = { "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
        "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-pre.1", "1.0.0", "1.0.1", "1.2", "1.10.0", "v2.0.0" };
    // Neighbours are compared both ways, and the results must be exactly -1 and 1. Numbers count
    // as numbers, not text: beta.2 comes before beta.11 and 1.2 before 1.10.0. A labelled release
    // comes before the plain one.
    for (size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_EQ(CompareReleases(ascending[i], ascending[i + 1]), -1) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(CompareReleases(ascending[i + 1], ascending[i]), 1) << ascending[i + 1] << " > " << ascending[i];
    }
    struct Same {
        const char* a;
        const char* b;
    };
    // Missing numbers count as 0, text after a plus sign is ignored, and so are leading blanks and
    // v's. In the long pair, 1234567890 is already past the limit after ten digits, so the
    // eleventh digit is dropped and both sides are equal.
    const Same same[] = {
        { "1.2", "1.2.0" },
        { "1.0.0+5", "1.0.0" },
        { "V1.0.0", "1.0.0" },
        { " vv1.0", "1.0.0" },
        { "1.0.0-rc.1+build", "1.0.0-rc.1" },
        // Digits after a number has reached 1,000,000,000 are skipped.
        { "12345678901", "1234567890" },
        { "1.", "1.0" },
    };
    for (const Same& c : same)
        EXPECT_EQ(CompareReleases(c.a, c.b), 0) << c.a << " = " << c.b;
    EXPECT_EQ(CompareReleases("0.1.0", "0.1.0"), 0);
    EXPECT_EQ(CompareReleases("0.1.0-beta", "0.1.0"), -1);
    EXPECT_EQ(CompareReleases("0.1.1", "0.1.0"), 1);
    EXPECT_EQ(CompareReleases("0.10.0", "0.1.0"), 1);

    // The x has no digits and reads as 0, the label loses its dash, and the +7 is left out. Text
    // that doesn't start with a number gives an empty list rather than a zero.
    const ReleaseParts parts = ParseRelease("v1.2.x-beta.2+7");
    EXPECT_EQ(parts.numbers, (std::vector<std::uint64_t> { 1, 2, 0 }));
    EXPECT_EQ(parts.label, "beta.2");
    EXPECT_TRUE(ParseRelease("beta").numbers.empty());
}

class Manifests : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(signer.Make(home.Root())); }

    UpdateOutcome Read(const std::string& manifest, const std::string& signature, UpdateStatus& status, std::string& message)
    {
        // The running release is fixed at 0.1.0, so 0.1.1 and 0.2 are newer while 0.1.0-beta and
        // 0.0.9 are not.
        return ReadUpdateManifest(manifest, signature, signer.PublicHex(), "Slatewise", "0.1.0", "linux-x64", status, message);
    }
    UpdateOutcome Read(const std::string& manifest, UpdateStatus& status, std::string& message)
    {
        return Read(manifest, signer.Sign(manifest), status, message);
    }

    // The arguments are pasted in without escaping. `download` is the raw inside of the downloads
    // object, so a test can leave it empty or give an entry of the wrong type. In the raw string,
    // \n stays two characters, which the JSON reader turns into a line break.
    static std::string Manifest(const std::string& version, const std::string& download, const std::string& product = "Slatewise")
    {
        return R"({"product":")" + product + R"(","version":")" + version
            + R"(","date":"1 March 2027","notes":"Faster pages.\nNew help.","downloads":{)" + download + "}}";
    }
    // The size goes in without quotes, so a caller can pass a number or, with quotes of its own, a
    // string.
    static std::string Download(const std::string& url, const std::string& size, const std::string& digest)
    {
        return R"("linux-x64":{"url":")" + url + R"(","size":)" + size + R"(,"sha256":")" + digest + R"("})";
    }

    test::TempHome home;
    test::UpdateSigner signer;
    // Only the form matters here, 64 hex digits, because these tests never fetch the file.
    const std::string digest = std::string(64, 'a');
};

TEST_F(Manifests, ANewerReleaseIsReadWithItsDownload)
{
    const std::string manifest = Manifest("v0.2.0", Download("https://downloads.example/Slatewise-0.2.0", "1234", std::string(64, 'C')));
    UpdateStatus status;
    std::string message;
    ASSERT_EQ(Read(manifest, status, message), UpdateOutcome::Newer) << message;
    EXPECT_EQ(message, "");
    EXPECT_EQ(status.product, "Slatewise");
    // The release is kept as written, with its v, although comparing ignores it.
    EXPECT_EQ(status.release, "v0.2.0");
    EXPECT_EQ(status.date, "1 March 2027");
    EXPECT_EQ(status.notes, "Faster pages.\nNew help.");
    EXPECT_EQ(status.address, "https://downloads.example/Slatewise-0.2.0");
    EXPECT_EQ(status.size, 1234);
    EXPECT_EQ(status.digest, std::string(64, 'c')); // kept in lower case

    // Line breaks and blanks in the signature's text are read past; the signature is over the
    // exact bytes, so a blank added to the manifest fails it although it still parses.
    std::string spaced = signer.Sign(manifest);
    // Position 10 is inside a group of four Base64 characters (8 to 11), so blanks must be skipped
    // within a group and not just between lines.
    spaced.insert(10, " \r\n ");
    EXPECT_EQ(Read(manifest, spaced, status, message), UpdateOutcome::Newer) << message;
    EXPECT_EQ(Read(manifest + " ", signer.Sign(manifest), status, message), UpdateOutcome::Failed);
    EXPECT_EQ(message, "The update information's signature isn't right, so it was ignored (it may have been changed).");
    // The same status held 0.2.0 after the reads above, so an empty release shows that a failed
    // read clears what was there.
    EXPECT_EQ(status.release, "");
}

TEST_F(Manifests, EachStepThatFailsSaysWhy)
{
    const std::string good = Download("https://downloads.example/s", "10", digest);
    struct Case {
        std::string manifest;
        UpdateOutcome outcome;
        std::string message;
    };
    const Case cases[] = {
        { "[1, 2]", UpdateOutcome::Failed, "The update information couldn't be read." },
        { "{\"product\":", UpdateOutcome::Failed, "The update information couldn't be read." },
        { Manifest("0.2.0", good, "Other"), UpdateOutcome::Failed, "The update information is for another program (Other)." },
        { Manifest("v", good), UpdateOutcome::Failed, "The update information has no release number." },
        { Manifest("", good), UpdateOutcome::Failed, "The update information has no release number." },
        { Manifest("release 2", good), UpdateOutcome::Failed, "The update information has no release number." },
        // The release names the downloaded file: nothing in it may change the path.
        { Manifest("0.2.0/../../x", good), UpdateOutcome::Failed, "The update information has no release number." },
        { Manifest("0.1.0", ""), UpdateOutcome::UpToDate, "" },
        { Manifest("0.1.0-beta", "\"linux-x64\":7"), UpdateOutcome::UpToDate, "" },
        { Manifest("0.0.9", good), UpdateOutcome::UpToDate, "" },
        { Manifest("0.1.1", ""), UpdateOutcome::Failed, "Release 0.1.1 has no download for this computer yet." },
        { Manifest("0.1.1", "\"windows-x64\":{}"), UpdateOutcome::Failed, "Release 0.1.1 has no download for this computer yet." },
        { Manifest("0.1.1", "\"linux-x64\":\"x\""), UpdateOutcome::Failed, "Release 0.1.1 has no download for this computer yet." },
        { Manifest("0.2", Download("http://127.0.0.1:8080/s", "10", digest)), UpdateOutcome::Newer, "" },
        { Manifest("0.2", Download("http://localhost/s", "10", digest)), UpdateOutcome::Newer, "" },
        { Manifest("0.2", Download("http://downloads.example/s", "10", digest)), UpdateOutcome::Failed,
            "The update information for release 0.2 is incomplete." },
        { Manifest("0.2", Download("ftp://downloads.example/s", "10", digest)), UpdateOutcome::Failed,
            "The update information for release 0.2 is incomplete." },
        { Manifest("0.2", Download("https://", "10", digest)), UpdateOutcome::Failed, "The update information for release 0.2 is incomplete." },
        { Manifest("0.2", Download("https://d/s", "0", digest)), UpdateOutcome::Failed, "The update information for release 0.2 is incomplete." },
        { Manifest("0.2", Download("https://d/s", "\"many\"", digest)), UpdateOutcome::Failed,
            "The update information for release 0.2 is incomplete." },
        { Manifest("0.2", Download("https://d/s", "10", std::string(63, 'a'))), UpdateOutcome::Failed,
            "The update information for release 0.2 is incomplete." },
        { Manifest("0.2", Download("https://d/s", "10", std::string(65, 'a'))), UpdateOutcome::Failed,
            "The update information for release 0.2 is incomplete." },
        { Manifest("0.2", Download("https://d/s", "10", std::string(63, 'a') + "g")), UpdateOutcome::Failed,
            "The update information for release 0.2 is incomplete." },
    };
    for (const Case& c : cases) {
        UpdateStatus status;
        std::string message;
        EXPECT_EQ(Read(c.manifest, status, message), c.outcome) << c.manifest;
        EXPECT_EQ(message, c.message) << c.manifest;
        // A failed read leaves no release in the status, even where the message names one, as for
        // 0.1.1 without a download.
        if (c.outcome == UpdateOutcome::Failed) {
            EXPECT_EQ(status.release, "") << c.manifest;
        }
        // The release found is still reported when there is nothing to fetch, but the download is
        // left out, even for 0.0.9, whose entry is complete.
        if (c.outcome == UpdateOutcome::UpToDate) {
            EXPECT_FALSE(status.release.empty()) << c.manifest;
            EXPECT_EQ(status.address, "") << c.manifest;
            EXPECT_EQ(status.size, 0) << c.manifest;
        }
    }

    // The key and the signature themselves.
    const std::string manifest = Manifest("0.2.0", good);
    UpdateStatus status;
    std::string message;
    EXPECT_EQ(ReadUpdateManifest(manifest, signer.Sign(manifest), "", "Slatewise", "0.1.0", "linux-x64", status, message),
        UpdateOutcome::Failed);
    EXPECT_EQ(message, "This program has no key to check updates with.");
    // The key has the right length, but x isn't a hex digit, so it is treated like having no key.
    EXPECT_EQ(ReadUpdateManifest(manifest, signer.Sign(manifest), std::string(64, 'x'), "Slatewise", "0.1.0", "linux-x64",
                  status, message),
        UpdateOutcome::Failed);
    EXPECT_EQ(message, "This program has no key to check updates with.");
    EXPECT_EQ(Read(manifest, "", status, message), UpdateOutcome::Failed);
    EXPECT_EQ(message, "The update information isn't signed.");
    // Twelve Base64 characters hold 9 bytes, while an Ed25519 signature has 64. Text of the wrong
    // length counts as no signature, not as a wrong one.
    EXPECT_EQ(Read(manifest, "c2lnbmF0dXJl", status, message), UpdateOutcome::Failed);
    EXPECT_EQ(message, "The update information isn't signed.");
    test::UpdateSigner other;
    // The second signer needs a folder of its own, because Make always writes update-key.pem and
    // would replace the first signer's key. Its signature is well formed but belongs to another
    // key, so it gets the other message.
    ASSERT_TRUE(other.Make(home.Root() / "other"));
    EXPECT_EQ(Read(manifest, other.Sign(manifest), status, message), UpdateOutcome::Failed);
    EXPECT_EQ(message, "The update information's signature isn't right, so it was ignored (it may have been changed).");
}

}
