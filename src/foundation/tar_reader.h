#pragma once
// The tar side of unpacking a .tar.bz2: takes the tar stream in pieces of any size and
// writes each file into the destination folder as its data goes by. Reads ustar headers,
// GNU long-name entries and pax extended headers. Creates folders and regular files only;
// links, devices and the like are skipped. Refuses names that would leave the folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qm::archive {

/// Decides by an entry's name (UTF-8, cleaned) whether it is unpacked; an empty function
/// unpacks everything.
using EntryFilter = std::function<bool(const std::string& name)>;

/// Largest metadata entry (GNU long name, pax header) that is read; a larger one is damage.
inline constexpr uint64_t kMaxTarMetadata = 1 << 20;

class TarReader {
public:
    /// `filter` and `error` are the caller's and must outlive the reader.
    TarReader(std::filesystem::path folder, const EntryFilter& filter, std::string& error);
    ~TarReader();
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;

    /// Takes the next bytes of the tar stream. Returns false when the archive has ended
    /// (two zero blocks; see Ended) or an entry failed (see Failed; the error text holds the
    /// reason). Nothing is taken after either.
    [[nodiscard]] bool Feed(std::string_view bytes);

    /// Called when the tar stream has no more bytes: fails, with "The archive is cut
    /// short.", when it stopped inside a header or inside an entry's data. Ending at a
    /// header boundary without the zero blocks is fine.
    [[nodiscard]] bool Finish();

    [[nodiscard]] bool Failed() const { return m_failed; }
    [[nodiscard]] bool Ended() const { return m_ended; }

private:
    enum class Metadata : char {
        None = 0,
        LongName = 'L',
        PaxHeader = 'x',
        PaxGlobal = 'g',
    };

    bool HandleHeader();
    bool FinishEntry();
    bool OpenFile(const std::string& name, const std::filesystem::path& path, uint32_t mode);
    bool CloseFile();
    bool Fail(std::string message);

    std::filesystem::path m_folder;
    const EntryFilter& m_filter;
    std::string& m_error;
    char m_header[512] = {};
    size_t m_headerSize = 0;         // bytes of m_header collected so far
    std::string m_longName;          // pending GNU long name, or empty
    std::string m_paxPath;           // pending pax path, or empty
    std::string m_metadataBuffer;
    Metadata m_metadata = Metadata::None;  // type of the metadata entry being collected
    int m_file = -1;                 // descriptor of the current entry's output file
    uint64_t m_dataLeft = 0;         // bytes of the current entry's data still to come
    uint64_t m_paddingLeft = 0;      // bytes of padding after them still to skip
    bool m_ended = false;            // a zero header has been seen
    bool m_failed = false;
};

}
