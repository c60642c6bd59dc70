// The program's connection to the school server, through qm::App: the client made and
// configured from the settings and the environment, replies delivered by the frame pump, and
// sign-out and shut-down that never wait for a slow server.

#include "app/app.h"
#include "app/message_loop.h"
#include "app/start_up.h"
#include "app/status_bar.h"
#include "platform/http_client.h"
#include "school/request_fields.h"
#include "support/school_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace qm;
using qm::test::SchoolServer;
using qm::test::ScopedEnv;
using Clock = std::chrono::steady_clock;

namespace {

std::string TeacherBody()
{
    legacy::Credentials teacher { test::kStandInSchool, test::kStandInTeacher.login, test::kStandInTeacher.password };
    return legacy::MakeRequest(teacher).Body();
}

class ServerConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test's body from running, so no test goes on without
        // its server.
        std::string error;
        ASSERT_TRUE(server.Start(true, error)) << error;
        app.host = &host;
        app.settings.school_server = server.HostPort("127.0.0.1");
        app.settings.school_server_2 = server.HostPort("127.0.0.2");
        app.settings.use_ssl = false; // loopback; the HTTPS tests switch it on
    }

    // Sends one request through the program's client and runs frames' pumps until its
    // callback has run.
    legacy::Reply RunOne(const std::string& name)
    {
        legacy::Reply result;
        bool delivered = false;
        // Counted before Send: the reply may wake the host before the wait below begins, and a
        // count taken after that would wait for a wake that never comes.
        int before = host.Wakes();
        app.client->Send(name, TeacherBody(), false, [&](const legacy::Reply& reply) {
            result = reply;
            delivered = true;
        });
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return a Reply.
        EXPECT_TRUE(host.WaitForWakes(before + 1));
        app.RunPosted();
        EXPECT_TRUE(delivered);
        return result;
    }

    bool WaitForLogged(size_t count) const { return server.WaitForLogged(count); }

    // Declared first, so both are in force before app is made and are undone after it is gone. A
    // QM_SERVER from the developer's shell would otherwise replace the hosts set in SetUp.
    ScopedEnv noServer { "QM_SERVER", nullptr };
    ScopedEnv noCa { "QM_TEST_CA", nullptr };
    test::TempHome home;
    SchoolServer server;
    test::WakeHost host;
    // Declared last, so destroyed first, while the host it points to and the server still exist.
    App app;
};

}

TEST_F(ServerConnectionTest, TheHostSettingsAlternate)
{
    ASSERT_TRUE(server.Script(R"([{"host":"127.0.0.1","drop":true}])"));
    EXPECT_EQ(app.client, nullptr);
    app.ConfigureClient();
    ASSERT_NE(app.client, nullptr);
    EXPECT_TRUE(RunOne("getdetails").ok);
    EXPECT_EQ(app.client->LastAddress(), server.HostPort("127.0.0.2"));
    qm::json::Value log = server.Log();
    ASSERT_EQ(log.items.size(), 2u);
    EXPECT_EQ(log.items[0].Get("host").Text(), "127.0.0.1");
    EXPECT_EQ(log.items[1].Get("host").Text(), "127.0.0.2");
    EXPECT_EQ(log.items[1].Get("scheme").Text(), "http");
}

TEST_F(ServerConnectionTest, TheStatusBarNamesTheHostThatAnswered)
{
    app.signedInToSchool = true;
    app.userName = "jsmith";
    // ConfigureClient hasn't run, so there is no client to ask and the tooltip falls back on the
    // first host setting. After a reply it follows the address that answered.
    EXPECT_EQ(ConnectionStateOf(app).tooltip, "Signed in to " + server.HostPort("127.0.0.1") + " as jsmith.");
    ASSERT_TRUE(server.Script(R"([{"host":"127.0.0.1","drop":true}])"));
    app.ConfigureClient();
    EXPECT_TRUE(RunOne("getdetails").ok);
    EXPECT_EQ(ConnectionStateOf(app).tooltip, "Signed in to " + server.HostPort("127.0.0.2") + " as jsmith.");
}

TEST_F(ServerConnectionTest, RepliesComeAfterThePostedWorkOfTheFrame)
{
    app.ConfigureClient();
    std::vector<std::string> calls;
    app.client->Send("getdetails", TeacherBody(), false, [&](const legacy::Reply&) { calls.push_back("reply"); });
    // The wake comes before Post is called, so the order checked below is RunPosted's own and not
    // the order of arrival.
    ASSERT_TRUE(host.WaitForWakes(1));
    app.Post([&] { calls.push_back("posted"); });
    app.RunPosted();
    EXPECT_EQ(calls, (std::vector<std::string> { "posted", "reply" }));
}

