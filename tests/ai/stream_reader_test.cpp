// The stream reader: each provider kind's event stream folded back into its non-streamed answer
// (the stand-in AI providers make both forms of the same answer), cut into chunks at every kind
// of boundary, and the edge cases of the event-stream format and of each kind's events.
#include "ai/stream_reader.h"

#include "ai/ai_conversation.h"
#include "foundation/base64.h"
#include "platform/http_client.h"
#include "support/ai_server.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qm::ai {
namespace {

using json::Value;
using test::AiServer;

// The reader fed `stream` in chunks that end at `cuts` (byte offsets, ascending).
StreamReader FedAt(Provider kind, const std::string& stream, const std::vector<size_t>& cuts)
{
    // Cuts that don't lie beyond the last one, or lie past the end, are passed over: for ten bytes
    // and the cuts 0, 4, 4, 12 the reader gets bytes 0 to 3, then 4 to 9. The checks are EXPECT
    // because an ASSERT can't be used in a function that returns a value.
    StreamReader reader(kind);
    size_t at = 0;
    for (size_t cut : cuts) {
        if (cut > at && cut <= stream.size()) {
            EXPECT_TRUE(reader.Feed(stream.data() + at, cut - at));
            at = cut;
        }
    }
    // Also runs when a cut fell on the very end, or when the stream is empty. The reader then gets
    // a chunk of no bytes, which it must accept.
    EXPECT_TRUE(reader.Feed(stream.data() + at, stream.size() - at));
    return reader;
}

// With no cuts the loop in FedAt does nothing and the whole stream goes in as one chunk.
StreamReader Fed(Provider kind, const std::string& stream)
{
    return FedAt(kind, stream, {});
}

// Each byte is handed over from the loop variable, which the next round overwrites, so a reader
// that kept the pointer instead of the byte would fail here. For an empty stream Feed isn't called
// at all, unlike in Fed.
StreamReader FedBytewise(Provider kind, const std::string& stream)
{
    StreamReader reader(kind);
    for (char c : stream)
        EXPECT_TRUE(reader.Feed(&c, 1));
    return reader;
}

// A reply as one comparable text.
std::string Describe(const Reply& reply)
{
    // The "tools" answer below, for example, reads: ok | Looking. | call_a1 page_picture
    // {"page":2}; and so on to 30/4. Calls keep their order, so swapped calls make the texts
    // differ.
    std::string text = std::string(reply.ok ? "ok" : "failed: " + reply.error) + " | " + reply.text + " |";
    for (const ToolCall& call : reply.toolCalls)
        text += " " + call.id + " " + call.name + " " + Value::Dump(call.arguments) + ";";
    text += " " + std::to_string(reply.inputTokens) + "/" + std::to_string(reply.outputTokens);
    text += reply.truncated ? " truncated" : "";
    return text;
}

// The server must be running already, as its address goes into the account.
Account AccountFor(Provider kind, const AiServer& server)
{
    Account account;
    account.name = "Test";
    account.provider = kind;
    account.model = "m1";
    account.baseUrl = server.BaseUrl(kind);
    return account;
}

// The status and the body as they came, collected through a sink so the stream's bytes are
// seen as they were sent.
platform::HttpResult Exchange(const HttpCall& call)
{
    platform::HttpTransfer transfer;
    transfer.url = call.url;
    transfer.body = call.body;
    transfer.headers = call.headers;
    std::string body;
    // Takes the chunks whatever the status is, so an error's body is there to be printed when the
    // check of the status fails.
    transfer.sink = [&](const char* bytes, uint64_t count) {
        body.append(bytes, count);
        return true;
    };
    platform::HttpResult result = platform::HttpSend(transfer);
    // Moved only after HttpSend has returned, since the sink writes into the same string until
    // then.
    result.body = std::move(body);
    return result;
}

// The name is more than a label for failures: the test below picks out "signed" by it, so renaming
// an answer means changing that line too.
struct Answer {
    const char* name;
    const char* rule; // the stand-in's rule for both requests
};

// Answers of every shape the readers know: text, tool calls (two of them, with arguments cut in
// three), thinking with its signature, a cut-off answer, cached tokens.
const Answer kAnswers[] = {
    { "text", R"({"reply":{"text":"Dear Sam, a fine term's work.","usage":{"in":12,"out":7}},"times":2})" },
    { "tools", R"({"reply":{"text":"Looking.","tool_calls":[{"id":"call_a1","name":"page_picture","arguments":{"page":2}},
        {"id":"call_b2","name":"set_text","arguments":{"text":"Well done, \"Sam\".","n":[1,2]}}],"usage":{"in":30,"out":4}},
        "stream":{"interleave":true},"times":2})" },
    { "tools_only", R"({"reply":{"tool_calls":[{"id":"call_c3","name":"next_pupil","arguments":{}}],"usage":{"in":2,"out":1}},
        "times":2})" },
    { "thinking", R"({"reply":{"text":"Thought answer.","thinking":"Let me think about this.","signature":"c2ln",
        "usage":{"in":5,"out":3,"thoughts":4}},"times":2})" },
    { "signed", R"({"reply":{"text":"Signed answer.","signature":"c2ln","usage":{"in":5,"out":3}},"times":2})" },
    { "truncated", R"({"reply":{"text":"Cut off here","truncated":true,"usage":{"in":3,"out":8192,"cache_read":20,
        "cache_creation":2}},"stream":{"pieces":1},"times":2})" },
};

const Provider kKinds[] = { Provider::anthropic, Provider::openai, Provider::google, Provider::local };

