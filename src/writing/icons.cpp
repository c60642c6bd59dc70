// The icon table.
//
//   InitIcons        start-up: the built-in icons, a prefixed ("sw_") one over the plain one
//   LoadIconFolder   start-up and after a download that brought files: the icons folder's
//                    PNG files replace or add pictures, banners.txt gives colours; a file
//                    that has gone gives its built-in picture back
//   StartDecodingBuiltinIcons
//                    start-up, before the window: a worker decodes the built-in pictures
//                    that the first frame draws, in the order it asks for them, each into a
//                    slot of its own; FindIcon takes a built-in icon's slot when it is ready,
//                    and decodes the PNG itself when it isn't (the worker then skips it), so
//                    the first frame never waits for the worker; any other icon is decoded
//                    at its first use
//   FindIcon         UI thread: the texture is made on first use
//   IconPicture      any thread: the bytes are taken under the icons lock and decoded after
//                    it; the picture is kept in the table's pictures under the lock until the
//                    table changes, so that pages drawn one after another (each view_report
//                    call, each preview) decode an icon once
//   IconPixels       any thread: a copy of IconPicture's pixels
//
// Only the UI thread changes the table, and its own lookups take no lock; the icons lock keeps
// the output job's IconPicture off the table while LoadIconFolder changes it. FindIcon writes
// only an entry's texture and loaded flag, which IconPicture never reads.
//
// Pictures from the folder are the web service's or anyone's: a file is read only up to
// kMaxIconFileBytes, and a PNG is decoded only when its header gives at most kMaxIconSide
// pixels a side, with every allocation of the decoder bounded.

#include "writing/icons.h"

#include "app/ui_helpers.h"
#include "foundation/deflate.h"
#include "foundation/files.h"
#include "foundation/stb_impl.h"

#include <imgui.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace qm {

namespace {

constexpr std::uint32_t kNoColour = 0xC0C0C0;
constexpr std::string_view kPrefix = "sw_";
// Icons are drawn at most a few hundred pixels wide; a sharper picture than this is refused.
constexpr int kMaxIconSide = 1024;
// The content updater's own limit for one file.
constexpr std::uintmax_t kMaxIconFileBytes = 16u << 20;
// No single allocation of the decoder for a picture within kMaxIconSide needs more.
constexpr std::size_t kDecodeAllocationLimit = 32u << 20;
// The stamp's time when a file's time can't be read.
constexpr std::uint64_t kNoTime = std::uint64_t(1) << 63;
// The decoded pictures kept at most, in bytes: the built-in icons are 16 kB each, and an icon
// pack's pictures may be up to 4 MB; a picture past this is decoded for each page instead.
constexpr std::size_t kKeptPictureBytes = 64u << 20;

struct IconTable {
    std::unordered_map<std::string, Icon> icons;
    Host* host = nullptr;
    std::mutex lock; // the icons lock
    bool colourful = true;
    // Under the icons lock: the pictures decoded for IconPicture, null for an icon with none,
    // and the table's changes, so that a picture decoded across one isn't kept.
    std::unordered_map<std::string, std::shared_ptr<const render::Image>> pictures;
    std::size_t pictureBytes = 0;
    std::uint64_t changes = 0;
};

// The table changes: the pictures decoded from it go. Under the icons lock.
void ForgetPictures(IconTable& table)
{
    table.pictures.clear();
    table.pictureBytes = 0;
    ++table.changes;
}

IconTable& Table()
{
    static IconTable table;
    return table;
}

bool HasPrefix(std::string_view name)
{
    return name.size() > kPrefix.size() && name.substr(0, kPrefix.size()) == kPrefix;
}

std::uint64_t FileStamp(const std::filesystem::path& path)
{
    // FNV-1a over the path's bytes, then the time mixed in.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : path.native()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    const std::uint64_t time = error ? kNoTime : std::uint64_t(written.time_since_epoch().count());
    hash ^= time + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash;
}

// The whole file when it can be read, isn't empty and isn't larger than an icon may be.
bool ReadIconFile(const std::filesystem::path& path, std::string& bytes)
{
    bytes.clear();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0 || size > kMaxIconFileBytes)
        return false;
    return ReadFile(path, bytes) && !bytes.empty() && bytes.size() <= kMaxIconFileBytes;
}

