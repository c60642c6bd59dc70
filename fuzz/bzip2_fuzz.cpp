// Decodes any bytes as bzip2 and feeds what comes out to a tar reader; input that doesn't
// start like bzip2 also goes to a tar reader as it is. The tar readers' filter refuses every
// entry, so names, headers and metadata are all read but nothing is written to disk.
#include "foundation/bzip2.h"
#include "foundation/tar_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void ReadTar(std::string_view bytes, size_t piece)
{
    qm::archive::EntryFilter refuseAll = [](const std::string&) { return false; };
    std::string error;
    qm::archive::TarReader reader("/nonexistent/fuzz-output", refuseAll, error);
    bool fed = true;
    for (size_t pos = 0; pos < bytes.size() && fed; pos += piece)
        fed = reader.Feed(bytes.substr(pos, piece));
    if (!reader.Finish() && error.empty())
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // Pieces of the input of varying size, as a file read would give them.
    size_t position = 0;
    size_t reads = 0;
    qm::archive::ByteSource source = [&](char* buffer, size_t wanted) {
        size_t n = std::min({ wanted, input.size() - position, (size_t)1 + (reads++ * 7919) % 4096 });
        if (n > 0)
            std::memcpy(buffer, input.data() + position, n);
        position += n;
        return n;
    };
    qm::archive::EntryFilter refuseAll = [](const std::string&) { return false; };
    std::string tarError;
    qm::archive::TarReader reader("/nonexistent/fuzz-output", refuseAll, tarError);
    qm::archive::BlockSink sink = [&](std::string_view block) {
        // A block can never be larger than the largest block after the final run-length step.
        if (block.size() > 900000u * 52u)
            std::abort();
        return reader.Feed(block);
    };
    std::string error;
    bool ok = qm::archive::DecompressBzip2(source, sink, error);
    if (!ok && error.empty())
        std::abort();
    if (ok && !reader.Failed())
        (void)reader.Finish();

    if (!input.starts_with("BZh"))
        ReadTar(input, size % 2 ? 512 : 100);
    return 0;
}
