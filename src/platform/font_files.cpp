#include "platform/font_files.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

// How a family is found:
//
//   FindFontFile(family, bold, italic)
//   | RegisteredFonts()            fontconfig's faces, listed once (TrueType and OpenType only)
//   | FindFontFileIn()
//   |   score every face whose name is the family or starts with it and a blank
//   |   (3 the asked-for style, 2 the regular face, 1 another style or a wider family)
//   |   else the fallback table: the stand-in face of the asked-for style, then its regular one
//
// Names are compared in ASCII lower case. A face is only taken when its file still exists.

namespace qm::platform {

namespace {

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

bool PathExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool IsRegularStyleWord(std::string_view word)
{
    return word == "regular" || word == "book" || word == "normal" || word == "roman";
}

// The file and face index of `face` when it is one the UI library and the page renderer can
// read: TrueType or CFF outlines. Bitmap and Type 1 faces are left out, and so are variable
// fonts and their named instances, whose instances they can't pick.
bool ReadableOutlineFace(FcPattern* face, const char*& file, int& index)
{
    FcChar8* path = nullptr;
    if (FcPatternGetString(face, FC_FILE, 0, &path) != FcResultMatch || !path)
        return false;
    FcChar8* format = nullptr;
    if (FcPatternGetString(face, FC_FONTFORMAT, 0, &format) != FcResultMatch || !format)
        return false;
    std::string_view formatText(reinterpret_cast<const char*>(format));
    if (formatText != "TrueType" && formatText != "CFF")
        return false;
    FcBool outline = FcFalse;
    if (FcPatternGetBool(face, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline)
        return false;
    FcBool variable = FcFalse;
    if (FcPatternGetBool(face, FC_VARIABLE, 0, &variable) == FcResultMatch && variable)
        return false;
    index = 0;
    FcPatternGetInteger(face, FC_INDEX, 0, &index);
    if (index < 0 || index >= 0x10000)
        return false;
    file = reinterpret_cast<const char*>(path);
    return true;
}

std::vector<RegisteredFont> ListInstalledFonts()
{
    std::vector<RegisteredFont> fonts;
    // A configuration of our own, used once and released: nothing of fontconfig stays behind.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return fonts;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_FONTFORMAT,
        FC_OUTLINE, FC_VARIABLE, nullptr);
    FcFontSet* set = (pattern && objects) ? FcFontList(config, pattern, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* face = set->fonts[i];
        const char* file = nullptr;
        int index = 0;
        if (!ReadableOutlineFace(face, file, index))
            continue;

        // fontconfig gives a face several family names (a wide family and a narrow one, or
        // names in other languages), each paired with the style at the same position.
        FcChar8* firstStyle = nullptr;
        FcPatternGetString(face, FC_STYLE, 0, &firstStyle);
        FcChar8* family = nullptr;
        for (int f = 0; FcPatternGetString(face, FC_FAMILY, f, &family) == FcResultMatch; ++f) {
            FcChar8* style = nullptr;
            if (FcPatternGetString(face, FC_STYLE, f, &style) != FcResultMatch)
                style = firstStyle;
            RegisteredFont font;
            font.name = RegisteredFontName(reinterpret_cast<const char*>(family),
                style ? reinterpret_cast<const char*>(style) : "");
            font.path = file;
            font.index = index;
            fonts.push_back(std::move(font));
        }
    }
    if (set)
        FcFontSetDestroy(set);
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    FcConfigDestroy(config);

    // fontconfig lists in no promised order; by path the first match is the same every run.
    std::sort(fonts.begin(), fonts.end(), [](const RegisteredFont& a, const RegisteredFont& b) {
        return std::tie(a.path, a.index, a.name) < std::tie(b.path, b.index, b.name);
    });
    fonts.erase(std::unique(fonts.begin(), fonts.end(), [](const RegisteredFont& a, const RegisteredFont& b) {
        return a.path == b.path && a.index == b.index && a.name == b.name;
    }), fonts.end());
    return fonts;
}

// A face that fallback characters may come from, with its own copy of its character set (the
// one fontconfig gives may live in its cache, which goes with the configuration).
struct FallbackFace {
    std::string path;
    int index = 0;
    FcCharSet* characters = nullptr;
};

std::vector<FallbackFace> ListFallbackFaces()
{
    std::vector<FallbackFace> faces;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return faces;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcFontSet* sorted = nullptr;
    if (pattern) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    }
    for (int i = 0; sorted && i < sorted->nfont; ++i) {
        FcPattern* face = sorted->fonts[i];
        const char* file = nullptr;
        int index = 0;
        FcCharSet* characters = nullptr;
        if (!ReadableOutlineFace(face, file, index)
            || FcPatternGetCharSet(face, FC_CHARSET, 0, &characters) != FcResultMatch || !characters)
            continue;
        FallbackFace entry;
        entry.path = file;
        entry.index = index;
        entry.characters = FcCharSetCreate();
        if (!entry.characters)
            continue;
        FcCharSetMerge(entry.characters, characters, nullptr);
        faces.push_back(std::move(entry));
    }
    if (sorted)
        FcFontSetDestroy(sorted);
    if (pattern)
        FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return faces;
}

// The files of the user interface's faces, first choice first.
const std::vector<std::string> kUiRegularFiles = { "DejaVuSans.ttf", "LiberationSans-Regular.ttf" };
const std::vector<std::string> kUiBoldFiles = { "DejaVuSans-Bold.ttf", "LiberationSans-Bold.ttf" };
const std::vector<std::string> kCodeFiles = { "DejaVuSansMono.ttf", "LiberationMono-Regular.ttf" };

}