// For each kind and answer the plain form is fetched first and read into the expected text. The
// streamed form is then fed to readers in several cuts, and what each of them folds must read as
// that same text.
TEST(StreamReaderTest, StreamedAndPlainAnswersReadAlikeAtEveryChunkBoundary)
{
    AiServer server;
    std::string error;
    ASSERT_TRUE(server.Start(false, error)) << error;
    for (Provider kind : kKinds) {
        for (const Answer& answer : kAnswers) {
            SCOPED_TRACE(std::string(ProviderJsonName(kind)) + " " + answer.name);
            // Each pair starts from a clean script: a rule counts its uses ("times":2), and one
            // left over from the last answer could otherwise reply to the next.
            ASSERT_TRUE(server.Reset());
            ASSERT_TRUE(server.Script(std::string("[") + answer.rule + "]"));
            Account account = AccountFor(kind, server);
            // A new conversation for each request, so the plain and the streamed one ask the same
            // thing and differ only in the streaming flag.
            auto callOf = [&](bool stream) {
                Conversation conversation(account, {}, "You help teachers.");
                conversation.AddUserMessage("Hi");
                HttpCall call = conversation.BuildRequest(stream);
                AuthHeader(kind, AiServer::KeyOf(kind), call);
                return call;
            };
            platform::HttpResult plain = Exchange(callOf(false));
            platform::HttpResult streamed = Exchange(callOf(true));
            ASSERT_EQ(plain.status, 200) << plain.body;
            ASSERT_EQ(streamed.status, 200) << streamed.body;
            // Without this a server that ignored the flag would go unnoticed: plain JSON passes
            // through the reader unchanged, so the comparisons below would all hold without a
            // stream having been read.
            ASSERT_NE(streamed.body.find("data:"), std::string::npos) << streamed.body;

            Conversation reference(account, {}, "");
            const std::string expected = Describe(reference.ReadReply(200, plain.body));
            // A prefix test, as rfind from position 0 can match only there. Two failed replies
            // with the same error would otherwise count as alike.
            EXPECT_EQ(expected.rfind("ok", 0), 0u) << expected;

            // Plain JSON passes through whole, in one chunk or byte by byte.
            EXPECT_EQ(Fed(kind, plain.body).FinalBody(), plain.body);
            EXPECT_EQ(FedBytewise(kind, plain.body).FinalBody(), plain.body);

            // The stream, cut in one piece, byte by byte, inside every line and between each CR
            // and its LF, reads as the plain answer.
            const std::string& bytes = streamed.body;
            // FedAt wants ascending offsets, and both tables are filled in one pass from the
            // front. A line that starts at byte 10 and has its LF at byte 30 is cut at 20; a blank
            // line of a bare LF is cut just before that LF.
            std::vector<size_t> middles, betweenCrLf;
            for (size_t i = 0, start = 0; i < bytes.size(); ++i) {
                if (bytes[i] == '\n') {
                    middles.push_back((start + i) / 2);
                    start = i + 1;
                }
                // The cut is the offset of the LF, so one chunk ends with the CR and the next
                // begins with the LF. For a stream with bare LF line ends the table stays empty
                // and the reader gets one piece.
                if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                    betweenCrLf.push_back(i + 1);
            }
            // The yardstick for the other three. It stands in the list as well, because its own
            // body must read as the expected text too; the list holds copies, so these checks run
            // on a copied reader.
            const StreamReader whole = Fed(kind, bytes);
            for (const StreamReader& reader : { whole, FedBytewise(kind, bytes), FedAt(kind, bytes, middles),
                     FedAt(kind, bytes, betweenCrLf) }) {
                EXPECT_EQ(reader.FinalBody(), whole.FinalBody());
                EXPECT_EQ(reader.liveText, whole.liveText);
                // The streams end with a line end, so no part of a line may be left waiting,
                // wherever the cuts fell.
                EXPECT_TRUE(reader.LineBuffer().empty());
                Conversation conversation(account, {}, "");
                EXPECT_EQ(Describe(conversation.ReadReply(200, reader.FinalBody())), expected);
            }
            // The live text is the visible answer: no thinking, no signed parts.
            Conversation conversation(account, {}, "");
            const std::string text = conversation.ReadReply(200, plain.body).text;
            // Here the whole text sits in a part with a signature, which the reader folds into the
            // body but doesn't show. The live text stays empty while the reply still reads "Signed
            // answer."
            if (kind == Provider::google && std::string(answer.name) == "signed") {
                EXPECT_EQ(whole.liveText, "");
            } else {
                EXPECT_EQ(whole.liveText, text);
            }
        }
    }
}

