// Reads any bytes as the body of a school-server answer: the reply check, then the readers of
// reply fields over whatever data it accepted. The check must classify every body without
// crashing, and its reply must be consistent; the field readers must take any JSON.
#include "school/named_request.h"
#include "school/reply_fields.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "reply check fuzz: %s\n", what);
        std::abort();
    }
}

// Every string of the value through the field-text reader and the mark remover.
void DecodeStrings(const qm::json::Value& value, int depth)
{
    if (depth > 8)
        return;
    if (value.kind == qm::json::KindString) {
        bool bad = false;
        std::string text = qm::legacy::FieldText(value.text, &bad);
        Check(!bad || text.empty(), "a bad field text is empty");
        std::string stripped = qm::legacy::StripMarks(text);
        Check(stripped.size() <= text.size(), "removing marks never adds text");
        return;
    }
    for (const auto& item : value.items)
        DecodeStrings(item, depth + 1);
    for (const auto& member : value.values)
        DecodeStrings(member, depth + 1);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool keySet = [] {
        qm::legacy::SetFieldKey("oakfield");
        return true;
    }();
    (void)keySet;

    std::string_view body(reinterpret_cast<const char*>(data), size);
    qm::legacy::Reply reply = qm::legacy::CheckReply(body);
    Check(reply.raw == body, "the raw text is the body");
    Check(!reply.noAnswer, "a body is an answer");
    Check(reply.ok == reply.error.empty(), "an error comes with every failure and only then");
    Check(!reply.ok || reply.data.kind == qm::json::KindObject, "an ok reply holds an object");
    Check(reply.data.kind == qm::json::KindObject || reply.data.kind == qm::json::KindNull, "data is an object or null");

    if (reply.data.kind == qm::json::KindObject) {
        std::vector<qm::legacy::UserName> users = qm::legacy::ReadUserNames(reply.data);
        const qm::json::Value& results = reply.data.Get("results");
        Check(users.size() == (results.kind == qm::json::KindArray ? results.items.size() : 0), "one user a row");
        (void)qm::legacy::ReadGdprFields(reply.data);
        DecodeStrings(reply.data, 0);
    }

    // The body itself as one field value.
    bool bad = false;
    std::string text = qm::legacy::FieldText(body, &bad);
    Check(!bad || text.empty(), "a bad field text is empty");
    (void)qm::legacy::StripMarks(body);
    return 0;
}
