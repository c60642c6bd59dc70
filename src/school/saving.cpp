// Sending changed sections to the school server, one at a time, and what the replies do to
// the open class: the saved copies, the loaded paragraphs, a conflict with another teacher's
// save, and a failed save.
//
// How it fits together (UI thread only; replies come back through Client::Deliver):
//
//   FlushSections()                    the 60-second timer, the save command, a change of
//   | ContinueSaving()                 pupil, the end of a sign-in, the popups, AfterSaving
//   | | offline: KeepPendingChanges(), then the action after saving is posted
//   | | SaveSection(first waiting)     one section; `saving` is set until its reply
//   | | | downloaddocument             first, when the pupil has no report in the set yet
//   | | | saveparagraph -> SaveReply() the saved copy takes what was sent; then
//   | | |                              ContinueSaving() sends the next waiting section
//   | | FinishSaving()                 nothing left: undo.dat, copy.dat, the action after saving
//
// The reply handlers find their section again by the pupil's id and the subject, never by the
// indices it had when the request went: the open class may have been rebuilt meanwhile. What
// was sent travels with the request, so that text typed while a save is out stays changed and
// goes next.
//
// A conflict (the server's text differs from the one sent, because another teacher saved the
// section in between) stops the chain until the teacher chooses in the conflict popup
// (KeepMine, UseTheirs).

#include "app/app.h"
#include "app/open_class_internal.h"

#include "foundation/text.h"
#include "page/open_class_layout.h"
#include "school/reply_fields.h"
#include "text/markup.h"
#include "text/text_functions.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace qm {

