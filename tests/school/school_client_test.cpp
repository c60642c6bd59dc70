// The school-server client against the stand-in school server: the queue and its worker,
// delivery on the caller's thread, stopping, and the exchange's attempts over two hosts.

#include "school/school_client.h"

#include "school/request_fields.h"
#include "support/school_server.h"
#include "support/wake_host.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace qm::legacy;
using qm::test::SchoolServer;
using qm::test::WakeHost;
using Clock = std::chrono::steady_clock;

namespace {

std::string TeacherBody()
{
    Credentials teacher { qm::test::kStandInSchool, qm::test::kStandInTeacher.login, qm::test::kStandInTeacher.password };
    return MakeRequest(teacher).Body();
}

// Every test gets its own server and wake host, as googletest makes a new fixture for each. A
// Client is a local of the test body, so it is destroyed before these members, and its worker
// never outlives the host it wakes or the server it talks to.
class SchoolClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure here makes googletest skip the test body, so no test runs against a
        // server that didn't start.
        ASSERT_TRUE(server.Start(false, error)) << error;
    }

    ClientSettings TwoHosts() const
    {
        ClientSettings settings;
        settings.host = server.HostPort("127.0.0.1");
        settings.secondHost = server.HostPort("127.0.0.2");
        settings.useSsl = false; // loopback
        // Exchanges that use up their attempts pause on the way; a millisecond keeps those cases
        // quick. The test that needs a long pause sets its own.
        settings.retryPauseMs = 1;
        // Long enough that a slow machine isn't taken for a silent server. The time-out test
        // lowers it.
        settings.timeoutMs = qm::test::kWaitLimitMs;
        return settings;
    }

    // Sends one request and waits for its reply.
    Reply RunOne(Client& client, const std::string& name, bool fewerAttempts, std::string* address = nullptr)
    {
        Reply result;
        bool delivered = false;
        // The host counts wakes over its whole life, and several requests or clients in one test
        // share it. The count has to be read before Send: read afterwards, it could already
        // include this request's wake, and the wait would then be for one that never comes.
        int before = host.Wakes();
        client.Send(name, TeacherBody(), fewerAttempts, [&](const Reply& reply) {
            result = reply;
            delivered = true;
        });
        // EXPECT and not ASSERT, because the fatal macros return without a value and don't compile
        // in a function that returns a Reply.
        EXPECT_TRUE(host.WaitForWakes(before + 1));
        client.Deliver();
        EXPECT_TRUE(delivered);
        // LastAddress gives host and port, to be compared with HostPort, while the server's log
        // gives the bare address.
        if (address)
            *address = client.LastAddress();
        return result;
    }

    // The addresses the server's log says each request came in on.
    std::vector<std::string> Hosts() const
    {
        std::vector<std::string> hosts;
        for (const auto& entry : server.Log().items)
            hosts.push_back(entry.Get("host").Text());
        return hosts;
    }

    bool WaitForLogged(size_t count) const { return server.WaitForLogged(count); }

    SchoolServer server;
    WakeHost host;
};

using HostList = std::vector<std::string>;
// Written as the log's host field has them, without a port. Wrap them in server.HostPort for
// settings or to compare with LastAddress.
const std::string kFirst = "127.0.0.1";
const std::string kSecond = "127.0.0.2";

}

