/*
 * Checks how a family name and a style lead to a font file. The tests with FakeFonts search a
 * made-up list, so they can set up missing files, ties and collections at will; the two Installed
 * tests search the computer's own fonts and need the expected ones present, one taking its answers
 * from fc-match and the other from fixed file names. A result is a path, the index of the face
 * within that file, and exact, which is false when another face had to stand in for the style or
 * family asked for.
 */
#include "platform/font_files.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace qm::platform;
using qm::test::RunTool;
using qm::test::TempDir;

namespace {

std::string FileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// A list of registered fonts whose files exist (empty files: only their presence counts).
class FakeFonts {
public:
    // Registers a face and writes its file, which holds a single byte and is no real font. Adding
    // the same file again, as for cambria.ttc with index 0 and 1, gives one file with two faces.
    // The reference returned lets calls be chained.
    FakeFonts& Add(const std::string& name, const std::string& file, int index = 0)
    {
        std::string path = (folder.Path() / file).string();
        std::ofstream(path).put('x');
        fonts.push_back({ name, path, index });
        return *this;
    }
    // Registers a face without making its file, which is how a test gets a font that is listed but
    // gone from the disk.
    FakeFonts& AddMissing(const std::string& name, const std::string& file)
    {
        fonts.push_back({ name, (folder.Path() / file).string(), 0 });
        return *this;
    }

    TempDir folder;
    // The order of adding is kept and counts: of two faces with the same score, the earlier one is
    // taken.
    std::vector<RegisteredFont> fonts;
};

}

