#include "foundation/tar_bz2.h"

#include "foundation/bzip2.h"

#include <cstdio>
#include <memory>
#include <system_error>

namespace qm::archive {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}

bool ExtractTarBz2(const std::filesystem::path& archive, const std::filesystem::path& folder,
    const EntryFilter& filter, std::string& error, Progress* progress, const std::atomic<bool>* stop)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(archive.c_str(), "rbe"));
    if (!file) {
        error = "The download couldn't be opened.";
        return false;
    }
    // A folder that can't be made shows later as a file that can't be made.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    TarReader reader(folder, filter, error);
    bool stopped = false;
    ByteSource source = [&](char* buffer, size_t size) -> size_t {
        if (stop && stop->load()) {
            stopped = true;
            return 0;
        }
        size_t got = std::fread(buffer, 1, size, file.get());
        if (progress)
            progress->bytesRead.fetch_add(got);
        return got;
    };
    BlockSink sink = [&](std::string_view block) { return reader.Feed(block); };
    bool decoded = DecompressBzip2(source, sink, error);
    if (stopped) {
        error = "Stopped.";
        return false;
    }
    if (!decoded || reader.Failed())
        return false;
    // The decoder ended cleanly, but the tar stream may still stop inside an entry.
    return reader.Finish();
}

}
