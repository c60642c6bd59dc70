// The web API's answers as hostile bytes, turned into the replies of the named requests they
// stand for: the first byte chooses the request, the second the HTTP status, the third the
// report set asked for; the rest is the answer's body. Every reply made is a JSON object with
// a "status" that the reply check reads, and what it holds goes through the table decoders
// (which never fail) as the program would put it through them.
#include "foundation/json.h"
#include "school/named_request.h"
#include "school/school_records.h"
#include "school/web_api.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "web reply fuzz: %s\n", what);
        std::abort();
    }
}

constexpr const char* kCommands[] = { "validate", "aicredits", "aigenerate", "getdetails", "getusers", "getforms",
    "getprofiles", "getstudents", "getsubjects", "getreports", "getimages", "getdocuments", "getparagraphs",
    "downloadimage", "downloaddocument", "saveparagraph", "updatedocument", "updateuser", "updatetokens",
    "deletestudent", "signout", "uploadstudent", "getusernames", "unknown" };
constexpr int kStatuses[] = { 200, 200, 200, 200, 201, 204, 400, 401, 403, 404, 409, 409, 429, 500, 503, 0 };

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::string command = kCommands[data[0] % std::size(kCommands)];
    const int status = kStatuses[data[1] % std::size(kStatuses)];
    qm::json::Value fields = qm::json::Value::MakeObject().Set("report", qm::json::Value::MakeInteger(data[2] % 4));
    const std::string_view body(reinterpret_cast<const char*>(data) + 3, size - 3);

    const std::string text = qm::webapi::ConvertReply(command, fields, status, body);
    qm::json::Value reply;
    Check(qm::json::Parse(text, reply) && reply.kind == qm::json::KindObject, "a reply that isn't a JSON object");
    Check(reply.Find("status") != nullptr, "a reply without a status");
    const qm::legacy::Reply checked = qm::legacy::CheckReply(text);
    Check(checked.ok || !checked.error.empty(), "a failed reply without a message");
    if (!checked.ok)
        return 0;

    using namespace qm::legacy;
    const qm::json::Value& d = checked.data;
    if (command == "getdetails")
        (void)ReadDetails(d);
    else if (command == "getusers")
        (void)ReadUsers(d);
    else if (command == "getforms")
        (void)ReadForms(d);
    else if (command == "getprofiles")
        (void)ReadProfiles(d);
    else if (command == "getstudents")
        (void)ReadStudents(d);
    else if (command == "getsubjects")
        (void)ReadSubjects(d);
    else if (command == "getreports")
        (void)ReadReports(d);
    else if (command == "getimages")
        (void)ReadImages(d);
    else if (command == "getdocuments")
        (void)ReadDocuments(d, "documents");
    else if (command == "downloaddocument")
        (void)ReadDocuments(d, "document");
    else if (command == "getparagraphs")
        (void)ReadParagraphs(d);
    return 0;
}
