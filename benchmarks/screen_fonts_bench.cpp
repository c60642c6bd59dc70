// What the screen fonts' character ranges cost when the atlas is built, against the ranges they
// had before Greek, Cyrillic, arrows and the replacement mark joined them
// (Latin, Latin Extended, punctuation, currency; the reference lists below):
//
//   interface fonts   regular, bold, code and title faces at start-up (what LoadUiFonts adds,
//                     icons aside), built into a fresh atlas
//   page font         one page font's first screen size, as the page view makes it between
//                     frames: with the filler face merged in for what its file lacks, against
//                     the file alone with the earlier ranges
//
// Each run clears the atlas and builds it, as start-up and a new page font do.

#include "against_reference.h"

#include "app/theme.h"
#include "page/page_fonts.h"
#include "platform/font_files.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

const ImWchar kEarlierTextRanges[] = {
    0x0020, 0x00FF, 0x0100, 0x024F, 0x2010, 0x205E, 0x20AC, 0x20AC, 0x2190, 0x2193, 0x2713, 0x2714, 0x26A0, 0x26A0, 0,
};

const ImWchar kEarlierPageRanges[] = {
    0x0020, 0x00FF, 0x0100, 0x024F, 0x0600, 0x06FF, 0x1E00, 0x1EFF, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F, 0,
};

bool BuildInterfaceFonts(const ImWchar* ranges)
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    const float pixels = 16;
    for (const auto& [path, size] : { std::pair { qm::platform::UiFontFile(false), pixels },
             std::pair { qm::platform::UiFontFile(true), pixels }, std::pair { qm::platform::CodeFontFile(), pixels },
             std::pair { qm::platform::UiFontFile(true), std::floor(pixels * 1.6f + 0.5f) } }) {
        ImFontConfig config;
        config.OversampleH = 2;
        config.OversampleV = 1;
        if (!atlas.AddFontFromFileTTF(path.c_str(), size, &config, ranges))
            return false;
    }
    return atlas.Build();
}

struct PageFont {
    qm::PageFonts fonts;
    int font = -1;
};

PageFont& ThePageFont()
{
    static PageFont page;
    if (page.font < 0)
        page.font = page.fonts.FindFont("Arial", false, false);
    return page;
}

bool BuildPageFont()
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    atlas.AddFontDefault();
    PageFont& page = ThePageFont();
    page.fonts.ForgetGuiFonts();
    page.fonts.GuiFont(page.font);
    return page.fonts.AddQueuedGuiFonts(atlas) && page.fonts.GuiFont(page.font);
}

bool BuildEarlierPageFont()
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    atlas.AddFontDefault();
    const auto& record = *ThePageFont().fonts.Fonts()[size_t(ThePageFont().font)];
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.FontNo = record.faceIndex;
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    if (!atlas.AddFontFromMemoryTTF(const_cast<uint8_t*>(record.bytes.data()), int(record.bytes.size()),
            qm::PageFonts::kGuiFontPixels, &config, kEarlierPageRanges))
        return false;
    return atlas.Build();
}

void PrintAtlasSizes()
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    BuildInterfaceFonts(qm::UiTextGlyphRanges());
    std::printf("interface fonts: %d x %d atlas", atlas.TexWidth, atlas.TexHeight);
    BuildInterfaceFonts(kEarlierTextRanges);
    std::printf(" (earlier ranges %d x %d)\n", atlas.TexWidth, atlas.TexHeight);
    BuildPageFont();
    std::printf("page font: %d x %d atlas", atlas.TexWidth, atlas.TexHeight);
    BuildEarlierPageFont();
    std::printf(" (earlier ranges %d x %d)\n", atlas.TexWidth, atlas.TexHeight);
}

}

int main(int argc, char** argv)
{
    ImGui::CreateContext();
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    if (!BuildInterfaceFonts(qm::UiTextGlyphRanges()) || !BuildPageFont()) {
        std::printf("the fonts can't be built\n");
        return 1;
    }
    qm::bench::CompareRuns({ "interface fonts at start-up", "the earlier ranges" },
        [] { return BuildInterfaceFonts(qm::UiTextGlyphRanges()); }, [] { return BuildInterfaceFonts(kEarlierTextRanges); });
    qm::bench::CompareRuns({ "a page font's first screen size", "the earlier ranges without the filler" }, BuildPageFont,
        BuildEarlierPageFont);
    int code = qm::bench::RunComparisons(argc, argv);
    PrintAtlasSizes();
    ImGui::DestroyContext();
    return code;
}
