// The editor's character rules against Python's unicodedata, for the characters that its older
// Unicode version shares with ours.
#include "editor/text_editor.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(CharacterRules, AgreeWithPythonOnSharedCharacters)
{
    // One line per character assigned in Python's version: code point, category, the simple
    // lowercase of an uppercase letter (or -), East_Asian_Width.
    auto listing = qm::test::RunPython(R"(
import sys, unicodedata
out = []
for c in range(0x80, 0x30000):
    ch = chr(c)
    cat = unicodedata.category(ch)
    if cat in ('Cn', 'Cs', 'Co'):
        continue
    low = ch.lower()
    lower = '%x' % ord(low) if cat == 'Lu' and len(low) == 1 else '-'
    out.append('%x %s %s %s' % (c, cat, lower, unicodedata.east_asian_width(ch)))
sys.stdout.write('\n'.join(out))
)");
    ASSERT_EQ(listing.exitCode, 0) << listing.output;
    std::istringstream lines(listing.output);
    std::string code, category, lower, width;
    size_t checked = 0, differences = 0;
    while (lines >> code >> category >> lower >> width) {
        auto c = char32_t(std::stoul(code, nullptr, 16));
        std::string seen;
        if (TextEditor::isLetter(c) != (category[0] == 'L'))
            seen += " letter";
        if (TextEditor::isDigit(c) != (category == "Nd"))
            seen += " digit";
        if (lower != "-" && TextEditor::toLower(c) != char32_t(std::stoul(lower, nullptr, 16)))
            seen += " lower";
        if (category != "Lu" && TextEditor::toLower(c) != c)
            seen += " lowered";
        // Unicode 16.0 made the trigrams, digrams, hexagrams and tetragrams wide.
        bool widenedSince = (c >= 0x2630 && c <= 0x2637) || (c >= 0x268A && c <= 0x268F) || (c >= 0x4DC0 && c <= 0x4DFF)
            || (c >= 0x1D300 && c <= 0x1D376);
        if (c > 0x10FF && !widenedSince && (TextEditor::columnsOf(c) == 2) != (width == "W"))
            seen += " width";
        if (!seen.empty()) {
            ++differences;
            ADD_FAILURE() << "U+" << code << " (" << category << " " << width << "):" << seen;
            if (differences > 60)
                break;
        }
        ++checked;
    }
    EXPECT_GT(checked, 100000u);
}

TEST(CharacterRules, PropertiesOfCharactersNewerThanPython)
{
    // Added after Python's version: a letter of Garay (Unicode 16.0), digits of Ol Onal
    // (16.0), and a wide character from Unicode 15.0's CJK Extension H.
    EXPECT_TRUE(TextEditor::isLetter(0x10D50));
    EXPECT_TRUE(TextEditor::isDigit(0x1E5F1));
    EXPECT_EQ(TextEditor::columnsOf(0x31350), 2);
    EXPECT_TRUE(TextEditor::isXidStart(0x4E2D));
    EXPECT_TRUE(TextEditor::isXidContinue(0x0301));
    EXPECT_FALSE(TextEditor::isXidStart(0x0301));
    EXPECT_EQ(TextEditor::columnsOf(0x1F600), 2);
}
