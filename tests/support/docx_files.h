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

// The head of a python-docx script run with the .docx to save as its argument: the rest of the
// script has `doc` (a new document), `Pt`, `Cm`, `png(r, g, b)` (the bytes of a small PNG of
// one colour, as a file-like object) and `path`.
inline constexpr const char* kPythonDocxHead = R"(
import io, struct, sys, zlib
from docx import Document
from docx.shared import Pt, Cm
def png(r, g, b):
    w = h = 8
    raw = b''.join(b'\x00' + bytes([r, g, b]) * w for _ in range(h))
    def chunk(kind, data):
        c = kind + data
        return struct.pack('>I', len(data)) + c + struct.pack('>I', zlib.crc32(c) & 0xffffffff)
    return io.BytesIO(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
        + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
path = sys.argv[1]
doc = Document()
)";

// A report template, for after kPythonDocxHead: margins and a page header, a logo picture on
// the front, a page break, the stand-in school's English, two subjects it hasn't got (Forest
// School, Drumming), and another picture.
inline constexpr const char* kReportTemplate = R"(
section = doc.sections[0]
section.top_margin = Cm(2.5)
section.bottom_margin = Cm(2)
section.left_margin = Cm(1.9)
section.right_margin = Cm(1.8)
section.header.paragraphs[0].text = 'Oakfield Primary School'
doc.add_picture(png(230, 180, 40), width=Cm(3))
doc.add_paragraph('End of year report')
doc.add_page_break()
doc.add_heading('English', level=1)
doc.add_paragraph('')
doc.add_paragraph('')
doc.add_heading('Forest School', level=1)
doc.add_paragraph('')
doc.add_paragraph('')
doc.add_heading('Drumming', level=1)
doc.add_paragraph('')
doc.add_paragraph('')
doc.add_paragraph('Signed by the head teacher')
doc.add_picture(png(40, 160, 60), width=Cm(2))
doc.save(path)
)";

}
