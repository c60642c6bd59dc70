// Trusting a test server's certificate authority in addition to the others: the checks stay
// on, nothing already trusted is dropped, and a file that can't be read trusts nothing less.

#include "platform/http_client.h"

#include "support/run_tool.h"
#include "support/school_server.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

using namespace qm::platform;

namespace {

constexpr const char* kCertificateError = "The school server's security certificate couldn't be verified.";

class HttpExtraCaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start(true, error)) << error;
    }
    void TearDown() override
    {
        SetHttpCaFile({});
        SetHttpExtraCaFile({});
    }

    HttpResult Post(const std::string& address)
    {
        return HttpPost("https://" + address + ":" + std::to_string(server.HttpsPort()) + "/live/getusernames",
            "{\"school\":\"x\",\"check\":\"y\"}", "application/json", 10000, {});
    }

    // An authority that signed nothing the server shows.
    std::filesystem::path UnrelatedAuthority()
    {
        std::filesystem::path file = dir / "unrelated.pem";
        qm::test::ToolResult made = qm::test::RunTool({ "/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
            "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", (dir / "unrelated.key").string(), "-out", file.string(),
            "-days", "2", "-subj", "/CN=Unrelated Test CA" });
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return file;
    }

    qm::test::SchoolServer server;
    qm::test::TempDir dir;
};

}

TEST_F(HttpExtraCaTest, TheAddedAuthorityIsTrustedForEachOfItsNames)
{
    HttpResult before = Post("127.0.0.1");
    EXPECT_EQ(before.status, 0);
    EXPECT_EQ(before.error, kCertificateError);
    EXPECT_TRUE(before.certificate_error);

    SetHttpExtraCaFile(server.CaFile());
    for (const char* address : { "127.0.0.1", "127.0.0.2", "localhost" }) {
        SCOPED_TRACE(address);
        HttpResult after = Post(address);
        EXPECT_EQ(after.status, 200) << after.error;
        EXPECT_NE(after.body.find("\"status\""), std::string::npos);
    }

    // Dropped again, it is trusted no longer: nothing of it stays behind in a cache.
    SetHttpExtraCaFile({});
    HttpResult dropped = Post("127.0.0.1");
    EXPECT_EQ(dropped.status, 0);
    EXPECT_TRUE(dropped.certificate_error);
}

TEST_F(HttpExtraCaTest, AnAddedAuthorityDoesntReplaceTheOthers)
{
    // The server's authority is the base here (as the system's would be); adding another one
    // must leave it trusted.
    SetHttpCaFile(server.CaFile());
    SetHttpExtraCaFile(UnrelatedAuthority());
    HttpResult result = Post("127.0.0.1");
    EXPECT_EQ(result.status, 200) << result.error;
}

TEST_F(HttpExtraCaTest, AFileThatCantBeReadTrustsNothingLess)
{
    SetHttpCaFile(server.CaFile());
    SetHttpExtraCaFile(dir / "missing.pem");
    HttpResult result = Post("127.0.0.1");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.certificate_error) << result.error;
}
