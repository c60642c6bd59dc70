// The Word export and the fill-in of a school's own RTF document, from the Backups menu.
//
//   WordExport(allListed, documentEach)      refuses an empty class, posts the rest
//   |-- RunWordExport                        next frame, once the menu has closed
//   |   |-- FlushTyping                      the newest words are exported
//   |   |-- ChooseFolder / ChooseSaveFile    nothing happens when cancelled
//   |   |-- rtf::WriteReport, WriteDocument  per pupil, or all in one document
//   |   `-- WriteFileAtomic, then "open"     the file, or the folder of several
//   WordMerge(allListed)                     refuses an empty class, posts the rest
//   `-- RunWordMerge
//       |-- ChooseOpenFile, ReadFile         the school's document, which must be RTF
//       |-- ChooseFolder
//       `-- rtf::FillIn per pupil, WriteFileAtomic, then "open"
//
// Everything runs on the UI thread; the documents are written before the posted step returns.
// Two pupils whose file names come out the same (two of one name, say) each keep a file of
// their own within a run: the second gets " (2)" after its name, the third " (3)".

#include "app/app.h"
#include "foundation/files.h"
#include "output/rtf/rtf_fill_in.h"
#include "output/rtf/rtf_writer.h"
#include "platform/desktop_open.h"
#include "platform/file_dialogs.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace qm {

namespace {

constexpr const char* kProgramName = "Slatewise";
constexpr const char* kFileNamePattern = "[upn] - [name] - [report]";

// The file names of one run: a name given before gets " (2)", " (3)" ... after it.
class RunFileNames {
public:
    std::string Take(const std::string& base)
    {
        std::string name = base;
        for (int n = 2; used.count(name) != 0; ++n)
            name = base + " (" + std::to_string(n) + ")";
        used.insert(name);
        return name;
    }

private:
    std::set<std::string> used;
};

// "5 Word documents", and where they went ("to" or "in" a path), so the person can find them.
std::string Plural(int count, const char* word, const char* where, const std::string& path)
{
    return std::to_string(count) + " " + word + (count == 1 ? " " : "s ") + where + " " + path + ".";
}

}

std::map<std::int32_t, std::string> App::SubjectNamesById() const
{
    std::map<std::int32_t, std::string> names;
    for (const legacy::Subject& subject : schoolRecord.subjects)
        names[subject.id] = subject.name;
    if (!schoolRecord.subjects.empty())
        return names;
    // A school without a subject list: the class layout's titles name its subjects.
    for (const page::Part& part : openClass.layout.parts) {
        if (part.kind == page::kTitlePart && part.subject != 0)
            names[part.subject] = part.text;
    }
    return names;
}

void App::WordExport(bool allListed, bool documentEach)
{
    if (openClass.PupilCount() == 0) {
        ShowStatus("There's no one to export.");
        return;
    }
    // The dialogs open on the next frame, once the menu that asked has closed.
    Post([this, allListed, documentEach] { RunWordExport(allListed, documentEach); });
}

void App::RunWordExport(bool allListed, bool documentEach)
{
    FlushTyping();
    const std::vector<int> pupils = allListed ? PupilOrder() : SelectedPupils();
    if (pupils.empty() || pupils.front() < 0)
        return;
    const ClassData& data = openClass;
    const bool surnameFirst = settings.surname_first;
    const std::string title = std::string(kProgramName) + " RTF Export";

    if (documentEach) {
        const std::string folder = platform::ChooseFolder("Choose the folder for the Word documents (one for each pupil)");
        if (folder.empty())
            return;
        RunFileNames names;
        std::vector<std::string> written;
        for (int pupil : pupils) {
            const std::string name = names.Take(OutputFileName(kFileNamePattern, data, school, pupil, surnameFirst));
            const std::filesystem::path path = std::filesystem::path(folder) / (name + ".rtf");
            const std::string text = rtf::WriteDocument(title, data.reportSetName, kProgramName,
                { rtf::WriteReport(data, school, pupil, surnameFirst) });
            if (!WriteFileAtomic(path, text)) {
                ShowStatus("A Word document couldn't be saved in that folder.");
                return;
            }
            written.push_back(path.string());
        }
        ShowStatus("Saved " + Plural(int(written.size()), "Word document", "to", folder));
        if (settings.pdf_open)
            OpenWordOutput(written.size() == 1 ? written.front() : std::filesystem::path(written.front()).parent_path().string());
        return;
    }

    const std::string suggested = allListed ? data.className + " - " + data.reportSetName
                                            : OutputFileName(kFileNamePattern, data, school, currentPupil, surnameFirst);
    const std::string path
        = platform::ChooseSaveFile("Save as a Word document", suggested + ".rtf", "Word documents (RTF)", "rtf");
    if (path.empty())
        return;
    std::vector<std::string> reports;
    reports.reserve(pupils.size());
    for (int pupil : pupils)
        reports.push_back(rtf::WriteReport(data, school, pupil, surnameFirst));
    if (!WriteFileAtomic(path, rtf::WriteDocument(title, data.reportSetName, kProgramName, reports))) {
        ShowStatus("The Word document couldn't be saved there.");
        return;
    }
    ShowStatus("Saved " + Plural(1, "Word document", "to", path));
    if (settings.pdf_open)
        OpenWordOutput(path);
}

void App::WordMerge(bool allListed)
{
    if (openClass.PupilCount() == 0) {
        ShowStatus("There's no one to merge.");
        return;
    }
    Post([this, allListed] { RunWordMerge(allListed); });
}

void App::RunWordMerge(bool allListed)
{
    FlushTyping();
    const std::string documentPath = platform::ChooseOpenFile("Your RTF document to fill in", "RTF documents", "rtf");
    if (documentPath.empty())
        return;
    std::string document;
    if (!ReadFile(documentPath, document) || !document.starts_with("{\\rtf")) {
        ShowStatus("That isn't an RTF document (save it from Word as \"Rich Text Format\").");
        return;
    }
    const std::string folder = platform::ChooseFolder("Choose the folder for the filled-in documents");
    if (folder.empty())
        return;

    const std::map<std::int32_t, std::string> subjectNames = SubjectNamesById();
    const std::vector<int> pupils = allListed ? PupilOrder() : SelectedPupils();
    const bool surnameFirst = settings.surname_first;
    RunFileNames names;
    std::vector<std::string> written;
    for (int pupil : pupils) {
        if (pupil < 0)
            continue;
        const std::string name = names.Take(OutputFileName(kFileNamePattern, openClass, school, pupil, surnameFirst));
        const std::filesystem::path path = std::filesystem::path(folder) / (name + ".rtf");
        if (!WriteFileAtomic(path, rtf::FillIn(document, openClass, school, pupil, surnameFirst, subjectNames))) {
            ShowStatus("A document couldn't be saved in that folder.");
            return;
        }
        written.push_back(path.string());
    }
    if (written.empty())
        return;
    ShowStatus("Filled in " + Plural(int(written.size()), "document", "in", folder));
    if (settings.pdf_open)
        OpenWordOutput(written.size() == 1 ? written.front() : folder);
}

void App::OpenWordOutput(const std::string& path)
{
    // The desktop gets the path as one argument of its own: no shell ever reads it.
    wordOpenedPath = path;
    wordOpening = platform::OpenWithDesktop(path);
}

}
