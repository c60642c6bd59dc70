// The administrator's Teachers window: the teachers' sign-ins (user name, password, full name,
// e-mail, own class, signature, pupil rights), the classes each may open or is named as
// teacher of, and the subjects each writes. Each change is one administrator write
// ("createuser", "updateuser", "deleteuser"), then the users table read again.
//
//   "Teachers###adm_teachers"
//   | dropped file -> the chosen teacher's signature, its id into the form ("Save to keep it")
//   | banner
//   | "##list": table "##users"    | "##form": heading, tabs Details | Classes | Subjects
//   | message line (and, after a save with a new password, that password until the window
//   |   moves on); "Add", "Delete" ... "Save", "Close"
//   | popup "Delete teacher?": never the administrator, nor the teacher signed in
//
// A new password is shown only in this window, where the administrator gives it out: never in
// the message line, the status bar, the command channel's state, a log or a file.

#include "admin/admin_form.h"
#include "admin/admin_frame.h"
#include "admin/passwords.h"
#include "admin/people_rules.h"
#include "admin/record_pickers.h"
#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "school/writers.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/picture_upload.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <ctime>
#include <filesystem>
#include <string>

namespace qm {

namespace {

// The colour of a list row whose teacher has no full name; Save is greyed for such a teacher until
// one is typed.
const ImVec4 kNoName(0.8f, 0.15f, 0.15f, 1.0f);

// The teacher as lists and messages name them: the full name, or the login without one.
std::string TeacherName(const legacy::User& user)
{
    return user.fullName.empty() ? user.login : user.fullName;
}

// Finds the class by id and returns its name, or "" for id 0 or an id no class has. The pointer is
// into the record's own string, so it must be used before the classes are changed or read again.
const char* ClassNameOf(const legacy::SchoolRecord& record, std::int32_t id)
{
    for (const legacy::Form& form : record.forms) {
        if (form.id == id && id != 0)
            return form.name.c_str();
    }
    return "";
}

// Forgets a password held in a text, its bytes overwritten first.
void Forget(std::string& secret)
{
    // Clearing alone sets the length to zero and can leave the characters in the string's buffer.
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

}

// The administrator is the user whose login equals the school code, letter case aside. The test
// for an empty code matters because a teacher being added has an empty stored login, which would
// otherwise equal an empty code.
bool App::TeacherIsAdministrator(const std::string& login) const
{
    return !credentials.schoolCode.empty() && EqualsIgnoringCase(login, credentials.schoolCode);
}

// Copies a row of the users table into the form. Everything the tabs edit is this copy, so
// choosing another teacher drops unsaved edits, and nothing reaches the table except through
// SaveTeacher.
void App::ChooseTeacher(const legacy::User& user)
{
    AdminForm& form = adminForm;
    form.chosenId = user.id;
    form.adding = false;
    form.teacher = user;
    // Kept apart from teacher.login, which the Username box edits: an update or a deletion has to
    // name the user as the server still knows them.
    form.storedLogin = user.login;
    // Wiped so that a password typed for one teacher can't be saved to the next one chosen.
    Forget(form.password);
    Forget(form.passwordAgain);
    Forget(form.savedPassword);
    // The Classes tab edits this decoded form; SaveTeacher encodes it back into teacher.access.
    form.access = DecodeClassAccess(user.access);
    form.choosingSubjects = false;
    adminMessage.clear();
}

// Checks the form, sends it as a new or a changed user, and then refills the form from the table
// as read back. A problem found by the check goes to the message line and nothing is sent.
void App::SaveTeacher()
{
    AdminForm& form = adminForm;
    const bool adding = form.adding;
    TeacherSave check = CheckTeacherSave(form.teacher.login, form.teacher.fullName, form.password, form.passwordAgain, adding);
    if (!check.problem.empty()) {
        adminMessage = check.problem;
        return;
    }
    // The user name the check returns replaces the typed one, so the form shows what is sent.
    form.teacher.login = check.userName;
    // Whatever teacher.access held before is replaced here; changes to the classes have to be made
    // in form.access.
    form.teacher.access = EncodeClassAccess(form.access);
    legacy::Request request = NewRequest();
    // An old login that is empty goes with a new teacher. For an existing one it is the stored
    // login, so a changed user name still reaches the right account. An empty password goes with a
    // save that keeps the present one.
    legacy::WriteUser(request, form.teacher, adding ? std::string_view() : std::string_view(form.storedLogin), form.password);
    // Compared again when the reply comes, so that a reply to an earlier opening of the window
    // doesn't touch the form of a later one.
    const std::uint64_t opening = form.opening;
    const std::string userName = check.userName;
    // Noted now because the callback empties the password fields, and its message depends on
    // whether one was sent.
    const bool withPassword = !form.password.empty();
    AdminWrite(adding ? "createuser" : "updateuser", request, { "getusers" },
        [this, opening, userName, withPassword](bool saved, const std::string&) {
            AdminForm& f = adminForm;
            // After a failed save the form stays as it was, passwords included, so the
            // administrator can press Save again without retyping.
            if (!saved || f.opening != opening)
                return;
            // The server's copy, found by the user name sent: of two, the later in the table.
            for (const legacy::User& user : schoolRecord.users) {
                // Only the table's side is lowered, so this match relies on the user name from the
                // check being in lower case already.
                if (ToLower(user.login) == userName) {
                    f.chosenId = user.id;
                    f.teacher = user;
                    // The next save or deletion names the user by this login, which matters when
                    // the save just made changed it.
                    f.storedLogin = user.login;
                    f.access = DecodeClassAccess(user.access);
                }
            }
            // From here Save updates the teacher just made; left true, a second press would try to
            // create them again.
            f.adding = false;
            // The password stays on show in the window for the administrator to give out, and
            // nowhere else.
            if (withPassword)
                f.savedPassword = f.password;
            // Emptied after the copy above, so that a later save of, say, the e-mail doesn't send
            // the password again. A save without a new password leaves an earlier one on show.
            Forget(f.password);
            Forget(f.passwordAgain);
            adminMessage = withPassword ? "Saved. Give them their username (" + userName + ") and the password shown below."
                                        : "Saved.";
        });
}

// Runs from the confirmation popup. It takes the id the Delete button marked and clears the mark
// before any test, so one confirmation makes at most one attempt.
void App::DeleteTeacher()
{
    AdminForm& form = adminForm;
    const std::int32_t id = form.deleteId;
    form.deleteId = 0;
    // The button is greyed by the same rules, but they are tested again as the form may have
    // changed since. The id must still be the chosen one because the request names the user by
    // form.storedLogin, which belongs to the chosen teacher.
    if (id == 0 || id != form.chosenId || TeacherIsAdministrator(form.storedLogin) || id == currentUser.id)
        return;
    legacy::Request request = NewRequest();
    request.Add("old", ToLower(form.storedLogin));
    const std::uint64_t opening = form.opening;
    AdminWrite("deleteuser", request, { "getusers" }, [this, opening, id](bool saved, const std::string&) {
        // Another teacher may have been chosen while the deletion was under way; their form and
        // any password on show are then left alone. Otherwise the id goes to 0, which puts the
        // form back to "Choose a teacher, or Add one."
        if (saved && adminForm.opening == opening && adminForm.chosenId == id) {
            adminForm.chosenId = 0;
            Forget(adminForm.savedPassword);
        }
    });
}

// Uploads a dropped picture as the signature of the teacher in the form, who may be a new one not
// yet saved. The picture's id goes into the form only, so Save is still needed to tie it to the
// teacher.
void App::SendTeacherSignature(const std::string& path)
{
    AdminForm& form = adminForm;
    if (form.chosenId == 0 && !form.adding) {
        adminMessage = "Choose a teacher first, then drop their signature on this window.";
        return;
    }
    // The picture's name is built from the teacher's name as it stands in the form and the file's
    // name without folder or extension: "scan.png" dropped for Mrs J. Smith gives "Signature - Mrs
    // J. Smith - scan".
    const std::string name = "Signature - " + TeacherName(form.teacher) + " - " + std::filesystem::path(path).stem().string();
    UploadDroppedPicture(*this, path, PictureKind::Signature, name, [](AdminForm& f) -> std::int32_t& { return f.teacher.image; },
        "The signature is in: Save to keep it. (Admin > Pictures can adjust it.)");
}

// Puts a tidied picture into the form, provided this window still shows the teacher it was tidied
// for. The test for 0 is needed because chosenId is 0 too when nobody is chosen, and the two would
// match.
void App::TakeTidiedSignature(std::int32_t teacherId, std::int32_t pictureId)
{
    if (adminForm.window != kAdminTeachers || adminForm.adding || adminForm.chosenId != teacherId || teacherId == 0)
        return;
    adminForm.teacher.image = pictureId;
    adminMessage = "The tidied signature is in: Save to keep it.";
}

// The signature box: a white card with a line to sign on, the picture fitted onto it.
void App::DrawSignatureBox(std::int32_t imageId, float scale)
{
    // At most 360 units wide before scaling, less in a narrow column. With no width left, nothing
    // is drawn and no space is taken.
    const float width = std::min(360 * scale, ImGui::GetContentRegionAvail().x);
    if (width <= 0)
        return;
    // The height follows the width in a fixed proportion: 360 wide gives about 176 high.
    const ImVec2 box(width, width * 228.0f / 466.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 end(at.x + box.x, at.y + box.y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(at, end, IM_COL32(255, 255, 255, 255));
    const float lineY = at.y + box.y * 0.55f;
    draw->AddLine(ImVec2(at.x + box.x * 0.05f, lineY), ImVec2(at.x + box.x * 0.95f, lineY), IM_COL32(0, 0, 0, 255), 2 * scale);
    bool drawn = false;
    if (imageId != 0) {
        // Asks for the picture each time the box is drawn. Until the cache has it with state 1 and
        // an image, the box shows "Loading..." instead.
        WantImage(imageId);
        auto found = pictureCache.find(imageId);
        if (found != pictureCache.end() && found->second.state == 1 && found->second.image && host) {
            CachedPicture& entry = found->second;
            const render::Image& image = *entry.image;
            // The texture is made on the first frame that has the image and kept in the cache
            // entry, so later frames reuse it. An image without width or height gets none, which
            // also keeps zero out of the divisions below.
            if (!entry.texture && image.width > 0 && image.height > 0)
                entry.texture = host->CreateTexture(image.rgba.data(), image.width, image.height);
            if (entry.texture) {
                // Leaves a margin of 4 units, scaled, on each side.
                const ImVec2 room(box.x - 8 * scale, box.y - 8 * scale);
                // The smaller ratio lets the whole picture fit with its proportions kept. At scale
                // 1 the room is about 352 by 168, so an 800 by 200 picture takes min(0.44, 0.84) =
                // 0.44 and is drawn 352 by 88, centred. A small picture is enlarged in the same
                // way.
                const float fit = std::min(room.x / float(image.width), room.y / float(image.height));
                const ImVec2 size(float(image.width) * fit, float(image.height) * fit);
                const ImVec2 from(at.x + (box.x - size.x) / 2, at.y + (box.y - size.y) / 2);
                draw->AddImage(entry.texture, from, ImVec2(from.x + size.x, from.y + size.y));
                drawn = true;
            }
        }
    }
    if (!drawn) {
        const char* text = imageId != 0 ? "Loading..." : "No signature: choose one, or drop a picture here";
        const ImVec2 size = ImGui::CalcTextSize(text);
        draw->AddText(ImVec2(at.x + (box.x - size.x) / 2, at.y + box.y * 0.3f), IM_COL32(120, 120, 120, 255), text);
    }
    draw->AddRect(at, end, IM_COL32(180, 180, 180, 255));
    // Drawing through the draw list takes no room in the layout. This empty item reserves the
    // box's space, and is the item that the next line records.
    ImGui::Dummy(box);
    uimap::AddLastItem("signature box");
}

// Draws the Details tab. Its fields write straight into form.teacher and the two password strings,
// and nothing is sent until Save; the exception is the kind of password, a program setting that is
// saved at once.
void App::DrawTeacherDetails(bool privileged, float scale)
{
    AdminForm& form = adminForm;
    legacy::User& teacher = form.teacher;
    const float column = 130 * scale;
    // Judged by the stored login, not the one in the box, so typing can't turn a teacher into the
    // administrator halfway through a word.
    const bool administrator = TeacherIsAdministrator(form.storedLogin);

    AdminFieldLabel("Full name", column);
    InputString("##fullname", teacher.fullName);
    uimap::AddLastItem("Full name");
    ui::SetItemTooltip("As it's printed on reports: \"Mrs J. Smith\".");

    AdminFieldLabel("Username", column);
    // The administrator is recognised by this login being equal to the school code, so it can't be
    // edited here.
    ImGui::BeginDisabled(administrator);
    InputString("##login", teacher.login);
    uimap::AddLastItem("Username");
    ImGui::EndDisabled();
    ui::SetItemTooltip(administrator ? "The administrator's username is the licence name."
                                     : "At least five letters or numbers. Empty: made from the full name.");

    // The password typed twice; Generate fills both.
    const ImGuiStyle& style = ImGui::GetStyle();
    AdminFieldLabel("Password", column);
    const float kindWidth = 150 * scale;
    const float generateWidth = 100 * scale;
    // The password box takes what the button, the list and the two gaps leave: with 470 units
    // free, a gap of 8 and scale 1, that is 470 - 150 - 100 - 16 = 204. It doesn't go below 60,
    // scaled.
    const float passWidth = std::max(60 * scale,
        ImGui::GetContentRegionAvail().x - kindWidth - generateWidth - 2 * style.ItemSpacing.x);
    ImGui::SetNextItemWidth(passWidth);
    InputString("##pass", form.password, ImGuiInputTextFlags_Password);
    uimap::AddLastItem("Password");
    ImGui::SameLine();
    if (ImGui::Button("Generate", ImVec2(generateWidth, 0))) {
        // Both fields get the same text, so the password counts as confirmed and is shown in plain
        // letters below.
        form.password = MakePassword(settings.easy_passwords);
        form.passwordAgain = form.password;
    }
    uimap::AddLastItem("Generate");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kindWidth);
    const char* kinds[] = { "Easy to remember", "Hard to guess" };
    if (ImGui::BeginCombo("##kind", kinds[settings.easy_passwords ? 0 : 1])) {
        for (int i = 0; i < 2; ++i) {
            // Entry 0 is the easy kind, so this marks entry 0 when the setting is on and entry 1
            // when it's off. A choice changes what the next Generate makes, not a password already
            // in the fields.
            if (ImGui::Selectable(kinds[i], (i == 0) == settings.easy_passwords)) {
                settings.easy_passwords = i == 0;
                SaveSettings();
            }
            uimap::AddLastItem(kinds[i]);
        }
        ImGui::EndCombo();
    }
    uimap::AddLastItem("Password kind");
    ui::SetItemTooltip("Easy to remember: two words and a number (\"PurpleOtter47\"): easier to give out, but easier to guess.\n"
                       "Hard to guess: 14 random letters and digits: much safer, but they'll need to write it down.");
    AdminFieldLabel("Again", column);
    InputString("##verify", form.passwordAgain, ImGuiInputTextFlags_Password);
    uimap::AddLastItem("Again");
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + column);
    // The password is readable only once both fields agree, so what the administrator reads here
    // is what Save would send. Until then the line holds a hint.
    if (!form.password.empty() && form.password == form.passwordAgain)
        ImGui::TextDisabled("New password: %s", form.password.c_str());
    else
        ImGui::TextDisabled("%s", form.adding ? "At least 8 characters, with a letter and a number."
                                              : "Leave both empty to keep the password.");

    AdminFieldLabel("Email", column);
    InputString("##email", teacher.email);
    uimap::AddLastItem("Email");
    AdminFieldLabel("Class", column);
    (void)ClassPicker(*this, "##class", &teacher.form, "(none)");
    uimap::AddLastItem("Class");

    AdminFieldLabel("Signature", column);
    // Leaves room on the right for the "Tidy one..." button. The lower limit of 1 matters because
    // ImGui gives a width of zero or less another meaning.
    ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - column));
    (void)PicturePicker(*this, "##sig", &teacher.image, 2);
    uimap::AddLastItem("Signature");
    ImGui::SameLine();
    // The tidied picture comes back by teacher id, through TakeTidiedSignature, so a teacher who
    // hasn't been saved yet can't have one.
    ImGui::BeginDisabled(form.chosenId == 0);
    if (ImGui::Button("Tidy one...", ImVec2(-FLT_MIN, 0)))
        OpenSignatureTidy(0, form.chosenId, "Signature - " + TeacherName(teacher));
    uimap::AddLastItem("Tidy one...");
    ImGui::EndDisabled();
    ui::SetItemTooltip(form.chosenId != 0 ? "Load a scanned or photographed signature, tidy it, and make it this teacher's."
                                          : "Save the new teacher first.");
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + column);
    // Shows the picture now in the form, so a signature just picked or dropped can be seen before
    // it is saved.
    DrawSignatureBox(teacher.image, scale);

    // The pupil rights: the administrator, head and deputy have them all.
    AdminFieldLabel("Pupils", column);
    const char* rights[] = { "Add", "Edit", "Delete" };
    bool ticked[3];
    // The rights are bits: 1 for Add, 2 for Edit, 4 for Delete. A value of 5 ticks Add and Delete.
    // For a privileged teacher all three show ticked, but the stored value isn't changed.
    for (int i = 0; i < 3; ++i)
        ticked[i] = privileged || (teacher.students & (1 << i)) != 0;
    ImGui::BeginDisabled(privileged);
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            ImGui::SameLine();
        ImGui::PushID(i);
        // The whole value is rebuilt from the three boxes: ticking Edit beside Add and Delete
        // gives 4 + 2 + 1 = 7. A bit beyond these three would be lost at the first click.
        if (ImGui::Checkbox(rights[i], &ticked[i]))
            teacher.students = (ticked[2] ? 4 : 0) + (ticked[1] ? 2 : 0) + (ticked[0] ? 1 : 0);
        uimap::AddLastItem(std::string("Pupils/") + rights[i]);
        ImGui::PopID();
    }
    ImGui::EndDisabled();
}

