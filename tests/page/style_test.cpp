// The page style: defaults, keys, font specs, the key=value text and the paper table.
#include "page/style.h"

#include "page/layout_text.h"
#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace qm::page;

// The text goes through a map, so line order is lost and the last of several lines with one key
// wins. The style starts from the built-in defaults, and only keys in the text change it.
Style FromText(std::string_view text)
{
    return StyleFromKeys(qm::ParseKeyValueMap(text));
}

// Colours here are 0xRRGGBB, with red in the high byte. Italic, underline and strike aren't set,
// so they keep what a new FontSpec has.
FontSpec Font(std::string family, float size, bool bold, std::uint32_t colour)
{
    FontSpec font;
    font.family = std::move(family);
    font.size = size;
    font.bold = bold;
    font.colour = colour;
    return font;
}

// The defaults are written out as literals, so a default that changes in the style has to be
// changed here too. Saved settings hold only what differs from a base style, so a new default
// would also alter how they read.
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
    // All three bytes are equal, so this value can't show a mix-up of red and blue; the colour
    // tests below use uneven ones.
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

    // The position in this list is the slot number: 11 to 20 are the ten custom fonts, and two
    // slots follow them. Too many entries won't compile, but if a slot is added and not listed
    // here, its entry is silently a default FontSpec.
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
    // Building from an empty map must match a plain Style; one number and the whole font table are
    // compared.
    EXPECT_EQ(fromNothing.top, 200);
    EXPECT_EQ(fromNothing.fonts, style.fonts);
}

TEST(Style, KeyValueText)
{
    using Map = std::map<std::string, std::string>;
    EXPECT_EQ(qm::ParseKeyValueMap(""), Map {});
    // Traced through: "TOP" is lower-cased and trimmed, "no equals" is dropped, "x=a=b" splits at
    // its first "=" only, "=v" is kept under the empty key, and the later "top=260" replaces 250.
    // CR, LF and CRLF all end a line.
    EXPECT_EQ(qm::ParseKeyValueMap(" TOP = 250 \r\nno equals\rPaper=a5\n\nx=a=b\r=v\rtop=260"),
        (Map { { "", "v" }, { "paper", "a5" }, { "top", "260" }, { "x", "a=b" } }));
    EXPECT_EQ(FromText("TOP = 250").top, 250);
}

TEST(Style, NumbersAndSwitches)
{
    // Plain numbers are stored as read; lengths and line widths as read within their limits.
    struct Case {
        const char* value;
        // What a field without limits gets. Digits are read up to the first other character, so "
        // 12mm" is 12, and too large a number stops at 2147483647 on either side of zero, so the
        // lowest is -2147483647 and not one less.
        std::int32_t number;
        // Held between -42000 and 42000, so 42001 becomes 42000 while -20 stays as it is.
        std::int32_t length;
        // Held between 0 and 200: a negative line width becomes 0, and 201 becomes 200.
        std::int32_t width;
        // A switch is on for any number but 0, negative ones included. Words aren't understood:
        // "yes" reads as 0 and so is off.
        bool on;
    } cases[] = {
        { "-20", -20, -20, 0, true },
        { "99999999999", 2147483647, 42000, 200, true },
        { "-99999999999", -2147483647, -42000, 0, true },
        { "42001", 42001, 42000, 200, true },
        { "-42000", -42000, -42000, 0, true },
        { "200", 200, 200, 200, true },
        { "201", 201, 201, 200, true },
        { "abc", 0, 0, 0, false },
        { " 12mm", 12, 12, 12, true },
        { "0", 0, 0, 0, false },
        { "yes", 0, 0, 0, false },
        { "+3", 3, 3, 3, true },
        { "", 0, 0, 0, false },
    };
    for (const Case& c : cases) {
        const std::string v = c.value;
        // One value is given to all twenty keys at once, and the loops below sort the fields by
        // the rule they follow. With the empty value each key is still present, so top becomes 0
        // and not its default 200.
        const Style style = FromText("top=" + v + "\rbottom=" + v + "\rheader=" + v + "\rfooter=" + v + "\rleft=" + v
            + "\rright=" + v + "\rstart=" + v + "\rassessment=" + v + "\rtranslate=" + v + "\rboxw=" + v + "\rboxm=" + v
            + "\rborderw=" + v + "\rborderd=" + v + "\rbullet=" + v + "\rpage0=" + v + "\rsubbreaks=" + v
            + "\rtwospaces=" + v + "\rdumb=" + v + "\rborder0=" + v + "\rborder1=" + v);
        // These four take the number unchanged; the code that uses them can't count on a range.
        for (std::int32_t field : { style.start, style.assessment, style.translate, style.bullet })
            EXPECT_EQ(field, c.number) << c.value;
        for (std::int32_t field : { style.top, style.bottom, style.header, style.footer, style.left, style.right,
                 style.boxm, style.borderd })
            EXPECT_EQ(field, c.length) << c.value;
        for (std::int32_t field : { style.boxw, style.borderw })
            EXPECT_EQ(field, c.width) << c.value;
        // Subbreaks and twospaces are on by default, so the "0" rows show them being switched off;
        // the other four are off by default and show the opposite.
        for (bool field : { style.page0, style.subbreaks, style.twospaces, style.dumb, style.border0, style.border1 })
            EXPECT_EQ(field, c.on) << c.value;
    }
}

