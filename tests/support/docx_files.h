#pragma once
// Real Word documents (.docx) for the Word reader's and layout builder's tests, made by
// independent writers: LibreOffice (from flat ODT or HTML, each run with a profile of its
// own), pandoc (from Markdown) and python-docx (from a short script). Also LibreOffice's own
// PDF of a document and its pages as PNGs, to look at beside what the program renders, and
// the unpacking of a .docx into the reader's package.

#include "design/word/word_records.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qm::test {

// A folder of its own for one test's documents, removed with everything in it at the end.
class DocxFiles {
public:
    DocxFiles();
    ~DocxFiles();
    DocxFiles(const DocxFiles&) = delete;
    DocxFiles& operator=(const DocxFiles&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }

    // The .docx LibreOffice makes of `source` written as name.extension ("fodt" or "html");
    // empty when it made none.
    std::string FromLibreOffice(const std::string& source, const std::string& extension, const std::string& name = "document");
    // The .docx pandoc makes of Markdown; empty when it made none.
    std::string FromMarkdown(const std::string& markdown, const std::string& name = "document");
    // The .docx a python-docx script saves: the script finds `docx` imported, `Document`
    // and `Pt` at hand and the file to save to in `path`. Empty when it saved none.
    std::string FromPythonDocx(const std::string& script, const std::string& name = "document");
    // LibreOffice's PDF of a .docx; empty when it made none.
    std::string PdfOf(const std::string& docx, const std::string& name = "document");
    // The pages of a PDF as PNG files (pdftoppm at `dpi`), in page order.
    std::vector<std::filesystem::path> PagesOf(const std::string& pdf, const std::string& name = "document", int dpi = 50);

    // The error output of the last tool that failed, for a test's message.
    const std::string& LastFailure() const { return m_lastFailure; }

private:
    std::string ReadBack(const std::filesystem::path& path);
    std::string RunLibreOffice(const std::filesystem::path& input, const std::string& filter, const std::string& extension);

    std::filesystem::path m_folder;
    int m_runs = 0; // LibreOffice runs so far: each gets a profile of its own
    std::string m_lastFailure;
};

// The entries of a .docx by name, the first of a name kept; empty when it isn't a ZIP the
// reader can take.
qm::wordlayout::Package UnpackDocx(const std::string& docx);

// A ZIP of the given entries in this order (stored or deflated), for documents written by
// hand: parts a writer wouldn't make, hostile archives.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries);

// WordprocessingML's namespace declarations for a hand-written part's top element.
inline constexpr const char* kWordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// A document.xml whose body holds `body` (WordprocessingML written by hand).
std::string DocumentXml(const std::string& body);

}