// npm's eventsource-parser splits the same streams, cut at the same places, into events that,
// written out again one data line an event, make the reader give the same answer and live text.
TEST(StreamReaderTest, EventSourceParserSplitsTheSameEvents)
{
    // Streams are collected first, then cut tables are made for each. One run of the script splits
    // them all, and the events it reports are turned back into streams for the reader.
    AiServer server;
    std::string error;
    ASSERT_TRUE(server.Start(false, error)) << error;
    struct Stream {
        Provider kind;
        std::string bytes;
    };
    std::vector<Stream> streams;
    for (Provider kind : kKinds) {
        for (const Answer& answer : kAnswers) {
            // Only the streamed request is made here, so one of the rule's two uses remains; the
            // reset clears it before the next answer.
            ASSERT_TRUE(server.Reset());
            ASSERT_TRUE(server.Script(std::string("[") + answer.rule + "]"));
            Conversation conversation(AccountFor(kind, server), {}, "");
            conversation.AddUserMessage("Héllo — ünïcode");
            HttpCall call = conversation.BuildRequest(true);
            AuthHeader(kind, AiServer::KeyOf(kind), call);
            streams.push_back({ kind, Exchange(call).body });
        }
    }
    // Streams of the format's corners that the reader and the format read alike.
    streams.push_back({ Provider::local, ": comment\r\ndata:{\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\n\r\n"
                                         "id: 1\nretry: 5\ndata:  {\"choices\":[{\"delta\":{\"content\":\"é\"}}]}\n\n"
                                         "data: [DONE]\n\n" });
    // Neither data line has a "type", so the event's name alone says what it is. The name comes
    // once with a blank after the colon and once without, and LF and CR LF line ends are mixed.
    streams.push_back({ Provider::openai, "event: response.output_text.delta\ndata: {\"delta\":\"x\"}\n\n"
                                          "event:response.completed\r\ndata: {\"response\":{\"output\":[]}}\r\n\r\n" });

    // Cut tables: every byte, the middle of every line, between each CR and LF, every 7 bytes.
    struct Cut {
        // An index into the streams, which are complete before the first case is made. Four cases
        // share one stream and differ in their cuts.
        size_t stream;
        std::vector<size_t> cuts;
    };
    std::vector<Cut> cases;
    for (size_t i = 0; i < streams.size(); ++i) {
        const std::string& bytes = streams[i].bytes;
        std::vector<size_t> every, middles, crlf, sevens;
        // Starts at 1, since a cut at 0 would make an empty chunk; that also lets the line below
        // look at the byte before. The table of every byte cuts inside characters too, such as the
        // two bytes of an "é" in UTF-8.
        for (size_t at = 1, start = 0; at < bytes.size(); ++at) {
            every.push_back(at);
            if (at % 7 == 0)
                sevens.push_back(at);
            if (bytes[at] == '\n') {
                middles.push_back((start + at) / 2);
                start = at + 1;
                if (bytes[at - 1] == '\r')
                    crlf.push_back(at);
            }
        }
        // Four cases a stream, in this order. With four kinds, six answers and the two streams
        // written by hand that makes 26 streams and 104 cases, so case n belongs to stream n / 4.
        for (auto* table : { &every, &middles, &crlf, &sevens })
            cases.push_back({ i, *table });
    }
    Value input = Value::MakeArray();
    for (const Cut& c : cases) {
        Value cuts = Value::MakeArray();
        for (size_t at : c.cuts)
            cuts.Append(Value::MakeInteger(static_cast<int64_t>(at)));
        // Base64 carries the bytes through JSON unchanged, the CRs and the parts of characters
        // included. The offsets count bytes of the decoded stream, not of this text.
        input.Append(Value::MakeObject()
                .Set("stream", Value::MakeString(Base64Encode(streams[c.stream].bytes)))
                .Set("cuts", std::move(cuts)));
    }
    test::ToolResult run = test::RunTool({ "node", std::string(QM_FIXTURES_DIR) + "/sse_referee.js",
                                             std::string(QM_SOURCE_DIR) + "/build/npm" },
        Value::Dump(input));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Value read;
    ASSERT_TRUE(json::Parse(run.output, read)) << run.output;
    // Results are matched to cases by position only, so the counts must agree before the loop
    // indexes both.
    ASSERT_EQ(read.items.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Stream& stream = streams[cases[i].stream];
        SCOPED_TRACE(std::string(ProviderJsonName(stream.kind)) + " stream " + std::to_string(cases[i].stream) + " cuts "
            + std::to_string(cases[i].cuts.size()));
        // Each event becomes an optional name line, one data line and a blank line. That works
        // because no event here has data of more than one line; a line end inside the data would
        // start a line without a field name.
        std::string again;
        size_t dataLines = 0;
        for (const Value& event : read.items[i].items) {
            if (!event.Get("event").Text().empty())
                again += "event: " + event.Get("event").Text() + "\n";
            again += "data: " + event.Get("data").Text() + "\n\n";
            ++dataLines;
        }
        // Counts the data lines in the raw bytes: a "data:" counts at the very start or right
        // after an LF, not in the middle of a line. Equal counts show that the parser neither lost
        // an event nor joined two.
        size_t ours = 0;
        for (size_t at = stream.bytes.find("data:"); at != std::string::npos; at = stream.bytes.find("data:", at + 5))
            ours += at == 0 || stream.bytes[at - 1] == '\n';
        EXPECT_EQ(dataLines, ours);
        // Ours reads the raw bytes at the same cuts the parser had, while the rebuilt stream goes
        // in whole, so a difference points to how lines were split and not to the folding.
        const StreamReader direct = FedAt(stream.kind, stream.bytes, cases[i].cuts);
        const StreamReader rebuilt = Fed(stream.kind, again);
        EXPECT_EQ(rebuilt.FinalBody(), direct.FinalBody());
        EXPECT_EQ(rebuilt.liveText, direct.liveText);
    }
}

// The first character that is no blank decides: a brace or bracket means plain JSON, while "data"
// or a comment's colon means an event stream. A body of blanks alone, or an empty one, isn't a
// stream and comes back byte for byte.
TEST(StreamReaderTest, PlainBodiesAndBlanks)
{
    struct Case {
        const char* body;
        bool eventStream;
    };
    const Case cases[] = {
        { " \t\r\n {\"error\":{\"message\":\"x\"}}", false },
        { "\n\n[1,2]", false },
        { "", false },
        { " \r\n\t ", false },
        { "\r\ndata: {\"choices\":[]}\n\n", true },
        { ": a comment first\n", true },
    };
    for (const Case& c : cases) {
        const std::string body = c.body;
        SCOPED_TRACE(body);
        for (const StreamReader& reader : { Fed(Provider::local, body), FedBytewise(Provider::local, body) }) {
            EXPECT_EQ(reader.isEventStream, c.eventStream);
            if (!c.eventStream) {
                EXPECT_EQ(reader.FinalBody(), body);
            } else {
                // For a stream the final body is built from its events, so it can't be the raw
                // bytes again, even when there was no event to fold.
                EXPECT_NE(reader.FinalBody(), body);
            }
        }
    }
}

