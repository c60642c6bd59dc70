#pragma once
// The stand-in AI providers (tests/fixtures/ai_server.py) for the tests: the four wire forms
// on 127.0.0.1 and 127.0.0.2 over HTTP and, when asked, HTTPS with a certificate authority made
// for the run. Scripted and read back through its control requests (see the fixture's own
// description).

#include "ai/ai_account.h"
#include "foundation/json.h"
#include "support/server_process.h"
#include "support/temp_home.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {

class AiServer {
public:
    AiServer() = default;
    ~AiServer() { Stop(); }
    AiServer(const AiServer&) = delete;
    AiServer& operator=(const AiServer&) = delete;

    /// Starts the server; with `tls`, also over HTTPS (CaFile then names the authority to trust).
    bool Start(bool tls, std::string& error);
    void Stop();

    /// "http://127.0.0.1:port" or "https://...".
    std::string Origin(bool tls = false, const std::string& address = "127.0.0.1") const;
    /// The base address an account of `kind` is given: the origin with the kind's path
    /// (none, "/v1", "/v1beta", "/v1").
    std::string BaseUrl(ai::Provider kind, bool tls = false, const std::string& address = "127.0.0.1") const;
    /// The key the server takes for a kind ("test-key-anthropic", ...).
    static std::string KeyOf(ai::Provider kind);
    std::filesystem::path CaFile() const { return folder ? *folder / "ca.pem" : std::filesystem::path(); }

    /// Adds rules: `rules` is the JSON text of a list of rules.
    bool Script(const std::string& rules);
    /// Adds one rule: the next request is answered with `text`, streamed in the shape that
    /// `stream` (the JSON text of a rule's "stream") gives when it isn't empty.
    bool ScriptAnswer(const std::string& text, const std::string& stream = {});
    /// Rules, log, kept answers and keys back to how they started.
    bool Reset();
    /// The requests received so far, in order (an array of log entries).
    [[nodiscard]] json::Value Log() const;
    /// Lets a stream that stopped (or will stop) at the gate go on.
    bool OpenGate(const std::string& gate);
    /// Returns once a stream has stopped at the gate (false after kWaitLimit).
    bool WaitAtGate(const std::string& gate);
    /// A port on 127.0.0.1 that takes connections and never reads or answers; 0 on failure.
    /// The gate "silent" is reached once it has taken a connection.
    int SilentPort();

private:
    bool Control(const std::string& op, const std::string& body, json::Value* answer) const;

    ServerProcess process;
    int httpPort = 0;
    int httpsPort = 0;
    std::unique_ptr<TempDir> folder;
};

}
