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
    /// The body's bytes kept, and room behind them that is written to without changing the
    /// string's size. Where the kept bytes end and where the path for a few bytes closes are
    /// places in `bytes`, so that Feed tests and moves one pointer; a copy or a move of the
    /// store finds them again in its own string. The store is the reader's first member, so
    /// that Feed's two places are near the reader's start, in its first cache line and at a
    /// short offset: the place Feed stores and the next Feed loads again was measured to cost
    /// a fifth less time a byte there than behind the reader's other members.
    struct Store {
        std::string bytes;              // the kept bytes (RawBody) are its first Held(); the rest is room
        char* end = bytes.data();       // one past the kept bytes
        char* smallEnd = bytes.data();  // the path for a few bytes is open while `end` is below
                                        // this: the string's start (closed) unless the body is
                                        // decided and still short of kMaxStreamBytes, and always
                                        // kSmallChunk short of the room and of the bytes the
                                        // limit leaves

        Store() = default;
        Store(const Store& other);
        Store(Store&& other) noexcept;
        Store& operator=(const Store& other);
        Store& operator=(Store&& other) noexcept;

        [[nodiscard]] std::size_t Held() const { return static_cast<std::size_t>(end - bytes.data()); }
        [[nodiscard]] std::size_t Room() const { return bytes.size(); }
        void SetHeld(std::size_t count) { end = bytes.data() + count; }
        /// Makes the room `size` bytes, keeping the bytes held; the path for a few bytes is
        /// closed until OpenSmall.
        void Grow(std::size_t size);
        /// Opens the path for a few bytes while fewer than `limit` are held (0: closed).
        void OpenSmall(std::size_t limit) { smallEnd = bytes.data() + limit; }
    };

    Store store;

public:
    explicit StreamReader(Provider kind);

    /// Takes the next chunk of the HTTP body, in arrival order. False once the answer has
    /// passed kMaxStreamBytes: the chunk (and whatever comes after) is dropped, and the transfer
    /// is best ended.
    bool Feed(const char* bytes, std::size_t length)
    {
        // A byte that ends no line, as a slow stream brings them one at a time, is only put at
        // the end of the bytes kept, here, where a call would cost more than the byte; lines
        // are looked for when one ends. `store.end` below `store.smallEnd` says that the body
        // is decided and that the store has room.
        char* const to = store.end;
        if (length == 1) [[likely]] {
            const char c = *bytes;
            if ((c != '\n') & (to < store.smallEnd)) [[likely]] {
                *to = c;
                store.end = to + 1;
                return true;
            }
        }
        // `store.end` is read on every way into Feed, and written last on every way out: by the
        // byte's way above, and here with what FeedChunk gives back (where the kept bytes now
        // end). So a caller's loop of Feed calls, inlined, knows `store.end` at the top of each
        // call and keeps it in a register. Were it set only inside the call, or read only when
        // the chunk is a byte, the compiler would read it back from memory before each byte,
        // just after writing it: a store-to-load round trip that was most of a byte's cost.
        store.end = FeedChunk(bytes, length);
        return !tooLarge;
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
    [[nodiscard]] std::string_view RawBody() const { return { store.bytes.data(), store.Held() }; }

    Provider kind;
    std::string liveText;                 // the answer's visible text so far
    std::string eventName;                // the current "event:" name; empty between events
    bool decided = false;                 // the first non-blank character has been seen
    bool isEventStream = false;           // the body is an event stream (once decided)
    json::Value folded;                   // the answer in the kind's non-streamed form; null until begun
    std::vector<std::string> partialInput; // anthropic: each content block's tool input JSON so far
    std::string errorBody;                // a JSON error body that wins over `folded`; empty: none

private:
    /// Chunks shorter than this that end no line are put behind the bytes kept without a
    /// search (TakeChunk).
    static constexpr std::size_t kSmallChunk = 16;

    /// Feed's way for all but a single byte that ends no line; gives back `store.end`. The
    /// answer has passed kMaxStreamBytes (Feed's false) exactly when `tooLarge` is set after it.
    char* FeedChunk(const char* bytes, std::size_t length);
    bool TakeChunk(const char* bytes, std::size_t length);
    void Keep(const char* bytes, std::size_t length);
    void TakeLines(std::string_view chunk);
    void HandleLine(std::string_view line);
    void HandleData(std::string_view event, std::string_view data);
    void FoldAnthropic(const std::string& event, std::string_view data, const json::Value& d);
    void FoldOpenAi(const std::string& event, const json::Value& d);
    void FoldGoogle(const json::Value& d);
    void FoldLocal(const json::Value& d);

    void SetSmallLimit();

    std::uint64_t dropped = 0;   // bytes of ended lines let go, for kMaxStreamBytes
    std::uint64_t expected = 0;  // the body's length as the reply stated it; 0: not known
    bool tooLarge = false;
};

}