// Checks how lines are told apart and which of them count, apart from the folding: most cases need
// only the live text, and a final body is given where the folded answer matters too.
TEST(StreamReaderTest, LinesOfTheEventStream)
{
    struct Case {
        Provider kind;
        const char* stream;
        const char* live;       // the live text at the end
        const char* finalBody;  // FinalBody, compact; empty: not compared
    };
    // In the second case the lone CR ends nothing, so "a" and "b" share one line. That line holds
    // more than one JSON value, can't be parsed and adds no text; "c" never gets its LF. In the
    // OpenAI case "a" and "b" come under the event's name, "c" follows the blank line and has
    // none, and the "type" of "d" overrides its name, leaving "ab".
    const Case cases[] = {
        // No blank after the colon, one, two (the JSON reader skips the one left).
        { Provider::local, "data:{\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n"
                           "data: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}\n"
                           "data:  {\"choices\":[{\"delta\":{\"content\":\"c\"}}]}\n", "abc", "" },
        // A CR alone ends no line; CR LF does; a line without its LF is never handled.
        { Provider::local, "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r"
                           "data: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}\r\n"
                           "data: {\"choices\":[{\"delta\":{\"content\":\"c\"}}]}", "", "" },
        // Comments, other fields, prefixes in another case, data that isn't an object.
        { Provider::local, ": keep-alive\nid: 7\nretry: 10\nDATA: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n"
                           "data: [1]\ndata: nonsense\ndata: \"text\"\n"
                           "data: {\"choices\":[{\"delta\":{\"content\":\"y\"}}]}\n", "y", "" },
        // The text is written into the message with its escapes, and the members after it stay.
        { Provider::local, "data: {\"choices\":[{\"delta\":{\"content\":\"Sam said \\\"hi\\\"\\n\\u0001\\\\\"}}]}\n"
                           "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n"
                           "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":5}}\n", "Sam said \"hi\"\n\x01\\",
            R"({"choices":[{"message":{"role":"assistant","content":"Sam said \"hi\"\n\u0001\\"},"finish_reason":"stop"}],"usage":{"prompt_tokens":5}})" },
        // [DONE] ends nothing: what comes after it is still read.
        { Provider::local, "data: [DONE]\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"z\"}}]}\n\n", "z",
            R"({"choices":[{"message":{"role":"assistant","content":"z"}}]})" },
        // An event name holds for every data line until a blank line; a "type" wins over it.
        { Provider::openai, "event: response.output_text.delta\ndata: {\"delta\":\"a\"}\ndata: {\"delta\":\"b\"}\n\n"
                            "data: {\"delta\":\"c\"}\n"
                            "event:response.output_text.delta\ndata: {\"type\":\"response.other\",\"delta\":\"d\"}\n", "ab",
            kAnswerStoppedBody.data() },
        { Provider::anthropic, "event: content_block_delta\n"
                               "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n"
                               "data: {\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Hi\"}}\n\n"
                               "data: {\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"!\"}}\n", "Hi",
            R"({"content":[{"type":"text","text":"Hi"}]})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        // Fed once whole and once byte by byte, so a rule that held only when a line arrives in
        // one chunk would show.
        for (const StreamReader& reader : { Fed(c.kind, c.stream), FedBytewise(c.kind, c.stream) }) {
            EXPECT_EQ(reader.liveText, c.live);
            // Tests the first character, so an empty string switches the comparison off instead of
            // demanding an empty body.
            if (*c.finalBody) {
                EXPECT_EQ(reader.FinalBody(), c.finalBody);
            }
        }
    }
}

