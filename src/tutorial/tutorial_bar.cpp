// The tutorial's overlays and its bar (App::DrawTutorialBar), drawn once a frame after every
// other window and before the UI library renders. See tutorial_bar.h.
//
//   DrawTutorialBar()
//   | not playing           the closing message in the caption box for 4 s, then nothing
//   | playing, in order     outline and note, caption box, key cap, rings, pointer, the bar
//
// The overlays go into the foreground list, which the camera doesn't rewrite: a point p of the
// window is drawn at TutorialCamera::Place(p). Sizes are so many pixels at 100 %, times the
// window's DPI factor. The pointer and the texts keep their size while the window zooms; the
// rings grow with the zoom, since they mark a place on the zoomed window.

#include "tutorial/tutorial_bar.h"

#include "app/app.h"
#include "app/host.h"
#include "tutorial/uimap.h"
#include "voice/caption_voice.h"
#include "voice/voice_id.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace qm {

namespace {

constexpr double kClosingMessageTime = 4.0;
constexpr double kRingLife = 0.6;
constexpr ImU32 kAmber = IM_COL32(255, 200, 40, 255);
constexpr const char* kAiVoiceCredit = "AI-generated voice";

ImU32 WithAlpha(ImU32 colour, double alpha)
{
    const int a = std::clamp((int)alpha, 0, 255);
    return (colour & ~IM_COL32_A_MASK) | ((ImU32)a << IM_COL32_A_SHIFT);
}

ImVec2 TextSize(ImFont* font, float size, const std::string& text, float wrap = 0)
{
    return font->CalcTextSizeA(size, FLT_MAX, wrap, text.data(), text.data() + text.size());
}

}

// [SECTION] Arithmetic and layout

ImU32 MixColour(ImU32 a, ImU32 b, float t)
{
    ImU32 mixed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float from = (float)((a >> shift) & 0xFF);
        const float to = (float)((b >> shift) & 0xFF);
        const float v = from + (to - from) * t;
        const ImU32 byte = v > 255 ? 255u : v < 0 ? 0u : (ImU32)v;
        mixed |= byte << shift;
    }
    return mixed;
}

std::string TutorialChapterLine(const TutorialPlayback& playback)
{
    if (!playback.playing || playback.chapterTitle.empty())
        return {};
    int32_t of = playback.stepCount;
    if (of <= 0) {
        of = 0;
        for (const TutorialEvent& event : playback.run.events)
            of += event.kind == TutorialEvent::kChapter;
    }
    return "Step " + std::to_string(playback.chapters) + " of " + std::to_string(std::max(of, 1)) + ": "
        + playback.chapterTitle;
}

bool ShowsAiVoiceCredit(const CaptionVoice& voice)
{
    return !tts::VoiceCredit(voice).empty();
}

float KeyCapFade(double age)
{
    if (age < 0 || age >= 1.4)
        return 0;
    if (age < 1)
        return 1;
    return (float)(1 - (age - 1) / 0.4);
}

CaptionBoxLayout LayOutCaptionBox(ImFont* font, float dpi, ImVec2 viewportMin, ImVec2 viewportMax,
    const std::string& text, const std::string& chapterLine, bool credit)
{
    CaptionBoxLayout box;
    box.padding = dpi * 14;
    const float widest = std::min(dpi * 900, 0.7f * (viewportMax.x - viewportMin.x));
    box.wrap = widest - 2 * box.padding;
    box.captionSize = font->FontSize * 1.25f;
    const ImVec2 caption = TextSize(font, box.captionSize, text, box.wrap);
    box.header = chapterLine.empty() && !credit ? 0 : font->FontSize + dpi * 6;
    float headerWidth = TextSize(font, font->FontSize, chapterLine).x;
    if (credit)
        headerWidth += TextSize(font, font->FontSize, kAiVoiceCredit).x + dpi * 16;
    const float width = std::max(headerWidth, caption.x) + 2 * box.padding;
    const float height = caption.y + box.header + 2 * box.padding;
    const float middle = (viewportMin.x + viewportMax.x) / 2;
    box.max = ImVec2(middle + width / 2, viewportMax.y - dpi * 48);
    box.min = ImVec2(middle - width / 2, box.max.y - height);
    return box;
}

