// ZIP writing and reading.
//
// Writer::Add      local header + name + data, one record kept for the directory
// Writer::Finish   central directory (one header per record) + end record
// ReadEntries      end record (searched backwards) -> ZIP64 end record when a locator
//                  stands before it -> central directory -> each entry's
//                  local header -> data -> stored copy or inflater -> length and CRC check
//
// All numbers are little-endian. The reader works in 64-bit positions and checks every
// range against the archive before touching it, so 32-bit fields that add up past 4 GiB
// can't wrap around into the buffer.

#include "foundation/zip.h"

#include "foundation/crc32.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace qm::zip {

namespace {

constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 65535;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8Flag = 0x0800;

void Put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::uint32_t Get16(std::string_view bytes, std::uint64_t at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

std::uint32_t Get32(std::string_view bytes, std::uint64_t at)
{
    return Get16(bytes, at) | Get16(bytes, at + 2) << 16;
}

std::uint64_t Get64(std::string_view bytes, std::uint64_t at)
{
    return Get32(bytes, at) | static_cast<std::uint64_t>(Get32(bytes, at + 4)) << 32;
}

bool HasSignature(std::string_view bytes, std::uint64_t at, char kind1, char kind2)
{
    return bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == kind1 && bytes[at + 3] == kind2;
}

// True when [start, start + length) lies inside the archive.
bool Inside(std::string_view archive, std::uint64_t start, std::uint64_t length)
{
    return start <= archive.size() && length <= archive.size() - start;
}

}

// [SECTION] Writing

Writer::Writer(Compressor compressor, std::uint64_t sizeLimit)
    : m_compressor(std::move(compressor))
    , m_sizeLimit(std::min(sizeLimit, kMaxArchiveSize))
{
}

Writer::Writer(Compressor compressor, Zip64 zip64, std::uint64_t sizeLimit, std::uint64_t classicLimit,
    std::uint64_t classicEntryLimit)
    : m_compressor(std::move(compressor))
    , m_sizeLimit(zip64 == Zip64::WhenNeeded ? sizeLimit : std::min(sizeLimit, kMaxArchiveSize))
    , m_zip64(zip64 == Zip64::WhenNeeded)
    , m_classicLimit(std::min(classicLimit, kClassicLimit))
    , m_classicEntryLimit(std::min(classicEntryLimit, kClassicEntryLimit))
{
}

bool Writer::Fail(std::string error)
{
    if (m_error.empty())
        m_error = std::move(error);
    return false;
}

std::uint16_t Writer::DosTime() const
{
    return static_cast<std::uint16_t>(((hour & 31) << 11) | ((minute & 63) << 5) | ((second / 2) & 31));
}

std::uint16_t Writer::DosDate() const
{
    int years = std::clamp(year, 1980, 2107) - 1980;
    return static_cast<std::uint16_t>((years << 9) | ((month & 15) << 5) | (day & 31));
}

std::size_t Writer::CentralExtraSize(const Record& record) const
{
    if (!m_zip64)
        return 0;
    std::size_t values = (record.uncompressedSize >= m_classicLimit) + (record.compressedSize >= m_classicLimit)
        + (record.offset >= m_classicLimit);
    return values == 0 ? 0 : 4 + 8 * values;
}

namespace {

void Put64(std::string& out, std::uint64_t value)
{
    Put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
}

// A 32-bit field's value: the value itself, or the ZIP64 mark when it lies beyond `limit`.
std::uint32_t Classic32(std::uint64_t value, std::uint64_t limit)
{
    return value >= limit ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

constexpr std::uint16_t kZip64Version = 45;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;

}

bool Writer::Add(std::string_view name, std::string_view bytes)
{
    if (m_finished)
        return Fail("the archive is already finished");
    if (!m_zip64 && m_records.size() >= kMaxEntries)
        return Fail("the archive can't hold more than 65,535 entries");
    if (name.size() > 0xFFFF)
        return Fail("an entry's name is longer than 65,535 bytes");
    if (bytes.size() > m_sizeLimit)
        return Fail(m_zip64 ? "an entry is too large for the archive" : "an entry is too large for the archive (4 GiB)");

    Record record;
    record.name = std::string(name);
    record.crc = Crc32(bytes);
    record.uncompressedSize = bytes.size();

    // Compression may never make an entry bigger: anything but a shorter result is stored.
    std::string compressed;
    if (m_compressor)
        compressed = m_compressor(bytes);
    bool deflated = !compressed.empty() && compressed.size() < bytes.size();
    std::string_view data = deflated ? std::string_view(compressed) : bytes;
    record.method = deflated ? 8 : 0;
    record.compressedSize = data.size();
    record.offset = m_archive.size();

    // A local header holds both sizes in its ZIP64 field once either is beyond the classic one.
    const bool localZip64 = m_zip64 && (record.uncompressedSize >= m_classicLimit || record.compressedSize >= m_classicLimit);
    const std::size_t localExtra = localZip64 ? 20 : 0;
    const std::size_t centralExtra = CentralExtraSize(record);

    // Refuse now what the finished archive couldn't hold, so that Finish can't fail on size.
    std::uint64_t entrySize = kLocalHeaderSize + name.size() + localExtra + data.size();
    std::uint64_t directoryEntrySize = kCentralHeaderSize + name.size() + centralExtra;
    std::uint64_t finishedSize = m_archive.size() + entrySize + m_directorySize + directoryEntrySize + kEndRecordSize
        + (m_zip64 ? kZip64EndSize + kZip64LocatorSize : 0);
    if (finishedSize > m_sizeLimit)
        return Fail(m_zip64 ? "the archive would reach its size limit" : "the archive would reach its size limit (4 GiB)");

    m_archive.reserve(m_archive.size() + entrySize);
    m_archive += "PK\x03\x04";
    Put16(m_archive, localZip64 ? kZip64Version : kVersion);
    Put16(m_archive, kUtf8Flag);
    Put16(m_archive, record.method);
    Put16(m_archive, DosTime());
    Put16(m_archive, DosDate());
    Put32(m_archive, record.crc);
    Put32(m_archive, localZip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(record.compressedSize));
    Put32(m_archive, localZip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(record.uncompressedSize));
    Put16(m_archive, static_cast<std::uint32_t>(name.size()));
    Put16(m_archive, static_cast<std::uint32_t>(localExtra));
    m_archive += name;
    if (localZip64) {
        Put16(m_archive, 0x0001);
        Put16(m_archive, 16);
        Put64(m_archive, record.uncompressedSize);
        Put64(m_archive, record.compressedSize);
    }
    m_archive += data;

    m_directorySize += directoryEntrySize;
    m_records.push_back(std::move(record));
    return true;
}

std::string Writer::Finish()
{
    if (m_finished)
        Fail("the archive is already finished");
    if (!m_error.empty())
        return {};
    m_finished = true;

    const std::uint64_t directoryOffset = m_archive.size();
    const std::uint16_t time = DosTime();
    const std::uint16_t date = DosDate();
    const std::uint64_t limit = m_zip64 ? m_classicLimit : kClassicLimit + 1;
    m_archive.reserve(m_archive.size() + m_directorySize + kEndRecordSize + kZip64EndSize + kZip64LocatorSize);
    for (const Record& record : m_records) {
        const std::size_t extra = CentralExtraSize(record);
        const std::uint16_t version = extra ? kZip64Version : kVersion;
        m_archive += "PK\x01\x02";
        Put16(m_archive, version); // made by: MS-DOS host
        Put16(m_archive, version); // needed to extract
        Put16(m_archive, kUtf8Flag);
        Put16(m_archive, record.method);
        Put16(m_archive, time);
        Put16(m_archive, date);
        Put32(m_archive, record.crc);
        Put32(m_archive, Classic32(record.compressedSize, limit));
        Put32(m_archive, Classic32(record.uncompressedSize, limit));
        Put16(m_archive, static_cast<std::uint32_t>(record.name.size()));
        Put16(m_archive, static_cast<std::uint32_t>(extra));
        Put16(m_archive, 0); // comment
        Put16(m_archive, 0); // disk number start
        Put16(m_archive, 0); // internal attributes
        Put32(m_archive, 0); // external attributes
        Put32(m_archive, Classic32(record.offset, limit));
        m_archive += record.name;
        if (extra) {
            // The values whose classic fields hold the mark, in the order of those fields.
            Put16(m_archive, 0x0001);
            Put16(m_archive, static_cast<std::uint32_t>(extra - 4));
            if (record.uncompressedSize >= limit)
                Put64(m_archive, record.uncompressedSize);
            if (record.compressedSize >= limit)
                Put64(m_archive, record.compressedSize);
            if (record.offset >= limit)
                Put64(m_archive, record.offset);
        }
    }
    const std::uint64_t directorySize = m_archive.size() - directoryOffset;
    const std::uint64_t count = m_records.size();
    const bool countBeyond = m_zip64 && count >= m_classicEntryLimit;
    const bool end64 = countBeyond || directorySize >= limit || directoryOffset >= limit;

    if (end64) {
        const std::uint64_t endOffset = m_archive.size();
        m_archive += "PK\x06\x06";
        Put64(m_archive, kZip64EndSize - 12); // the rest of the record
        Put16(m_archive, kZip64Version);
        Put16(m_archive, kZip64Version);
        Put32(m_archive, 0); // this disk
        Put32(m_archive, 0); // disk of the central directory
        Put64(m_archive, count);
        Put64(m_archive, count);
        Put64(m_archive, directorySize);
        Put64(m_archive, directoryOffset);
        m_archive += "PK\x06\x07";
        Put32(m_archive, 0); // disk of the ZIP64 end record
        Put64(m_archive, endOffset);
        Put32(m_archive, 1); // disks
    }

    const std::uint32_t classicCount = countBeyond ? 0xFFFFu : static_cast<std::uint32_t>(count);
    m_archive += "PK\x05\x06";
    Put16(m_archive, 0); // this disk
    Put16(m_archive, 0); // disk of the central directory
    Put16(m_archive, classicCount);
    Put16(m_archive, classicCount);
    Put32(m_archive, Classic32(directorySize, limit));
    Put32(m_archive, Classic32(directoryOffset, limit));
    Put16(m_archive, 0); // comment

    m_records.clear();
    m_directorySize = 0;
    return std::exchange(m_archive, std::string());
}

// [SECTION] Reading

bool ReadEntries(std::string_view archive, Entries& entries, const Inflater& inflater, std::uint64_t maxTotal,
                 std::uint64_t maxEntries, unsigned threads)
{
    entries.clear();
    if (archive.size() < kEndRecordSize)
        return false;

    // The end record is the last one within the longest comment of the end.
    const std::uint64_t last = archive.size() - kEndRecordSize;
    const std::uint64_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
    std::uint64_t end = last;
    while (!HasSignature(archive, end, '\x05', '\x06')) {
        if (end == first)
            return false;
        --end;
    }

    std::uint64_t total = Get16(archive, end + 10);
    std::uint64_t position = Get32(archive, end + 16);
    // A ZIP64 locator just before the end record points at the ZIP64 end record, whose
    // count and directory offset stand in for the classic ones.
    if (end >= 20 && HasSignature(archive, end - 20, '\x06', '\x07')) {
        const std::uint64_t end64 = Get64(archive, end - 20 + 8);
        if (!Inside(archive, end64, 56) || !HasSignature(archive, end64, '\x06', '\x06'))
            return false;
        total = Get64(archive, end64 + 32);
        position = Get64(archive, end64 + 48);
    }
    if (total > maxEntries)
        return false;

    // First the directory: every entry found and checked, up to the first damage (`sound`
    // false), nothing decoded yet.
    struct Found {
        std::string name;
        std::string_view data;
        std::uint32_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
    };
    std::vector<Found> found;
    found.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total, archive.size() / kCentralHeaderSize)));
    bool sound = true;
    std::uint64_t stated = 0;
    for (std::uint64_t i = 0; i < total && sound; ++i) {
        sound = false;
        if (!Inside(archive, position, kCentralHeaderSize) || !HasSignature(archive, position, '\x01', '\x02'))
            break;
        const std::uint32_t method = Get16(archive, position + 10);
        const std::uint32_t crc = Get32(archive, position + 16);
        std::uint64_t compressedSize = Get32(archive, position + 20);
        std::uint64_t uncompressedSize = Get32(archive, position + 24);
        const std::uint64_t nameLength = Get16(archive, position + 28);
        const std::uint64_t extraLength = Get16(archive, position + 30);
        const std::uint64_t commentLength = Get16(archive, position + 32);
        std::uint64_t localOffset = Get32(archive, position + 42);
        const std::uint64_t nameStart = position + kCentralHeaderSize;
        std::string name(archive.substr(nameStart, std::min<std::uint64_t>(nameLength, archive.size() - nameStart)));

        // Fields holding the ZIP64 mark take their values, in order, from the ZIP64 extra field.
        if (compressedSize == 0xFFFFFFFFu || uncompressedSize == 0xFFFFFFFFu || localOffset == 0xFFFFFFFFu) {
            const std::uint64_t extraStart = nameStart + nameLength;
            if (!Inside(archive, extraStart, extraLength))
                break;
            std::uint64_t at = extraStart;
            bool extra = false;
            bool damaged = false;
            while (!extra && !damaged && at + 4 <= extraStart + extraLength) {
                const std::uint64_t tag = Get16(archive, at);
                const std::uint64_t size = Get16(archive, at + 2);
                if (at + 4 + size > extraStart + extraLength) {
                    damaged = true;
                    break;
                }
                if (tag == 0x0001) {
                    extra = true;
                    std::uint64_t value = at + 4;
                    const std::uint64_t valuesEnd = value + size;
                    for (std::uint64_t* field : { &uncompressedSize, &compressedSize, &localOffset }) {
                        if (*field != 0xFFFFFFFFu)
                            continue;
                        if (value + 8 > valuesEnd) {
                            damaged = true;
                            break;
                        }
                        *field = Get64(archive, value);
                        value += 8;
                    }
                }
                at += 4 + size;
            }
            if (damaged || !extra)
                break;
        }

        if (!Inside(archive, localOffset, kLocalHeaderSize) || !HasSignature(archive, localOffset, '\x03', '\x04'))
            break;
        const std::uint64_t dataStart =
            localOffset + kLocalHeaderSize + Get16(archive, localOffset + 26) + Get16(archive, localOffset + 28);
        if (!Inside(archive, dataStart, compressedSize))
            break;
        // Refuse before allocating what the archive merely states.
        if (uncompressedSize > maxTotal - stated)
            break;
        // A stored entry whose two sizes differ is damaged (or enciphered).
        if ((method == 0 && compressedSize != uncompressedSize) || (method != 0 && method != 8)
            || (method == 8 && (uncompressedSize > 0xFFFFFFFFu || !inflater)))
            break;
        stated += uncompressedSize;
        found.push_back({ std::move(name), archive.substr(dataStart, compressedSize), method, crc, uncompressedSize });
        position = nameStart + nameLength + extraLength + commentLength;
        sound = true;
    }

    // Then the entries' bytes, each checked against the directory's length and CRC-32 (the
    // archive's own check of its contents: without them a damaged entry would be handed on as
    // good); on `threads` threads when asked, each entry on its own.
    std::vector<std::string> bytes(found.size());
    std::vector<char> good(found.size(), 0);
    auto decode = [&](std::size_t i) {
        const Found& entry = found[i];
        std::string& out = bytes[i];
        if (entry.method == 0)
            out = std::string(entry.data);
        else if (!inflater(entry.data, static_cast<std::uint32_t>(entry.size), out))
            return;
        good[i] = out.size() == entry.size && Crc32(out) == entry.crc;
    };
    const unsigned workers = found.size() > 64 ? std::max(threads, 1u) : 1u;
    if (workers == 1) {
        for (std::size_t i = 0; i < found.size(); ++i) {
            decode(i);
            if (!good[i])
                break; // nothing after a damaged entry is handed out
        }
    } else {
        std::atomic<std::size_t> next { 0 };
        auto work = [&] {
            for (std::size_t i = next++; i < found.size(); i = next++)
                decode(i);
        };
        std::vector<std::thread> pool;
        for (unsigned i = 1; i < workers; ++i)
            pool.emplace_back(work);
        work();
        for (std::thread& thread : pool)
            thread.join();
    }

    entries.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!good[i])
            return false;
        entries.emplace_back(std::move(found[i].name), std::move(bytes[i]));
    }
    return sound;
}

}
