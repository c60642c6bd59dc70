// Whole reports laid out from texts a school, a downloaded layout or a teacher may write: a
// layout text read as the program reads layouts, the school's page-style keys, and the
// pupil's section texts with every kind of markup (pictures, signatures, raw blocks, small
// tables, right-to-left text, grid texts with size tags, custom-surface commands with huge
// numbers). Layout must end, and no text may make it produce pages or pieces out of all
// proportion to its own length: one item or tag may draw a grid or a frame of many rings,
// but never millions of pieces.
//
// The input: one byte of switches (bit 0 on screen, 1 automatic page breaks, 2 leave out empty
// subjects, 3 read-only, 4 side buttons, 5 keep places, 6 landscape, 7 veiled subjects), then
// texts separated by lines of "%%": the layout text, the style's key=value lines, and one text
// per section. A section text beginning with "@" has a first line of its other fields:
// "scaler|state|assessment|assessment text|grades". A text beginning with a line "!surface" or
// "!grid" is no section: the rest of it replaces the drawing commands of every custom surface
// or the definition of every grid of the layout, which the layout text keeps in base64, where
// few mutations of its bytes read as commands.
#include "page/layout_text.h"
#include "page/metrics.h"
#include "page/page_layout.h"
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

// Text measured with fixed figures, as the layout tests measure it: every byte half an em, a
// line 1.25 em with an ascent of 0.9 em, one font index per family and style. Pictures get a
// size made from their key (some none, some very large), as registered pictures may have.
class FuzzMetrics : public qm::page::Metrics {
public:
    int FindFont(std::string_view family, bool bold, bool italic) override
    {
        std::string key = std::string(family) + (bold ? "/b" : "/") + (italic ? "i" : "");
        for (size_t i = 0; i < fonts.size(); ++i) {
            if (fonts[i] == key)
                return static_cast<int>(i);
        }
        fonts.push_back(std::move(key));
        return static_cast<int>(fonts.size()) - 1;
    }
    float MeasureText(int, const char*, size_t length) override { return 0.5f * static_cast<float>(length); }
    float LineHeight(int) override { return 1.25f; }
    float Ascent(int) override { return 0.9f; }
    bool PictureSize(std::string_view key, float& width, float& height) override
    {
        std::uint32_t hash = 2166136261u;
        for (char c : key)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        if (hash % 4 == 0)
            return false;
        width = static_cast<float>(1 + hash % 20000);
        height = static_cast<float>(1 + (hash / 20000) % 12000);
        return true;
    }
    void PictureOffset(std::string_view key, float& x, float& y) override
    {
        x = static_cast<float>(key.size() % 7) - 3;
        y = static_cast<float>(key.size() % 5) - 2;
    }

    std::vector<std::string> fonts;
};

