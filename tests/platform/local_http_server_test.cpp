// The loopback HTTP server and client over real sockets on 127.0.0.1, spoken to by curl and
// by a raw client of the test's own that writes exactly the bytes it is given.

#include "platform/local_http_client.h"
#include "platform/local_http_server.h"

#include "foundation/json.h"
#include "platform/process.h"
#include "support/run_tool.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"
#include "test_servers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

using namespace qm::platform;
namespace json = qm::json;
using Clock = std::chrono::steady_clock;

namespace {

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A client socket that sends what it is told and reads answers by their Content-Length.
class RawClient {
public:
    explicit RawClient(int port)
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        m_connected = connect(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        timeval tv { 10, 0 };
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawClient() { close(m_socket); }
    bool Connected() const { return m_connected; }

    bool Send(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads one answer: its head (with the blank line) and its body by Content-Length. Empty
    // when the connection closed before a whole head came.
    std::string ReadAnswer()
    {
        size_t end;
        while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!Receive())
                return {};
        }
        std::string head = m_buffer.substr(0, end + 4);
        size_t length = 0;
        size_t at = head.find("Content-Length: ");
        if (at != std::string::npos)
            length = std::stoul(head.substr(at + 16));
        while (m_buffer.size() < end + 4 + length) {
            if (!Receive())
                break;
        }
        std::string answer = m_buffer.substr(0, end + 4 + length);
        m_buffer.erase(0, answer.size());
        return answer;
    }

    // Reads one answer's head only (with the blank line), leaving what follows. Empty when
    // the connection closed before a whole head came.
    std::string ReadHead()
    {
        size_t end;
        while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!Receive())
                return {};
        }
        std::string head = m_buffer.substr(0, end + 4);
        m_buffer.erase(0, head.size());
        return head;
    }

    // Whether the server closed the connection (nothing more arrives).
    bool ClosedByServer()
    {
        return m_buffer.empty() && !Receive();
    }

    // Sends `byte` again and again, `every` apart, until the server answers or closes the
    // connection; false when it hasn't after `atMost`.
    bool TrickleUntilTheServerActs(char byte, std::chrono::milliseconds every, std::chrono::seconds atMost)
    {
        for (auto start = Clock::now(); Clock::now() - start < atMost;) {
            pollfd p { m_socket, POLLIN, 0 };
            if (poll(&p, 1, static_cast<int>(every.count())) > 0)
                return true;
            if (send(m_socket, &byte, 1, MSG_NOSIGNAL) != 1)
                return true;
        }
        return false;
    }

private:
    bool Receive()
    {
        char chunk[65536];
        ssize_t n = recv(m_socket, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    int m_socket = -1;
    bool m_connected = false;
    std::string m_buffer;
};

std::string BodyOf(const std::string& answer)
{
    size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::string StatusLineOf(const std::string& answer)
{
    return answer.substr(0, answer.find("\r\n"));
}

// A server whose handler answers with what it got: "<method> <target> <body size>", and
// counts and remembers the targets.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer(); }
    void TearDown() override
    {
        Release();
        server.Stop();
    }

    void StartServer()
    {
        std::string error;
        ASSERT_TRUE(server.Start(0, [this](const HttpRequest& request) { return Handle(request); }, error)) << error;
        port = server.port;
        ASSERT_GT(port, 0);
    }

    HttpResponse Handle(const HttpRequest& request)
    {
        {
            std::lock_guard guard(lock);
            targets.push_back(request.target);
            bodies[request.target] = request.body;
            last = request;
        }
        if (request.target == "/throw")
            throw std::runtime_error("handler failed");
        if (request.target == "/wait") {
            std::unique_lock guard(lock);
            ++waiting;
            changed.notify_all();
            changed.wait(guard, [&] { return released; });
            --waiting;
        }
        HttpResponse response;
        response.content_type = "text/plain";
        response.body = request.method + " " + request.target + " " + std::to_string(request.body.size());
        response.headers = { { "X-Extra", "1" } };
        return response;
    }

    bool Saw(const std::string& target)
    {
        std::lock_guard guard(lock);
        return std::find(targets.begin(), targets.end(), target) != targets.end();
    }

    HttpRequest Last()
    {
        std::lock_guard guard(lock);
        return last;
    }

    // Waits until `count` requests for /wait are held in the handler.
    bool WaitForHeld(int count)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, qm::test::kWaitLimit, [&] { return waiting >= count; });
    }

    // Lets every request for /wait, now and later, be answered.
    void Release()
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }

    std::mutex lock; // guards what the handler records: targets, bodies, last; and waiting, released
    std::condition_variable changed;
    int waiting = 0;       // requests for /wait held in the handler
    bool released = false; // whether requests for /wait are answered
    std::vector<std::string> targets;
    std::map<std::string, std::string> bodies;
    HttpRequest last;
    int port = 0;
    LocalHttpServer server; // last, so that it stops before what its handler touches goes
};