// Draws the Classes tab on form.access, which holds one flag for every class and two lists: the
// classes the teacher may open and those they are named in. A privileged teacher sees it all
// greyed.
void App::DrawTeacherClasses(bool privileged, float scale)
{
    AdminForm& form = adminForm;
    ClassAccess& access = form.access;
    ImGui::BeginDisabled(privileged);
    if (privileged)
        ImGui::TextWrapped("The administrator, head and deputy can open every class.");
    ImGui::Checkbox("Every class", &access.all);
    uimap::AddLastItem("Every class");
    ui::SetItemTooltip("They can open every class.");
    const float height = std::max(120 * scale, ImGui::GetContentRegionAvail().y);
    if (ImGui::BeginTable("##access", 3,
            ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY, ImVec2(0, height))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Class", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Can open", ImGuiTableColumnFlags_WidthFixed, 80 * scale);
        ImGui::TableSetupColumn("Named as teacher", ImGuiTableColumnFlags_WidthFixed, 130 * scale);
        ImGui::TableHeadersRow();
        // Hidden classes have no row, nor has the teacher's own class. That one is taken from the
        // form, so picking another class on the Details tab changes the rows at once. What the
        // lists hold for a class without a row isn't touched here.
        for (const legacy::Form& row : schoolRecord.forms) {
            if (row.hidden || row.id == form.teacher.form)
                continue;
            ImGui::TableNextRow();
            // The boxes have the same labels in every row, so the class id is what keeps ImGui
            // from taking them for one another.
            ImGui::PushID(row.id);
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted(row.name.c_str());
            ImGui::TableSetColumnIndex(1);
            // "Every class" ticks and greys the box without changing the list, so unticking it
            // brings the single choices back. The lists go by the name of the class, not its id.
            bool can = access.all || AccessListHas(access.classes, row.name);
            ImGui::BeginDisabled(access.all);
            if (ImGui::Checkbox("##can", &can))
                SetClassCanOpen(access, row.name, can);
            uimap::AddLastItem("can/" + row.name);
            ImGui::EndDisabled();
            ImGui::TableSetColumnIndex(2);
            // Being named is separate from being able to open: this box stays usable while "Every
            // class" is ticked.
            bool named = AccessListHas(access.teaches, row.name);
            if (ImGui::Checkbox("##named", &named))
                SetClassNamed(access, row.name, named);
            uimap::AddLastItem("named/" + row.name);
            ui::SetItemTooltip("A second teacher: named with the class teacher on reports, with their signature.");
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::EndDisabled();
}

// Draws the whole window for one frame and acts on its buttons. The list fills the form, the tabs
// edit it, and the foot saves, adds or deletes; several of the values worked out at the top are
// used in all of these.
void App::DrawTeachersAdmin()
{
    AdminForm& form = adminForm;
    if (form.window != kAdminTeachers)
        return;
    // The administrator's window alone: signing out or going offline closes it.
    if (!IsAdministrator()) {
        form.window = kAdminNone;
        Forget(form.savedPassword);
        return;
    }
    const float scale = host ? host->DpiScale() : 1.0f;
    AdminWindowFrame frame(scale);
    if (!frame.Begin("Teachers###adm_teachers", form.window, 980, 620, frame.RowWidth(2))) {
        // Begin also returns false when there is merely nothing to draw. The password on show is
        // wiped only if the window has really been closed.
        if (form.window == kAdminNone)
            Forget(form.savedPassword);
        return;
    }
    legacy::User& teacher = form.teacher;
    const bool chosen = form.chosenId != 0 && !form.adding;
    const legacy::Details& details = schoolRecord.details;
    // The details hold the head and deputy as text, so the id is compared as text. A new teacher
    // has id 0 and is kept from matching a "0" there.
    const std::string formId = std::to_string(teacher.id);
    const bool administrator = TeacherIsAdministrator(form.storedLogin);
    const bool head = teacher.id != 0 && formId == details.headTeacher;
    const bool deputy = teacher.id != 0 && formId == details.deputyHead;
    // Worked out before the list is drawn, so a row clicked in this frame gets its own heading and
    // tabs from the next frame.
    const bool privileged = administrator || head || deputy;

    // 1. A file dropped on the window becomes the teacher's signature.
    std::string dropped;
    if (TakeDroppedFile(*this, dropped))
        SendTeacherSignature(dropped);

    DrawBanner("teachers", "Teachers");

    // 2. The list.
    ImGui::BeginChild("##list", ImVec2(ImGui::GetContentRegionAvail().x * 0.5f, -frame.footer), true,
        ImGuiWindowFlags_None);
    const ImGuiTableFlags tableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable
        | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_ScrollX
        | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("##users", 8, tableFlags)) {
        // Keeps the header row and the Teacher column in view while the table scrolls either way.
        ImGui::TableSetupScrollFreeze(1, 1);
        ImGui::TableSetupColumn("Teacher", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoHide, 180 * scale);
        ImGui::TableSetupColumn("Class", ImGuiTableColumnFlags_WidthFixed, 100 * scale);
        ImGui::TableSetupColumn("Sign-ins", ImGuiTableColumnFlags_WidthFixed, 60 * scale);
        ImGui::TableSetupColumn("AI tokens used", ImGuiTableColumnFlags_WidthFixed, 100 * scale);
        ImGui::TableSetupColumn("Last signed in", ImGuiTableColumnFlags_WidthFixed, 130 * scale);
        ImGui::TableSetupColumn("Version", ImGuiTableColumnFlags_WidthFixed, 110 * scale);
        ImGui::TableSetupColumn("Created", ImGuiTableColumnFlags_WidthFixed, 130 * scale);
        ImGui::TableSetupColumn("Last changed", ImGuiTableColumnFlags_WidthFixed, 130 * scale);
        ImGui::TableHeadersRow();
        // Read once, so that every row's times are set against the same moment.
        const std::time_t now = std::time(nullptr);
        for (const legacy::User& row : schoolRecord.users) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            std::string label = TeacherName(row);
            if (TeacherIsAdministrator(row.login))
                label += "  (administrator)";
            // ImGui hides what follows "##" but uses it to tell items apart, so two teachers with
            // the same name stay separate rows: "Mrs J. Smith##12" and "Mrs J. Smith##31".
            label += "##" + std::to_string(row.id);
            if (row.fullName.empty())
                ImGui::PushStyleColor(ImGuiCol_Text, kNoName);
            // The selectable spans all columns, so a click or the user name's tooltip works
            // anywhere along the row.
            const bool clicked = ImGui::Selectable(label.c_str(), chosen && row.id == form.chosenId,
                ImGuiSelectableFlags_SpanAllColumns);
            if (row.fullName.empty())
                ImGui::PopStyleColor();
            uimap::AddLastItem("row/" + row.login);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("Username: %s", row.login.c_str());
            // The form is replaced at once, without asking about unsaved edits.
            if (clicked)
                ChooseTeacher(row);
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(ClassNameOf(schoolRecord, row.form));
            ImGui::TableSetColumnIndex(2);
            ImGui::Text("%d", row.webLoginCount);
            ImGui::TableSetColumnIndex(3);
            ImGui::Text("%lld", (long long)row.tokens);
            ImGui::TableSetColumnIndex(4);
            ImGui::TextUnformatted(AccountTimeText(row.webLastLogin, now).c_str());
            ImGui::TableSetColumnIndex(5);
            ImGui::TextUnformatted(AccountVersionText(row.version).c_str());
            ImGui::TableSetColumnIndex(6);
            ImGui::TextUnformatted(AccountTimeText(row.createdOn, now).c_str());
            ImGui::TableSetColumnIndex(7);
            ImGui::TextUnformatted(AccountTimeText(row.updatedOn, now).c_str());
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();

    // 3. The form.
    ImGui::SameLine();
    ImGui::BeginChild("##form", ImVec2(0, -frame.footer));
    if (chosen || form.adding) {
        ImGui::TextDisabled("%s", form.adding ? "A new teacher"
                : administrator              ? "The school's administrator"
                : head                       ? "The head teacher"
                : deputy                     ? "The deputy head"
                                             : "Teacher");
        if (ImGui::BeginTabBar("##teachertabs")) {
            if (ImGui::BeginTabItem("Details")) {
                DrawTeacherDetails(privileged, scale);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Classes")) {
                DrawTeacherClasses(privileged, scale);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Subjects")) {
                // The indent equals the label column of the Details tab, so the two tabs line up.
                DrawTeacherSubjects(teacher, privileged, 130 * scale);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    } else {
        ImGui::TextDisabled("Choose a teacher, or Add one.");
    }
    ImGui::EndChild();

    // 4. The message line.
    DrawAdminStatus(adminMessage, adminBusy);

    // 5. The foot.
    if (ImGui::Button("Add", ImVec2(frame.unit, 0))) {
        // Empties the form for a new teacher, much as ChooseTeacher fills it. With chosenId at 0,
        // a deletion or tidied signature still on its way for the previous teacher no longer
        // matches the form. The local teacher refers to form.teacher, so Save below is greyed from
        // this frame on, until a full name is typed.
        form.adding = true;
        form.chosenId = 0;
        form.teacher = legacy::User();
        form.storedLogin.clear();
        Forget(form.password);
        Forget(form.passwordAgain);
        Forget(form.savedPassword);
        form.access = ClassAccess();
        form.choosingSubjects = false;
    }
    uimap::AddLastItem("Add");
    ImGui::SameLine();
    // The administrator's account and the one signed in can't be deleted, and a deletion has to
    // wait for a write under way.
    ImGui::BeginDisabled(!chosen || adminBusy || administrator || form.chosenId == currentUser.id);
    // Only marks the teacher; the popup below opens on the mark and asks first.
    if (ImGui::Button("Delete", ImVec2(frame.unit, 0)))
        form.deleteId = form.chosenId;
    uimap::AddLastItem("Delete");
    ImGui::EndDisabled();
    if (!form.savedPassword.empty()) {
        // The password just saved, readable and copyable here until another teacher is chosen,
        // one is added or the window closes.
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Password:");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(180 * scale);
        InputString("##newpassword", form.savedPassword, ImGuiInputTextFlags_ReadOnly);
        uimap::AddLastItem("New password");
        ImGui::SameLine();
        if (ImGui::Button("Copy", ImVec2(0, 0)))
            ImGui::SetClipboardText(form.savedPassword.c_str());
        uimap::AddLastItem("Copy password");
    }
    frame.bar.AlignRight();
    // One write at a time, and a full name is required: it is what lists and signatures' names
    // show.
    ImGui::BeginDisabled(adminBusy || !(chosen || form.adding) || teacher.fullName.empty());
    if (ImGui::Button("Save", ImVec2(frame.unit, 0)))
        SaveTeacher();
    uimap::AddLastItem("Save");
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(frame.unit, 0))) {
        form.window = kAdminNone;
        // The password on show goes whenever this window closes, here as well as by its frame or
        // by the loss of administrator rights above.
        Forget(form.savedPassword);
    }
    uimap::AddLastItem("Close");

    // The delete confirmation.
    if (BeginAdminDeletePopup("Delete teacher?", form.deleteId != 0)) {
        bool close = false;
        ImGui::Text("Delete %s? They won't be able to sign in. What they wrote stays.", TeacherName(teacher).c_str());
        if (ImGui::Button("Delete", ImVec2(frame.unit, 0))) {
            // Must come before the mark is cleared below, since it reads the id from there.
            DeleteTeacher();
            close = true;
        }
        uimap::AddLastItem("popup/Delete");
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(frame.unit, 0)) || ui::IsKeyPressed(ui::Key::Escape, false))
            close = true;
        uimap::AddLastItem("popup/Cancel");
        // Clearing the mark on Cancel as well keeps the popup from being asked for again in the
        // next frame. It also closes if the mark has gone for another reason.
        if (close || form.deleteId == 0) {
            form.deleteId = 0;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::End();
}

}
