// The outgoing HTTP client against real servers on 127.0.0.1: the Python stand-in web server
// over HTTP and HTTPS (a test CA made here with openssl), and tinyproxy.

#include "platform/http_client.h"

#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "test_servers.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

using namespace qm::platform;
using qm::test::Tinyproxy;
using qm::test::WebServer;
using Clock = std::chrono::steady_clock;

namespace {

// This is 64 × 1024 × 1024, the most bytes of a reply that the client keeps in memory. A reply
// that goes to a sink may be larger.
constexpr uint64_t kCap = 67108864;

std::string Pattern(size_t n)
{
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(i % 251);
    return out;
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whether the echo's JSON lists a header line "Name": "value" (as Python writes it).
bool EchoHas(const std::string& echo, const std::string& name, const std::string& value)
{
    return echo.find("[\"" + name + "\", \"" + value + "\"]") != std::string::npos;
}

// Matches the opening of a header pair, so the name inside some header's value doesn't count.
// Upper and lower case must be as in the echo.
bool EchoHasName(const std::string& echo, const std::string& name)
{
    return echo.find("[\"" + name + "\", ") != std::string::npos;
}

// The servers are started once and shared by the tests of this suite, so their logs grow from test
// to test. A test that reads a log therefore looks for a marker of its own rather than for an
// exact content.
class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Proxy settings of the computer that runs the tests are removed for the rest of the
        // process, so that they can't sway a result.
        for (const char* name : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                 "no_proxy", "NO_PROXY" })
            unsetenv(name);
        s_dir = new qm::test::TempDir();
        std::string log;
        // The certificates have to exist before the two TLS servers start, as those are given
        // files from this folder. If an assertion ends the set-up early, the later pointers stay
        // null, and deleting a null pointer does nothing.
        ASSERT_TRUE(qm::test::MakeTestCertificates(s_dir->Path(), log)) << log;
        s_plain = new WebServer();
        ASSERT_TRUE(s_plain->Start());
        // It has the same address as s_plain but another port, which is enough to count as a
        // different server when a redirect leads there.
        s_other = new WebServer();
        ASSERT_TRUE(s_other->Start());
        s_tls = new WebServer();
        ASSERT_TRUE(s_tls->Start(*s_dir / "server.pem", *s_dir / "server.key"));
        // Its certificate comes from the same test CA but is made out to another name, so only the
        // host-name check can refuse it.
        s_wrongName = new WebServer();
        ASSERT_TRUE(s_wrongName->Start(*s_dir / "other.pem", *s_dir / "other.key"));
    }
    static void TearDownTestSuite()
    {
        SetHttpCaFile({});
        delete s_wrongName;
        delete s_tls;
        delete s_other;
        delete s_plain;
        delete s_dir;
    }
    // The CA file set by a test stays in force for the whole process. Clearing it after each test
    // keeps the test that expects an unknown CA from depending on the order of the tests.
    void TearDown() override { SetHttpCaFile({}); }

    // Fetches the list of requests the server has received, through the client under test. The
    // request for the log doesn't show up in its own answer: a server asked for nothing else
    // returns an empty one.
    static std::string ServerLog(WebServer& server)
    {
        return HttpGet(server.Url("/log"), qm::test::kWaitLimitMs, {}).body;
    }

    static inline qm::test::TempDir* s_dir = nullptr;
    static inline WebServer* s_plain = nullptr;
    static inline WebServer* s_other = nullptr;
    static inline WebServer* s_tls = nullptr;
    static inline WebServer* s_wrongName = nullptr;
};

TEST_F(HttpClientTest, StoppedBeforeTheCallSendsNothing)
{
    auto cancel = MakeHttpCancel();
    cancel->Stop();
    HttpTransfer transfer;
    transfer.method = "GET";
    transfer.url = s_plain->Url("/echo?marker=stopped-before");
    transfer.cancel = cancel;
    HttpResult result = HttpSend(transfer);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.error, "Stopped.");
    EXPECT_FALSE(result.certificate_error);
    // A status of 0 alone would also fit a request that was sent and then dropped. The marker
    // missing from the server's log shows that nothing went out.
    EXPECT_EQ(ServerLog(*s_plain).find("stopped-before"), std::string::npos);
}

TEST_F(HttpClientTest, AddressesThatCantBeSplitAreRefusedWithoutTheirQuery)
{
    // An error quotes the address only up to its first "?" or "#", since a key may follow: "no
    // scheme/x?key=secret-value" is reported as "no scheme/x". The last address has a scheme and a
    // host, but its port is above 65535.
    struct Case {
        std::string url;
        std::string error;
    } cases[] = {
        { "", "Bad address: " },
        { "127.0.0.1/echo", "Bad address: 127.0.0.1/echo" },
        { "ftp://127.0.0.1/file", "Bad address: ftp://127.0.0.1/file" },
        { "no scheme/x?key=secret-value", "Bad address: no scheme/x" },
        { "http://127.0.0.1:99999/x#key=secret-value", "Bad address: http://127.0.0.1:99999/x" },
    };
    for (const auto& c : cases) {
        HttpResult result = HttpGet(c.url, qm::test::kWaitLimitMs, {});
        EXPECT_EQ(result.status, 0) << c.url;
        EXPECT_EQ(result.error, c.error) << c.url;
        EXPECT_EQ(result.error.find("secret"), std::string::npos);
    }
}