// Follows two requests through the three places a callback could run: inside Send, on the worker,
// and in Deliver. The list of calls must stay empty through the first two and fill in sending
// order in the third.
TEST_F(SchoolClientTest, RepliesComeInOrderAndOnlyInDeliver)
{
    Client client;
    client.Configure(TwoHosts());
    ASSERT_TRUE(client.StartWorker(&host));
    std::vector<std::string> calls;
    // to_string turns the bool into 1 or 0, so a successful reply is recorded as "details 1".
    client.Send("getdetails", TeacherBody(), false, [&](const Reply& reply) { calls.push_back("details " + std::to_string(reply.ok)); });
    client.Send("getusers", TeacherBody(), false, [&](const Reply& reply) { calls.push_back("users " + std::to_string(reply.ok)); });
    EXPECT_EQ(client.PendingCount(), 2);
    EXPECT_TRUE(calls.empty()) << "a callback ran inside Send";

    // Two wakes mean that both replies are in, so an empty list after this shows they are being
    // held for Deliver and aren't just late.
    ASSERT_TRUE(host.WaitForWakes(2));
    EXPECT_TRUE(calls.empty()) << "a callback ran on the worker";
    // A request counts as pending until its callback has been dealt with, not until its reply
    // arrives: still 2 here, and 0 only after Deliver.
    EXPECT_EQ(client.PendingCount(), 2);
    client.Deliver();
    EXPECT_EQ(calls, (std::vector<std::string> { "details 1", "users 1" }));
    EXPECT_EQ(client.PendingCount(), 0);

    qm::json::Value log = server.Log();
    // Fatal, since the lines below index into the log.
    ASSERT_EQ(log.items.size(), 2u);
    EXPECT_EQ(log.items[0].Get("name").Text(), "getdetails");
    EXPECT_EQ(log.items[1].Get("name").Text(), "getusers");
    EXPECT_EQ(log.items[0].Get("content_type").Text(), "application/json; charset=UTF-8");
    EXPECT_EQ(log.items[0].Get("accepted").Text(), "true");
    EXPECT_EQ(client.LastAddress(), server.HostPort(kFirst));
}

TEST_F(SchoolClientTest, TheReplyCarriesTheServersData)
{
    Client client;
    client.Configure(TwoHosts());
    ASSERT_TRUE(client.StartWorker(&host));
    Reply reply = RunOne(client, "getforms", false);
    EXPECT_TRUE(reply.ok);
    EXPECT_FALSE(reply.noAnswer);
    EXPECT_EQ(reply.error, "");
    ASSERT_EQ(reply.data.Get("forms").kind, qm::json::KindArray);
    EXPECT_EQ(reply.data.Get("forms").items.at(0).Get("name").Text(), "Class 3");
    // The raw text is parsed afresh and both values are dumped the same way, so the comparison is
    // of the data and not of the spacing in the server's text.
    qm::json::Value parsed;
    ASSERT_TRUE(qm::json::Parse(reply.raw, parsed));
    EXPECT_EQ(qm::json::Value::Dump(parsed), qm::json::Value::Dump(reply.data));
}

// Work given with a request runs on the worker, on the reply as it came, and is done by the
// time the host is woken: the callback on the UI thread finds its result.
TEST_F(SchoolClientTest, WorkOnAReplyRunsOnTheWorkerBeforeItsCallback)
{
    Client client;
    client.Configure(TwoHosts());
    ASSERT_TRUE(client.StartWorker(&host));
    const std::thread::id ui = std::this_thread::get_id();
    // A default id stands for no thread. If the work never ran, the id would still differ from the
    // UI thread's, so the check against the default id below is the one that proves it ran.
    std::thread::id worker;
    std::size_t forms = 0;
    bool delivered = false;
    client.Send("getforms", TeacherBody(), false,
        [&](const Reply& reply) {
            // This and the form count are written on the worker without a lock. The test reads
            // them only after WaitForWakes, by which time the work is done.
            worker = std::this_thread::get_id();
            forms = reply.data.Get("forms").items.size();
        },
        [&](const Reply& reply) {
            EXPECT_EQ(std::this_thread::get_id(), ui);
            EXPECT_GT(forms, 0u);
            delivered = reply.ok;
        });
    ASSERT_TRUE(host.WaitForWakes(1));
    // The wake announces the reply but doesn't run the callback; that still needs Deliver.
    EXPECT_FALSE(delivered);
    EXPECT_NE(worker, ui);
    EXPECT_NE(worker, std::thread::id {});
    client.Deliver();
    EXPECT_TRUE(delivered);
}

