#pragma once
// Text measuring with fixed figures for page-layout tests: every byte is half an em wide, a
// line is 1.25 em high with an ascent of 0.9 em, and each family and style asked for gets the
// next font index. Layouts measured with it are the same on every machine.

#include "page/metrics.h"

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace qm::test {

class FixedMetrics : public page::Metrics {
public:
    struct Font {
        std::string family;
        bool bold = false;
        bool italic = false;
    };

    int FindFont(std::string_view family, bool bold, bool italic) override
    {
        for (size_t i = 0; i < fonts.size(); ++i) {
            if (fonts[i].family == family && fonts[i].bold == bold && fonts[i].italic == italic)
                return static_cast<int>(i);
        }
        fonts.push_back({ std::string(family), bold, italic });
        return static_cast<int>(fonts.size()) - 1;
    }
    float MeasureText(int, const char*, size_t length) override { return 0.5f * static_cast<float>(length); }
    float LineHeight(int) override { return 1.25f; }
    float Ascent(int) override { return 0.9f; }
    bool PictureSize(std::string_view key, float& width, float& height) override
    {
        auto found = pictures.find(std::string(key));
        if (found == pictures.end())
            return false;
        width = found->second.first;
        height = found->second.second;
        return true;
    }
    void PictureOffset(std::string_view, float& x, float& y) override { x = y = 0; }

    std::vector<Font> fonts;                                   // by font index
    std::map<std::string, std::pair<float, float>> pictures;   // sizes by picture key
};

}
