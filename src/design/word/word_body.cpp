// The Word reader's body walk: blocks (paragraphs and tables) in document order, each
// paragraph's runs with their text, tabs and breaks, merge fields and page and date fields
// turned into the program's markup, typed «...» placeholders, pictures (drawings and VML
// shapes) and the paragraphs of text boxes, which follow the paragraph they are anchored in.
//
//   ReadBlocks
//   |  "p"   -> ReadParagraph -> ReadRuns -> ReadContent (for each child; recursive)
//   |                                        |  "r"        the run's children, fields -> AddField
//   |                                        |  "fldSimple" -> AddField
//   |                                        |  drawings, VML shapes -> text boxes -> ReadBlocks
//   |                                        \  wrappers   walked with ReadRuns
//   |  "tbl" -> ReadTable (word_tables.cpp)
//   \  "sdt", "customXml" -> their content, ReadBlocks
//
// The recursion follows the elements; Open and ReadHeaderFooter refuse parts that nest deeper
// than kMaxElementDepth before any of this runs.

#include "design/word/word_reader.h"

#include "design/word/word_reader_internal.h"
#include "foundation/text.h"

namespace qm::wordlayout {

using detail::Attribute;
using detail::FirstChild;
using detail::HasAttribute;

namespace {

constexpr std::string_view kOpenMark = "\xC2\xAB";  // «
constexpr std::string_view kCloseMark = "\xC2\xBB"; // »

struct MarkupRow {
    std::string_view words;
    std::string_view markup;
};

constexpr MarkupRow kMarkupRows[] = {
    {"forename firstname first givenname preferredname preferredforename pupilforename childforename legalforename christianname", "[forename]"},
    {"knownas", "[knownas]"},
    {"surname lastname last familyname pupilsurname childsurname legalsurname", "[surname]"},
    {"name fullname pupilname studentname childname pupil student child pupilfullname childsname pupilsname", "[forename] [surname]"},
    {"class form classname formname tutorgroup reggroup registrationgroup group", "[class]"},
    {"year yeargroup ncyear yr", "[year]"},
    {"teacher classteacher teachername classteachername teachers", "[teacher]"},
    {"head headteacher headteachername principal headname", "[headteacher]"},
    {"deputy deputyhead deputyheadteacher", "[deputy]"},
    {"school schoolname", "[school]"},
    {"date today reportdate datetoday", "[date]"},
    {"dob dateofbirth birthday birthdate", "[dob]"},
    {"age", "[age]"},
    {"upn", "[upn]"},
    {"report reportname term reportperiod", "[report]"},
    {"attendance attendancepercent attendancepercentage attendance%", "[attended%]"},
    {"attended sessionsattended daysattended present", "[attended]"},
    {"possible possiblesessions sessions totalsessions", "[total]"},
    {"absences absent sessionsabsent", "[absences]"},
    {"authorised authorisedabsences authorisedabsence", "[authorised]"},
    {"unauthorised unauthorisedabsences unauthorisedabsence", "[unauthorised]"},
    {"late lates latemarks", "[late]"},
};

constexpr std::string_view kPronounKeys[] = {
    "he/she", "she/he", "him/her", "his/her", "her/his", "himself/herself", "they", "their", "them",
};

bool HasWord(std::string_view words, std::string_view word)
{
    size_t start = 0;
    while (start <= words.size()) {
        size_t end = words.find(' ', start);
        if (end == std::string_view::npos)
            end = words.size();
        if (words.substr(start, end - start) == word)
            return true;
        start = end + 1;
    }
    return false;
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool StartsWithUpper(std::string_view text)
{
    return !text.empty() && text.front() >= 'A' && text.front() <= 'Z';
}

// The merge field's name in an instruction already trimmed: without "MERGEFIELD", before the
// first switch, and without the double quotes around it.
std::string MergeFieldName(std::string_view instruction)
{
    std::string name = TrimSpaces(instruction.size() > 10 ? instruction.substr(10) : std::string_view());
    size_t switchStart = name.find(" \\");
    if (switchStart != std::string::npos)
        name.resize(switchStart);
    if (name.size() > 1 && name.front() == '"')
        name = name.substr(1, name.size() - 2);
    return name;
}

// Typed placeholders of one kind in the text: known names become markup, names of the report
// text go, others stay. One pass that writes a new text, so that many placeholders in a long
// paragraph cost no more than reading it.
void ReplacePlaceholders(Paragraph& paragraph, std::string_view open, std::string_view close, bool listUnknown,
                         std::set<std::string>& unknownFields)
{
    const std::string& text = paragraph.text;
    std::string result;
    size_t position = 0;
    while (true) {
        size_t start = text.find(open, position);
        if (start == std::string::npos)
            break;
        size_t end = text.find(close, start + open.size());
        if (end == std::string::npos)
            break;
        std::string name = text.substr(start + open.size(), end - start - open.size());
        size_t after = end + close.size();
        std::string markup = FieldMarkup(name);
        if (!markup.empty()) {
            result.append(text, position, start - position);
            result += markup;
            paragraph.fields.push_back(std::move(name));
        } else if (std::string key = FieldKey(name); Contains(key, "comment") || Contains(key, "report")) {
            result.append(text, position, start - position);
            paragraph.reportField = true;
        } else {
            result.append(text, position, after - position);
            if (listUnknown)
                unknownFields.insert(std::move(name));
        }
        position = after;
    }
    result.append(text, position);
    paragraph.text = std::move(result);
}

// The literal text without any «...» span; an unmatched « takes the rest, a stray » goes.
std::string WithoutPlaceholders(std::string_view text)
{
    std::string result;
    auto appendPiece = [&](std::string_view piece) {
        size_t from = 0;
        for (size_t at; (at = piece.find(kCloseMark, from)) != std::string_view::npos; from = at + kCloseMark.size())
            result.append(piece.substr(from, at - from));
        result.append(piece.substr(from));
    };
    size_t position = 0;
    while (position < text.size()) {
        size_t start = text.find(kOpenMark, position);
        if (start == std::string_view::npos) {
            appendPiece(text.substr(position));
            break;
        }
        appendPiece(text.substr(position, start - position));
        size_t end = text.find(kCloseMark, start + kOpenMark.size());
        if (end == std::string_view::npos)
            break;
        position = end + kCloseMark.size();
    }
    return result;
}

}

std::string FieldKey(std::string_view name)
{
    std::string key;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            key += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '%' || c == '/')
            key += c;
    }
    return key;
}