// A body the caller says it holds already is taken as it stands: not parsed, not checked again,
// and its text handed to the work on the worker, which may keep it. Any other body (the
// server's refusal included) goes through the reply check as before.
TEST_F(SchoolClientTest, AKnownBodyIsTakenUnreadAndAnyOtherIsChecked)
{
    Client client;
    client.Configure(TwoHosts());
    ASSERT_TRUE(client.StartWorker(&host));
    std::string served; // the body as the server sent it, learnt from a first request
    {
        Reply first = RunOne(client, "getforms", false);
        // Fatal, because every case below compares against this text.
        ASSERT_TRUE(first.ok);
        served = first.raw;
    }
    // The first two flags set up the case; the last three are what the delivered reply must show.
    struct Case {
        const char* what;
        bool sameText;     // `known` recognises the body
        bool wrongPassword;
        bool ok, known, parsed;
    };
    // In the first row the body equals the served text, so it is marked known and its data stays
    // unparsed. In the second the same body is disowned, so it is parsed and known is false. In
    // the third the wrong password brings a refusal, which is parsed too but isn't ok.
    const Case cases[] = {
        { "the text held", true, false, true, true, false },
        { "a text not held", false, false, true, false, true },
        { "a refusal", false, true, false, false, true },
    };
    for (const Case& c : cases) {
        std::string asked;
        std::string taken;
        Reply delivered;
        Credentials teacher { qm::test::kStandInSchool, qm::test::kStandInTeacher.login,
            c.wrongPassword ? std::string("wrong") : std::string(qm::test::kStandInTeacher.password) };
        const int before = host.Wakes();
        // This form of Send takes three functions, used in order: one that says whether the body
        // is already held, the work on the worker, and the callback in Deliver. The work gets a
        // Reply it may change, so what it moves out is missing from the delivery.
        client.Send(
            "getforms", MakeRequest(teacher).Body(), false,
            [&](std::string_view body) {
                // Copied, because a string_view doesn't own its text and the comparison with the
                // taken text comes after the delivery.
                asked = std::string(body);
                return c.sameText && body == served;
            },
            [&](Reply& reply) { taken = std::move(reply.raw); },
            [&](const Reply& reply) { delivered = reply; });
        ASSERT_TRUE(host.WaitForWakes(before + 1)) << c.what;
        client.Deliver();
        // The question is put for every body, the refusal included.
        EXPECT_FALSE(asked.empty()) << c.what;
        EXPECT_EQ(delivered.ok, c.ok) << c.what;
        EXPECT_EQ(delivered.known, c.known) << c.what;
        // A value of object kind is the sign that the body was parsed; a known body leaves the
        // data without one.
        EXPECT_EQ(delivered.data.kind == qm::json::KindObject, c.parsed) << c.what;
        // The work took the text: the delivery carries none of it.
        EXPECT_EQ(taken, asked) << c.what;
        EXPECT_TRUE(delivered.raw.empty()) << c.what;
    }
}

// A callback may call Send while Deliver is running. The new request joins the queue, but its
// reply waits for another Deliver, so a callback that always sends again can't keep one frame busy
// for ever.
TEST_F(SchoolClientTest, ACallbackThatSendsIsDeliveredInALaterFrame)
{
    Client client;
    client.Configure(TwoHosts());
    ASSERT_TRUE(client.StartWorker(&host));
    std::vector<std::string> calls;
    client.Send("getdetails", TeacherBody(), false, [&](const Reply&) {
        calls.push_back("details");
        client.Send("getusers", TeacherBody(), false, [&](const Reply&) { calls.push_back("users"); });
    });
    ASSERT_TRUE(host.WaitForWakes(1));
    client.Deliver();
    EXPECT_EQ(calls, (std::vector<std::string> { "details" }));
    // The first request has been counted off and the one sent from its callback counted in.
    EXPECT_EQ(client.PendingCount(), 1);
    // The number is the total since the host was made, so 2 means one wake more than before.
    ASSERT_TRUE(host.WaitForWakes(2));
    client.Deliver();
    EXPECT_EQ(calls, (std::vector<std::string> { "details", "users" }));
    EXPECT_EQ(client.PendingCount(), 0);
}

TEST_F(SchoolClientTest, AnEmptyCallbackIsCountedAndDropped)
{
    Client client;
    client.Configure(TwoHosts());
    ASSERT_TRUE(client.StartWorker(&host));
    // Calling an empty std::function throws, so Deliver has to pass over it and still take the
    // request off the count.
    client.Send("getdetails", TeacherBody(), false, {});
    ASSERT_TRUE(host.WaitForWakes(1));
    EXPECT_EQ(client.PendingCount(), 1);
    client.Deliver();
    EXPECT_EQ(client.PendingCount(), 0);
    // The request itself was carried out: only the callback was missing.
    EXPECT_EQ(client.LastAddress(), server.HostPort(kFirst));
}

