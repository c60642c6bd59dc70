// The page style: defaults, keys, font specs, the key=value text and the paper table.
#include "page/style.h"

#include "page/layout_text.h"
#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace qm::page;

Style FromText(std::string_view text)
{
    return StyleFromKeys(qm::ParseKeyValueMap(text));
}

FontSpec Font(std::string family, float size, bool bold, std::uint32_t colour)
{
    FontSpec font;
    font.family = std::move(family);
    font.size = size;
    font.bold = bold;
    font.colour = colour;
    return font;
}

TEST(Style, Defaults)
{
    const Style style;
    EXPECT_EQ(style.top, 200);
    EXPECT_EQ(style.bottom, 200);
    EXPECT_EQ(style.header, 50);
    EXPECT_EQ(style.footer, 50);
    EXPECT_EQ(style.left, 100);
    EXPECT_EQ(style.right, 100);
    EXPECT_EQ(style.start, 0);
    EXPECT_FALSE(style.page0);
    EXPECT_TRUE(style.subbreaks);
    EXPECT_TRUE(style.twospaces);
    EXPECT_FALSE(style.dumb);
    EXPECT_EQ(style.assessment, 0);
    EXPECT_EQ(style.translate, 0);
    EXPECT_EQ(style.oheader, "[r][school]");
    EXPECT_EQ(style.eheader, "[r][school]");
    EXPECT_EQ(style.fheader, "");
    EXPECT_EQ(style.ofooter, "[forename] [surname][r][pageno,Page ]");
    EXPECT_EQ(style.efooter, "[forename] [surname][r][pageno,Page ]");
    EXPECT_EQ(style.ffooter, "");
    EXPECT_EQ(style.boxw, 3);
    EXPECT_EQ(style.boxm, 20);
    EXPECT_EQ(style.boxc, 0x404040u);
    EXPECT_EQ(style.boxb, 0xFFFFFFu);
    EXPECT_EQ(style.borderw, 3);
    EXPECT_EQ(style.borderd, 70);
    EXPECT_EQ(style.borderc, 0u);
    EXPECT_FALSE(style.border0);
    EXPECT_FALSE(style.border1);
    EXPECT_EQ(style.bullet, 14);
    EXPECT_EQ(style.paper, "A4");
    EXPECT_TRUE(style.grades.empty());

    const FontSpec expected[kFontSlotCount] = {
        Font("Arial", 10, false, 0), Font("Arial", 10, false, 0), Font("Arial", 10, false, 0),
        Font("Arial", 10, false, 0), Font("Arial", 10, false, 0),
        Font("Courier New", 10, true, 0xA00000), Font("Courier New", 6, true, 0xA00000),
        Font("Arial", 9, true, 0), Font("Arial", 9, false, 0), Font("Arial", 8, false, 0x002050),
        Font("Lucida Handwriting", 12, false, 0x101040),
        Font("Arial", 20, true, 0), Font("Arial", 18, true, 0), Font("Arial", 16, true, 0),
        Font("Arial", 14, true, 0), Font("Arial", 12, true, 0), Font("Arial", 10, true, 0),
        Font("Arial", 8, true, 0), Font("Arial", 24, true, 0), Font("Arial", 26, true, 0),
        Font("Arial", 28, true, 0),
        Font("Arial", 11, true, 0), Font("Arial", 10, true, 0),
    };
    for (int slot = 0; slot < kFontSlotCount; ++slot)
        EXPECT_EQ(style.fonts[size_t(slot)], expected[slot]) << "slot " << slot;

    // An empty map changes nothing.
    const Style fromNothing = StyleFromKeys({});
    EXPECT_EQ(fromNothing.top, 200);
    EXPECT_EQ(fromNothing.fonts, style.fonts);
}

TEST(Style, KeyValueText)
{
    using Map = std::map<std::string, std::string>;
    EXPECT_EQ(qm::ParseKeyValueMap(""), Map {});
    EXPECT_EQ(qm::ParseKeyValueMap(" TOP = 250 \r\nno equals\rPaper=a5\n\nx=a=b\r=v\rtop=260"),
        (Map { { "", "v" }, { "paper", "a5" }, { "top", "260" }, { "x", "a=b" } }));
    EXPECT_EQ(FromText("TOP = 250").top, 250);
}