std::string FieldMarkup(std::string_view name)
{
    std::string key = FieldKey(name);
    if (key.empty())
        return {};
    for (std::string_view pronoun : kPronounKeys)
        if (key == pronoun)
            return "[" + TrimSpaces(name) + "]";
    std::string trimmed = TrimSpaces(name);
    if (key == "heorshe")
        return StartsWithUpper(trimmed) ? "[He/She]" : "[he/she]";
    if (key == "hisorher")
        return StartsWithUpper(trimmed) ? "[His/Her]" : "[his/her]";
    for (const MarkupRow& row : kMarkupRows)
        if (HasWord(row.words, key))
            return std::string(row.markup);
    return {};
}

int CssLength(std::string_view style, std::string_view key)
{
    size_t at = style.find(key);
    if (at == std::string_view::npos)
        return 0;
    const std::string_view rest = style.substr(at + key.size());
    size_t numberLength = 0;
    const double value = ReadNumber(rest, &numberLength);
    const std::string_view unit = rest.substr(numberLength).substr(0, 2);
    double length;
    if (unit == "in")
        length = value * 254.0;
    else if (unit == "cm")
        length = value * 100.0;
    else if (unit == "mm")
        length = value * 10.0;
    else if (unit == "px")
        length = value * 254.0 / 96.0;
    else
        length = value * 254.0 / 72.0;
    return RoundLength(length);
}

void Reader::ReadBlocks(const qm::xml::Node& element, std::vector<Block>& out)
{
    for (const auto& child : element.children) {
        if (child.name == "p") {
            ReadParagraph(child, out);
        } else if (child.name == "tbl") {
            Block block;
            block.isTable = true;
            static_cast<Table&>(block) = ReadTable(child);
            out.push_back(std::move(block));
        } else if (child.name == "sdt" || child.name == "customXml") {
            if (child.name == "sdt")
                hasContentControls = true;
            const qm::xml::Node* content = FirstChild(child, "sdtContent");
            ReadBlocks(content ? *content : child, out);
        }
        // Anything else (section properties, bookmarks between paragraphs) holds no content.
    }
}

