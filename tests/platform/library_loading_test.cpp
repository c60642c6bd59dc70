// The libraries that only some features use (the keyring's, the TIFF and WebP readers', the
// printing system's, sound, speech, video) are not loaded with the program: each is loaded by
// the first use of its feature, once, whichever threads ask at the same time, and a library
// that isn't installed leaves its feature failing without ever calling what it would resolve.
//
// This program links the whole program's libraries as the program does; nothing else in it
// loads a library, so what is mapped here is what they brought.

#include "platform/secret_library.h"
#include "platform/shared_library.h"
#include "writing/picture_decode.h"

#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qm {

namespace {

// True when a library whose file name starts with `prefix` ("libtiff.so") is mapped into this
// process.
bool Mapped(const std::string& prefix)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

std::string Le32(std::uint32_t v)
{
    return { char(v), char(v >> 8), char(v >> 16), char(v >> 24) };
}

std::string Le16(std::uint32_t v)
{
    return { char(v), char(v >> 8) };
}

// A little-endian TIFF of 2 × 2 grey pixels in one uncompressed strip.
std::string SmallTiff()
{
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const Entry entries[] = {
        { 256, 4, 1, 2 }, { 257, 4, 1, 2 }, { 258, 3, 1, 8 }, { 259, 3, 1, 1 }, { 262, 3, 1, 1 },
        { 273, 4, 1, 8 + 2 + 9 * 12 + 4 }, { 277, 3, 1, 1 }, { 278, 4, 1, 2 }, { 279, 4, 1, 4 },
    };
    std::string out = std::string("II*\0", 4) + Le32(8) + Le16(9);
    for (const Entry& e : entries)
        out += Le16(e.tag) + Le16(e.type) + Le32(e.count) + Le32(e.value);
    return out + Le32(0) + std::string("\x10\x40\x80\xf0", 4);
}

// A 3 × 2 red WebP made by ImageMagick.
std::string SmallWebP(const test::TempDir& dir)
{
    const test::ToolResult made = test::RunTool({ "convert", "-size", "3x2", "xc:#ff0000", "-define", "webp:lossless=true", "webp:small.webp" }, {},
        { dir.Path(), false });
    EXPECT_EQ(made.exitCode, 0) << made.output;
    std::ifstream in(dir / "small.webp", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs `work` on `count` threads that start together.
template <typename Work>
void OnThreadsAtOnce(int count, Work work)
{
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < count) {
                std::this_thread::yield();
            }
            work(i);
        });
    }
    for (auto& thread : threads)
        thread.join();
}

TEST(LibraryLoading, EachIsLoadedByItsFeaturesFirstUseOnly)
{
    // Linked to everything of the program, and nothing used yet.
    const char* notYet[] = { "libsecret-1.so", "libglib-2.0.so", "libgio-2.0.so", "libgobject-2.0.so", "libtiff.so",
        "libwebp.so", "libwebpdemux.so", "libcups.so", "libcurl.so", "libpulse-simple.so", "libespeak-ng.so",
        "libavcodec.so", "libavformat.so" };
    for (const char* name : notYet)
        EXPECT_FALSE(Mapped(name)) << name;

    // The keyring's library, asked for by several threads at once: one table for all of them,
    // every function in it, and GLib brought with it.
    constexpr int kThreads = 8;
    std::vector<const platform::SecretLibrary*> tables(kThreads, nullptr);
    OnThreadsAtOnce(kThreads, [&](int i) { tables[i] = platform::LoadSecret(); });
    ASSERT_NE(tables[0], nullptr);
    for (const auto* table : tables)
        EXPECT_EQ(table, tables[0]);
#define QM_EXPECT_TAKEN(name) EXPECT_NE(tables[0]->name, nullptr) << #name;
    QM_SECRET_FUNCTIONS(QM_EXPECT_TAKEN)
#undef QM_EXPECT_TAKEN
    EXPECT_TRUE(Mapped("libsecret-1.so"));
    EXPECT_TRUE(Mapped("libglib-2.0.so"));
    EXPECT_FALSE(Mapped("libtiff.so"));

    // The picture readers, each by the first picture of its format, again on several threads
    // at once: every thread gets the pixels.
    test::TempDir dir;
    const std::string webp = SmallWebP(dir);
    EXPECT_FALSE(Mapped("libwebp.so"));
    const std::string tiff = SmallTiff();
    std::vector<int> widths(kThreads, 0);
    std::vector<std::uint8_t> firstGrey(kThreads, 0);
    OnThreadsAtOnce(kThreads, [&](int i) {
        int width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
        if (DecodePicture(tiff, width, height, pixels) && height == 2 && pixels.size() == 16) {
            widths[i] = width;
            firstGrey[i] = pixels[0];
        }
    });
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(widths[i], 2) << i;
        EXPECT_EQ(firstGrey[i], 0x10) << i;
    }
    EXPECT_TRUE(Mapped("libtiff.so"));
    // libtiff brings libwebp (for its own WebP-compressed files), never the demuxer.
    EXPECT_FALSE(Mapped("libwebpdemux.so"));

    std::vector<int> redPixels(kThreads, 0);
    OnThreadsAtOnce(kThreads, [&](int i) {
        int width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
        if (DecodePicture(webp, width, height, pixels) && width == 3 && height == 2 && pixels.size() == 24) {
            for (size_t p = 0; p < pixels.size(); p += 4)
                redPixels[i] += pixels[p] == 255 && pixels[p + 1] == 0 && pixels[p + 2] == 0 && pixels[p + 3] == 255;
        }
    });
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(redPixels[i], 6) << i;
    EXPECT_TRUE(Mapped("libwebpdemux.so"));
    EXPECT_TRUE(Mapped("libwebp.so"));

    // Nothing here prints or plays: those stay unloaded.
    EXPECT_FALSE(Mapped("libcups.so"));
    EXPECT_FALSE(Mapped("libpulse-simple.so"));
}

TEST(LibraryLoading, AMissingLibraryFailsEveryTimeWithoutResolving)
{
    platform::SharedLibrary missing("libqm-not-installed.so.1");
    std::atomic<int> resolved { 0 };
    constexpr int kThreads = 4;
    std::vector<int> loaded(kThreads, -1);
    OnThreadsAtOnce(kThreads, [&](int i) {
        loaded[i] = missing.Load([&](const platform::SharedLibrary&) {
            resolved.fetch_add(1);
            return true;
        });
    });
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(loaded[i], 0) << i;
    EXPECT_FALSE(missing.Load([&](const platform::SharedLibrary&) {
        resolved.fetch_add(1);
        return true;
    }));
    EXPECT_EQ(resolved.load(), 0);

    // A library that loads but lacks a function is as unusable as a missing one, and stays so.
    platform::SharedLibrary lacking("libz.so.1");
    int calls = 0;
    auto resolve = [&](const platform::SharedLibrary& lib) {
        ++calls;
        void (*function)() = nullptr;
        return lib.Take(function, "inflate") && lib.Take(function, "qm_no_such_function");
    };
    EXPECT_FALSE(lacking.Load(resolve));
    EXPECT_FALSE(lacking.Load(resolve));
    EXPECT_EQ(calls, 1);
}

}

}
