#include "support/ai_server.h"

#include "platform/http_client.h"
#include "support/wait_limit.h"

#include <sstream>

namespace qm::test {

bool AiServer::Start(bool tls, std::string& error)
{
    // Ends an earlier run first, so Start can be repeated on one object without replacing the
    // folder under a running server.
    Stop();
    folder = std::make_unique<TempDir>();
    return StartPortsServer(process, folder->Path(), "ai_server.py", tls, "AI server", httpPort, httpsPort, error);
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
    // Indexed by the kind's numeric value, so the order here must follow ai::Provider: value 2
    // gives "/v1beta", and a value outside 0 to 3 gets the bare origin.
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
    // Only an empty body with an answer wanted becomes a GET, as in Log; an empty body without one
    // is posted as "{}".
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
    // The rules are pasted in unquoted, so they must already be valid JSON.
    return Control("script", "{\"rules\":" + rules + "}", nullptr);
}

bool AiServer::ScriptAnswer(const std::string& text, const std::string& stream)
{
    json::Value rule = json::Value::MakeObject().Set(
        "reply", json::Value::MakeObject().Set("text", json::Value::MakeString(text)));
    if (!stream.empty()) {
        json::Value shape;
        // Unparsable stream text returns false before anything is sent.
        if (!json::Parse(stream, shape))
            return false;
        rule.Set("stream", std::move(shape));
    }
    return Script(json::Value::Dump(json::Value::MakeArray().Append(std::move(rule))));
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

bool AiServer::OpenGate(const std::string& gate)
{
    return Control("open", "{\"gate\":" + json::Quote(gate) + "}", nullptr);
}

bool AiServer::WaitAtGate(const std::string& gate)
{
    return Control("wait", "{\"gate\":" + json::Quote(gate) + "}", nullptr);
}

int AiServer::SilentPort()
{
    json::Value answer;
    if (!Control("silent", "{}", &answer))
        return 0;
    return static_cast<int>(answer.GetInt("port", 0));
}

}
