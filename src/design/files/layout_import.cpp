// Layout files in and out of the school:
//
//   ExportLayout(id)          save dialog -> WriteLayoutFile -> atomic write -> message
//   ImportLayoutFile()        open dialog -> read -> BeginLayoutImport(text, none, kept, "")
//   BeginLayoutImport(...)    read the file, name it, match its subjects -> ImportLayoutStep
//   ImportLayoutStep()        the first that applies, each reply calling it again:
//                               a hidden subject to show:  "uploadsubject" old, name, bank
//                               a subject to add:          "uploadsubject" name, bank
//                               subjects were sent:        ReloadTables {"getsubjects"}, match again
//                               otherwise:                 "uploadprofile" -> ReloadProfiles -> done
//
// Subjects go last listed first, hidden ones before new ones; a new subject's id is found by
// reading the subjects again, not from the reply. One request is out at a time, on the UI
// thread. Subjects come from files of anywhere (the downloaded library too), so their names
// and banks are cleaned before they are matched or sent, and a subject that no section uses
// or whose name is empty (a gap in the file's subject blocks) is never added.

#include "design/files/layout_import.h"

#include "app/app.h"
#include "design/layouts_window.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "page/layout_entries.h"
#include "platform/file_dialogs.h"

#include <algorithm>
#include <utility>

namespace qm {

namespace {

constexpr const char* kProblemText = "Problem importing layout: ";

std::string Key(std::string_view text)
{
    return ToLower(TrimSpace(text));
}

std::string TypeOf(const LayoutFile::Section& section)
{
    const auto found = section.find("type");
    return found == section.end() ? std::string() : Key(found->second);
}

// The last school layout whose name equals `name` ignoring letter case; null when none.
const legacy::Profile* LastLayoutNamed(const std::vector<legacy::Profile>& layouts, const std::string& name)
{
    const legacy::Profile* found = nullptr;
    for (const legacy::Profile& layout : layouts) {
        if (EqualsIgnoringCase(layout.name, name))
            found = &layout;
    }
    return found;
}

}

// [SECTION] The pieces

std::int32_t MatchSchoolSubject(const LayoutFile::Subject& subject, const std::vector<legacy::Subject>& subjects,
    bool* wasHidden)
{
    const std::string name = Key(subject.name);
    const std::string bank = Key(subject.BankKey());
    // Each pass looks at the school's own subjects before the built-in ones (negative ids),
    // which come first in the list: a file exported from this school names its own subject,
    // and a built-in subject of the same name and bank must not take its place.
    for (int pass = 0; pass < 4; ++pass) {
        const bool hiddenPass = pass >= 2;
        const bool builtInPass = pass % 2 == 1;
        for (const legacy::Subject& school : subjects) {
            if ((school.id < 0) != builtInPass)
                continue;
            std::string schoolName = TrimSpace(school.name);
            const bool hidden = schoolName.starts_with('!');
            if (hidden != hiddenPass)
                continue;
            if (hidden)
                schoolName.erase(0, 1);
            if (ToLower(schoolName) != name)
                continue;
            if (Key(school.bank.empty() ? school.name : school.bank) != bank)
                continue;
            if (wasHidden)
                *wasHidden = hidden;
            return school.id;
        }
    }
    if (wasHidden)
        *wasHidden = false;
    return 0;
}

std::string CleanImportedSubjectText(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            kept += c;
    }
    kept = TrimSpace(kept);
    if (kept.starts_with('!'))
        kept = TrimSpace(std::string_view(kept).substr(1));
    if (kept.size() > kMostImportedSubjectBytes) {
        size_t end = kMostImportedSubjectBytes;
        while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80)
            --end;
        kept.resize(end);
        kept = TrimSpace(kept);
    }
    return kept;
}

