#include "foundation/tar_reader.h"

#include "foundation/archive_names.h"
#include "foundation/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

// Feed() is a small state machine over the tar stream: while no entry data is due it
// skips padding or collects a 512-byte header; while data is due the bytes go to the
// metadata buffer (GNU long name, pax headers), to the open output file, or nowhere. Only
// the header, the metadata of one entry (at most kMaxTarMetadata bytes) and the piece being
// fed are held; files are written as their bytes go by.

namespace qm::archive {

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kSizeField = 124;
constexpr size_t kModeField = 100;
constexpr size_t kTypeField = 156;
constexpr size_t kMagicField = 257;
constexpr size_t kPrefixField = 345;

// A numeric header field: base-256 in its last eight bytes when the first byte has its
// top bit set, else octal digits up to a zero byte, anything else passed over.
uint64_t ReadNumber(const char* field, size_t size)
{
    uint64_t value = 0;
    if ((uint8_t)field[0] & 0x80) {
        for (size_t i = size - 8; i < size; ++i)
            value = value << 8 | (uint8_t)field[i];
        return value;
    }
    for (size_t i = 0; i < size && field[i] != 0; ++i)
        if (field[i] >= '0' && field[i] <= '7')
            value = value * 8 + (uint64_t)(field[i] - '0');
    return value;
}

// A text field up to its first zero byte.
std::string ReadText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

std::string UpToZero(std::string_view text)
{
    return std::string(text.substr(0, text.find('\0')));
}

// The "path" of pax records "<length> <key>=<value>\n", where the length counts the whole
// record; reading stops at the first record without a usable length. A later path wins.
void ReadPaxPath(std::string_view records, std::string& path)
{
    size_t pos = 0;
    while (pos < records.size()) {
        uint64_t length = 0;
        size_t digits = pos;
        while (digits < records.size() && records[digits] >= '0' && records[digits] <= '9' && length <= records.size()) {
            length = length * 10 + (uint64_t)(records[digits] - '0');
            ++digits;
        }
        if (digits == pos || length == 0 || length > records.size() - pos || digits >= records.size() || records[digits] != ' ')
            return;
        size_t end = pos + (size_t)length;
        if (digits + 1 > end)
            return;
        std::string_view text = records.substr(digits + 1, end - digits - 1);
        if (text.ends_with('\n'))
            text.remove_suffix(1);
        if (text.starts_with("path="))
            path = UpToZero(text.substr(5));
        pos = end;
    }
}

}

TarReader::TarReader(std::filesystem::path folder, const EntryFilter& filter, std::string& error)
    : m_folder(std::move(folder))
    , m_filter(filter)
    , m_error(error)
{
}

TarReader::~TarReader()
{
    if (m_file >= 0)
        ::close(m_file);
}

bool TarReader::Fail(std::string message)
{
    m_error = std::move(message);
    m_failed = true;
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
    return false;
}

bool TarReader::Feed(std::string_view bytes)
{
    if (m_ended || m_failed)
        return false;
    while (!bytes.empty()) {
        if (m_dataLeft == 0) {
            if (m_paddingLeft > 0) {
                size_t skip = (size_t)std::min<uint64_t>(m_paddingLeft, bytes.size());
                m_paddingLeft -= skip;
                bytes.remove_prefix(skip);
                continue;
            }
            size_t take = std::min(kBlock - m_headerSize, bytes.size());
            std::memcpy(m_header + m_headerSize, bytes.data(), take);
            m_headerSize += take;
            bytes.remove_prefix(take);
            if (m_headerSize < kBlock)
                continue;
            m_headerSize = 0;
            if (!HandleHeader())
                return false;
            if (m_ended)
                return false;
            continue;
        }
        size_t take = (size_t)std::min<uint64_t>(m_dataLeft, bytes.size());
        std::string_view data = bytes.substr(0, take);
        if (m_metadata != Metadata::None)
            m_metadataBuffer.append(data);
        else if (m_file >= 0 && !WriteAll(m_file, data))
            return Fail("A file couldn't be written (is the disk full?).");
        m_dataLeft -= take;
        bytes.remove_prefix(take);
        if (m_dataLeft == 0 && !FinishEntry())
            return false;
    }
    return true;
}