TEST(StreamReaderTest, FoldingEdgeCasesOfEachKind)
{
    struct Case {
        const char* name;
        Provider kind;
        const char* stream;
        // In the local case with two calls the pieces join by index: "ge" and "t" make "get", and
        // "{\"x" and "\":1}" make one set of arguments. The empty id doesn't replace "b", the
        // later null doesn't replace the finish reason, and index 5000 is dropped. The calls come
        // out in the order of their indexes, although index 1 arrived first.
        const char* finalBody;
        // What has been shown stays shown: after the local error the final body holds the error
        // alone, but the live text is still "Hel". Google's "Dear Sam?" leaves out the signed "!"
        // and the thought "tu".
        const char* live;
    };
    // In the first case the pieces join to {"page": 2} and are parsed into the block's input. The
    // message's own content, [1], gives way to the folded blocks, both usage counts end up in one
    // object, and STOP_REASON is found despite its capitals and written as stop_reason. In the
    // second, index 1 arrives without an index 0, so an empty object fills the gap.
    const Case cases[] = {
        { "anthropic tool input in three pieces; a delta beyond the blocks is skipped", Provider::anthropic,
            "data: {\"type\":\"message_start\",\"message\":{\"id\":\"m\",\"content\":[1],\"usage\":{\"input_tokens\":3}}}\n"
            "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"tool_use\",\"id\":\"t\",\"name\":\"n\",\"input\":{}}}\n"
            "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{\\\"pa\"}}\n"
            "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"ge\\\": \"}}\n"
            "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"2}\"}}\n"
            "data: {\"type\":\"content_block_delta\",\"index\":3,\"delta\":{\"type\":\"text_delta\",\"text\":\"lost\"}}\n"
            "data: {\"type\":\"content_block_stop\",\"index\":0}\n"
            "data: {\"type\":\"message_delta\",\"delta\":{\"STOP_REASON\":\"tool_use\"},\"usage\":{\"output_tokens\":9}}\n",
            R"({"id":"m","content":[{"type":"tool_use","id":"t","name":"n","input":{"page":2}}],"usage":{"input_tokens":3,"output_tokens":9},"stop_reason":"tool_use"})",
            "" },
        { "anthropic tool input that doesn't parse becomes an empty object", Provider::anthropic,
            "data: {\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"tool_use\",\"input\":{}}}\n"
            "data: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{\\\"a\\\":\"}}\n"
            "data: {\"type\":\"content_block_stop\",\"index\":1}\n",
            R"({"content":[{},{"type":"tool_use","input":{}}]})", "" },
        { "anthropic indexes of 1,024 and more, and negative ones, are skipped", Provider::anthropic,
            "data: {\"type\":\"content_block_start\",\"index\":1024,\"content_block\":{\"type\":\"text\"}}\n"
            "data: {\"type\":\"content_block_start\",\"index\":1e300,\"content_block\":{\"type\":\"text\"}}\n"
            "data: {\"type\":\"content_block_start\",\"index\":-1,\"content_block\":{\"type\":\"text\"}}\n"
            "data: {\"type\":\"content_block_start\",\"index\":1023,\"content_block\":{\"type\":\"text\"}}\n"
            "data: {\"type\":\"content_block_delta\",\"index\":-1,\"delta\":{\"type\":\"text_delta\",\"text\":\"x\"}}\n"
            "data: {\"type\":\"content_block_stop\",\"index\":99999999999}\n",
            "", "" },
        { "anthropic thinking and signature; an error event wins", Provider::anthropic,
            "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"thinking\",\"thinking\":\"\"}}\n"
            "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"hm\"}}\n"
            "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"signature_delta\",\"signature\":\"c2\"}}\n"
            "event: error\ndata: {\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}\n",
            R"({"error":{"type":"overloaded_error","message":"Overloaded"}})", "" },
        { "local: two tool calls interleaved by index, no text: content null", Provider::local,
            "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\",\"content\":null}}]}\n"
            "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":1,\"id\":\"b\",\"function\":{\"name\":\"se\",\"arguments\":\"\"}}]}}]}\n"
            "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"id\":\"a\",\"function\":{\"name\":\"ge\",\"arguments\":\"{\\\"x\"}}]}}]}\n"
            "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":1,\"id\":\"\",\"function\":{\"name\":\"t\",\"arguments\":\"{}\"}}]}}]}\n"
            "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"name\":\"t\",\"arguments\":\"\\\":1}\"}}]}}]}\n"
            "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":5000,\"function\":{\"name\":\"far\"}}]}}]}\n"
            "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"tool_calls\"}]}\n"
            "data: {\"choices\":[{\"delta\":{},\"finish_reason\":null}]}\n"
            "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":4,\"completion_tokens\":2}}\n"
            "data: [DONE]\n",
            R"({"choices":[{"message":{"role":"assistant","content":null,"tool_calls":[)"
            R"({"id":"a","type":"function","function":{"name":"get","arguments":"{\"x\":1}"}},)"
            R"({"id":"b","type":"function","function":{"name":"set","arguments":"{}"}}]},"finish_reason":"tool_calls"}],)"
            R"("usage":{"prompt_tokens":4,"completion_tokens":2}})",
            "" },
        { "local: an error in a 200", Provider::local,
            "data: {\"choices\":[{\"delta\":{\"content\":\"Hel\"}}]}\n\ndata: {\"error\":{\"message\":\"busy\"}}\n\n",
            R"({"error":{"message":"busy"}})", "Hel" },
        { "google: two text chunks make one part; a signed chunk starts a new one and isn't shown", Provider::google,
            "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Dear \"}]}}]}\r\n\r\n"
            "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Sam\"}]}}]}\r\n\r\n"
            "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"!\",\"thoughtSignature\":\"s\"}]}}]}\r\n\r\n"
            "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"?\"}]}}]}\r\n\r\n"
            "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"t\",\"thought\":true}]}}]}\r\n\r\n"
            "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"u\",\"thought\":true},{\"functionCall\":{\"name\":\"f\"}}]},"
            "\"finishReason\":\"STOP\"}],\"usageMetadata\":{\"promptTokenCount\":2}}\r\n\r\n",
            R"({"candidates":[{"content":{"role":"model","parts":[{"text":"Dear Sam"},{"text":"!","thoughtSignature":"s"},)"
            R"({"text":"?"},{"text":"tu","thought":true},{"functionCall":{"name":"f"}}]},"finishReason":"STOP"}],)"
            R"("usageMetadata":{"promptTokenCount":2}})",
            "Dear Sam?" },
        { "google: an error in a 200", Provider::google,
            "data: {\"error\":{\"code\":500,\"message\":\"x\",\"status\":\"INTERNAL\"}}\r\n\r\n",
            R"({"error":{"code":500,"message":"x","status":"INTERNAL"}})", "" },
        { "openai: deltas and no final event: the cut-off body", Provider::openai,
            "event: response.output_text.delta\ndata: {\"type\":\"response.output_text.delta\",\"delta\":\"Hel\"}\n\n"
            "event: response.output_text.delta\ndata: {\"type\":\"response.output_text.delta\",\"delta\":\"lo\"}\n\n",
            kAnswerStoppedBody.data(), "Hello" },
        { "openai: response.failed", Provider::openai,
            "data: {\"type\":\"response.failed\",\"response\":{\"status\":\"failed\",\"error\":{\"code\":\"server_error\",\"message\":\"m\"}}}\n",
            R"({"error":{"code":"server_error","message":"m"}})", "" },
        { "openai: an error event", Provider::openai,
            "event: error\ndata: {\"code\":\"rate_limit\",\"message\":\"slow\"}\n",
            R"({"error":{"code":"rate_limit","message":"slow"}})", "" },
        { "openai: incomplete is the answer", Provider::openai,
            "data: {\"type\":\"response.incomplete\",\"response\":{\"status\":\"incomplete\",\"output\":[]}}\n",
            R"({"status":"incomplete","output":[]})", "" },
        { "no event at all", Provider::anthropic, ": just comments\n\n", kAnswerStoppedBody.data(), "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamReader reader = Fed(c.kind, c.stream);
        // Empty for the case of the capped indexes, whose body would be over a thousand blocks
        // long; its size is checked after the loop instead.
        if (*c.finalBody) {
            EXPECT_EQ(reader.FinalBody(), c.finalBody);
        }
        EXPECT_EQ(reader.liveText, c.live);
        EXPECT_EQ(FedBytewise(c.kind, c.stream).FinalBody(), reader.FinalBody());
        // The pieces of tool input are kept by block index, so this shows that no index from a
        // stream can make that store grow past the cap.
        EXPECT_LE(reader.partialInput.size(), static_cast<size_t>(kMaxStreamIndex));
    }
    // The capped indexes: one block at 1,023, nothing at 1,024 and beyond.
    StreamReader capped = Fed(Provider::anthropic, cases[2].stream);
    // The one block accepted has index 1,023, so the list is 1,024 long and the places before it
    // are fillers. The stream is taken by position: the case of the capped indexes must stay third
    // in the table.
    EXPECT_EQ(capped.folded.Get("content").items.size(), 1024u);
    EXPECT_EQ(capped.partialInput.size(), 1024u);
}