TEST_F(HttpClientTest, StatusesAndTheWrappersErrorTexts)
{
    // HttpGet and HttpPost take only 200 as success, so even 201 and 204 get an error text. The
    // status and the body are still returned beside it, and a caller can look at those.
    struct Case {
        int status;
        std::string wrapperError;
    } cases[] = {
        { 200, "" },
        { 201, "The server answered 201." },
        { 204, "The server answered 204." },
        { 404, "The server answered 404." },
        { 500, "The server answered 500." },
        { 503, "The server answered 503." },
    };
    for (const auto& c : cases) {
        std::string url = s_plain->Url("/status/" + std::to_string(c.status));
        HttpResult got = HttpGet(url, qm::test::kWaitLimitMs, {});
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.error, c.wrapperError);
        // HTTP allows a 204 no body, so there is none to compare.
        if (c.status != 204) {
            EXPECT_EQ(got.body, "status " + std::to_string(c.status));
        }
        HttpResult posted = HttpPost(url, "x", "text/plain", qm::test::kWaitLimitMs, {});
        EXPECT_EQ(posted.status, c.status);
        EXPECT_EQ(posted.error, c.wrapperError);

        // HttpSend itself leaves an answered status without an error text.
        HttpTransfer transfer;
        transfer.method = "GET";
        transfer.url = url;
        HttpResult sent = HttpSend(transfer);
        EXPECT_EQ(sent.status, c.status);
        EXPECT_EQ(sent.error, "");
    }
}

TEST_F(HttpClientTest, SendsMethodHeadersAndBodyAsGiven)
{
    HttpTransfer transfer;
    transfer.method = "PUT";
    transfer.url = s_plain->Url("/echo?a=1&b=2");
    transfer.body = Pattern(2 * 1024 * 1024); // large enough that a 100-continue would be asked
    transfer.headers = { { "X-First", "1" }, { "Content-Type", "application/octet-stream" }, { "X-Last", "z" } };
    HttpResult result = HttpSend(transfer);
    ASSERT_EQ(result.status, 200) << result.error;
    const std::string& echo = result.body;
    EXPECT_NE(echo.find("\"method\": \"PUT\""), std::string::npos);
    EXPECT_NE(echo.find("\"path\": \"/echo?a=1&b=2\""), std::string::npos);
    EXPECT_TRUE(EchoHas(echo, "User-Agent", "Slatewise"));
    EXPECT_TRUE(EchoHas(echo, "Content-Length", std::to_string(transfer.body.size())));
    // With an Expect header the client would hold the body back until the server agreed to take
    // it, which costs a wait with a server that never answers that.
    EXPECT_FALSE(EchoHasName(echo, "Expect"));
    EXPECT_FALSE(EchoHasName(echo, "Cookie"));
    size_t first = echo.find("X-First"), type = echo.find("application/octet-stream"), last = echo.find("X-Last");
    // A name that isn't found gives npos, the largest size_t, so a missing X-First or content type
    // fails these comparisons. A missing X-Last would pass them, and needs the check of its own.
    EXPECT_LT(first, type);
    EXPECT_LT(type, last);
    EXPECT_NE(last, std::string::npos);
    // The body arrived whole (Python wrote it back as Latin-1 text; compare its length).
    EXPECT_TRUE(EchoHas(echo, "Content-Length", "2097152"));

    HttpResult plain = HttpPost(s_plain->Url("/echo"), "{\"a\":1}", "", qm::test::kWaitLimitMs, {});
    ASSERT_EQ(plain.status, 200);
    // An empty content type means that no such header is sent at all, not that a default one takes
    // its place.
    EXPECT_FALSE(EchoHasName(plain.body, "Content-Type")) << plain.body;
    // The echo is JSON and holds the body as a string, so each quote of the body has a backslash
    // before it in the text searched for.
    EXPECT_NE(plain.body.find("\"body\": \"{\\\"a\\\":1}\""), std::string::npos) << plain.body;
    EXPECT_NE(plain.body.find("\"method\": \"POST\""), std::string::npos);

    HttpResult typed = HttpPost(s_plain->Url("/echo"), "{}", "application/json", qm::test::kWaitLimitMs, {});
    EXPECT_TRUE(EchoHas(typed.body, "Content-Type", "application/json")) << typed.body;

    HttpResult empty = HttpPost(s_plain->Url("/echo"), "", "", qm::test::kWaitLimitMs, {});
    // An empty POST still states its length, which tells the server that no body will follow.
    EXPECT_TRUE(EchoHas(empty.body, "Content-Length", "0")) << empty.body;
}