TEST_F(SchoolClientTest, StopEndsARequestOnTheWireAtOnce)
{
    // The server would answer after a minute; Stop doesn't wait for it.
    ASSERT_TRUE(server.Script(R"([{"request":"getdetails","delay_ms":60000}])"));
    Client client;
    client.Configure(TwoHosts());
    ASSERT_TRUE(client.StartWorker(&host));
    bool called = false;
    client.Send("getdetails", TeacherBody(), false, [&](const Reply&) { called = true; });
    client.Send("getusers", TeacherBody(), false, [&](const Reply&) { called = true; });
    // Stop must find the first request already at the server. Without this wait it might find both
    // still in the queue, and the test would prove nothing about a request on the wire.
    ASSERT_TRUE(WaitForLogged(1));

    auto start = Clock::now();
    client.Stop();
    // Well below the server's minute, yet loose enough for a busy machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(client.WorkerRunning());
    EXPECT_EQ(client.PendingCount(), 0);
    // Stop discards the callbacks too, so a later Deliver has nothing to call.
    client.Deliver();
    EXPECT_FALSE(called);
    // The queued request was never sent.
    EXPECT_EQ(server.Log().items.size(), 1u);
}

TEST_F(SchoolClientTest, StopEndsAPauseBetweenAttemptsAtOnce)
{
    ClientSettings settings = TwoHosts();
    // With a pause this long a third attempt can't slip in before Stop, so the log must end at two
    // entries.
    settings.retryPauseMs = 60000;
    ASSERT_TRUE(server.Script(R"([{"request":"getdetails","drop":true,"times":0}])"));
    Client client;
    client.Configure(settings);
    ASSERT_TRUE(client.StartWorker(&host));
    bool called = false;
    client.Send("getdetails", TeacherBody(), false, [&](const Reply&) { called = true; });
    // Two attempts at once, then a minute's pause before the third.
    ASSERT_TRUE(WaitForLogged(2));
    auto start = Clock::now();
    client.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    client.Deliver();
    EXPECT_FALSE(called);
    EXPECT_EQ(server.Log().items.size(), 2u);
}

TEST_F(SchoolClientTest, StopWithAnIdleWorkerAndAFreshStartAfterIt)
{
    Client client;
    client.Configure(TwoHosts());
    ASSERT_TRUE(client.StartWorker(&host));
    client.Stop();
    EXPECT_FALSE(client.WorkerRunning());

    // Sent between the stop and the next start: it waits, then goes.
    std::vector<std::string> calls;
    // On failure the error text is recorded, so a mismatch shows the reason.
    client.Send("getdetails", TeacherBody(), false, [&](const Reply& reply) { calls.push_back(reply.ok ? "ok" : reply.error); });
    EXPECT_EQ(client.PendingCount(), 1);
    // With no worker running, Send only queues.
    EXPECT_TRUE(server.Log().items.empty());
    ASSERT_TRUE(client.StartWorker(&host));
    ASSERT_TRUE(host.WaitForWakes(1));
    client.Deliver();
    EXPECT_EQ(calls, (std::vector<std::string> { "ok" }));
}

// Deliver must cope with Stop being called from inside one of its callbacks, and must not go on
// with the replies it had ready.
TEST_F(SchoolClientTest, RepliesNotYetDeliveredAreDroppedByAStopInACallback)
{
    Client client;
    client.Configure(TwoHosts());
    ASSERT_TRUE(client.StartWorker(&host));
    std::vector<std::string> calls;
    client.Send("getdetails", TeacherBody(), false, [&](const Reply&) {
        calls.push_back("details");
        client.Stop(); // a sign-out from a reply
    });
    client.Send("getusers", TeacherBody(), false, [&](const Reply&) { calls.push_back("users"); });
    // Both replies have to be in before Deliver. With one wake, the second callback might be
    // absent only because its reply was late.
    ASSERT_TRUE(host.WaitForWakes(2));
    client.Deliver();
    EXPECT_EQ(calls, (std::vector<std::string> { "details" }));
    EXPECT_EQ(client.PendingCount(), 0);
}

