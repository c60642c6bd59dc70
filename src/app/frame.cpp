// One frame of the whole program, on the UI thread.
//
// How it fits together:
//
//   RunMessageLoop()                 one DrawFrame per pass (message_loop.cpp)
//   OnFramebufferSize()              and one per size change while an edge is dragged
//   DrawFrame()
//   | RunPosted()                    posted work, then the pumps of the background jobs
//   | ServeMcpRequests()             the AI-access requests queued since the last frame
//   | ApplyTheme()                   when themeChanged
//   | Host::NewFrame()               window animation, back-ends' frame
//   | StepVideoCapture()             a video being made: its phases, size and frame time
//   | StepTutorial()                 the tutorial player writes its pointer and keys
//   | PollAiPresenter()              an AI presenting: its answers, tool calls and turns
//   | ImGui::NewFrame()
//   | RecordTutorialInput()          the tutorial recorder reads the frame's mouse and keys
//   | StepFollowAlong()              follow along watches the clicks and keys
//   | windows                        the sign-in screen, or every window of the signed-in
//   |                                program; then those of both screens and the overlays
//   | DrawRecordingBar()             the recorder's bar, after every window, before the help
//   |                                window and the title bars' "?"
//   | DrawTutorialBar()              the tutorial's overlays and bar, after every window
//   | DrawVideoCard()                a video's caption and chapter tracks and its cards
//   | DrawFollowBar()                follow along's box, outlines and buttons
//   | ImGui::Render()
//   | ApplyTutorialCamera()          the main window's lists zoomed while a tutorial plays
//   | Host::RenderPresent()          with the theme's clear colour
//   | UpdateWindowTitle()
//
// A frame asked for inside a frame (a size change while one is being drawn) returns at once.
// Worker threads never come here: they publish in their own job objects and wake the UI
// thread, and the pumps of this frame take their results.

#include "app/app.h"
#include "app/dock_layout.h"
#include "app/font_texture.h"
#include "app/frame.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/menus.h"
#include "app/theme.h"
#include "app/window_title.h"
#include "platform/folders.h"
#include "tutorial/uimap.h"
#include "update/crash_reports.h"
#include "update/help.h"
#include "update/support.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <chrono>
#include <filesystem>

namespace qm {

const char* PerformanceRedrawText(bool continuousRedraw)
{
    return continuousRedraw ? "Redrawing continuously" : "Redraws only on change";
}

void DrawPerformanceOverlay(App& app)
{
    float scale = app.host ? app.host->DpiScale() : 1.0f;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImVec2 corner(viewport->WorkPos.x + viewport->WorkSize.x - 12, viewport->WorkPos.y + 12);
    ImGui::SetNextWindowPos(corner, ImGuiCond_Always, ImVec2(1, 0));
    ImGui::SetNextWindowBgAlpha(0.85f);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings
        | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs
        | ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin("###PerformanceOverlay", nullptr, flags)) {
        ImGui::Text("%.0f fps  |  UI %.2f ms", ImGui::GetIO().Framerate, app.uiTime);
        ImGui::PlotLines("##frameTimes", app.frameTimes.data(), (int)app.frameTimes.size(),
            app.frameCount % (int)app.frameTimes.size(), nullptr, 0.0f, 4.0f, ImVec2(180 * scale, 32 * scale));
        ImGui::TextUnformatted(PerformanceRedrawText(app.settings.continuous_redraw));
    }
    ImGui::End();
}

void TakeDroppedFilesHint(App& app)
{
    if (app.droppedFiles.empty())
        return;
    // A window that takes the files does so in the first two frames after the drop.
    if (++app.framesSinceDrop <= 2)
        return;
    app.ShowStatus("Drop a picture onto a pupil's details, a teacher or class in Admin, or School details, to use it there.");
    app.droppedFiles.clear();
}

