#include "page/page_fonts.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace qm {

namespace {

// ImGui 1.86 keeps ImWchar 16 bits wide, so the ranges stay in the Basic Multilingual Plane.
const ImWchar kGuiRanges[] = {
    0x0020, 0x00FF, // Basic Latin, Latin-1 (the Insert menu's accents, currency and maths)
    0x0100, 0x024F, // Latin Extended-A and B: ŵ ŷ and the other European letters
    0x0600, 0x06FF, // Arabic, for right-to-left text (the Arabic comma U+060C among it)
    0x1E00, 0x1EFF, // Latin Extended Additional: Welsh ẁ ẃ ẅ ỳ
    0x2000, 0x206F, // General Punctuation: dashes, quotes, bullet, ellipsis
    0x20A0, 0x20CF, // currency signs: the euro
    0x2100, 0x214F, // letter-like symbols: ℃ №  ™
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
    // 1. A library with no font tries Arial once.
    if (Fonts().empty() && FindFont("Arial", false, false) < 0)
        return nullptr;
    if (Fonts().empty())
        return nullptr;

    // 2. The index rule; one entry per loaded font.
    if (font < 0 || size_t(font) >= Fonts().size())
        font = 0;
    if (guiFonts.size() < Fonts().size())
        guiFonts.resize(Fonts().size(), nullptr);

    // 3. Not made yet: made between frames, never inside one.
    if (!guiFonts[size_t(font)] && std::find(queued.begin(), queued.end(), font) == queued.end()
        && std::find(refused.begin(), refused.end(), font) == refused.end())
        queued.push_back(font);
    return guiFonts[size_t(font)];
}

bool PageFonts::AddQueuedGuiFonts(ImFontAtlas& atlas)
{
    if (queued.empty() || atlas.Locked)
        return false;
    if (guiFonts.size() < Fonts().size())
        guiFonts.resize(Fonts().size(), nullptr);
    std::vector<std::pair<int, ImFont*>> added;
    int fontsBefore = atlas.Fonts.Size, configsBefore = atlas.ConfigData.Size;
    for (int index : queued) {
        if (index < 0 || size_t(index) >= Fonts().size() || guiFonts[size_t(index)])
            continue;
        const Font& record = *Fonts()[size_t(index)];
        ImFontConfig config;
        // The bytes stay the library's: the atlas neither owns nor frees them (ImGui 1.86
        // keeps a copy of bytes it isn't given).
        config.FontDataOwnedByAtlas = false;
        config.FontNo = record.faceIndex;
        std::string name = record.name.empty() ? std::string("?") : record.name.substr(0, 39);
        std::snprintf(config.Name, sizeof config.Name, "%s", name.c_str());
        ImFont* made = atlas.AddFontFromMemoryTTF(const_cast<uint8_t*>(record.bytes.data()), int(record.bytes.size()),
            kGuiFontPixels, &config, kGuiRanges);
        added.emplace_back(index, made);
    }
    queued.clear();
    if (added.empty())
        return false;
    // Built here, so the fonts have their glyphs before anything draws with them.
    if (!atlas.Build()) {
        // A font the UI library can't read: what this call added goes again, rather than
        // leave an atlas the renderer can't make a texture of; that text stays in the
        // interface's font.
        // Those fonts aren't tried again, so the atlas isn't made anew each frame.
        for (int i = fontsBefore; i < atlas.Fonts.Size; ++i)
            IM_DELETE(atlas.Fonts[i]);
        for (int i = configsBefore; i < atlas.ConfigData.Size; ++i)
            if (atlas.ConfigData[i].FontDataOwnedByAtlas)
                IM_FREE(atlas.ConfigData[i].FontData);
        atlas.Fonts.resize(fontsBefore);
        atlas.ConfigData.resize(configsBefore);
        atlas.ClearTexData();
        (void)atlas.Build();
        for (auto& [index, made] : added)
            refused.push_back(index);
        return true;
    }
    for (auto& [index, made] : added)
        guiFonts[size_t(index)] = made;
    return true;
}

void PageFonts::ForgetGuiFonts()
{
    for (size_t i = 0; i < guiFonts.size(); ++i) {
        if (!guiFonts[i])
            continue;
        guiFonts[i] = nullptr;
        if (std::find(queued.begin(), queued.end(), int(i)) == queued.end())
            queued.push_back(int(i));
    }
}

}
