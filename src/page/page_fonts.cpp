#include "page/page_fonts.h"

#include "platform/font_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

namespace qm {

namespace {

// ImGui 1.86 keeps ImWchar 16 bits wide, so the ranges stay in the Basic Multilingual Plane.
const ImWchar kGuiRanges[] = {
    0x0020, 0x00FF, // Basic Latin, Latin-1 (the Insert menu's accents, currency and maths)
    0x0100, 0x024F, // Latin Extended-A and B: ŵ ŷ and the other European letters
    0x0370, 0x03FF, // Greek: Αλέξης
    0x0400, 0x04FF, // Cyrillic: Дмитрий
    0x0600, 0x06FF, // Arabic, for right-to-left text (the Arabic comma U+060C among it)
    0x1E00, 0x1EFF, // Latin Extended Additional: Welsh ẁ ẃ ẅ ỳ
    0x2000, 0x206F, // General Punctuation: dashes, quotes, bullet, ellipsis
    0x20A0, 0x20CF, // currency signs: the euro
    0x2100, 0x215F, // letter-like symbols and fractions: ℃ № ™ ⅓
    0x2190, 0x21FF, // arrows
    0x2212, 0x2212, // minus sign
    0x2713, 0x2714, // check marks
    // The replacement mark: what the UI library shows for a character beyond these (it
    // falls back to U+FFFD when the font has it), among them every one above U+FFFF.
    0xFFFD, 0xFFFD,
    0,
};

}

PageFonts::~PageFonts() = default;

const ImWchar* PageFonts::GuiGlyphRanges()
{
    return kGuiRanges;
}

ImFont* PageFonts::GuiFont(int font)
{
    return GuiFont(font, kGuiFontPixels);
}

int PageFonts::SizeFor(float pixels)
{
    // A size up to a tenth smaller than the text is drawn scaled up a little rather than a
    // size half as large again scaled down.
    for (size_t i = 0; i < kGuiFontSizes.size(); ++i)
        if (kGuiFontSizes[i] * 1.1f >= pixels)
            return int(i);
    return int(kGuiFontSizes.size()) - 1;
}

ImFont* PageFonts::GuiFont(int font, float pixels)
{
    // 1. A library with no font tries Arial once.
    if (Fonts().empty() && FindFont("Arial", false, false) < 0)
        return nullptr;
    if (Fonts().empty())
        return nullptr;

    // 2. The index rule; one entry per loaded font.
    if (font < 0 || size_t(font) >= Fonts().size())
        font = 0;
    if (guiFonts.size() < Fonts().size())
        guiFonts.resize(Fonts().size(), {});

    // 3. Not made yet: made between frames, never inside one; meanwhile the nearest size made.
    const int size = SizeFor(pixels);
    auto& sizes = guiFonts[size_t(font)];
    if (sizes[size_t(size)])
        return sizes[size_t(size)];
    const std::pair<int, int> entry(font, size);
    if (std::find(queued.begin(), queued.end(), entry) == queued.end()
        && std::find(refused.begin(), refused.end(), font) == refused.end()
        && std::find(refusedSizes.begin(), refusedSizes.end(), entry) == refusedSizes.end())
        queued.push_back(entry);
    for (int step = 1; step < int(sizes.size()); ++step) {
        for (int other : { size + step, size - step })
            if (other >= 0 && other < int(sizes.size()) && sizes[size_t(other)])
                return sizes[size_t(other)];
    }
    return nullptr;
}

bool PageFonts::AddQueuedGuiFonts(ImFontAtlas& atlas)
{
    if (queued.empty() || atlas.Locked)
        return false;
    if (guiFonts.size() < Fonts().size())
        guiFonts.resize(Fonts().size(), {});
    // The atlas grows only as high as its glyphs need, not to the next power of two.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    int fontsBefore = atlas.Fonts.Size, configsBefore = atlas.ConfigData.Size;
    std::vector<std::pair<int, int>> batch;
    batch.swap(queued);
    std::vector<std::pair<std::pair<int, int>, ImFont*>> added;
    auto addBatch = [&] {
        added.clear();
        for (const auto& [index, size] : batch) {
            if (index < 0 || size_t(index) >= Fonts().size() || size < 0 || size >= int(kGuiFontSizes.size())
                || guiFonts[size_t(index)][size_t(size)])
                continue;
            const Font& record = *Fonts()[size_t(index)];
            ImFontConfig config;
            // The bytes stay the library's: the atlas neither owns nor frees them (ImGui 1.86
            // keeps a copy of bytes it isn't given).
            config.FontDataOwnedByAtlas = false;
            config.FontNo = record.faceIndex;
            // Oversampling across places small glyphs finely between pixels; the larger sizes
            // need it less, and it would make their part of the atlas two or three times as wide.
            if (size > 0)
                config.OversampleH = 1;
            std::string name = record.name.empty() ? std::string("?") : record.name.substr(0, 39);
            std::snprintf(config.Name, sizeof config.Name, "%s", name.c_str());
            ImFont* made = atlas.AddFontFromMemoryTTF(const_cast<uint8_t*>(record.bytes.data()),
                int(record.bytes.size()), kGuiFontSizes[size_t(size)], &config, kGuiRanges);
            // What the file lacks of the ranges (Greek in a handwriting face, the replacement
            // mark in most) comes from the interface's face, merged in: only the missing
            // glyphs are added.
            if (made && !FillerBytes().empty()) {
                ImFontConfig filler;
                filler.MergeMode = true;
                filler.FontDataOwnedByAtlas = false;
                filler.OversampleH = config.OversampleH;
                std::snprintf(filler.Name, sizeof filler.Name, "%s", "filler");
                atlas.AddFontFromMemoryTTF(fillerBytes.data(), int(fillerBytes.size()), kGuiFontSizes[size_t(size)],
                    &filler, kGuiRanges);
            }
            added.emplace_back(std::make_pair(index, size), made);
        }
    };
    // What was added goes again (the atlas keeps copies of the bytes it was handed).
    auto dropAdded = [&] {
        for (int i = fontsBefore; i < atlas.Fonts.Size; ++i)
            IM_DELETE(atlas.Fonts[i]);
        for (int i = configsBefore; i < atlas.ConfigData.Size; ++i)
            if (atlas.ConfigData[i].FontDataOwnedByAtlas)
                IM_FREE(atlas.ConfigData[i].FontData);
        atlas.Fonts.resize(fontsBefore);
        atlas.ConfigData.resize(configsBefore);
        atlas.ClearTexData();
    };
    auto fits = [&] {
        return maxTextureSide <= 0 || (atlas.TexWidth <= maxTextureSide && atlas.TexHeight <= maxTextureSide);
    };
    if (maxTextureSide > 0 && maxTextureSide < 4096)
        atlas.TexDesiredWidth = maxTextureSide;

    // Built here, so the fonts have their glyphs before anything draws with them. A texture
    // larger than the device can take would show nothing at all: then only the smallest size
    // of each font is tried, and what still doesn't fit is left out, its text drawn with a
    // size of its font already made, scaled.
    addBatch();
    if (added.empty())
        return false;
    bool built = atlas.Build();
    if (built && !fits()) {
        dropAdded();
        std::vector<std::pair<int, int>> larger;
        std::vector<std::pair<int, int>> smallest;
        for (const auto& entry : batch)
            (entry.second == 0 ? smallest : larger).push_back(entry);
        batch = smallest;
        addBatch();
        built = atlas.Build();
        if (built && !fits()) {
            dropAdded();
            (void)atlas.Build();
            larger.insert(larger.end(), smallest.begin(), smallest.end());
            added.clear();
        }
        for (const auto& entry : larger)
            if (std::find(refusedSizes.begin(), refusedSizes.end(), entry) == refusedSizes.end())
                refusedSizes.push_back(entry);
        if (added.empty())
            return true;
    }
    if (!built) {
        // A font the UI library can't read: what this call added goes again, rather than
        // leave an atlas the renderer can't make a texture of; that text stays in the
        // interface's font.
        // Those fonts aren't tried again, so the atlas isn't made anew each frame.
        dropAdded();
        (void)atlas.Build();
        for (auto& [entry, made] : added)
            if (std::find(refused.begin(), refused.end(), entry.first) == refused.end())
                refused.push_back(entry.first);
        return true;
    }
    for (auto& [entry, made] : added)
        guiFonts[size_t(entry.first)][size_t(entry.second)] = made;
    return true;
}

const std::vector<uint8_t>& PageFonts::FillerBytes()
{
    if (fillerRead)
        return fillerBytes;
    fillerRead = true;
    std::string path = platform::UiFontFile(false);
    if (path.empty())
        return fillerBytes;
    if (!render::FontLibrary::ReadFontFile(path, fillerBytes) || render::FontLibrary::FaceOffset(fillerBytes, 0) < 0)
        fillerBytes.clear();
    return fillerBytes;
}

void PageFonts::ForgetGuiFonts()
{
    // A new atlas may take what the last one couldn't.
    refusedSizes.clear();
    for (size_t i = 0; i < guiFonts.size(); ++i) {
        for (size_t size = 0; size < guiFonts[i].size(); ++size) {
            if (!guiFonts[i][size])
                continue;
            guiFonts[i][size] = nullptr;
            const std::pair<int, int> entry { int(i), int(size) };
            if (std::find(queued.begin(), queued.end(), entry) == queued.end())
                queued.push_back(entry);
        }
    }
}

}