TEST_F(SchoolClientTest, NewSettingsApplyToTheNextRequest)
{
    Client client;
    ClientSettings settings = TwoHosts();
    client.Configure(settings);
    ASSERT_TRUE(client.StartWorker(&host));
    std::string address;
    EXPECT_TRUE(RunOne(client, "getdetails", false, &address).ok);
    EXPECT_EQ(address, server.HostPort(kFirst));
    settings.host = server.HostPort(kSecond);
    // With no second host, an answer from the new address can only come from the new settings and
    // not from a fallback.
    settings.secondHost.clear();
    client.Configure(settings);
    EXPECT_TRUE(RunOne(client, "getdetails", false, &address).ok);
    EXPECT_EQ(address, server.HostPort(kSecond));
    EXPECT_EQ(Hosts(), (HostList { kFirst, kSecond }));
}

// One case of the exchange: what the server is told to do, the request's flag, and what the
// client must do about it.
struct ExchangeCase {
    const char* name;
    const char* rules;
    // With this flag an exchange gets two attempts instead of four when nothing answers, and an
    // unusable answer, such as a 500, ends it at once.
    bool fewerAttempts;
    HostList hosts;    // the addresses of the attempts, in order
    bool ok;
    // Goes by the last attempt: three dropped connections followed by a 503 count as answered.
    bool noAnswer;
    std::string error; // "" for ok
    bool answeredBySecond = false; // the reply's address is the second host (else the first,
                                   // or none when nothing usable answered)
};

