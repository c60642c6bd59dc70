// A request's head and body as the loopback server reads them, from arbitrary bytes: the
// strict header reader takes only clean lines (token names, values without control bytes or
// outer blanks), and then agrees with the plain reader; the framing and the body reader give
// only their statuses, and a body read whole has the length its framing announced.

#include "platform/http_connection.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool IsClean(const qm::platform::HttpHeaders& headers)
{
    for (const auto& [name, value] : headers) {
        if (name.empty() || name.find_first_of(" \t\r\n:") != std::string::npos)
            return false;
        for (char c : value) {
            auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && c != '\t') || byte == 0x7f)
                return false;
        }
        auto blank = [](char c) { return c == ' ' || c == '\t'; };
        if (!value.empty() && (blank(value.front()) || blank(value.back())))
            return false;
    }
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm::platform;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t end = bytes.find("\r\n\r\n");
    std::string_view lines = end == std::string_view::npos ? bytes : bytes.substr(0, end + 4);

    HttpHeaders headers;
    if (!ParseHttpHeaderLinesStrictly(lines, headers))
        return 0;
    if (!IsClean(headers) || headers != ParseHttpHeaderLines(lines))
        std::abort();

    bool chunked = false;
    int64_t length = -1;
    int framing = HttpBodyFraming(headers, chunked, length);
    if (framing != 0 && framing != 400 && framing != 413 && framing != 501)
        std::abort();
    if (framing == 0 && length > static_cast<int64_t>(kMaxHttpBodyBytes))
        std::abort();

    // The body from the bytes after the head alone: no socket, so a receive always fails.
    HttpMemoryBudget budget;
    budget.limit = 1 << 20;
    HttpConnection connection;
    connection.budget = &budget;
    if (end != std::string_view::npos)
        connection.buffer = std::string(bytes.substr(end + 4));
    std::string body;
    int status = connection.ReadBody(headers, body);
    if (status != 0 && status != 400 && status != 413 && status != 501 && status != 503)
        std::abort();
    if (framing != 0 && status != framing)
        std::abort();
    if (status == 0 && !chunked && length > 0 && body.size() != static_cast<size_t>(length))
        std::abort();
    if (body.size() > kMaxHttpBodyBytes)
        std::abort();
    connection.ReleaseBodies();
    if (budget.used != 0)
        std::abort();
    return 0;
}