void LayOutNoteLabel(ImFont* font, float dpi, ImVec2 viewportMin, ImVec2 viewportMax, ImVec2 boxMin, ImVec2 boxMax,
    const std::string& note, const CaptionBoxLayout* caption, ImVec2& labelMin, ImVec2& labelMax)
{
    const ImVec2 size = TextSize(font, font->FontSize, note);
    const float width = std::ceil(size.x);
    float x = std::max(boxMin.x, viewportMin.x + 8);
    x = std::min(x, viewportMax.x - width - dpi * 20);
    const float right = x + width + dpi * 16;
    float y = boxMax.y + dpi * 8;
    const float above = boxMin.y - size.y - dpi * 20;
    // No room below: above the outline.
    if (viewportMax.y < size.y + y + dpi * 12) {
        y = above;
    } else if (caption && x < caption->max.x && right > caption->min.x && y < caption->max.y
        && y + size.y + dpi * 10 > caption->min.y && above >= viewportMin.y) {
        // NOTE: below a tall outline the label would go under the caption box, which is drawn
        // over it; above the outline it can be read.
        y = above;
    }
    labelMin = ImVec2(x, y);
    labelMax = ImVec2(right, y + size.y + dpi * 10);
}

// [SECTION] Drawing

void App::DrawTutorialBar()
{
    // Nothing to draw: the foreground list isn't even asked for.
    if (!tutorial.playing && tutorial.closingMessage.empty())
        return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 viewMin = viewport->Pos;
    const ImVec2 viewMax(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y);
    const float d = host ? host->DpiScale() : 1.0f;
    ImFont* font = ImGui::GetDefaultFont();
    const TutorialCamera& camera = tutorial.camera;

    // After a run: its closing message for a while.
    if (!tutorial.playing) {
        const double since = SteadySeconds() - tutorial.endedAt;
        if (since >= kClosingMessageTime) {
            tutorial.closingMessage.clear();
            return;
        }
        // The message goes at 4 s even when nothing else draws a frame then.
        WantFrameIn(kClosingMessageTime - since);
        if (video.making)
            return;
        ImDrawList* draw = ImGui::GetForegroundDrawList();
        const CaptionBoxLayout box = LayOutCaptionBox(font, d, viewMin, viewMax, tutorial.closingMessage, "", false);
        draw->AddRectFilled(box.min, box.max, IM_COL32(24, 28, 36, 235), d * 10);
        draw->AddText(font, box.captionSize, ImVec2(box.min.x + box.padding, box.min.y + box.padding),
            IM_COL32_WHITE, tutorial.closingMessage.c_str(), nullptr, box.wrap);
        return;
    }

    ImDrawList* draw = ImGui::GetForegroundDrawList();

    // Where the caption box will go, so that the note keeps clear of it.
    const bool captionsInPicture = !video.making || video.captions == "both" || video.captions == "burn";
    const bool captionShown = !tutorial.caption.empty() && captionsInPicture;
    const std::string chapterLine = TutorialChapterLine(tutorial);
    const bool credit = ShowsAiVoiceCredit(captionVoice);
    CaptionBoxLayout captionBox;
    if (captionShown)
        captionBox = LayOutCaptionBox(font, d, viewMin, viewMax, tutorial.caption, chapterLine, credit);

    // 1. The outline of the highlighted controls on screen, the rest of the window dimmed.
    bool outlined = false;
    ImVec2 boxMin, boxMax;
    for (const std::string& address : tutorial.highlights) {
        std::optional<uimap::Control> control = uimap::Find(address);
        if (!control)
            continue;
        const ImVec2 a = camera.Place(control->min);
        const ImVec2 b = camera.Place(control->max);
        boxMin = outlined ? ImMin(boxMin, a) : a;
        boxMax = outlined ? ImMax(boxMax, b) : b;
        outlined = true;
    }
    if (outlined) {
        boxMin = ImVec2(boxMin.x - d * 6, boxMin.y - d * 6);
        boxMax = ImVec2(boxMax.x + d * 6, boxMax.y + d * 6);
        // NOTE: a control at the window's edge (the toolbar) would have its outline cut off
        // there; the outline keeps inside the window, its whole line showing.
        const float inset = d * 1.5f;
        const ImVec2 insideMin(viewMin.x + inset, viewMin.y + inset);
        const ImVec2 insideMax(viewMax.x - inset, viewMax.y - inset);
        if (boxMin.x < boxMax.x && insideMin.x < insideMax.x) {
            boxMin = ImClamp(boxMin, insideMin, insideMax);
            boxMax = ImClamp(boxMax, insideMin, insideMax);
        }
        const ImU32 dim = IM_COL32(0, 0, 0, 120);
        draw->AddRectFilled(viewMin, ImVec2(viewMax.x, boxMin.y), dim);
        draw->AddRectFilled(ImVec2(viewMin.x, boxMax.y), viewMax, dim);
        draw->AddRectFilled(ImVec2(viewMin.x, boxMin.y), ImVec2(boxMin.x, boxMax.y), dim);
        draw->AddRectFilled(ImVec2(boxMax.x, boxMin.y), ImVec2(viewMax.x, boxMax.y), dim);
        const double pulse = (std::sin(tutorial.clock * 4) * 0.4 + 0.6) * 255;
        draw->AddRect(boxMin, boxMax, WithAlpha(kAmber, pulse), d * 6, 0, d * 3);
        if (!tutorial.note.empty()) {
            ImVec2 labelMin, labelMax;
            LayOutNoteLabel(font, d, viewMin, viewMax, boxMin, boxMax, tutorial.note, captionShown ? &captionBox : nullptr,
                labelMin, labelMax);
            draw->AddRectFilled(labelMin, labelMax, WithAlpha(kAmber, 240), d * 4);
            draw->AddText(font, font->FontSize, ImVec2(labelMin.x + d * 8, labelMin.y + d * 5),
                IM_COL32(20, 20, 20, 255), tutorial.note.c_str());
        }
    }

    // 2. The caption box, with the chapter line and the voice credit.
    if (captionShown) {
        draw->AddRectFilled(captionBox.min, captionBox.max, IM_COL32(24, 28, 36, 235), d * 10);
        const float headerY = captionBox.min.y + 0.7f * captionBox.padding;
        if (!chapterLine.empty())
            draw->AddText(font, font->FontSize, ImVec2(captionBox.min.x + captionBox.padding, headerY), kAmber, chapterLine.c_str());
        if (credit) {
            const float width = TextSize(font, font->FontSize, kAiVoiceCredit).x;
            draw->AddText(font, font->FontSize, ImVec2(captionBox.max.x - captionBox.padding - width, headerY),
                IM_COL32(170, 180, 195, 255), kAiVoiceCredit);
        }
        draw->AddText(font, captionBox.captionSize, ImVec2(captionBox.min.x + captionBox.padding, captionBox.min.y + captionBox.padding + captionBox.header),
            IM_COL32_WHITE, tutorial.caption.c_str(), nullptr, captionBox.wrap);
    }

    // 3. The key cap of the last chord.
    if (!tutorial.keyHint.empty() && tutorial.keyHintAge >= 0 && tutorial.keyHintAge < 1.4) {
        const float fade = KeyCapFade(tutorial.keyHintAge);
        const ImVec2 size = TextSize(font, font->FontSize, tutorial.keyHint);
        const float middle = (viewMin.x + viewMax.x) / 2;
        const ImVec2 capMin(middle - size.x / 2 - d * 12, viewMin.y + 0.55f * viewport->Size.y);
        const ImVec2 capMax(capMin.x + size.x + d * 24, capMin.y + size.y + d * 14);
        draw->AddRectFilled(capMin, capMax, IM_COL32(250, 250, 250, (int)(fade * 240)), d * 6);
        draw->AddRect(capMin, capMax, IM_COL32(60, 60, 60, (int)(fade * 255)), d * 6, 0, d * 2);
        draw->AddText(font, font->FontSize, ImVec2(capMin.x + d * 12, capMin.y + d * 7),
            IM_COL32(20, 20, 20, (int)(fade * 255)), tutorial.keyHint.c_str());
    }

    // 4. The click rings and 5. the pointer, unless a video leaves them out.
    if (!video.making || video.pointer) {
        for (const ClickRing& ring : tutorial.rings) {
            const double g = ring.age / kRingLife;
            const double alpha = (1 - g) * 220;
            const ImU32 colour = ring.button == 1 ? IM_COL32(230, 80, 60, 255) : kAmber;
            const float radius = (float)((g * 22 + 6) * d * camera.zoom);
            if (radius < 0.5f || alpha <= 0)
                continue;
            const ImVec2 at = camera.Place(ImVec2(ring.x, ring.y));
            draw->AddCircle(at, radius, WithAlpha(colour, alpha), 32, d * 3);
            if (ring.button == 1 && ring.age < 0.7 * kRingLife)
                draw->AddText(font, font->FontSize, ImVec2(at.x + d * 10, at.y - d * 22), WithAlpha(colour, alpha),
                    "right");
        }
        const ImVec2 tip = camera.Place(tutorial.pointer);
        const float s = d * 1.15f;
        const ImVec2 arrow[] = {
            ImVec2(tip.x, tip.y),
            ImVec2(tip.x, tip.y + 17 * s),
            ImVec2(tip.x + 4.5f * s, tip.y + 13 * s),
            ImVec2(tip.x + 7.5f * s, tip.y + 20 * s),
            ImVec2(tip.x + 10 * s, tip.y + 19 * s),
            ImVec2(tip.x + 7 * s, tip.y + 12.5f * s),
            ImVec2(tip.x + 12.5f * s, tip.y + 12.5f * s),
        };
        draw->AddConvexPolyFilled(arrow, IM_ARRAYSIZE(arrow), IM_COL32_WHITE);
        draw->AddPolyline(arrow, IM_ARRAYSIZE(arrow), IM_COL32(20, 20, 20, 255), ImDrawFlags_Closed, d * 1.5f);
    }

    // 6. The bar, unless a video is being made.
    if (video.making)
        return;
    ImGui::SetNextWindowPos(ImVec2(viewMax.x - d * 8, viewMax.y - d * 4), ImGuiCond_Always, ImVec2(1, 1));
    ImGui::SetNextWindowBgAlpha(0.95f);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove
        | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings
        | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing;
    if (!tutorial.paused)
        flags |= ImGuiWindowFlags_NoInputs;
    const std::string title = tutorial.run.title.empty() ? "Tutorial" : tutorial.run.title;
    bool resume = false;
    bool stop = false;
    if (ImGui::Begin(kTutorialBarName, nullptr, flags)) {
        // NOTE: a window the player clicks comes to the front; the bar stays above it.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        if (!tutorial.paused) {
            ImGui::Text("%s   -   Esc stops, Space pauses, C turns the camera %s, moving the mouse takes over",
                title.c_str(), tutorial.cameraOn ? "off" : "on");
        } else {
            ImGui::AlignTextToFramePadding();
            ImGui::Text("Paused: %s", title.c_str());
            ImGui::SameLine();
            resume = ImGui::Button("Resume");
            ImGui::SameLine();
            stop = ImGui::Button("Stop");
        }
    }
    ImGui::End();
    if (resume)
        ResumeTutorial();
    if (stop)
        EndTutorial("Tutorial stopped.");
}

}