bool TarReader::Finish()
{
    if (m_failed)
        return false;
    if (m_ended)
        return true;
    // A stream that stops inside a header or an entry's data would leave a file cut short
    // that looks whole.
    if (m_headerSize != 0 || m_dataLeft != 0)
        return Fail("The archive is cut short.");
    return true;
}

bool TarReader::HandleHeader()
{
    if (std::all_of(m_header, m_header + kBlock, [](char c) { return c == 0; })) {
        m_ended = true;
        return true;
    }
    uint64_t size = ReadNumber(m_header + kSizeField, 12);
    char type = m_header[kTypeField];
    m_dataLeft = size;
    m_paddingLeft = (kBlock - size % kBlock) % kBlock;

    if (type == 'L' || type == 'x' || type == 'g') {
        // Names and pax records are small; a huge one is damage, not something to hold.
        if (size > kMaxTarMetadata)
            return Fail("The archive is damaged.");
        m_metadata = (Metadata)type;
        m_metadataBuffer.clear();
        m_metadataBuffer.reserve((size_t)size);
        return size != 0 || FinishEntry();
    }

    std::string name = ReadText(m_header, 100);
    if (std::memcmp(m_header + kMagicField, "ustar", 5) == 0) {
        std::string prefix = ReadText(m_header + kPrefixField, 155);
        if (!prefix.empty())
            name = prefix + "/" + name;
    }
    if (!m_longName.empty())
        name = m_longName;
    if (!m_paxPath.empty())
        name = m_paxPath;
    m_longName.clear();
    m_paxPath.clear();
    size_t strip = 0;
    while (name.compare(strip, 2, "./") == 0)
        strip += 2;
    name.erase(0, strip);

    if (!name.empty()) {
        // The rule every archive reader shares: besides a leading slash, ":" and "..", it
        // refuses any backslash, so no name can mean one thing here and another on a
        // system where the backslash separates folders.
        if (!IsSafeEntryName(name))
            return Fail("The archive has a file outside its folder: " + name);
        bool wanted = !m_filter || m_filter(name);
        std::filesystem::path path = m_folder / name;
        std::error_code ignored;
        if (type == '5' && wanted) {
            // A folder that can't be made shows later as a file that can't be made.
            std::filesystem::create_directories(path, ignored);
        } else if ((type == '0' || type == '\0' || type == '7') && wanted) {
            std::filesystem::create_directories(path.parent_path(), ignored);
            auto mode = (uint32_t)ReadNumber(m_header + kModeField, 8);
            if (!OpenFile(name, path, mode))
                return false;
        }
        // Links, devices, FIFOs and the like are never created; their data is skipped.
    }
    return size != 0 || FinishEntry();
}

bool TarReader::OpenFile(const std::string& name, const std::filesystem::path& path, uint32_t mode)
{
    // Programs inside the archive stay runnable; nothing else of the stored mode is kept.
    mode_t permissions = (mode & 0111) ? 0755 : 0644;
    m_file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, permissions);
    if (m_file < 0)
        return Fail("A file couldn't be made: " + name);
    return true;
}

bool TarReader::CloseFile()
{
    int file = m_file;
    m_file = -1;
    return ::close(file) == 0;
}

bool TarReader::FinishEntry()
{
    if (m_file >= 0 && !CloseFile())
        return Fail("A file couldn't be written (is the disk full?).");
    if (m_metadata == Metadata::LongName)
        m_longName = UpToZero(m_metadataBuffer);
    else if (m_metadata == Metadata::PaxHeader)
        ReadPaxPath(m_metadataBuffer, m_paxPath);
    m_metadata = Metadata::None;
    m_metadataBuffer.clear();
    return true;
}

}