namespace {

constexpr const char* kReportNotCreatedText = "the school server didn't create the report.";
constexpr const char* kDamagedCopyText = "the school server received a damaged copy of the section.";
constexpr const char* kNotConfirmedText = "the school server didn't confirm the save.";

// What one saveparagraph carried, kept by its reply handler.
struct SentSection {
    std::int32_t report = 0;  // the open report set when it was sent
    std::int32_t pupilId = 0;
    std::int32_t subject = 0;
    std::string text;
    std::int32_t state = kNotStarted;
    std::int32_t assessment = kNoAssessment;
    std::string scaler;
    std::string assessText;
    std::string grade;
    std::string newcheck;
};

// The state as the server keeps it: 1 empty, 2 started, 3 finished.
std::int32_t WireState(std::int32_t state, const std::string& text)
{
    if (state == kStarted)
        return 2;
    if (state == kFinished)
        return 3;
    return text.empty() ? 1 : 2;
}

// A section state from the server's form.
std::int32_t StateFromWire(std::int64_t wire)
{
    if (wire == 2)
        return kStarted;
    if (wire >= 3)
        return kFinished;
    return kNotStarted;
}

// An assessment from the server's form (1 to 3; anything else is none).
std::int32_t AssessmentFromWire(std::int64_t wire)
{
    if (wire >= 1 && wire <= 3)
        return std::int32_t(wire - 1);
    return kNoAssessment;
}

// A changed section that may be sent: one that the teacher may not change (a past report
// set, another teacher's subject, a text that couldn't be read) is never sent, whatever
// changed it.
bool WaitsForSaving(const App& app, int pupil, int section)
{
    if (size_t(pupil) >= app.openClass.reports.size())
        return false;
    const std::vector<Section>& sections = app.openClass.reports[size_t(pupil)].sections;
    if (size_t(section) >= sections.size() || !sections[size_t(section)].IsChanged())
        return false;
    return app.SectionReadOnlyReason(pupil, section).empty();
}

// The first section waiting for saving, pupils in their order in the open class and each
// pupil's sections in layout order; false when none waits.
bool FirstWaitingSection(const App& app, int& pupil, int& section)
{
    if (app.openClass.past)
        return false;
    for (int p = 0; p < app.openClass.PupilCount() && size_t(p) < app.openClass.reports.size(); ++p) {
        const size_t count = std::min(PupilLayout(app.openClass, p).sections.size(), app.openClass.reports[size_t(p)].sections.size());
        for (size_t s = 0; s < count; ++s) {
            if (WaitsForSaving(app, p, int(s))) {
                pupil = p;
                section = int(s);
                return true;
            }
        }
    }
    return false;
}

// The section a reply is about, when the open class still has it in the report set it was
// sent for.
bool FindSentSection(const App& app, std::int32_t report, std::int32_t pupilId, std::int32_t subject, int& pupil, int& section)
{
    return app.openClass.reportSetId == report && app.FindSection(pupilId, subject, pupil, section);
}

void PostAfterSave(App& app)
{
    if (!app.afterSave)
        return;
    app.Post(std::move(app.afterSave));
    app.afterSave = nullptr;
}

// Nothing is left to send: what waits for that runs.
void FinishSaving(App& app)
{
    app.lastSaveError.clear();
    app.SaveUndoFile();
    if (app.offlineCopyChanged) {
        app.offlineCopyChanged = false;
        app.SaveOfflineCopy();
    }
    PostAfterSave(app);
}

// The next step of a flush, and of every finished save.
void ContinueSaving(App& app)
{
    if (!app.signedInToSchool || app.saving || app.conflict)
        return;
    // Offline nothing is sent: the changes wait, encrypted, in pending.dat.
    if (app.offline) {
        app.KeepPendingChanges();
        PostAfterSave(app);
        return;
    }
    int pupil = 0;
    int section = 0;
    if (FirstWaitingSection(app, pupil, section)) {
        app.SaveSection(pupil, section);
        return;
    }
    FinishSaving(app);
}

// The full name of the school's user `id`; empty when there is none.
std::string UserFullName(const App& app, std::int32_t id)
{
    if (id == 0)
        return {};
    for (const legacy::User& user : app.schoolRecord.users) {
        if (user.id == id)
            return user.fullName;
    }
    return {};
}

// The server's fields of the section in a conflict reply, as far as it carries them.
SectionFields ReadServerFields(const json::Value& data)
{
    SectionFields fields;
    if (const json::Value* state = data.Find("state"))
        fields.state = StateFromWire(text::ToInt(state->Text()));
    if (const json::Value* assessment = data.Find("assessment"))
        fields.assessment = AssessmentFromWire(text::ToInt(assessment->Text()));
    if (const json::Value* assessText = data.Find("assesstext"))
        fields.assessText = legacy::FieldText(assessText->Text());
    if (const json::Value* grade = data.Find("grade"))
        fields.grade = legacy::FieldText(grade->Text());
    if (const json::Value* scaler = data.Find("scaler")) {
        std::string text = scaler->Text();
        fields.scaler = text.empty() ? std::string("0") : text;
    }
    return fields;
}

// The server's side of a conflict becomes the section's saved copy: its checksum, its text
// and, where the reply gave them, its other fields. Fields the reply didn't carry keep the
// copy last saved from here, the best that is known of them.
void TakeServerCopy(App& app, Section& section)
{
    section.checksum = app.serverChecksum;
    section.savedText = app.serverText;
    const SectionFields& fields = app.serverFields;
    if (fields.state)
        section.savedState = *fields.state;
    if (fields.assessment)
        section.savedAssessment = *fields.assessment;
    if (fields.assessText)
        section.savedAssessText = *fields.assessText;
    if (fields.grade)
        section.savedGrade = *fields.grade;
    if (fields.scaler)
        section.savedScaler = *fields.scaler;
}

// The conflict's section when it is still the one the conflict was about.
Section* ConflictSection(App& app)
{
    const int row = app.conflictRow;
    if (row < 0 || row >= app.openClass.PupilCount() || app.openClass.pupils[size_t(row)].id != app.conflictPupilId)
        return nullptr;
    return internal::SectionAt(app, row, app.conflictColumn);
}

void EndConflict(App& app)
{
    app.conflict = false;
    app.serverText.clear();
    app.serverRawBody.clear();
    app.serverChecksum.clear();
    app.otherTeacher.clear();
    app.serverFields = SectionFields {};
}

// Whether a member, when the reply has it, is a text or a number (the server sends numbers as
// texts; a null counts as absent).
bool IsScalarOrAbsent(const json::Value& data, std::string_view key)
{
    const json::Value* member = data.Find(key);
    return !member || member->kind == json::KindNull || member->kind == json::KindString || member->kind == json::KindNumber;
}

// Whether an ok reply to saveparagraph can be a save: the server answers a save with the
// section's id and checksum, and a conflict with its text as well. A reply that says neither
// (an error page the web server dressed as JSON, a bare {"status":"ok"}) or whose members
// have the wrong type stored nothing that is known, so it must not be taken as saved.
bool IsSaveReply(const json::Value& data)
{
    if (data.kind != json::KindObject || (!data.Find("status") && !data.Find("checksum")))
        return false;
    if (!IsScalarOrAbsent(data, "id") || !IsScalarOrAbsent(data, "checksum") || !IsScalarOrAbsent(data, "lencheck"))
        return false;
    const json::Value* body = data.Find("body");
    if (body && body->kind != json::KindNull && body->kind != json::KindString)
        return false;
    const bool hasId = text::ToInt(data.Get("id").Text()) != 0;
    return hasId || !data.Get("checksum").Text().empty();
}

// The server's version of a section that another teacher saved meanwhile.
struct ServerSide {
    std::string text;    // marks removed
    std::string rawBody; // the body as it came when it couldn't be read; else empty
    std::string checksum;
    std::int32_t user = 0;
    SectionFields fields;
};

ServerSide SideOfParagraph(const legacy::Paragraph& paragraph)
{
    ServerSide side;
    side.text = paragraph.body;
    side.rawBody = paragraph.bodyUnreadable ? paragraph.rawBody : std::string();
    side.checksum = paragraph.checksum;
    side.user = paragraph.user;
    side.fields.state = StateFromWire(paragraph.state);
    side.fields.assessment = AssessmentFromWire(paragraph.assessment);
    side.fields.assessText = paragraph.assessText;
    side.fields.grade = paragraph.grade;
    side.fields.scaler = paragraph.scaler.empty() ? std::string("0") : paragraph.scaler;
    return side;
}

// The section waits for the teacher's choice between hers and the server's version; nothing
// of it is saved or flushed until then.
void OpenConflict(App& app, std::int32_t pupilId, int pupil, int index, ServerSide side)
{
    app.conflict = true;
    app.conflictPupilId = pupilId;
    app.conflictRow = pupil;
    app.conflictColumn = index;
    app.serverText = std::move(side.text);
    app.serverRawBody = std::move(side.rawBody);
    app.serverChecksum = std::move(side.checksum);
    app.otherTeacher = UserFullName(app, side.user);
    app.serverFields = std::move(side.fields);
    app.saving = false;
    app.lengthRetries = 0;
    app.KeepPendingChanges();
    app.SaveUndoFile();
}

// The server's paragraph of a section among those of a getparagraphs reply: by its id when
// it has one, else by its pupil and subject; null when the server has none.
const legacy::Paragraph* ServerParagraph(const std::vector<legacy::Paragraph>& paragraphs, std::int32_t id, std::int32_t pupilId, std::int32_t subject)
{
    const legacy::Paragraph* found = nullptr;
    for (const legacy::Paragraph& paragraph : paragraphs) {
        if (id != 0 ? paragraph.id == id : paragraph.student == pupilId && paragraph.subject == subject)
            found = &paragraph;
    }
    return found;
}

// Reads the server's current paragraphs of the report set (getparagraphs, as loading does)
// while `saving` stays set, and gives `then` the section, found again, and the server's
// paragraph of it (null when there is none). A failed read is a failed save; a section gone
// from the open class meanwhile goes on with the flush.
void ReadServerParagraph(App& app, std::int32_t report, std::int32_t pupilId, std::int32_t subject,
    std::function<void(int pupil, int index, const legacy::Paragraph* paragraph)> then)
{
    legacy::Request request = app.NewRequest();
    request.AddNumber("report", report);
    app.client->Send("getparagraphs", request.Body(), false, [&app, report, pupilId, subject, then = std::move(then)](const legacy::Reply& reply) {
        if (!reply.ok) {
            app.KeepPendingChanges();
            app.SaveFailed(reply.error);
            return;
        }
        int pupil = 0;
        int index = 0;
        if (!FindSentSection(app, report, pupilId, subject, pupil, index)) {
            app.saving = false;
            app.FlushSections();
            return;
        }
        const std::vector<legacy::Paragraph> paragraphs = legacy::ReadParagraphs(reply.data);
        const Section& section = app.openClass.reports[size_t(pupil)].sections[size_t(index)];
        then(pupil, index, ServerParagraph(paragraphs, section.paragraph, pupilId, subject));
    });
}

// The server's check of a section is the checksum of its text, which counts every character
// above U+00FF as "?": a save over another teacher's change in such characters alone would
// pass it. Then the server's copy is read first and compared in full (on the web API the
// check is a version of the whole section, which sees every change).
bool NeedsServerRead(const App& app, const Section& section)
{
    return !app.webPlatform && (legacy::ChecksumBlursText(section.savedText) || legacy::ChecksumBlursText(section.text));
}

// Whether the server's paragraph is another version than the section's saved copy: another
// text, or (the check covers the text only) another state.
bool DiffersFromSavedCopy(const legacy::Paragraph& paragraph, const Section& section)
{
    if (paragraph.bodyUnreadable || paragraph.body != legacy::StripMarks(section.savedText))
        return true;
    return WireState(StateFromWire(paragraph.state), paragraph.body) != WireState(section.savedState, section.savedText);
}

// The save of a section whose check can't see every change: the server's copy first.
void ReadThenSave(App& app, std::int32_t report, std::int32_t pupilId, std::int32_t subject)
{
    ReadServerParagraph(app, report, pupilId, subject, [&app, pupilId](int pupil, int index, const legacy::Paragraph* paragraph) {
        const Section& section = app.openClass.reports[size_t(pupil)].sections[size_t(index)];
        if (paragraph && DiffersFromSavedCopy(*paragraph, section)) {
            OpenConflict(app, pupilId, pupil, index, SideOfParagraph(*paragraph));
            return;
        }
        app.saving = false;
        app.serverCopyRead = true;
        app.SaveSection(pupil, index);
    });
}

// Whether a saveparagraph reply carrying `body` is another teacher's version rather than a
// save. A body that isn't empty (or can't be read) is; so is an empty one in a reply that
// names who saved the section, since another teacher may have emptied it.
bool IsConflictReply(const json::Value& data, const std::string& body, bool bad)
{
    return !body.empty() || bad || data.Find("olduser") != nullptr;
}

// A conflict reply that doesn't carry the section's state and assessment: the server's
// paragraph is read, so that taking theirs takes all of their version, not their text with
// the fields last saved from here.
void ReadTheirsThenConflict(App& app, const SentSection& sent, ServerSide fromReply)
{
    ReadServerParagraph(app, sent.report, sent.pupilId, sent.subject,
        [&app, pupilId = sent.pupilId, fromReply = std::move(fromReply)](int pupil, int index, const legacy::Paragraph* paragraph) mutable {
            // The version the reply named gets the fields it lacked; a later one is taken whole.
            if (paragraph && paragraph->checksum == fromReply.checksum)
                fromReply.fields = SideOfParagraph(*paragraph).fields;
            else if (paragraph)
                fromReply = SideOfParagraph(*paragraph);
            OpenConflict(app, pupilId, pupil, index, std::move(fromReply));
        });
}

void NoteSavedNotCopied(App& app, const SentSection& sent)
{
    for (SavedNotCopied& saved : app.savedNotCopied) {
        if (saved.report == sent.report && saved.student == sent.pupilId && saved.subject == sent.subject) {
            saved.copyWrite = 0; // a copy asked for before this save doesn't hold it
            return;
        }
    }
    app.savedNotCopied.push_back({ sent.report, sent.pupilId, sent.subject, 0 });
}

void SaveReply(App& app, const SentSection& sent, const legacy::Reply& reply)
{
    // 1. A refusal, no answer, or an answer that isn't a save: the section stays changed for
    // the 60-second timer.
    if (!reply.ok || !IsSaveReply(reply.data)) {
        app.KeepPendingChanges();
        app.SaveFailed(reply.ok ? std::string(kNotConfirmedText) : reply.error);
        return;
    }

    // 2. Another class or report set is open now: the section isn't here to update.
    int pupil = 0;
    int index = 0;
    if (!FindSentSection(app, sent.report, sent.pupilId, sent.subject, pupil, index)) {
        app.saving = false;
        app.lengthRetries = 0;
        app.FlushSections();
        return;
    }
    Section& section = app.openClass.reports[size_t(pupil)].sections[size_t(index)];

    // 3. The paragraph id the server gave.
    const std::int64_t id = text::ToInt(reply.data.Get("id").Text());
    if (id != 0)
        section.paragraph = text::ClampToInt32(id);

    // 4. A text other than the one sent: another teacher saved the section meanwhile, and
    // nothing of this section was stored.
    const std::string rawBody = reply.data.Get("body").Text();
    bool bad = false;
    std::string body = legacy::StripMarks(legacy::FieldText(rawBody, &bad));
    if (IsConflictReply(reply.data, body, bad) && body != sent.text) {
        ServerSide side;
        side.text = std::move(body);
        side.rawBody = bad ? rawBody : std::string();
        side.checksum = reply.data.Get("checksum").Text();
        side.user = text::ClampToInt32(text::ToInt(reply.data.Get("olduser").Text()));
        side.fields = ReadServerFields(reply.data);
        if (side.fields.state && side.fields.assessment)
            OpenConflict(app, sent.pupilId, pupil, index, std::move(side));
        else
            ReadTheirsThenConflict(app, sent, std::move(side));
        return;
    }

    // 5. The server counted another length than the text sent: the text was damaged on the
    // way. It goes once more; a second damaged copy in a row is a failed save, never a saved
    // one, since the server may hold a cut text.
    if (text::ToInt(reply.data.Get("lencheck").Text()) == -1 && !sent.text.empty()) {
        ++app.lengthRetries;
        if (app.lengthRetries >= 2) {
            app.KeepPendingChanges();
            app.SaveFailed(kDamagedCopyText);
            return;
        }
        app.saving = false;
        app.KeepPendingChanges();
        app.SaveUndoFile();
        app.lastSave = SteadySeconds();
        ContinueSaving(app);
        return;
    }

    // 6. Saved: the saved copy is what was sent, so edits made while it was out stay changed.
    app.lengthRetries = 0;
    const std::string checksum = reply.data.Get("checksum").Text();
    section.checksum = checksum.empty() ? sent.newcheck : checksum;
    section.savedText = sent.text;
    section.savedState = sent.state;
    section.savedAssessment = sent.assessment;
    section.savedScaler = sent.scaler;
    section.savedAssessText = sent.assessText;
    section.savedGrade = sent.grade;

    // 7. The loaded paragraphs and pending.dat follow; pending.dat keeps the section as saved
    // until copy.dat holds it.
    app.saving = false;
    app.UpdateLoadedParagraph(sent.pupilId, section, pupil, index);
    NoteSavedNotCopied(app, sent);
    app.KeepPendingChanges();
    app.SaveUndoFile();
    app.lastSave = SteadySeconds();

    // 8-9. The next section, or the end.
    ContinueSaving(app);
}

}