TEST_F(HttpClientTest, ReplyOfExactly64MiBIsKeptAndOneByteMoreIsRefused)
{
    HttpResult whole = HttpGet(s_plain->Url("/bytes/" + std::to_string(kCap)), qm::test::kWaitLimitMs, {});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.error, "");
    ASSERT_EQ(whole.body.size(), kCap);
    // The comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both 64 MiB texts on
    // a failure.
    EXPECT_TRUE(whole.body == Pattern(kCap));

    HttpResult over = HttpGet(s_plain->Url("/bytes/" + std::to_string(kCap + 1)), qm::test::kWaitLimitMs, {});
    // The server did answer 200, but a reply that is refused for its size counts as a failed
    // transfer, so the status is 0 and no caller can take a cut body for a whole one.
    EXPECT_EQ(over.status, 0);
    EXPECT_EQ(over.error, "The reply was too large.");
}

TEST_F(HttpClientTest, SinkStreamsADownloadLargerThanTheCap)
{
    // The first path states the length of its reply and the second sends it in chunks without one.
    // Both have to get past the cap when a sink takes the bytes.
    for (const char* kind : { "/bytes/", "/chunked/" }) {
        // This comes to 72,351,751 bytes. The odd 7 at the end keeps the total from being a
        // multiple of a buffer size, so a last piece that isn't full is covered too.
        const uint64_t size = kCap + 5 * 1024 * 1024 + 7;
        uint64_t received = 0;
        uint64_t wrong = 0;
        int chunks = 0;
        HttpTransfer transfer;
        transfer.method = "GET";
        transfer.url = s_plain->Url(kind + std::to_string(size));
        transfer.sink = [&](const char* bytes, uint64_t count) {
            // The pieces may be of any size, so each byte is checked by its place in the whole
            // download, received + i. That is why received may grow only after this loop. Each
            // byte that differs adds one to wrong.
            for (uint64_t i = 0; i < count; ++i)
                wrong += static_cast<unsigned char>(bytes[i]) != (received + i) % 251;
            received += count;
            ++chunks;
            return true;
        };
        HttpResult result = HttpSend(transfer);
        EXPECT_EQ(result.status, 200) << kind;
        EXPECT_EQ(result.error, "") << kind;
        // What the sink took isn't kept a second time in the result.
        EXPECT_TRUE(result.body.empty());
        EXPECT_EQ(received, size);
        EXPECT_GT(chunks, 1);
        EXPECT_EQ(wrong, 0u) << kind;
    }
}

TEST_F(HttpClientTest, SinkThatRefusesTheFirstChunkStopsWithTheStatusKept)
{
    int calls = 0;
    HttpTransfer transfer;
    transfer.method = "GET";
    transfer.url = s_plain->Url("/bytes/1000000");
    transfer.sink = [&](const char*, uint64_t) {
        ++calls;
        return false;
    };
    HttpResult result = HttpSend(transfer);
    EXPECT_EQ(calls, 1);
    // The status line had arrived before the sink refused, so 200 stays beside the error. A caller
    // must look at the error as well, since the status alone looks like a success. A transfer
    // stopped before any reply gives 0 instead.
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.error, "Stopped.");
}

