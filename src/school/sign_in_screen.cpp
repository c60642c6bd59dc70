// The sign-in screen, drawn before a teacher is signed in: the chosen school, its users, the
// password box, working offline from the copy on this computer, and the sign-in's progress or
// its error.
//
// FIXME: the full sign-in screen (the start cards, keeping school codes, the connection
// options and the foot buttons) replaces this plain form.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "foundation/text.h"
#include "platform/seal.h"

#include "imgui.h"

#include <array>
#include <cstring>

namespace qm {

void App::DrawSignInScreen()
{
    const int index = settings.last_school_code;
    const bool realSchool = index >= 0 && index < int(settings.school_code.size());
    const std::string code = realSchool ? settings.school_code[size_t(index)] : std::string();
    if (realSchool && userListSchool != code && !fetchingUsers && !busy)
        FetchUsernames();

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings
        | ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin("Sign in###signin", nullptr, flags)) {
        ImGui::PushFont(uiFonts.bold ? uiFonts.bold : ImGui::GetFont());
        ImGui::TextUnformatted(realSchool ? ("School " + code).c_str() : "Demonstration school");
        ImGui::PopFont();
        ImGui::Separator();

        if (busy) {
            // Three dots a second show that the sign-in is alive.
            static const std::array<const char*, 4> dots = { "", ".", "..", "..." };
            ImGui::Text("%s%s", busyText.c_str(), dots[size_t(ImGui::GetTime() * 3.0) % dots.size()]);
            redrawRequested = true;
        } else {
            if (!userListMessage.empty() && realSchool)
                ImGui::TextWrapped("%s", userListMessage.c_str());
            if (realSchool && fetchingUsers)
                ImGui::TextDisabled("Finding the school's users...");

            ImGui::TextUnformatted("Your name");
            if (ImGui::BeginListBox("##users", ImVec2(-1.0f, ImGui::GetTextLineHeightWithSpacing() * 8.0f))) {
                if (realSchool) {
                    for (size_t i = 0; i < userList.size(); ++i) {
                        std::string label = userList[i].fullName.empty() ? userList[i].login : userList[i].fullName + "  (" + userList[i].login + ")";
                        ImGui::PushID(int(i));
                        if (ImGui::Selectable(label.c_str(), int(i) == chosenUser))
                            chosenUser = int(i);
                        ImGui::PopID();
                    }
                } else {
                    for (size_t i = 0; i < demoSchool.teachers.size(); ++i) {
                        ImGui::PushID(int(i));
                        if (ImGui::Selectable(demoSchool.teachers[i].fullName.c_str(), int(i) == signInTeacher))
                            signInTeacher = int(i);
                        ImGui::PopID();
                    }
                }
                ImGui::EndListBox();
            }

            bool signIn = false;
            if (realSchool) {
                ImGui::TextUnformatted("Password");
                // The box's buffer is wiped after every frame, so the password is held in one
                // place only.
                char buffer[256] = {};
                std::strncpy(buffer, signInPassword.c_str(), sizeof buffer - 1);
                if (passwordFocusRequest) {
                    ImGui::SetKeyboardFocusHere();
                    passwordFocusRequest = false;
                }
                ImGui::SetNextItemWidth(-1.0f);
                if (ImGui::InputText("##password", buffer, sizeof buffer, ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue))
                    signIn = true;
                WipeText(signInPassword);
                signInPassword = buffer;
                WipeBytes(buffer, sizeof buffer);
            }
            if (ImGui::Button(realSchool ? "Sign in" : "Open the demonstration school"))
                signIn = true;
            if (signIn)
                DrawChooseName();

            // Working from the copy kept on this computer: offered after a sign-in that found
            // no server, and asked for at any time with Offline mode (which forgets the
            // credentials held and takes the name and password shown here). Both start on the
            // next frame, so that nothing changes under this window.
            if (offlineCopyOffered) {
                const std::string label = "Work offline from the copy saved " + offlineCopy.saved;
                if (ImGui::Button(label.c_str()))
                    Post([this] { StartOffline(); });
                ui::SetItemTooltip("%s", "Changes are kept, encrypted, on this computer and sent to the school server when it can be reached.");
            }
            if (ImGui::Button("Offline mode")) {
                if (!realSchool) {
                    signInError = "The demonstration school doesn't need a connection.";
                } else {
                    Post([this] {
                        if (busy || signedInToSchool)
                            return;
                        WipeText(credentials.password);
                        credentials = legacy::Credentials {};
                        StartOffline();
                    });
                }
            }
            ui::SetItemTooltip("%s", "Work from the copy of the school saved on this computer the last time you signed in. Changes are sent when you go back online.");
        }

        if (!signInError.empty()) {
            ImGui::Spacing();
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.80f, 0.15f, 0.15f, 1.0f));
            ImGui::TextWrapped("%s", signInError.c_str());
            ImGui::PopStyleColor();
        }
    }
    ImGui::End();
}

}
