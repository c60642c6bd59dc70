// The Word reader's package side: opening the document, its relationships, its styles and how
// they inherit, the page set-up of the body's last section, and the header and footer parts.
// The body walk is in word_body.cpp, tables in word_tables.cpp.

#include "design/word/word_reader.h"

#include "design/word/word_reader_internal.h"
#include "foundation/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm::wordlayout {

using detail::Attribute;
using detail::FirstChild;
using detail::HasAttribute;

namespace {

constexpr std::string_view kDocumentEntry = "word/document.xml";

// Parses one part; false when it can't be read or nests deeper than the walk allows.
bool ParsePart(std::string_view bytes, qm::xml::Node& root, std::string* error)
{
    if (!qm::xml::Parse(bytes, root, error))
        return false;
    if (detail::ElementDepth(root) > kMaxElementDepth) {
        if (error)
            *error = "it's nested too deeply";
        return false;
    }
    return true;
}

// Appends a relationship id to a list of parts to read, once: reading a part again gives the
// same paragraphs, and the later reference is the one whose result is kept.
void AppendReference(std::vector<std::string>& ids, std::string id)
{
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    ids.push_back(std::move(id));
}

}

size_t detail::ElementDepth(const qm::xml::Node& root)
{
    // Walked with a list of its own so that the measuring itself can't run out of stack.
    size_t deepest = 0;
    std::vector<std::pair<const qm::xml::Node*, size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto& child : node->children)
            pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

Reader::Reader(const Package& package, ImportState& state)
    : package(package)
    , state(state)
{
}

std::optional<std::string_view> Reader::Entry(const std::string& name) const
{
    auto found = package.find(name);
    if (found == package.end())
        return std::nullopt;
    return std::string_view(found->second);
}

bool Reader::Open()
{
    // 1. The main document part
    auto document = Entry(std::string(kDocumentEntry));
    if (!document) {
        state.error = "It isn't a Word document (.docx): there's no word/document.xml in it.";
        return false;
    }

    // 2. Parsed, and no deeper than the walk may go
    qm::xml::Node root;
    std::string parseError;
    if (!ParsePart(*document, root, &parseError)) {
        state.error = "The Word document couldn't be read: " + parseError + ".";
        return false;
    }

    // 3. The body
    const qm::xml::Node* documentElement = FirstChild(root, "document");
    const qm::xml::Node* body = documentElement ? FirstChild(*documentElement, "body") : nullptr;
    if (!body) {
        state.error = "The Word document has no body.";
        return false;
    }

    // 4, 5. Relationships and styles
    ReadRelationships("word/_rels/document.xml.rels", relationships, "word/");
    ReadStyles();

    // 6. The properties of the document's last section
    if (const qm::xml::Node* section = FirstChild(*body, "sectPr")) {
        // 7. Page size
        if (const qm::xml::Node* size = FirstChild(*section, "pgSz")) {
            int width = TwipsToLength(Attribute(*size, "w"));
            int height = TwipsToLength(Attribute(*size, "h"));
            if (width > 0 && height > 0) {
                pageWidth = width;
                pageHeight = height;
            }
            state.landscape = Attribute(*size, "orient") == "landscape" || pageHeight < pageWidth;
        }

        // 8. Margins
        if (const qm::xml::Node* margins = FirstChild(*section, "pgMar")) {
            marginTop = std::abs(TwipsToLength(Attribute(*margins, "top")));
            marginBottom = std::abs(TwipsToLength(Attribute(*margins, "bottom")));
            marginLeft = TwipsToLength(Attribute(*margins, HasAttribute(*margins, "left") ? "left" : "start"));
            marginRight = TwipsToLength(Attribute(*margins, HasAttribute(*margins, "right") ? "right" : "end"));
            state.marginsKnown = true;
            state.marginTop = marginTop;
            state.marginBottom = marginBottom;
            state.marginLeft = marginLeft;
            state.marginRight = marginRight;
            state.headerDistance = TwipsToLength(Attribute(*margins, "header"));
            state.footerDistance = TwipsToLength(Attribute(*margins, "footer"));
        }

        // 9. Default header and footer references; first-page and even-page ones are ignored
        for (const auto& child : section->children) {
            bool header = child.name == "headerReference";
            if (!header && child.name != "footerReference")
                continue;
            std::string_view type = Attribute(child, "type");
            if (!type.empty() && type != "default")
                continue;
            AppendReference(header ? headerIds : footerIds, std::string(Attribute(child, "id")));
        }
    }

    // 10. The body's content
    ReadBlocks(*body, blocks);
    return true;
}

void Reader::ReadRelationships(const std::string& relsName, std::map<std::string, std::string>& map,
                               const std::string& base) const
{
    auto bytes = Entry(relsName);
    if (!bytes)
        return;
    qm::xml::Node root;
    if (!ParsePart(*bytes, root, nullptr))
        return;
    const qm::xml::Node* list = FirstChild(root, "Relationships");
    if (!list)
        return;
    for (const auto& relationship : list->children) {
        if (relationship.name != "Relationship")
            continue;
        // NOTE: targets are kept as written ("../" stays): they only ever name package
        // entries by exact name, never files, and external targets name none.
        std::string_view target = Attribute(relationship, "Target");
        std::string path = target.starts_with('/') ? std::string(target.substr(1)) : base + std::string(target);
        map[std::string(Attribute(relationship, "Id"))] = std::move(path);
    }
}

