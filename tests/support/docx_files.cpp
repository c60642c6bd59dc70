/*
 * Makes Word files with outside programs, and turns Word files into PDFs and page images. A
 * DocxFiles object owns one temporary folder: its methods write their input there, run a tool, and
 * mostly take the result into memory through ReadBack. A converter that makes nothing gives an
 * empty string, with the tool's output kept in m_lastFailure. The free functions at the end run no
 * tool and work on bytes in memory.
 */
#include "support/docx_files.h"

#include "support/run_tool.h"

#include "design/word/word_template_window.h"
#include "foundation/deflate.h"
#include "foundation/files.h"
#include "foundation/zip.h"

#include <algorithm>
#include <cstdlib>

namespace qm::test {

DocxFiles::DocxFiles()
{
    // mkdtemp writes the folder's real name over the X's in place, hence the writable string. On
    // failure m_folder stays empty, which the destructor checks.
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-docx-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data()))
        m_folder = made;
}

DocxFiles::~DocxFiles()
{
    std::error_code ignored;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ignored);
}

std::string DocxFiles::ReadBack(const std::filesystem::path& path)
{
    std::string bytes;
    (void)qm::ReadFile(path, bytes); // a file the tool didn't make reads as nothing
    std::error_code ignored;
    // Deleted once read, so a later run under the same name that makes nothing can't pass off this
    // result as its own.
    std::filesystem::remove(path, ignored);
    return bytes;
}

std::string DocxFiles::RunLibreOffice(const std::filesystem::path& input, const std::string& filter, const std::string& extension)
{
    // Each run with a profile of its own, so that runs never share or wait for one.
    std::filesystem::path profile = m_folder / ("profile-" + std::to_string(++m_runs));
    // Kept apart from the inputs, because a docx converted to docx would otherwise have the same
    // path as its source.
    std::filesystem::path out = m_folder / "out";
    std::filesystem::create_directories(out);
    ToolResult result = RunTool({"soffice", "-env:UserInstallation=file://" + profile.string(), "--headless",
                                 "--norestore", "--convert-to", filter, "--outdir", out.string(), input.string()});
    // soffice names its output after the input's stem: "letter.odt" converted to docx becomes
    // out/letter.docx.
    std::filesystem::path made = out / (input.stem().string() + "." + extension);
    std::string bytes = ReadBack(made);
    // Judged by the bytes, not the exit code. Success doesn't clear an older message, so
    // m_lastFailure means something only after an empty result.
    if (bytes.empty())
        m_lastFailure = "soffice: " + result.output;
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
    return bytes;
}

std::string DocxFiles::FromLibreOffice(const std::string& source, const std::string& extension, const std::string& name)
{
    std::filesystem::path input = m_folder / (name + "." + extension);
    (void)qm::WriteFileAtomic(input, source);
    // The part before the colon is the output's extension, the part after it the export filter.
    return RunLibreOffice(input, "docx:MS Word 2007 XML", "docx");
}

std::string DocxFiles::FromMarkdown(const std::string& markdown, const std::string& name)
{
    std::filesystem::path input = m_folder / (name + ".md");
    std::filesystem::path output = m_folder / (name + ".docx");
    (void)qm::WriteFileAtomic(input, markdown);
    ToolResult result = RunTool({"pandoc", "--from", "markdown", "--to", "docx", "-o", output.string(), input.string()});
    std::string bytes = ReadBack(output);
    if (bytes.empty())
        m_lastFailure = "pandoc: " + result.output;
    return bytes;
}

std::string DocxFiles::FromPythonDocx(const std::string& script, const std::string& name)
{
    std::filesystem::path output = m_folder / (name + ".docx");
    std::string program = "import sys\nimport docx\nfrom docx import Document\nfrom docx.shared import Pt\npath = sys.argv[1]\n" + script;
    ToolResult result = RunPython(program, {output.string()});
    std::string bytes = ReadBack(output);
    if (bytes.empty())
        m_lastFailure = "python-docx: " + result.output;
    return bytes;
}

std::string DocxFiles::PdfOf(const std::string& docx, const std::string& name)
{
    std::filesystem::path input = m_folder / (name + ".docx");
    (void)qm::WriteFileAtomic(input, docx);
    return RunLibreOffice(input, "pdf", "pdf");
}

std::vector<std::filesystem::path> DocxFiles::PagesOf(const std::string& pdf, const std::string& name, int dpi)
{
    std::filesystem::path input = m_folder / (name + ".pdf");
    (void)qm::WriteFileAtomic(input, pdf);
    std::filesystem::path prefix = m_folder / (name + "-page");
    ToolResult result = RunTool({"pdftoppm", "-png", "-r", std::to_string(dpi), input.string(), prefix.string()});
    if (result.exitCode != 0)
        m_lastFailure = "pdftoppm: " + result.output;
    std::vector<std::filesystem::path> pages;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
        std::string file = entry.path().filename().string();
        // The images stay in the folder until the destructor removes it, so the returned paths
        // must not outlive this object.
        if (file.starts_with(name + "-page") && entry.path().extension() == ".png")
            pages.push_back(entry.path());
    }
    // Directory order is unspecified. Sorting by name gives page order because pdftoppm pads the
    // numbers to one width, such as 01 to 12.
    std::sort(pages.begin(), pages.end());
    return pages;
}

qm::wordlayout::Package UnpackDocx(const std::string& docx)
{
    // Unpacked as the program unpacks a chosen template: the first entry of a name stays.
    qm::wordlayout::Package package;
    (void)qm::ReadWordPackage(docx, package);
    return package;
}

std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // The writer is handed the program's own raw deflate; an entry it refuses makes the whole
    // result empty.
    qm::zip::Writer writer([](std::string_view bytes) { return qm::DeflateRaw(bytes); });
    for (const auto& [name, bytes] : entries)
        if (!writer.Add(name, bytes))
            return {};
    return writer.Finish();
}

std::string DocumentXml(const std::string& body)
{
    // The body goes in unescaped, so it must be well-formed XML using only prefixes that
    // kWordNamespaces declares.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document ") + kWordNamespaces
        + "><w:body>" + body + "</w:body></w:document>";
}

}
