/*
 * Keeps one conversation in the JSON form of the account's provider and translates only at its
 * edges. AddUserMessage and AddToolResults append what the user and the tools say, BuildRequest
 * writes the next HTTP call from that state, and ReadReply turns the answer into a neutral Reply
 * and records it. For openai the state is `pending` plus the id of the last answer; for the other
 * providers it is the full history in `messages`, sent again with each request. When an answer
 * holds tool calls, their results must be added before the next request is built, because they
 * refer back to the calls in that answer.
 */
#include "ai/ai_conversation.h"

#include "ai/ai_error_text.h"
#include "foundation/base64.h"
#include "foundation/text.h"

#include <utility>

namespace qm::ai {

namespace {

using json::Value;

// Gives a shared null value for a missing member, so lookups can be nested without a check at each
// step. A found member is a reference into `object` and must not outlive it.
const Value& Member(const Value& object, std::string_view name)
{
    const Value* found = object.FindExact(name);
    return found ? *found : Value::Null();
}

Value Text(std::string text)
{
    return Value::MakeString(std::move(text));
}

// The body is written straight into its text, member by member, with the stored messages
// (pictures' Base64 and all) written once by the JSON writer: building the whole body as a
// value first would copy every picture again for every request.
class BodyWriter {
public:
    // Opens the object at once and keeps a reference to the caller's text, so a second writer on
    // the same text writes a nested object in place. Nothing closes the object by itself: each
    // writer needs one End.
    explicit BodyWriter(std::string& out)
        : out(out)
    {
        out += '{';
    }
    // Writes the comma, the name and the colon, and leaves the value to the caller, who must write
    // exactly one before the next Key. The comma depends on this writer's own `first`, so a nested
    // writer starts without one.
    void Key(std::string_view name)
    {
        if (!first)
            out += ',';
        first = false;
        out += json::Quote(name);
        out += ':';
    }
    void String(std::string_view name, std::string_view text)
    {
        Key(name);
        out += json::Quote(text);
    }
    // The text goes in unquoted and unchecked, so it must already be valid JSON, such as a number,
    // true or a finished object.
    void Raw(std::string_view name, std::string_view text)
    {
        Key(name);
        out += text;
    }
    void Write(std::string_view name, const Value& value)
    {
        Key(name);
        Value::WriteTo(out, value);
    }
    void End() { out += '}'; }