TEST(Style, ColoursHoldRedInTheLowByte)
{
    struct Case {
        const char* value;
        // The key's decimal number has red in its low byte, while the style keeps 0xRRGGBB, so the
        // outer bytes change places. 1193046 is 0x123456: its low byte 0x56 becomes the red one,
        // giving 0x563412. An unreadable value gives black, not the field's default.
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
    // Blanks at both ends of a value go, those inside stay.
    EXPECT_EQ(style.oheader, "[c][school]");
    EXPECT_EQ(style.eheader, "[=He/She] wrote");
    EXPECT_EQ(style.fheader, "Front");
    EXPECT_EQ(style.ofooter, "a");
    EXPECT_EQ(style.efooter, "b");
    EXPECT_EQ(style.ffooter, "c");
    // The name is looked up trimmed and in any case, and the style keeps the table's spelling, not
    // the one in the text.
    EXPECT_EQ(style.paper, "Letter");
    // An unknown or empty paper name falls back to A4, so the style names a paper the table has.
    EXPECT_EQ(FromText("paper=B5").paper, "A4");
    EXPECT_EQ(FromText("paper=").paper, "A4");
    // A key with nothing after "=" clears the text; only a missing key leaves the default
    // "[r][school]".
    EXPECT_EQ(FromText("oheader=").oheader, "");
}

TEST(Style, FontSpecs)
{
    struct Case {
        // A spec is "family,size,letters,colour", and parts may be left off the end or left empty.
        // An empty family becomes Arial, but blanks round a family are kept, unlike those round a
        // colour.
        const char* text;
        const char* family;
        // Zero, a missing size and an unreadable one all give the default 10, whereas a negative
        // size is a real number below the range and becomes 1.
        float size;
        const char* letters; // b i u s
        // The six digits after "#" are read in pairs, red first, and a pair that can't be read
        // counts as 0 without spoiling the others: "#zz00ff" is 0x0000FF. Without the "#", or with
        // too few digits, the whole colour is 0.
        std::uint32_t colour;
        // The one form that is written, however the spec was typed: letters in the order b, i, u,
        // s, so "sub" becomes "bus", the colour in small hex digits, and the size after its limits
        // were applied.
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
        // Sizes stay between 1 and 1638 points.
        { "X,1e300", "X", 1638, "", 0, "X,1638,,#000000" },
        { "X,1639", "X", 1638, "", 0, "X,1638,,#000000" },
        { "X,1638", "X", 1638, "", 0, "X,1638,,#000000" },
        { "X,-4", "X", 1, "", 0, "X,1,,#000000" },
        { "X,-1e300", "X", 1, "", 0, "X,1,,#000000" },
        { "X,0.5", "X", 1, "", 0, "X,1,,#000000" },
        { "X,1.25", "X", 1.25f, "", 0, "X,1.25,,#000000" },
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
        // Reading the written text must give the same font again, otherwise saving and loading a
        // style would slowly change it. Limited sizes hold too: 1e300 is written as 1638 and reads
        // back as 1638.
        EXPECT_EQ(ParseFontSpec(FontSpecText(font)), font) << c.text;
    }
}

TEST(Style, FontKeysReplaceTheWholeSlot)
{
    // A key sets its slot from the FontSpec defaults, not from the slot's own default.
    Style style = FromText("titlef=Georgia\rcommandf=,14");
    // The title slot is bold by default, but the new font isn't: nothing of the old slot shows
    // through.
    EXPECT_EQ(style.fonts[kTitleFont], Font("Georgia", 10, false, 0));
    // The family is empty in this spec, so it becomes Arial and not the slot's own Courier New.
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
        // No default uses Verdana, so the one changed slot stands out, and checking all the others
        // catches a key that is tied to the wrong slot as well as its own.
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
    // By the time the style sees the keys they are in a map, so the winner has to come from the
    // order in which the two keys are applied.
    EXPECT_EQ(FromText("customf=A\rcustom0f=B").fonts[kCustomFont0].family, "B");
    EXPECT_EQ(FromText("customf=A").fonts[kCustomFont0].family, "A");
}

TEST(Style, ApplyLeavesOtherFieldsAlone)
{
    Style style = FromText("top=300\rreportf=Georgia,12");
    style.grades.push_back({ true, "Effort", "1,2,3" });
    // Here the keys are laid over an existing style instead of the defaults: a field whose key is
    // missing keeps its value, and keys the style doesn't know are passed over.
    qm::page::ApplyStyleKeys(style, qm::ParseKeyValueMap("left=5\rOpenAI_key=never\runknown=1"));
    EXPECT_EQ(style.top, 300);
    EXPECT_EQ(style.left, 5);
    EXPECT_EQ(style.fonts[kReportFont].family, "Georgia");
    // Grades have no key in this text, so they can only survive if the style is changed in place.
    ASSERT_EQ(style.grades.size(), 1u);
}

TEST(Style, LayoutOverrides)
{
    Style school = FromText("top=150\rleft=120");
    school.grades.push_back({ true, "Effort", "1,2,3" });
    // Layout text separates entries with ":" and their fields with ",", and this setting holds a
    // comma of its own, so it has to be encoded to stay one field.
    const std::string own = qm::Base64EncodeWith("top=300\rreportf=Georgia,12", qm::base64UrlAlphabet, qm::Base64Padding::No);
    const std::string later = qm::Base64EncodeWith("left=999", qm::base64UrlAlphabet, qm::Base64Padding::No);
    // The page header needn't be the very first entry: here it comes after an 8 and its settings
    // still count. The grades come from the school's style, which is the base the settings are
    // laid over.
    const Style style = StyleWithOverrides(school, qm::layout::ParseParts("8:1," + own + ":6:1," + later + ":6"));
    EXPECT_EQ(style.top, 300);
    EXPECT_EQ(style.left, 120); // a later page header's lines don't count
    EXPECT_EQ(style.fonts[kReportFont].family, "Georgia");
    ASSERT_EQ(style.grades.size(), 1u);
    EXPECT_EQ(style.grades[0].name, "Effort");

    // No settings, blank settings, or a header made by the reader: the school's style.
    for (const std::string& text : std::vector<std::string> { "6", "1:6", "1," + qm::Base64Encode(" \r\n ") + ":6", "6:1," + later }) {
        // In the last text the header with settings comes only after a 6, which is too late: left
        // stays 120 and doesn't become 999.
        const Style same = StyleWithOverrides(school, qm::layout::ParseParts(text));
        EXPECT_EQ(same.top, 150) << text;
        EXPECT_EQ(same.left, 120) << text;
    }
    // With no parts at all there is no header to read, and the school's style comes back.
    EXPECT_EQ(StyleWithOverrides(school, {}).top, 150);
}

// A style with every written field away from its default.
Style Unusual()
{
    // A field added to the written keys needs an unusual value here too, or the count of changed
    // keys in the Changed test will be one short.
    Style style;
    style.top = -20;
    style.bottom = 310;
    style.header = 41;
    style.footer = 42;
    style.left = 150;
    style.right = 160;
    style.start = -3;
    style.page0 = true;
    style.subbreaks = false;
    style.twospaces = false;
    style.dumb = true;
    style.assessment = 7;
    style.translate = 3;
    style.oheader = "[c][=He/She] a=b";
    style.eheader = "even";
    style.fheader = "front";
    style.ofooter = "odd foot";
    style.efooter = "even foot";
    style.ffooter = "front foot";
    style.boxw = 5;
    style.boxm = 25;
    // The three bytes differ, so swapping red and blue only once, in writing or in reading, would
    // show.
    style.boxc = 0x123456;
    style.boxb = 0xFEDCBA;
    style.borderw = 4;
    style.borderd = 90;
    style.borderc = 0x00FF00;
    style.border0 = true;
    style.border1 = true;
    style.bullet = 3;
    // This has to be a name from the paper table; any other would read back as A4.
    style.paper = "Legal";
    // Each slot gets a font of its own, so two slots exchanged on the way would be noticed. Slot 3
    // is "Face 3,9.5,bus,#010203" and slot 12 is "Face 12,18.5,bus,#010212"; the extra "0" below
    // 10 keeps the colour at six digits.
    for (int slot = 0; slot < kFontSlotCount; ++slot)
        style.fonts[size_t(slot)] = ParseFontSpec("Face " + std::to_string(slot) + "," + std::to_string(6 + slot) + ".5,bus,#0102" + (slot < 10 ? "0" : "") + std::to_string(slot));
    return style;
}

// Good for looking up values, but it loses the order of the pairs, and of two pairs with one key
// it would keep the first, where the text reader keeps the last.
std::map<std::string, std::string> AsMap(const std::vector<KeyValue>& pairs)
{
    return std::map<std::string, std::string>(pairs.begin(), pairs.end());
}

TEST(StyleKeys, AllKeysInTheirOrder)
{
    const std::vector<KeyValue> keys = StyleKeys(Style());
    std::vector<std::string> names;
    for (const KeyValue& pair : keys)
        names.push_back(pair.first);
    // The order matters beyond this list, because the changed keys are written in it as well. Note
    // that both front texts come after the odd and even ones.
    const std::vector<std::string> expected = {
        "top", "bottom", "header", "footer", "left", "right", "start", "page0", "subbreaks", "twospaces",
        "dumb", "assessment", "translate", "oheader", "eheader", "ofooter", "efooter", "fheader", "ffooter",
        "boxw", "boxc", "boxb", "boxm", "borderw", "borderd", "borderc", "border0", "border1", "bullet",
        "headerf", "titlef", "subtitlef", "pref", "reportf", "postf", "footerf", "commandf", "rulerf",
        "gridhf", "gridtf", "gradesf", "custom0f", "custom1f", "custom2f", "custom3f", "custom4f",
        "custom5f", "custom6f", "custom7f", "custom8f", "custom9f", "signaturef", "paper",
    };
    EXPECT_EQ(names, expected);
    // That is 30 plain keys and 23 font keys, one for each slot. Grades aren't among them.
    ASSERT_EQ(keys.size(), 53u);

    const std::map<std::string, std::string> values = AsMap(keys);
    EXPECT_EQ(values.at("top"), "200");
    EXPECT_EQ(values.at("subbreaks"), "1");
    EXPECT_EQ(values.at("page0"), "0");
    // 0x404040 in decimal; colours are written as plain numbers, while the fonts below carry
    // theirs as "#" and hex digits.
    EXPECT_EQ(values.at("boxc"), "4210752");
    EXPECT_EQ(values.at("boxb"), "16777215");
    EXPECT_EQ(values.at("borderc"), "0");
    EXPECT_EQ(values.at("ofooter"), "[forename] [surname][r][pageno,Page ]");
    // An empty text is still written as a key, so that reading it clears the field and doesn't
    // leave an older value.
    EXPECT_EQ(values.at("fheader"), "");
    EXPECT_EQ(values.at("reportf"), "Arial,10,,#000000");
    EXPECT_EQ(values.at("commandf"), "Courier New,10,b,#a00000");
    EXPECT_EQ(values.at("signaturef"), "Lucida Handwriting,12,,#101040");
    EXPECT_EQ(values.at("paper"), "A4");

    // Colours are written with red in the low byte; negative numbers with their sign.
    Style style;
    // Pure red in the style is 0xFF0000 but is written as 255, the reverse of what the reader
    // does.
    style.boxc = 0xFF0000;
    style.boxb = 0x0000FF;
    style.borderc = 0x123456;
    style.top = -20;
    const std::map<std::string, std::string> changed = AsMap(StyleKeys(style));
    EXPECT_EQ(changed.at("boxc"), "255");
    EXPECT_EQ(changed.at("boxb"), "16711680");
    EXPECT_EQ(changed.at("borderc"), "5649426"); // 0x563412
    EXPECT_EQ(changed.at("top"), "-20");
}

TEST(StyleKeys, ReadBackToTheSameStyle)
{
    for (const Style& original : { Style(), Unusual() }) {
        Style read; // starts from the defaults, as the school's style does
        // The pairs go straight into a map here, without passing through text, so trimming and
        // line ends play no part; the padded style below covers those.
        ApplyStyleKeys(read, AsMap(StyleKeys(original)));
        // Comparing the written keys covers every field that has one, but a field that is written
        // wrongly in the same way twice would slip through, so a few fields are also compared
        // directly.
        EXPECT_EQ(StyleKeys(read), StyleKeys(original));
        EXPECT_EQ(read.fonts, original.fonts);
        EXPECT_EQ(read.oheader, original.oheader);
        EXPECT_EQ(read.boxc, original.boxc);
    }
    // customf is never written; custom0f carries slot 11.
    for (const KeyValue& pair : StyleKeys(Unusual()))
        EXPECT_NE(pair.first, "customf");

    // Texts with blanks at their ends come back trimmed.
    Style padded;
    padded.fheader = "  front  ";
    Style read;
    // The full path of saved settings: style to pairs, pairs merged into text, text parsed to a
    // map, map applied to a style. The blanks at the ends are lost on the way.
    ApplyStyleKeys(read, qm::ParseKeyValueMap(qm::MergeKeyValueText("", StyleKeys(padded))));
    EXPECT_EQ(read.fheader, "front");
}

TEST(StyleKeys, Changed)
{
    EXPECT_TRUE(ChangedStyleKeys(Style(), Style()).empty());

    Style edited;
    // Only the family changes, yet the whole font spec is written, since a font key replaces its
    // slot completely.
    edited.fonts[kReportFont].family = "Georgia";
    EXPECT_EQ(ChangedStyleKeys(Style(), edited), (std::vector<KeyValue> { { "reportf", "Georgia,10,,#000000" } }));

    // Several changes keep the order of the key list; an unchanged value isn't written.
    edited.paper = "A5";
    // Paper is set before top on purpose: the result has to follow the key list and not the order
    // of the edits.
    edited.top = 250;
    // This is already the default, so no boxc pair may appear below.
    edited.boxc = 0x404040;
    EXPECT_EQ(ChangedStyleKeys(Style(), edited),
        (std::vector<KeyValue> { { "top", "250" }, { "reportf", "Georgia,10,,#000000" }, { "paper", "A5" } }));

    // Against another base: a value back at the default counts as changed.
    const Style school = FromText("top=300");
    // The base has top at 300, so going back to 200 has to be written; left out, the base's 300
    // would apply again.
    EXPECT_EQ(ChangedStyleKeys(school, Style()), (std::vector<KeyValue> { { "top", "200" } }));
    EXPECT_EQ(ChangedStyleKeys(Unusual(), Unusual()), std::vector<KeyValue> {});
    // All 53 keys have to differ, which holds only while Unusual() moves each written field off
    // its default.
    EXPECT_EQ(ChangedStyleKeys(Style(), Unusual()).size(), 53u);
}

TEST(KeyValueText, Merge)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string text;
        // Applied in the order given: a pair whose key is already in the text takes over that
        // line, and the rest are added at the end in this order.
        Pairs pairs;
        // Each line ends with a single CR whatever the input used, and a replaced line takes the
        // spelling of the pair's key, so "  TOP = 1" becomes "Top=9".
        std::string merged;
    } cases[] = {
        // A replaced key keeps its first line's place; its second line goes; others stay.
        { "Top=200\r\nother=x\r\ntop=210\n", { { "top", "250" }, { "paper", "A5" } }, "top=250\rother=x\rpaper=A5\r" },
        { "", { { "top", "250" }, { "paper", "A5" } }, "top=250\rpaper=A5\r" },
        { "", {}, "" },
        // Empty lines are dropped; lines of other keys are kept exactly, blanks and all.
        { "\r\n\r\n  a = 1 \n\nno equals\r", {}, "  a = 1 \rno equals\r" },
        // Keys match in any case and with blanks round them; a line without "=" is all key.
        { "  TOP = 1\rtop\rx=2", { { "Top", "9" } }, "Top=9\rx=2\r" },
        { "top\rx=2", { { "top", "9" } }, "top=9\rx=2\r" },
        // Values may hold "=", as markup does; line ends in a value would start new lines.
        { "oheader=[r][school]", { { "oheader", "[=He/She] wrote a=b" } }, "oheader=[=He/She] wrote a=b\r" },
        { "", { { "ofooter", "one\r\ntwo\nthree\r" } }, "ofooter=onetwothree\r" },
        // A key loses CR, LF and "=", and is matched so.
        { "ab=1", { { "a=b\r\n", "2" } }, "ab=2\r" },
        // A line takes the first pair of its key; a later pair of the same key is added at
        // the end all the same, where the reader lets it win.
        { "k=0", { { "k", "1" }, { "K", "2" } }, "k=1\rK=2\r" },
        { "", { { "k", "1" }, { "k", "2" } }, "k=1\rk=2\r" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::MergeKeyValueText(c.text, c.pairs), c.merged) << c.text;
}

