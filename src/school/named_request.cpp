// The exchange of one named request and the reply check.
//
// Client::Perform, on the client's worker:
//   copy the settings and the stop object under the lock
//   for each attempt (4, or 2 with the fewer-attempts flag):
//   | stopping? give up with what there is
//   | pause before the third and the fourth attempt (a wait that Stop ends)
//   | choose the host: the one that answered last first, then alternating
//   | POST the body; on 200 run CheckReply
//   | an answer the server meant (ok, or any JSON object): done, the host is remembered
//   | anything else: the result so far; with fewer attempts an answer ends the request
//
// A school on the web API goes through Client::PerformWeb (web_api.cpp) instead.
//
// Plain HTTP would carry the credential fields (the password hash among them) in clear, so
// it is used only for loopback addresses (a server on this computer, such as a test's); for
// any other host the request is refused before anything is sent.

#include "school/school_client.h"
#include "school/school_client_internal.h"

#include "foundation/text.h"
#include "platform/http_client.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <chrono>

namespace qm::legacy {

namespace {

constexpr std::string_view kErrorPageText
    = "The school server sent an error page instead of data. Please try again in a moment.";
// The banner of the web application server's own error pages.
constexpr std::string_view kErrorPageBanner = "Phusion Passenger";

Reply ErrorReply(std::string_view body, std::string error)
{
    Reply reply;
    reply.raw = std::string(body);
    reply.error = std::move(error);
    return reply;
}

}

std::string AuthorityOf(std::string_view address)
{
    size_t scheme = address.find("://");
    if (scheme != std::string_view::npos)
        address.remove_prefix(scheme + 3);
    address = address.substr(0, address.find_first_of("/?#"));
    size_t at = address.rfind('@');
    if (at != std::string_view::npos)
        address.remove_prefix(at + 1);
    return std::string(address);
}

std::string HostOf(std::string_view address)
{
    const std::string authority = AuthorityOf(address);
    address = authority;
    if (!address.empty() && address.front() == '[') {
        size_t close = address.find(']');
        return std::string(address.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return std::string(address.substr(0, address.find(':')));
}

bool IsLoopbackHost(const std::string& host)
{
    return platform::IsLoopbackHost(host);
}

bool IsPlainHttp(std::string_view url)
{
    return url.size() >= 7 && EqualsIgnoringCase(url.substr(0, 7), "http://");
}

Reply CheckReply(std::string_view body)
{
    size_t start = 0;
    while (start < body.size() && std::isspace(static_cast<unsigned char>(body[start])))
        ++start;
    std::string head = ToLower(std::string(body.substr(start, 9)));
    if (head.rfind("<!doctype", 0) == 0 || head.rfind("<html", 0) == 0)
        return ErrorReply(body, std::string(kErrorPageText));
    const bool banner = body.find(kErrorPageBanner) != std::string_view::npos;

    if (start == body.size() || body[start] != '{') {
        if (banner)
            return ErrorReply(body, std::string(kErrorPageText));
        return ErrorReply(body, body.empty() ? "No reply from the school server." : "The school server's reply couldn't be read.");
    }

    Reply reply;
    reply.raw = std::string(body);
    std::string parseError;
    json::Value data;
    if (!json::Parse(body, data, &parseError) || data.kind != json::KindObject) {
        // Only a body that isn't JSON can be the server's error page: a JSON reply may well
        // hold the banner's words in one of its texts.
        if (banner)
            reply.error = std::string(kErrorPageText);
        else if (parseError.empty())
            reply.error = "The school server's reply couldn't be read.";
        else
            reply.error = "The school server's reply couldn't be read (" + parseError + ").";
        return reply;
    }
    reply.data = std::move(data);

    const json::Value* status = reply.data.Find("status");
    if (!status) {
        reply.ok = true;
        return reply;
    }
    std::string text = status->Text();
    if (ToLower(text) == "ok") {
        reply.ok = true;
        return reply;
    }
    std::string_view rest = text;
    if (rest.size() >= 6 && EqualsIgnoringCase(rest.substr(0, 6), "error:"))
        rest.remove_prefix(6);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    // The server's own words are shown to the teacher: never as broken bytes, a NUL or a line
    // break that would cut the message short or break the line it stands on.
    std::string shown = ShownText(rest);
    reply.error = shown.empty() ? "The school server refused the request." : std::move(shown);
    return reply;
}

Reply CheckReplyOf(const QueuedRequest& request, std::string body)
{
    if (request.known && request.known(body)) {
        Reply reply;
        reply.ok = true;
        reply.known = true;
        reply.raw = std::move(body);
        return reply;
    }
    return CheckReply(body);
}

Reply Client::Perform(const QueuedRequest& request, std::string& address)
{
    address.clear();
    ClientSettings copy;
    std::shared_ptr<platform::HttpCancel> stop;
    {
        std::lock_guard guard(lock);
        copy = settings;
        stop = cancel;
    }
    if (copy.webPlatform)
        return PerformWeb(request, copy, address);

    const int attempts = request.fewerAttempts ? 2 : 4;
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(request.fewerAttempts ? copy.changeDeadlineMs : copy.readDeadlineMs);
    int index = hostIndex;
    Reply result;
    result.noAnswer = true;
    result.error = std::string(kNoReplyText);

    for (int attempt = 0; attempt < attempts; ++attempt) {
        {
            std::unique_lock guard(lock);
            if (stopping)
                return result;
            // The first two attempts follow each other at once; then 1 and 2 pauses.
            if (attempt >= 2) {
                auto pause = std::chrono::milliseconds(std::int64_t(attempt - 1) * copy.retryPauseMs);
                if (wake.wait_for(guard, pause, [&] { return stopping; }))
                    return result;
            }
        }
        const std::string& host = index == 1 && !copy.secondHost.empty() ? copy.secondHost : copy.host;
        std::string url = copy.overrideAddress.empty()
            ? (copy.useSsl ? "https://" : "http://") + host + std::string(kNamedRequestPath) + request.name
            : copy.overrideAddress + std::string(kNamedRequestPath) + request.name;
        if (IsPlainHttp(url) && !IsLoopbackHost(HostOf(url))) {
            Reply refused;
            refused.error = std::string(kNeedsHttpsText);
            return refused;
        }

        // What is left of the request's deadline bounds this attempt; none left, no attempt.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return result;
        platform::HttpResult answer = platform::HttpPostEx(url, request.body, std::string(kNamedRequestContentType),
            copy.timeoutMs, copy.proxy, stop, std::int32_t(std::min<long long>(left, INT32_MAX)));
        if (answer.status == 200) {
            Reply checked = CheckReplyOf(request, std::move(answer.body));
            // An answer the server meant, a refusal included: no further attempt.
            if (checked.ok || checked.data.kind == json::KindObject) {
                hostIndex = index;
                // The server that answered: the override's when one replaces the settings' hosts.
                address = copy.overrideAddress.empty() ? host : AuthorityOf(copy.overrideAddress);
                return checked;
            }
            result = std::move(checked);
            result.ok = false;
            result.noAnswer = false;
            if (request.fewerAttempts)
                return result;
        } else {
            result.ok = false;
            result.noAnswer = answer.status == 0;
            result.error = !answer.error.empty() ? answer.error
                                                 : "The school server answered " + std::to_string(answer.status) + ".";
            if (answer.status != 0 && request.fewerAttempts)
                return result;
        }
        index = index == 0 ? 1 : 0;
    }
    return result;
}

}