bool App::HasUnsavedSections() const
{
    // The demonstration school is kept in memory only: nothing of it waits for a save.
    if (!signedInToSchool || openClass.past)
        return false;
    int pupil = 0;
    int section = 0;
    return FirstWaitingSection(*this, pupil, section);
}

void App::AfterSaving(std::function<void()> action)
{
    if (HasUnsavedSections() || saving) {
        // A newer action replaces one still waiting, which then never runs.
        afterSave = std::move(action);
        FlushSections();
        return;
    }
    action();
}

void App::FlushSections()
{
    // What is sent is what the undo history knows: pending typing becomes its step first.
    FlushTyping();
    lastSave = SteadySeconds();
    ContinueSaving(*this);
}

void App::SaveSection(int pupil, int section)
{
    // The read of the server's copy is done once per save, by the one that comes just after it.
    const bool copyRead = std::exchange(serverCopyRead, false);
    if (!signedInToSchool || offline || saving || conflict || !client)
        return;
    Section* record = internal::SectionAt(*this, pupil, section);
    if (!record || !SectionReadOnlyReason(pupil, section).empty())
        return;

    KeepSectionCopy(pupil, section);
    saving = true;

    const Pupil& who = openClass.pupils[size_t(pupil)];
    const std::int32_t pupilId = who.id;
    const std::int32_t subject = PupilLayout(openClass, pupil).sections[size_t(section)].subject;
    const std::int32_t report = openClass.reportSetId;
    const std::int32_t document = openClass.reports[size_t(pupil)].document;

    // The pupil's report in this set is made first; the section goes once it exists.
    if (document == 0) {
        const std::int32_t form = who.form != 0 ? who.form : openClass.classId >= 1 ? openClass.classId : 0;
        legacy::Request request = NewRequest();
        request.Add("idonly", "1");
        request.AddNumber("student", pupilId);
        request.AddNumber("form", form);
        request.AddNumber("report", report);
        request.AddNumber("profile", who.profile);
        request.AddNumber("year", who.year);
        legacy::Document sentDocument;
        sentDocument.student = pupilId;
        sentDocument.form = form;
        sentDocument.report = report;
        sentDocument.profile = who.profile;
        sentDocument.year = who.year;
        client->Send("downloaddocument", request.Body(), true, [this, sentDocument, subject](const legacy::Reply& reply) {
            if (!reply.ok) {
                KeepPendingChanges();
                SaveFailed(reply.error);
                return;
            }
            int p = 0;
            int s = 0;
            if (!FindSentSection(*this, sentDocument.report, sentDocument.student, subject, p, s)) {
                saving = false;
                FlushSections();
                return;
            }
            const std::vector<legacy::Document> documents = legacy::ReadDocuments(reply.data, "document");
            if (documents.empty() || documents.front().id == 0) {
                KeepPendingChanges();
                SaveFailed(kReportNotCreatedText);
                return;
            }
            // An "idonly" answer names the report alone; the rest of it is what was sent.
            legacy::Document made = documents.front();
            if (made.student == 0)
                made.student = sentDocument.student;
            if (made.report == 0)
                made.report = sentDocument.report;
            if (made.form == 0)
                made.form = sentDocument.form;
            if (made.profile == 0)
                made.profile = sentDocument.profile;
            if (made.year == 0)
                made.year = sentDocument.year;
            openClass.reports[size_t(p)].document = made.id;
            if (schoolRecord.loadedReport == made.report) {
                schoolRecord.documents.push_back(made);
                offlineCopyChanged = true;
            }
            saving = false;
            SaveSection(p, s);
        });
        return;
    }

    // A text the server's check can't see whole: its copy is compared first.
    if (!copyRead && NeedsServerRead(*this, *record)) {
        ReadThenSave(*this, report, pupilId, subject);
        return;
    }

    SentSection sent;
    sent.report = report;
    sent.pupilId = pupilId;
    sent.subject = subject;
    sent.text = record->text;
    sent.state = record->state;
    sent.assessment = record->assessment;
    sent.scaler = record->scaler;
    sent.assessText = record->assessText;
    sent.grade = record->grade;
    sent.newcheck = legacy::TextChecksum(record->text);

    // The words as the text reads for this pupil; a grid holds boxes, not words.
    int words = 0;
    if (!SectionIsGrid(openClass, pupil, section)) {
        MarkupContext context = MarkupContextFor(pupil, section);
        markup::RunList runs(context);
        runs.Parse(record->text);
        words = markup::CountWords(runs.runs);
    }

    legacy::Request request = NewRequest();
    request.Add("newcheck", sent.newcheck);
    request.Add("body", sent.text.empty() ? std::string() : legacy::Base64Url(sent.text));
    request.AddNumber("report", report);
    request.AddNumber("state", WireState(sent.state, sent.text));
    request.AddNumber("assessment", std::int64_t(sent.assessment) + 1);
    request.Add("assesstext", sent.assessText.empty() ? std::string() : legacy::Base64Url(sent.assessText));
    request.AddNumber("words", words);
    request.Add("scaler", sent.scaler);
    request.Add("grade", sent.grade.empty() ? std::string() : legacy::Base64Url(sent.grade));
    request.AddNumber("document", document);
    request.AddNumber("subject", subject);
    request.AddNumber("student", pupilId);
    if (record->paragraph != 0)
        request.AddNumber("paragraph", record->paragraph);
    request.Add("oldcheck", record->paragraph != 0 ? record->checksum : std::string("0"));

    client->Send("saveparagraph", request.Body(), true, [this, sent = std::move(sent)](const legacy::Reply& reply) {
        SaveReply(*this, sent, reply);
    });
}