TEST_F(HttpClientTest, SinkIsToldTheStatedLengthBeforeItsFirstPiece)
{
    // Only a length the reply states within the cap, once, before any piece; never that of a
    // followed redirect's own body.
    struct Case {
        std::string path;
        std::vector<uint64_t> told;
    };
    // A chunked reply has no length to tell. The one over the cap states its length, but the sink
    // isn't told it, though it still gets the bytes. For the redirect the list must be just 500,
    // with nothing for the short body that came with the 307.
    const Case cases[] = {
        { "/bytes/1000000", { 1000000 } },
        { "/chunked/300000", {} },
        { "/bytes/" + std::to_string(kCap + 1), {} },
        { "/redirect?code=307&to=/bytes/500", { 500 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint64_t> told;
        uint64_t received = 0;
        bool toldLate = false;
        HttpTransfer transfer;
        transfer.method = "GET";
        transfer.url = s_plain->Url(c.path);
        transfer.sink_length = [&](uint64_t bytes) {
            told.push_back(bytes);
            // Once true this stays true, so a single late call is enough to fail the case. The
            // lists are compared whole, which also catches a length told twice.
            toldLate |= received > 0;
        };
        transfer.sink = [&](const char*, uint64_t count) {
            received += count;
            return true;
        };
        HttpResult result = HttpSend(transfer);
        EXPECT_EQ(result.status, 200) << result.error;
        EXPECT_EQ(told, c.told);
        EXPECT_FALSE(toldLate);
        if (!c.told.empty()) {
            EXPECT_EQ(received, c.told[0]);
        }
    }
}

TEST_F(HttpClientTest, TimeOutWhileWaitingForTheReplyOrForMoreOfIt)
{
    // One path never begins its reply and the other begins and then goes quiet. Both end alike,
    // with status 0, so a reply that was cut short isn't mistaken for an answer.
    for (const char* path : { "/hold", "/stall" }) {
        auto start = Clock::now();
        HttpResult result = HttpGet(s_plain->Url(path), 300, {});
        // The bound is far above the 300 ms asked for, since a loaded computer may wake the client
        // late. It only has to show that the call doesn't wait for the server.
        EXPECT_LT(SecondsSince(start), qm::test::kWaitLimitSeconds) << path;
        EXPECT_EQ(result.status, 0) << path;
        EXPECT_EQ(result.error, "The school server didn't answer in time.") << path;
        EXPECT_FALSE(result.certificate_error);
    }
    // A reply that keeps coming within the time-out is never cut: each wait is short.
    HttpResult slowButSteady = HttpGet(s_plain->Url("/delay/100"), 1000, {});
    // The server waits 100 ms, well within the 1000 ms allowed.
    EXPECT_EQ(slowButSteady.status, 200);
}

TEST_F(HttpClientTest, StopFromAnotherThreadEndsAWaitingTransferAtOnce)
{
    auto cancel = MakeHttpCancel();
    HttpTransfer transfer;
    transfer.method = "GET";
    transfer.url = s_plain->Url("/hold?marker=stop-while-waiting");
    transfer.cancel = cancel;
    // The worker writes this while the transfer runs, so it may be read only after join.
    HttpResult result;
    std::atomic<bool> done = false;
    auto start = Clock::now();
    std::thread worker([&] {
        result = HttpSend(transfer);
        done = true;
    });
    // Stop only once the server holds the request.
    while (ServerLog(*s_plain).find("stop-while-waiting") == std::string::npos
        && SecondsSince(start) < qm::test::kWaitLimitSeconds)
        std::this_thread::yield();
    // The time is taken here and not at the start, so that waiting for the request to reach the
    // server isn't counted against the stop.
    auto stopAt = Clock::now();
    cancel->Stop();
    worker.join();
    // The server holds the answer far longer than the wait limit.
    EXPECT_LT(SecondsSince(stopAt), qm::test::kWaitLimitSeconds);
    // No part of a reply had come, so there is no status to keep, unlike when a sink stops a
    // transfer that is under way.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.error, "Stopped.");
    EXPECT_FALSE(result.certificate_error);

    // The same stop object ends every later transfer of the job before it starts.
    EXPECT_EQ(HttpSend(transfer).error, "Stopped.");
}

TEST_F(HttpClientTest, StopsAtAnyMomentEndEveryTransferCleanly)
{
    // The pauses below come from this generator, so the same seed gives the same pauses again,
    // though not the same timing of the threads.
    std::mt19937 random(static_cast<unsigned>(qm::test::TestSeed()));
    for (int round = 0; round < 12; ++round) {
        auto cancel = MakeHttpCancel();
        HttpTransfer transfer;
        transfer.method = "GET";
        transfer.url = s_plain->Url("/delay/40");
        transfer.cancel = cancel;
        HttpResult result;
        std::thread worker([&] { result = HttpSend(transfer); });
        // The pause is between 0 and 59,999 microseconds while the server answers after 40 ms. A
        // pause of 5 ms stops a transfer that is still waiting, and one of 55 ms most likely comes
        // after the reply, so the rounds spread over both sides of the finish.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        auto stopAt = Clock::now();
        cancel->Stop();
        worker.join();
        EXPECT_LT(SecondsSince(stopAt), 2.0);
        // Either outcome is right, depending on which came first. What may not happen is a mix: a
        // 200 must have its whole body, and anything else must say that it was stopped.
        if (result.status == 200) {
            EXPECT_EQ(result.body, "late");
        } else {
            EXPECT_EQ(result.error, "Stopped.");
        }
    }
}

TEST_F(HttpClientTest, NothingListeningGivesTheConnectSentence)
{
    int port = qm::test::FreeLoopbackPort();
    HttpResult result = HttpGet("http://127.0.0.1:" + std::to_string(port) + "/x", qm::test::kWaitLimitMs, {});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.error, "Couldn't connect to the school server.");

    HttpTransfer transfer;
    transfer.method = "GET";
    transfer.url = "http://127.0.0.1:" + std::to_string(port) + "/x";
    // The name given here takes the place of "school server", which the sentences use when a
    // transfer names no service.
    transfer.service = "voice service";
    EXPECT_EQ(HttpSend(transfer).error, "Couldn't connect to the voice service.");
}

TEST(HttpErrorText, TheTableOfSentences)
{
    const std::string cert = "The school server's security certificate couldn't be verified.";
    struct Case {
        int code;
        std::string text;
    } cases[] = {
        { 12002, "The school server didn't answer in time." },
        { 12007, "The school server's address couldn't be found. Is the computer online?" },
        { 12029, "Couldn't connect to the school server." },
        { 12030, "The connection to the school server was lost." },
        { 12037, cert }, { 12038, cert }, { 12045, cert }, { 12057, cert }, { 12169, cert }, { 12170, cert },
        { 12175, cert },
        { 12157, "Couldn't make a secure connection to the school server: its security (TLS) may be too old." },
        { 12152, "Network error 12152." },
        { 0, "Network error 0." },
    };
    // Both functions are checked against one table, so they can't drift apart: a code counts as a
    // certificate error exactly when its sentence is the certificate one. 12157 is about security
    // too, but isn't one of them. Codes without a sentence of their own, such as 12152 and 0, show
    // their number.
    for (const auto& c : cases) {
        EXPECT_EQ(HttpErrorText(c.code), c.text) << c.code;
        EXPECT_EQ(IsHttpCertificateError(c.code), c.text == cert) << c.code;
    }
    EXPECT_EQ(HttpErrorText(12007, "AI provider"), "The AI provider's address couldn't be found. Is the computer online?");
}

TEST_F(HttpClientTest, AServerOfOnlyOlderTlsIsToldApart)
{
    // A trusted certificate, but TLS 1.1 at most: refused, and said so, not as a number.
    SetHttpCaFile(*s_dir / "ca.pem");
    WebServer old;
    // The limit has to be set before Start, which brings the server up with it.
    old.tlsMax = "1.1";
    ASSERT_TRUE(old.Start(*s_dir / "server.pem", *s_dir / "server.key"));
    HttpTransfer transfer;
    transfer.method = "GET";
    transfer.url = old.Url("/echo", "https");
    transfer.service = "AI provider";
    transfer.timeout_ms = qm::test::kWaitLimitMs;
    HttpResult result = HttpSend(transfer);
    EXPECT_EQ(result.status, 0);
    // Callers tell the two kinds of failure apart by this flag, and an old protocol must not be
    // reported as a bad certificate.
    EXPECT_FALSE(result.certificate_error);
    EXPECT_EQ(result.error, "Couldn't make a secure connection to the AI provider: its security (TLS) may be too old.");
    // The newer server uses the same certificate and is accepted, so it was the TLS version and
    // nothing else that got the old one refused.
    EXPECT_EQ(HttpGet(s_tls->Url("/echo", "https"), qm::test::kWaitLimitMs, {}).status, 200);
}

TEST_F(HttpClientTest, HttpsCertificatesAreCheckedAgainstTheTrustedAuthority)
{
    // Not trusted: the system's authorities don't know the test CA.
    HttpResult untrusted = HttpGet(s_tls->Url("/echo", "https"), qm::test::kWaitLimitMs, {});
    // This part has to run before SetHttpCaFile below, while the test CA is still unknown. The
    // failure leaves no status, so the flag and the sentence are all that a caller has to go by.
    EXPECT_EQ(untrusted.status, 0);
    EXPECT_TRUE(untrusted.certificate_error);
    EXPECT_EQ(untrusted.error, "The school server's security certificate couldn't be verified.");

    // The new authority counts from the next transfer on; the same address that was just refused
    // is now accepted.
    SetHttpCaFile(*s_dir / "ca.pem");
    HttpResult trusted = HttpGet(s_tls->Url("/echo", "https"), qm::test::kWaitLimitMs, {});
    EXPECT_EQ(trusted.status, 200) << trusted.error;
    EXPECT_FALSE(trusted.certificate_error);
    EXPECT_TRUE(EchoHas(trusted.body, "User-Agent", "Slatewise"));

    // Signed by the trusted CA, but for another name: the host-name check refuses it.
    HttpResult wrongName = HttpGet(s_wrongName->Url("/echo", "https"), qm::test::kWaitLimitMs, {});
    EXPECT_EQ(wrongName.status, 0);
    EXPECT_TRUE(wrongName.certificate_error);
    EXPECT_EQ(wrongName.error, "The school server's security certificate couldn't be verified.");

    // Speaking TLS to a plain server fails, but not as a certificate failure.
    HttpResult plain = HttpGet(s_plain->Url("/echo", "https"), qm::test::kWaitLimitMs, {});
    EXPECT_EQ(plain.status, 0);
    EXPECT_FALSE(plain.certificate_error);
}

TEST_F(HttpClientTest, RedirectsKeepKeysOnlyWithTheSameServer)
{
    // Builds an address on the first server that answers with the given code and sends the client
    // on to the target. The target goes last in the query, just as it is. The scheme is that of
    // the first address; a full target brings its own.
    auto redirect = [](const WebServer& from, const std::string& to, int code = 302, const char* scheme = "http") {
        return from.Url("/redirect?code=" + std::to_string(code) + "&to=" + to, scheme);
    };
    HttpTransfer transfer;
    transfer.method = "GET";
    transfer.headers = { { "X-Api-Key", "secret-1" }, { "Authorization", "Bearer secret-2" },
        { "Accept", "application/json" } };

    transfer.url = redirect(*s_plain, "/echo");
    HttpResult same = HttpSend(transfer);
    ASSERT_EQ(same.status, 200) << same.error;
    EXPECT_TRUE(EchoHas(same.body, "X-Api-Key", "secret-1"));
    EXPECT_TRUE(EchoHas(same.body, "Authorization", "Bearer secret-2"));

    // Only the port differs from the case above, and that is enough for the keys to be left out.
    transfer.url = redirect(*s_plain, s_other->Url("/echo"));
    HttpResult other = HttpSend(transfer);
    ASSERT_EQ(other.status, 200) << other.error;
    EXPECT_NE(other.body.find("\"path\": \"/echo\""), std::string::npos);
    // Both keys contain this word, so one search covers the two headers. Accept and User-Agent
    // must still arrive, which shows that only the headers with keys are dropped and not the whole
    // list.
    EXPECT_EQ(other.body.find("secret"), std::string::npos) << other.body;
    EXPECT_TRUE(EchoHas(other.body, "Accept", "application/json"));
    EXPECT_TRUE(EchoHas(other.body, "User-Agent", "Slatewise"));

    // 303 turns a POST into a GET without its body; 307 repeats it whole.
    HttpTransfer post;
    // The method is left as it is; the 307 below arrives as a POST, which is what a transfer is by
    // default.
    post.url = redirect(*s_plain, "/echo", 303);
    post.body = "payload";
    post.headers = { { "Content-Type", "text/plain" } };
    HttpResult seeOther = HttpSend(post);
    EXPECT_NE(seeOther.body.find("\"method\": \"GET\""), std::string::npos) << seeOther.body;
    EXPECT_EQ(seeOther.body.find("payload"), std::string::npos);
    post.url = redirect(*s_plain, "/echo", 307);
    HttpResult temporary = HttpSend(post);
    EXPECT_NE(temporary.body.find("\"method\": \"POST\""), std::string::npos) << temporary.body;
    EXPECT_NE(temporary.body.find("\"body\": \"payload\""), std::string::npos);

    // Never from HTTPS down to HTTP: the redirect itself is the answer.
    SetHttpCaFile(*s_dir / "ca.pem");
    HttpResult down = HttpGet(redirect(*s_tls, s_plain->Url("/echo"), 302, "https"), qm::test::kWaitLimitMs, {});
    // Up to HTTPS is fine.
    HttpResult up = HttpGet(redirect(*s_plain, s_tls->Url("/echo", "https")), qm::test::kWaitLimitMs, {});
    EXPECT_EQ(up.status, 200) << up.error;
    // The reply of the redirect is handed back as the final one, with its own short body. The
    // error text comes from HttpGet, for which anything but 200 is a failure.
    EXPECT_EQ(down.status, 302);
    EXPECT_EQ(down.body, "moved");
    EXPECT_EQ(down.error, "The server answered 302.");
}

TEST_F(HttpClientTest, ABodyIsNeverCarriedToAnotherHostByARedirect)
{
    // 127.0.0.2 is another host on this computer.
    WebServer far;
    // Set before Start, so that the server listens on this address and its Url gives it.
    far.host = "127.0.0.2";
    ASSERT_TRUE(far.Start());
    auto redirect = [](const WebServer& from, const std::string& to, int code) {
        return from.Url("/redirect?code=" + std::to_string(code) + "&to=" + to);
    };
    const std::string secret = "password=secret-sign-in";

    // The redirects that keep the method and its body: to another host the redirect itself is
    // the answer, and the other host hears nothing; to the same server the body goes along.
    struct Case {
        // With PUT and PATCH even 301 and 302 keep the method and the body, so these fall under
        // the same rule as 307 and 308. For a POST those two codes drop the body, which the second
        // loop covers.
        const char* method;
        int code;
    } kept[] = { { "POST", 307 }, { "POST", 308 }, { "PUT", 307 }, { "PUT", 301 }, { "PATCH", 302 } };
    for (const auto& c : kept) {
        std::string what = std::string(c.method) + " " + std::to_string(c.code);
        HttpTransfer transfer;
        transfer.method = c.method;
        transfer.body = secret;
        transfer.headers = { { "Content-Type", "application/x-www-form-urlencoded" } };
        transfer.url = redirect(*s_plain, far.Url("/echo?from=" + std::to_string(c.code)), c.code);
        HttpResult away = HttpSend(transfer);
        // For a POST answered with 307 the caller gets the 307 itself and the text "moved". It can
        // tell from the status that the data was not delivered, as HttpSend adds no error text to
        // an answered request.
        EXPECT_EQ(away.status, c.code) << what << " " << away.error;
        EXPECT_EQ(away.body, "moved") << what;
        EXPECT_EQ(away.error, "");
        // Another port of the same address is another server too.
        transfer.url = redirect(*s_plain, s_other->Url("/echo"), c.code);
        EXPECT_EQ(HttpSend(transfer).status, c.code) << what;

        transfer.url = redirect(*s_plain, s_plain->Url("/echo"), c.code);
        HttpResult same = HttpSend(transfer);
        ASSERT_EQ(same.status, 200) << what << " " << same.error;
        EXPECT_NE(same.body.find("\"method\": \"" + std::string(c.method) + "\""), std::string::npos) << what;
        EXPECT_NE(same.body.find("\"body\": \"" + secret + "\""), std::string::npos) << what;
        EXPECT_EQ(same.body.substr(0, 1), "{") << what; // not the redirect's own "moved" first
    }
    // This has to be checked before the requests below, which do reach this server. It was started
    // for this test alone, so its log can be required to be empty, while that of s_other is shared
    // and is only searched for the word.
    EXPECT_EQ(ServerLog(far), "");
    EXPECT_EQ(ServerLog(*s_other).find("secret"), std::string::npos);

    // A redirect that drops the body (a POST after 301, 302 or 303) is followed to the other
    // host, as a GET without it; and so is one of a request that has no body.
    for (int code : { 301, 302, 303 }) {
        HttpResult result = HttpPost(redirect(*s_plain, far.Url("/echo"), code), secret, "text/plain", qm::test::kWaitLimitMs, {});
        ASSERT_EQ(result.status, 200) << code << " " << result.error;
        EXPECT_NE(result.body.find("\"method\": \"GET\""), std::string::npos) << code;
        EXPECT_EQ(result.body.find("secret"), std::string::npos) << code;
    }
    // With no body there is nothing to protect, so even a 307 is followed to the other host.
    HttpTransfer get;
    get.method = "GET";
    get.url = redirect(*s_plain, far.Url("/echo?plain"), 307);
    HttpResult plain = HttpSend(get);
    EXPECT_EQ(plain.status, 200) << plain.error;
    EXPECT_NE(plain.body.find("\"path\": \"/echo?plain\""), std::string::npos);

    // What a followed redirect says itself never reaches the reply, nor a sink; a relative
    // Location is taken against the address it came from.
    get.url = redirect(*s_plain, far.Url("/bytes/1000"), 302);
    HttpResult bytes = HttpSend(get);
    EXPECT_EQ(bytes.status, 200);
    // The comparison is with the whole body, so the text of the redirect in front of the 1000
    // bytes would fail it.
    EXPECT_TRUE(bytes.body == Pattern(1000));
    std::string sunk;
    // The sink stays set on this transfer, so it is added only after the reply above, which had to
    // arrive in the body.
    get.sink = [&](const char* data, uint64_t count) {
        sunk.append(data, count);
        return true;
    };
    get.url = redirect(*s_plain, "/bytes/500", 307);
    EXPECT_EQ(HttpSend(get).status, 200);
    EXPECT_TRUE(sunk == Pattern(500));
}

TEST_F(HttpClientTest, ThroughTinyproxy)
{
    qm::test::TempDir folder;
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.Start(folder.Path()));
    HttpProxy settings;
    settings.host = "127.0.0.1";
    // A proxy given to the transfer is used even though the server is on this computer, where the
    // system's settings would be passed over.
    settings.port = proxy.Port();

    HttpResult result = HttpGet(s_plain->Url("/echo"), qm::test::kWaitLimitMs, settings);
    ASSERT_EQ(result.status, 200) << result.error;
    EXPECT_TRUE(EchoHasName(result.body, "Via")) << result.body; // the proxy's mark

    SetHttpCaFile(*s_dir / "ca.pem");
    HttpResult tunnelled = HttpGet(s_tls->Url("/echo", "https"), qm::test::kWaitLimitMs, settings);
    // HTTPS goes through the proxy as an encrypted tunnel. The proxy can't add its Via header
    // there, so only the status is checked. The certificate checked is that of the server behind
    // the proxy, hence the CA file.
    EXPECT_EQ(tunnelled.status, 200) << tunnelled.error;

    // A user name without a proxy host is ignored: the request goes straight to the server.
    HttpProxy userOnly;
    userOnly.user = "someone";
    // The host decides whether a proxy is used at all; the other fields have no effect without
    // one.
    HttpResult direct = HttpGet(s_plain->Url("/echo"), qm::test::kWaitLimitMs, userOnly);
    EXPECT_EQ(direct.status, 200);
    EXPECT_FALSE(EchoHasName(direct.body, "Via"));
}