TEST_F(ServerConnectionTest, ConfiguringAgainKeepsTheClientAndItsWorker)
{
    app.ConfigureClient();
    legacy::Client* first = app.client.get();
    app.settings.school_server_2.clear();
    app.settings.school_server = server.HostPort("127.0.0.2");
    app.ConfigureClient();
    // The same object has to take up the new hosts: a pointer to the client held from before stays
    // good, and the request that follows shows the new address in use.
    EXPECT_EQ(app.client.get(), first);
    EXPECT_TRUE(RunOne("getdetails").ok);
    EXPECT_EQ(app.client->LastAddress(), server.HostPort("127.0.0.2"));
}

TEST_F(ServerConnectionTest, QmServerReplacesSchemeAndHost)
{
    // The trailing slash must not be doubled when the request's path is joined on: the log is
    // expected to hold /prefix/live/getusers.
    std::string address = server.BaseAddress("127.0.0.2") + "/prefix/";
    ScopedEnv env("QM_SERVER", address.c_str());
    app.settings.school_server = "school.slatewise.example";
    app.settings.school_server_2.clear();
    app.ConfigureClient();
    EXPECT_TRUE(RunOne("getusers").ok);
    qm::json::Value log = server.Log();
    ASSERT_EQ(log.items.size(), 1u);
    EXPECT_EQ(log.items[0].Get("path").Text(), "/prefix/live/getusers");
    EXPECT_EQ(log.items[0].Get("host").Text(), "127.0.0.2");
    // The server that answered, which the status bar names, not the settings' host.
    EXPECT_EQ(app.client->LastAddress(), server.HostPort("127.0.0.2"));
}

TEST_F(ServerConnectionTest, AnEmptyQmServerLeavesTheHostsInUse)
{
    // Set but empty counts as not set: the request goes to the settings' host and its path has no
    // prefix.
    ScopedEnv env("QM_SERVER", "");
    app.ConfigureClient();
    EXPECT_TRUE(RunOne("getusers").ok);
    EXPECT_EQ(server.Log().items.at(0).Get("path").Text(), "/live/getusers");
}

TEST_F(ServerConnectionTest, OverHttpsWithTheTestAuthority)
{
    std::string ca = server.CaFile().string();
    // Set before ConfigureClient, so the authority is there when the client is configured.
    ScopedEnv env("QM_TEST_CA", ca.c_str());
    app.settings.use_ssl = true;
    app.settings.school_server = server.HostPort("127.0.0.1", true);
    app.settings.school_server_2 = server.HostPort("127.0.0.2", true);
    app.ConfigureClient();
    legacy::Reply reply = RunOne("getdetails");
    EXPECT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.data.Get("report").Text(), "1");
    EXPECT_EQ(server.Log().items.at(0).Get("scheme").Text(), "https");
}

TEST_F(ServerConnectionTest, OverHttpsWithoutTheAuthorityTheCertificateIsRefused)
{
    app.settings.use_ssl = true;
    app.settings.school_server = server.HostPort("127.0.0.1", true);
    // With no second host to turn to, the one refusal decides the reply.
    app.settings.school_server_2.clear();
    app.ConfigureClient();
    legacy::Reply reply = RunOne("getdetails");
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.noAnswer);
    EXPECT_EQ(reply.error, "The school server's security certificate couldn't be verified.");
}

TEST_F(ServerConnectionTest, WithoutSslOnlyLoopbackIsReached)
{
    app.settings.school_server = "school.slatewise.example";
    app.settings.school_server_2 = "school2.slatewise.example";
    app.ConfigureClient();
    // The refusal still arrives as a reply through the callback, with a wake of the host; RunOne
    // would fail otherwise.
    legacy::Reply reply = RunOne("validate");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "The school server must be reached over HTTPS: switch Use SSL on.");
}