void DrawFrame(App& app)
{
    // 1. A frame asked for inside another is skipped.
    if (app.inFrame)
        return;
    app.inFrame = true;
    auto start = std::chrono::steady_clock::now();

    // The controls map publishes what the frame before drew, so lookups made during this
    // frame see it.
    uimap::Commit();

    // 2. Pumps: posted work and the background jobs' results.
    app.RunPosted();
    app.ServeMcpRequests();
    app.KeepMcpInStep();

    // 4. Theme.
    // The desktop's look, when it came after the theme was applied.
    if (app.themeChanged || DesktopLookChanged())
        ApplyTheme(app);

    // 4b. Screen fonts of the page fonts asked for in the last frame: the atlas takes them
    // only between frames, and the renderer's font texture is then made again.
    if (app.pageFonts.AddQueuedGuiFonts(*ImGui::GetIO().Fonts) && ImGui::GetIO().BackendRendererUserData) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        CreateFontTexture();
        if (app.host)
            app.host->FontTextureChanged();
    }

    // 5. The host's frame.
    if (app.host)
        app.host->NewFrame();

    // 6. The tutorial player, after the back-ends' frame, which reads the real mouse: what the
    // player writes into the input is what the UI library's frame reads. Then the list of
    // controls asked for.
    app.StepVideoCapture();
    app.StepTutorial();
    app.PollAiPresenter();
    app.DumpControlsOnTimer();

    // 7. A reset of the panel layout throws the kept window settings away.
    if (app.resetLayoutRequested) {
        app.resetLayoutRequested = false;
        ImGui::ClearIniSettings();
        std::error_code ec;
        if (!app.layoutPath.empty())
            std::filesystem::remove(std::filesystem::u8path(app.layoutPath), ec);
        app.layoutNeedsBuilding = true;
    }

    // 9. Docked tab bars may take several rows.
    ui::SetTabRows(app.settings.tab_rows);

    // Keyboard navigation reads its keys while the UI library's frame starts: while a shortcut
    // of the program holds one of them (Ctrl+Page Down), it is off for this frame, and step 13
    // turns it on again. A section open for editing takes every key for itself.
    if (app.screen == 4 && (ShortcutHoldsNavigationKey() || app.edit.editing))
        ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;

    // 10. The UI library's frame. When it asks for its settings to be saved, layout.ini is
    // written whole (not in the tutorial window, which never writes it).
    ImGui::NewFrame();
    if (ImGui::GetIO().WantSaveIniSettings) {
        ImGui::GetIO().WantSaveIniSettings = false;
        if (!app.startOptions.guest && !app.layoutPath.empty())
            (void)ui::SaveLayoutFile(std::filesystem::u8path(app.layoutPath));
    }

    // 10a. The tutorial recorder reads the frame's mouse and keys before any window takes them.
    app.RecordTutorialInput();

    // 12. Windows ask again this frame when they animate.
    app.redrawRequested = false;
    app.frameWantedIn = -1;

    // 13. Keyboard navigation, off while a section is open for editing.
    if (!app.edit.editing)
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;

    // 13a. Follow along watches this frame's clicks and keys.
    app.StepFollowAlong();

    // 13b. What the desktop made of the addresses and files handed to it.
    app.ReportOpenings();

    // 14. The windows of the screen, in their fixed order.
    if (app.screen != 4) {
        // The sign-in screen, whose F1 opens the help on signing in.
        if (ui::IsKeyPressed(ui::Key::F1, false))
            help::OpenContextHelp(app);
        app.DrawSignIn();
    } else {
        // Before any window, so that a key a script handler takes reaches none of them.
        app.RaiseScriptEvents();
        app.HandleShortcuts();
        app.DrawToolbar();
        app.DrawStatusBar();
        app.DrawMainDock();
        app.DrawPupilsPane();
        app.DrawBanksPane();
        app.DrawReportWindow();
        app.DrawSectionPane();
        app.DrawStatementsPane();
        app.DrawManager();
        app.DrawAssessments();
        app.DrawSectionMenus();
        app.DrawSpellMenu();
        app.DrawSpellchecker();
        app.DrawLayoutsWindow();
        app.DrawLayoutLibrary();
        app.DrawAiAccessWindow();
        app.DrawScriptConsole();
        app.DrawPluginPanels();
        app.DrawPluginsWindow();
        app.DrawLayoutEditor();
        app.DrawStyleWindow();
        app.DrawWordTemplateWindow();
        app.DrawCommandPalette();
        app.DrawSchoolDetails();
        app.DrawReportSetsAdmin();
        app.DrawClassesAdmin();
        app.DrawSubjectsAdmin();
        app.DrawTeachersAdmin();
        app.DrawPupilsAdmin();
        app.DrawQuickstartWindow();
        app.DrawPicturesAdmin();
        app.DrawSignatureTidy();
        app.DrawBanksAdmin();
        app.DrawImportPupils();
        app.DrawCsvWizard();
        app.DrawGdprWindow();
        app.DrawGdprImportWindow();
        app.DrawPupilDialog();
        app.DrawAttendanceWindow();
        app.DrawBatchScribe();
        app.DrawPreview();
        app.DrawOutputProgress();
        app.DrawEmailWindow();
        app.DrawSchoolAiWindow();
        app.DrawAiAccounts();
        app.DrawAiCopyWindow();
        app.DrawAiReportWindow();
        app.DrawAiActionsAdmin();
        app.DrawAssistantWindow();
        app.DrawBookletPopup();
        app.DrawPagesToPrint();
        app.DrawConflictPopup();
        app.DrawNotSavedPopup();
        app.DrawCloseUnsavedPopup();
        app.DrawTutorialFinishedPopup();
        app.DrawMakeVideoWindow();
        app.DrawWatchTutorialWindow();
    }

    // 15. On both screens.
    app.PollAssistant();
    app.DrawAbout();
    app.DrawHistoryWindow();
    app.DrawUpdates();
    app.DrawVoicesWindow();
    crash::DrawReportDialog(app);
    DrawSupportQuestions(app);

    // 16. The performance overlay.
    if (app.settings.show_performance)
        DrawPerformanceOverlay(app);

    // 17. The UI library's demonstration window.
    if (app.showUiDemo)
        ImGui::ShowDemoWindow(&app.showUiDemo);

    // 18. Dropped files that no window took.
    TakeDroppedFilesHint(app);

    // 19. Text drawn in the interface's font while its page font waits for the atlas is
    // drawn again at once with the page font.
    if (app.pageFonts.HasQueuedGuiFonts())
        app.redrawRequested = true;

    // 19a. The recorder's bar, after every window; the help window, above every other window,
    // and the "?" on the title bars (the bar's among them).
    app.DrawRecordingBar();
    help::DrawWindow(app);
    help::DrawF1Hint(app);

    // 19b. The tutorial's overlays and bar, after every window.
    app.DrawTutorialBar();
    app.DrawVideoCard();
    app.DrawFollowBar();

    // 20. Render; the tutorial camera then zooms the main window's lists.
    ImGui::Render();
    app.ApplyTutorialCamera(ImGui::GetDrawData());

    // 21. The clear colour.
    float grey = (ui::darkTheme ? 32.0f : 243.0f) / 255.0f;
    const float clearColour[4] = { grey, grey, grey, 1.0f };

    // 22. Frame time, kept in the ring of the last 120 frames.
    app.uiTime = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    app.frameTimes[(size_t)(app.frameCount % (int)app.frameTimes.size())] = (float)app.uiTime;
    ++app.frameCount;

    // 23. Render and present.
    if (app.host)
        app.host->RenderPresent(clearColour);

    // 24. The window's title.
    UpdateWindowTitle(app);

    app.inFrame = false;
}

}
