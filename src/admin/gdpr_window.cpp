// The GDPR information window: the school's data-protection contact, the export, and the
// request that the school server forget the school. The contact and the request are kept
// with the school's details (updatedetails); the export is admin/gdpr_export.cpp.

#include "admin/gdpr_archive.h"
#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "school/request_fields.h"
#include "school/school_files.h"
#include "school/writers.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

namespace qm {

namespace {

// Draws the GDPR window afresh each frame from the App's gdpr state and the school record, and
// sends the contact and the forget request to the server. Both requests start from a copy of the
// record's GDPR fields, change their own part and go through GdprSendFields. That sets the busy
// flag, and the record changes when the server has agreed. The reply leaves a message that the
// next frame shows at the foot of the window. A request is refused while another is outstanding,
// and the window can't be closed while an export runs.
const ImVec4 kErrorColour(0.85f, 0.2f, 0.2f, 1.0f);

// The window's introduction, worded by what the program and the server really do: the
// scrambled fields' key comes from the school code, so they are hidden, not encrypted.
constexpr const char* kIntroduction =
    "General Data Protection Regulation (GDPR). Data is collected only for specific, explicit and legitimate "
    "purposes; connections to the school server are private (SSL); pupils' names and some other fields are "
    "scrambled with a key made from the school code, which hides them from a casual look but is not encryption; "
    "data is kept only as long as necessary and can be exported in a machine-readable form.";

// The name and the position are stored as one text with a bar between them, so a bar typed into
// either would move the split when the text is read back.
std::string WithoutBars(const std::string& text)
{
    std::string kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept), [](char c) { return c != '|'; });
    return kept;
}

// Keeps the first ten characters, enough for a date written like 2024-05-01, and drops a time
// after it. A shorter or empty text comes back whole.
std::string Day(const std::string& date)
{
    return date.substr(0, 10);
}

// "Name" and its box from the column `column`, as the contact and forget rows lay them out.
void LabelledBox(const char* label, const char* id, std::string& text, float column)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine(column);
    // A width of -FLT_MIN makes the box reach the right edge of the window, whatever its size.
    ImGui::SetNextItemWidth(-FLT_MIN);
    InputString(id, text);
}

}

