// Loading a report set (its reports and section texts, from the school server or the offline
// copy), opening a class of it as the open class, changing class or report set, and the
// chooser of the pupils pane that does both.

#include "app/app.h"
#include "admin/access_rules.h"
#include "app/imgui_compat.h"
#include "foundation/text.h"
#include "school/demo_school.h"
#include "school/kept_sections.h"
#include "school/report_sets.h"

#include "imgui.h"

#include <algorithm>
#include <map>

namespace qm {

namespace legacy {

bool SameStamp(std::string_view newStamp, std::string_view keptStamp)
{
    if (newStamp.empty())
        return false;
    return ToLower(std::string(newStamp.substr(0, 19))) == ToLower(std::string(keptStamp.substr(0, 19)));
}

}

std::string ClassDisplayName(const legacy::Form& form)
{
    if (!form.name.empty() && form.name[0] == '!')
        return form.name.substr(1);
    return form.name;
}

namespace {

const legacy::Report* FindReportSet(const legacy::SchoolRecord& school, std::int32_t id)
{
    const legacy::Report* found = nullptr;
    for (const legacy::Report& report : school.reports) {
        if (report.id == id)
            found = &report;
    }
    return found;
}

}

void App::LoadReportSet(std::int32_t reportSet, std::function<void()> action)
{
    busyText = "Loading reports...";
    // The copy's texts of the set a save left are in before the kept sets are looked at.
    TakeCopySetTexts();
    const legacy::Report* record = FindReportSet(schoolRecord, reportSet);
    const std::string stamp = record ? record->documents : std::string();
    auto kept = offlineCopy.sets.find(reportSet);

    // Failures go to the sign-in screen while signing in, else to the status bar.
    auto fail = [this](const std::string& message) {
        if (busy)
            SignInFailed(message, false);
        else
            ShowStatus(message);
    };

    // Both lists are decoded: they become the school record's tables.
    auto take = [this, reportSet](legacy::SchoolRecord& decoded, const std::function<void()>& then) {
        schoolRecord.documents = std::move(decoded.documents);
        schoolRecord.paragraphs = std::move(decoded.paragraphs);
        schoolRecord.loadedReport = reportSet;
        const auto unreadable = std::count_if(schoolRecord.paragraphs.begin(), schoolRecord.paragraphs.end(),
            [](const legacy::Paragraph& paragraph) { return paragraph.bodyUnreadable; });
        if (unreadable > 0)
            ShowStatus(std::to_string(unreadable) + " section(s) are stored in a form that couldn't be read; they're left as they are.");
        if (then)
            then();
    };

    // The section texts are always asked for while online; the reports only when their stamp
    // changed since the copy was written. Both are decoded on the client's worker, with the
    // section texts as the copy keeps them, so that thousands of sections cost the window
    // nothing. The copy's own texts of the set are read meanwhile on a thread of their own: a
    // reply that is the same text again (nothing written since) is taken as they read, and in
    // another only the sections that aren't the copy's are decoded.
    auto fetchParagraphs = [this, reportSet, stamp, fail, take](const std::string& documentsText, const std::function<void()>& then) {
        legacy::Request request = NewRequest();
        request.AddNumber("report", reportSet);
        struct Decoded {
            legacy::SchoolRecord record;
            std::string paragraphsText;
            std::string sum;
            std::shared_ptr<ServerSections> server; // the reply and its sections, for the copy
        };
        auto decoded = std::make_shared<Decoded>();
        // Only texts with the server's rows (those with a sum: the reply as it came, or the
        // copy written after a save, with that reply's rows of the sections the save left
        // alone) can have the reply's rows.
        std::shared_ptr<KeptSections> kept;
        if (auto held = offlineCopy.sets.find(reportSet);
            held != offlineCopy.sets.end() && !held->second.paragraphs.empty() && !held->second.sum.empty())
            kept = std::make_shared<KeptSections>(held->second.paragraphs);
        legacy::ReplyKnown known;
        if (kept)
            known = [kept](std::string_view body) { return kept->Read(body); };
        auto decode = [decoded, documentsText, kept, reportSet](legacy::Reply& reply) {
            if (!reply.ok)
                return;
            json::Value documents;
            (void)json::Parse(documentsText, documents);
            decoded->record.documents = legacy::ReadDocuments(documents, "documents");
            if (reply.known) {
                decoded->record.paragraphs = kept->TakeParagraphs();
                decoded->sum = kept->Sum();
            } else {
                decoded->record.paragraphs = legacy::ReadParagraphs(reply.data);
                // Enough to tell a changed reply from the same one again (the copy is no
                // safeguard against the server: it is what the server sent).
                decoded->sum = KeptSections::SumOf(reply.raw);
                // The reply's tree is freed here rather than by the window's delivery.
                reply.data = json::Value {};
            }
            // The reply as it came, and what it read as: a copy written after a save keeps
            // its rows of the sections the save left alone.
            decoded->server = std::make_shared<ServerSections>();
            decoded->server->report = reportSet;
            decoded->server->text = reply.raw;
            decoded->server->sections = decoded->record.paragraphs;
            decoded->paragraphsText = std::move(reply.raw);
        };
        client->Send("getparagraphs", request.Body(), false, std::move(known), std::move(decode),
            [this, reportSet, stamp, documentsText, then, fail, take, decoded](const legacy::Reply& reply) {
                if (!reply.ok) {
                    fail(reply.error);
                    return;
                }
                // The copy is written again when the texts aren't those it holds.
                OfflineSet& set = offlineCopy.sets[reportSet];
                if (set.stamp != stamp || set.documents != documentsText || set.sum != decoded->sum)
                    offlineCopyStale = true;
                set = OfflineSet { stamp, documentsText, std::move(decoded->paragraphsText), std::move(decoded->sum) };
                serverSections = std::move(decoded->server);
                // A sign-in writes the copy once, as it finishes, right after this.
                if (!busy)
                    SaveOfflineCopy();
                take(decoded->record, then);
            });
    };

    if (!offline || reconnecting) {
        if (kept != offlineCopy.sets.end() && legacy::SameStamp(stamp, kept->second.stamp) && !kept->second.documents.empty()) {
            fetchParagraphs(kept->second.documents, action);
            return;
        }
        legacy::Request request = NewRequest();
        request.AddNumber("report", reportSet);
        client->Send("getdocuments", request.Body(), false, [fail, fetchParagraphs, action](const legacy::Reply& reply) {
            if (!reply.ok) {
                fail(reply.error);
                return;
            }
            fetchParagraphs(reply.raw, action);
        });
        return;
    }

    if (kept == offlineCopy.sets.end()) {
        if (busy)
            SignInFailed("The copy on this computer doesn't have this report set.", false);
        else
            ShowStatus("That report set isn't in the copy on this computer: it needs the school server.");
        return;
    }
    // Read from the copy on the client's worker, so that thousands of sections cost the
    // window nothing. A kept text that doesn't parse reads as an empty list.
    auto decoded = std::make_shared<legacy::SchoolRecord>();
    auto decode = [decoded, documentsText = kept->second.documents, paragraphsText = kept->second.paragraphs](const legacy::Reply&) {
        json::Value documents;
        json::Value paragraphs;
        if (!json::Parse(documentsText, documents))
            documents = json::Value {};
        if (!json::Parse(paragraphsText, paragraphs))
            paragraphs = json::Value {};
        decoded->documents = legacy::ReadDocuments(documents, "documents");
        decoded->paragraphs = legacy::ReadParagraphs(paragraphs);
    };
    if (!client) {
        decode(legacy::Reply {});
        take(*decoded, action);
        return;
    }
    client->Post(std::move(decode), [take, decoded, action](const legacy::Reply&) { take(*decoded, action); });
}

void App::OpenClass(std::int32_t classId, std::int32_t reportSet)
{
    FlushTyping();
    EndSectionEdit();
    KeepPendingChanges();
    SaveUndoFile();

    // An ordinary teacher's "All classes" is the classes they may open.
    std::optional<std::vector<std::int32_t>> allowed;
    if (classId == -1 && signedInToSchool && !IsHeadOrAdministrator()) {
        allowed.emplace();
        for (const legacy::Form& form : schoolRecord.forms) {
            if (MayOpenClass(form.id, reportSet))
                allowed->push_back(form.id);
        }
    }
    openClass = MakeClassData(schoolRecord, classId, reportSet, allowed);
    openClass.userId = signedInToSchool ? schoolRecord.userId : 0;
    selectedPupils.clear();

    // A teacher with a subject list sees other classes' other subjects read-only, or not at
    // all with censor on. This is a courtesy of the program: the school server is what keeps
    // a teacher from other subjects.
    if (signedInToSchool && !IsHeadOrAdministrator() && classId != currentUser.form) {
        std::vector<std::string> writes;
        for (const std::string& item : SplitList(currentUser.subjects)) {
            std::string key = AccessKey(item);
            if (!key.empty())
                writes.push_back(std::move(key));
        }
        if (!writes.empty()) {
            for (const legacy::Subject& subject : schoolRecord.subjects) {
                if (std::find(writes.begin(), writes.end(), AccessKey(subject.name)) == writes.end())
                    openClass.otherSubjects.push_back(subject.id);
            }
        }
        openClass.subjectRule = openClass.otherSubjects.empty() ? 0 : currentUser.censor != 0 ? 2 : 1;
        if (classId < 0)
            openClass.teacherClass = currentUser.form;
    }

    ApplyPendingChanges();

    reportSetChoice = 0;
    int visible = 0;
    for (const legacy::Report& report : schoolRecord.reports) {
        if (report.hidden)
            continue;
        if (report.id == reportSet) {
            reportSetChoice = visible;
            break;
        }
        ++visible;
    }

    const std::vector<int> order = PupilOrder();
    currentPupil = order.empty() ? 0 : order.front();
    currentSection = 0;
    sectionPanePupil = -1;
    sectionPaneSection = -1;
    batchChosen.assign(openClass.pupils.size(), 0);
    RegisterCommands();
}

void App::ChooseClass(std::int32_t classId)
{
    if (!signedInToSchool || classId == openClass.classId)
        return;
    if (!MayOpenClass(classId, openClass.reportSetId)) {
        ShowStatus("You don't have access to that class: ask the administrator.");
        return;
    }
    Post([this, classId] {
        AfterSaving([this, classId] {
            OpenClass(classId, openClass.reportSetId);
            ClearUndoForClass();
        });
    });
}

void App::ChooseReportSet(std::int32_t reportSet)
{
    if (!signedInToSchool || reportSet == openClass.reportSetId)
        return;
    const std::int32_t classId = MayOpenClass(openClass.classId, reportSet) ? openClass.classId : -1;
    Post([this, reportSet, classId] {
        AfterSaving([this, reportSet, classId] {
            ShowStatus("Loading reports...");
            LoadReportSet(reportSet, [this, reportSet, classId] {
                OpenClass(classId, reportSet);
                if (openClass.pupils.empty() && classId != -1)
                    OpenClass(-1, reportSet);
                ClearUndoForClass();
                ShowStatus(openClass.past ? "Past report sets are read-only." : "");
            });
        });
    });
}

void App::ChooseDemoReportSet(int choice)
{
    if (signedInToSchool || choice == reportSetChoice || choice < 0 || choice >= int(school.reportSets.size()))
        return;
    Post([this, choice] {
        if (signedInToSchool || choice == reportSetChoice)
            return;
        FlushTyping();
        EndSectionEdit();
        // The current set's class is kept aside while a past one shows, so that the teacher's
        // work in it comes back when the current set is chosen again.
        if (!openClass.past)
            demoCurrentClass = std::move(openClass);
        if (choice == 0 && demoCurrentClass) {
            openClass = std::move(*demoCurrentClass);
            demoCurrentClass.reset();
        } else {
            openClass = demo::MakePastClassData(school.reportSets[size_t(choice)]);
        }
        reportSetChoice = choice;
        selectedPupils.clear();
        lastClickedPupil = -1;
        currentSection = 0;
        sectionPanePupil = -1;
        sectionPaneSection = -1;
        batchChosen.assign(openClass.pupils.size(), 0);
        ClearUndoForClass();
        ShowStatus(openClass.past ? "Past report sets are read-only." : "");
    });
}

void App::DrawReportSetChooser(float x)
{
    const legacy::SchoolRecord& record = schoolRecord;
    const std::int32_t current = record.details.report;
    const std::int32_t open = openClass.reportSetId;

    // The report set.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Report");
    ImGui::SameLine(x);
    ImGui::SetNextItemWidth(-1.0f);
    const std::string reportPreview = openClass.reportSetName.empty() ? "(none)" : openClass.reportSetName;
    std::int32_t chosenSet = 0;
    bool setChosen = false;
    if (ImGui::BeginCombo("##report", reportPreview.c_str())) {
        for (const legacy::Report& report : record.reports) {
            if (report.hidden)
                continue;
            std::string label = report.name + (report.id == current ? "  (current)" : "");
            ImGui::PushID(report.id);
            if (ImGui::Selectable(label.c_str(), report.id == open) && report.id != open) {
                chosenSet = report.id;
                setChosen = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (openClass.past)
        ui::SetItemTooltip("A past report set: read-only.");

    // The class.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Class");
    ImGui::SameLine(x);
    ImGui::SetNextItemWidth(-1.0f);
    const std::string classPreview = openClass.className.empty() ? "(none)" : openClass.className;
    std::int32_t chosenClass = 0;
    bool classChosen = false;
    if (ImGui::BeginCombo("##class", classPreview.c_str(), ImGuiComboFlags_HeightLarge)) {
        // The pupils counted for each class, only while the list is open (the closed combo shows
        // the class's name alone): in the current report set by their class now, in a past one
        // by their report's class (or their class now when the report names none).
        std::map<std::int32_t, int> counts;
        if (open == current) {
            for (const legacy::Student& pupil : record.students)
                ++counts[pupil.form];
        } else {
            std::map<std::int32_t, std::int32_t> formNow; // the first pupil record of each id
            for (const legacy::Student& pupil : record.students)
                formNow.emplace(pupil.id, pupil.form);
            for (const legacy::Document& document : record.documents) {
                if (document.report != open)
                    continue;
                std::int32_t form = document.form;
                if (form == 0) {
                    auto now = formNow.find(document.student);
                    form = now == formNow.end() ? 0 : now->second;
                }
                ++counts[form];
            }
        }

        std::vector<const legacy::Form*> listed;
        for (const legacy::Form& form : record.forms) {
            const bool shown = open == current ? !form.hidden : counts[form.id] > 0;
            if (shown && MayOpenClass(form.id, open))
                listed.push_back(&form);
        }
        std::sort(listed.begin(), listed.end(), [](const legacy::Form* a, const legacy::Form* b) {
            return ToLower(ClassDisplayName(*a)) < ToLower(ClassDisplayName(*b));
        });
        int listedPupils = 0;
        for (const legacy::Form* form : listed)
            listedPupils += counts[form->id];

        std::string all = "All classes  (" + std::to_string(listedPupils) + ")";
        if (ImGui::Selectable(all.c_str(), openClass.classId == -1)) {
            chosenClass = -1;
            classChosen = true;
        }
        ui::SetItemTooltip("%s", IsHeadOrAdministrator() ? "Every class's pupils together." : "The pupils of every class you may open, together.");
        if (listed.empty()) {
            ImGui::TextDisabled("No classes you may open: ask the administrator for access.");
        } else {
            ImGui::Separator();
            for (const legacy::Form* form : listed) {
                std::string label = ClassDisplayName(*form) + "  (" + std::to_string(counts[form->id]) + ")";
                if (form->id == currentUser.form)
                    label += "  - yours";
                if (form->hidden)
                    label += "  (deleted)";
                ImGui::PushID(form->id);
                if (ImGui::Selectable(label.c_str(), openClass.classId == form->id)) {
                    chosenClass = form->id;
                    classChosen = true;
                }
                ImGui::PopID();
            }
        }
        if (IsAdministrator()) {
            ImGui::Separator();
            std::string none = "Not in a class  (" + std::to_string(counts[0]) + ")";
            if (ImGui::Selectable(none.c_str(), openClass.classId == -2)) {
                chosenClass = -2;
                classChosen = true;
            }
            ui::SetItemTooltip("Pupils who aren't in any class (shown in red), such as those who have left.");
        }
        ImGui::EndCombo();
    }

    // Both changes are posted to the next frame, so nothing drawn here changes under the list.
    if (setChosen && signedInToSchool)
        ChooseReportSet(chosenSet);
    if (classChosen)
        ChooseClass(chosenClass);
}

}