void Reader::ReadParagraph(const qm::xml::Node& p, std::vector<Block>& out)
{
    // 1, 2. The paragraph's properties over its style
    Paragraph paragraph;
    paragraph.spaceAfter = defaultSpaceAfter;
    ParagraphWalk walk;
    const qm::xml::Node* properties = FirstChild(p, "pPr");
    if (!properties) {
        // NOTE: without properties the paragraph stays left-aligned whatever "Normal" says.
        walk.style = ResolveStyle("Normal");
    } else {
        const qm::xml::Node* styleElement = FirstChild(*properties, "pStyle");
        walk.style = ResolveStyle(styleElement ? std::string(Attribute(*styleElement, "val")) : std::string("Normal"));
        if (walk.style.align >= 0)
            paragraph.align = walk.style.align;
        for (const auto& child : properties->children) {
            if (child.name == "jc") {
                std::string_view value = Attribute(child, "val");
                paragraph.align = value == "center" ? 1 : (value == "right" || value == "end") ? 2 : 0;
            } else if (child.name == "ind") {
                paragraph.indent = TwipsToLength(Attribute(child, HasAttribute(child, "left") ? "left" : "start"));
            } else if (child.name == "spacing") {
                if (HasAttribute(child, "before"))
                    paragraph.spaceBefore = TwipsToLength(Attribute(child, "before"));
                if (HasAttribute(child, "after"))
                    paragraph.spaceAfter = TwipsToLength(Attribute(child, "after"));
            } else if (child.name == "pBdr") {
                paragraph.border = true;
            } else if (child.name == "pageBreakBefore") {
                if (!detail::IsOffValue(Attribute(child, "val")))
                    paragraph.breakBefore = true;
            } else if (child.name == "sectPr") {
                const qm::xml::Node* type = FirstChild(child, "type");
                if (!type || Attribute(*type, "val") != "continuous")
                    paragraph.pageBreak = true;
            }
        }
    }

    // 3, 4. The runs
    paragraph.heading = walk.style.heading;
    walk.defaultBold = walk.style.bold == 1;
    walk.defaultSize = walk.style.size > 0 ? walk.style.size : bodySize;
    ReadRuns(p, paragraph, walk);

    // 5. Bold and size from the runs with visible text
    paragraph.bold = walk.hasVisibleText && walk.allBold;
    paragraph.size = walk.largestSize > 0 ? walk.largestSize : walk.style.size > 0 ? walk.style.size : bodySize;

    // 6, 7. Typed placeholders, then the literal text without them
    ReplacePlaceholders(paragraph, kOpenMark, kCloseMark, false, unknownFields);
    ReplacePlaceholders(paragraph, "<<", ">>", true, unknownFields);
    paragraph.plainText = WithoutPlaceholders(paragraph.plainText);

    // 8. The first heading with text gives the headings' font
    if (paragraph.heading && headingSize == 0 && !TrimSpaces(paragraph.plainText).empty()) {
        headingSize = paragraph.size;
        headingFont = walk.style.font;
    }

    // 9. The paragraph, then what its text boxes hold
    Block block;
    block.paragraph = std::move(paragraph);
    out.push_back(std::move(block));
    for (auto& boxParagraph : walk.textBoxParagraphs) {
        Block boxBlock;
        boxBlock.paragraph = std::move(boxParagraph);
        out.push_back(std::move(boxBlock));
    }
}

void Reader::ReadRuns(const qm::xml::Node& element, Paragraph& paragraph, ParagraphWalk& walk)
{
    for (const auto& child : element.children)
        ReadContent(child, paragraph, walk);
}

namespace {

// The text boxes found in a drawing or shape: their paragraphs, tables left out.
void TakeTextBoxParagraphs(std::vector<Block>& boxBlocks, ParagraphWalk& walk)
{
    for (auto& block : boxBlocks)
        if (!block.isTable)
            walk.textBoxParagraphs.push_back(std::move(block.paragraph));
}

}