std::vector<std::string_view> SplitTexts(std::string_view text)
{
    std::vector<std::string_view> texts;
    static constexpr std::string_view separator = "\n%%\n";
    for (;;) {
        size_t at = text.find(separator);
        if (at == std::string_view::npos) {
            texts.push_back(text);
            return texts;
        }
        texts.push_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
}

std::string_view FieldOf(std::string_view line, int n)
{
    for (int i = 0; i < n; ++i) {
        size_t bar = line.find('|');
        if (bar == std::string_view::npos)
            return {};
        line.remove_prefix(bar + 1);
    }
    return line.substr(0, line.find('|'));
}

std::int32_t SmallInt(std::string_view text)
{
    std::int32_t value = 0;
    bool negative = !text.empty() && text.front() == '-';
    for (char c : text.substr(negative ? 1 : 0)) {
        if (c < '0' || c > '9' || value > 100000)
            break;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

qm::Section SectionFrom(std::string_view text)
{
    qm::Section section;
    if (!text.empty() && text.front() == '@') {
        size_t end = text.find('\n');
        std::string_view fields = text.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
        section.scaler = std::string(FieldOf(fields, 0));
        section.state = SmallInt(FieldOf(fields, 1));
        section.assessment = SmallInt(FieldOf(fields, 2));
        section.assessText = std::string(FieldOf(fields, 3));
        section.grade = std::string(FieldOf(fields, 4));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    section.text = std::string(text);
    return section;
}

bool Finite(float value)
{
    return std::isfinite(value);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t switches = data[0];
    const std::vector<std::string_view> texts =
        SplitTexts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    std::vector<qm::page::Part> parts = qm::layout::ParseParts(texts[0]);
    qm::page::Style style = qm::page::StyleFromKeys(texts.size() > 1 ? qm::ParseKeyValueMap(texts[1])
                                                                     : std::map<std::string, std::string>());
    style.grades = { { true, "Effort", "Poor,Fair,Good" }, { true, "Score", "$/10" }, { false, "Hidden", "A,B" },
        { true, ";Note", "x/y" } };
    std::vector<qm::Section> sections;
    for (size_t i = 2; i < texts.size() && sections.size() < 64; ++i) {
        static constexpr std::string_view surface = "!surface\n";
        static constexpr std::string_view grid = "!grid\n";
        if (texts[i].substr(0, surface.size()) == surface) {
            for (qm::page::Part& part : parts) {
                if (part.kind == qm::page::kCustomSurfacePart)
                    part.text = std::string(texts[i].substr(surface.size()));
            }
        } else if (texts[i].substr(0, grid.size()) == grid) {
            for (qm::page::Part& part : parts) {
                if (part.kind == qm::page::kGridPart)
                    part.grid = std::string(texts[i].substr(grid.size()));
            }
        } else {
            sections.push_back(SectionFrom(texts[i]));
        }
    }

    qm::Pupil pupil;
    pupil.forename = "Ann";
    pupil.surname = "Lee";
    pupil.gender = 1;
    pupil.dob = "2015-03-04";
    qm::page::SectionVisibility visibility;
    visibility.subjects = { 1, 2, 3 };
    visibility.rule = 2;

    qm::page::Input input;
    input.style = &style;
    input.parts = &parts;
    input.sections = &sections;
    input.context.pupil = &pupil;
    input.context.subject = "English";
    input.context.school = "Oakfield";
    input.context.head = "Mrs Head";
    input.context.teachers = { "Mr One", "Ms Two" };
    input.context.date = "2026-07-15";
    input.context.attendance[0] = 180;
    input.context.attendance[3] = 190;
    input.onScreen = (switches & 1) != 0;
    input.autoPageBreaks = (switches & 2) != 0;
    input.leaveOutEmpty = (switches & 4) != 0;
    input.readOnly = (switches & 8) != 0;
    input.aiAllowed = !input.readOnly;
    input.sideIcons = (switches & 16) != 0;
    input.attainment = ((switches >> 4) ^ switches) & 1;
    input.keepPlaces = (switches & 32) != 0;
    input.landscape = (switches & 64) != 0 ? 1 : 0;
    if (switches & 128) {
        input.visibility = &visibility;
        input.visibilityMode = input.onScreen ? 1 : 2;
    }
    input.placeholder = "demo";

    FuzzMetrics metrics;
    const qm::page::Document document = qm::page::LayOut(input, metrics);

    // A page takes at least a byte of the input, and a page's pieces stay within a generous
    // multiple of the input's length: every byte may be a word, an item a grid of 30 by 30
    // cells or a frame of many rings, but nothing draws without limit.
    const size_t mostPages = 16 + 4 * size;
    const size_t mostPieces = 20000 + 400 * size;
    Check(document.pages.size() <= mostPages);
    Check(document.boxes.size() <= 16 + 8 * size + 4 * document.pages.size());
    Check(Finite(document.width) && Finite(document.height));
    for (size_t p = 0; p < document.pages.size(); ++p) {
        const qm::page::Page& page = document.pages[p];
        Check(page.number == static_cast<std::int32_t>(p));
        Check(Finite(page.height) && page.height >= document.height);
        Check(page.pieces.size() <= mostPieces);
        for (const qm::page::Piece& piece : page.pieces) {
            Check(piece.box >= 0 && static_cast<size_t>(piece.box) < document.boxes.size());
            Check(document.boxes[static_cast<size_t>(piece.box)].page == static_cast<std::int32_t>(p));
            Check(Finite(piece.x) && Finite(piece.y) && Finite(piece.a) && Finite(piece.b) && Finite(piece.thickness));
            Check(piece.kind <= qm::page::kPicturePiece);
        }
        for (std::int32_t index : page.boxes)
            Check(index >= 0 && static_cast<size_t>(index) < document.boxes.size());
    }
    for (const qm::page::Box& box : document.boxes) {
        Check(Finite(box.y) && Finite(box.height));
        Check(box.spans.size() <= mostPieces);
        Check(box.gridCells.size() <= mostPieces);
        Check(box.places.size() <= mostPieces);
    }
    return 0;
}
