#include "support/docx_files.h"

#include "support/run_tool.h"

#include "foundation/deflate.h"
#include "foundation/zip.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qm::test {

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}

DocxFiles::DocxFiles()
{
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
    std::string bytes = ReadFile(path);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return bytes;
}

std::string DocxFiles::RunLibreOffice(const std::filesystem::path& input, const std::string& filter, const std::string& extension)
{
    // Each run with a profile of its own, so that runs never share or wait for one.
    std::filesystem::path profile = m_folder / ("profile-" + std::to_string(++m_runs));
    std::filesystem::path out = m_folder / "out";
    std::filesystem::create_directories(out);
    ToolResult result = RunTool({"soffice", "-env:UserInstallation=file://" + profile.string(), "--headless",
                                 "--norestore", "--convert-to", filter, "--outdir", out.string(), input.string()});
    std::filesystem::path made = out / (input.stem().string() + "." + extension);
    std::string bytes = ReadBack(made);
    if (bytes.empty())
        m_lastFailure = "soffice: " + result.output;
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
    return bytes;
}

std::string DocxFiles::FromLibreOffice(const std::string& source, const std::string& extension, const std::string& name)
{
    std::filesystem::path input = m_folder / (name + "." + extension);
    WriteFile(input, source);
    return RunLibreOffice(input, "docx:MS Word 2007 XML", "docx");
}

std::string DocxFiles::FromMarkdown(const std::string& markdown, const std::string& name)
{
    std::filesystem::path input = m_folder / (name + ".md");
    std::filesystem::path output = m_folder / (name + ".docx");
    WriteFile(input, markdown);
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
    WriteFile(input, docx);
    return RunLibreOffice(input, "pdf", "pdf");
}

std::vector<std::filesystem::path> DocxFiles::PagesOf(const std::string& pdf, const std::string& name, int dpi)
{
    std::filesystem::path input = m_folder / (name + ".pdf");
    WriteFile(input, pdf);
    std::filesystem::path prefix = m_folder / (name + "-page");
    ToolResult result = RunTool({"pdftoppm", "-png", "-r", std::to_string(dpi), input.string(), prefix.string()});
    if (result.exitCode != 0)
        m_lastFailure = "pdftoppm: " + result.output;
    std::vector<std::filesystem::path> pages;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
        std::string file = entry.path().filename().string();
        if (file.starts_with(name + "-page") && entry.path().extension() == ".png")
            pages.push_back(entry.path());
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

qm::wordlayout::Package UnpackDocx(const std::string& docx)
{
    qm::zip::Entries entries;
    if (!qm::zip::ReadEntries(docx, entries, [](std::string_view compressed, std::uint32_t size, std::string& out) {
            return qm::InflateRaw(compressed, size, out);
        }))
        return {};
    qm::wordlayout::Package package;
    for (auto& [name, bytes] : entries)
        package.emplace(name, std::move(bytes)); // the first of a name stays
    return package;
}

std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    qm::zip::Writer writer([](std::string_view bytes) { return qm::DeflateRaw(bytes); });
    for (const auto& [name, bytes] : entries)
        if (!writer.Add(name, bytes))
            return {};
    return writer.Finish();
}

std::string DocumentXml(const std::string& body)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document ") + kWordNamespaces
        + "><w:body>" + body + "</w:body></w:document>";
}

}
