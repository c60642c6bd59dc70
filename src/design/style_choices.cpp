// The choices of the fonts, colours and page settings window.

#include "design/style_choices.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace qm::style {

namespace {

std::string WholeMillimetres(std::int32_t tenths)
{
    char text[16];
    const auto written = std::to_chars(text, text + sizeof text, tenths / 10);
    return std::string(text, written.ptr);
}

}

std::string WindowTitle(bool layout, const std::string& layoutName)
{
    if (!layout)
        return "Fonts, colours and page settings";
    if (layoutName.empty())
        return "Page settings for the layout being made";
    return "Page settings for the layout \"" + layoutName + "\"";
}

float HeldFontSize(float size)
{
    // A size that isn't a number (a field can't give one, but a stored style might) is the
    // least rather than a NaN that no comparison would hold.
    if (!(size == size))
        return kLeastWindowFontSize;
    return std::clamp(size, kLeastWindowFontSize, kMostWindowFontSize);
}

bool SameFontSize(float listed, float size)
{
    return std::fabs(listed - size) < 0.01f;
}

int ShownBullet(std::int32_t bullet)
{
    return int(std::clamp<std::int32_t>(bullet, 0, std::int32_t(kBulletNames.size()) - 1));
}

int ShownTranslation(std::int32_t translate)
{
    return int(std::clamp<std::int32_t>(translate, 0, std::int32_t(kTranslateNames.size()) - 1));
}

std::int32_t TickedAssessment(std::int32_t schoolValue)
{
    return schoolValue >= 2 ? schoolValue : 1;
}

std::string PaperLabel(const page::Paper& paper)
{
    return paper.name + "  (" + WholeMillimetres(paper.width) + " x " + WholeMillimetres(paper.height) + " mm)";
}

void ResetStyle(page::Style& edited, const page::Style& from, ResetScope scope)
{
    if (scope == ResetScope::Fonts) {
        edited.fonts = from.fonts;
        return;
    }
    // The grades aren't page settings: no key sets them, and the preview needs the school's.
    std::vector<page::Grade> grades = std::move(edited.grades);
    edited = from;
    edited.grades = std::move(grades);
}

}