bool App::FindSection(std::int32_t pupilId, std::int32_t subject, int& pupil, int& section) const
{
    for (int p = 0; p < openClass.PupilCount() && size_t(p) < openClass.reports.size(); ++p) {
        if (openClass.pupils[size_t(p)].id != pupilId)
            continue;
        const std::vector<SectionSpec>& specs = PupilLayout(openClass, p).sections;
        const size_t count = std::min(specs.size(), openClass.reports[size_t(p)].sections.size());
        for (size_t s = 0; s < count; ++s) {
            if (specs[s].subject == subject) {
                pupil = p;
                section = int(s);
                return true;
            }
        }
        return false;
    }
    return false;
}

void App::SaveFailed(const std::string& message)
{
    saving = false;
    lengthRetries = 0;
    lastSave = SteadySeconds();
    lastSaveError = message;
    ShowStatus("Not saved: " + message);
    if (afterSave)
        showNotSaved = true;
}

void App::UpdateLoadedParagraph(std::int32_t pupilId, const Section& section, int pupil, int sectionIndex)
{
    const std::int32_t report = openClass.reportSetId;
    if (report == 0 || schoolRecord.loadedReport != report || !HasSection(pupil, sectionIndex))
        return;
    const std::int32_t subject = PupilLayout(openClass, pupil).sections[size_t(sectionIndex)].subject;

    legacy::Paragraph* found = nullptr;
    for (legacy::Paragraph& paragraph : schoolRecord.paragraphs) {
        const bool sameId = section.paragraph != 0 && paragraph.id == section.paragraph;
        const bool samePlace = paragraph.student == pupilId && paragraph.subject == subject && paragraph.report == report;
        if (sameId || samePlace)
            found = &paragraph;
    }
    if (!found) {
        legacy::Paragraph& added = schoolRecord.paragraphs.emplace_back();
        added.report = report;
        added.student = pupilId;
        added.subject = subject;
        found = &added;
    }

    // The paragraph mirrors what the server holds: the saved copy, not edits made since.
    found->id = section.paragraph;
    found->document = size_t(pupil) < openClass.reports.size() ? openClass.reports[size_t(pupil)].document : 0;
    found->body = section.savedText;
    found->bodyUnreadable = false;
    found->rawBody.clear();
    found->state = WireState(section.savedState, section.savedText);
    found->assessment = section.savedAssessment + 1;
    found->checksum = section.checksum;
    found->grade = section.savedGrade;
    found->assessText = section.savedAssessText;
    found->scaler = section.savedScaler;
    found->user = schoolRecord.userId;
    offlineCopyChanged = true;
}

