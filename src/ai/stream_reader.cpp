#include "ai/stream_reader.h"

#include "platform/large_text.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <span>
#include <utility>

namespace qm::ai {

namespace {

using json::Value;

const Value& Member(const Value& object, std::string_view name)
{
    const Value* found = object.FindExact(name);
    return found ? *found : Value::Null();
}

// The member `name` of `object` (made an object when it isn't one), added as `fresh` when
// missing.
Value& MemberOf(Value& object, std::string_view name, Value fresh)
{
    if (object.kind != json::KindObject)
        object = Value::MakeObject();
    if (Value* found = object.FindExact(name))
        return *found;
    object.Set(std::string(name), std::move(fresh));
    return *object.FindExact(name);
}

// Adds `text` to the end of the string member `name` (added when missing).
void AppendText(Value& object, std::string_view name, std::string_view text)
{
    Value& member = MemberOf(object, name, Value::MakeString({}));
    if (member.kind != json::KindString)
        member = Value::MakeString(member.Text());
    member.text += text;
}

// A stream index: the whole number of a JSON number, 0 for anything else; -1 when it is out
// of the range a reader keeps.
std::int64_t IndexOf(const Value& value)
{
    std::int64_t index = WholeNumberOf(value);
    return index < 0 || index >= kMaxStreamIndex ? -1 : index;
}

Value ParsedOrEmptyObject(const std::string& text)
{
    Value parsed;
    if (json::Parse(text, parsed))
        return parsed;
    return Value::MakeObject();
}

bool HasAnyOf(const Value& object, std::initializer_list<std::string_view> names)
{
    for (std::string_view name : names) {
        if (object.Find(name))
            return true;
    }
    return false;
}

// A value's Text() without copying a string's text: the string's own, else `scratch` holding
// the Text().
std::string_view TextView(const Value& value, std::string& scratch)
{
    if (value.kind == json::KindString)
        return value.text;
    scratch = value.Text();
    return scratch;
}

// Appends `value` as Value::WriteTo does, except for the value at the end of `path` (each a
// member or element of the one before it, the first of `value`), which is written as the
// string `text`.
void WriteReplacing(std::string& out, const Value& value, std::span<const Value* const> path, std::string_view text)
{
    if (path.empty()) {
        json::AppendQuoted(out, text);
        return;
    }
    auto child = [&](const Value& item) {
        if (&item == path.front())
            WriteReplacing(out, item, path.subspan(1), text);
        else
            Value::WriteTo(out, item);
    };
    if (value.kind == json::KindArray) {
        out += '[';
        for (size_t i = 0; i < value.items.size(); ++i) {
            if (i > 0)
                out += ',';
            child(value.items[i]);
        }
        out += ']';
        return;
    }
    if (value.kind != json::KindObject) {
        Value::WriteTo(out, value);
        return;
    }
    out += '{';
    for (size_t i = 0; i < value.keys.size() && i < value.values.size(); ++i) {
        if (i > 0)
            out += ',';
        json::AppendQuoted(out, value.keys[i]);
        out += ':';
        child(value.values[i]);
    }
    out += '}';
}

// Adds `text` to the live text. A live text of many megabytes grows into room of large pages.
void AppendLive(std::string& live, std::string_view text)
{
    if (text.size() > live.capacity() - live.size() && live.size() + text.size() >= platform::kLargeTextBytes)
        platform::ReserveLargeText(live, std::max(2 * live.capacity(), live.size() + text.size()));
    live += text;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the first line feed of `text` from `at` on is; text.size() when there is none.
size_t LineFeedFrom(std::string_view text, size_t at)
{
    // A few bytes are looked at here, where a call would cost more than they do.
    if (text.size() - at < 16) {
        while (at < text.size() && text[at] != '\n')
            ++at;
        return at;
    }
    const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
    return found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) : text.size();
}

}

StreamReader::StreamReader(Provider kind)
    : kind(kind)
{
}

StreamReader::Store::Places StreamReader::FeedChunk(const char* bytes, std::size_t length)
{
    [[maybe_unused]] const bool taken = TakeChunk(bytes, length);
    assert(taken == !tooLarge && "Feed tells a dropped chunk by tooLarge");
    return { store.end, store.smallEnd };
}

// False when the answer has passed kMaxStreamBytes, which is when `tooLarge` is set: no other
// way returns false, and once it is set the path for a few bytes is closed.
bool StreamReader::TakeChunk(const char* bytes, std::size_t length)
{
    // A few bytes that end no line are copied behind the bytes kept by the shortest way, where
    // the calls that grow, copy and search a long run would cost more than the bytes
    // themselves. Bytes copied for a chunk that does end a line lie past the bytes held, where
    // they count for nothing, and are taken anew below.
    if (length < kSmallChunk && store.end < store.smallEnd) {
        char8_t* const to = store.end;
        bool ended = false;
        for (std::size_t i = 0; i < length; ++i) {
            const char c = bytes[i];
            to[i] = static_cast<char8_t>(c);
            ended |= c == '\n';
        }
        if (!ended) {
            store.end = to + length;
            return true;
        }
    }
    if (tooLarge)
        return false;
    if (length > kMaxStreamBytes - dropped - store.Held()) {
        tooLarge = true;
        SetSmallLimit();
        return false;
    }
    if (decided) {
        if (isEventStream)
            TakeLines(std::string_view(bytes, length));
        else
            Keep(bytes, length);
        SetSmallLimit();
        return true;
    }
    // Undecided: the body's first character that isn't a blank says what it is. Blanks before
    // it were all in earlier chunks, so only this chunk needs looking at.
    const size_t from = store.Held();
    Keep(bytes, length);
    const std::string_view kept = RawBody();
    size_t first = from;
    while (first < kept.size() && IsBlank(kept[first]))
        ++first;
    if (first == kept.size())
        return true;
    decided = true;
    if (kept[first] == '{' || kept[first] == '[') {
        if (expected > store.Room())
            store.Grow(static_cast<size_t>(expected));
        SetSmallLimit();
        return true;
    }
    isEventStream = true;
    // The live text is part of the body, so the body's length is enough for it.
    platform::ReserveLargeText(liveText, static_cast<size_t>(expected));
    // The lines begin with the whole body so far, taken as one chunk.
    const std::string body(RawBody());
    store.SetHeld(0);
    TakeLines(body);
    SetSmallLimit();
    return true;
}

void StreamReader::Expect(std::uint64_t bytes)
{
    expected = std::min(bytes, kMaxStreamBytes);
}

void StreamReader::Keep(const char* bytes, std::size_t length)
{
    if (length == 0)
        return;
    const size_t held = store.Held();
    if (length > store.Room() - held)
        store.Grow(std::max({ held + length, 2 * store.Room(), size_t(256) }));
    std::memcpy(store.end, bytes, length);
    store.end += length;
}

void StreamReader::SetSmallLimit()
{
    const uint64_t room = std::min<uint64_t>(store.Room(), kMaxStreamBytes - dropped);
    store.OpenSmall(decided && !tooLarge && room > kSmallChunk ? static_cast<size_t>(room - kSmallChunk) : 0);
}

StreamReader::Store::Store(const Store& other)
    : bytes(other.bytes)
    , end(bytes.data() + other.Held())
    , smallEnd(bytes.data() + (other.smallEnd - other.bytes.data()))
{
}

StreamReader::Store::Store(Store&& other) noexcept
{
    *this = std::move(other);
}

StreamReader::Store& StreamReader::Store::operator=(const Store& other)
{
    if (this != &other)
        *this = Store(other);
    return *this;
}

StreamReader::Store& StreamReader::Store::operator=(Store&& other) noexcept
{
    if (this == &other)
        return *this;
    // The places are taken as counts before the string moves, and set again in this one's.
    const size_t held = other.Held();
    const size_t small = static_cast<size_t>(other.smallEnd - other.bytes.data());
    bytes = std::move(other.bytes);
    end = bytes.data() + held;
    smallEnd = bytes.data() + small;
    other.bytes.clear();
    other.end = other.bytes.data();
    other.smallEnd = other.bytes.data();
    return *this;
}

void StreamReader::Store::Grow(std::size_t size)
{
    const size_t held = Held();
    platform::ReserveLargeText(bytes, size);
    bytes.resize(size);
    end = bytes.data() + held;
    smallEnd = bytes.data();
}

std::string_view StreamReader::LineBuffer() const
{
    if (!isEventStream)
        return {};
    return RawBody();
}

// Hands every line that `chunk` ends to HandleLine: first the line begun in the store, if any,
// then the chunk's own lines where they lie in it; only the chunk's unended end is kept. So
// each byte is looked at once however the stream was cut, only the bytes of lines cut by a
// chunk's end are copied, and a long stream isn't kept beside its folded answer.
void StreamReader::TakeLines(std::string_view chunk)
{
    auto take = [this](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        HandleLine(line);
    };
    size_t at = 0;
    if (store.Held() > 0) {
        const size_t end = LineFeedFrom(chunk, 0);
        Keep(chunk.data(), end);
        if (end == chunk.size())
            return;
        take(RawBody());
        dropped += store.Held() + 1;
        store.SetHeld(0);
        at = end + 1;
    }
    while (at < chunk.size()) {
        const size_t end = LineFeedFrom(chunk, at);
        if (end == chunk.size())
            break;
        take(chunk.substr(at, end - at));
        dropped += end + 1 - at;
        at = end + 1;
    }
    Keep(chunk.data() + at, chunk.size() - at);
}

void StreamReader::HandleLine(std::string_view line)
{
    if (line.empty()) {
        eventName.clear();
        return;
    }
    if (line.front() == ':')
        return;
    if (line.starts_with("event:")) {
        std::string_view name = line.substr(6);
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        eventName = std::string(name);
        return;
    }
    if (line.starts_with("data:")) {
        std::string_view data = line.substr(5);
        if (!data.empty() && data.front() == ' ')
            data.remove_prefix(1);
        HandleData(eventName, data);
    }
}

void StreamReader::HandleData(std::string_view event, std::string_view data)
{
    if (data == "[DONE]")
        return;
    Value d;
    if (!json::Parse(data, d) || d.kind != json::KindObject)
        return;
    if (kind != Provider::anthropic) {
        const Value& error = Member(d, "error");
        if (error.kind == json::KindObject) {
            errorBody = std::string(data);
            return;
        }
    }
    std::string eventText(event);
    switch (kind) {
    case Provider::anthropic:
        FoldAnthropic(eventText, data, d);
        break;
    case Provider::openai:
        FoldOpenAi(eventText, d);
        break;
    case Provider::google:
        FoldGoogle(d);
        break;
    default:
        FoldLocal(d);
        break;
    }
}

void StreamReader::FoldAnthropic(const std::string& event, std::string_view data, const Value& d)
{
    std::string type = Member(d, "type").Text();
    if (type.empty())
        type = event;
    if (type == "error") {
        errorBody = std::string(data);
        return;
    }
    if (type == "message_start") {
        const Value& message = Member(d, "message");
        folded = message.kind == json::KindObject ? message : Value::MakeObject();
        folded.Set("content", Value::MakeArray());
        return;
    }
    Value& content = MemberOf(folded, "content", Value::MakeArray());
    if (content.kind != json::KindArray)
        content = Value::MakeArray();
    const std::int64_t v = IndexOf(Member(d, "index"));
    const size_t at = static_cast<size_t>(v);
    if (type == "content_block_start") {
        if (v < 0)
            return;
        while (content.items.size() <= at)
            content.items.push_back(Value::MakeObject());
        content.items[at] = Member(d, "content_block");
        if (partialInput.size() <= at)
            partialInput.resize(at + 1);
        partialInput[at].clear();
    } else if (type == "content_block_delta") {
        if (v < 0 || at >= content.items.size())
            return;
        const Value& delta = Member(d, "delta");
        const std::string deltaType = Member(delta, "type").Text();
        Value& block = content.items[at];
        if (deltaType == "text_delta") {
            std::string scratch;
            const std::string_view text = TextView(Member(delta, "text"), scratch);
            AppendText(block, "text", text);
            AppendLive(liveText, text);
        } else if (deltaType == "input_json_delta") {
            if (partialInput.size() <= at)
                partialInput.resize(at + 1);
            partialInput[at] += Member(delta, "partial_json").Text();
        } else if (deltaType == "thinking_delta") {
            AppendText(block, "thinking", Member(delta, "thinking").Text());
        } else if (deltaType == "signature_delta") {
            AppendText(block, "signature", Member(delta, "signature").Text());
        }
    } else if (type == "content_block_stop") {
        if (v < 0 || at >= content.items.size())
            return;
        if (at < partialInput.size() && !partialInput[at].empty())
            content.items[at].Set("input", ParsedOrEmptyObject(partialInput[at]));
    } else if (type == "message_delta") {
        if (const Value* reason = Member(d, "delta").Find("stop_reason"))
            folded.Set("stop_reason", *reason);
        const Value& usage = Member(d, "usage");
        if (usage.kind == json::KindObject) {
            Value& kept = MemberOf(folded, "usage", Value::MakeObject());
            if (kept.kind != json::KindObject)
                kept = Value::MakeObject();
            for (size_t i = 0; i < usage.keys.size() && i < usage.values.size(); ++i)
                kept.Set(usage.keys[i], usage.values[i]);
        }
    }
}

void StreamReader::FoldOpenAi(const std::string& event, const Value& d)
{
    std::string type = Member(d, "type").Text();
    if (type.empty())
        type = event;
    if (type == "response.output_text.delta") {
        AppendLive(liveText, Member(d, "delta").Text());
    } else if (type == "response.completed" || type == "response.incomplete") {
        folded = Member(d, "response");
    } else if (type == "response.failed") {
        const Value& error = Member(Member(d, "response"), "error");
        errorBody = Value::Dump(Value::MakeObject().Set("error", error.kind == json::KindObject ? error : Value::MakeObject()));
    } else if (type == "error") {
        errorBody = Value::Dump(Value::MakeObject().Set("error", d));
    }
}

void StreamReader::FoldGoogle(const Value& d)
{
    if (folded.kind != json::KindObject) {
        Value content = Value::MakeObject().Set("role", Value::MakeString("model")).Set("parts", Value::MakeArray());
        folded = Value::MakeObject().Set("candidates",
            Value::MakeArray().Append(Value::MakeObject().Set("content", std::move(content))));
    }
    Value& candidates = MemberOf(folded, "candidates", Value::MakeArray());
    if (candidates.kind != json::KindArray)
        candidates = Value::MakeArray();
    if (candidates.items.empty())
        candidates.items.push_back(Value::MakeObject());
    Value& first = candidates.items[0];
    Value& parts = MemberOf(MemberOf(first, "content", Value::MakeObject()), "parts", Value::MakeArray());
    if (parts.kind != json::KindArray)
        parts = Value::MakeArray();

    const Value& sent = Member(d, "candidates");
    if (!sent.items.empty() && sent.kind == json::KindArray) {
        const Value& c = sent.items[0];
        for (const Value& q : Member(Member(c, "content"), "parts").items) {
            const Value* text = q.Find("text");
            if (!text) {
                parts.items.push_back(q);
                continue;
            }
            const bool isSigned = HasAnyOf(q, { "thoughtSignature", "thought_signature" });
            const std::string thought = q.Get("thought").Text();
            if (!isSigned && thought != "true")
                AppendLive(liveText, text->Text());
            if (!isSigned && !parts.items.empty()) {
                Value& last = parts.items.back();
                if (last.Find("text") && !HasAnyOf(last, { "thoughtSignature", "thought_signature", "functionCall" })
                    && last.Get("thought").Text() == thought) {
                    Value& lastText = *last.Find("text");
                    if (lastText.kind != json::KindString)
                        lastText = Value::MakeString(lastText.Text());
                    lastText.text += text->Text();
                    continue;
                }
            }
            parts.items.push_back(q);
        }
        if (const Value* reason = c.Find("finishReason"))
            first.Set("finishReason", *reason);
    }
    if (d.Find("usageMetadata"))
        folded.Set("usageMetadata", Member(d, "usageMetadata"));
    if (d.Find("promptFeedback"))
        folded.Set("promptFeedback", Member(d, "promptFeedback"));
}

void StreamReader::FoldLocal(const Value& d)
{
    if (folded.kind != json::KindObject) {
        Value message = Value::MakeObject().Set("role", Value::MakeString("assistant")).Set("content", Value::MakeString({}));
        folded = Value::MakeObject().Set("choices",
            Value::MakeArray().Append(Value::MakeObject().Set("message", std::move(message))));
    }
    const Value& sent = Member(d, "choices");
    if (!sent.items.empty() && sent.kind == json::KindArray) {
        Value& choices = MemberOf(folded, "choices", Value::MakeArray());
        if (choices.kind != json::KindArray)
            choices = Value::MakeArray();
        if (choices.items.empty())
            choices.items.push_back(Value::MakeObject());
        Value& f = choices.items[0];
        Value& m = MemberOf(f, "message", Value::MakeObject());
        const Value& w = sent.items[0];
        const Value& delta = Member(w, "delta");
        std::string scratch;
        const std::string_view content = TextView(Member(delta, "content"), scratch);
        // The message's text is the live text: kept there only, so that a long answer isn't
        // held twice as it streams, and written into the message by FinalBody.
        AppendLive(liveText, content);
        for (const Value& t : Member(delta, "tool_calls").items) {
            const std::int64_t i = IndexOf(Member(t, "index"));
            if (i < 0)
                continue;
            const size_t at = static_cast<size_t>(i);
            Value& calls = MemberOf(m, "tool_calls", Value::MakeArray());
            if (calls.kind != json::KindArray)
                calls = Value::MakeArray();
            while (calls.items.size() <= at) {
                Value function = Value::MakeObject().Set("name", Value::MakeString({})).Set("arguments", Value::MakeString({}));
                calls.items.push_back(Value::MakeObject()
                        .Set("id", Value::MakeString({}))
                        .Set("type", Value::MakeString("function"))
                        .Set("function", std::move(function)));
            }
            Value& call = calls.items[at];
            const Value& id = Member(t, "id");
            if (!id.Text().empty())
                call.Set("id", id);
            const Value& function = Member(t, "function");
            Value& callFunction = MemberOf(call, "function", Value::MakeObject());
            const std::string name = Member(function, "name").Text();
            if (!name.empty())
                AppendText(callFunction, "name", name);
            AppendText(callFunction, "arguments", Member(function, "arguments").Text());
        }
        const Value* finish = w.Find("finish_reason");
        if (finish && finish->kind != json::KindNull)
            f.Set("finish_reason", *finish);
    }
    if (d.Find("usage") && Member(d, "usage").kind == json::KindObject)
        folded.Set("usage", Member(d, "usage"));
}

std::string StreamReader::FinalBody() const
{
    if (tooLarge)
        return std::string(kAnswerTooLargeBody);
    if (!decided || !isEventStream)
        return std::string(RawBody());
    if (!errorBody.empty())
        return errorBody;
    if (folded.kind != json::KindObject)
        return std::string(kAnswerStoppedBody);
    if (kind == Provider::local) {
        // The message's content is the live text (FoldLocal); a message of tool calls only has
        // a null content, as in the plain answer.
        const Value* choices = folded.FindExact("choices");
        const Value* message = choices && !choices->items.empty() ? choices->items[0].FindExact("message") : nullptr;
        const Value* content = message ? message->FindExact("content") : nullptr;
        if (content && message->Find("tool_calls") && liveText.empty()) {
            Value copy = folded;
            copy.FindExact("choices")->items[0].FindExact("message")->Set("content", Value());
            return Value::Dump(copy);
        }
        if (content) {
            // Written in place of the empty content, into a body reserved whole: the text is
            // neither copied into the tree nor grown into. The room is the text's and an eighth
            // more for its escapes (far more than a written text has), so that the text is
            // looked through once, not first counted; one with more escapes grows as it goes.
            std::string out;
            platform::ReserveLargeText(out, Value::Dump(folded).size() + liveText.size() + liveText.size() / 8 + 16);
            const Value* path[] = { choices, &choices->items[0], message, content };
            WriteReplacing(out, folded, path, liveText);
            return out;
        }
    }
    return Value::Dump(folded);
}

}