bool LayoutFile::DropFrontPage()
{
    const size_t before = sections.size();
    if (advanced == 0) {
        std::erase_if(sections, [](const Section& section) { return TypeOf(section) == "f"; });
        return sections.size() != before;
    }

    auto firstOf = [&](std::initializer_list<const char*> types, size_t end) -> size_t {
        for (size_t i = 0; i < end; ++i) {
            const std::string type = TypeOf(sections[i]);
            for (const char* wanted : types) {
                if (type == wanted)
                    return i;
            }
        }
        return std::string::npos;
    };
    const size_t report = firstOf({ "6" }, sections.size());
    const size_t gap = firstOf({ "8" }, report == std::string::npos ? sections.size() : report);
    if (gap != std::string::npos) {
        // The layout's own page settings ride on the Header that opens it: they stay with the
        // layout when its front page goes.
        std::string settings;
        if (TypeOf(sections.front()) == "1" && sections.front().contains("pagesettings"))
            settings = sections.front().at("pagesettings");
        sections.erase(sections.begin(), sections.begin() + long(gap + 1));
        if (sections.empty() || TypeOf(sections.front()) != "1")
            sections.insert(sections.begin(), Section { { "type", "1" } });
        if (!settings.empty() && !sections.front().contains("pagesettings"))
            sections.front()["pagesettings"] = settings;
        return true;
    }
    const size_t start = firstOf({ "0", "3", "6" }, sections.size());
    const auto end = sections.begin() + long(start == std::string::npos ? sections.size() : start);
    sections.erase(std::remove_if(sections.begin(), end, [](const Section& section) { return TypeOf(section) == "11"; }), end);
    return sections.size() != before;
}

// [SECTION] Export and import of a file

void App::ExportLayout(std::int32_t id)
{
    const legacy::Profile* layout = FindLayout(schoolRecord.profiles, id);
    if (!layout)
        return;
    const std::string path = platform::ChooseSaveFile("Export layout", layout->name + ".pfl", "Layout", "pfl");
    if (path.empty())
        return;
    // The dialog may have taken moments: the list is looked up again rather than kept.
    layout = FindLayout(schoolRecord.profiles, id);
    if (layout && WriteFileAtomic(path, WriteLayoutFile(*layout, schoolRecord.subjects)))
        layoutsWindow.message = "Exported \"" + layout->name + "\".";
    else
        layoutsWindow.message = "The layout file couldn't be written there.";
}

void App::ImportLayoutFile()
{
    const std::string path = platform::ChooseOpenFile("Import layout", "Layouts", "pfl");
    if (path.empty())
        return;
    std::string text;
    if (!ReadFile(path, text)) {
        layoutsWindow.message = "Unable to open file!";
        return;
    }
    BeginLayoutImport(text, {}, true, {});
}

// [SECTION] The import's chain

void App::BeginLayoutImport(const std::string& text, std::function<void(bool, const std::string&)> done,
    bool keepFrontPage, const std::string& name)
{
    layoutImport = LayoutImport {};

    const std::string error = ReadLayoutFile(text, layoutImport.file);
    if (!error.empty()) {
        const std::string message = "Problem importing layout. " + error;
        layoutsWindow.message = message;
        if (done)
            done(false, message);
        return;
    }
    LayoutFile& file = layoutImport.file;
    if (!keepFrontPage)
        (void)file.DropFrontPage();
    if (!name.empty())
        file.name = name;
    file.name = layout::CleanName(file.name);
    if (file.name.empty())
        file.name = "Imported layout";

    // What reaches the school's subject list is cleaned first, and matched as it will be sent.
    for (LayoutFile::Subject& subject : file.subjects) {
        subject.name = CleanImportedSubjectText(subject.name);
        subject.bank = CleanImportedSubjectText(subject.bank);
        subject.country = CleanImportedSubjectText(subject.country);
        subject.language = CleanImportedSubjectText(subject.language);
    }

    layoutImport.done = std::move(done);
    layoutsWindow.busy = true;
    layoutsWindow.message.clear();

    const std::vector<bool> used = ReferencedFileSubjects(file);
    layoutImport.subjectIds.assign(file.subjects.size(), 0);
    for (size_t i = 0; i < file.subjects.size(); ++i) {
        bool hidden = false;
        const std::int32_t id = MatchSchoolSubject(file.subjects[i], schoolRecord.subjects, &hidden);
        layoutImport.subjectIds[i] = id;
        if (id > 0 && hidden)
            layoutImport.toShow.push_back(i);
        else if (id == 0 && used[i] && !file.subjects[i].name.empty())
            layoutImport.toAdd.push_back(i);
    }
    ImportLayoutStep();
}