// The picture's bytes: the folder's file first, else the built-in PNG. False when there are none.
bool IconBytes(const Icon& icon, std::string& bytes)
{
    if (!icon.file.empty() && ReadIconFile(icon.file, bytes))
        return true;
    if (icon.builtin && icon.builtin->png && icon.builtin->size > 0) {
        bytes.assign(reinterpret_cast<const char*>(icon.builtin->png), icon.builtin->size);
        return true;
    }
    bytes.clear();
    return false;
}

std::uint32_t BigEndian32(const unsigned char* at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

// A PNG's size from its header, the IHDR chunk that comes first; false when the bytes don't
// begin so. Every icon is a PNG, and stbi_info asks each of its decoders in turn, the JPEG
// one first, which allocates 18 KB to find out that it isn't one.
bool PngSize(std::string_view bytes, int& width, int& height)
{
    static constexpr std::string_view kHead("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    if (bytes.size() < kHead.size() + 8 || bytes.substr(0, kHead.size()) != kHead)
        return false;
    const auto* size = reinterpret_cast<const unsigned char*>(bytes.data()) + kHead.size();
    // Anything larger is refused as too large all the same.
    width = int(std::min<std::uint32_t>(BigEndian32(size), INT_MAX));
    height = int(std::min<std::uint32_t>(BigEndian32(size + 4), INT_MAX));
    return true;
}

// The PNG's one IDAT chunk's data, when it is an 8-bit RGBA picture without interlacing made
// of an IHDR, one IDAT and an IEND chunk and nothing else, as the PNG writer (and so
// tools/make_icons.cpp) makes them; false for any other PNG. CRCs aren't checked, as stb
// checks none.
bool PlainRgbaPngData(std::string_view bytes, std::string_view& data)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    if (left < 8 + 25 || std::memcmp(at, "\x89PNG\r\n\x1a\n", 8) != 0)
        return false;
    at += 8;
    left -= 8;
    // IHDR: the size, then depth 8, colour type 6, DEFLATE, filter method 0, no interlacing.
    static constexpr unsigned char kHeader[] = { 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    static constexpr unsigned char kRgba8[] = { 8, 6, 0, 0, 0 };
    if (std::memcmp(at, kHeader, 8) != 0 || std::memcmp(at + 16, kRgba8, 5) != 0)
        return false;
    at += 25;
    left -= 25;
    bool found = false;
    while (left >= 12) {
        const std::uint32_t length = BigEndian32(at);
        if (length > left - 12)
            return false;
        const std::string_view type(reinterpret_cast<const char*>(at + 4), 4);
        if (type == "IEND")
            return found;
        if (type != "IDAT" || found)
            return false; // stb joins split data and reads other chunks: it decodes those
        data = std::string_view(reinterpret_cast<const char*>(at + 8), length);
        found = true;
        at += 12 + length;
        left -= 12 + length;
    }
    return false;
}

// The filter types of PNG rows (filter method 0).
enum : std::uint8_t { kFilterNone, kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth };

std::uint8_t Paeth(int left, int up, int upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up), toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return std::uint8_t(left);
    return std::uint8_t(toUp <= toUpLeft ? up : upLeft);
}

// An 8-bit RGBA PNG of PlainRgbaPngData's kind decoded by zlib into `rows` (the filtered rows,
// a buffer the caller may keep from one picture to the next) and unfiltered from there into
// `pixels`, sized exactly. False for a PNG of another kind, or data that doesn't decode to
// the rows the header gives: stb then decodes it, or refuses it, as before.
bool DecodePlainRgbaPng(std::string_view bytes, int width, int height, std::vector<std::uint8_t>& rows,
    std::vector<std::uint8_t>& pixels)
{
    std::string_view data;
    if (!PlainRgbaPngData(bytes, data) || data.size() < 2)
        return false;
    // The zlib header as stb checks it: a multiple of 31, no preset dictionary, DEFLATE.
    const unsigned method = static_cast<unsigned char>(data[0]);
    const unsigned flags = static_cast<unsigned char>(data[1]);
    if ((method * 256 + flags) % 31 != 0 || (flags & 32) || (method & 15) != 8)
        return false;
    const std::size_t stride = std::size_t(width) * 4;
    const std::size_t size = (stride + 1) * std::size_t(height);
    rows.resize(size);
    if (!InflateRawExactly(data.substr(2), reinterpret_cast<char*>(rows.data()), size))
        return false;
    pixels.resize(stride * std::size_t(height));
    for (std::size_t y = 0; y < std::size_t(height); ++y) {
        const std::uint8_t* in = &rows[y * (stride + 1)];
        const std::uint8_t filter = *in++;
        std::uint8_t* out = &pixels[y * stride];
        // The first row's row above is all zeros.
        const std::uint8_t* above = y > 0 ? out - stride : nullptr;
        const auto up = [&](std::size_t i) -> int { return above ? above[i] : 0; };
        switch (filter) {
        case kFilterNone:
            std::memcpy(out, in, stride);
            break;
        case kFilterSub:
            for (std::size_t i = 0; i < stride; ++i)
                out[i] = std::uint8_t(in[i] + (i >= 4 ? out[i - 4] : 0));
            break;
        case kFilterUp:
            for (std::size_t i = 0; i < stride; ++i)
                out[i] = std::uint8_t(in[i] + up(i));
            break;
        case kFilterAverage:
            for (std::size_t i = 0; i < stride; ++i)
                out[i] = std::uint8_t(in[i] + (((i >= 4 ? out[i - 4] : 0) + up(i)) >> 1));
            break;
        case kFilterPaeth:
            for (std::size_t i = 0; i < stride; ++i)
                out[i] = std::uint8_t(in[i] + (i >= 4 ? Paeth(out[i - 4], up(i), up(i - 4)) : Paeth(0, up(i), 0)));
            break;
        default:
            pixels.clear();
            return false; // no such filter: stb refuses the picture
        }
    }
    return true;
}

bool Decode(std::string_view bytes, int& width, int& height, std::vector<std::uint8_t>& pixels, std::vector<std::uint8_t>& rows)
{
    if (bytes.empty() || bytes.size() > INT_MAX)
        return false;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = int(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (!stb::JpegHuffmanTablesFit(bytes))
        return false;
    if (!PngSize(bytes, w, h) && !stbi_info_from_memory(data, length, &w, &h, &channels))
        return false;
    if (w <= 0 || h <= 0 || w > kMaxIconSide || h > kMaxIconSide)
        return false;
    // Every built-in icon is such a PNG. zlib's inflater is quicker than stb's, which is given
    // the data only after CheckRawDeflate has walked through it, and stb's picture would be
    // copied once more: about a third of stb's time for an icon.
    if (DecodePlainRgbaPng(bytes, w, h, rows, pixels)) {
        width = w;
        height = h;
        return true;
    }
    stb::ScopedAllocationLimit limit(kDecodeAllocationLimit);
    stbi_uc* decoded = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (!decoded)
        return false;
    // The header was read once more: the picture must be the one measured above.
    const bool fits = w > 0 && h > 0 && w <= kMaxIconSide && h <= kMaxIconSide;
    if (fits) {
        width = w;
        height = h;
        pixels.assign(decoded, decoded + std::size_t(w) * std::size_t(h) * 4);
    }
    stbi_image_free(decoded);
    return fits;
}

bool Decode(std::string_view bytes, int& width, int& height, std::vector<std::uint8_t>& pixels)
{
    std::vector<std::uint8_t> rows;
    return Decode(bytes, width, height, pixels, rows);
}

// The built-in pictures decoded ahead by the worker, a slot for each built-in icon in list
// order. A slot goes free -> decoding (the worker) -> ready, or free -> taken (the UI thread,
// which decodes it itself); a ready slot's pixels are taken once. The worker writes only the
// slots it claimed, and publishes each with its state.
struct DecodedBuiltin {
    enum : int { kFree, kDecoding, kReady, kTaken };
    std::atomic<int> state { kFree };
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

struct BuiltinDecoding {
    std::mutex lock; // over starting and ending the worker
    std::thread worker;
    std::unique_ptr<DecodedBuiltin[]> slots; // one a built-in icon, set before the worker starts

    ~BuiltinDecoding()
    {
        if (worker.joinable())
            worker.join();
    }
};

BuiltinDecoding& Decoding()
{
    static BuiltinDecoding decoding;
    return decoding;
}

// The built-in icon's picture as the worker decoded it; false when it isn't ready (or was
// never asked for), which leaves the caller to decode it. UI thread.
bool TakeDecodedBuiltin(const BuiltinIcon& builtin, int& width, int& height, std::vector<std::uint8_t>& pixels)
{
    BuiltinDecoding& decoding = Decoding();
    const std::span<const BuiltinIcon> builtins = BuiltinIcons();
    if (!decoding.slots || &builtin < builtins.data() || &builtin >= builtins.data() + builtins.size())
        return false;
    DecodedBuiltin& slot = decoding.slots[std::size_t(&builtin - builtins.data())];
    int state = DecodedBuiltin::kFree;
    if (slot.state.compare_exchange_strong(state, DecodedBuiltin::kTaken, std::memory_order_acq_rel))
        return false; // not reached yet: the worker now leaves it alone
    if (state != DecodedBuiltin::kReady)
        return false; // being decoded, or taken before (its texture was let go since)
    width = slot.width;
    height = slot.height;
    pixels = std::move(slot.pixels);
    slot.pixels = {};
    slot.state.store(DecodedBuiltin::kTaken, std::memory_order_release);
    return !pixels.empty();
}

void FreeTexture(IconTable& table, Icon& icon)
{
    if (icon.texture && table.host)
        table.host->ReleaseTexture(icon.texture);
    icon.texture = nullptr;
    icon.loaded = false;
}

// banners.txt: "name colour" lines; "#" lines, empty lines and lines without both are skipped.
std::map<std::string, std::uint32_t> ReadBanners(const std::filesystem::path& file)
{
    std::map<std::string, std::uint32_t> colours;
    std::string text;
    if (!ReadFile(file, text))
        return colours;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
        size_t at = 0;
        while (at < line.size() && blank(line[at]))
            ++at;
        size_t nameEnd = at;
        while (nameEnd < line.size() && !blank(line[nameEnd]))
            ++nameEnd;
        std::string name(line.substr(at, nameEnd - at));
        at = nameEnd;
        while (at < line.size() && blank(line[at]))
            ++at;
        if (name.empty() || at == line.size())
            continue;
        if (line.size() - at >= 2 && line[at] == '0' && (line[at + 1] == 'x' || line[at + 1] == 'X'))
            at += 2;
        std::uint32_t colour = 0;
        size_t digits = 0;
        for (; at < line.size(); ++at, ++digits) {
            const char c = line[at];
            int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (value < 0)
                break;
            colour = (colour << 4) | std::uint32_t(value);
        }
        if (digits == 0)
            continue;
        colours[name] = colour & 0xFFFFFF;
    }
    return colours;
}

void DrawPicture(std::string_view name, ImVec2 topLeft, float size, ImVec4 tint)
{
    const Icon* icon = FindIcon(name);
    if (!icon || !icon->texture)
        return;
    ImGui::GetWindowDrawList()->AddImage(icon->texture, topLeft, ImVec2(topLeft.x + size, topLeft.y + size),
        ImVec2(0, 0), ImVec2(1, 1), ImGui::ColorConvertFloat4ToU32(tint));
}

bool HasPicture(std::string_view name)
{
    const Icon* icon = FindIcon(name);
    return icon && icon->texture;
}

}

void InitIcons(Host* host)
{
    IconTable& table = Table();
    std::lock_guard guard(table.lock);
    for (auto& [name, icon] : table.icons)
        FreeTexture(table, icon);
    table.icons.clear();
    ForgetPictures(table);
    table.host = host;
    for (const BuiltinIcon& builtin : BuiltinIcons()) {
        std::string_view name = builtin.name;
        if (HasPrefix(name)) {
            Icon& icon = table.icons[std::string(name.substr(kPrefix.size()))];
            icon.builtin = &builtin;
            icon.bannerColour = builtin.bannerColour;
            continue;
        }
        Icon& icon = table.icons[std::string(name)];
        if (!icon.builtin) {
            icon.builtin = &builtin;
            icon.bannerColour = builtin.bannerColour;
        }
    }
    ui::SetIconPictures({ HasPicture, DrawPicture });
}

void StartDecodingBuiltinIcons(std::span<const std::string_view> names)
{
    BuiltinDecoding& decoding = Decoding();
    std::lock_guard guard(decoding.lock);
    if (decoding.slots)
        return;
    const std::span<const BuiltinIcon> builtins = BuiltinIcons();
    decoding.slots = std::make_unique<DecodedBuiltin[]>(builtins.size());
    // The names are looked up on the worker: the caller is on its way to making the window.
    decoding.worker = std::thread([slots = decoding.slots.get(), builtins, names = std::vector<std::string>(names.begin(), names.end())] {
        std::vector<std::uint8_t> rows; // the filtered rows, one buffer for every picture
        for (std::string_view name : names) {
            // The name's built-in icon as InitIcons gives it the name, the prefixed one first.
            std::size_t i = builtins.size();
            for (std::size_t at = 0; at < builtins.size(); ++at) {
                const std::string_view builtin = builtins[at].name;
                if (HasPrefix(builtin) && builtin.substr(kPrefix.size()) == name) {
                    i = at;
                    break;
                }
                if (builtin == name && i == builtins.size())
                    i = at;
            }
            if (i == builtins.size())
                continue;
            // A slot claimed before (a name given twice, or an icon drawn already) is left alone.
            DecodedBuiltin& slot = slots[i];
            int state = DecodedBuiltin::kFree;
            if (!slot.state.compare_exchange_strong(state, DecodedBuiltin::kDecoding, std::memory_order_acq_rel))
                continue;
            const BuiltinIcon& builtin = builtins[i];
            if (builtin.png && builtin.size > 0) {
                const std::string_view bytes(reinterpret_cast<const char*>(builtin.png), builtin.size);
                if (!Decode(bytes, slot.width, slot.height, slot.pixels, rows))
                    slot.pixels.clear();
            }
            slot.state.store(DecodedBuiltin::kReady, std::memory_order_release);
        }
    });
}

bool FinishDecodingBuiltinIcons()
{
    BuiltinDecoding& decoding = Decoding();
    std::lock_guard guard(decoding.lock);
    if (decoding.worker.joinable())
        decoding.worker.join();
    return decoding.slots != nullptr;
}

int LoadIconFolder(const std::filesystem::path& folder)
{
    IconTable& table = Table();
    std::lock_guard guard(table.lock);
    ForgetPictures(table);

    // 1. The icon files: regular files ending in exactly ".png", not in sub-folders.
    std::map<std::string, std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || it->path().extension().native() != ".png")
            continue;
        std::string name = it->path().stem().native();
        if (!name.empty())
            files[name] = it->path();
    }

    // 2. The banner colours.
    const std::map<std::string, std::uint32_t> banners = ReadBanners(folder / "banners.txt");

    // 3. Files that have gone: a built-in icon comes back, a downloaded-only one goes.
    for (auto it = table.icons.begin(); it != table.icons.end();) {
        Icon& icon = it->second;
        bool listed = false;
        if (!icon.file.empty()) {
            auto found = files.find(icon.file.stem().native());
            listed = found != files.end() && found->second == icon.file;
        }
        if (icon.file.empty() || listed) {
            ++it;
            continue;
        }
        icon.file.clear();
        icon.fileStamp = 0;
        FreeTexture(table, icon);
        if (!icon.builtin)
            it = table.icons.erase(it);
        else
            ++it;
    }

    // 4. The listed files, a prefixed one over the plain one of the same name.
    int count = 0;
    for (const auto& [fileName, path] : files) {
        std::string name = fileName;
        if (HasPrefix(fileName))
            name = fileName.substr(kPrefix.size());
        else if (files.count(std::string(kPrefix) + fileName))
            continue;
        Icon& icon = table.icons[name];
        const std::uint64_t stamp = FileStamp(path);
        if (icon.file != path || icon.fileStamp != stamp) {
            icon.file = path;
            icon.fileStamp = stamp;
            FreeTexture(table, icon);
        }
        if (auto colour = banners.find(fileName); colour != banners.end())
            icon.bannerColour = colour->second;
        ++count;
    }
    return count;
}