TEST(Style, NumbersAndSwitches)
{
    struct Case {
        const char* value;
        std::int32_t number;
        bool on;
    } cases[] = {
        { "-20", -20, true },
        { "99999999999", 2147483647, true },
        { "abc", 0, false },
        { " 12mm", 12, true },
        { "0", 0, false },
        { "yes", 0, false },
        { "+3", 3, true },
        { "", 0, false },
    };
    for (const Case& c : cases) {
        const std::string v = c.value;
        const Style style = FromText("top=" + v + "\rbottom=" + v + "\rheader=" + v + "\rfooter=" + v + "\rleft=" + v
            + "\rright=" + v + "\rstart=" + v + "\rassessment=" + v + "\rtranslate=" + v + "\rboxw=" + v + "\rboxm=" + v
            + "\rborderw=" + v + "\rborderd=" + v + "\rbullet=" + v + "\rpage0=" + v + "\rsubbreaks=" + v
            + "\rtwospaces=" + v + "\rdumb=" + v + "\rborder0=" + v + "\rborder1=" + v);
        for (std::int32_t field : { style.top, style.bottom, style.header, style.footer, style.left, style.right,
                 style.start, style.assessment, style.translate, style.boxw, style.boxm, style.borderw, style.borderd,
                 style.bullet })
            EXPECT_EQ(field, c.number) << c.value;
        for (bool field : { style.page0, style.subbreaks, style.twospaces, style.dumb, style.border0, style.border1 })
            EXPECT_EQ(field, c.on) << c.value;
    }
}

TEST(Style, ColoursHoldRedInTheLowByte)
{
    struct Case {
        const char* value;
        std::uint32_t colour;
    } cases[] = {
        { "255", 0xFF0000 },
        { "65280", 0x00FF00 },
        { "16711680", 0x0000FF },
        { "16777215", 0xFFFFFF },
        { "1193046", 0x563412 }, // 0x123456
        { "0", 0 },
        { "red", 0 },
    };
    for (const Case& c : cases) {
        const std::string v = c.value;
        const Style style = FromText("boxc=" + v + "\rboxb=" + v + "\rborderc=" + v);
        EXPECT_EQ(style.boxc, c.colour) << c.value;
        EXPECT_EQ(style.boxb, c.colour) << c.value;
        EXPECT_EQ(style.borderc, c.colour) << c.value;
    }
}

TEST(Style, TextsAndPaper)
{
    const Style style = FromText("oheader=  [c][school]  \reheader=[=He/She] wrote\rfheader=Front\r"
                                 "ofooter=a\refooter=b\rffooter=c\rpaper= letter ");
    EXPECT_EQ(style.oheader, "[c][school]");
    EXPECT_EQ(style.eheader, "[=He/She] wrote");
    EXPECT_EQ(style.fheader, "Front");
    EXPECT_EQ(style.ofooter, "a");
    EXPECT_EQ(style.efooter, "b");
    EXPECT_EQ(style.ffooter, "c");
    EXPECT_EQ(style.paper, "Letter");
    EXPECT_EQ(FromText("paper=B5").paper, "A4");
    EXPECT_EQ(FromText("paper=").paper, "A4");
    EXPECT_EQ(FromText("oheader=").oheader, "");
}

