// The program's connection to the school server: the client's settings from the program's
// settings and environment, and its worker.
//
// The hosts are settings (school_server and school_server_2, host[:port]), so that a copy of
// the program can be pointed at another server, a test's among them; QM_SERVER (or
// QM_WEB_SERVER for a school on the web API) replaces scheme and host altogether. QM_TEST_CA
// names a certificate authority that is trusted in addition to the system's, so that the
// program can be run against a test server over HTTPS with every check still made.

#include "app/app.h"

#include "platform/http_client.h"

#include <cstdlib>

namespace qm {

namespace {

// The host of the web API; the requests of schools on it go to "https://" + this + "/v1".
constexpr const char* kApiHost = "api.slatewise.example";

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}

void App::ConfigureClient()
{
    if (!client)
        client = std::make_unique<legacy::Client>();

    legacy::ClientSettings connection;
    connection.host = settings.school_server.empty() ? Settings {}.school_server : settings.school_server;
    connection.secondHost = settings.school_server_2;
    connection.useSsl = settings.use_ssl;
    // Only an HTTP proxy is named here; for SOCKS the system's proxy settings apply.
    if (settings.proxy_on && !settings.proxy_host.empty() && settings.proxy_type == 0) {
        connection.proxy.host = settings.proxy_host;
        connection.proxy.port = settings.proxy_port;
        // The password is held in memory only, so after a restart the user name is kept and
        // the password is empty: sent as it is, the proxy would take it for a wrong password
        // (some answer that by dropping the connection). Without credentials the proxy asks
        // for them, and the person is told to type the password in the sign-in options.
        if (!proxyPassword.empty()) {
            connection.proxy.user = settings.proxy_user;
            connection.proxy.password = proxyPassword;
        }
    }
    connection.webPlatform = webPlatform;
    connection.apiBase = std::string("https://") + kApiHost + "/v1";
    std::string override = Environment(webPlatform ? "QM_WEB_SERVER" : "QM_SERVER");
    while (!override.empty() && override.back() == '/')
        override.pop_back();
    connection.overrideAddress = override;
    // A test's slow server is given up on sooner.
    if (int deadline = std::atoi(Environment("QM_SCHOOL_DEADLINE_MS").c_str()); deadline > 0) {
        connection.changeDeadlineMs = deadline;
        connection.readDeadlineMs = deadline;
    }
    // ... and a request it drops tried again without the pauses meant for a person's network.
    if (int pause = std::atoi(Environment("QM_SCHOOL_RETRY_PAUSE_MS").c_str()); pause > 0)
        connection.retryPauseMs = pause;

    platform::SetHttpExtraCaFile(std::filesystem::u8path(Environment("QM_TEST_CA")));

    client->Configure(connection);
    if (!client->WorkerRunning() && !client->StartWorker(host))
        ShowStatus("The connection to the school server couldn't be started: try again in a moment.");
}

}
