// The "E-Mail Documents" window: the school's mail settings, the sender, subject and message,
// what to attach and whom to send to, the list of recipients (or, after a run, their
// results), the progress of a run with Stop, and the Test, Send..., Save log... and Close
// buttons with the confirmation before sending.
//
//   DrawEmailWindow (every frame, also while closed)
//     a finished run taken over: summary, log, results (or the status bar when closed)
//     settings (disabled while busy)
//     the table of rows: results while the results view is on, else the recipients now
//     progress and Stop | the message line | how many have an address
//     buttons, and the "Send the reports?" confirmation

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "output/email/email_window.h"
#include "tutorial/uimap.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

namespace qm {

namespace {

const ImVec4 kRed(0.85f, 0.20f, 0.20f, 1.0f);
const ImVec4 kGreen(0.15f, 0.60f, 0.25f, 1.0f);

constexpr const char* kSubjectHint = "[forename], [surname], [report], [teacher], [class] and [head] are filled in for each pupil.";

bool StartsWith(const std::string& text, const char* start)
{
    // With 0 as the last position allowed, rfind tests only the start of the text and doesn't
    // search the rest of it.
    return text.rfind(start, 0) == 0;
}

/// A label in the column before the fields, then the cursor at the field column.
void Label(const char* text, float column)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine(column);
}

/// A multi-line field bound to a std::string.
bool InputStringMultiline(const char* label, std::string& text, const ImVec2& size)
{
    // The size passed is the string's capacity plus its terminating null. When the typed text
    // needs more, ImGui calls InputStringResize with `text` as its user data; without that flag
    // and callback the input would stop at the present capacity.
    return ImGui::InputTextMultiline(label, text.data(), text.capacity() + 1, size,
        ImGuiInputTextFlags_CallbackResize, InputStringResize, &text);
}

}

