#include "school/named_request.h"

#include <gtest/gtest.h>

using qm::legacy::CheckReply;
using qm::legacy::Reply;

namespace {

constexpr const char* kErrorPage = "The school server sent an error page instead of data. Please try again in a moment.";
constexpr const char* kUnreadable = "The school server's reply couldn't be read.";
constexpr const char* kRefused = "The school server refused the request.";

}

TEST(CheckReply, AnswersAndTheirMessages)
{
    struct Case {
        std::string body;
        bool ok;
        std::string error; // a prefix when it ends with "("
        bool hasData;
    };
    const Case cases[] = {
        // Success: "status" ok in any case, or no "status" at all.
        { "{\"status\":\"ok\",\"id\":\"3\"}", true, "", true },
        { "{\"STATUS\":\"OK\"}", true, "", true },
        { "{\"status\":\"Ok\"}", true, "", true },
        { "{\"results\":[]}", true, "", true },
        { "  \r\n{\"status\":\"ok\"}", true, "", true },
        // Refusals: the status text without "error:" and the blanks after it.
        { "{\"status\":\"error: Wrong password.\"}", false, "Wrong password.", true },
        { "{\"status\":\"ERROR:   Closed\"}", false, "Closed", true },
        { "{\"status\":\"error:\"}", false, kRefused, true },
        { "{\"status\":\"error:   \"}", false, kRefused, true },
        { "{\"status\":\"\"}", false, kRefused, true },
        { "{\"status\":null}", false, kRefused, true },
        { "{\"status\":\"busy\"}", false, "busy", true },
        // The server's words as they may be shown: no broken bytes, control characters or
        // line breaks (a run of them one blank), nothing left of them at the ends.
        { "{\"status\":\"error:\\tTabbed\"}", false, "Tabbed", true },
        { "{\"status\":\"error: Closed\\u0000 for good\"}", false, "Closed for good", true },
        { "{\"status\":\"error: Wrong\\r\\n\\r\\npassword\\u001b[0m\"}", false, "Wrong password [0m", true },
        { "{\"status\":\"error: caf\xc3\xa9 \xff\xfe shut\\u0085\"}", false, "caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd shut", true },
        { "{\"status\":\"\\u0000\\u0000\"}", false, kRefused, true },
        { "{\"status\":false}", false, "false", true },
        { "{\"status\":[1,2]}", false, "[1,2]", true },
        { "{\"status\":{\"a\":1}}", false, "{\"a\":1}", true },
        // Error pages, in any letter case, after white space.
        { "<!DOCTYPE html><html></html>", false, kErrorPage, false },
        { "  \n<!doctype HTML>", false, kErrorPage, false },
        { "<HTML><body>500</body></HTML>", false, kErrorPage, false },
        { "\t<html", false, kErrorPage, false },
        { "Web application could not be started\nPhusion Passenger 6", false, kErrorPage, false },
        // Bodies that aren't a JSON object.
        { "", false, "No reply from the school server.", false },
        { "   ", false, kUnreadable, false },
        { "true", false, kUnreadable, false },
        { "42", false, kUnreadable, false },
        { "[{\"status\":\"ok\"}]", false, kUnreadable, false },
        { "\"ok\"", false, kUnreadable, false },
        { "<?xml version=\"1.0\"?>", false, kUnreadable, false },
        { "{\"status\":", false, "The school server's reply couldn't be read (", false },
        { "{\"a\":1} trailing", false, "The school server's reply couldn't be read (", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Reply reply = CheckReply(c.body);
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_FALSE(reply.noAnswer);
        if (!c.error.empty() && c.error.back() == '(') {
            EXPECT_EQ(reply.error.rfind(c.error, 0), 0u) << reply.error;
            EXPECT_EQ(reply.error.back(), '.');
            EXPECT_NE(reply.error.find(" at character "), std::string::npos) << reply.error;
        } else {
            EXPECT_EQ(reply.error, c.error);
        }
        EXPECT_EQ(reply.data.kind == qm::json::KindObject, c.hasData);
        EXPECT_EQ(reply.raw, c.body);
    }
}

TEST(CheckReply, RefusalKeepsTheObjectForTheCaller)
{
    Reply reply = CheckReply("{\"status\":\"error: Moved\",\"moved\":\"https://api.example/v1\"}");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "Moved");
    EXPECT_EQ(reply.data.Get("moved").Text(), "https://api.example/v1");
}

TEST(CheckReply, JsonThatMentionsTheErrorBannerIsStillData)
{
    // A class, a layout or a school setting may hold the banner's words; the reply is read as
    // the JSON it is, not taken for the web application server's error page.
    Reply reply = CheckReply("{\"status\":\"ok\",\"forms\":[{\"name\":\"Phusion Passenger fans\"}]}");
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.error, "");
    EXPECT_EQ(reply.data.Get("forms").items.at(0).Get("name").Text(), "Phusion Passenger fans");

    // A broken JSON body that holds it is still the error page it most likely is.
    EXPECT_EQ(CheckReply("{ Phusion Passenger error").error, kErrorPage);
}