TEST(FontFiles, MatchesFamiliesAndStylesAmongRegisteredFaces)
{
    FakeFonts f;
    f.Add("arial", "arial.ttf").Add("arial bold", "arialbd.ttf").Add("arial black", "ariblk.ttf")
        .Add("cambria", "cambria.ttc", 0).Add("cambria math", "cambria.ttc", 1)
        .AddMissing("verdana bold", "verdanab.ttf").Add("verdana", "verdana.ttf");

    struct Case {
        const char* family;
        bool bold, italic;
        const char* file; // empty: nothing found
        int index;
        bool exact;
    };
    const Case cases[] = {
        { "Arial", true, false, "arialbd.ttf", 0, true },
        { "arial", false, false, "arial.ttf", 0, true },
        { "ARIAL", true, false, "arialbd.ttf", 0, true },        // any case
        { "Arial", false, true, "arial.ttf", 0, false },         // regular stands in for italic
        { "Cambria Math", false, false, "cambria.ttc", 1, true }, // second face of a collection
        { "Arialx", false, false, "", 0, false },                // no blank after the key, no row
        { "Verdana", true, false, "verdana.ttf", 0, false },     // the bold file is gone
        { "", false, false, "", 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
        FontFile found = FindFontFileIn(f.fonts, c.family, c.bold, c.italic);
        // FileName returns a std::string, so both outcomes of the choice become one, and the
        // comparison with the literal in c.file is of text and not of pointers.
        EXPECT_EQ(found.path.empty() ? "" : FileName(found.path), c.file);
        EXPECT_EQ(found.index, c.index);
        EXPECT_EQ(found.exact, c.exact);
    }
}

TEST(FontFiles, WiderFamilyScoresBelowTheFamilyAndFirstBestWins)
{
    FakeFonts onlyBlack;
    onlyBlack.Add("arial black", "ariblk.ttf");
    // The list has no plain arial. A name that goes on after the family and a blank still matches,
    // so arial black is better than nothing, but it is a wider family and can't be exact.
    FontFile black = FindFontFileIn(onlyBlack.fonts, "arial", false, false);
    EXPECT_EQ(FileName(black.path), "ariblk.ttf");
    EXPECT_FALSE(black.exact);

    // A later face must score higher to replace an earlier one; the family's own name is the
    // asked-for regular style and beats "<family> regular".
    FakeFonts two;
    two.Add("sans regular", "first.ttf").Add("sans", "second.ttf").Add("sans condensed", "narrow.ttf");
    EXPECT_EQ(FileName(FindFontFileIn(two.fonts, "sans", false, false).path), "second.ttf");
    EXPECT_TRUE(FindFontFileIn(two.fonts, "sans", false, false).exact);
    FontFile italic = FindFontFileIn(two.fonts, "sans", false, true);
    EXPECT_EQ(FileName(italic.path), "first.ttf"); // both regular faces score 2: the first stays
    EXPECT_FALSE(italic.exact);
}

TEST(FontFiles, FallbackTableStandsInForMissingFamilies)
{
    FakeFonts f;
    f.Add("liberation sans", "LiberationSans-Regular.ttf").Add("liberation sans bold", "LiberationSans-Bold.ttf")
        .Add("dejavu sans", "DejaVuSans.ttf").Add("dejavu sans bold", "DejaVuSans-Bold.ttf");

    struct Case {
        const char* family;
        bool bold, italic;
        const char* file;
        bool exact;
    };
    // None of these families is registered in f, so the fallback table answers or nothing does.
    // What counts as exact follows the table: for Tahoma italic it names the regular DejaVu file
    // itself, so that is exact, while for Arial italic the regular face is only a substitute.
    const Case cases[] = {
        { "Arial", false, false, "LiberationSans-Regular.ttf", true },
        { "Arial", true, false, "LiberationSans-Bold.ttf", true },
        { "Arial", false, true, "LiberationSans-Regular.ttf", false }, // no italic: the regular face
        { "Tahoma", false, true, "DejaVuSans.ttf", true },             // the table's italic is the regular file
        { "Tahoma", true, true, "DejaVuSans-Bold.ttf", true },
        { "Lucida Handwriting", false, true, "DejaVuSans.ttf", true },   // the regular file in every style
        { "Lucida Handwriting", true, false, "DejaVuSans.ttf", false },  // ... which isn't a bold one
        { "Calibri", false, false, "", false },                        // its stand-in isn't there
        { "Wingdings", false, false, "", false },                      // no row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
        FontFile found = FindFontFileIn(f.fonts, c.family, c.bold, c.italic);
        EXPECT_EQ(found.path.empty() ? "" : FileName(found.path), c.file);
        EXPECT_EQ(found.exact, c.exact);
        EXPECT_EQ(found.index, 0);
    }
}

TEST(FontFiles, RegisteredNamesDropRegularStyleWords)
{
    // Names are made lower case, as lookups expect. Book and Regular add nothing, Oblique turns
    // into italic, other words such as Condensed stay in their place, and an empty style leaves no
    // blank at the end.
    EXPECT_EQ(RegisteredFontName("DejaVu Sans", "Book"), "dejavu sans");
    EXPECT_EQ(RegisteredFontName("Liberation Sans", "Regular"), "liberation sans");
    EXPECT_EQ(RegisteredFontName("DejaVu Sans", "Bold Oblique"), "dejavu sans bold italic");
    EXPECT_EQ(RegisteredFontName("DejaVu Sans", "Condensed Bold"), "dejavu sans condensed bold");
    EXPECT_EQ(RegisteredFontName("Arial Black", ""), "arial black");
}

TEST(FontFiles, FirstFontFileTakesPathsAndInstalledFileNames)
{
    FakeFonts f;
    f.Add("dejavu sans", "DejaVuSans.ttf");
    std::string absolute = (f.folder.Path() / "DejaVuSans.ttf").string();
    // Candidates are tried in order and the first that is there wins. A bare file name is looked
    // up among the registered files, so segoeui.ttf is passed over here and the answer is the full
    // path of the second.
    EXPECT_EQ(FirstFontFileIn(f.fonts, { "segoeui.ttf", "DejaVuSans.ttf" }), absolute);
    EXPECT_EQ(FirstFontFileIn(f.fonts, { "/no/such/font.ttf", absolute }), absolute);
    EXPECT_EQ(FirstFontFileIn(f.fonts, { "tahoma.ttf" }), "");
    EXPECT_EQ(FirstFontFileIn(f.fonts, {}), "");
}

// The families reports name most, on this computer: every style resolves to the face that
// fontconfig itself chooses for that family (its metric aliases), and is exact.
TEST(FontFiles, InstalledStandInsAgreeWithFontconfig)
{
    const char* families[] = { "Arial", "Times New Roman", "Courier New", "Calibri", "Cambria",
        "Comic Sans MS", "Verdana", "Georgia" };
    for (const char* family : families) {
        for (int style = 0; style < 4; ++style) {
            // The two low bits of style give the four combinations: 0 is regular, 1 bold, 2 italic
            // and 3 both, which for Arial makes the pattern "Arial:bold:italic".
            bool bold = style & 1, italic = style & 2;
            std::string pattern = std::string(family) + (bold ? ":bold" : "") + (italic ? ":italic" : "");
            SCOPED_TRACE(pattern);
            // The format prints the path alone, with no line end after it, so the output can be
            // compared as a whole.
            auto oracle = RunTool({ "fc-match", "-f", "%{file}", pattern });
            ASSERT_EQ(oracle.exitCode, 0) << oracle.output;
            FontFile found = FindFontFile(family, bold, italic);
            EXPECT_EQ(found.path, oracle.output);
            EXPECT_TRUE(found.exact);
        }
    }
}

TEST(FontFiles, InstalledTableNamesTheExpectedFiles)
{
    struct Case {
        const char* family;
        bool bold, italic;
        const char* file;
    };
    const Case cases[] = {
        { "Arial", false, false, "LiberationSans-Regular.ttf" },
        { "Times New Roman", true, true, "LiberationSerif-BoldItalic.ttf" },
        { "Courier New", false, true, "LiberationMono-Italic.ttf" },
        { "Calibri", true, false, "Carlito-Bold.ttf" },
        { "Cambria", false, false, "Caladea-Regular.ttf" },
        { "Comic Sans MS", false, false, "ComicNeue-Regular.otf" },
        { "Tahoma", false, true, "DejaVuSans.ttf" },
        { "Segoe UI", true, false, "DejaVuSans-Bold.ttf" },
        { "Lucida Handwriting", true, true, "DejaVuSans.ttf" },
        { "Liberation Sans", true, false, "LiberationSans-Bold.ttf" }, // an installed family as it is
        { "DejaVu Sans", false, false, "DejaVuSans.ttf" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        // Only the file name is compared, since the folder that fonts are installed in differs
        // between systems.
        EXPECT_EQ(FileName(FindFontFile(c.family, c.bold, c.italic).path), c.file);
    }
    EXPECT_EQ(FileName(UiFontFile(false)), "DejaVuSans.ttf");
    EXPECT_EQ(FileName(UiFontFile(true)), "DejaVuSans-Bold.ttf");
    EXPECT_EQ(FileName(CodeFontFile()), "DejaVuSansMono.ttf");
    // An empty family finds nothing; it isn't answered with a default font.
    EXPECT_TRUE(FindFontFile("", false, false).path.empty());
}