void App::DrawEmailWindow()
{
    EmailWindowState& window = emailWindow;
    // The fields below write straight into the window's own copy. StartEmail is what passes
    // changes on to the school's variables; edits made without a test or a sending are lost when
    // the closed window is opened again, because LoadEmailSettings then reads the stored ones.
    EmailSettings& settings = window.settings;

    // 1. A run that ended is taken over.
    if (emailJob.finished && !emailJob.busy) {
        // Clearing the flag makes the takeover happen once. It stands before the check for a
        // closed window, so that a run which ends after the window was closed is still reported.
        emailJob.finished = false;
        window.messageLine = emailJob.Summary();
        window.log = emailJob.Log();
        // StartEmail turns the results view off for a test, so the test's single row doesn't
        // replace the results of an earlier run.
        if (window.resultsView)
            window.results = emailJob.Results();
        if (!window.open)
            ShowStatus(window.messageLine);
    }

    // 2. Nothing more while closed.
    if (!window.open)
        return;

    // 3. The window.
    const float s = host ? host->DpiScale() : 1.0f;
    const float column = 110 * s;
    // Read once, so that the fields, the rows, the progress line and the buttons agree within a
    // frame even when a run starts or ends part-way through it.
    const bool busy = emailJob.busy;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextWindowSize(ImVec2(760 * s, 680 * s), ImGuiCond_FirstUseEver);
    // ImGui takes the window's identity from the part after "###", so the title can be reworded
    // without losing the remembered size and position. End is due even when Begin returns false,
    // as it does for a collapsed window.
    if (!ImGui::Begin("E-Mail Documents###emaildocs", &window.open)) {
        ImGui::End();
        return;
    }
    // 4. The settings.
    ImGui::BeginDisabled(busy);
    Label("Server", column);
    ImGui::SetNextItemWidth(-FLT_MIN);
    (void)InputString("##server", settings.server);
    uimap::AddLastItem("Server");
    ui::HoverTip("The school's outgoing mail server (SMTP), for example smtp.gmail.com or smtp.office365.com.");

    Label("Encryption", column);
    ImGui::SetNextItemWidth(160 * s);
    if (ImGui::BeginCombo("##security", EncryptionName(settings.mode))) {
        for (int mode = 0; mode < kEncryptionModes; ++mode) {
            // Picking a mode also replaces the port, even when the mode was already chosen: with
            // STARTTLS and port 2525, picking STARTTLS again gives 587.
            if (ImGui::Selectable(EncryptionName(mode), mode == settings.mode)) {
                settings.mode = mode;
                settings.port = DefaultPortOf(mode);
            }
        }
        ImGui::EndCombo();
    }
    ui::HoverTip("STARTTLS (port 587) for most mail services; SSL/TLS (port 465) for some. Unencrypted (port 25) "
                 "sends the password as plain text: only for a mail server on the school's own network.");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Port");
    ImGui::SameLine();
    // The number itself gets the 110; its two step buttons come beside it.
    ImGui::SetNextItemWidth(110 * s + 2 * (ImGui::GetFrameHeight() + style.ItemInnerSpacing.x));
    (void)ImGui::InputInt("##port", &settings.port, 1, 100);
    // Held once the field is left: no port (0) is the mode's own, never port 1.
    if (!ImGui::IsItemActive())
        settings.port = HeldPort(settings.port, settings.mode);

    Label("User name", column);
    ImGui::SetNextItemWidth(-FLT_MIN);
    (void)InputString("##user", settings.user);
    ui::HoverTip("Usually the school's email address. Empty for a server that doesn't ask for one.");

    // The password belongs to the window's state and not to `settings`, so EmailSettingChanges has
    // nothing of it to store. StartEmail copies it into the request.
    Label("Password", column);
    ImGui::SetNextItemWidth(-FLT_MIN);
    (void)InputString("##password", window.password, ImGuiInputTextFlags_Password);
    uimap::AddLastItem("Password");
    ui::HoverTip("For security reasons your password is not saved on our servers: it's kept only until you close the "
                 "program.\nSome mail services (Gmail, Microsoft 365 with extra security) need an \"app password\" made "
                 "in the account's settings.");

    Label("From", column);
    ImGui::SetNextItemWidth(-FLT_MIN);
    (void)InputString("##from", settings.from);
    uimap::AddLastItem("From");
    ui::HoverTip("The address the emails come from (and the test goes to), for example office@testfield.sch.uk.\n"
                 "\"Testfield Primary <office@testfield.sch.uk>\" shows the school's name too.");

    ImGui::Separator();
    Label("Subject", column);
    ImGui::SetNextItemWidth(-FLT_MIN);
    (void)InputString("##subject", settings.subject);
    uimap::AddLastItem("Subject");
    ui::HoverTip(kSubjectHint);
    Label("Message", column);
    (void)InputStringMultiline("##body", settings.message, ImVec2(-FLT_MIN, 110 * s));
    ui::HoverTip(kSubjectHint);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + column);
    // This changes only the window's copy; the defaults can reach the school server when
    // StartEmail next compares the settings.
    if (ImGui::Button("Reset the subject and message")) {
        settings.subject = kDefaultEmailSubject;
        settings.message = kDefaultEmailMessage;
    }

    Label("Attach", column);
    // The two buttons show one switch, `pdf`, and its opposite, so exactly one of them is marked.
    if (ImGui::RadioButton("Pictures of the pages", !settings.pdf))
        settings.pdf = false;
    ui::HoverTip("Each page as a picture (page1of2.png...), which opens on any phone or computer.");
    ImGui::SameLine();
    if (ImGui::RadioButton("A PDF", settings.pdf))
        settings.pdf = true;
    ui::HoverTip("The whole report as one PDF, as Backups > Report as PDF makes it.");
    ImGui::SameLine(0, 24 * s);
    (void)ImGui::Checkbox("Higher quality", &settings.higherQuality);
    ui::HoverTip(settings.pdf ? "Lossless pages (bigger files); otherwise JPEG pages, as a photocopy."
                              : "Full-size JPEG pictures (bigger files); otherwise half-size PNG pictures, as the original.");

    Label("Send to", column);
    // A click on either choice leaves the results view, even on the one already marked. That
    // brings back the current recipients and lets Send... be used again.
    if (ImGui::RadioButton("Selected pupils", !window.everyoneListed)) {
        window.everyoneListed = false;
        window.resultsView = false;
    }
    uimap::AddLastItem("Selected pupils");
    ImGui::SameLine();
    if (ImGui::RadioButton("Everyone listed", window.everyoneListed)) {
        window.everyoneListed = true;
        window.resultsView = false;
    }
    uimap::AddLastItem("Everyone listed");
    ImGui::EndDisabled();

    // 5. The rows.
    std::vector<EmailRecipient> live;
    // During a sending run the job's rows are fetched anew each frame, so results appear as they
    // come. During a test the view is off and the table keeps showing the current recipients.
    if (window.resultsView && busy)
        live = emailJob.Results();
    else if (!window.resultsView)
        live = BuildEmailRecipients(window.everyoneListed);
    // A reference to one of two vectors, so no rows are copied. After a run the kept
    // `window.results` are shown, and `live` stays empty.
    const std::vector<EmailRecipient>& rows = window.resultsView && !busy ? window.results : live;
    // Counted over the rows shown, and used for the count line, the Send... button and the
    // confirmation. With 30 rows of which 3 have no address it is 27.
    int withAddress = 0;
    for (const EmailRecipient& row : rows)
        withAddress += row.addresses.empty() ? 0 : 1;

    // What goes below the table: one line (or the wrapped message), a separator, the buttons.
    // The progress bar and the count are a frame high; the message is as high as it wraps.
    float line = ImGui::GetFrameHeight();
    // Measured at the width that the message is later wrapped to; otherwise a long message would
    // push the buttons out of the window.
    if (!busy && !window.messageLine.empty())
        line = ImGui::CalcTextSize(window.messageLine.c_str(), nullptr, false, ImGui::GetContentRegionAvail().x).y;
    // Three gaps: after the table, after the line and after the separator, whose own height is the
    // 1. With a frame height of 19 and a spacing of 4 this is 19 + 19 + 12 + 1 = 51. Anything
    // added below the table has to be added here too.
    const float foot = line + ImGui::GetFrameHeight() + style.ItemSpacing.y * 3 + 1;
    // In a very low window the table keeps its 80 and the foot runs past the bottom edge, so the
    // window scrolls.
    const float tableHeight = std::max(80 * s, ImGui::GetContentRegionAvail().y - foot);

    // 6. The table.
    const ImGuiTableFlags tableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders
        | ImGuiTableFlags_ScrollY;
    // Unlike Begin and End, EndTable may be called only when BeginTable returned true.
    if (ImGui::BeginTable("##emailrows", 4, tableFlags, ImVec2(0, tableHeight))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("UPN", ImGuiTableColumnFlags_WidthFixed, 110 * s);
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthFixed, 160 * s);
        // The two stretched columns share what the fixed ones leave in the ratio 2 to 1.5: of 350
        // left, this one gets 200 and Result 150.
        ImGui::TableSetupColumn("E-Mail", ImGuiTableColumnFlags_WidthStretch, 2.0f);
        ImGui::TableSetupColumn("Result", ImGuiTableColumnFlags_WidthStretch, 1.5f);
        ImGui::TableHeadersRow();
        // Only the rows in view are drawn. The clipper works out positions from one row height, so
        // the cells have to stay one line high; wrapping a long result here would upset the
        // scrolling.
        ImGuiListClipper clipper;
        clipper.Begin(int(rows.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const EmailRecipient& row = rows[size_t(i)];
                const bool none = row.addresses.empty();
                ImGui::TableNextRow();
                ImGui::PushID(i);
                if (none)
                    ImGui::PushStyleColor(ImGuiCol_Text, kRed);
                ImGui::TableSetColumnIndex(0);
                ImGui::TextUnformatted(row.upn.c_str());
                ImGui::TableSetColumnIndex(1);
                ImGui::TextUnformatted(row.name.c_str());
                ImGui::TableSetColumnIndex(2);
                if (none) {
                    ImGui::TextUnformatted("(no email address)");
                    // Popped before the tip, which would otherwise be drawn in red as well, and
                    // before the Result cell, which sets its own colour. The push above depends on
                    // the same `none`, so the two stay paired.
                    ImGui::PopStyleColor();
                    ui::HoverTip("Add a parent's address in Admin > Pupils (or the pupil's details).");
                } else {
                    std::string joined;
                    for (const std::string& address : row.addresses)
                        joined += (joined.empty() ? "" : "; ") + address;
                    ImGui::TextUnformatted(joined.c_str());
                }
                ImGui::TableSetColumnIndex(3);
                // The cell stays empty until the row is marked `done`; `sent` then chooses the
                // colour. The tip repeats the text because the column may cut it off.
                if (row.done) {
                    ImGui::PushStyleColor(ImGuiCol_Text, row.sent ? kGreen : kRed);
                    ImGui::TextUnformatted(row.result.c_str());
                    ImGui::PopStyleColor();
                    ui::HoverTip(row.result.c_str());
                }
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }

    // 7. Progress, the message line, or how many have an address.
    if (busy) {
        const int done = emailJob.done;
        // At least 1, so that a run with no recipients doesn't divide by zero. The overlay shows
        // the real total; 7 of 28 fills a quarter of the bar.
        const int total = std::max(int(emailJob.total), 1);
        const std::string overlay = window.lastRunTest
            ? std::string("Sending the test...")
            : std::to_string(done) + " of " + std::to_string(int(emailJob.total));
        // Leaves room for the Stop button and one gap. The lower limit matters because ImGui reads
        // a zero or negative width as a different kind of size.
        const float width = std::max(ImGui::GetContentRegionAvail().x - 120 * s - style.ItemSpacing.x, 1.0f);
        ImGui::ProgressBar(std::clamp(float(done) / float(total), 0.0f, 1.0f), ImVec2(width, 0), overlay.c_str());
        ImGui::SameLine();
        // Outside the disabled blocks, so it can be pressed while a run is busy.
        if (ImGui::Button("Stop", ImVec2(120 * s, 0)))
            emailJob.Stop();
        // The counters move without waking the program: another frame comes at once.
        redrawRequested = true;
    } else if (!window.messageLine.empty()) {
        const std::string& text = window.messageLine;
        // The colour hangs on the wording: "Put " begins both refusals in StartEmail, and the
        // other two have to match what the job's Summary says. Rewording one of them without
        // changing this line loses the red.
        const bool red = StartsWith(text, "Stopped") || StartsWith(text, "The test failed") || StartsWith(text, "Put ");
        if (red)
            ImGui::PushStyleColor(ImGuiCol_Text, kRed);
        // 0 wraps at the right edge of the content, the width used for the height above.
        // TextUnformatted then takes the text as it is, so a percent sign in it isn't read as a
        // format.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopTextWrapPos();
        if (red)
            ImGui::PopStyleColor();
    } else {
        // Besides lining up the text, this makes the line a frame high, as the foot's height
        // assumes.
        ImGui::AlignTextToFramePadding();
        ImGui::Text("%d of %zu %s an email address.", withAddress, rows.size(),
            rows.size() == 1 ? "pupil has" : "pupils have");
    }

    // 8. The buttons.
    ImGui::Separator();
    const ImVec2 button(120 * s, 0);
    // Covers Test, Send... and Save log.... The nested blocks can only disable more: a false
    // inside doesn't enable a button again during a run.
    ImGui::BeginDisabled(busy);
    // A refusal by StartEmail shows in the next frame, because the message line has already been
    // drawn in this one.
    if (ImGui::Button("Test", button))
        StartEmail(true);
    ui::HoverTip("Sends one email to the From address, with nothing attached, to check the settings.");
    ImGui::SameLine();
    // After a run the results view stays on, so a second click can't send the same reports again
    // until the user chooses whom to send to.
    ImGui::BeginDisabled(withAddress == 0 || window.resultsView);
    // ImGui finds a popup by its name and the current ID stack. This call and BeginPopupModal
    // below need the same text and the same level, so neither may move inside a PushID.
    if (ImGui::Button("Send...", button))
        ImGui::OpenPopup("Send the reports?");
    uimap::AddLastItem("Send...");
    ImGui::EndDisabled();
    if (window.resultsView)
        ui::HoverTip("Choose Selected pupils or Everyone listed again to send more.");
    ImGui::SameLine();
    // StartEmail clears the log and the takeover at the top fills it, so this stays disabled until
    // a run has ended.
    ImGui::BeginDisabled(window.log.empty());
    // The posted call holds its own copy of the log, so a new run that clears `window.log` doesn't
    // change what gets saved.
    if (ImGui::Button("Save log...", button)) {
        // The save dialog opens at the start of the next frame, outside this window.
        Post([this, log = window.log] { SaveEmailLog(log); });
    }
    uimap::AddLastItem("Save log...");
    ImGui::EndDisabled();
    ui::HoverTip("What was said with the mail server (not your password), for whoever looks after the school's email.");
    // Close comes after the end of the disabled block, so the window can be closed during a run.
    // The run goes on, and its summary then goes to the status bar.
    ImGui::EndDisabled();
    // Puts Close at the right edge: with the content ending at 752 and a scale of 1 it starts at
    // 632. In a very narrow window it starts no further left than a line does.
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - 120 * s, ImGui::GetCursorPosX()));
    if (ImGui::Button("Close", button))
        window.open = false;

    // 9. The confirmation.
    if (ImGui::BeginPopupModal("Send the reports?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // The number comes from this frame's rows. StartEmail doesn't receive them: it builds the
        // list again through BuildEmailRecipients with the same choice of pupils.
        ImGui::Text("Email %d %s now, each to the addresses in their record?", withAddress,
            withAddress == 1 ? "pupil's report" : "pupils' reports");
        const int without = int(rows.size()) - withAddress;
        if (without > 0)
            ImGui::Text("%d without an email address will be left out.", without);
        ImGui::TextUnformatted("Each email goes as soon as it's made: it can't be called back.");
        if (ImGui::Button("Send", button)) {
            // The popup closes whether or not the run starts; when From or Server is refused, the
            // reason is in the message line behind it.
            StartEmail(false);
            ImGui::CloseCurrentPopup();
        }
        uimap::AddLastItem("Send");
        ImGui::SameLine();
        // ImGui doesn't close a modal popup on Escape by itself, so the key is checked here.
        if (ImGui::Button("Cancel", button) || ui::IsKeyPressed(ui::Key::Escape, false))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    ImGui::End();
}

}