TEST_F(HttpClientTest, ProxyThatWantsCredentials)
{
    qm::test::TempDir folder;
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.Start(folder.Path(), "teacher", "pa55word"));
    HttpProxy settings;
    settings.host = "127.0.0.1";
    settings.port = proxy.Port();
    // The wrappers give 407 this sentence instead of their usual one with the number, because a
    // person can do something about it.
    const std::string sentence = "The proxy server needs a user name and password (sign-in Options).";
    SetHttpCaFile(*s_dir / "ca.pem");

    HttpResult get = HttpGet(s_plain->Url("/echo"), qm::test::kWaitLimitMs, settings);
    EXPECT_EQ(get.status, 407);
    EXPECT_EQ(get.error, sentence);
    HttpResult post = HttpPost(s_plain->Url("/echo"), "{}", "application/json", qm::test::kWaitLimitMs, settings);
    EXPECT_EQ(post.status, 407);
    EXPECT_EQ(post.error, sentence);
    HttpResult tunnel = HttpGet(s_tls->Url("/echo", "https"), qm::test::kWaitLimitMs, settings);
    // For HTTPS the proxy turns down the tunnel before any TLS has begun. The client still reports
    // that as 407 and not as a lost connection or a certificate failure, so the person reads the
    // same advice for both schemes.
    EXPECT_EQ(tunnel.status, 407);
    EXPECT_EQ(tunnel.error, sentence);

    settings.user = "teacher";
    settings.password = "pa55word";
    HttpResult signedIn = HttpPost(s_plain->Url("/echo"), "{}", "application/json", qm::test::kWaitLimitMs, settings);
    EXPECT_EQ(signedIn.status, 200) << signedIn.error;
    // The proxy's credentials are for the proxy only.
    EXPECT_FALSE(EchoHasName(signedIn.body, "Proxy-Authorization")) << signedIn.body;
    HttpResult tunnelled = HttpGet(s_tls->Url("/echo", "https"), qm::test::kWaitLimitMs, settings);
    EXPECT_EQ(tunnelled.status, 200) << tunnelled.error;

    settings.password = "wrong";
    // Only success is ruled out here; the exact status and text for a wrong password are left
    // open.
    EXPECT_NE(HttpGet(s_plain->Url("/echo"), qm::test::kWaitLimitMs, settings).status, 200);
}

}

