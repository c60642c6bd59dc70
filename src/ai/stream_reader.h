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
    /// store finds them again in its own string. The bytes are char8_t, which (unlike char)
    /// can't be the reader's own pointers: a byte put in the store leaves both places as they
    /// were, so a caller's loop of Feed calls keeps them in registers. The views of the bytes
    /// (RawBody, LineBuffer) are char, which may look at any object's bytes.
    struct Store {
        std::u8string bytes;                // the kept bytes (RawBody) are its first Held(); the rest is room
        char8_t* end = bytes.data();        // one past the kept bytes
        char8_t* smallEnd = bytes.data();   // the path for a few bytes is open while `end` is below
                                            // this: the string's start (closed) unless the body is
                                            // decided and still short of kMaxStreamBytes, and always
                                            // kSmallChunk short of the room and of the bytes the
                                            // limit leaves

        /// Both places, as the way for a chunk gives them back to Feed.
        struct Places {
            char8_t* end;
            char8_t* smallEnd;
        };

        Store() = default;
        Store(const Store& other);
        Store(Store&& other) noexcept;
        Store& operator=(const Store& other);
        Store& operator=(Store&& other) noexcept;

        [[nodiscard]] std::size_t Held() const { return static_cast<std::size_t>(end - bytes.data()); }
        [[nodiscard]] std::size_t Room() const { return bytes.size(); }
        [[nodiscard]] std::string_view Kept() const { return { reinterpret_cast<const char*>(bytes.data()), Held() }; }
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
        //
        // Both places are read on every way into Feed, and on every way out they are as Feed
        // last wrote them: the byte's way writes `end` and leaves `smallEnd` (a char8_t can't
        // be either), and the chunk's way sets both from what FeedChunk gives back. So in a
        // caller's loop of Feed calls, inlined, both are known at the top of each call and stay
        // in registers. Were they set only inside the call, or read only when the chunk is a
        // byte, the compiler would read both back from memory for each byte, `end` just after
        // writing it: a store-to-load round trip that was most of a byte's cost. Were the byte
        // a char, which may be part of any object, `smallEnd` would be read back after it.
        char8_t* const to = store.end;
        char8_t* const smallEnd = store.smallEnd;
        if (length == 1) [[likely]] {
            const char c = *bytes;
            if ((c != '\n') & (to < smallEnd)) [[likely]] {
                *to = static_cast<char8_t>(c);
                store.end = to + 1;
                return true;
            }
        }
        const Store::Places places = FeedChunk(bytes, length);
        store.end = places.end;
        store.smallEnd = places.smallEnd;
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
    [[nodiscard]] std::string_view RawBody() const { return store.Kept(); }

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

    /// Feed's way for all but a single byte that ends no line; gives back the store's places.
    /// The answer has passed kMaxStreamBytes (Feed's false) exactly when `tooLarge` is set
    /// after it.
    Store::Places FeedChunk(const char* bytes, std::size_t length);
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