// Has to be called each frame while the window is open. The Begin and End calls, and the pushes
// and pops, must stay paired on every path, including the early return. Clicks that change more
// than the window are mostly kept in locals and acted on further down.
void App::DrawGdprWindow()
{
    GdprState& state = gdpr;
    if (!state.open)
        return;
    // The rights are looked at on each frame, not just on opening, so the window goes away when
    // the user is no longer an administrator.
    if (!IsAdministrator()) {
        state.open = false;
        return;
    }
    const float scale = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttonWidth = 110.0f * scale;
    const float column = 120.0f * scale;
    const legacy::GdprFields& record = schoolRecord.details.gdpr;

    ButtonBar bar { ButtonsWidth(2 * buttonWidth, 2), buttonWidth };
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(viewport->WorkSize.x * 0.95f, 760.0f * scale),
                                 std::min(viewport->WorkSize.y * 0.92f, 640.0f * scale)),
        ImGuiCond_Appearing);
    bar.MinWindowSize(520.0f * scale, 420.0f * scale);
    // The title bar's cross and the Close button both clear this local and not state.open, so that
    // the last line can still overrule them while an export runs.
    bool open = true;
    const bool shown = ImGui::Begin("GDPR information###gdpr", &open, ImGuiWindowFlags_NoCollapse);
    // ImGui needs End even when Begin returns false, as it does for a window that is collapsed or
    // fully clipped. The cross still counts on this path, with the same exception for a running
    // export.
    if (!shown) {
        ImGui::End();
        state.open = open || state.exporting;
        return;
    }
    DrawBanner("gdpr", "GDPR information");
    const float foot = bar.Height(1) + style.ItemSpacing.y + 1.0f;

    // A negative height means "all but this much": the body scrolls in what is left, and the
    // result line and the buttons stay in view below it.
    ImGui::BeginChild("##gdprbody", ImVec2(0.0f, -foot));
    if (state.intro) {
        ImGui::TextWrapped("%s", kIntroduction);
        ImGui::Spacing();
        ImGui::TextWrapped("If we need to contact someone at your school about data protection, who should it be?");
        ImGui::Spacing();
    }

    ui::SeparatorText("Data protection contact");
    // The boxes are locked while a request is out, so what they show stays what was sent until the
    // reply comes. Disabled blocks nest: the inner one below can't make the button live again
    // while this one holds.
    ImGui::BeginDisabled(state.busy);
    LabelledBox("Name", "##officer", state.contactName, column);
    LabelledBox("Position", "##position", state.contactPosition, column);
    ImGui::SetCursorPosX(column);
    const bool contactChanged = GdprContactChanged(state.contactName, state.contactPosition, record.gdprName);
    ImGui::BeginDisabled(!contactChanged);
    // The click is remembered and acted on after the window's End, so the rest of this frame is
    // drawn from unchanged state.
    const bool saveContact = ImGui::Button("Save contact", ImVec2(buttonWidth, 0.0f));
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    if (legacy::IsRealDate(record.gdprDate))
        ImGui::Text("Given %s", Day(record.gdprDate).c_str());
    else
        ImGui::TextUnformatted("Not given yet");
    ImGui::EndDisabled();

    ui::SeparatorText("Export the school's data");
    ImGui::TextWrapped("Everything the school has on the server (pupils, teachers, classes, layouts, every report and "
                       "picture) in one file. A full download is allowed once every 90 days; otherwise the file has "
                       "the copy on this computer.");
    // The file is a plain ZIP: nothing in it is encrypted.
    ImGui::TextWrapped("The file holds every pupil's data unencrypted: keep it where only you can read it, and delete "
                       "it once it isn't needed.");
    ImGui::Text("Last full download: %s",
        legacy::IsRealDate(record.gdprBackup) ? Day(record.gdprBackup).c_str() : "never");
    if (!state.log.empty()) {
        ImGui::BeginChild("##log", ImVec2(0.0f, 110.0f * scale), true);
        for (const std::string& line : state.log)
            ImGui::TextWrapped("%s", line.c_str());
        // Keeps the newest line in view. It runs on each frame of an export, so the log can't be
        // held at an earlier line until the export is over.
        if (state.exporting)
            ImGui::SetScrollHereY(1.0f);
        ImGui::EndChild();
    }

    ui::SeparatorText("Forget the school");
    bool forget = false;
    // Once a request is on record its date and sender take the place of the form, so a second one
    // can't be made from here.
    if (legacy::IsRealDate(record.gdprDelete)) {
        const std::string& who = record.gdprDeleteName;
        // Undoes the joining in GdprForget: "Name|Head" gives "Name" and "Head". Without a bar the
        // whole text is the name and the position is empty.
        const size_t split = who.find('|');
        const std::string name = who.substr(0, split);
        const std::string position = split == std::string::npos ? std::string() : who.substr(split + 1);
        ImGui::TextWrapped("Deletion of all the school's personal data was requested on %s by %s (%s).",
            Day(record.gdprDelete).c_str(), name.c_str(), position.c_str());
    } else {
        ImGui::TextWrapped("Asks us to delete all of the school's personal data: pupils, reports, teachers and "
                           "pictures. It can't be undone, so export the data first if you may need it.");
        ImGui::BeginDisabled(state.busy);
        LabelledBox("Your name", "##forgetname", state.forgetName, column);
        LabelledBox("Your position", "##forgetposition", state.forgetPosition, column);
        ImGui::SetCursorPosX(column);
        // Both boxes must be filled before the button can be pressed, as the stored request names
        // who asked and in what position.
        ImGui::BeginDisabled(state.forgetName.empty() || state.forgetPosition.empty());
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.75f, 0.2f, 0.2f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.85f, 0.25f, 0.25f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
        forget = ImGui::Button("Forget...", ImVec2(buttonWidth, 0.0f));
        // The 3 must match the number of colours pushed above, or the red would spread to later
        // widgets or the style stack would be left uneven.
        ImGui::PopStyleColor(3);
        ImGui::EndDisabled();
        ImGui::EndDisabled();
    }
    ImGui::EndChild();

    // The foot: the export's progress or the last result, then the buttons.
    if (state.exporting)
        ImGui::Text("Exporting... %d files so far", int(state.files.size()));
    else if (state.message.rfind("Saved", 0) == 0)
        ImGui::TextUnformatted(state.message.c_str());
    else if (!state.message.empty())
        ImGui::TextColored(kErrorColour, "%s", state.message.c_str());
    else
        ImGui::TextUnformatted("");
    ImGui::Separator();
    // Covers the Export button alone: a second export can't be started from here while one runs,
    // nor while a request is out. Import and Close stay live.
    ImGui::BeginDisabled(state.exporting || state.busy);
    if (ImGui::Button("Export...", ImVec2(buttonWidth, 0.0f)))
        Post([this] { GdprExportStart(); });
    ImGui::EndDisabled();
    ui::HoverTip("Save the whole school as a .gdpr file (named after the licence, which an import needs).");
    ImGui::SameLine();
    if (ImGui::Button("Import...", ImVec2(buttonWidth, 0.0f)))
        OpenGdprImport();
    ui::HoverTip("Bring a .gdpr export into this school.");
    bar.AlignRight();
    if (ImGui::Button("Close", ImVec2(buttonWidth, 0.0f)))
        open = false;

    // The tick is cleared at each new asking, so one left from a cancelled attempt doesn't count
    // as consent.
    if (forget) {
        state.forgetAsked = true;
        state.forgetConfirmed = false;
    }
    // The popup is opened here and not at the button, because ImGui ties a popup's name to the
    // window it is opened in. The button sits in the body's child window, and from there
    // BeginPopupModal below wouldn't find it.
    if (state.forgetAsked) {
        ImGui::OpenPopup("Forget the school?");
        state.forgetAsked = false;
    }
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Forget the school?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("Delete all of the school's personal data?");
        ImGui::TextUnformatted("Pupils, reports, teachers and pictures will be deleted for good. There's no undo.");
        ImGui::Checkbox("I understand, and the school's data has been exported if it's needed", &state.forgetConfirmed);
        // The box is the second step of consent: until it is ticked, the button that sends the
        // request does nothing.
        ImGui::BeginDisabled(!state.forgetConfirmed);
        if (ImGui::Button("Forget", ImVec2(buttonWidth, 0.0f))) {
            GdprForget();
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        // Without a close flag passed to BeginPopupModal the popup has no cross, so this button
        // and Escape are the ways out that send nothing.
        if (ImGui::Button("Cancel", ImVec2(buttonWidth, 0.0f)) || ui::IsKeyPressed(ui::Key::Escape, false))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::End();

    // GdprForget may have set the busy flag earlier in this same frame, so it is looked at again
    // here.
    if (saveContact && !state.busy)
        GdprSaveContact();
    // The window stays while an export runs: its chain reports here.
    state.open = open || state.exporting;
}