TEST(HttpResponseFormat, LinesInOrderAndTheSpecialCases)
{
    HttpResponse plain;
    plain.body = "{}";
    plain.headers = { { "X-A", "1" }, { "X-B", "2" } };
    EXPECT_EQ(FormatHttpResponse(plain, true),
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nX-A: 1\r\nX-B: 2\r\n"
        "Connection: keep-alive\r\n\r\n{}");

    HttpResponse accepted;
    accepted.status = 202;
    EXPECT_EQ(FormatHttpResponse(accepted, false),
        "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    accepted.body = "x";
    EXPECT_EQ(FormatHttpResponse(accepted, false),
        "HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx");

    struct Case {
        int status;
        const char* phrase;
    } phrases[] = { { 400, "Bad Request" }, { 401, "Unauthorized" }, { 403, "Forbidden" }, { 404, "Not Found" },
        { 405, "Method Not Allowed" }, { 408, "Request Timeout" }, { 413, "Content Too Large" },
        { 421, "Misdirected Request" }, { 500, "Internal Server Error" }, { 503, "Service Unavailable" },
        { 429, "Status" }, { 201, "Status" } };
    for (const auto& c : phrases) {
        HttpResponse r;
        r.status = c.status;
        std::string line = "HTTP/1.1 " + std::to_string(c.status) + " " + c.phrase + "\r\n";
        EXPECT_EQ(FormatHttpResponse(r, true).substr(0, line.size()), line);
    }
}

TEST(HttpRequestHeaders, NamesAreFoundWithoutCase)
{
    HttpRequest request;
    request.headers = { { "Content-Type", "text/plain" }, { "X-Twice", "first" }, { "x-twice", "second" } };
    EXPECT_TRUE(request.HasHeader("content-type"));
    EXPECT_EQ(request.Header("CONTENT-TYPE"), "text/plain");
    EXPECT_EQ(request.Header("x-TWICE"), "first");
    EXPECT_FALSE(request.HasHeader("content"));
    EXPECT_EQ(request.Header("missing"), "");

    HttpHeaders parsed = ParseHttpHeaderLines("Name :  value \t\r\nno colon\r\n\tX: a:b\r\n\r\nAfter: blank\r\n");
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0], std::make_pair(std::string("Name"), std::string("value")));
    EXPECT_EQ(parsed[1], std::make_pair(std::string("X"), std::string("a:b")));
}