void Reader::ReadContent(const qm::xml::Node& node, Paragraph& paragraph, ParagraphWalk& walk)
{
    const std::string& name = node.name;

    // Deleted text of tracked changes, and what holds no content
    if (name == "del" || name == "pPr" || name == "proofErr" || name == "bookmarkStart" || name == "bookmarkEnd"
        || name == "imagedata")
        return;

    // Alternatives: the first Choice, else the first Fallback, never both
    if (name == "AlternateContent") {
        const qm::xml::Node* chosen = FirstChild(node, "Choice");
        if (!chosen)
            chosen = FirstChild(node, "Fallback");
        if (chosen)
            ReadRuns(*chosen, paragraph, walk);
        return;
    }

    // Simple fields
    if (name == "fldSimple") {
        // Any other simple field keeps the text it shows (a date keeps its date).
        if (!AddField(Attribute(node, "instr"), false, paragraph, walk))
            ReadRuns(node, paragraph, walk);
        return;
    }

    // Runs
    if (name == "r") {
        bool bold = walk.defaultBold;
        float size = walk.defaultSize;
        if (const qm::xml::Node* properties = FirstChild(node, "rPr")) {
            if (const qm::xml::Node* b = FirstChild(*properties, "b"))
                bold = !detail::IsOffValue(Attribute(*b, "val"));
            if (const qm::xml::Node* sz = FirstChild(*properties, "sz"))
                size = static_cast<float>(ReadNumber(Attribute(*sz, "val")) * 0.5);
        }
        for (const auto& child : node.children) {
            const std::string& part = child.name;
            if (part == "fldChar") {
                std::string_view type = Attribute(child, "fldCharType");
                if (type == "begin") {
                    // Fields don't nest: an inner field loses the outer one's instruction.
                    walk.fieldState = ParagraphWalk::FieldState::Collecting;
                    walk.instruction.clear();
                } else if (type == "separate") {
                    walk.fieldState = ParagraphWalk::FieldState::ShowingResult;
                } else if (type == "end") {
                    // Any other field leaves nothing.
                    AddField(walk.instruction, true, paragraph, walk);
                    walk.fieldState = ParagraphWalk::FieldState::None;
                    walk.instruction.clear();
                }
                continue;
            }
            if (part == "instrText") {
                walk.instruction += child.text;
                continue;
            }
            // What a field shows in the document is left out: the field itself stands for it.
            if (walk.fieldState == ParagraphWalk::FieldState::ShowingResult)
                continue;
            if (part == "t") {
                paragraph.text += child.text;
                paragraph.plainText += child.text;
                if (!TrimSpaces(child.text).empty()) {
                    walk.hasVisibleText = true;
                    if (!bold)
                        walk.allBold = false;
                    if (size > walk.largestSize)
                        walk.largestSize = size;
                }
            } else if (part == "tab" || part == "ptab") {
                paragraph.text += "    ";
                paragraph.plainText += ' ';
            } else if (part == "br" || part == "cr") {
                if (Attribute(child, "type") == "page")
                    paragraph.pageBreak = true;
                else
                    paragraph.text += '\n';
            } else if (part == "noBreakHyphen") {
                paragraph.text += '-';
            } else if (part == "drawing" || part == "pict" || part == "object" || part == "AlternateContent") {
                ReadContent(child, paragraph, walk);
            }
            // Anything else (run properties, symbols, soft hyphens, note references) is ignored.
        }
        return;
    }

    // Drawings and VML shapes: a picture, and perhaps a text box
    bool drawing = name == "inline" || name == "anchor";
    bool shape = name == "shape" || name == "rect" || name == "roundrect";
    if (drawing || shape) {
        Picture picture;
        if (drawing) {
            picture.floating = name == "anchor";
            if (const qm::xml::Node* extent = FirstChild(node, "extent")) {
                picture.width = EmuToLength(Attribute(*extent, "cx"));
                picture.height = EmuToLength(Attribute(*extent, "cy"));
            }
            if (const qm::xml::Node* blip = detail::ChildOrDescendant(node, "blip"))
                picture.id = std::string(Attribute(*blip, "embed"));
        } else {
            std::string_view style = Attribute(node, "style");
            picture.width = CssLength(style, "width:");
            picture.height = CssLength(style, "height:");
            if (const qm::xml::Node* image = detail::ChildOrDescendant(node, "imagedata"))
                picture.id = std::string(Attribute(*image, "id"));
            picture.floating = Contains(style, "position:absolute");
        }
        if (!picture.id.empty() && picture.width > 0 && picture.height > 0) {
            if (picture.floating)
                hasFloating = true;
            paragraph.pictures.push_back(std::move(picture));
        }
        if (const qm::xml::Node* box = detail::ChildOrDescendant(node, "txbxContent")) {
            hasTextBoxes = true;
            std::vector<Block> boxBlocks;
            ReadBlocks(*box, boxBlocks);
            TakeTextBoxParagraphs(boxBlocks, walk);
        }
        return;
    }

    // Content controls, then every other wrapper: hyperlinks, inserted text, smart tags,
    // drawing and object wrappers all give their runs.
    if (name == "sdt")
        hasContentControls = true;
    ReadRuns(node, paragraph, walk);
}

bool Reader::AddField(std::string_view rawInstruction, bool dateMarkup, Paragraph& paragraph, ParagraphWalk& walk)
{
    const std::string instruction = TrimSpaces(rawInstruction);
    const std::string lower = ToLower(instruction);
    if (lower.starts_with("mergefield"))
        AddMergeField(MergeFieldName(instruction), paragraph, walk);
    else if (lower.starts_with("page"))
        paragraph.text += "[pageno]";
    else if (dateMarkup && lower.starts_with("date"))
        paragraph.text += "[date]";
    else
        return false;
    return true;
}

void Reader::AddMergeField(const std::string& rawName, Paragraph& paragraph, ParagraphWalk& walk)
{
    std::string name = TrimSpaces(rawName);
    paragraph.fields.push_back(name);
    std::string markup = FieldMarkup(name);
    if (!markup.empty()) {
        // Counts as visible without touching bold or size: a paragraph of a lone field is bold.
        paragraph.text += markup;
        walk.hasVisibleText = true;
        return;
    }
    std::string key = FieldKey(name);
    for (std::string_view report : {"comment", "report", "target", "nextstep", "progress"}) {
        if (Contains(key, report)) {
            paragraph.reportField = true;
            return;
        }
    }
    unknownFields.insert(name);
    paragraph.text += std::string(kOpenMark) + name + std::string(kCloseMark);
    walk.hasVisibleText = true;
}

}
