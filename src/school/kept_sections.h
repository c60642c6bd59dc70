#pragma once
// A report set's section texts as the offline copy keeps them (the "getparagraphs" reply of
// its last download), read and decoded on a thread of their own while the school server is
// asked for them again. The server's reply is then read against them: a reply of the very same
// text is taken whole as it was read here, and in any other only the rows that aren't the
// kept text's own are decoded. Such a reply is known to the client (legacy::ReplyKnown): it
// isn't parsed into a tree of its own.
//
//   UI thread                    own thread                        client's worker
//   KeptSections(text) -------> checked as a reply would be:
//                               JSON object, status ok, the
//                               school limits; then each row
//                               decoded (ReadParagraph)
//                                                                  Read(body): waits for the
//                                                                  reading; the same text, or
//                                                                  its rows checked and each
//                                                                  new one decoded
//                                                                  TakeParagraphs()
//   last owner gone: ~KeptSections stops the reading and waits for the thread (a few rows)

#include "school/school_records.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qm {

/// A report set's sections as the school server's last "getparagraphs" reply gave them: the
/// reply's text and the sections it read as, in its order. The offline copy written after a
/// save keeps this reply's rows of the sections the save left alone (WriteParagraphsReply), so
/// that the next sign-in reads its reply against the server's own rows.
struct ServerSections {
    std::int32_t report = 0;
    std::string text;
    std::vector<legacy::Paragraph> sections;
};

class KeptSections {
public:
    /// Starts reading `text`, a kept "getparagraphs" reply. The enciphered fields are read
    /// with the field key in use.
    explicit KeptSections(std::string text);
    ~KeptSections();
    KeptSections(const KeptSections&) = delete;
    KeptSections& operator=(const KeptSections&) = delete;

    /// Reads `body`, a reply to "getparagraphs", as the client's reply check and its limits
    /// would take it, rows that are the kept text's own taken as read there. True, with
    /// TakeParagraphs and Sum then giving its sections and its sum, when the client would have
    /// taken it: a JSON object whose status is ok (or missing), within the school limits.
    /// False for any other body, which the client then checks as it checks every reply. Waits
    /// for the kept text's reading. Once, on any thread.
    [[nodiscard]] bool Read(std::string_view body);
    /// The sections of the body read, as ReadParagraphs reads that reply; moved out, so a
    /// second call gives none.
    [[nodiscard]] std::vector<legacy::Paragraph> TakeParagraphs();
    /// The sum of the body read (SumOf).
    [[nodiscard]] const std::string& Sum() const { return sum; }
    /// How many of the body's rows were decoded anew, not taken from the kept text.
    [[nodiscard]] size_t RowsDecoded() const { return decoded; }

    /// What tells one reply text from another as the offline copy keeps it beside a set's
    /// sections: its checksum and length.
    [[nodiscard]] static std::string SumOf(std::string_view text);

private:
    void ReadKept();

    const std::string text;
    // The kept text's rows and their sections, written by the thread before `done`.
    std::vector<std::string_view> keptRows;
    std::vector<legacy::Paragraph> keptSections;
    bool keptReadable = false;
    // The body read.
    std::vector<legacy::Paragraph> sections;
    std::string sum;
    size_t decoded = 0;
    bool readBefore = false;

    bool done = false; // guarded by lock
    std::atomic<bool> stop { false };
    std::mutex lock;
    std::condition_variable finished;
    std::thread reader; // last: started once everything it uses is made
};

}
