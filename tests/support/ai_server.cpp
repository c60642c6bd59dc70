#include "support/ai_server.h"

#include "platform/http_client.h"
#include "support/wait_limit.h"

#include <sstream>

namespace qm::test {

bool AiServer::Start(bool tls, std::string& error)
{
    Stop();
    folder = std::make_unique<TempDir>();
    const std::filesystem::path& dir = folder->Path();
    std::vector<std::string> args { "/usr/bin/python3", std::string(QM_FIXTURES_DIR) + "/ai_server.py" };
    if (tls) {
        std::string log;
        if (!MakeTestAuthority(dir, "ca", log)
            || !IssueTestCertificate(dir, "ca", "server", "IP:127.0.0.1,IP:127.0.0.2,DNS:localhost", 2, log)) {
            error = "the test certificates couldn't be made: " + log;
            return false;
        }
        args.insert(args.end(), { "--tls", (dir / "server.pem").string(), (dir / "server.key").string() });
    }
    std::string line;
    if (!process.Start(std::move(args), line, error))
        return false;
    std::istringstream words(line);
    std::string tag;
    words >> tag >> httpPort >> httpsPort;
    if (tag != "PORTS" || httpPort <= 0 || (tls && httpsPort <= 0)) {
        error = "the AI server didn't start: \"" + line + "\"";
        Stop();
        return false;
    }
    return true;
}

void AiServer::Stop()
{
    process.Stop();
    httpPort = httpsPort = 0;
}

std::string AiServer::Origin(bool tls, const std::string& address) const
{
    return (tls ? "https://" : "http://") + address + ":" + std::to_string(tls ? httpsPort : httpPort);
}

std::string AiServer::BaseUrl(ai::Provider kind, bool tls, const std::string& address) const
{
    static const char* const kPaths[] = { "", "/v1", "/v1beta", "/v1" };
    int index = static_cast<int>(kind);
    return Origin(tls, address) + (index >= 0 && index < 4 ? kPaths[index] : "");
}

std::string AiServer::KeyOf(ai::Provider kind)
{
    return "test-key-" + std::string(ai::ProviderJsonName(kind));
}

bool AiServer::Control(const std::string& op, const std::string& body, json::Value* answer) const
{
    std::string url = Origin() + "/control/" + op;
    platform::HttpResult result = body.empty() && answer
        ? platform::HttpGet(url, kWaitLimitMs, {})
        : platform::HttpPost(url, body.empty() ? "{}" : body, "application/json", kWaitLimitMs, {});
    if (result.status != 200)
        return false;
    json::Value parsed;
    if (!json::Parse(result.body, parsed))
        return false;
    if (answer)
        *answer = std::move(parsed);
    return true;
}

bool AiServer::Script(const std::string& rules)
{
    return Control("script", "{\"rules\":" + rules + "}", nullptr);
}

bool AiServer::Reset()
{
    return Control("reset", "{}", nullptr);
}

json::Value AiServer::Log() const
{
    json::Value answer;
    if (!Control("log", "", &answer))
        return {};
    return answer.Get("requests");
}

}
