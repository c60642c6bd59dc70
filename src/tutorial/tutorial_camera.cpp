// The tutorial camera: its springs (TutorialCamera), how the player aims it every frame
// (App::DirectTutorialCamera) and how a frame's draw lists are rewritten through it
// (App::ApplyTutorialCamera). See tutorial_camera.h.
//
//   StepTutorial()                  once a frame while a run plays unpaused
//   | DirectTutorialCamera(dt)      the window's rectangle, the hold, the shot's target
//   |   TutorialCamera::Frame       a rectangle with a margin, within the shot's zoom limit
//   |   TutorialCamera::Step        springs in 1/240 s sub-steps, clamping, the snap
//   ImGui::Render()
//   ApplyTutorialCamera(drawData)   every list but the foreground's and the bar's
//   Host::RenderPresent()

#include "tutorial/tutorial_camera.h"

#include "app/app.h"
#include "tutorial/tutorial_bar.h"
#include "tutorial/uimap.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

constexpr double kSubStep = 1.0 / 240;
constexpr double kStiffness = 81;
constexpr double kDamping = 18;
constexpr double kFollowZoom = 1.6;

}

// [SECTION] The springs

void TutorialCamera::ClampIntoWindow(double& x, double& y, double atZoom) const
{
    const double halfWidth = (x1 - x0) / (2 * atZoom);
    const double halfHeight = (y1 - y0) / (2 * atZoom);
    x = std::clamp(x, x0 + halfWidth, std::max(x1 - halfWidth, x0 + halfWidth));
    y = std::clamp(y, y0 + halfHeight, std::max(y1 - halfHeight, y0 + halfHeight));
}

void TutorialCamera::Frame(double left, double top, double right, double bottom, double margin, double largestZoom)
{
    // A drag being dragged keeps its view; without a window there is nothing to fit.
    if (hold || x1 - x0 <= 0)
        return;
    double z = std::min((y1 - y0) / std::max(bottom - top + 2 * margin, 1.0),
        (x1 - x0) / std::max(right - left + 2 * margin, 1.0));
    if (z > largestZoom)
        z = largestZoom;
    else if (z < 1)
        z = 1;
    targetZoom = z;
    targetX = (left + right) / 2;
    targetY = (top + bottom) / 2;
    ClampIntoWindow(targetX, targetY, z);
}

void TutorialCamera::Step(double dt)
{
    double a = std::log(zoom);
    const double c = std::log(targetZoom);
    // Each velocity from the old position, then the position from the new velocity; the last
    // sub-step is the shorter rest.
    for (double left = std::max(dt, 0.0); left > 0; left -= kSubStep) {
        const double h = std::min(kSubStep, left);
        zoomVelocity += (-kDamping * zoomVelocity - kStiffness * (a - c)) * h;
        velocityX += (-kDamping * velocityX - kStiffness * (centreX - targetX)) * h;
        centreX += velocityX * h;
        velocityY += (-kDamping * velocityY - kStiffness * (centreY - targetY)) * h;
        centreY += velocityY * h;
        a += zoomVelocity * h;
    }
    zoom = std::max(std::exp(a), 1.0);
    ClampIntoWindow(centreX, centreY, zoom);
    if (!Moving()) {
        zoom = targetZoom;
        centreX = targetX;
        centreY = targetY;
        velocityX = velocityY = zoomVelocity = 0;
    }
}

bool TutorialCamera::Moving() const
{
    const bool settled = std::abs(centreX - targetX) <= 0.25 && std::abs(centreY - targetY) <= 0.25
        && std::abs(zoom - targetZoom) <= 0.001 && std::abs(velocityX) <= 1 && std::abs(velocityY) <= 1
        && std::abs(zoomVelocity) <= 0.01;
    return !settled;
}

void TutorialCamera::AimAtWholeWindow()
{
    if (hold)
        return;
    targetZoom = 1;
    targetX = (x0 + x1) / 2;
    targetY = (y0 + y1) / 2;
}

void TutorialCamera::JumpToTarget()
{
    centreX = targetX;
    centreY = targetY;
    zoom = targetZoom;
    velocityX = velocityY = zoomVelocity = 0;
}

ImVec2 TutorialCamera::Place(ImVec2 p) const
{
    return ImVec2((float)((p.x - centreX) * zoom + (x0 + x1) / 2), (float)((p.y - centreY) * zoom + (y0 + y1) / 2));
}

// [SECTION] The draw lists

void TransformDrawLists(const TutorialCamera& camera, ImDrawData& drawData, const ImDrawList* exemptA,
    const ImDrawList* exemptB)
{
    const float centreX = (float)camera.centreX;
    const float centreY = (float)camera.centreY;
    const float zoom = (float)camera.zoom;
    const float windowX = (float)((camera.x0 + camera.x1) / 2);
    const float windowY = (float)((camera.y0 + camera.y1) / 2);
    for (int i = 0; i < drawData.CmdListsCount; ++i) {
        ImDrawList* list = drawData.CmdLists[i];
        if (list == exemptA || list == exemptB)
            continue;
        ImDrawVert* vertex = list->VtxBuffer.Data;
        ImDrawVert* const end = vertex + list->VtxBuffer.Size;
        for (; vertex != end; ++vertex) {
            vertex->pos.x = (vertex->pos.x - centreX) * zoom + windowX;
            vertex->pos.y = (vertex->pos.y - centreY) * zoom + windowY;
        }
        for (ImDrawCmd& command : list->CmdBuffer) {
            ImVec4& clip = command.ClipRect;
            clip.x = (clip.x - centreX) * zoom + windowX;
            clip.y = (clip.y - centreY) * zoom + windowY;
            clip.z = (clip.z - centreX) * zoom + windowX;
            clip.w = (clip.w - centreY) * zoom + windowY;
        }
    }
}