// Cuts each kind's stream after a complete event in the middle of the text. Three kinds can still
// give the words that had come; OpenAI's answer arrives whole in its last event, so without that
// event there is only the cut-off body.
TEST(StreamReaderTest, BreakOffGivesWhatWasFoldedOrTheCutOffBody)
{
    AiServer server;
    std::string error;
    ASSERT_TRUE(server.Start(false, error)) << error;
    for (Provider kind : kKinds) {
        SCOPED_TRACE(std::string(ProviderJsonName(kind)));
        ASSERT_TRUE(server.Reset());
        ASSERT_TRUE(server.Script(R"([{"reply":{"text":"Dear Sam, a fine term's work."},"stream":{"pieces":4}}])"));
        Account account = AccountFor(kind, server);
        Conversation conversation(account, {}, "");
        conversation.AddUserMessage("Hi");
        HttpCall call = conversation.BuildRequest(true);
        AuthHeader(kind, AiServer::KeyOf(kind), call);
        const std::string whole = Exchange(call).body;
        // The stream up to the end of the event of its fourth text delta.
        const size_t fourth = whole.find("\"fine\"");
        ASSERT_NE(fourth, std::string::npos) << whole;
        const size_t lf = whole.find("\n\n", fourth);
        const size_t crlf = whole.find("\r\n\r\n", fourth);
        ASSERT_TRUE(lf != std::string::npos || crlf != std::string::npos);
        // A stream has one kind of blank line or the other. The search that fails gives npos, the
        // largest value, so the smaller offset is the one found. With an LF pair at 120 the cut is
        // 122, just past the blank line, and the event is complete.
        const size_t cut = crlf < lf ? crlf + 4 : lf + 2;
        StreamReader reader = Fed(kind, whole.substr(0, cut));
        EXPECT_EQ(reader.liveText, "Dear Sam, a fine");
        Conversation reading(account, {}, "");
        Reply reply = reading.ReadReply(200, reader.FinalBody());
        // The deltas did feed the live text, but they aren't folded into an answer. The reply
        // therefore fails with the error for a stopped answer instead of passing half a text off
        // as the whole.
        if (kind == Provider::openai) {
            EXPECT_EQ(reader.FinalBody(), kAnswerStoppedBody);
            EXPECT_FALSE(reply.ok);
            EXPECT_NE(reply.error.find("The answer stopped before it was complete."), std::string::npos) << reply.error;
        } else {
            EXPECT_TRUE(reply.ok) << reply.error;
            EXPECT_EQ(reply.text, "Dear Sam, a fine");
        }
    }
}

// A local server's stream of many text deltas, with CR LF and LF line ends, a comment and a
// line far longer than the reader's first room, and the plain answer's body.
std::string ManyDeltas()
{
    // Even deltas end in LF pairs and odd ones in CR LF pairs, so the line end changes with each
    // event. The eighth text is 900 times "w", and the tests below find the long line by searching
    // for exactly that run.
    std::string stream = ": warming up\r\n\r\n";
    for (int i = 0; i < 40; ++i) {
        const std::string text = i == 7 ? std::string(900, 'w') : "part " + std::to_string(i) + " of the report, ";
        stream += "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + text + "\"}}]}" + (i % 2 ? "\r\n\r\n" : "\n\n");
    }
    // The closing events carry no text, so the live text is the forty deltas joined. The finish
    // reason and the usage still have to reach the final body.
    stream += "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n";
    stream += "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":3,\"completion_tokens\":40}}\n\ndata: [DONE]\n\n";
    return stream;
}

TEST(StreamReaderTest, ChunksOfEveryFewBytesReadAsTheWhole)
{
    // Feed's own path for a few bytes (one byte, and up to 15), the chunks of 16 and more that
    // it passes on, and chunks that cross the end of the store's room.
    const std::string plain = "{\"choices\":[{\"message\":{\"content\":\"" + std::string(700, 'p') + "\"}}]}\n";
    for (const std::string& body : { ManyDeltas(), plain }) {
        const StreamReader whole = Fed(Provider::local, body);
        // Covers each size on both sides of the border at 16 bytes. A size that doesn't divide the
        // body's length ends with a shorter chunk, so the last call may take another path than
        // those before it.
        for (size_t chunk = 1; chunk <= 17; ++chunk) {
            SCOPED_TRACE(std::to_string(chunk) + "-byte chunks of " + body.substr(0, 12));
            StreamReader reader(Provider::local);
            for (size_t at = 0; at < body.size(); at += chunk)
                ASSERT_TRUE(reader.Feed(body.data() + at, std::min(chunk, body.size() - at)));
            EXPECT_EQ(reader.liveText, whole.liveText);
            EXPECT_EQ(reader.FinalBody(), whole.FinalBody());
            // What the reader still keeps must also be independent of the chunks, not just the
            // answer made from it.
            EXPECT_EQ(reader.RawBody(), whole.RawBody());
        }
    }
    // Comparing readers with each other would miss a loss common to them all, so the long text and
    // the plain body are checked against what was fed.
    EXPECT_NE(Fed(Provider::local, ManyDeltas()).liveText.find(std::string(900, 'w')), std::string::npos);
    EXPECT_EQ(Fed(Provider::local, plain).FinalBody(), plain);
}

TEST(StreamReaderTest, CopiedOrMovedReaderGoesOnWhereItWas)
{
    // A reader copied or moved part-way keeps its unended line and its room in its own store:
    // the copy and the original each read the rest, one byte at a time, as the whole, and a
    // moved reader as the one it was moved from. Cut before anything came, in the first blanks,
    // inside a line, inside the long line and at a line's end.
    const std::string plain = "  {\"choices\":[{\"message\":{\"content\":\"" + std::string(700, 'p') + "\"}}]}";
    for (const std::string& body : { ManyDeltas(), plain }) {
        const StreamReader whole = Fed(Provider::local, body);
        // Not found in the plain body, where npos + 450 wraps round to 449 and, for the cut at a
        // line's end, npos + 1 wraps to 0. Both are still offsets inside that body, so the list
        // serves both bodies.
        const size_t longLine = body.find(std::string(900, 'w'));
        for (size_t cut : { size_t(0), size_t(1), size_t(20), longLine + 450, body.find('\n', 300) + 1, body.size() - 3 }) {
            cut = std::min(cut, body.size());
            for (const std::string how : { "copy", "copy-assign", "move", "move-assign" }) {
                SCOPED_TRACE(how + " at " + std::to_string(cut) + " of " + body.substr(0, 12));
                StreamReader original = FedBytewise(Provider::local, body.substr(0, cut));
                // Copied into a string of its own, as the original may be moved from before the
                // comparison.
                const std::string before(original.RawBody());
                StreamReader other(Provider::local);
                // The target has already taken a byte of its own. Assignment must replace all of
                // its state, or this "x" would turn up in front of the text.
                ASSERT_TRUE(other.Feed("x", 1));
                if (how == "copy") {
                    StreamReader copy(original);
                    // The copy is gone at the end of this block. If the reader held a pointer into
                    // the copy's store instead of its own, the bytes fed below would go astray.
                    other = std::move(copy);
                } else if (how == "copy-assign") {
                    other = original;
                } else if (how == "move") {
                    StreamReader moved(std::move(original));
                    other = std::move(moved);
                } else {
                    other = std::move(original);
                }
                EXPECT_EQ(other.RawBody(), before);
                for (size_t at = cut; at < body.size(); ++at)
                    ASSERT_TRUE(other.Feed(body.data() + at, 1));
                EXPECT_EQ(other.liveText, whole.liveText);
                EXPECT_EQ(other.FinalBody(), whole.FinalBody());
                EXPECT_EQ(other.RawBody(), whole.RawBody());
                // The original reads its rest only after the other has read it all, so a store
                // shared by the two would show here. A reader that was moved from isn't used
                // again.
                if (how.starts_with("copy")) {
                    for (size_t at = cut; at < body.size(); ++at)
                        ASSERT_TRUE(original.Feed(body.data() + at, 1));
                    EXPECT_EQ(original.FinalBody(), whole.FinalBody());
                }
            }
        }
    }
}

// The stated length may change when memory is taken, but not the result: the answers must match
// those of a reader that was told nothing.
TEST(StreamReaderTest, StatedLengthSizesWhatIsKeptOnceAndChangesNothingElse)
{
    const std::string plain = "{\"choices\":[{\"message\":{\"content\":\"" + std::string(5000, 'p') + "\"}}]}";
    for (const std::string& body : { ManyDeltas(), plain }) {
        const StreamReader unsized = Fed(Provider::local, body);
        const bool stream = unsized.isEventStream;
        // The reply's length, one that falls short and one far too long: only a hint.
        for (uint64_t stated : { uint64_t(body.size()), uint64_t(body.size() / 3), uint64_t(body.size()) * 3 + 1 }) {
            SCOPED_TRACE(std::to_string(stated) + " stated of " + std::to_string(body.size()));
            StreamReader reader(Provider::local);
            // Comes before the first chunk, as the room is to be taken once, ahead of the text.
            reader.Expect(stated);
            const char* kept = nullptr;
            bool moved = false;
            for (size_t at = 0; at < body.size(); at += 1000) {
                ASSERT_TRUE(reader.Feed(body.data() + at, std::min<size_t>(1000, body.size() - at)));
                // The address shows whether the text was moved to new room. For a stream it's the
                // live text that grows from chunk to chunk, for a plain body the raw bytes.
                const char* now = stream ? reader.liveText.data() : reader.RawBody().data();
                // No address is known in the first round, so nothing is compared then. The plain
                // body has 5,040 bytes and takes six chunks, which leaves five comparisons, and
                // one move is enough to set the flag for good.
                moved |= kept && now != kept;
                kept = now;
            }
            EXPECT_EQ(reader.liveText, unsized.liveText);
            EXPECT_EQ(reader.FinalBody(), unsized.FinalBody());
            // Sized once when the length holds it all: the text never moved as it grew.
            if (stated >= body.size()) {
                EXPECT_FALSE(moved);
            }
        }
    }
}

TEST(StreamReaderTest, LocalAnswerOfAnyShareOfEscapesIsWrittenWhole)
{
    // The answer is written into room for the text and an eighth more: texts with none, a few
    // and nothing but characters that need escaping all come out whole.
    for (const std::string& piece : { std::string("plain words "), std::string("a \\\"quoted\\\" line\\n"),
             std::string("\\\"\\\\\\n\\t\\u0001\\r") }) {
        SCOPED_TRACE(piece);
        // The pieces are already in escaped form, as they go straight into the JSON. The last one
        // is six characters written in 16 bytes, so 300 of them are 1,800 characters and need at
        // least 4,800 bytes when written again. An eighth more than 1,800 is 2,025, so the first
        // room can't hold them.
        std::string stream;
        for (int i = 0; i < 300; ++i)
            stream += "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + piece + "\"}}]}\n\n";
        stream += "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\ndata: [DONE]\n\n";
        const StreamReader reader = Fed(Provider::local, stream);
        Value answer;
        ASSERT_TRUE(json::Parse(reader.FinalBody(), answer));
        // Parsing undoes the escapes, so the content must equal the live text, which never had
        // them.
        EXPECT_EQ(answer.Get("choices").items.at(0).Get("message").Get("content").Text(), reader.liveText);
        // Each of the 300 deltas adds the same number of characters, so a remainder would mean
        // that some piece came out longer or shorter than the others.
        EXPECT_EQ(reader.liveText.size() % 300, 0u);
        Conversation conversation(Account {}, {}, "");
        // The account is otherwise empty. Its provider decides how ReadReply takes the body apart,
        // so it has to be set before the call.
        conversation.account.provider = Provider::local;
        EXPECT_EQ(conversation.ReadReply(200, reader.FinalBody()).text, reader.liveText);
    }
}

TEST(StreamReaderTest, LongStreamKeepsOnlyItsUnendedLineAndStillEndsAtTheLimit)
{
    // Lines of 1 KiB in chunks of 1 MiB that end inside a line: what has been read is let go,
    // and the bytes let go still count towards the limit.
    std::string lines;
    // Two bytes, 1,021 and the LF make 1,024, so the loop below fills exactly 2 MiB with whole
    // lines. They are comments, so they add nothing to the answer and count only as bytes.
    const std::string line = ": " + std::string(1021, 'k') + "\n";
    while (lines.size() < 2 * 1024 * 1024)
        lines += line;
    StreamReader reader(Provider::local);
    // The line is 46 bytes long, LF included, and the total below starts from the same 46;
    // changing the text means changing both.
    ASSERT_TRUE(reader.Feed("data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n", 46));
    const size_t chunk = 1024 * 1024 + 7;
    uint64_t total = 46;
    bool fed = true;
    // The offset runs 0, 14, 28 and so on, because 1,048,583 leaves 14 when divided by 1,048,569.
    // The divisor keeps the offset plus a chunk within the lines. The check of the total ends the
    // loop even if the reader should never refuse.
    for (size_t at = 0; fed && total <= kMaxStreamBytes; at = (at + chunk) % (lines.size() - chunk)) {
        fed = reader.Feed(lines.data() + at, chunk);
        total += chunk;
        if (fed) {
            // After a chunk only the beginning of an unended line may be left, which is shorter
            // than a whole line. A reader that kept what it had read would hold a megabyte here.
            EXPECT_LT(reader.RawBody().size(), line.size());
        }
    }
    EXPECT_FALSE(fed);
    EXPECT_GT(total, kMaxStreamBytes);
    // The total includes the refused chunk. Without it the sum is still within the limit, so the
    // reader refused the first chunk that crossed it and none before.
    EXPECT_LE(total - chunk, kMaxStreamBytes);
    EXPECT_TRUE(reader.TooLarge());
    // The text already shown stays, while the final body becomes the error for a reply that is too
    // large.
    EXPECT_EQ(reader.liveText, "a");
    EXPECT_EQ(reader.FinalBody(), kAnswerTooLargeBody);
}

TEST(StreamReaderTest, SingleBytesAreTakenUpToTheLimitExactlyAndNoneAfter)
{
    // The way for single bytes closes a few bytes short of the limit; the chunk's way takes
    // the bytes from there one at a time, up to the limit itself, and refuses the next. Of an
    // event stream, some of those bytes end lines, and lines let go still count.
    for (bool stream : { false, true }) {
        SCOPED_TRACE(stream ? "event stream" : "plain body");
        StreamReader reader(Provider::local);
        std::string body = stream ? "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n" : "{\"text\":\"";
        const std::string line = ": " + std::string(1021, 'k') + "\n";
        while (body.size() < 2 * 1024 * 1024)
            body += stream ? line : std::string(1024, 'k');
        // Big chunks take the reader to 100 bytes short of the limit, because feeding everything
        // byte by byte would be slow. The last 100 bytes are then fed singly.
        const uint64_t before = kMaxStreamBytes - 100;
        uint64_t total = 0;
        // The body is at least 2 MiB, so half of it plus a chunk of 1 MiB never runs past its end.
        // The last chunk is cut short to stop exactly at the mark.
        for (size_t at = 0; total < before; at = std::min<size_t>(at + 1024 * 1024, body.size() / 2)) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(1024 * 1024, before - total));
            ASSERT_TRUE(reader.Feed(body.data() + at, chunk));
            total += chunk;
        }
        for (int i = 0; total < kMaxStreamBytes; ++i) {
            // In the stream the 37th and the 74th of the 100 bytes are LFs. Two lines therefore
            // end within the last stretch, and the bytes let go with them must still count.
            const char c = stream && i % 37 == 36 ? '\n' : 'k';
            ASSERT_TRUE(reader.Feed(&c, 1)) << "at byte " << total;
            ++total;
            // Checked after each byte, the last one included: a reply of exactly the limit isn't
            // too large yet.
            EXPECT_FALSE(reader.TooLarge());
        }
        if (!stream) {
            // Only a plain body is kept whole. The stream's ended lines have been let go, so its
            // raw size says nothing about the total.
            EXPECT_EQ(reader.RawBody().size(), kMaxStreamBytes);
        }
        EXPECT_FALSE(reader.Feed("k", 1));
        EXPECT_TRUE(reader.TooLarge());
        // The refusal lasts: once over the limit the reader takes nothing more, even a single
        // byte.
        EXPECT_FALSE(reader.Feed("k", 1));
        EXPECT_EQ(reader.FinalBody(), kAnswerTooLargeBody);
    }
}

