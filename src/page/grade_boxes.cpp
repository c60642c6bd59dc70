// Grades on the page: a grades box, one boxed value per grade with its name in rows or along
// lines, whose value boxes are the places the teacher clicks to set a grade, and the one-line
// summary of a section's grades that a grades tag writes into a text.
#include "page/composer.h"
#include "page/grades.h"

#include "text/markup_context.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace qm::page {

// Distances of a grades box, in tenths of a millimetre.
static constexpr float kGradesPadding = 12;
static constexpr float kGradeRowGap = 16;
static constexpr float kGradeLabelGap = 30;
static constexpr float kAcrossLabelGap = 10;
static constexpr float kValueBoxInset = 4;
static constexpr std::uint32_t kGradeMarkColour = 0x404040;

static std::string_view TrimmedView(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

/// What the value boxes of one grades box share.
struct Composer::GradeWork {
    std::string values;     // the section's grade values
    MarkupContext context;  // the box's markup context
    PieceSink* sink = nullptr;
    Box* box = nullptr;
    float lineHeight = 0;   // H, of the value font
    FontChoice valueFont;
    std::uint32_t colour = 0;
    bool zones = false;     // value boxes are recorded as grade zones
};

std::string Composer::GradeLabel(int grade) const
{
    if (grade < 0 || grade >= static_cast<int>(style->grades.size()))
        return {};
    const std::string& name = style->grades[static_cast<size_t>(grade)].name;
    std::string_view trimmed = TrimmedView(name);
    if (trimmed.empty() || trimmed.front() == ';')
        return {};
    return name;
}

std::string Composer::SectionGrades(const Box& box) const
{
    if (!input->sections)
        return {};
    const std::vector<Section>& sections = *input->sections;
    if (box.section >= 0 && box.section < static_cast<int>(sections.size()))
        return sections[static_cast<size_t>(box.section)].grade;
    const Part* part = PartOf(box);
    if (!part)
        return {};
    // The first report or grid of the box's subject, numbered as sections are.
    int sectionNumber = 0;
    for (const Part& other : *input->parts) {
        if (other.kind != kReportPart && other.kind != kGridPart)
            continue;
        if (other.subject == part->subject) {
            if (sectionNumber < static_cast<int>(sections.size()))
                return sections[static_cast<size_t>(sectionNumber)].grade;
            return {};
        }
        ++sectionNumber;
    }
    return {};
}

std::string Composer::GradesSummary(std::string_view tag, std::string_view values) const
{
    std::string summary;
    for (size_t k = 0; k < style->grades.size(); ++k) {
        const Grade& grade = style->grades[k];
        if (!grade.on || TrimmedView(grade.values).empty())
            continue;
        const int field = static_cast<int>(k);
        std::string value = FieldAt(values, field + 1, ',');
        std::string fallback(TrimmedView(FieldAt(tag, field + 2, ',')));
        if (value.empty())
            value = fallback;
        if (value.empty() || fallback == "!")
            continue;
        std::string_view name = TrimmedView(grade.name);
        if (!name.empty() && name.front() != ';') {
            summary += grade.name;
            summary += ':';
        }
        if (size_t dollar = grade.values.find('$'); dollar != std::string::npos) {
            std::string text = grade.values;
            text.replace(dollar, 1, value);
            summary += text;
        } else {
            // A number past the choices names none: counted first, so a huge one costs nothing.
            std::int64_t n = ReadInt(value);
            std::int64_t choices = std::count(grade.values.begin(), grade.values.end(), ',') + 1;
            if (n >= 0 && n < choices)
                summary += markup::ExpandField(FieldAt(grade.values, static_cast<int>(n) + 1, ','), input->context, true);
        }
        summary += "   ";
    }
    return std::string(TrimmedView(summary));
}

void Composer::DrawGradeItem(const GradeWork& work, int grade, float x, float y, float width)
{
    const Grade& shown = style->grades[static_cast<size_t>(grade)];
    std::string text = markup::ExpandField(layout::ChoiceText(shown, CommaField(work.values, grade)), work.context, true);
    bool drawing = work.sink && work.sink->pieces;
    bool marks = drawing && switches->onScreen && !work.box->hidden;
    float height = work.lineHeight + 2 * kValueBoxInset;
    if (marks)
        work.sink->AddRectangle(x, y - kValueBoxInset, width, height, kGradeMarkColour, 2.0f, 255);
    if (drawing) {
        if (!text.empty())
            AddText(work.sink, x + kGradesPadding, y, work.valueFont, work.colour, std::move(text));
        else if (marks)
            AddText(work.sink, x + kGradesPadding, y, work.valueFont, kGradeMarkColour, "-");
    }
    if (work.zones)
        work.box->gradeZones.push_back({ x, work.box->y + y - kValueBoxInset, width, height, grade });
}

float Composer::LayOutGrades(Box& box, float left, float right, PieceSink* sink)
{
    const Part* part = PartOf(box);
    if (!part)
        return 0;
    const std::vector<int> shown = layout::ChoiceIndices(style->grades, part->text);

    GradeWork work;
    work.sink = sink;
    work.box = &box;
    work.zones = sink && (switches->onScreen || switches->keepPlaces) && !box.hidden;
    if (work.zones)
        box.gradeZones.clear();
    work.values = SectionGrades(box);
    work.context = box.section >= 0 && input->contextFor ? input->contextFor(box.section) : input->context;

    const FontSpec& spec = style->fonts[kGradesFont];
    work.valueFont.font = metrics->FindFont(spec.family, spec.bold, spec.italic);
    work.valueFont.scale = spec.size * 4;
    work.valueFont.deco = static_cast<std::uint8_t>((spec.underline ? 1 : 0) + (spec.strike ? 2 : 0));
    FontChoice labelFont = work.valueFont;
    labelFont.font = metrics->FindFont(spec.family, true, spec.italic);
    work.colour = ShownColour(spec.colour);
    const float lineHeight = work.lineHeight = LineHeightOf(work.valueFont);

    if (shown.empty()) {
        if (switches->onScreen)
            AddText(sink, left + kGradesPadding, kGradesPadding, work.valueFont, kGradeMarkColour,
                "No grades: the school's grades are set in School details.");
        return lineHeight + 2 * kGradesPadding;
    }

    // Every value box is as wide as the widest value any of the shown grades can take.
    float widest = TextWidth(work.valueFont, "Satisfactory");
    for (int k : shown) {
        const Grade& grade = style->grades[static_cast<size_t>(k)];
        std::string current = markup::ExpandField(layout::ChoiceText(grade, CommaField(work.values, k)), work.context, true);
        widest = std::max(widest, TextWidth(work.valueFont, current));
        for (const std::string& choice : layout::ChoiceList(grade))
            widest = std::max(widest, TextWidth(work.valueFont, markup::ExpandField(choice, work.context, true)));
    }
    const float valueWidth = widest + 2 * kGradesPadding;
    const float first = left + kGradesPadding;
    const float limit = right - kGradesPadding;
    float y = kGradesPadding;

    if (part->size != 1) {
        // One grade a row, the value boxes lined up after the widest label.
        float labels = 0;
        for (int k : shown)
            labels = std::max(labels, TextWidth(labelFont, GradeLabel(k)));
        float x = std::min(first + labels + kGradeLabelGap, std::max(limit - valueWidth, first));
        float width = std::min(valueWidth, limit - x);
        for (int k : shown) {
            std::string label = GradeLabel(k);
            if (!label.empty())
                AddText(sink, first, y, labelFont, work.colour, std::move(label));
            DrawGradeItem(work, k, x, y, width);
            y += lineHeight + kGradeRowGap;
        }
        return y;
    }

    // Across: label and value box after each other, along as many lines as they need.
    float x = first;
    bool lineStart = true;
    for (int k : shown) {
        std::string label = GradeLabel(k);
        float labelWidth = 0;
        if (!label.empty()) {
            label += ':';
            labelWidth = TextWidth(labelFont, label) + kAcrossLabelGap;
        }
        if (!lineStart && x + labelWidth + valueWidth > limit) {
            y += lineHeight + kGradeRowGap;
            x = first;
        }
        if (!label.empty())
            AddText(sink, x, y, labelFont, work.colour, std::move(label));
        DrawGradeItem(work, k, x + labelWidth, y, valueWidth);
        x += labelWidth + valueWidth + kGradeLabelGap;
        lineStart = false;
    }
    return kGradesPadding + y + lineHeight + 4;
}

}