TEST(Style, FontSpecs)
{
    struct Case {
        const char* text;
        const char* family;
        float size;
        const char* letters; // b i u s
        std::uint32_t colour;
        const char* written;
    } cases[] = {
        { "Times New Roman", "Times New Roman", 10, "", 0, "Times New Roman,10,,#000000" },
        { ",12", "Arial", 12, "", 0, "Arial,12,,#000000" },
        { "Arial,0", "Arial", 10, "", 0, "Arial,10,,#000000" },
        { "Arial,10.5,BI,#ff0000", "Arial", 10.5f, "bi", 0xFF0000, "Arial,10.5,bi,#ff0000" },
        { "Arial,8,,#002050", "Arial", 8, "", 0x002050, "Arial,8,,#002050" },
        { "Courier New,,b,#a00000", "Courier New", 10, "b", 0xA00000, "Courier New,10,b,#a00000" },
        { "X,9,sub,#A0B0C0", "X", 9, "bus", 0xA0B0C0, "X,9,bus,#a0b0c0" },
        { "X,9,,#ff00", "X", 9, "", 0, "X,9,,#000000" },       // shorter than 7
        { "X,9,,ff0000", "X", 9, "", 0, "X,9,,#000000" },      // no "#"
        { "X,9,, #ff0000 ", "X", 9, "", 0xFF0000, "X,9,,#ff0000" },
        { "X,9,,#zz00ff", "X", 9, "", 0x0000FF, "X,9,,#0000ff" },
        { "X,9,,#-f00ff", "X", 9, "", 0x0000FF, "X,9,,#0000ff" }, // a signed pair is unreadable
        { "X,abc", "X", 10, "", 0, "X,10,,#000000" },
        { "X,nan", "X", 10, "", 0, "X,10,,#000000" },
        { "X,inf", "X", 10, "", 0, "X,10,,#000000" },
        { "X,1e300", "X", 10, "", 0, "X,10,,#000000" },
        { "X,-4", "X", -4, "", 0, "X,-4,,#000000" },
        { "X,12pt", "X", 12, "", 0, "X,12,,#000000" },
        { "", "Arial", 10, "", 0, "Arial,10,,#000000" },
        { " Arial ,10", " Arial ", 10, "", 0, " Arial ,10,,#000000" },
    };
    for (const Case& c : cases) {
        const FontSpec font = ParseFontSpec(c.text);
        const std::string letters = c.letters;
        EXPECT_EQ(font.family, c.family) << c.text;
        EXPECT_FLOAT_EQ(font.size, c.size) << c.text;
        EXPECT_EQ(font.bold, letters.find('b') != std::string::npos) << c.text;
        EXPECT_EQ(font.italic, letters.find('i') != std::string::npos) << c.text;
        EXPECT_EQ(font.underline, letters.find('u') != std::string::npos) << c.text;
        EXPECT_EQ(font.strike, letters.find('s') != std::string::npos) << c.text;
        EXPECT_EQ(font.colour, c.colour) << c.text;
        EXPECT_EQ(FontSpecText(font), c.written) << c.text;
        EXPECT_EQ(ParseFontSpec(FontSpecText(font)), font) << c.text;
    }
}

TEST(Style, FontKeysReplaceTheWholeSlot)
{
    // A key sets its slot from the FontSpec defaults, not from the slot's own default.
    Style style = FromText("titlef=Georgia\rcommandf=,14");
    EXPECT_EQ(style.fonts[kTitleFont], Font("Georgia", 10, false, 0));
    EXPECT_EQ(style.fonts[kCommandFont], Font("Arial", 14, false, 0));

    struct Case {
        const char* key;
        int slot;
    } cases[] = {
        { "reportf", kReportFont }, { "headerf", kHeaderFont }, { "footerf", kFooterFont },
        { "pref", kPreTextFont }, { "postf", kPostTextFont }, { "commandf", kCommandFont },
        { "rulerf", kRulerFont }, { "gridhf", kGridHeadingFont }, { "gridtf", kGridTextFont },
        { "gradesf", kGradesFont }, { "signaturef", kSignatureFont }, { "customf", kCustomFont0 },
        { "custom0f", kCustomFont0 }, { "custom1f", 12 }, { "custom2f", 13 }, { "custom3f", 14 },
        { "custom4f", 15 }, { "custom5f", 16 }, { "custom6f", 17 }, { "custom7f", 18 },
        { "custom8f", 19 }, { "custom9f", 20 }, { "titlef", kTitleFont }, { "subtitlef", kSubTitleFont },
    };
    for (const Case& c : cases) {
        const Style changed = FromText(std::string(c.key) + "=Verdana,7,u,#010203");
        const Style plain;
        for (int slot = 0; slot < kFontSlotCount; ++slot) {
            if (slot == c.slot)
                EXPECT_EQ(changed.fonts[size_t(slot)], ParseFontSpec("Verdana,7,u,#010203")) << c.key;
            else
                EXPECT_EQ(changed.fonts[size_t(slot)], plain.fonts[size_t(slot)]) << c.key << " slot " << slot;
        }
    }

    // customf and custom0f both set custom font 0; custom0f wins, whatever the line order.
    EXPECT_EQ(FromText("custom0f=B\rcustomf=A").fonts[kCustomFont0].family, "B");
    EXPECT_EQ(FromText("customf=A\rcustom0f=B").fonts[kCustomFont0].family, "B");
    EXPECT_EQ(FromText("customf=A").fonts[kCustomFont0].family, "A");
}