// Does nothing once a contact date is on record, so a school that has answered isn't asked again.
void App::OpenGdprReminder()
{
    if (!IsAdministrator() || webPlatform || legacy::IsRealDate(schoolRecord.details.gdpr.gdprDate))
        return;
    GdprExport(false);
    // Set after the call above, so that it holds whatever GdprExport did to the state. A contact
    // saved with success clears it again.
    gdpr.intro = true;
}

// Works on a copy, so a failed request leaves the record as it was. The copy also carries the
// fields of any forget request already made, since all four are stored again when the server
// agrees. A contact is joined like "Name|Bursar".
void App::GdprSaveContact()
{
    if (gdpr.busy)
        return;
    legacy::GdprFields copy = schoolRecord.details.gdpr;
    copy.gdprDate = GdprDateText(GdprLocalTime(WallSeconds()));
    copy.gdprName = WithoutBars(gdpr.contactName) + "|" + WithoutBars(gdpr.contactPosition);
    GdprSendFields(copy, [this](const legacy::Reply& reply) {
        if (reply.ok) {
            gdpr.intro = false;
            // The first word matters: the window shows a message that starts with "Saved" in the
            // normal colour and others in the error colour. The success text in GdprForget depends
            // on the same rule.
            gdpr.message = "Saved. Thank you.";
        } else {
            gdpr.message = "It wasn't saved: " + reply.error;
        }
    });
}

// Sends the request as a date and a "name|position" text among the school's details. When the
// server agrees, the stored date makes the window show who asked instead of the form. On failure
// the form and what was typed stay, ready for another try.
void App::GdprForget()
{
    if (gdpr.busy)
        return;
    legacy::GdprFields copy = schoolRecord.details.gdpr;
    copy.gdprDelete = GdprDateText(GdprLocalTime(WallSeconds()));
    copy.gdprDeleteName = WithoutBars(gdpr.forgetName) + "|" + WithoutBars(gdpr.forgetPosition);
    GdprSendFields(copy, [this](const legacy::Reply& reply) {
        if (reply.ok)
            gdpr.message = "Saved: the school's personal data is now scheduled for deletion.";
        else
            gdpr.message = "Something went wrong with the 'forget' request, please try again later (" + reply.error + ").";
    });
}

// The common path of both requests. The fields are captured by value, because the caller's copy is
// gone by the time a reply comes. The record is brought up to date and the busy flag cleared
// before `done` runs, so the callback sees the finished state and has only the message to set.
void App::GdprSendFields(const legacy::GdprFields& fields, std::function<void(const legacy::Reply&)> done)
{
    // Must be set before the request goes out: without a client the answer below runs at once and
    // clears it, and setting it afterwards would lock the window for good. Clearing the message
    // keeps an old result from being taken for this one's.
    gdpr.busy = true;
    gdpr.message.clear();
    legacy::Request request = NewRequest();
    legacy::WriteGdprFields(request, fields);
    auto answer = [this, fields, done = std::move(done)](const legacy::Reply& reply) {
        gdpr.busy = false;
        if (reply.ok) {
            // Both copies of the record take the four fields sent; the date of the last full
            // download stays whatever it is now.
            for (legacy::GdprFields* kept : { &schoolRecord.details.gdpr, &signInGdpr }) {
                kept->gdprDate = fields.gdprDate;
                kept->gdprName = fields.gdprName;
                kept->gdprDelete = fields.gdprDelete;
                kept->gdprDeleteName = fields.gdprDeleteName;
            }
        }
        done(reply);
    };
    // With no client a reply is made up here and put through the same answer, so the busy flag is
    // cleared and the user sees a message just as for a request that got no reply.
    if (!client) {
        legacy::Reply none;
        none.noAnswer = true;
        none.error = std::string(legacy::kNoReplyText);
        answer(none);
        return;
    }
    client->Send("updatedetails", request.Body(), true, std::move(answer));
}

}