// Attempts go first, second, first, second, and end early on usable data or a refusal. Each row
// scripts the server, then checks the addresses tried and the reply that comes out.
TEST_F(SchoolClientTest, AttemptsAlternateOverTheTwoHosts)
{
    const std::string lost = "The connection to the school server was lost.";
    const std::string unreadable = "The school server's reply couldn't be read.";
    // A rule without "times" serves one request, "times":3 serves three, and 0 has no limit. In
    // "500, silence, then an answer" the first host uses up the 500, the second uses up the drop,
    // and the third attempt, back at the first host, meets no rule and gets data: three addresses,
    // and ok.
    const ExchangeCase cases[] = {
        { "answered at once", "[]", false, { kFirst }, true, false, "" },
        { "first host silent", R"([{"host":"127.0.0.1","drop":true,"times":0}])", false, { kFirst, kSecond }, true, false,
            "", true },
        { "no answer anywhere", R"([{"drop":true,"times":0}])", false, { kFirst, kSecond, kFirst, kSecond }, false, true,
            lost },
        { "no answer, fewer attempts", R"([{"drop":true,"times":0}])", true, { kFirst, kSecond }, false, true, lost },
        { "500 everywhere", R"([{"status":500,"times":0}])", false, { kFirst, kSecond, kFirst, kSecond }, false, false,
            "The server answered 500." },
        { "500 ends a write", R"([{"status":500,"times":0}])", true, { kFirst }, false, false, "The server answered 500." },
        { "500, silence, then an answer", R"([{"status":500},{"drop":true}])", false, { kFirst, kSecond, kFirst }, true,
            false, "" },
        { "no answer, then 503 last", R"([{"drop":true,"times":3},{"status":503}])", false,
            { kFirst, kSecond, kFirst, kSecond }, false, false, "The server answered 503." },
        { "a bare true", R"([{"body":"true","times":0}])", false, { kFirst, kSecond, kFirst, kSecond }, false, false,
            unreadable },
        { "a bare true ends a write", R"([{"body":"true","times":0}])", true, { kFirst }, false, false, unreadable },
        { "an empty body", R"([{"body":"","times":0}])", false, { kFirst, kSecond, kFirst, kSecond }, false, false,
            "No reply from the school server." },
        { "an HTML page", R"([{"html":true,"times":0}])", false, { kFirst, kSecond, kFirst, kSecond }, false, false,
            "The school server sent an error page instead of data. Please try again in a moment." },
        { "the error banner, then data", R"([{"banner":true}])", false, { kFirst, kSecond }, true, false, "", true },
        { "a refusal is the answer", R"([{"error":"That report set is closed."}])", false, { kFirst }, false, false,
            "That report set is closed." },
        { "a refusal from the second host", R"([{"host":"127.0.0.1","drop":true},{"error":"No."}])", false,
            { kFirst, kSecond }, false, false, "No.", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the log, so that Hosts() lists this case's attempts alone.
        ASSERT_TRUE(server.Reset());
        ASSERT_TRUE(server.Script(c.rules));
        // A new client for each case, because a client remembers which host answered last. Kept
        // on, it would start the case after "first host silent" at the second host.
        Client client;
        client.Configure(TwoHosts());
        ASSERT_TRUE(client.StartWorker(&host));
        std::string address;
        Reply reply = RunOne(client, "getdetails", c.fewerAttempts, &address);
        EXPECT_EQ(Hosts(), c.hosts);
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_EQ(reply.noAnswer, c.noAnswer);
        EXPECT_EQ(reply.error, c.error);
        // A refusal counts as answered, though ok is false, and its object is kept in the data.
        // The refusals are recognised by their texts, so a new refusal row needs its text added
        // here.
        bool answered = c.ok || c.error == "That report set is closed." || c.error == "No.";
        EXPECT_EQ(reply.data.kind == qm::json::KindObject, answered);
        if (answered) {
            EXPECT_EQ(address, server.HostPort(c.answeredBySecond ? kSecond : kFirst));
        }
    }
}

// Five log entries come from four requests: the first request is dropped by the first host and
// answered by the second, and the other three go straight to the second.
TEST_F(SchoolClientTest, TheHostThatAnsweredIsTriedFirstNextTime)
{
    Client client;
    client.Configure(TwoHosts());
    ASSERT_TRUE(client.StartWorker(&host));
    ASSERT_TRUE(server.Script(R"([{"host":"127.0.0.1","drop":true}])"));
    EXPECT_TRUE(RunOne(client, "getdetails", false).ok);
    EXPECT_TRUE(RunOne(client, "getusers", false).ok);
    // A refusal is an answer too: the host that refused stays the first.
    ASSERT_TRUE(server.Script(R"([{"host":"127.0.0.2","error":"Busy."}])"));
    EXPECT_EQ(RunOne(client, "getforms", false).error, "Busy.");
    EXPECT_TRUE(RunOne(client, "getforms", false).ok);
    EXPECT_EQ(Hosts(), (HostList { kFirst, kSecond, kSecond, kSecond, kSecond }));
}

TEST_F(SchoolClientTest, WithOneHostEveryAttemptGoesToIt)
{
    ClientSettings settings = TwoHosts();
    settings.secondHost.clear();
    // Three drops leave the fourth and last attempt to be answered, so the reply is ok only if all
    // four are made.
    ASSERT_TRUE(server.Script(R"([{"drop":true,"times":3}])"));
    Client client;
    client.Configure(settings);
    ASSERT_TRUE(client.StartWorker(&host));
    EXPECT_TRUE(RunOne(client, "getdetails", false).ok);
    EXPECT_EQ(Hosts(), (HostList { kFirst, kFirst, kFirst, kFirst }));
}

TEST_F(SchoolClientTest, AnOverrideAddressIsUsedAndTheHostNamed)
{
    ClientSettings settings = TwoHosts();
    settings.host = "school.slatewise.example";
    settings.secondHost.clear();
    // The prefix checks that a path in the override is kept: the request's own "/live/getdetails"
    // is added after it.
    settings.overrideAddress = server.BaseAddress(kSecond) + "/prefix";
    Client client;
    client.Configure(settings);
    ASSERT_TRUE(client.StartWorker(&host));
    std::string address;
    EXPECT_TRUE(RunOne(client, "getdetails", false, &address).ok);
    qm::json::Value log = server.Log();
    ASSERT_EQ(log.items.size(), 1u);
    EXPECT_EQ(log.items[0].Get("path").Text(), "/prefix/live/getdetails");
    EXPECT_EQ(log.items[0].Get("host").Text(), kSecond);
    // The server that answered is named, not the settings' host that the override replaced.
    EXPECT_EQ(address, server.HostPort(kSecond));
}

// Without SSL the client may talk only to this machine. The rule is applied to the address really
// used, so an override decides the matter whatever the host setting says.
TEST_F(SchoolClientTest, PlainHttpOnlyToLoopback)
{
    struct Case {
        const char* host;
        const char* overrideAddress;
        bool refused;
    };
    const std::string port = std::to_string(server.HttpPort());
    // Named strings, because the table keeps only the pointers from c_str() and these must outlive
    // it.
    const std::string local = "localhost:" + port;
    const std::string second = "127.0.0.2:" + port;
    const std::string overrideLocal = "http://127.0.0.1:" + port + "/x";
    const Case cases[] = {
        { "school.slatewise.example", "", true },
        { "192.0.2.7", "", true },
        { "128.0.0.1", "", true },
        { "127.0.0.1.example", "", true },
        { "localhost.example", "", true },
        { "x", "HTTP://school.slatewise.example", true },
        { "x", "http://user@school.slatewise.example:80/p", true },
        { local.c_str(), "", false },
        { second.c_str(), "", false },
        { "school.slatewise.example", overrideLocal.c_str(), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.overrideAddress);
        ClientSettings settings;
        settings.host = c.host;
        settings.useSsl = false;
        settings.overrideAddress = c.overrideAddress;
        settings.timeoutMs = qm::test::kWaitLimitMs;
        Client client;
        client.Configure(settings);
        ASSERT_TRUE(client.StartWorker(&host));
        std::string address;
        // A refused address still comes back as a reply with a wake, so the caller handles it like
        // any other.
        Reply reply = RunOne(client, "getdetails", false, &address);
        if (c.refused) {
            EXPECT_FALSE(reply.ok);
            // Nothing was sent, so this isn't a silent server, and no address is recorded.
            EXPECT_FALSE(reply.noAnswer);
            EXPECT_EQ(reply.error, kNeedsHttpsText);
            EXPECT_EQ(address, "");
        } else {
            EXPECT_TRUE(reply.ok) << reply.error;
        }
    }
}

TEST_F(SchoolClientTest, ATimeOutIsNoAnswer)
{
    ClientSettings settings = TwoHosts();
    // The limit holds for each attempt: two attempts of 200 ms take about 0.4 seconds, far below
    // the server's minute.
    settings.timeoutMs = 200;
    // No limit on the rule's use, or the second attempt would be answered and the request would
    // succeed.
    ASSERT_TRUE(server.Script(R"([{"delay_ms":60000,"times":0}])"));
    Client client;
    client.Configure(settings);
    ASSERT_TRUE(client.StartWorker(&host));
    auto start = Clock::now();
    Reply reply = RunOne(client, "getdetails", true);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.noAnswer);
    EXPECT_EQ(reply.error, "The school server didn't answer in time.");
    EXPECT_EQ(Hosts(), (HostList { kFirst, kSecond }));
}

