#pragma once
// The stand-in cloud voice services (tests/fixtures/voice_server.py) for the tests: HTTPS on
// 127.0.0.1 with a certificate authority made for the run, reached under the services' real
// host names. While it runs, the HTTP client connects those names to it (QM_TEST_CONNECT_TO,
// a test build's hook) and trusts its authority; both end with it.

#include "foundation/json.h"
#include "platform/http_client.h"
#include "support/server_process.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

namespace qm::test {

class VoiceServer {
public:
    /// The names the stand-in is reached under: the services' public hosts, with the regions
    /// the tests use.
    static constexpr const char* kHosts[] = {
        "api.openai.com",
        "api.elevenlabs.io",
        "uksouth.tts.speech.microsoft.com",
        "westeurope.tts.speech.microsoft.com",
        "texttospeech.googleapis.com",
        "polly.eu-west-2.amazonaws.com",
        "polly.us-east-1.amazonaws.com",
    };
    static constexpr const char* kOpenAiKey = "test-openai-key";
    static constexpr const char* kElevenLabsKey = "test-elevenlabs-key";
    static constexpr const char* kAzureKey = "test-azure-key";
    static constexpr const char* kGoogleKey = "test-google-key";
    static constexpr const char* kPollyKeyId = "AKIDSTANDIN0POLLY";
    static constexpr const char* kPollySecret = "test/polly+secret";

    VoiceServer() = default;
    ~VoiceServer() { Stop(); }
    VoiceServer(const VoiceServer&) = delete;
    VoiceServer& operator=(const VoiceServer&) = delete;

    bool Start(std::string& error)
    {
        Stop();
        folder = std::make_unique<TempDir>();
        std::string names = "IP:127.0.0.1";
        for (const char* host : kHosts)
            names += std::string(",DNS:") + host;
        std::string log;
        if (!MakeTestAuthority(folder->Path(), "ca", log)
            || !IssueTestCertificate(folder->Path(), "ca", "server", names, 2, log)) {
            error = "the test certificates couldn't be made: " + log;
            return false;
        }
        std::string line;
        if (!process.Start({ "/usr/bin/python3", std::string(QM_FIXTURES_DIR) + "/voice_server.py", "--tls",
                               (folder->Path() / "server.pem").string(), (folder->Path() / "server.key").string() },
                line, error))
            return false;
        std::istringstream words(line);
        std::string tag;
        words >> tag >> port;
        if (tag != "PORT" || port <= 0) {
            error = "the voice server didn't start: \"" + line + "\"";
            process.Stop();
            return false;
        }
        std::string connect;
        for (const char* host : kHosts) {
            if (!connect.empty())
                connect += ',';
            connect += std::string(host) + ":443:127.0.0.1:" + std::to_string(port);
        }
        setenv("QM_TEST_CONNECT_TO", connect.c_str(), 1);
        platform::SetHttpExtraCaFile(folder->Path() / "ca.pem");
        return true;
    }

    void Stop()
    {
        if (!process.Running())
            return;
        process.Stop();
        unsetenv("QM_TEST_CONNECT_TO");
        platform::SetHttpExtraCaFile({});
        port = 0;
    }

    int Port() const { return port; }
    /// The authority the stand-in's certificate comes from.
    std::filesystem::path CaFile() const { return folder ? folder->Path() / "ca.pem" : std::filesystem::path(); }

    /// Adds rules: `rules` is the JSON text of a list of rules.
    bool Script(const std::string& rules) { return Control("script", "{\"rules\":" + rules + "}", nullptr); }
    bool Reset() { return Control("reset", "{}", nullptr); }
    /// The requests received so far, in order.
    [[nodiscard]] json::Value Log() const
    {
        json::Value answer;
        if (!Control("log", "", &answer))
            return {};
        return answer.Get("requests");
    }

private:
    bool Control(const std::string& op, const std::string& body, json::Value* answer) const
    {
        const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/control/" + op;
        platform::HttpResult result = body.empty()
            ? platform::HttpGet(url, kWaitLimitMs, {})
            : platform::HttpPost(url, body, "application/json", kWaitLimitMs, {});
        if (result.status != 200)
            return false;
        json::Value parsed;
        if (!json::Parse(result.body, parsed))
            return false;
        if (answer)
            *answer = std::move(parsed);
        return true;
    }

    ServerProcess process;
    int port = 0;
    std::unique_ptr<TempDir> folder;
};

}