const Icon* FindIcon(std::string_view name)
{
    IconTable& table = Table();
    auto found = table.icons.find(std::string(name));
    if (found == table.icons.end())
        return nullptr;
    Icon& icon = found->second;
    if (!icon.loaded && table.host) {
        icon.loaded = true;
        int width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
        // A built-in picture decoded ahead, else the picture's bytes decoded here.
        bool decoded = icon.file.empty() && icon.builtin && TakeDecodedBuiltin(*icon.builtin, width, height, pixels);
        if (!decoded) {
            std::string bytes;
            decoded = IconBytes(icon, bytes) && Decode(bytes, width, height, pixels);
        }
        if (decoded)
            icon.texture = table.host->CreateTexture(pixels.data(), width, height);
    }
    return &icon;
}

bool HasIcon(std::string_view name)
{
    return Table().icons.count(std::string(name)) != 0;
}

std::uint32_t IconColour(std::string_view name)
{
    const auto& icons = Table().icons;
    auto found = icons.find(std::string(name));
    return found == icons.end() ? kNoColour : found->second.bannerColour;
}

std::shared_ptr<const render::Image> IconPicture(std::string_view name)
{
    IconTable& table = Table();
    std::string bytes;
    std::uint64_t changes = 0;
    {
        std::lock_guard guard(table.lock);
        if (auto kept = table.pictures.find(std::string(name)); kept != table.pictures.end())
            return kept->second;
        auto found = table.icons.find(std::string(name));
        // A name the table doesn't hold keeps nothing: layouts may name anything.
        if (found == table.icons.end())
            return nullptr;
        if (!IconBytes(found->second, bytes))
            bytes.clear();
        changes = table.changes;
    }
    auto picture = std::make_shared<render::Image>();
    std::shared_ptr<const render::Image> made;
    if (!bytes.empty() && Decode(bytes, picture->width, picture->height, picture->rgba))
        made = std::move(picture);
    std::lock_guard guard(table.lock);
    const std::size_t size = made ? made->rgba.size() : 0;
    if (table.changes != changes || table.pictureBytes + size > kKeptPictureBytes)
        return made;
    // Another thread may have kept it first: theirs is the same picture.
    auto [kept, added] = table.pictures.emplace(std::string(name), made);
    if (added)
        table.pictureBytes += size;
    return kept->second;
}