std::string RegisteredFontName(std::string_view family, std::string_view style)
{
    std::string name = LowerAscii(family);
    std::string lowerStyle = LowerAscii(style);
    std::string_view rest(lowerStyle);
    while (!rest.empty()) {
        size_t blank = rest.find(' ');
        std::string_view word = rest.substr(0, blank);
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        if (word.empty() || IsRegularStyleWord(word))
            continue;
        name += ' ';
        name += word == "oblique" ? std::string_view("italic") : word;
    }
    return name;
}

const std::vector<RegisteredFont>& RegisteredFonts()
{
    static const std::vector<RegisteredFont> fonts = ListInstalledFonts();
    return fonts;
}

const std::vector<FontFallback>& FontFallbacks()
{
    // The families Windows documents use most, each with installed faces of the same metrics
    // where one exists (so a report breaks its lines where it did when it was written), else
    // DejaVu.
    static const std::vector<FontFallback> table = {
        { "arial", "liberation sans", "liberation sans bold", "liberation sans italic", "liberation sans bold italic" },
        { "courier new", "liberation mono", "liberation mono bold", "liberation mono italic", "liberation mono bold italic" },
        { "times new roman", "liberation serif", "liberation serif bold", "liberation serif italic", "liberation serif bold italic" },
        { "comic sans ms", "comic neue", "comic neue bold", "comic neue italic", "comic neue bold italic" },
        { "verdana", "dejavu sans", "dejavu sans bold", "dejavu sans italic", "dejavu sans bold italic" },
        { "georgia", "dejavu serif", "dejavu serif bold", "dejavu serif italic", "dejavu serif bold italic" },
        { "tahoma", "dejavu sans", "dejavu sans bold", "dejavu sans", "dejavu sans bold" },
        { "calibri", "carlito", "carlito bold", "carlito italic", "carlito bold italic" },
        { "cambria", "caladea", "caladea bold", "caladea italic", "caladea bold italic" },
        { "segoe ui", "dejavu sans", "dejavu sans bold", "dejavu sans italic", "dejavu sans bold italic" },
        { "lucida handwriting", "dejavu sans", "dejavu sans", "dejavu sans", "dejavu sans" },
    };
    return table;
}

