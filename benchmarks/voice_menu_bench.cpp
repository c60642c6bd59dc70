// Help > Tutorials > Voice lists the voices every frame while it is open: the UI thread's CPU
// time for a headless frame with the menu open and three voice-service accounts of 100 voices
// each (under 0.5 ms), and the same with one account's submenu of 100 items open too.

#include "against_reference.h"
#include "headless_imgui.h"

#include "app/app.h"
#include "tutorial/uimap.h"
#include "voice/voice_commands.h"

#include "../tests/app/test_host.h"

#include <imgui.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double ThreadCpuSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

class MenuFrames {
public:
    MenuFrames()
    {
        qm::bench::StartHeadlessImGui(1280, 900);
        setenv("QM_TEST_VOICE", "1", 1);
        app.host = &host;
        for (int account = 1; account <= 3; ++account) {
            const std::string name = "Account " + std::to_string(account);
            app.settings.voice_account.push_back("polly|" + name + "|eu-west-2||AKID");
            std::vector<qm::tts::Voice>& voices = app.captionVoice.cloudVoices[name];
            for (int i = 0; i < 100; ++i)
                voices.push_back({ "polly:" + name + "/Voice" + std::to_string(i), "Voice " + std::to_string(i), "en-GB",
                    name + ", neural" });
        }
        app.voiceJobs.cloudVoicesLoaded = true;
        qm::uimap::SetRecording(true);
    }

    // One frame: the Tutorials menu of a menu bar, with the Voice menu inside it.
    void Frame()
    {
        qm::uimap::Commit();
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = m_mouse;
        io.MouseDown[0] = m_press;
        m_press = false;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 900));
        ImGui::Begin("Main", nullptr, ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoDecoration);
        if (ImGui::BeginMenuBar()) {
            if (ImGui::BeginMenu("Tutorials")) {
                app.DrawVoiceMenu();
                ImGui::EndMenu();
            }
            ImGui::EndMenuBar();
        }
        ImGui::End();
        ImGui::Render();
    }

    // Points at a control of the frame drawn last (pressing it when `press`); false when none.
    bool PointAt(const std::string& name, bool press)
    {
        std::optional<qm::uimap::Control> control = qm::uimap::Find(name);
        if (!control)
            return false;
        m_mouse = ImVec2((control->min.x + control->max.x) / 2, (control->min.y + control->max.y) / 2);
        m_press = press;
        return true;
    }

    // Opens the menus down to `name`, a frame or a few at a time; false when one didn't show.
    bool Open(const std::vector<std::pair<std::string, bool>>& path)
    {
        Frame();
        for (const auto& [name, press] : path) {
            bool shown = false;
            for (int tries = 0; tries < 30 && !shown; ++tries) {
                shown = PointAt(name, press);
                Frame();
            }
            if (!shown) {
                std::fprintf(stderr, "%s isn't drawn\n", name.c_str());
                return false;
            }
            for (int i = 0; i < 5; ++i)
                Frame();
        }
        return true;
    }

    // The median CPU time of a frame, in milliseconds.
    double MedianFrameMs(int frames)
    {
        std::vector<double> times;
        for (int i = 0; i < frames; ++i) {
            const double start = ThreadCpuSeconds();
            Frame();
            times.push_back((ThreadCpuSeconds() - start) * 1e3);
        }
        return qm::bench::Quantile(times, 0.5);
    }

    qm::test::TestHost host;
    qm::App app;

private:
    ImVec2 m_mouse { -1, -1 };
    bool m_press = false;
};

}

int main()
{
    MenuFrames frames;
    if (!frames.Open({ { "Main/Tutorials", true }, { "menu/Voice", false } })) {
        qm::uimap::SetRecording(false);
        return 1;
    }
    if (!qm::uimap::Find("menu/Account 1 (100 voices)")) {
        std::fprintf(stderr, "the Voice menu isn't open\n");
        return 1;
    }
    qm::bench::AddFigure({ "Frame CPU, Voice menu open, three accounts of 100 voices", frames.MedianFrameMs(300),
        "the budget", 0.5, "ms", 1.0, false });
    const auto drawn = [](const std::string& prefix) {
        for (const qm::uimap::Control& control : qm::uimap::Controls())
            if (control.name.starts_with(prefix))
                return true;
        return false;
    };
    if (!frames.Open({ { "menu/Account 1 (100 voices)", false } }) || !drawn("menu/Voice 99")) {
        std::fprintf(stderr, "the account's submenu isn't open\n");
        return 1;
    }
    qm::bench::AddFigure({ "Frame CPU, Voice menu and one account's 100 voices open", frames.MedianFrameMs(300),
        "the budget", 0.5, "ms", 1.0, false });
    qm::uimap::SetRecording(false);
    ImGui::DestroyContext();
    return 0;
}
