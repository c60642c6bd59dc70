// ZIP writing and reading.
//
// Writer::Add      local header + name + data, one record kept for the directory
// Writer::Finish   central directory (one header per record) + end record
// ReadEntries      end record (searched backwards) -> central directory -> each entry's
//                  local header -> data -> stored copy or inflater -> length and CRC check
//
// All numbers are little-endian. The reader works in 64-bit positions and checks every
// range against the archive before touching it, so 32-bit fields that add up past 4 GiB
// can't wrap around into the buffer.

#include "foundation/zip.h"

#include "foundation/crc32.h"

#include <algorithm>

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

bool Writer::Add(std::string_view name, std::string_view bytes)
{
    if (m_finished)
        return Fail("the archive is already finished");
    if (m_records.size() >= kMaxEntries)
        return Fail("the archive can't hold more than 65,535 entries");
    if (name.size() > 0xFFFF)
        return Fail("an entry's name is longer than 65,535 bytes");
    if (bytes.size() > m_sizeLimit)
        return Fail("an entry is too large for the archive (4 GiB)");

    Record record;
    record.name = std::string(name);
    record.crc = Crc32(bytes);
    record.uncompressedSize = static_cast<std::uint32_t>(bytes.size());

    // Compression may never make an entry bigger: anything but a shorter result is stored.
    std::string compressed;
    if (m_compressor)
        compressed = m_compressor(bytes);
    bool deflated = !compressed.empty() && compressed.size() < bytes.size();
    std::string_view data = deflated ? std::string_view(compressed) : bytes;
    record.method = deflated ? 8 : 0;
    record.compressedSize = static_cast<std::uint32_t>(data.size());

    // Refuse now what the finished archive couldn't hold, so that Finish can't fail on size.
    std::uint64_t entrySize = kLocalHeaderSize + name.size() + data.size();
    std::uint64_t directoryEntrySize = kCentralHeaderSize + name.size();
    std::uint64_t finishedSize = m_archive.size() + entrySize + m_directorySize + directoryEntrySize + kEndRecordSize;
    if (finishedSize > m_sizeLimit)
        return Fail("the archive would reach its size limit (4 GiB)");

    record.offset = static_cast<std::uint32_t>(m_archive.size());
    m_archive.reserve(m_archive.size() + entrySize);
    m_archive += "PK\x03\x04";
    Put16(m_archive, kVersion);
    Put16(m_archive, kUtf8Flag);
    Put16(m_archive, record.method);
    Put16(m_archive, DosTime());
    Put16(m_archive, DosDate());
    Put32(m_archive, record.crc);
    Put32(m_archive, record.compressedSize);
    Put32(m_archive, record.uncompressedSize);
    Put16(m_archive, static_cast<std::uint32_t>(name.size()));
    Put16(m_archive, 0); // extra field
    m_archive += name;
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

    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(m_archive.size());
    const std::uint16_t time = DosTime();
    const std::uint16_t date = DosDate();
    m_archive.reserve(m_archive.size() + m_directorySize + kEndRecordSize);
    for (const Record& record : m_records) {
        m_archive += "PK\x01\x02";
        Put16(m_archive, kVersion); // made by: MS-DOS host, 2.0
        Put16(m_archive, kVersion); // needed to extract
        Put16(m_archive, kUtf8Flag);
        Put16(m_archive, record.method);
        Put16(m_archive, time);
        Put16(m_archive, date);
        Put32(m_archive, record.crc);
        Put32(m_archive, record.compressedSize);
        Put32(m_archive, record.uncompressedSize);
        Put16(m_archive, static_cast<std::uint32_t>(record.name.size()));
        Put16(m_archive, 0); // extra field
        Put16(m_archive, 0); // comment
        Put16(m_archive, 0); // disk number start
        Put16(m_archive, 0); // internal attributes
        Put32(m_archive, 0); // external attributes
        Put32(m_archive, record.offset);
        m_archive += record.name;
    }
    const std::uint32_t directorySize = static_cast<std::uint32_t>(m_archive.size() - directoryOffset);

    m_archive += "PK\x05\x06";
    Put16(m_archive, 0); // this disk
    Put16(m_archive, 0); // disk of the central directory
    Put16(m_archive, static_cast<std::uint32_t>(m_records.size()));
    Put16(m_archive, static_cast<std::uint32_t>(m_records.size()));
    Put32(m_archive, directorySize);
    Put32(m_archive, directoryOffset);
    Put16(m_archive, 0); // comment

    m_records.clear();
    m_directorySize = 0;
    return std::exchange(m_archive, std::string());
}

// [SECTION] Reading

bool ReadEntries(std::string_view archive, Entries& entries, const Inflater& inflater, std::uint64_t maxTotal)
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

    const std::uint32_t total = Get16(archive, end + 10);
    std::uint64_t position = Get32(archive, end + 16);
    std::uint64_t handedOut = 0;
    for (std::uint32_t i = 0; i < total; ++i) {
        if (!Inside(archive, position, kCentralHeaderSize) || !HasSignature(archive, position, '\x01', '\x02'))
            return false;
        const std::uint32_t method = Get16(archive, position + 10);
        const std::uint32_t crc = Get32(archive, position + 16);
        const std::uint64_t compressedSize = Get32(archive, position + 20);
        const std::uint32_t uncompressedSize = Get32(archive, position + 24);
        const std::uint64_t nameLength = Get16(archive, position + 28);
        const std::uint64_t extraLength = Get16(archive, position + 30);
        const std::uint64_t commentLength = Get16(archive, position + 32);
        const std::uint64_t localOffset = Get32(archive, position + 42);
        const std::uint64_t nameStart = position + kCentralHeaderSize;
        std::string name(archive.substr(nameStart, std::min<std::uint64_t>(nameLength, archive.size() - nameStart)));

        if (!Inside(archive, localOffset, kLocalHeaderSize) || !HasSignature(archive, localOffset, '\x03', '\x04'))
            return false;
        const std::uint64_t dataStart =
            localOffset + kLocalHeaderSize + Get16(archive, localOffset + 26) + Get16(archive, localOffset + 28);
        if (!Inside(archive, dataStart, compressedSize))
            return false;
        std::string_view data = archive.substr(dataStart, compressedSize);

        // Refuse before allocating what the archive merely states.
        if (uncompressedSize > maxTotal - handedOut)
            return false;

        std::string bytes;
        if (method == 0) {
            // A stored entry whose two sizes differ is damaged (or enciphered).
            if (compressedSize != uncompressedSize)
                return false;
            bytes = std::string(data);
        } else if (method == 8) {
            if (!inflater || !inflater(data, uncompressedSize, bytes))
                return false;
        } else {
            return false;
        }

        // The directory's length and CRC-32 are the archive's own check of its contents:
        // without them a damaged entry would be handed on as good.
        if (bytes.size() != uncompressedSize || Crc32(bytes) != crc)
            return false;
        handedOut += bytes.size();

        entries.emplace_back(std::move(name), std::move(bytes));
        position = nameStart + nameLength + extraLength + commentLength;
    }
    return true;
}

}