std::string FirstFontFileIn(const std::vector<RegisteredFont>& fonts, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        if (name[0] == '/') {
            if (PathExists(name))
                return name;
            continue;
        }
        for (const RegisteredFont& font : fonts) {
            std::string_view path(font.path);
            size_t slash = path.rfind('/');
            std::string_view fileName = slash == std::string_view::npos ? path : path.substr(slash + 1);
            if (fileName == name && PathExists(font.path))
                return font.path;
        }
    }
    return {};
}

std::string FirstFontFile(const std::vector<std::string>& names)
{
    return FirstFontFileIn(RegisteredFonts(), names);
}

FontFile FindFallbackFontFile(uint32_t codePoint)
{
    // Kept for the run: the sets are read by every thread that renders pages, never changed,
    // and released at exit.
    struct Faces {
        std::vector<FallbackFace> list = ListFallbackFaces();
        ~Faces()
        {
            for (FallbackFace& face : list)
                FcCharSetDestroy(face.characters);
        }
    };
    static const Faces faces;
    FontFile result;
    for (const FallbackFace& face : faces.list) {
        if (FcCharSetHasChar(face.characters, codePoint) && PathExists(face.path)) {
            result.path = face.path;
            result.index = face.index;
            result.exact = true;
            break;
        }
    }
    return result;
}

std::string UiFontFile(bool bold)
{
    if (bold) {
        std::string path = FirstFontFile(kUiBoldFiles);
        if (!path.empty())
            return path;
    }
    return FirstFontFile(kUiRegularFiles);
}

std::string CodeFontFile()
{
    return FirstFontFile(kCodeFiles);
}

FontFile FindFontFileIn(const std::vector<RegisteredFont>& fonts, std::string_view family, bool bold, bool italic)
{
    FontFile result;
    std::string key = LowerAscii(family);
    if (key.empty())
        return result;
    std::string target = key + (bold && italic ? " bold italic" : bold ? " bold" : italic ? " italic" : "");
    std::string regularName = key + " regular";

    const RegisteredFont* best = nullptr;
    int bestScore = 0;
    for (const RegisteredFont& font : fonts) {
        // Only the family itself or a wider one ("arial black" for "arial"), never "arialx".
        if (font.name.compare(0, key.size(), key) != 0)
            continue;
        if (font.name.size() > key.size() && font.name[key.size()] != ' ')
            continue;
        int score = font.name == target ? 3 : (font.name == key || font.name == regularName) ? 2 : 1;
        if (score <= bestScore)
            continue;
        if (!PathExists(font.path))
            continue;
        best = &font;
        bestScore = score;
    }
    if (best) {
        result.path = best->path;
        result.index = best->index;
        result.exact = bestScore == 3 || (bestScore == 2 && !bold && !italic);
        return result;
    }

    // Not installed: the stand-in of the fallback table, looked up among the installed faces by
    // its exact name.
    auto findExact = [&](std::string_view name) -> const RegisteredFont* {
        for (const RegisteredFont& font : fonts)
            if (font.name == name && PathExists(font.path))
                return &font;
        return nullptr;
    };
    for (const FontFallback& row : FontFallbacks()) {
        if (key != row.family)
            continue;
        std::string_view styled = bold && italic ? row.boldItalic : bold ? row.bold : italic ? row.italic : row.regular;
        if (const RegisteredFont* font = findExact(styled)) {
            result.path = font->path;
            result.index = font->index;
            // A row may stand its regular face in for bold: that face isn't bold, and is
            // thickened when drawn.
            result.exact = !(bold && styled == row.regular);
        } else if (const RegisteredFont* font = findExact(row.regular)) {
            result.path = font->path;
            result.index = font->index;
            result.exact = false;
        }
        break;
    }
    return result;
}

FontFile FindFontFile(std::string_view family, bool bold, bool italic)
{
    if (family.empty())
        return {};
    return FindFontFileIn(RegisteredFonts(), family, bold, italic);
}

}
