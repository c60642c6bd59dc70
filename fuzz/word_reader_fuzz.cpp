// The Word reader on arbitrary bytes. Input beginning "PK" is a whole .docx (unpacked as the
// import does, the first entry of a name kept); anything else is its parts written by hand,
// separated by NUL bytes: word/document.xml, word/styles.xml, the document's relationships,
// word/header1.xml and that header's relationships. Opening either succeeds with no message
// or fails with one of the three; the records read keep their invariants; and every header
// and footer part can be read afterwards. The shared text functions run on the bytes too.

#include "design/word/word_reader.h"

#include "foundation/deflate.h"
#include "foundation/zip.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace qm::wordlayout;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckParagraph(const Paragraph& paragraph)
{
    for (const Picture& picture : paragraph.pictures)
        Check(!picture.id.empty() && picture.width > 0 && picture.height > 0);
    Check(paragraph.align >= 0 && paragraph.align <= 2);
    Check(paragraph.plainText.find("\xC2\xAB") == std::string::npos && paragraph.plainText.find("\xC2\xBB") == std::string::npos);
}

void CheckBlocks(const std::vector<Block>& blocks)
{
    for (const Block& block : blocks) {
        if (!block.isTable) {
            CheckParagraph(block.paragraph);
            continue;
        }
        Check(block.rows.empty() || !block.widths.empty() || block.rows.front().cells.empty());
        for (const Row& row : block.rows)
            for (const Cell& cell : row.cells) {
                Check(cell.span >= 1 && cell.span <= 1000);
                Check(cell.hasFill == (cell.fill != 0xFFFFFF));
                for (const Paragraph& paragraph : cell.paragraphs)
                    CheckParagraph(paragraph);
            }
    }
}

Package PackageOf(std::string_view bytes)
{
    Package package;
    if (bytes.starts_with("PK")) {
        qm::zip::Entries entries;
        (void)qm::zip::ReadEntries(bytes, entries, [](std::string_view compressed, std::uint32_t size, std::string& out) {
            return qm::InflateRaw(compressed, size, out);
        });
        for (auto& [name, content] : entries)
            package.emplace(name, std::move(content));
        return package;
    }
    static const char* const kNames[] = {"word/document.xml", "word/styles.xml", "word/_rels/document.xml.rels",
                                         "word/header1.xml", "word/_rels/header1.xml.rels"};
    size_t start = 0;
    for (const char* name : kNames) {
        if (start > bytes.size())
            break;
        size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        package.emplace(name, std::string(bytes.substr(start, end - start)));
        start = end + 1;
    }
    return package;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Package package = PackageOf(bytes);

    ImportState state;
    Reader reader(package, state);
    if (reader.Open()) {
        Check(state.error.empty());
        Check(reader.pageWidth > 0 && reader.pageHeight > 0);
        Check(reader.marginTop >= 0 && reader.marginBottom >= 0);
        CheckBlocks(reader.blocks);
        for (const auto& id : reader.headerIds)
            for (const Paragraph& paragraph : reader.ReadHeaderFooter(id))
                CheckParagraph(paragraph);
        for (const auto& id : reader.footerIds)
            for (const Paragraph& paragraph : reader.ReadHeaderFooter(id))
                CheckParagraph(paragraph);
    } else {
        Check(state.error == "It isn't a Word document (.docx): there's no word/document.xml in it."
              || state.error == "The Word document has no body."
              || (state.error.starts_with("The Word document couldn't be read: ") && state.error.ends_with(".")));
        Check(reader.blocks.empty());
    }

    // The shared text functions on the same bytes.
    const std::string_view text = bytes.substr(0, 4096);
    std::string name = NormaliseName(text);
    Check(!name.starts_with(' ') && !name.ends_with(' ') && name.find("  ") == std::string::npos);
    for (char c : name)
        Check(!(c >= 'A' && c <= 'Z'));
    size_t wrapped = 0;
    for (const std::string& line : WrapText(text, static_cast<int>(size % 40)))
        wrapped += line.size();
    Check(wrapped <= text.size());
    std::string trimmed = TrimSpaces(text);
    Check(trimmed.size() <= text.size());
    std::string key = FieldKey(text);
    Check(key.size() <= text.size());
    (void)FieldMarkup(text);
    (void)CssLength(text, "width:");
    (void)ParseHexColour(text);
    return 0;
}