    std::string& out;

private:
    bool first = true;
};

// The paths added by BuildRequest begin with a slash, so a base ending in "/v1//" is cut to "/v1"
// to give "/v1/responses" and not a run of slashes.
std::string TrimmedBase(const Account& account)
{
    std::string base = account.EffectiveBaseUrl();
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

Value PictureBlock(std::string_view png)
{
    return Value::MakeObject()
        .Set("type", Text("image"))
        .Set("source", Value::MakeObject()
                .Set("type", Text("base64"))
                .Set("media_type", Text("image/png"))
                .Set("data", Text(Base64Encode(png))));
}

Value InlinePicture(std::string_view png)
{
    return Value::MakeObject().Set("inlineData",
        Value::MakeObject().Set("mimeType", Text("image/png")).Set("data", Text(Base64Encode(png))));
}

// These providers send a call's arguments as JSON inside a string. Text that doesn't parse, or
// parses to something other than an object, such as "[1]", gives an empty object, so the call
// itself is still reported.
Value ArgumentsFromText(const std::string& text)
{
    Value parsed;
    if (json::Parse(text, parsed) && parsed.kind == json::KindObject)
        return parsed;
    return Value::MakeObject();
}

// One answer can mix messages and function calls in its output list; items of other types are
// passed over. The "call_id" is kept as the call's id because AddToolResults must send that same
// value back.
void ReadOpenAi(const Value& root, Reply& reply)
{
    for (const Value& item : Member(root, "output").items) {
        const std::string type = Member(item, "type").Text();
        if (type == "message") {
            for (const Value& part : Member(item, "content").items) {
                if (Member(part, "type").Text() == "output_text")
                    reply.text += Member(part, "text").Text();
            }
        } else if (type == "function_call") {
            reply.toolCalls.push_back({ Member(item, "call_id").Text(), Member(item, "name").Text(),
                ArgumentsFromText(Member(item, "arguments").Text()) });
        }
    }
    reply.truncated = Member(root, "status").Text() == "incomplete";
    const Value& usage = Member(root, "usage");
    reply.inputTokens = WholeNumberOf(Member(usage, "input_tokens"));
    reply.outputTokens = WholeNumberOf(Member(usage, "output_tokens"));
}

}

std::string DataUrl(std::string_view png)
{
    return "data:image/png;base64," + Base64Encode(png);
}

Value SchemaForGemini(const Value& schema)
{
    Value copy;
    // A scalar has no items or keys, so the recursion ends there with its kind and text copied.
    copy.kind = schema.kind;
    copy.text = schema.text;
    for (const Value& item : schema.items)
        copy.items.push_back(SchemaForGemini(item));
    for (size_t i = 0; i < schema.keys.size() && i < schema.values.size(); ++i) {
        const std::string& key = schema.keys[i];
        if (key == "additionalProperties" || key == "default" || key == "$schema")
            continue;
        copy.keys.push_back(key);
        // The values under these two keys are lists of plain data, not schemas, so they skip the
        // recursion. For example, {"type":"string","default":"a","enum":["a","b"]} becomes
        // {"type":"string","enum":["a","b"]}.
        copy.values.push_back(key == "enum" || key == "required" ? schema.values[i] : SchemaForGemini(schema.values[i]));
    }
    return copy;
}

// Both lists start as empty arrays because the other methods append to them and BuildRequest
// writes them out as they are.
Conversation::Conversation(Account account, std::vector<ToolSpec> tools, std::string system)
    : account(std::move(account))
    , tools(std::move(tools))
    , system(std::move(system))
    , messages(Value::MakeArray())
    , pending(Value::MakeArray())
{
}

void Conversation::AddUserMessage(const std::string& text, std::string_view picture)
{
    Value content = Value::MakeArray();
    switch (account.provider) {
    case Provider::anthropic:
        // The picture goes before the text in this form; the other providers' forms below put it
        // after.
        if (!picture.empty())
            content.Append(PictureBlock(picture));
        content.Append(Value::MakeObject().Set("type", Text("text")).Set("text", Text(text)));
        messages.Append(Value::MakeObject().Set("role", Text("user")).Set("content", std::move(content)));
        break;
    case Provider::openai:
        content.Append(Value::MakeObject().Set("type", Text("input_text")).Set("text", Text(text)));
        if (!picture.empty())
            content.Append(Value::MakeObject().Set("type", Text("input_image")).Set("image_url", Text(DataUrl(picture))));
        // Goes to `pending`, not `messages`: the provider already holds the earlier turns, so only
        // new input is collected here.
        pending.Append(Value::MakeObject().Set("role", Text("user")).Set("content", std::move(content)));
        break;
    case Provider::google: {
        Value parts = Value::MakeArray();
        parts.Append(Value::MakeObject().Set("text", Text(text)));
        if (!picture.empty())
            parts.Append(InlinePicture(picture));
        messages.Append(Value::MakeObject().Set("role", Text("user")).Set("parts", std::move(parts)));
        break;
    }
    default:
        // Without a picture the content is a plain string; the array of typed parts is used only
        // when there is a picture to carry.
        if (picture.empty()) {
            messages.Append(Value::MakeObject().Set("role", Text("user")).Set("content", Text(text)));
        } else {
            content.Append(Value::MakeObject().Set("type", Text("text")).Set("text", Text(text)));
            content.Append(Value::MakeObject()
                    .Set("type", Text("image_url"))
                    .Set("image_url", Value::MakeObject().Set("url", Text(DataUrl(picture)))));
            messages.Append(Value::MakeObject().Set("role", Text("user")).Set("content", std::move(content)));
        }
        break;
    }
}

// Fills in the address, headers and body from the current state and changes nothing, so building
// again after a failed request gives the same call.
HttpCall Conversation::BuildRequest(bool stream) const
{
    HttpCall call;
    call.headers.emplace_back("Content-Type", "application/json");
    if (stream)
        call.headers.emplace_back("Accept", "text/event-stream");
    const std::string base = TrimmedBase(account);
    BodyWriter body(call.body);
    switch (account.provider) {
    case Provider::anthropic:
        call.url = base + "/v1/messages";
        call.headers.emplace_back("anthropic-version", kAnthropicVersion);
        body.String("model", account.model);
        // The Messages API requires this member, so it is sent even though the caller has no say
        // in its value.
        body.Raw("max_tokens", std::to_string(kAnthropicMaxTokens));
        if (!system.empty())
            body.String("system", system);
        body.Write("messages", messages);
        if (!tools.empty()) {
            body.Key("tools");
            body.out += '[';
            for (size_t i = 0; i < tools.size(); ++i) {
                if (i > 0)
                    body.out += ',';
                // Writes into the same text as `body` but with its own comma state, so the tool's
                // first member gets no comma and the outer object's count isn't disturbed.
                BodyWriter tool(body.out);
                tool.String("name", tools[i].name);
                tool.String("description", tools[i].description);
                tool.Write("input_schema", tools[i].parameters);
                tool.End();
            }
            body.out += ']';
        }
        if (stream)
            body.Raw("stream", "true");
        break;
    case Provider::openai:
        call.url = base + "/responses";
        body.String("model", account.model);
        if (!system.empty())
            body.String("instructions", system);
        // The items stay in `pending` after this; ReadReply empties it only once an answer has
        // been accepted, so a failed request loses no input.
        body.Write("input", pending);
        // Empty until the first answer has been read, so the first request names no earlier one.
        // The instructions and tools are not left out later: they go with each request.
        if (!previousResponseId.empty())
            body.String("previous_response_id", previousResponseId);
        // The conversation lives at the provider between requests: each request sends only
        // what is new since the last answer, and names that answer.
        body.Raw("store", "true");
        if (!tools.empty()) {
            body.Key("tools");
            body.out += '[';
            for (size_t i = 0; i < tools.size(); ++i) {
                if (i > 0)
                    body.out += ',';
                BodyWriter tool(body.out);
                tool.String("type", "function");
                tool.String("name", tools[i].name);
                tool.String("description", tools[i].description);
                tool.Write("parameters", tools[i].parameters);
                tool.Raw("strict", "false");
                tool.End();
            }
            body.out += ']';
        }
        if (stream)
            body.Raw("stream", "true");
        break;
    case Provider::google:
        // The model and the choice of streaming are part of the address here, so the body has
        // neither a "model" nor a "stream" member. "alt=sse" asks for server-sent events.
        call.url = base + "/models/" + account.model + (stream ? ":streamGenerateContent?alt=sse" : ":generateContent");
        if (!system.empty()) {
            body.Key("systemInstruction");
            body.out += "{\"parts\":[{\"text\":";
            body.out += json::Quote(system);
            body.out += "}]}";
        }
        body.Write("contents", messages);
        if (!tools.empty()) {
            body.Key("tools");
            body.out += "[{\"functionDeclarations\":[";
            for (size_t i = 0; i < tools.size(); ++i) {
                if (i > 0)
                    body.out += ',';
                BodyWriter tool(body.out);
                tool.String("name", tools[i].name);
                tool.String("description", tools[i].description);
                // The stored schema stays complete; the reduced copy is made anew for each
                // request.
                tool.Write("parameters", SchemaForGemini(tools[i].parameters));
                tool.End();
            }
            body.out += "]}]";
        }
        break;
    default:
        call.url = base + "/chat/completions";
        body.String("model", account.model);
        body.Key("messages");
        body.out += '[';
        if (!system.empty()) {
            body.out += "{\"role\":\"system\",\"content\":";
            body.out += json::Quote(system);
            body.out += '}';
        }
        // The messages are written one by one so that the system message can stand in front
        // without being stored in `messages`. With a system text the first stored message needs a
        // comma before it; without one it doesn't.
        for (size_t i = 0; i < messages.items.size(); ++i) {
            if (i > 0 || !system.empty())
                body.out += ',';
            Value::WriteTo(body.out, messages.items[i]);
        }
        body.out += ']';
        if (!tools.empty()) {
            body.Key("tools");
            body.out += '[';
            for (size_t i = 0; i < tools.size(); ++i) {
                if (i > 0)
                    body.out += ',';
                body.out += "{\"type\":\"function\",\"function\":";
                BodyWriter function(body.out);
                function.String("name", tools[i].name);
                function.String("description", tools[i].description);
                function.Write("parameters", tools[i].parameters);
                function.End();
                body.out += '}';
            }
            body.out += ']';
        }
        if (stream) {
            body.Raw("stream", "true");
            // A chat completions stream reports its token counts only when asked to, and ReadReply
            // takes the counts from "usage".
            body.Raw("stream_options", "{\"include_usage\":true}");
        }
        break;
    }
    body.End();
    return call;
}

// The body must be one whole JSON object, also when the request was streamed. On an error return
// only `replies` has changed: the history, the pending input and the previous id stay as they
// were, so the request can be built again.
Reply Conversation::ReadReply(int status, std::string_view body)
{
    ++replies;
    Reply reply;
    Value root;
    bool isObject = json::Parse(body, root) && root.kind == json::KindObject;
    bool errorAnswer = false;
    if (isObject) {
        // An "error" member counts only when it is an object, so "error": null in a good answer
        // does no harm. For openai a "completed" status outweighs it, while a top-level type of
        // "error" is a failure for every provider.
        const Value& error = Member(root, "error");
        if (Member(root, "type").Text() == "error")
            errorAnswer = true;
        else if (account.provider != Provider::openai)
            errorAnswer = error.kind == json::KindObject;
        else
            errorAnswer = error.kind == json::KindObject && Member(root, "status").Text() != "completed";
    }
    if (status != 200 || !isObject || errorAnswer) {
        // An error object can arrive with status 200, which is passed on as 400 so that it isn't
        // described as a success. Other statuses go through unchanged: 500 stays 500, and 200 with
        // a body that isn't a JSON object stays 200.
        reply.error = ErrorText(account.provider, status == 200 && errorAnswer ? 400 : status, body, "");
        return reply;
    }

    switch (account.provider) {
    case Provider::openai:
        // The id and the emptied list belong together: the provider now holds the sent items under
        // this id, and sending them again would repeat them in the conversation.
        previousResponseId = Member(root, "id").Text();
        pending = Value::MakeArray();
        ReadOpenAi(root, reply);
        break;
    case Provider::google: {
        const Value& candidates = Member(root, "candidates");
        // A blocked prompt comes back without candidates. No turn is added, but the user's message
        // stays in `messages` and goes out again with the next request.
        if (candidates.items.empty()) {
            std::string reason = Member(Member(root, "promptFeedback"), "blockReason").Text();
            reply.error = "Gemini gave no answer" + (reason.empty() ? std::string(".") : " (blocked: " + reason + ").");
            return reply;
        }
        const Value& first = candidates.items[0];
        const Value& content = Member(first, "content");
        // A copy of the whole content, so parts that aren't read below still go back to the
        // provider with the next request. Content that is missing or malformed becomes a turn with
        // an empty parts list.
        Value turn = content.kind == json::KindObject ? content : Value::MakeObject();
        turn.Set("role", Text("model"));
        Value* parts = turn.FindExact("parts");
        if (!parts || parts->kind != json::KindArray) {
            turn.Set("parts", Value::MakeArray());
            // Looked up again because the earlier pointer was null or pointed at the value just
            // replaced.
            parts = turn.FindExact("parts");
        }
        for (const Value& part : parts->items) {
            if (const Value* function = part.Find("functionCall")) {
                reply.toolCalls.push_back({ Member(*function, "id").Text(), Member(*function, "name").Text(),
                    Member(*function, "args") });
            } else if (const Value* text = part.Find("text"); text && Member(part, "thought").Text() != "true") {
                // Parts marked as thoughts stay in the stored turn but are kept out of the text
                // the caller sees.
                reply.text += text->Text();
            }
        }
        // Must come after the loop, since `parts` points into `turn`. `first` belongs to `root`
        // and stays usable.
        messages.Append(std::move(turn));
        reply.truncated = Member(first, "finishReason").Text() == "MAX_TOKENS";
        const Value& usage = Member(root, "usageMetadata");
        reply.inputTokens = WholeNumberOf(Member(usage, "promptTokenCount"));
        // Thinking tokens are reported apart from the answer's own: 120 for the answer and 300 for
        // thoughts count as 420.
        reply.outputTokens = WholeNumberOf(Member(usage, "candidatesTokenCount")) + WholeNumberOf(Member(usage, "thoughtsTokenCount"));
        break;
    }
    case Provider::anthropic: {
        const Value& content = Member(root, "content");
        for (const Value& block : content.items) {
            const std::string type = Member(block, "type").Text();
            if (type == "text")
                reply.text += Member(block, "text").Text();
            else if (type == "tool_use")
                reply.toolCalls.push_back({ Member(block, "id").Text(), Member(block, "name").Text(), Member(block, "input") });
        }
        // The content is stored whole, with its tool_use blocks, because the tool results sent
        // next must match their ids. An answer with no content adds no turn but still counts as
        // read.
        if (content.kind == json::KindArray && !content.items.empty())
            messages.Append(Value::MakeObject().Set("role", Text("assistant")).Set("content", content));
        reply.truncated = Member(root, "stop_reason").Text() == "max_tokens";
        const Value& usage = Member(root, "usage");
        // Anthropic leaves cached input out of "input_tokens", so the three are added: 100 new,
        // 500 written to the cache and 2000 read from it make 2600.
        reply.inputTokens = WholeNumberOf(Member(usage, "input_tokens"))
            + WholeNumberOf(Member(usage, "cache_creation_input_tokens"))
            + WholeNumberOf(Member(usage, "cache_read_input_tokens"));
        reply.outputTokens = WholeNumberOf(Member(usage, "output_tokens"));
        break;
    }
    default: {
        const Value& choices = Member(root, "choices");
        if (choices.items.empty()) {
            reply.error = "The server gave no answer.";
            return reply;
        }
        const Value& first = choices.items[0];
        const Value& message = Member(first, "message");
        // The message is kept as the server sent it, tool calls included, because the tool
        // messages added later refer to their ids. Only the role is forced.
        Value turn = message.kind == json::KindObject ? message : Value::MakeObject();
        turn.Set("role", Text("assistant"));
        reply.text = Member(turn, "content").Text();
        for (const Value& call : Member(turn, "tool_calls").items) {
            const Value& function = Member(call, "function");
            const Value& arguments = Member(function, "arguments");
            // Arguments normally arrive as JSON text, but an object sent directly is accepted as
            // it is.
            reply.toolCalls.push_back({ Member(call, "id").Text(), Member(function, "name").Text(),
                arguments.kind == json::KindObject ? arguments : ArgumentsFromText(arguments.Text()) });
        }
        // The loop above reads the calls out of `turn`, so it can be moved away only now.
        messages.Append(std::move(turn));
        reply.truncated = Member(first, "finish_reason").Text() == "length";
        const Value& usage = Member(root, "usage");
        reply.inputTokens = WholeNumberOf(Member(usage, "prompt_tokens"));
        reply.outputTokens = WholeNumberOf(Member(usage, "completion_tokens"));
        break;
    }
    }
    // The Anthropic and Gemini branches copy arguments without checking them, so a missing or odd
    // value is replaced here; tools can then count on an object.
    for (ToolCall& call : reply.toolCalls) {
        if (call.arguments.kind != json::KindObject)
            call.arguments = Value::MakeObject();
    }
    reply.ok = true;
    return reply;
}

// Each result must carry the callId, and for Gemini the name, of the call it answers, as ReadReply
// gave them.
void Conversation::AddToolResults(const std::vector<ToolResult>& results)
{
    // Without this, Anthropic and Gemini would get a user message with nothing in it.
    if (results.empty())
        return;
    switch (account.provider) {
    case Provider::anthropic: {
        Value content = Value::MakeArray();
        // All results go into a single user message, since Anthropic expects the answers to one
        // turn's calls together in the message right after it.
        for (const ToolResult& result : results) {
            Value parts = Value::MakeArray();
            parts.Append(Value::MakeObject().Set("type", Text("text")).Set("text", Text(result.content)));
            if (!result.picture.empty())
                parts.Append(PictureBlock(result.picture));
            Value element = Value::MakeObject()
                                .Set("type", Text("tool_result"))
                                .Set("tool_use_id", Text(result.callId))
                                .Set("content", std::move(parts));
            if (result.isError)
                element.Set("is_error", Value(true));
            content.Append(std::move(element));
        }
        messages.Append(Value::MakeObject().Set("role", Text("user")).Set("content", std::move(content)));
        break;
    }
    case Provider::google: {
        Value parts = Value::MakeArray();
        for (const ToolResult& result : results) {
            Value response = Value::MakeObject().Set("name", Text(result.name));
            // Left out when the call came without an id; the name then has to tie the result to
            // its call.
            if (!result.callId.empty())
                response.Set("id", Text(result.callId));
            // The member's name alone tells the model whether the tool failed.
            response.Set("response", Value::MakeObject().Set(result.isError ? "error" : "result", Text(result.content)));
            parts.Append(Value::MakeObject().Set("functionResponse", std::move(response)));
        }
        // A second pass, so that the function responses stand together in the calls' order, with
        // the pictures after them as parts of the same message.
        for (const ToolResult& result : results) {
            if (!result.picture.empty())
                parts.Append(InlinePicture(result.picture));
        }
        messages.Append(Value::MakeObject().Set("role", Text("user")).Set("parts", std::move(parts)));
        break;
    }
    case Provider::openai:
    default: {
        const bool openai = account.provider == Provider::openai;
        for (const ToolResult& result : results) {
            // Neither of these forms gets an error flag here, so a failure is told in words: "no
            // such class" is sent as "Error: no such class".
            std::string output = (result.isError ? "Error: " : "") + result.content;
            if (openai)
                pending.Append(Value::MakeObject()
                        .Set("type", Text("function_call_output"))
                        .Set("call_id", Text(result.callId))
                        .Set("output", Text(std::move(output))));
            else
                messages.Append(Value::MakeObject()
                        .Set("role", Text("tool"))
                        .Set("tool_call_id", Text(result.callId))
                        .Set("content", Text(std::move(output))));
        }
        // Pictures follow as user messages of their own, and only after the last result: in the
        // chat form the tool messages must directly follow the assistant's turn, and a user
        // message between two of them would break that run. For openai AddUserMessage puts them in
        // `pending`, behind the outputs.
        for (const ToolResult& result : results) {
            if (!result.picture.empty())
                AddUserMessage("The picture " + result.name + " gave:", result.picture);
        }
        break;
    }
    }
}

}