TEST_F(ServerConnectionTest, AnHttpProxyIsUsedOnlyWhenItIsOnAndOfThatKind)
{
    // The stand-in serves a proxy's form of a request as well, so the log tells which way the
    // request went: through 127.0.0.2 as the proxy, or straight to 127.0.0.1.
    app.settings.school_server_2.clear();
    app.settings.proxy_host = "127.0.0.2";
    app.settings.proxy_port = server.HttpPort();
    app.proxyPassword = "memory only";
    struct Case {
        bool on;
        int type;
        bool throughProxy;
    };
    // Only type 0 with the proxy on goes through it. Types 1 and 2 go straight to the school
    // server even when the proxy is on.
    for (const Case& c : { Case { true, 0, true }, Case { false, 0, false }, Case { true, 1, false }, Case { true, 2, false } }) {
        SCOPED_TRACE(std::to_string(c.on) + " " + std::to_string(c.type));
        // Empties the log, so the single entry expected below belongs to this case.
        ASSERT_TRUE(server.Reset());
        app.settings.proxy_on = c.on;
        app.settings.proxy_type = c.type;
        app.ConfigureClient();
        EXPECT_TRUE(RunOne("getdetails").ok);
        qm::json::Value log = server.Log();
        ASSERT_EQ(log.items.size(), 1u);
        EXPECT_EQ(log.items[0].Get("host").Text(), c.throughProxy ? "127.0.0.2" : "127.0.0.1");
        EXPECT_EQ(log.items[0].Get("path").Text().rfind("http://", 0) == 0, c.throughProxy);
    }
}

TEST_F(ServerConnectionTest, TheIdleWaitIsShortWhileRequestsAreOut)
{
    EXPECT_EQ(IdleWaitSeconds(app, false, false, false), 0.5);
    // The reply is held back for 60 seconds, so the request is still out when the wait is asked
    // for. Stop then drops it, and the wait goes back to 0.5.
    ASSERT_TRUE(server.Script(R"([{"delay_ms":60000}])"));
    app.ConfigureClient();
    app.client->Send("getdetails", TeacherBody(), false, {});
    EXPECT_EQ(IdleWaitSeconds(app, false, false, false), 0.1);
    app.client->Stop();
    EXPECT_EQ(IdleWaitSeconds(app, false, false, false), 0.5);
}

TEST_F(ServerConnectionTest, SignOutDoesntWaitForARequestInFlight)
{
    ASSERT_TRUE(server.Script(R"([{"delay_ms":60000}])"));
    app.ConfigureClient();
    bool called = false;
    app.client->Send("getdetails", TeacherBody(), false, [&](const legacy::Reply&) { called = true; });
    // Waits until the server has the request, so that sign-out meets one truly in flight and not
    // one still queued.
    ASSERT_TRUE(WaitForLogged(1));
    auto start = Clock::now();
    app.ResetAfterSignOut();
    // Well under the server's 60 second delay, yet roomy enough for a slow machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(app.client->PendingCount(), 0);
    // Pumped once more to show that nothing was left behind to call back after the sign-out.
    app.RunPosted();
    EXPECT_FALSE(called);

    // The next sign-in's configuration starts the client again.
    ASSERT_TRUE(server.Reset());
    app.ConfigureClient();
    EXPECT_TRUE(RunOne("getdetails").ok);
}

TEST_F(ServerConnectionTest, ShutDownDoesntWaitForARequestInFlight)
{
    ASSERT_TRUE(qm::InitUi(app, host));
    app.uiRunning = true;
    ASSERT_TRUE(server.Script(R"([{"delay_ms":60000}])"));
    app.ConfigureClient();
    bool called = false;
    app.client->Send("getdetails", TeacherBody(), false, [&](const legacy::Reply&) { called = true; });
    ASSERT_TRUE(WaitForLogged(1));
    auto start = Clock::now();
    app.uiRunning = false;
    qm::Shutdown(app);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    // The client object outlives Shutdown, and only its worker has ended.
    EXPECT_FALSE(app.client->WorkerRunning());
    EXPECT_FALSE(called);
}

TEST(ServerSettings, AnEmptyFirstHostIsTheBuiltInOneAndAnEmptySecondIsNone)
{
    test::TempDir dir;
    std::filesystem::path path = dir / "settings.ini";
    {
        // The unnamed stream closes at the end of the statement, so the text is on disk before
        // Load reads it.
        std::ofstream(path) << "school_server=\nschool_server_2=\n";
    }
    Settings settings;
    settings.Load(path);
    EXPECT_EQ(settings.school_server, Settings {}.school_server);
    EXPECT_EQ(settings.school_server_2, "");

    {
        std::ofstream(path) << "school_server=127.0.0.1:8443\n";
    }
    settings.Load(path);
    EXPECT_EQ(settings.school_server, "127.0.0.1:8443");
    // A missing key differs from an empty one: it gives the default, whatever the earlier Load
    // left in the same object.
    EXPECT_EQ(settings.school_server_2, Settings {}.school_server_2);
}