bool IconPixels(std::string_view name, int& width, int& height, std::vector<std::uint8_t>& pixels)
{
    const std::shared_ptr<const render::Image> picture = IconPicture(name);
    if (!picture)
        return false;
    width = picture->width;
    height = picture->height;
    pixels = picture->rgba;
    return true;
}

void DrawIcon(std::string_view name, float size, float alpha)
{
    const Icon* icon = FindIcon(name);
    if (!icon || !icon->texture) {
        ImGui::Dummy(ImVec2(size, size));
        return;
    }
    ImGui::Image(icon->texture, ImVec2(size, size), ImVec2(0, 0), ImVec2(1, 1), ImVec4(1, 1, 1, alpha), ImVec4(0, 0, 0, 0));
}

std::string MenuIconFor(std::string_view label)
{
    struct Row {
        std::string_view label;
        const char* icon;
    };
    static constexpr Row kRows[] = {
        { "Copy", "copy" },
        { "Cut", "cut" },
        { "Paste", "paste" },
        { "Paste from Word", "paste" },
        { "Paste from Word (as it is)", "paste" },
        { "PasteAI", "pasteai" },
        { "Undo", "undo" },
        { "Reset to the layout's text", "undo" },
        { "Redo", "redo" },
        { "Bold", "bold" },
        { "Italic", "italic" },
        { "Underline", "underline" },
        { "Strike through", "strike" },
        { "Clear formatting", "tidy" },
        { "Insert", "plus" },
        { "New", "plus" },
        { "Switch his/her", "gender" },
        { "Convert to markup", "text" },
        { "Remove from favourites", "favourite2" },
        { "Restore the school server's copy", "download" },
        { "AI Copy...", "ai" },
        { "AI access...", "ai" },
        { "AI actions", "ai" },
        { "AI assistant", "ai" },
        { "AI assistants...", "ai" },
        { "Ask the assistant about this...", "ai" },
        { "Open the assistant...", "ai" },
        { "Set up an AI account...", "ai" },
        { "Write the whole report...", "ai" },
        { "Edit the school's AI actions...", "ai" },
        { "School AI...", "ai" },
        { "Write this pupil's report from the assessments...", "assessment" },
        { "Assessments", "assessment" },
        { "School details", "details" },
        { "E-Mail Documents...", "messages" },
        { "Report sets", "reports" },
        { "Classes", "group" },
        { "BatchScribe", "group" },
        { "Teachers", "teachers" },
        { "Pupils", "students" },
        { "Subjects", "subjects" },
        { "Import pupils...", "import" },
        { "GDPR import...", "import" },
        { "Layouts", "profiles" },
        { "Fonts, colours and page settings", "fontscolours" },
        { "GDPR information", "gdpr" },
        { "Pictures", "image" },
        { "Statement banks", "banks" },
        { "Statements", "banks" },
        { "New set of reports wizard", "wizard" },
        { "Manage the school in the web app...", "internet" },
        { "Help on the website", "internet" },
        { "Report as PDF (selected)", "pdf" },
        { "Report as PDF (all listed)", "pdf" },
        { "Text to Word (selected)", "wexport" },
        { "Text to Word (all listed, one document)", "wexport" },
        { "Text to Word (all listed, a document each)", "wexport" },
        { "Merge with RTF (selected)...", "rexport" },
        { "Merge with RTF (all listed)...", "rexport" },
        { "GDPR export...", "gdprbackup" },
        { "History...", "clock" },
        { "Create a support package...", "support" },
        { "Load support recovery data...", "downloads" },
        { "Open the data folder", "documents" },
        { "Clear the cached data...", "trash" },
        { "Clear and refresh all local data...", "refresh" },
        { "Check now", "refresh" },
        { "Print all listed", "print" },
        { "Print selected", "print" },
        { "Booklet all listed", "stack" },
        { "Booklet selected", "stack" },
        { "Preview", "view" },
        { "Manager", "management" },
        { "Attendance", "attendance" },
        { "Command palette", "search" },
        { "Section text", "reporttext" },
        { "Zoom in", "larger" },
        { "Zoom out", "smaller" },
        { "Fit width", "fullpage" },
        { "Spellchecker...", "spellcheck" },
        { "Open...", "browse" },
        { "Save", "save" },
        { "Save as...", "save2" },
        { "Sign out", "login" },
        { "Run a script...", "debug" },
        { "Script console", "debug" },
        { "Manage plugins...", "applications" },
        { "Instructions", "manual" },
        { "Help", "manual" },
        { "Record a tutorial...", "tutorial" },
        { "Watch an AI present one...", "tutorial" },
        { "Make a video...", "play" },
        { "Play a run file...", "play" },
    };
    static_assert(std::size(kRows) == 93);
    auto lookUp = [](std::string_view text) -> std::string {
        for (const Row& row : kRows) {
            if (row.label == text)
                return row.icon;
        }
        return {};
    };
    if (label.empty())
        return {};
    label = label.substr(0, label.find("##"));
    if (std::string icon = lookUp(label); !icon.empty())
        return icon;
    if (size_t bracket = label.find(" ("); bracket != std::string_view::npos)
        return lookUp(label.substr(0, bracket));
    return {};
}

void SetColourfulIcons(bool on)
{
    Table().colourful = on;
    if (on)
        ui::SetMenuIconHook(MenuIconFor);
    else
        ui::SetMenuIconHook({});
}

bool ColourfulIcons()
{
    return Table().colourful;
}

Host* IconHost()
{
    return Table().host;
}

void ReleaseIconTextures()
{
    IconTable& table = Table();
    for (auto& [name, icon] : table.icons)
        FreeTexture(table, icon);
}

}
