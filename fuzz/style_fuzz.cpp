// Page-style texts as the school's settings or a layout's own page settings may hold them:
// read into a style (whose values must stay within the readers' limits), written as keys and
// read back to the same style, merged into the text they came from and read again, and read
// as one font spec.
#include "page/layout_text.h"
#include "page/style.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckFont(const qm::page::FontSpec& font)
{
    Check(std::isfinite(font.size) && font.size >= qm::page::kLeastFontPoints && font.size <= qm::page::kMostFontPoints);
    Check(font.colour <= 0xFFFFFF);
    // Written once, a font reads back to the text it was written as.
    const std::string text = qm::page::FontSpecText(font);
    Check(qm::page::FontSpecText(qm::page::ParseFontSpec(text)) == text);
}

void CheckLimits(const qm::page::Style& style)
{
    using namespace qm::page;
    for (std::int32_t length : { style.top, style.bottom, style.header, style.footer, style.left, style.right,
             style.boxm, style.borderd })
        Check(length >= -kMostStyleLength && length <= kMostStyleLength);
    for (std::int32_t width : { style.boxw, style.borderw })
        Check(width >= 0 && width <= kMostLineWidth);
    Check(style.boxc <= 0xFFFFFF && style.boxb <= 0xFFFFFF && style.borderc <= 0xFFFFFF);
    Check(FindPaper(style.paper).name == style.paper);
    for (const FontSpec& font : style.fonts)
        CheckFont(font);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm::page;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const Style style = StyleFromKeys(qm::ParseKeyValueMap(text));
    CheckLimits(style);
    const std::vector<KeyValue> keys = StyleKeys(style);
    Check(keys.size() == 53);
    Check(ChangedStyleKeys(style, style).empty());

    // The written keys read back to the same style.
    Style read;
    ApplyStyleKeys(read, std::map<std::string, std::string>(keys.begin(), keys.end()));
    Check(StyleKeys(read) == keys);

    // Merged into the text they were read from, they read back to the same style too: the
    // text's other lines don't disturb them and no value loses a character it can keep.
    const std::string merged = qm::MergeKeyValueText(text, keys);
    Check(merged.empty() || merged.back() == '\r');
    Check(StyleKeys(StyleFromKeys(qm::ParseKeyValueMap(merged))) == keys);

    // The text as one font spec, and as a layout's own page settings.
    CheckFont(ParseFontSpec(text));
    CheckLimits(StyleWithOverrides(Style(), qm::layout::ParseParts(text)));
    return 0;
}