TEST(Style, ApplyLeavesOtherFieldsAlone)
{
    Style style = FromText("top=300\rreportf=Georgia,12");
    style.grades.push_back({ true, "Effort", "1,2,3" });
    qm::page::ApplyStyleKeys(style, qm::ParseKeyValueMap("left=5\rOpenAI_key=never\runknown=1"));
    EXPECT_EQ(style.top, 300);
    EXPECT_EQ(style.left, 5);
    EXPECT_EQ(style.fonts[kReportFont].family, "Georgia");
    ASSERT_EQ(style.grades.size(), 1u);
}

TEST(Style, LayoutOverrides)
{
    Style school = FromText("top=150\rleft=120");
    school.grades.push_back({ true, "Effort", "1,2,3" });
    const std::string own = qm::Base64EncodeWith("top=300\rreportf=Georgia,12", qm::base64UrlAlphabet, qm::Base64Padding::No);
    const std::string later = qm::Base64EncodeWith("left=999", qm::base64UrlAlphabet, qm::Base64Padding::No);
    const Style style = StyleWithOverrides(school, qm::layout::ParseParts("8:1," + own + ":6:1," + later + ":6"));
    EXPECT_EQ(style.top, 300);
    EXPECT_EQ(style.left, 120); // a later page header's lines don't count
    EXPECT_EQ(style.fonts[kReportFont].family, "Georgia");
    ASSERT_EQ(style.grades.size(), 1u);
    EXPECT_EQ(style.grades[0].name, "Effort");

    // No settings, blank settings, or a header made by the reader: the school's style.
    for (const std::string& text : std::vector<std::string> { "6", "1:6", "1," + qm::Base64Encode(" \r\n ") + ":6", "6:1," + later }) {
        const Style same = StyleWithOverrides(school, qm::layout::ParseParts(text));
        EXPECT_EQ(same.top, 150) << text;
        EXPECT_EQ(same.left, 120) << text;
    }
    EXPECT_EQ(StyleWithOverrides(school, {}).top, 150);
}

TEST(Paper, Table)
{
    const std::vector<Paper>& papers = PaperSizes();
    ASSERT_EQ(papers.size(), 5u);
    EXPECT_EQ(papers[0].name, "A4");
    EXPECT_EQ(papers[0].width, 2100);
    EXPECT_EQ(papers[0].height, 2970);
    EXPECT_EQ(papers[4].name, "Legal");
    EXPECT_EQ(papers[4].height, 3556);

    EXPECT_EQ(FindPaper(" a3\t").name, "A3");
    EXPECT_EQ(FindPaper("LEGAL").name, "Legal");
    EXPECT_EQ(FindPaper("").name, "A4");
    EXPECT_EQ(FindPaper("B5").name, "A4");

    EXPECT_EQ(PaperNameForSize(2970, 2100), "A4");
    EXPECT_EQ(PaperNameForSize(2130, 2990), "A4");
    EXPECT_EQ(PaperNameForSize(2131, 2970), "");
    EXPECT_EQ(PaperNameForSize(2000, 2000), "");
    EXPECT_EQ(PaperNameForSize(2160, 2800), "Letter");
    EXPECT_EQ(PaperNameForSize(-2147483647, 2147483647), "");

    EXPECT_EQ(PaperForPrinter("Legal").name, "Letter");
    EXPECT_EQ(PaperForPrinter("Letter").name, "Letter");
    EXPECT_EQ(PaperForPrinter("legal").name, "A4");
    EXPECT_EQ(PaperForPrinter("A3").name, "A4");
}

TEST(Paper, FirstUseFromTwoThreads)
{
    const std::vector<Paper>* seen[2] = {};
    std::thread other([&] { seen[0] = &PaperSizes(); });
    seen[1] = &PaperSizes();
    other.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->size(), 5u);
}

}