TEST_F(SchoolClientTest, TheServerRefusesWrongCredentials)
{
    Client client;
    client.Configure(TwoHosts());
    ASSERT_TRUE(client.StartWorker(&host));
    Reply result;
    bool delivered = false;
    Credentials wrong { qm::test::kStandInSchool, qm::test::kStandInTeacher.login, "not the password" };
    // Sent by hand, because RunOne always uses the teacher's valid body.
    client.Send("getdetails", MakeRequest(wrong).Body(), false, [&](const Reply& reply) {
        result = reply;
        delivered = true;
    });
    ASSERT_TRUE(host.WaitForWakes(1));
    client.Deliver();
    ASSERT_TRUE(delivered);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "The user name or password isn't right.");
    qm::json::Value log = server.Log();
    // One entry: the refusal was taken as the answer and not tried again on the second host.
    ASSERT_EQ(log.items.size(), 1u);
    EXPECT_EQ(log.items[0].Get("accepted").Text(), "false");
}

TEST_F(SchoolClientTest, TheWorkerSendsTheQueueOneAtATime)
{
    // A slow first reply holds the queue: the second request reaches the server only after it.
    ASSERT_TRUE(server.Script(R"([{"request":"getdetails","delay_ms":300}])"));
    Client client;
    client.Configure(TwoHosts());
    ASSERT_TRUE(client.StartWorker(&host));
    std::vector<std::string> calls;
    // The name is captured by value, since the loop variable is gone by the time Deliver runs the
    // callbacks.
    for (const char* name : { "getdetails", "getusers", "getforms", "getprofiles" })
        client.Send(name, TeacherBody(), false, [&calls, name](const Reply& reply) { calls.push_back(name); });
    ASSERT_TRUE(host.WaitForWakes(4));
    client.Deliver();
    EXPECT_EQ(calls, (std::vector<std::string> { "getdetails", "getusers", "getforms", "getprofiles" }));
    std::vector<std::string> logged;
    for (const auto& entry : server.Log().items)
        logged.push_back(entry.Get("name").Text());
    // The order at the server, the order of the callbacks and the order of sending must all be the
    // same.
    EXPECT_EQ(logged, calls);
}