void App::ImportLayoutStep()
{
    LayoutImport& state = layoutImport;
    if (!client) {
        FailLayoutImport("there's no connection to the school server.");
        return;
    }
    auto next = [this](const legacy::Reply& reply) {
        if (reply.ok)
            ImportLayoutStep();
        else
            FailLayoutImport(reply.error);
    };

    // 1 and 2: one subject to show again or to add, the last listed first.
    for (int list = 0; list < 2; ++list) {
        std::vector<size_t>& indices = list == 0 ? state.toShow : state.toAdd;
        if (indices.empty())
            continue;
        const size_t i = indices.back();
        indices.pop_back();
        state.subjectsChanged = true;
        const LayoutFile::Subject& subject = state.file.subjects[i];
        legacy::Request request = NewRequest();
        if (list == 0)
            request.AddNumber("old", state.subjectIds[i]);
        request.Add("name", subject.name);
        request.Add("bank", subject.BankKey());
        client->Send("uploadsubject", request.Body(), true, next);
        return;
    }

    // 3: the subjects read again once, and those still without an id matched again.
    if (state.subjectsChanged) {
        state.subjectsChanged = false;
        ReloadTables({ "getsubjects" }, [this](bool ok) {
            if (!ok) {
                FinishLayoutImport(false, std::string(kProblemText) + "the subjects couldn't be loaded again.");
                return;
            }
            for (size_t i = 0; i < layoutImport.file.subjects.size(); ++i) {
                if (layoutImport.subjectIds[i] == 0)
                    layoutImport.subjectIds[i] = MatchSchoolSubject(layoutImport.file.subjects[i], schoolRecord.subjects);
            }
            ImportLayoutStep();
        });
        return;
    }

    // 4: the layout, replacing one of the same name.
    const legacy::Profile* same = LastLayoutNamed(schoolRecord.profiles, state.file.name);
    const std::int32_t old = same ? same->id : 0;
    legacy::Request request = NewRequest();
    if (old != 0)
        request.AddNumber("old", old);
    request.Add("name", state.file.name);
    request.Add("sectionlist", state.file.SectionList(state.subjectIds));
    request.AddNumber("advanced", state.file.advanced != 0 ? 1 : 0);
    request.AddNumber("orientation", state.file.orientation);
    client->Send("uploadprofile", request.Body(), true, [this, old](const legacy::Reply& reply) {
        if (!reply.ok) {
            FailLayoutImport(reply.error);
            return;
        }
        ReloadProfiles([this, old](bool) {
            const std::string name = layoutImport.file.name;
            if (const legacy::Profile* layout = LastLayoutNamed(schoolRecord.profiles, name))
                layoutsWindow.selectedId = layout->id;
            FinishLayoutImport(true, std::string(old != 0 ? "Replaced" : "Imported") + " the layout \"" + name + "\".");
        });
    });
}

void App::FinishLayoutImport(bool ok, const std::string& message)
{
    layoutsWindow.busy = false;
    layoutsWindow.message = message;
    // A copy: the callback may start another import, which replaces the stored one.
    const std::function<void(bool, const std::string&)> done = layoutImport.done;
    if (done)
        done(ok, message);
}

void App::FailLayoutImport(const std::string& reason)
{
    FinishLayoutImport(false, std::string(kProblemText) + reason);
}

}