TEST(StreamReaderTest, AnswerPastTheLimitEndsWithItsOwnError)
{
    for (bool stream : { false, true }) {
        StreamReader reader(Provider::local);
        std::string chunk(1024 * 1024, ' ');
        const std::string start = stream ? "data: {\"choices\":[{\"delta\":{\"content\":\"" : "{\"text\":\"";
        // Written over the same number of blanks, so the chunk stays exactly 1 MiB. It has no line
        // end, which makes the stream one line that never ends, the case in which nothing can be
        // let go.
        chunk.replace(0, start.size(), start);
        bool fed = true;
        uint64_t total = 0;
        while (fed && total <= kMaxStreamBytes) {
            fed = reader.Feed(chunk.data(), chunk.size());
            total += chunk.size();
        }
        EXPECT_FALSE(fed);
        EXPECT_TRUE(reader.TooLarge());
        // Whole chunks fill the limit exactly and the next one is refused, which holds as long as
        // the limit is a multiple of 1 MiB.
        EXPECT_EQ(total, kMaxStreamBytes + chunk.size());
        // The refused chunk isn't stored first and rejected afterwards, so what is kept never
        // grows past the limit.
        EXPECT_LE(reader.RawBody().size(), kMaxStreamBytes);
        EXPECT_FALSE(reader.Feed("x", 1));
        EXPECT_EQ(reader.FinalBody(), kAnswerTooLargeBody);
        Conversation conversation(Account {}, {}, "");
        conversation.account.provider = Provider::local;
        // The status is still 200, so the error has to come from the body alone: the reader's own
        // text must read as a failed reply with its own message.
        Reply reply = conversation.ReadReply(200, reader.FinalBody());
        EXPECT_FALSE(reply.ok);
        EXPECT_NE(reply.error.find("The answer was too large."), std::string::npos) << reply.error;
    }
}

}
}