void Reader::ReadStyles()
{
    auto bytes = Entry("word/styles.xml");
    if (!bytes)
        return;
    qm::xml::Node root;
    if (!ParsePart(*bytes, root, nullptr))
        return;
    const qm::xml::Node* list = FirstChild(root, "styles");
    if (!list)
        return;

    // 1. Document defaults
    if (const qm::xml::Node* defaults = FirstChild(*list, "docDefaults")) {
        if (const qm::xml::Node* runDefaults = detail::ChildOrDescendant(*defaults, "rPr")) {
            if (const qm::xml::Node* size = FirstChild(*runDefaults, "sz"))
                bodySize = static_cast<float>(ReadNumber(Attribute(*size, "val")) * 0.5);
            if (const qm::xml::Node* fonts = FirstChild(*runDefaults, "rFonts")) {
                std::string_view ascii = Attribute(*fonts, "ascii");
                if (!ascii.empty())
                    bodyFont = std::string(ascii);
            }
        }
        if (const qm::xml::Node* paragraphDefaults = detail::ChildOrDescendant(*defaults, "pPr"))
            if (const qm::xml::Node* spacing = FirstChild(*paragraphDefaults, "spacing"))
                if (HasAttribute(*spacing, "after"))
                    defaultSpaceAfter = TwipsToLength(Attribute(*spacing, "after"));
    }

    // 2. The styles themselves
    for (const auto& style : list->children)
        if (style.name == "style")
            ReadStyle(style);
}

void Reader::ReadStyle(const qm::xml::Node& element)
{
    Style style;
    if (const qm::xml::Node* basedOn = FirstChild(element, "basedOn"))
        style.basedOn = std::string(Attribute(*basedOn, "val"));
    if (const qm::xml::Node* name = FirstChild(element, "name")) {
        std::string lower = ToLower(std::string(Attribute(*name, "val")));
        style.heading = lower.starts_with("heading") || lower == "title" || lower == "subtitle";
    }
    if (const qm::xml::Node* run = FirstChild(element, "rPr")) {
        if (const qm::xml::Node* size = FirstChild(*run, "sz"))
            style.size = static_cast<float>(ReadNumber(Attribute(*size, "val")) * 0.5);
        if (const qm::xml::Node* bold = FirstChild(*run, "b"))
            style.bold = detail::IsOffValue(Attribute(*bold, "val")) ? 0 : 1;
        if (const qm::xml::Node* fonts = FirstChild(*run, "rFonts"))
            style.font = std::string(Attribute(*fonts, "ascii"));
    }
    if (const qm::xml::Node* paragraph = FirstChild(element, "pPr")) {
        if (const qm::xml::Node* alignment = FirstChild(*paragraph, "jc")) {
            std::string_view value = Attribute(*alignment, "val");
            style.align = value == "center" ? 1 : (value == "right" || value == "end") ? 2 : 0;
        }
    }

    // The default paragraph style wins over the document defaults, read before it.
    if (Attribute(element, "type") == "paragraph" && Attribute(element, "default") == "1") {
        if (style.size > 0)
            bodySize = style.size;
        if (!style.font.empty())
            bodyFont = style.font;
    }
    styles[std::string(Attribute(element, "styleId"))] = std::move(style);
}

Style Reader::ResolveStyle(const std::string& styleId) const
{
    Style result;
    std::string id = styleId;
    // At most 10 styles: a chain that loops ends there.
    for (int looked = 0; looked < 10 && !id.empty(); ++looked) {
        auto found = styles.find(id);
        if (found == styles.end())
            break;
        const Style& style = found->second;
        if (result.size == 0)
            result.size = style.size;
        if (result.bold < 0)
            result.bold = style.bold;
        if (result.align < 0)
            result.align = style.align;
        if (result.font.empty())
            result.font = style.font;
        if (style.heading)
            result.heading = true;
        id = style.basedOn;
    }
    return result;
}

std::vector<Paragraph> Reader::ReadHeaderFooter(const std::string& relationshipId)
{
    // 1, 2. The part, through the document's relationships
    auto path = relationships.find(relationshipId);
    if (path == relationships.end())
        return {};
    const std::string partPath = path->second; // copied: pictures are added to the map below
    auto bytes = Entry(partPath);
    if (!bytes)
        return {};
    qm::xml::Node root;
    if (!ParsePart(*bytes, root, nullptr))
        return {};

    // 3. Its header or footer element
    const qm::xml::Node* part = FirstChild(root, "hdr");
    if (!part)
        part = FirstChild(root, "ftr");
    if (!part)
        return {};

    // 4. The part's own relationships
    std::map<std::string, std::string> own;
    size_t slash = partPath.rfind('/');
    std::string fileName = slash == std::string::npos ? partPath : partPath.substr(slash + 1);
    ReadRelationships("word/_rels/" + fileName + ".rels", own, "word/");

    // 5. Walked as the body is
    std::vector<Block> partBlocks;
    ReadBlocks(*part, partBlocks);

    // 6. Its paragraphs, pictures named apart from the body's
    std::vector<Paragraph> result;
    for (auto& block : partBlocks) {
        if (block.isTable) {
            for (auto& row : block.rows)
                for (auto& cell : row.cells)
                    for (auto& paragraph : cell.paragraphs)
                        result.push_back(std::move(paragraph));
            continue;
        }
        for (auto& picture : block.paragraph.pictures) {
            auto target = own.find(picture.id);
            if (target == own.end())
                continue;
            std::string id = "hdr:" + picture.id;
            relationships[id] = target->second;
            picture.id = std::move(id);
        }
        result.push_back(std::move(block.paragraph));
    }
    return result;
}

}
