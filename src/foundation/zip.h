#pragma once
// ZIP archives built and read whole in memory: the support package and the data-protection
// export are written with qm::zip::Writer; Word templates and data-protection imports are
// read with qm::zip::ReadEntries. Only framing, checks and placement live here: the
// compression itself is passed in (qm::DeflateRaw and qm::InflateRaw, deflate.h).
//
// What is written: stored (0) and deflated (8) entries, UTF-8 names (flag 0x0800), one
// date and time for every entry; no encryption, data descriptor or comment. A writer made
// with Zip64::WhenNeeded writes the classic archive whenever it fits and adds ZIP64 records
// (an entry's extra field, the ZIP64 end record and its locator) only where a count, size
// or offset is beyond the classic fields; otherwise the writer refuses what doesn't fit.
// What is read: the same subset, classic or ZIP64, found through the central directory, so
// archives whose entries carry data descriptors (streamed archives) read as well.
//
// Entry names are returned as stored. A caller that writes entries to disk checks each
// name with qm::archive::IsSafeEntryName (archive_names.h) first.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::zip {

// Gives the raw DEFLATE form of an entry's bytes, or an empty string when it can't.
using Compressor = std::function<std::string(std::string_view bytes)>;

// Inflates an entry's data (compressed bytes, the uncompressed size the central directory
// states, output); false when it can't.
using Inflater = std::function<bool(std::string_view compressed, std::uint32_t statedSize, std::string& out)>;

// (entry name, entry bytes), in the order of the central directory.
using Entries = std::vector<std::pair<std::string, std::string>>;

// The largest archive the writer makes: sizes and offsets are 32-bit fields, and
// 0xFFFFFFFF itself means "see the ZIP64 record" to readers.
inline constexpr std::uint64_t kMaxArchiveSize = 0xFFFFFFFEu;
// Entry counts are 16-bit fields.
inline constexpr std::size_t kMaxEntries = 65535;
// The most that ReadEntries hands out for one archive, all entries together: the archive
// states the sizes, so it must not be able to choose how much memory a read takes.
inline constexpr std::uint64_t kMaxContentSize = 256u << 20;

// Whether a writer may go beyond the classic archive's 16- and 32-bit fields.
enum class Zip64 {
    Never,      // refuse what doesn't fit (readers that know only the classic form)
    WhenNeeded, // ZIP64 records for what doesn't fit, and only for that
};

// The first value a classic 32-bit size or offset field can't hold (0xFFFFFFFF itself means
// "see the ZIP64 record"), and the first entry count the 16-bit fields can't.
inline constexpr std::uint64_t kClassicLimit = 0xFFFFFFFFu;
inline constexpr std::uint64_t kClassicEntryLimit = 0xFFFFu;

// One archive being built.
class Writer {
public:
    // Without a compressor every entry is stored. `sizeLimit` is the largest archive this
    // writer makes (lower only in tests).
    explicit Writer(Compressor compressor = {}, std::uint64_t sizeLimit = kMaxArchiveSize);
    // A writer that may use ZIP64. `classicLimit` and `classicEntryLimit` are where the
    // classic fields end (lower only in tests, so that the ZIP64 forms can be read back by
    // other readers without writing gigabytes); `sizeLimit` is the largest archive made.
    Writer(Compressor compressor, Zip64 zip64, std::uint64_t sizeLimit = UINT64_MAX,
        std::uint64_t classicLimit = kClassicLimit, std::uint64_t classicEntryLimit = kClassicEntryLimit);

    // The local date and time written for every entry; callers set them to the time at
    // which they begin writing. Years outside 1980..2107 (what the MS-DOS form holds) are
    // written as the nearest of those.
    int year = 2026;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0; // written halved, rounded down

    // Appends an entry: deflated when the compressor gives something shorter than the
    // bytes, else stored. False, with Error() set and nothing written, when the entry would
    // take the archive past 65,535 entries or 4 GiB (without ZIP64) or past the size limit,
    // or its name is longer than 65,535 bytes; a writer that refused an entry can't be
    // finished.
    bool Add(std::string_view name, std::string_view bytes);

    // Appends the central directory and the end record and hands over the whole archive,
    // leaving the writer empty. Empty, with Error() set, when an entry was refused or the
    // writer was already finished: an archive is never handed out with an entry missing.
    [[nodiscard]] std::string Finish();

    // The first failure, a lower-case fragment ("the archive can't hold more than 65,535
    // entries"); empty while nothing failed.
    const std::string& Error() const { return m_error; }

    // The entries added so far.
    [[nodiscard]] std::size_t Count() const { return m_records.size(); }

private:
    struct Record {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t uncompressedSize = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t offset = 0; // of the local header
        std::uint16_t method = 0; // 0 stored, 8 deflated
    };

    bool Fail(std::string error);
    // The ZIP64 extra field of a central header: the values beyond the classic fields.
    std::size_t CentralExtraSize(const Record& record) const;
    std::uint16_t DosTime() const;
    std::uint16_t DosDate() const;

    Compressor m_compressor;
    std::uint64_t m_sizeLimit;
    bool m_zip64 = false;
    std::uint64_t m_classicLimit = kClassicLimit;
    std::uint64_t m_classicEntryLimit = kClassicEntryLimit;
    std::vector<Record> m_records;
    std::string m_archive;
    std::uint64_t m_directorySize = 0; // of the central directory still to be written
    std::string m_error;
    bool m_finished = false;
};

// Reads every entry of `archive` into `entries` (emptied first) and returns true when all
// were read. Stored entries are copied; deflated ones go through `inflater`. Each entry's
// length and CRC-32 must match what the central directory states, and all entries together
// may not exceed `maxTotal` bytes, nor the archive hold more than `maxEntries` entries.
// False on any damage; entries read before it stay in the list, which the caller then
// treats as unusable. With `threads` above 1 the entries of a large archive are decoded on
// that many threads (so `inflater` must be safe to call from several at once), each entry on
// its own; the result is the same.
[[nodiscard]] bool ReadEntries(std::string_view archive, Entries& entries, const Inflater& inflater,
                               std::uint64_t maxTotal = kMaxContentSize, std::uint64_t maxEntries = UINT64_MAX,
                               unsigned threads = 1);

}
