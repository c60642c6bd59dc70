#include "support/school_server.h"

#include "platform/http_client.h"
#include "support/run_tool.h"
#include "support/server_process.h"
#include "support/wait_limit.h"

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

namespace qm::test {

namespace {

constexpr int kControlTimeoutMs = kWaitLimitMs;


}

bool SchoolServer::Start(bool tls, std::string& error)
{
    // The old process ends before its folder is replaced. Stop also zeroes the ports, so after a
    // failed start no stale port is left.
    Stop();
    folder = std::make_unique<TempDir>();
    return StartPortsServer(process, folder->Path(), "school_server.py", tls, "school server", httpPort, httpsPort, error);
}

bool SchoolServer::StartEmptySchool(const std::string& code, const std::string& password, std::string& error)
{
    Stop();
    folder = std::make_unique<TempDir>();
    return StartPortsServer(process, folder->Path(), "school_server.py", false, "school server", httpPort, httpsPort,
        error, { "--empty-school", code, password });
}

void SchoolServer::Stop()
{
    process.Stop();
    httpPort = httpsPort = 0;
}

std::string SchoolServer::HostPort(const std::string& address, bool tls) const
{
    return address + ":" + std::to_string(tls ? httpsPort : httpPort);
}

std::string SchoolServer::BaseAddress(const std::string& address, bool tls) const
{
    return (tls ? "https://" : "http://") + HostPort(address, tls);
}

bool SchoolServer::Control(const std::string& op, const std::string& body, json::Value* answer) const
{
    std::string url = BaseAddress() + "/control/" + op;
    // Only an empty body together with a wanted answer makes a GET, as for the log and the tables;
    // an empty body otherwise goes out as "{}". `answer` is written only after status 200 and a
    // body that parses, so on false it keeps what it held.
    platform::HttpResult result = body.empty() && answer
        ? platform::HttpGet(url, kControlTimeoutMs, {})
        : platform::HttpPost(url, body.empty() ? "{}" : body, "application/json", kControlTimeoutMs, {});
    if (result.status != 200)
        return false;
    json::Value parsed;
    if (!json::Parse(result.body, parsed))
        return false;
    if (answer)
        *answer = std::move(parsed);
    return true;
}

bool SchoolServer::Script(const std::string& rules)
{
    // `rules` is pasted in unescaped and so must be valid JSON itself: [] becomes {"rules":[]}.
    return Control("script", "{\"rules\":" + rules + "}", nullptr);
}

bool SchoolServer::ClearRules()
{
    return Control("clear", "{}", nullptr);
}

bool SchoolServer::Reset()
{
    return Control("reset", "{}", nullptr);
}

bool SchoolServer::Load(const std::string& order)
{
    return Control("load", order, nullptr);
}

json::Value SchoolServer::Log() const
{
    json::Value answer;
    if (!Control("log", "", &answer))
        return {};
    return answer.Get("requests");
}

bool SchoolServer::WaitForLogged(size_t count) const
{
    auto deadline = WaitDeadline();
    // A log that can't be fetched counts as empty and is asked for again. The deadline is checked
    // only between requests, so one slow request can carry the wait past it.
    while (std::chrono::steady_clock::now() < deadline) {
        if (Log().items.size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

json::Value SchoolServer::Tables() const
{
    json::Value answer;
    if (!Control("tables", "", &answer))
        return {};
    return answer;
}

std::vector<json::Value> SchoolServer::Logged(const std::string& name, size_t from) const
{
    std::vector<json::Value> found;
    const json::Value log = Log();
    // `from` counts entries of the whole log, not matches: with 5 entries logged before a step,
    // passing 5 finds only what came after. A `from` past the end finds nothing.
    for (size_t i = from; i < log.items.size(); ++i) {
        if (log.items[i].Get("name").Text() == name)
            found.push_back(log.items[i]);
    }
    return found;
}

std::vector<json::Value> SchoolServer::SentFields(const std::string& name, size_t from) const
{
    std::vector<json::Value> fields;
    for (const json::Value& entry : Logged(name, from))
        fields.push_back(entry.Get("fields"));
    return fields;
}

std::vector<std::string> SchoolServer::LoggedNames(size_t from) const
{
    std::vector<std::string> names;
    const json::Value log = Log();
    for (size_t i = from; i < log.items.size(); ++i)
        names.push_back(log.items[i].Get("name").Text());
    return names;
}

json::Value SchoolServer::LiveRecord(const std::string& table, const std::string& field, const std::string& value) const
{
    const json::Value tables = Tables();
    // Both fields are compared as text, and a deleted record with the same value is passed over in
    // favour of a later live one.
    for (const json::Value& record : tables.Get(table).items) {
        if (record.Get(field).Text() == value && record.Get("deleted_id").Text() == "0")
            return record;
    }
    return {};
}

bool SchoolServer::SetDetail(const std::string& field, const std::string& value)
{
    // The whole details record is read, changed in one field and loaded back, so a save that lands
    // between the two requests would be overwritten.
    json::Value details = Tables().Get("details");
    details.Set(field, json::Value::MakeString(value));
    json::Value order = json::Value::MakeObject();
    order.Set("details", std::move(details));
    return Load(json::Value::Dump(order));
}

bool SchoolServer::ChangeFirstPupilsUpn(const std::string& upn, const std::string& stamp)
{
    const json::Value tables = Tables();
    json::Value details = tables.Get("details");
    details.Set("students", json::Value::MakeString(stamp));
    json::Value students = tables.Get("students");
    // Without a pupil there is nothing to change, and false is returned before anything is sent.
    if (students.items.empty())
        return false;
    students.items[0].Set("upn", json::Value::MakeString(upn));
    json::Value order = json::Value::MakeObject();
    order.Set("details", std::move(details));
    order.Set("students", std::move(students));
    return Load(json::Value::Dump(order));
}

bool SchoolServer::ExpireSessions()
{
    return Control("expire", "{}", nullptr);
}

bool SchoolServer::Release()
{
    return Control("release", "{}", nullptr);
}

bool SchoolServer::Edit(const std::string& order)
{
    return Control("edit", order, nullptr);
}

bool SchoolServer::SetChecks(const std::string& order)
{
    return Control("checks", order, nullptr);
}

bool SchoolServer::SetAi(const std::string& order)
{
    return Control("ai", order, nullptr);
}

bool SchoolServer::ParseJson(const std::string& text, json::Value& value, std::string& error) const
{
    // Control won't do here: it would send "{}" for an empty text, and would turn a 400 into a
    // bare false, losing the reader's reason. Here a 400 with a JSON body is an answer like a 200,
    // and its "ok" decides. `value` is set only on success.
    platform::HttpResult result = platform::HttpPost(BaseAddress() + "/control/parse", text, "application/json",
        kControlTimeoutMs, {});
    json::Value answer;
    if ((result.status != 200 && result.status != 400) || !json::Parse(result.body, answer)) {
        error = "the server didn't answer: status " + std::to_string(result.status) + " " + result.error;
        return false;
    }
    if (answer.Get("ok").Text() != "true") {
        error = answer.Get("error").Text();
        return false;
    }
    value = answer.Get("value");
    return true;
}

}
