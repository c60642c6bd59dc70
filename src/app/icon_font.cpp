/*
 * Turns the icon texts into the zero-ended list of code point ranges that the font atlas takes,
 * and exposes the font's bytes embedded at build time. GlyphRanges decodes, sorts and merges the
 * code points once, on its first call. FontData and FontSize depend on the same build switch, so
 * they report a font or none together.
 */
#include "app/icon_font.h"

#include <algorithm>
#include <array>
#include <vector>

// The build embeds lucide.ttf (installed by scripts/setup.sh) in the program's read-only data
// when it finds the file; QM_ICON_FONT_FILE is its path.
#ifdef QM_ICON_FONT_FILE
__asm__(".pushsection .rodata\n"
        ".balign 16\n"
        "qm_icon_font_data:\n"
        ".incbin \"" QM_ICON_FONT_FILE "\"\n"
        "qm_icon_font_end:\n"
        ".popsection\n");
extern "C" const unsigned char qm_icon_font_data[];
extern "C" const unsigned char qm_icon_font_end[];
#endif

namespace qm::icon {

namespace {

// The code point of a one-character UTF-8 text of the icon area (three bytes).
constexpr ImWchar CodePoint(const char* text)
{
    auto b = [&](int i) { return (unsigned)(unsigned char)text[i]; };
    // U+E041 is stored as EE 81 81: 0xE000 | 0x40 | 0x01 gives 0xE041.
    return (ImWchar)(((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F));
}

// An icon missing from this list gets no range, so its glyph isn't requested for the atlas.
constexpr std::array kIcons = {
    kArchive, kBookOpen, kCheck, kCircleHelp, kCommand, kDownload, kExternalLink, kEye, kFileText,
    kGlobe, kInfo, kLogOut, kPanelsTopLeft, kPlus, kPrinter, kRefreshCw, kRotateCcw, kRuler, kSave,
    kSearch, kSettings, kTriangleAlert, kType, kUsers, kZoomIn, kZoomOut, kLayoutDashboard,
    kLayoutTemplate, kMoveHorizontal, kPalette, kHistory, kSquareTerminal, kGraduationCap, kScan,
    kLibrary, kSparkles, kSpellCheck, kArrowLeft, kCirclePause, kLock, kLockOpen, kLogIn, kMail,
    kMessageCircle, kX, kShieldCheck, kArrowRightLeft, kPresentation, kBot,
};

std::vector<ImWchar> BuildRanges()
{
    std::vector<ImWchar> points;
    for (const char* text : kIcons)
        points.push_back(CodePoint(text));
    std::sort(points.begin(), points.end());
    // Needs the sorted order, since unique drops only adjacent repeats; a repeat left in would
    // break a run.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    // Neighbouring code points share one range.
    std::vector<ImWchar> ranges;
    for (size_t i = 0; i < points.size();) {
        size_t j = i;
        while (j + 1 < points.size() && points[j + 1] == points[j] + 1)
            ++j;
        // Both ends are inclusive: E10B to E10F becomes one pair, and a lone icon gives its code
        // point twice.
        ranges.push_back(points[i]);
        ranges.push_back(points[j]);
        i = j + 1;
    }
    ranges.push_back(0);
    return ranges;
}

}

const ImWchar* GlyphRanges()
{
    static const std::vector<ImWchar> ranges = BuildRanges();
    return ranges.data();
}

const void* FontData()
{
#ifdef QM_ICON_FONT_FILE
    return qm_icon_font_data;
#else
    return nullptr;
#endif
}

size_t FontSize()
{
#ifdef QM_ICON_FONT_FILE
    // The end label sits just past the last byte.
    return (size_t)(qm_icon_font_end - qm_icon_font_data);
#else
    return 0;
#endif
}

}