TEST(KeyValueText, SavedMarkupKeepsItsEquals)
{
    // Header and footer texts are markup whose tags may hold "=": saving the settings and
    // reading them back must give the same texts.
    Style edited;
    edited.oheader = "[=He/She] is in [school]";
    edited.ofooter = "[=his/her] report[r][pageno,Page ]";
    // The greeting line belongs to no style key and has to come through the merge untouched; of
    // the style, only the two edited texts are added.
    const std::string variables = qm::MergeKeyValueText("greeting=hello\r", ChangedStyleKeys(Style(), edited));
    const Style read = FromText(variables);
    EXPECT_EQ(read.oheader, edited.oheader);
    EXPECT_EQ(read.ofooter, edited.ofooter);
    EXPECT_EQ(qm::ParseKeyValueMap(variables).at("greeting"), "hello");
}

TEST(Paper, Table)
{
    const std::vector<Paper>& papers = PaperSizes();
    ASSERT_EQ(papers.size(), 5u);
    EXPECT_EQ(papers[0].name, "A4");
    // Sizes are in tenths of a millimetre: A4 is 210 by 297 mm. Width is the shorter side in the
    // table.
    EXPECT_EQ(papers[0].width, 2100);
    EXPECT_EQ(papers[0].height, 2970);
    EXPECT_EQ(papers[4].name, "Legal");
    EXPECT_EQ(papers[4].height, 3556);

    EXPECT_EQ(FindPaper(" a3\t").name, "A3");
    EXPECT_EQ(FindPaper("LEGAL").name, "Legal");
    EXPECT_EQ(FindPaper("").name, "A4");
    EXPECT_EQ(FindPaper("B5").name, "A4");

    // The sides may come in either order, so a landscape page is recognised as well.
    EXPECT_EQ(PaperNameForSize(2970, 2100), "A4");
    // Each side may be off by up to 30, or 3 mm: 2130 is just within A4's 2100, and 2131 below is
    // one too many.
    EXPECT_EQ(PaperNameForSize(2130, 2990), "A4");
    EXPECT_EQ(PaperNameForSize(2131, 2970), "");
    EXPECT_EQ(PaperNameForSize(2000, 2000), "");
    // 2160 is 60 away from A4's width, so A4 doesn't claim it, while Letter, 215.9 by 279.4 mm, is
    // within reach on both sides.
    EXPECT_EQ(PaperNameForSize(2160, 2800), "Letter");
    // The distance from 2100 to -2147483647 doesn't fit in 32 bits, so the comparison must not
    // wrap round into a match.
    EXPECT_EQ(PaperNameForSize(-2147483647, 2147483647), "");

    // A printer is offered only Letter or A4: Legal goes to Letter, and anything else, even A3
    // from the table, goes to A4.
    EXPECT_EQ(PaperForPrinter("Legal").name, "Letter");
    EXPECT_EQ(PaperForPrinter("Letter").name, "Letter");
    // Unlike in FindPaper, the name has to match in case, so this isn't taken for Legal.
    EXPECT_EQ(PaperForPrinter("legal").name, "A4");
    EXPECT_EQ(PaperForPrinter("A3").name, "A4");
}

TEST(Paper, FirstUseFromTwoThreads)
{
    const std::vector<Paper>* seen[2] = {};
    // Each thread writes its own element, so the two writes don't race with each other.
    std::thread other([&] { seen[0] = &PaperSizes(); });
    seen[1] = &PaperSizes();
    // The other thread must have finished before its element is read below; the join also makes
    // its write visible here.
    other.join();
    // Both threads must get the very same table, not two equal copies.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->size(), 5u);
}

}