// [SECTION] Directing and applying

void App::DirectTutorialCamera(double dt)
{
    TutorialCamera& camera = tutorial.camera;

    // 1. The window's rectangle; the first frame of a run starts on the whole window.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const bool first = camera.x1 - camera.x0 <= 0;
    camera.x0 = viewport->Pos.x;
    camera.y0 = viewport->Pos.y;
    camera.x1 = (double)viewport->Pos.x + viewport->Size.x;
    camera.y1 = (double)viewport->Pos.y + viewport->Size.y;
    const double width = camera.x1 - camera.x0;
    const double height = camera.y1 - camera.y0;
    if (first) {
        camera.centreX = camera.targetX = (camera.x0 + camera.x1) / 2;
        camera.centreY = camera.targetY = (camera.y0 + camera.y1) / 2;
        camera.zoom = camera.targetZoom = 1;
    }

    // 2. A window that changed size keeps the target inside it.
    camera.ClampIntoWindow(camera.targetX, camera.targetY, camera.targetZoom);

    // 3. A drag being dragged holds the view.
    const TutorialEvent* event
        = tutorial.position < tutorial.run.events.size() ? &tutorial.run.events[tutorial.position] : nullptr;
    camera.hold = event && event->kind == TutorialEvent::kDrag && tutorial.step == 5;
    const bool pointerEvent = event && IsTutorialPointerEvent(event->kind);

    // 4. The shot.
    const std::string_view shot = tutorial.cameraOn ? std::string_view(tutorial.shot) : std::string_view("off");
    if (shot == "off" || shot == "wide") {
        camera.AimAtWholeWindow();
    } else if (shot.starts_with("panel:")) {
        const std::string query = "window:" + std::string(shot.substr(6));
        if (std::optional<uimap::Control> panel = uimap::Find(query))
            camera.Frame(panel->min.x, panel->min.y, panel->max.x, panel->max.y, 16, 2);
    } else if (shot.starts_with("control:")) {
        if (std::optional<uimap::Control> control = uimap::Find(shot.substr(8)))
            camera.Frame(control->min.x, control->min.y, control->max.x, control->max.y, 120, 2.5);
    } else if (shot == "follow") {
        if (!camera.hold && width > 0) {
            camera.targetZoom = kFollowZoom;
            const double third = width / (2 * kFollowZoom) / 3;
            const double thirdHigh = height / (2 * kFollowZoom) / 3;
            const double px = tutorial.pointer.x;
            const double py = tutorial.pointer.y;
            if (camera.targetX - third > px)
                camera.targetX = px + third;
            else if (px > camera.targetX + third)
                camera.targetX = px - third;
            if (camera.targetY - thirdHigh > py)
                camera.targetY = py + thirdHigh;
            else if (py > camera.targetY + thirdHigh)
                camera.targetY = py - thirdHigh;
            camera.ClampIntoWindow(camera.targetX, camera.targetY, kFollowZoom);
        }
    } else if (!tutorial.highlights.empty()) {
        // "auto" with outlined controls: those on screen, together.
        double left = 0, top = 0, right = 0, bottom = 0;
        bool any = false;
        for (const std::string& address : tutorial.highlights) {
            std::optional<uimap::Control> control = uimap::Find(address);
            if (!control)
                continue;
            left = any ? std::min(left, (double)control->min.x) : control->min.x;
            top = any ? std::min(top, (double)control->min.y) : control->min.y;
            right = any ? std::max(right, (double)control->max.x) : control->max.x;
            bottom = any ? std::max(bottom, (double)control->max.y) : control->max.y;
            any = true;
        }
        if (any && right > left)
            camera.Frame(left, top, right, bottom, 60, kFollowZoom);
    } else if (pointerEvent && tutorial.step > 0) {
        // "auto" on the pointer: a little over half the window about where it is going.
        const ImVec2 at = tutorial.step == 1 ? tutorial.moveTo : tutorial.pointer;
        const double halfWidth = 0.55 * width / 2;
        const double halfHeight = 0.55 * height / 2;
        camera.Frame(at.x - halfWidth, at.y - halfHeight, at.x + halfWidth, at.y + halfHeight, 0, kFollowZoom);
    }

    // 5. The springs.
    camera.Step(dt);
}

void App::ApplyTutorialCamera(ImDrawData* drawData)
{
    if (!tutorial.playing || !drawData)
        return;
    const TutorialCamera& camera = tutorial.camera;
    // Settled on the whole window: the frame shows itself as it is.
    if (!camera.Moving() && camera.zoom < 1.0001)
        return;
    // The overlays and the bar place themselves: the foreground list (read from the viewport,
    // since asking the UI library for it after the frame's end would start it afresh) and the
    // bar's window, when there is one.
    const auto* viewport = static_cast<const ImGuiViewportP*>(ImGui::GetMainViewport());
    const ImDrawList* foreground = viewport->DrawLists[1];
    const ImGuiWindow* bar = ImGui::FindWindowByName(kTutorialBarName);
    TransformDrawLists(camera, *drawData, foreground, bar ? bar->DrawList : nullptr);
}

}