void App::KeepMine()
{
    Section* section = conflict ? ConflictSection(*this) : nullptr;
    if (section) {
        // The teacher's version goes again, now over the server's version.
        TakeServerCopy(*this, *section);
    }
    EndConflict(*this);
    FlushSections();
}

void App::UseTheirs()
{
    Section* section = conflict ? ConflictSection(*this) : nullptr;
    if (!section) {
        EndConflict(*this);
        FlushSections();
        return;
    }
    const int pupil = conflictRow;
    const int index = conflictColumn;
    // Typing not yet an undo step becomes one first, so the teacher's words can be had back.
    if (edit.typingPending && edit.typingPupil == pupil && edit.typingSection == index) {
        FlushTyping();
        section = ConflictSection(*this);
        if (!section) {
            EndConflict(*this);
            FlushSections();
            return;
        }
    }

    // The other teacher's record as a whole: every field the server gave, not a mix of theirs
    // and ours.
    TakeServerCopy(*this, *section);
    section->text = section->savedText;
    section->state = section->savedState;
    section->assessment = section->savedAssessment;
    section->assessText = section->savedAssessText;
    section->grade = section->savedGrade;
    section->scaler = section->savedScaler;
    const std::string rawBody = serverRawBody;
    // A server text that can't be read here stays as the server has it, and may not be
    // changed here, as when it is loaded so.
    if (!rawBody.empty())
        section->unreadable = true;
    UpdateLoadedParagraph(conflictPupilId, *section, pupil, index);
    if (!rawBody.empty() && schoolRecord.loadedReport == openClass.reportSetId) {
        for (legacy::Paragraph& paragraph : schoolRecord.paragraphs) {
            if (paragraph.id == section->paragraph && section->paragraph != 0) {
                paragraph.bodyUnreadable = true;
                paragraph.rawBody = rawBody;
            }
        }
    }

    // The caret stays inside the text it now edits.
    if (edit.editing && currentPupil == pupil && edit.editedSection == index) {
        edit.caret = std::min(edit.caret, section->text.size());
        edit.anchor = std::min(edit.anchor, section->text.size());
    }
    sectionPanePupil = -1;
    undo.lastGroupMergeable = false;
    EndConflict(*this);
    FlushSections();
}

void App::RunSaveTimer()
{
    if (!signedInToSchool || screen != 4 || saving)
        return;
    if (SteadySeconds() - lastSave > 60.0)
        FlushSections();
}

}