TEST_F(ServerTest, KeepAliveServesRequestsInTurnOnOneConnection)
{
    RawClient client(port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send("GET /one HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\nPOST /two HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"));
    std::string first = client.ReadAnswer();
    std::string second = client.ReadAnswer();
    EXPECT_EQ(StatusLineOf(first), "HTTP/1.1 200 OK");
    EXPECT_NE(first.find("\r\nConnection: keep-alive\r\n"), std::string::npos);
    EXPECT_NE(first.find("\r\nContent-Length: 10\r\nX-Extra: 1\r\n"), std::string::npos) << first;
    EXPECT_EQ(BodyOf(first), "GET /one 0");
    EXPECT_EQ(BodyOf(second), "POST /two 3");
    EXPECT_EQ(Last().body, "abc");

    ASSERT_TRUE(client.Send("GET /three HTTP/1.1\r\nConnection: Close\r\n\r\n"));
    std::string third = client.ReadAnswer();
    EXPECT_NE(third.find("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_TRUE(client.ClosedByServer());
}

TEST_F(ServerTest, Http10ClosesEvenWhenAskedToKeepAlive)
{
    RawClient client(port);
    ASSERT_TRUE(client.Send("GET /old HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
    std::string answer = client.ReadAnswer();
    EXPECT_EQ(BodyOf(answer), "GET /old 0");
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_TRUE(client.ClosedByServer());
}

TEST_F(ServerTest, RequestLinesAndHeaders)
{
    // The target is everything between the first and the last space.
    RawClient spaced(port);
    ASSERT_TRUE(spaced.Send("GET /a b?c=d HTTP/1.1\r\nX-Name:  v1 \r\nX-Other:v2\r\n\r\n"));
    EXPECT_EQ(BodyOf(spaced.ReadAnswer()), "GET /a b?c=d 0");
    EXPECT_EQ(Last().Header("x-name"), "v1");
    EXPECT_EQ(Last().Header("X-OTHER"), "v2");

    for (const char* bad : { "GET\r\n\r\n", "GET /only-target\r\n\r\n", "\r\n\r\n" }) {
        RawClient client(port);
        ASSERT_TRUE(client.Send(bad));
        std::string answer = client.ReadAnswer();
        EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 400 Bad Request") << bad;
        EXPECT_NE(answer.find("Content-Type: text/plain"), std::string::npos);
        EXPECT_EQ(BodyOf(answer), "Bad request line");
        EXPECT_TRUE(client.ClosedByServer());
    }
}

TEST_F(ServerTest, AHeadPastTheLimitClosesWithoutAnAnswer)
{
    RawClient client(port);
    ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\nX-Long: " + std::string(70000, 'a')));
    EXPECT_EQ(client.ReadAnswer(), "");
}

TEST_F(ServerTest, ChunkedBodiesWithExtensionsAndTrailers)
{
    RawClient client(port);
    ASSERT_TRUE(client.Send("POST /chunked HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "5;name=value\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n"
                            "GET /next HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(BodyOf(client.ReadAnswer()), "POST /chunked 11");
    EXPECT_EQ(BodyOf(client.ReadAnswer()), "GET /next 0");
    std::lock_guard guard(lock);
    EXPECT_EQ(bodies["/chunked"], "hello world");
}

TEST_F(ServerTest, MalformedBodiesAre400AndNothingAfterThemIsReadAsARequest)
{
    const std::string smuggled = "GET /smuggled HTTP/1.1\r\n\r\n";
    const char* heads[] = {
        "Transfer-Encoding: chunked\r\n\r\nzz\r\n",              // not hexadecimal
        "Transfer-Encoding: chunked\r\n\r\n\r\n",                // empty size line
        "Transfer-Encoding: chunked\r\n\r\n-1\r\n",              // signed
        "Transfer-Encoding: chunked\r\n\r\n5\r\nhelloXX\r\n",    // data longer than its size
        "Content-Length: abc\r\n\r\n",
        "Content-Length: -5\r\n\r\n",
        "Content-Length: 5, 6\r\n\r\n",
        "Content-Length: 3\r\nContent-Length: 4\r\n\r\n",
    };
    for (const char* head : heads) {
        RawClient client(port);
        ASSERT_TRUE(client.Send(std::string("POST /bad HTTP/1.1\r\n") + head + smuggled));
        std::string answer = client.ReadAnswer();
        EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 400 Bad Request") << head;
        EXPECT_EQ(BodyOf(answer), "The body couldn't be read.") << head;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos);
        EXPECT_TRUE(client.ClosedByServer()) << head;
    }
    EXPECT_FALSE(Saw("/smuggled"));
    EXPECT_FALSE(Saw("/bad"));

    // Both a chunked body and a length: the chunks count, and the connection ends after it.
    RawClient both(port);
    ASSERT_TRUE(both.Send("POST /both HTTP/1.1\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "3\r\nabc\r\n0\r\n\r\n" + smuggled));
    std::string answer = both.ReadAnswer();
    EXPECT_EQ(BodyOf(answer), "POST /both 3");
    EXPECT_NE(answer.find("Connection: close"), std::string::npos);
    EXPECT_TRUE(both.ClosedByServer());
    EXPECT_FALSE(Saw("/smuggled"));
}

TEST_F(ServerTest, HeadAnswersGiveTheLengthButNoBody)
{
    // Kept alive, the answers to HEAD requests must end with their heads, or the next answer
    // is read out of step.
    RawClient client(port);
    ASSERT_TRUE(client.Send("HEAD /h HTTP/1.1\r\n\r\nHEAD /throw HTTP/1.1\r\n\r\nGET /next HTTP/1.1\r\n\r\n"));
    std::string head = client.ReadHead();
    EXPECT_EQ(StatusLineOf(head), "HTTP/1.1 200 OK");
    EXPECT_NE(head.find("\r\nContent-Length: 9\r\n"), std::string::npos) << head; // of "HEAD /h 0"
    EXPECT_NE(head.find("\r\nConnection: keep-alive\r\n"), std::string::npos);
    std::string failed = client.ReadHead();
    EXPECT_EQ(StatusLineOf(failed), "HTTP/1.1 500 Internal Server Error");
    EXPECT_NE(failed.find("\r\nContent-Length: 32\r\n"), std::string::npos) << failed;
    std::string next = client.ReadAnswer();
    EXPECT_EQ(StatusLineOf(next), "HTTP/1.1 200 OK");
    EXPECT_EQ(BodyOf(next), "GET /next 0");

    // The answers that end a connection have no body either.
    RawClient bad(port);
    ASSERT_TRUE(bad.Send("HEAD /bad HTTP/1.1\r\nContent-Length: abc\r\n\r\n"));
    EXPECT_EQ(StatusLineOf(bad.ReadHead()), "HTTP/1.1 400 Bad Request");
    EXPECT_TRUE(bad.ClosedByServer());

    // Python's client, which knows that a HEAD answer has no body, over one connection.
    auto run = qm::test::RunPython(R"(
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=float(sys.argv[2]))
for method, target in (("HEAD", "/a"), ("GET", "/b"), ("HEAD", "/c"), ("POST", "/d")):
    c.request(method, target, body=b"xy" if method == "POST" else None)
    r = c.getresponse()
    print(r.status, r.getheader("Content-Length"), r.read().decode())
)",
        { std::to_string(port), std::to_string(qm::test::kWaitLimitSeconds) });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "200 9 \n200 8 GET /b 0\n200 9 \n200 9 POST /d 2\n");
}

TEST_F(ServerTest, HeadsAreReadStrictly)
{
    // Each of these could be read as something else by another reader of the same bytes (a
    // header it sees and this server wouldn't, a body framed otherwise): the answer is an
    // error, the connection ends, and nothing of it reaches the handler.
    using namespace std::string_literals;
    const std::string badHeader = "Bad header line";
    const std::string badBody = "The body couldn't be read.";
    const std::string badLine = "Bad request line";
    const std::string badCoding = "The transfer coding isn't supported.";
    struct Case {
        std::string head; // after "POST /bad HTTP/1.1\r\n" unless it has its own request line
        int status;
        std::string body;
    } cases[] = {
        { "Transfer-Encoding : chunked\r\nContent-Length: 3\r\n\r\n", 400, badHeader },
        { "Content-Length\t: 3\r\n\r\n", 400, badHeader },
        { " Transfer-Encoding: chunked\r\n\r\n", 400, badHeader },
        { "X-A: 1\r\n Transfer-Encoding: chunked\r\n\r\n", 400, badHeader }, // a folded line
        { "X-A: 1\r\n\tchunked\r\n\r\n", 400, badHeader },
        { "Transfer-Encoding\r\n\r\n", 400, badHeader },
        { ": nameless\r\n\r\n", 400, badHeader },
        { "X-(A): 1\r\n\r\n", 400, badHeader },
        { "X-A: a\x01z\r\n\r\n", 400, badHeader },
        { "X-A: a\nTransfer-Encoding: chunked\r\n\r\n", 400, badHeader },
        { "X-A: a\rz\r\n\r\n", 400, badHeader },
        { "X-A: a\0z\r\n\r\n"s, 400, badHeader },
        { "X-A: a\x7fz\r\n\r\n", 400, badHeader },
        { "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 400, badBody },
        { "Transfer-Encoding: chunked\r\ntransfer-encoding: gzip\r\n\r\n", 400, badBody },
        { "Transfer-Encoding: chunked, chunked\r\n\r\n", 400, badBody },
        { "Transfer-Encoding:\r\n\r\n", 400, badBody },
        { "Transfer-Encoding: chunked,\r\n\r\n", 400, badBody },
        { "Transfer-Encoding: gzip, chunked\r\n\r\n", 501, badCoding },
        { "Transfer-Encoding: chunked, gzip\r\n\r\n", 501, badCoding },
        { "Transfer-Encoding: xchunked\r\n\r\n", 501, badCoding },
        { "Transfer-Encoding: chunked-ish\r\n\r\n", 501, badCoding },
        { "Transfer-Encoding: identity\r\nContent-Length: 3\r\n\r\n", 501, badCoding },
        { "GET /a\x01z HTTP/1.1\r\n\r\n", 400, badLine },
        { "GET /a\tz HTTP/1.1\r\n\r\n", 400, badLine },
        { "GET /a\x7fz HTTP/1.1\r\n\r\n", 400, badLine },
        { "GET /a\nz HTTP/1.1\r\n\r\n", 400, badLine },
        { "GET /a\0z HTTP/1.1\r\n\r\n"s, 400, badLine },
        { "GET /a HTTP/1.1\x01\r\n\r\n", 400, badLine },
    };
    const std::string smuggled = "0\r\n\r\nGET /smuggled HTTP/1.1\r\n\r\n";
    for (const auto& c : cases) {
        bool ownLine = c.head.rfind("GET ", 0) == 0;
        RawClient client(port);
        ASSERT_TRUE(client.Send((ownLine ? "" : "POST /bad HTTP/1.1\r\n") + c.head + smuggled));
        std::string answer = client.ReadAnswer();
        std::string status = std::to_string(c.status) + (c.status == 400 ? " Bad Request" : " Not Implemented");
        EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 " + status) << testing::PrintToString(c.head);
        EXPECT_EQ(BodyOf(answer), c.body) << testing::PrintToString(c.head);
        EXPECT_NE(answer.find("Connection: close"), std::string::npos);
        EXPECT_TRUE(client.ClosedByServer()) << testing::PrintToString(c.head);
    }
    EXPECT_FALSE(Saw("/smuggled"));
    EXPECT_FALSE(Saw("/bad"));
    EXPECT_FALSE(Saw("/a"));

    // What the strict reading still takes: any case of "chunked", no blank after the colon,
    // tabs and bytes beyond ASCII in values, and a target with a space in it.
    RawClient fine(port);
    ASSERT_TRUE(fine.Send("POST /fine HTTP/1.1\r\nTRANSFER-ENCODING:Chunked\r\nX-Text: caf\xc3\xa9\tbar\r\n\r\n"
                          "2\r\nok\r\n0\r\n\r\n"));
    EXPECT_EQ(BodyOf(fine.ReadAnswer()), "POST /fine 2");
    EXPECT_EQ(Last().Header("x-text"), "caf\xc3\xa9\tbar");
    ASSERT_TRUE(fine.Send("GET /a b HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(BodyOf(fine.ReadAnswer()), "GET /a b 0");

    // curl, asked to send such headers, writes them as given.
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string json = "Content-Type: application/json";
    struct CurlCase {
        std::vector<std::string> args;
        std::string status;
    } curlCases[] = {
        { { "-H", "X-Spaced : 1", base + "/spaced" }, "400" },
        { { "-H", "Transfer-Encoding: gzip", "-H", json, "--data-binary", "xyz", base + "/gzip" }, "501" },
        { { "-H", "Transfer-Encoding: chunked", "-H", json, "--data-binary", "xyz", base + "/chunked" }, "200" },
    };
    for (const auto& c : curlCases) {
        std::vector<std::string> args = { "-s", "-o", "/dev/null", "-w", "%{http_code}" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string output, error;
        RunProgram("/usr/bin/curl", args, output, error, qm::test::kWaitLimitMs);
        EXPECT_EQ(output, c.status) << c.args[1];
    }
    EXPECT_FALSE(Saw("/spaced"));
    EXPECT_FALSE(Saw("/gzip"));
    EXPECT_TRUE(Saw("/chunked"));
}

TEST_F(ServerTest, BodyLimitOf16MiB)
{
    const size_t limit = 16777216;
    RawClient exact(port);
    ASSERT_TRUE(exact.Send("POST /exact HTTP/1.1\r\nContent-Length: " + std::to_string(limit) + "\r\n\r\n"
        + std::string(limit, 'x')));
    EXPECT_EQ(BodyOf(exact.ReadAnswer()), "POST /exact 16777216");

    // One byte more is refused from the head alone, before any of the body is sent.
    RawClient over(port);
    ASSERT_TRUE(over.Send("POST /over HTTP/1.1\r\nContent-Length: 16777217\r\n\r\n"));
    std::string answer = over.ReadAnswer();
    EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 413 Content Too Large");
    EXPECT_EQ(BodyOf(answer), "The body is too large.");
    EXPECT_TRUE(over.ClosedByServer());

    RawClient huge(port);
    ASSERT_TRUE(huge.Send("POST /huge HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n"));
    EXPECT_EQ(StatusLineOf(huge.ReadAnswer()), "HTTP/1.1 413 Content Too Large");

    // Chunks adding up past the limit, and one chunk size too large for 32 bits.
    RawClient chunks(port);
    ASSERT_TRUE(chunks.Send("POST /chunks HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n800000\r\n"
        + std::string(0x800000, 'a') + "\r\n800000\r\n" + std::string(0x800000, 'b') + "\r\n1\r\n"));
    EXPECT_EQ(StatusLineOf(chunks.ReadAnswer()), "HTTP/1.1 413 Content Too Large");
    RawClient wide(port);
    ASSERT_TRUE(wide.Send("POST /wide HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000001\r\n"));
    EXPECT_EQ(StatusLineOf(wide.ReadAnswer()), "HTTP/1.1 413 Content Too Large");
    EXPECT_FALSE(Saw("/over"));
    EXPECT_FALSE(Saw("/chunks"));
}

TEST_F(ServerTest, ExpectContinueIsAnsweredBeforeTheBody)
{
    RawClient client(port);
    ASSERT_TRUE(client.Send("POST /expect HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 4\r\n\r\n"));
    EXPECT_EQ(client.ReadAnswer(), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(client.Send("body"));
    EXPECT_EQ(BodyOf(client.ReadAnswer()), "POST /expect 4");

    // A body that is too large anyway is refused at once, without inviting it.
    RawClient big(port);
    ASSERT_TRUE(big.Send("POST /big HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 16777217\r\n\r\n"));
    EXPECT_EQ(StatusLineOf(big.ReadAnswer()), "HTTP/1.1 413 Content Too Large");
}

TEST_F(ServerTest, AThrowingHandlerGives500AndTheConnectionGoesOn)
{
    RawClient client(port);
    ASSERT_TRUE(client.Send("GET /throw HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n"));
    std::string answer = client.ReadAnswer();
    EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(BodyOf(answer), "The request couldn't be handled.");
    EXPECT_EQ(answer.find("X-Extra"), std::string::npos);
    EXPECT_EQ(BodyOf(client.ReadAnswer()), "GET /after 0");
}

TEST_F(ServerTest, CurlAsThePeer)
{
    qm::test::TempDir dir;
    std::string big(3 * 1024 * 1024, 'q');
    std::ofstream(dir / "body.bin", std::ios::binary) << big;
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string json = "Content-Type: application/json";
    struct Case {
        std::vector<std::string> args;
        std::string expect;
    } cases[] = {
        { { "-s", base + "/plain" }, "GET /plain 0" },
        // curl would call a body a form's; this server takes no form bodies.
        { { "-s", "-H", "Expect: 100-continue", "-H", json, "--data-binary", "@" + (dir / "body.bin").string(),
              base + "/expect" },
            "POST /expect 3145728" },
        { { "-s", "-H", "Transfer-Encoding: chunked", "-H", json, "--data-binary", "@" + (dir / "body.bin").string(),
              base + "/chunked" },
            "POST /chunked 3145728" },
        { { "-s", "--http1.0", base + "/old" }, "GET /old 0" },
        { { "-s", "-X", "DELETE", base + "/gone" }, "DELETE /gone 0" },
    };
    for (const auto& c : cases) {
        std::string output, error;
        int code = RunProgram("/usr/bin/curl", c.args, output, error, qm::test::kWaitLimitMs);
        EXPECT_EQ(code, 0) << error;
        EXPECT_EQ(output, c.expect);
    }
    {
        std::lock_guard guard(lock);
        EXPECT_TRUE(bodies["/expect"] == big);
        EXPECT_TRUE(bodies["/chunked"] == big);
    }

    // Two addresses in one run go over one kept-alive connection.
    std::string output, error;
    RunProgram("/usr/bin/curl", { "-sv", base + "/a", base + "/b" }, output, error, qm::test::kWaitLimitMs);
    EXPECT_NE(output.find("Re-using existing connection"), std::string::npos) << output;
    EXPECT_NE(output.find("GET /a 0"), std::string::npos);
    EXPECT_NE(output.find("GET /b 0"), std::string::npos);
}

TEST_F(ServerTest, AHeldPortGivesTheSentence)
{
    LocalHttpServer second;
    std::string error;
    EXPECT_FALSE(second.Start(port, [](const HttpRequest&) { return HttpResponse(); }, error));
    EXPECT_EQ(error, "Port " + std::to_string(port) + " is being used by another program: choose another.");
    EXPECT_FALSE(second.running);
    EXPECT_EQ(second.port, 0);
}

TEST_F(ServerTest, StartAgainStopsTheFirstServer)
{
    int firstPort = port;
    {
        RawClient idle(firstPort);
        ASSERT_TRUE(idle.Send("GET /x HTTP/1.1\r\n\r\n"));
        idle.ReadAnswer();
        StartServer(); // the idle connection of the first server must not hold this up
        EXPECT_TRUE(idle.ClosedByServer());
    }
    EXPECT_NE(port, firstPort);
    RawClient old(firstPort);
    EXPECT_FALSE(old.Connected());
    RawClient fresh(port);
    ASSERT_TRUE(fresh.Send("GET /new HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(BodyOf(fresh.ReadAnswer()), "GET /new 0");

    // And the first port can be taken again at once, though its connections were just closed.
    std::string error;
    LocalHttpServer again;
    EXPECT_TRUE(again.Start(firstPort, [](const HttpRequest&) { return HttpResponse(); }, error)) << error;
}

TEST_F(ServerTest, StopWithIdleConnectionsReturnsAtOnce)
{
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(clients.back()->Send("GET /idle HTTP/1.1\r\n\r\n"));
        ASSERT_EQ(BodyOf(clients.back()->ReadAnswer()), "GET /idle 0");
    }
    // Another connection that has sent half a head.
    RawClient half(port);
    ASSERT_TRUE(half.Send("GET /half HTTP/1.1\r\n"));
    auto start = Clock::now();
    server.Stop();
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_FALSE(server.running);
    EXPECT_EQ(server.port, 0);
    EXPECT_EQ(server.state, nullptr);
    for (auto& client : clients)
        EXPECT_TRUE(client->ClosedByServer());
    server.Stop(); // a second Stop does nothing
}

TEST_F(ServerTest, ConnectionsBeyondTheCapAre503AndFinishedThreadsAreReaped)
{
    server.max_connections = 4;
    StartServer();
    // Every place is taken by a request the handler is still working on.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(clients.back()->Send("GET /wait HTTP/1.1\r\n\r\n"));
    }
    ASSERT_TRUE(WaitForHeld(4));
    RawClient extra(port);
    ASSERT_TRUE(extra.Send("GET /extra HTTP/1.1\r\n\r\n"));
    std::string refused = extra.ReadAnswer();
    EXPECT_EQ(StatusLineOf(refused), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(BodyOf(refused), "Too many connections.");
    EXPECT_TRUE(extra.ClosedByServer());
    EXPECT_FALSE(Saw("/extra"));

    // The held requests are answered and one of their connections goes; a new one is served
    // once its thread has ended.
    Release();
    for (auto& client : clients)
        EXPECT_EQ(BodyOf(client->ReadAnswer()), "GET /wait 0");
    clients.pop_back();
    std::string answer;
    for (auto start = Clock::now(); SecondsSince(start) < 10;) {
        RawClient next(port);
        next.Send("GET /next HTTP/1.1\r\n\r\n");
        answer = next.ReadAnswer();
        if (StatusLineOf(answer) == "HTTP/1.1 200 OK")
            break;
    }
    EXPECT_EQ(BodyOf(answer), "GET /next 0");

    // Many short connections in turn leave no pile of ended threads behind.
    clients.clear();
    for (int i = 0; i < 60; ++i) {
        RawClient client(port);
        client.Send("GET /short HTTP/1.1\r\nConnection: close\r\n\r\n");
        client.ReadAnswer();
        EXPECT_TRUE(client.ClosedByServer());
    }
    std::lock_guard guard(server.state->lock);
    EXPECT_LE(server.state->threads.size(), 8u);
}

TEST_F(ServerTest, SlowHeadsAndBodiesAreEndedByTheirOwnDeadlines)
{
    // Each receive may still wait the whole minute; only the deadlines of the head and of the
    // whole request can end a client that sends a byte now and then.
    server.head_timeout_ms = 300;
    server.request_timeout_ms = 600;
    StartServer();
    struct Case {
        const char* target;
        std::string start;
    } cases[] = {
        { "/slow-head", "GET /slow-head HTTP/1.1\r\nX-Slow: " },
        { "/slow-body", "POST /slow-body HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" },
        { "/slow-chunks", "POST /slow-chunks HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n186a0\r\n" },
    };
    for (const auto& c : cases) {
        RawClient client(port);
        ASSERT_TRUE(client.Send(c.start));
        EXPECT_TRUE(client.TrickleUntilTheServerActs('a', std::chrono::milliseconds(20), qm::test::kWaitLimit))
            << c.target;
        std::string answer = client.ReadAnswer();
        EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 408 Request Timeout") << c.target;
        EXPECT_EQ(BodyOf(answer), "The request took too long.");
        EXPECT_TRUE(client.ClosedByServer()) << c.target;
        EXPECT_FALSE(Saw(c.target));
    }

    // A request that comes whole is served on a connection that waited long before it, and
    // the next one after that: the deadlines run from a request's first byte.
    RawClient patient(port);
    ASSERT_TRUE(patient.Send("GET /first HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(BodyOf(patient.ReadAnswer()), "GET /first 0");
    RawClient probe(port); // the deadlines of the connection's first request pass meanwhile
    ASSERT_TRUE(probe.Send("POST /probe HTTP/1.1\r\nContent-Length: 100000\r\n\r\n"));
    EXPECT_TRUE(probe.TrickleUntilTheServerActs('a', std::chrono::milliseconds(20), qm::test::kWaitLimit));
    ASSERT_TRUE(patient.Send("GET /second HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(BodyOf(patient.ReadAnswer()), "GET /second 0");
}

TEST_F(ServerTest, AtTheCapTheConnectionWaitingLongestMakesRoom)
{
    server.max_connections = 4;
    StartServer(); // with the deadlines of a minute
    // Every place is taken by a client that has begun a request and sends nothing more for now.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(slow.back()->Send("GET /slow HTTP/1.1\r\nX-Slow: a"));
    }
    // Each client that comes whole is served at once, in the place of the slow one that has
    // waited longest; the served ones stay connected, so the places stay taken.
    std::vector<std::unique_ptr<RawClient>> served;
    for (int i = 0; i < 4; ++i) {
        served.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(served.back()->Send("GET /normal HTTP/1.1\r\n\r\n"));
        std::string answer = served.back()->ReadAnswer();
        EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 200 OK") << i;
        EXPECT_EQ(BodyOf(answer), "GET /normal 0") << i;
        EXPECT_TRUE(slow[static_cast<size_t>(i)]->ClosedByServer()) << i;
    }
    EXPECT_FALSE(Saw("/slow"));

    // The connections kept alive are what gives way now, the longest idle first (once their
    // threads are back to waiting for a request; until then they are busy with the answer).
    auto allWaiting = [&] {
        std::lock_guard guard(server.state->lock);
        return std::all_of(server.state->connections.begin(), server.state->connections.end(),
            [](const auto& c) { return c.phase == LocalHttpServer::Connection::Phase::Receiving; });
    };
    for (auto start = Clock::now(); !allWaiting() && SecondsSince(start) < 10;)
        std::this_thread::yield();
    RawClient next(port);
    ASSERT_TRUE(next.Send("GET /next HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(BodyOf(next.ReadAnswer()), "GET /next 0");
    EXPECT_TRUE(served[0]->ClosedByServer());
    ASSERT_TRUE(served[1]->Send("GET /still HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(BodyOf(served[1]->ReadAnswer()), "GET /still 0");
}

TEST_F(ServerTest, LargeBodiesDrawOnOneMemoryBudget)
{
    server.body_memory_budget = 4 * 1024 * 1024;
    StartServer();
    const size_t large = 1536 * 1024;
    auto begin = [&](RawClient& client, const std::string& target) {
        client.Send("POST " + target + " HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(large)
            + "\r\n\r\n");
        return StatusLineOf(client.ReadAnswer());
    };
    // Two unfinished large bodies fit in the budget; the others are refused before they are
    // invited, and any more of a body than fits is refused as it comes.
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 6; ++i) {
        held.push_back(std::make_unique<RawClient>(port));
        std::string status = begin(*held.back(), "/large");
        EXPECT_EQ(status, i < 2 ? "HTTP/1.1 100 Continue" : "HTTP/1.1 503 Service Unavailable") << i;
    }
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(held[static_cast<size_t>(i)]->Send(std::string(100000, 'x')));
    struct Case {
        const char* what;
        std::string request;
    } refusedCases[] = {
        { "length", "POST /large HTTP/1.1\r\nContent-Length: " + std::to_string(large) + "\r\n\r\n" },
        { "chunked", "POST /large HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n180000\r\n" + std::string(1000, 'y') },
        { "chunks", "POST /large HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n8000\r\n" + std::string(0x8000, 'z')
                + "\r\n180000\r\n" },
    };
    for (const auto& c : refusedCases) {
        RawClient client(port);
        ASSERT_TRUE(client.Send(c.request));
        std::string answer = client.ReadAnswer();
        EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 503 Service Unavailable") << c.what;
        EXPECT_EQ(BodyOf(answer), "Too many large requests at once: try again.") << c.what;
        EXPECT_TRUE(client.ClosedByServer());
    }

    // An ordinary request is still served meanwhile.
    RawClient normal(port);
    ASSERT_TRUE(normal.Send("POST /normal HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'n')));
    EXPECT_EQ(BodyOf(normal.ReadAnswer()), "POST /normal 5000");
    EXPECT_FALSE(Saw("/large"));

    // A held body that is finished is served, and what it held is given back.
    ASSERT_TRUE(held[0]->Send(std::string(large - 100000, 'x')));
    EXPECT_EQ(BodyOf(held[0]->ReadAnswer()), "POST /large " + std::to_string(large));
    held[0].reset();
    std::string status;
    for (auto start = Clock::now(); SecondsSince(start) < 10;) {
        RawClient again(port);
        status = begin(again, "/again");
        if (status == "HTTP/1.1 100 Continue")
            break;
    }
    EXPECT_EQ(status, "HTTP/1.1 100 Continue");
}

TEST_F(ServerTest, ManyClientsAtOnce)
{
    std::atomic<int> good = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            RawClient client(port);
            for (int i = 0; i < 25; ++i) {
                std::string target = "/c" + std::to_string(t) + "-" + std::to_string(i);
                client.Send("POST " + target + " HTTP/1.1\r\nContent-Length: 2\r\n\r\nok");
                if (BodyOf(client.ReadAnswer()) == "POST " + target + " 2")
                    ++good;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(good, 200);
}

TEST_F(ServerTest, OnlyThisComputersNamesAndNoWebPagesReachTheHandler)
{
    // Python's client sends each request on a connection of its own, with exactly the Host
    // and other headers given; the answer's status and body are printed for each.
    const std::string P = std::to_string(port);
    struct Case {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        int status;
    } cases[] = {
        { "GET", "/ipv4", { { "Host", "127.0.0.1:" + P } }, "", 200 },
        { "GET", "/name", { { "Host", "LocalHost:" + P } }, "", 200 },
        { "GET", "/ipv6", { { "Host", "[::1]:" + P } }, "", 200 },
        { "GET", "/no-host", {}, "", 200 },
        { "POST", "/json", { { "Host", "localhost:" + P }, { "Content-Type", "application/json" } }, "{}", 200 },
        { "GET", "/typed", { { "Host", "localhost:" + P }, { "Sec-Fetch-Site", "none" } }, "", 200 },
        // Another computer's name, or one made to point here (DNS rebinding), another port.
        { "GET", "/foreign", { { "Host", "evil.example" } }, "", 421 },
        { "GET", "/rebound", { { "Host", "evil.example:" + P } }, "", 421 },
        { "GET", "/sub", { { "Host", "localhost.evil.example:" + P } }, "", 421 },
        { "GET", "/port", { { "Host", "127.0.0.1:" + std::to_string(port + 1) } }, "", 421 },
        { "GET", "/bare", { { "Host", "127.0.0.1" } }, "", 421 },
        { "GET", "/two", { { "Host", "127.0.0.1:" + P }, { "Host", "evil.example" } }, "", 421 },
        { "POST", "/rebound-post", { { "Host", "evil.example:" + P }, { "Content-Type", "application/json" } }, "{}", 421 },
        // Sent by a page: an Origin (even this server's own), a preflight, a page's own kind
        // of body, a request the browser marks as a page's.
        { "POST", "/page", { { "Host", "127.0.0.1:" + P }, { "Origin", "https://evil.example" },
                               { "Content-Type", "application/json" } }, "{}", 403 },
        { "GET", "/own-origin", { { "Host", "127.0.0.1:" + P }, { "Origin", "http://127.0.0.1:" + P } }, "", 403 },
        { "GET", "/null-origin", { { "Host", "127.0.0.1:" + P }, { "Origin", "null" } }, "", 403 },
        { "OPTIONS", "/preflight", { { "Host", "127.0.0.1:" + P }, { "Origin", "https://evil.example" },
                                       { "Access-Control-Request-Method", "POST" },
                                       { "Access-Control-Request-Headers", "content-type" } }, "", 403 },
        { "POST", "/plain", { { "Host", "127.0.0.1:" + P }, { "Content-Type", "text/plain;charset=UTF-8" } }, "{}", 403 },
        { "POST", "/form", { { "Host", "127.0.0.1:" + P }, { "Content-Type", "application/x-www-form-urlencoded" } }, "a=1", 403 },
        { "POST", "/multipart", { { "Host", "127.0.0.1:" + P }, { "Content-Type", " Multipart/Form-Data; boundary=x" } }, "--x--", 403 },
        { "GET", "/img", { { "Host", "127.0.0.1:" + P }, { "Sec-Fetch-Site", "cross-site" } }, "", 403 },
    };
    json::Value list = json::Value::MakeArray();
    for (const Case& c : cases) {
        json::Value headers = json::Value::MakeArray();
        for (const auto& [name, value] : c.headers)
            headers.Append(json::Value::MakeArray().Append(json::Value::MakeString(name)).Append(json::Value::MakeString(value)));
        list.Append(json::Value::MakeArray()
                        .Append(json::Value::MakeString(c.method))
                        .Append(json::Value::MakeString(c.target))
                        .Append(std::move(headers))
                        .Append(json::Value::MakeString(c.body)));
    }
    auto run = qm::test::RunPython(R"(
import http.client, json, sys
for method, target, headers, body in json.loads(sys.stdin.read()):
    c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=float(sys.argv[2]))
    c.putrequest(method, target, skip_host=True, skip_accept_encoding=True)
    for name, value in headers:
        c.putheader(name, value)
    data = body.encode()
    if data or method == "POST":
        c.putheader("Content-Length", str(len(data)))
    c.endheaders(data or None)
    r = c.getresponse()
    print(r.status, r.read().decode())
    c.close()
)",
        { P, std::to_string(qm::test::kWaitLimitSeconds) }, json::Value::Dump(list));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = run.output.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(run.output.substr(at, end - at));
    ASSERT_EQ(lines.size(), std::size(cases)) << run.output;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Case& c = cases[i];
        std::string expected = std::to_string(c.status) + " ";
        if (c.status == 200)
            expected += c.method + " " + c.target + " " + std::to_string(c.body.size());
        else
            expected += c.status == 421 ? "The request wasn't addressed to this computer." : "Requests from web pages aren't accepted.";
        EXPECT_EQ(lines[i], expected) << c.target;
        EXPECT_EQ(Saw(c.target), c.status == 200) << c.target;
    }
}

TEST(LocalHttpServerOrigins, OnlyTheOriginsAllowedArePassed)
{
    LocalHttpServer server;
    server.allowed_origins = { "https://app.example" };
    std::string error;
    ASSERT_TRUE(server.Start(0, [](const HttpRequest&) { return HttpResponse(); }, error)) << error;
    const std::string P = std::to_string(server.port.load());
    auto run = qm::test::RunPython(R"(
import http.client, sys
for origin in ("https://app.example", "https://APP.example", "https://app.example.evil", "null"):
    c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=float(sys.argv[2]))
    c.request("POST", "/", body=b"{}", headers={"Origin": origin, "Content-Type": "application/json"})
    print(c.getresponse().status, end=" ")
    c.close()
)",
        { P, std::to_string(qm::test::kWaitLimitSeconds) });
    EXPECT_EQ(run.output, "200 403 403 403 ") << run.output;
}

TEST_F(ServerTest, PostToLocalServer)
{
    HttpHeaders extra = { { "Authorization", "Bearer token" } };
    int status = 0;
    std::string reply, error;
    ASSERT_TRUE(PostToLocalServer(port, "/mcp", extra, "{\"jsonrpc\":\"2.0\"}", status, reply, error)) << error;
    EXPECT_EQ(status, 200);
    EXPECT_EQ(reply, "POST /mcp 17");
    EXPECT_EQ(Last().Header("Host"), "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(Last().Header("Content-Type"), "application/json");
    EXPECT_EQ(Last().Header("Accept"), "application/json, text/event-stream");
    EXPECT_EQ(Last().Header("Connection"), "close");
    EXPECT_EQ(Last().Header("Authorization"), "Bearer token");
    EXPECT_EQ(Last().body, "{\"jsonrpc\":\"2.0\"}");

    ASSERT_TRUE(PostToLocalServer(port, "/throw", {}, "{}", status, reply, error));
    EXPECT_EQ(status, 500);
    EXPECT_EQ(reply, "The request couldn't be handled.");

    int closedPort = port;
    server.Stop();
    error.clear();
    EXPECT_FALSE(PostToLocalServer(closedPort, "/mcp", {}, "{}", status, reply, error));
    EXPECT_EQ(error, "Nothing is listening on port " + std::to_string(closedPort) + ".");
    EXPECT_EQ(status, 0);
}

TEST(PostToLocalServerAnswers, ChunkedAndUnreadableBodies)
{
    // A peer of the test's own that answers each connection with the next canned reply.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    const std::vector<std::string> replies = {
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
        "HTTP/1.1 202 Accepted\r\nConnection: close\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",
        "",
    };
    std::thread peer([&] {
        for (const auto& reply : replies) {
            int s = accept(listener, nullptr, nullptr);
            HttpConnection connection;
            connection.socket = s;
            std::string head, body;
            connection.ReadHead(head);
            connection.ReadBody(ParseHttpHeaderLines(head.substr(head.find("\r\n") + 2)), body);
            connection.Send(reply);
            shutdown(s, SHUT_RDWR);
            close(s);
        }
    });
    int status = 0;
    std::string reply, error;
    EXPECT_TRUE(PostToLocalServer(port, "/", {}, "{}", status, reply, error));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(reply, "abcde");
    EXPECT_TRUE(PostToLocalServer(port, "/", {}, "{}", status, reply, error));
    EXPECT_EQ(status, 202);
    EXPECT_EQ(reply, "");
    EXPECT_FALSE(PostToLocalServer(port, "/", {}, "{}", status, reply, error));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(error, "The answer couldn't be read.");
    EXPECT_FALSE(PostToLocalServer(port, "/", {}, "{}", status, reply, error));
    EXPECT_EQ(error, "No answer came back.");
    peer.join();
    close(listener);
}

}