// The system's proxy settings are for other computers: a transfer to this one never goes
// through them (here, a proxy that isn't there), while a proxy given to the transfer still is.
TEST_F(HttpClientTest, TransfersToThisComputerBypassTheSystemsProxy)
{
    // Nothing is expected to listen on port 1, so a transfer that did use the setting would fail
    // and not return 200. Both spellings are set, so that it doesn't matter which one is read.
    qm::test::ScopedEnv proxy { "http_proxy", "http://127.0.0.1:1" };
    qm::test::ScopedEnv upper { "HTTP_PROXY", "http://127.0.0.1:1" };
    for (const std::string host : { "127.0.0.1", "localhost" }) {
        std::string url = s_plain->Url("/status/200");
        url.replace(url.find("127.0.0.1"), 9, host);
        HttpResult result = HttpGet(url, qm::test::kWaitLimitMs, {});
        EXPECT_EQ(result.status, 200) << host << ": " << result.error;
    }
    HttpProxy given { "127.0.0.1", 1, "", "" };
    // The same dead proxy given to the transfer itself makes it fail, which proves that it was
    // tried and not passed over.
    EXPECT_EQ(HttpGet(s_plain->Url("/status/200"), qm::test::kWaitLimitMs, given).status, 0);
}

namespace qm::platform {
namespace {

TEST(IsLoopbackHost, Names)
{
    for (const char* host : { "localhost", "LOCALHOST", "127.0.0.1", "127.1.2.3", "::1", "[::1]" })
        EXPECT_TRUE(IsLoopbackHost(host)) << host;
    // These are near misses: a name that merely begins with localhost, one with a dot at the end,
    // the first address past the 127 block, and an IPv6 form that wraps an address of another
    // computer.
    for (const char* host : { "", "localhost.", "localhostile", "128.0.0.1", "10.0.0.5", "::2", "[::ffff:10.0.0.1]" })
        EXPECT_FALSE(IsLoopbackHost(host)) << host;
}

// Where an address sends a request, as the transfer reads it: the host after any user
// information, never the text before "@".
TEST(SplitHttpAddress, HostAndUserInformation)
{
    struct Case {
        const char* url;
        bool ok;
        const char* scheme;
        bool hasUser;
        const char* host;
    } cases[] = {
        { "http://localhost:11434/v1", true, "http", false, "localhost" },
        { "HTTPS://API.Example.ORG/v1", true, "https", false, "api.example.org" },
        { "http://localhost:x@elsewhere.example/", true, "http", true, "elsewhere.example" },
        { "http://user@127.0.0.1/", true, "http", true, "127.0.0.1" },
        { "http://[::1]:8080/", true, "http", false, "[::1]" },
        { "localhost:11434", false, "", false, "" },
        { "http://", false, "", false, "" },
        { "", false, "", false, "" },
    };
    for (const Case& c : cases) {
        HttpAddressParts parts;
        ASSERT_EQ(SplitHttpAddress(c.url, parts), c.ok) << c.url;
        // A refused address is checked for nothing more, so callers should not count on what parts
        // holds after a false.
        if (!c.ok)
            continue;
        EXPECT_EQ(parts.scheme, c.scheme) << c.url;
        EXPECT_EQ(parts.hasUser, c.hasUser) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
    }
}

}
}
