#pragma once
// Reads a provider's answer to a streamed request as it arrives: server-sent events, in each
// provider kind's own shapes, are folded back into one body of the kind's non-streamed form, so
// that Conversation::ReadReply reads streamed and non-streamed answers alike, and the answer's
// visible text so far is kept for the teacher to watch. A provider that answers with plain JSON
// (an error, a server that doesn't stream, a model list) has that body passed on whole.
//
// No lock of its own: the AI job feeds it on its worker thread under the job's lock, and the UI
// thread copies liveText under the same lock.

#include "ai/ai_account.h"
#include "foundation/json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ai {

/// The most bytes of an answer a reader keeps, streamed or not, as for a reply collected whole
/// (platform::kMaxHttpReplyBytes); a longer answer ends with kAnswerTooLargeBody.
inline constexpr std::uint64_t kMaxStreamBytes = 64ull * 1024 * 1024;
/// Content blocks and tool calls of a streamed answer are numbered below this; an event that
/// names a higher (or negative) index is skipped, so that a server can't make the reader grow
/// a list of millions of empty entries.
inline constexpr std::int64_t kMaxStreamIndex = 1024;

/// The body FinalBody gives when the stream ended before the answer was complete.
inline constexpr std::string_view kAnswerStoppedBody = R"({"error":{"message":"The answer stopped before it was complete."}})";
/// The body FinalBody gives when the answer passed kMaxStreamBytes.
inline constexpr std::string_view kAnswerTooLargeBody = R"({"error":{"message":"The answer was too large."}})";

class StreamReader {
public:
    explicit StreamReader(Provider kind);

    /// Takes the next chunk of the HTTP body, in arrival order. False once the answer has
    /// passed kMaxStreamBytes: the chunk (and whatever comes after) is dropped, and the transfer
    /// is best ended.
    bool Feed(const char* bytes, std::size_t length)
    {
        // A few bytes that end no line, as a slow stream brings them, only join the raw body:
        // looked at here, where the calls that copy and search a long run would cost more than
        // the bytes themselves. One comparison says whether the path is open (smallLimit).
        if (length < 16 && rawBody.size() + length <= smallLimit) {
            bool ended = false;
            for (std::size_t i = 0; i < length; ++i)
                ended |= bytes[i] == '\n';
            if (!ended) {
                rawBody.append(bytes, length);
                return true;
            }
        }
        return FeedChunk(bytes, length);
    }
    /// The body to give to Conversation::ReadReply once the transfer has ended, however it
    /// ended. Doesn't change the reader.
    [[nodiscard]] std::string FinalBody() const;
    /// Whether the answer passed kMaxStreamBytes.
    [[nodiscard]] bool TooLarge() const { return tooLarge; }

    /// The event-stream bytes received but not yet ended by a line feed (rawBody).
    [[nodiscard]] std::string_view LineBuffer() const;

    Provider kind;
    std::string rawBody;                  // the body received so far; of an event stream, only
                                          // the line not yet ended (the lines before it are
                                          // folded and dropped)
    std::string liveText;                 // the answer's visible text so far
    std::string eventName;                // the current "event:" name; empty between events
    bool decided = false;                 // the first non-blank character has been seen
    bool isEventStream = false;           // the body is an event stream (once decided)
    json::Value folded;                   // the answer in the kind's non-streamed form; null until begun
    std::vector<std::string> partialInput; // anthropic: each content block's tool input JSON so far
    std::string errorBody;                // a JSON error body that wins over `folded`; empty: none

private:
    bool FeedChunk(const char* bytes, std::size_t length);
    void TakeLines(std::string_view chunk);
    void HandleLine(std::string_view line);
    void HandleData(std::string_view event, std::string_view data);
    void FoldAnthropic(const std::string& event, std::string_view data, const json::Value& d);
    void FoldOpenAi(const std::string& event, const json::Value& d);
    void FoldGoogle(const json::Value& d);
    void FoldLocal(const json::Value& d);

    void SetSmallLimit();

    std::uint64_t dropped = 0;   // bytes of ended lines dropped from rawBody, for kMaxStreamBytes
    std::size_t smallLimit = 0;  // the size rawBody may reach through Feed's path for a few
                                 // bytes: 0 unless the body is an event stream still short of
                                 // kMaxStreamBytes
    bool tooLarge = false;
};

}
