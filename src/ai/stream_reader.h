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
        // A few bytes that end no line, as a slow stream brings them, are only put behind the
        // bytes kept: here, where the calls that grow, copy and search a long run would cost
        // more than the bytes themselves, and a single byte by the shortest way. `held` below
        // smallLimit says that the path is open and that the store has room for them. Bytes
        // copied for a chunk that does end a line lie past `held`, where they count for
        // nothing, and FeedChunk takes them anew. `held` is read once and written once, since
        // the bytes' stores could be to anything.
        const std::size_t at = held;
        if (length == 1 && at < smallLimit) {
            const char c = *bytes;
            if (c != '\n') {
                store.data()[at] = c;
                held = at + 1;
                return true;
            }
        } else if (length < kSmallChunk && at < smallLimit) {
            char* to = store.data() + at;
            bool ended = false;
            for (std::size_t i = 0; i < length; ++i) {
                const char c = bytes[i];
                to[i] = c;
                ended |= c == '\n';
            }
            if (!ended) {
                held = at + length;
                return true;
            }
        }
        return FeedChunk(bytes, length);
    }
    /// Tells the reader how long the body is said to be (a hint: the reply's Content-Length),
    /// so that what it keeps of the body is sized once rather than grown as it comes.
    void Expect(std::uint64_t bytes);
    /// The body to give to Conversation::ReadReply once the transfer has ended, however it
    /// ended. Doesn't change the reader.
    [[nodiscard]] std::string FinalBody() const;
    /// Whether the answer passed kMaxStreamBytes.
    [[nodiscard]] bool TooLarge() const { return tooLarge; }

    /// The event-stream bytes received but not yet ended by a line feed.
    [[nodiscard]] std::string_view LineBuffer() const;
    /// The body received so far; of an event stream, only the line not yet ended (the lines
    /// before it are folded and dropped).
    [[nodiscard]] std::string_view RawBody() const { return { store.data(), held }; }

    Provider kind;
    std::string liveText;                 // the answer's visible text so far
    std::string eventName;                // the current "event:" name; empty between events
    bool decided = false;                 // the first non-blank character has been seen
    bool isEventStream = false;           // the body is an event stream (once decided)
    json::Value folded;                   // the answer in the kind's non-streamed form; null until begun
    std::vector<std::string> partialInput; // anthropic: each content block's tool input JSON so far
    std::string errorBody;                // a JSON error body that wins over `folded`; empty: none

private:
    /// Chunks shorter than this may take Feed's own path.
    static constexpr std::size_t kSmallChunk = 16;

    bool FeedChunk(const char* bytes, std::size_t length);
    void Keep(const char* bytes, std::size_t length);
    void TakeLines(std::string_view chunk);
    void HandleLine(std::string_view line);
    void HandleData(std::string_view event, std::string_view data);
    void FoldAnthropic(const std::string& event, std::string_view data, const json::Value& d);
    void FoldOpenAi(const std::string& event, const json::Value& d);
    void FoldGoogle(const json::Value& d);
    void FoldLocal(const json::Value& d);

    void SetSmallLimit();

    std::string store;           // the body's bytes kept (RawBody) are its first `held`; the
                                 // rest is room, written to without changing its size
    std::size_t held = 0;
    std::uint64_t dropped = 0;   // bytes of ended lines let go, for kMaxStreamBytes
    std::uint64_t expected = 0;  // the body's length as the reply stated it; 0: not known
    std::size_t smallLimit = 0;  // Feed's path for a few bytes is open while `held` is below
                                 // this: 0 unless the body is decided and still short of
                                 // kMaxStreamBytes, and always kSmallChunk short of the room
                                 // in `store` and of the bytes the limit leaves
    bool tooLarge = false;
};

}
