// The proxy settings of the sign-in options as the real school-server client uses them: an
// HTTP proxy on loopback (tinyproxy, asking for Basic credentials) between the program and the
// stand-in school server. Without the password the proxy refuses with 407 and the person is
// told to give the user name and password; with it the request goes through.

#include "app/app.h"
#include "platform/test_servers.h"
#include "school/request_fields.h"
#include "support/school_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

using namespace qm;
using qm::test::ScopedEnv;

namespace {

class ProxiedClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
        ASSERT_TRUE(proxy.Start(proxyFolder.Path(), "teacher", "pa55word"));
        app.host = &host;
        app.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
        app.settings.school_server = server.HostPort("127.0.0.1");
        app.settings.school_server_2.clear();
        app.settings.use_ssl = false; // loopback
        app.settings.proxy_on = true;
        app.settings.proxy_host = "127.0.0.1";
        app.settings.proxy_port = proxy.Port();
        app.settings.proxy_user = "teacher";
    }

    legacy::Reply RunOne()
    {
        legacy::Credentials teacher { test::kStandInSchool, test::kStandInTeacher.login, test::kStandInTeacher.password };
        legacy::Reply result;
        bool delivered = false;
        int before = host.Wakes();
        app.client->Send("getdetails", legacy::MakeRequest(teacher).Body(), false, [&](const legacy::Reply& reply) {
            result = reply;
            delivered = true;
        });
        EXPECT_TRUE(host.WaitForWakes(before + 1));
        app.RunPosted();
        EXPECT_TRUE(delivered);
        return result;
    }

    ScopedEnv noServer { "QM_SERVER", nullptr };
    ScopedEnv noCa { "QM_TEST_CA", nullptr };
    ScopedEnv noProxy { "http_proxy", nullptr };
    ScopedEnv noProxyUpper { "HTTP_PROXY", nullptr };
    test::TempHome home;
    test::TempDir proxyFolder;
    test::SchoolServer server;
    test::Tinyproxy proxy;
    test::WakeHost host;
    App app;
};

}

TEST_F(ProxiedClient, TheProxyWantsThePasswordTypedInTheOptions)
{
    // No password typed yet: the proxy refuses, and the school server never hears of it.
    app.ConfigureClient();
    legacy::Reply refused = RunOne();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "The proxy server needs a user name and password (sign-in Options).");
    EXPECT_TRUE(server.Log().items.empty());

    app.proxyPassword = "wrong";
    app.ConfigureClient();
    EXPECT_FALSE(RunOne().ok);
    EXPECT_TRUE(server.Log().items.empty());

    app.proxyPassword = "pa55word";
    app.ConfigureClient();
    legacy::Reply reply = RunOne();
    EXPECT_TRUE(reply.ok) << reply.error;
    ASSERT_EQ(server.Log().items.size(), 1u);
    EXPECT_EQ(server.Log().items[0].Get("path").Text(), "/live/getdetails");

    // Switched off, the proxy is passed by.
    ASSERT_TRUE(server.Reset());
    app.settings.proxy_on = false;
    app.proxyPassword.clear();
    app.ConfigureClient();
    EXPECT_TRUE(RunOne().ok);
    EXPECT_EQ(server.Log().items.size(), 1u);
}
