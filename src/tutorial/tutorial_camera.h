#pragma once
// The tutorial camera: while a tutorial plays, the whole main window is shown magnified about
// a point, gliding onto what matters. There is no real camera: once the UI library has built
// the frame's draw lists, every vertex and clip rectangle of the main window's lists is moved
// and scaled (App::ApplyTutorialCamera), so the window shows a part of itself. The overlays
// (the foreground list) and the tutorial bar are left as they are and place themselves
// through Place. The player aims and steps it once a frame (App::DirectTutorialCamera).
//
// Centre and zoom follow critically damped springs, integrated in fixed sub-steps of 1/240 s
// so that how it moves doesn't depend on the frame rate. Pure arithmetic: no UI library calls.
// Positions are the window's user-interface pixels.

#include <imgui.h>

struct ImDrawData;
struct ImDrawList;

namespace qm {

struct TutorialCamera {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the main viewport's rectangle, refreshed every step
    double centreX = 0, centreY = 0;       // the point of the window now shown at its centre
    double zoom = 1;                       // present magnification, never below 1
    double velocityX = 0, velocityY = 0;   // of the centre, pixels a second
    double zoomVelocity = 0;               // of the natural logarithm of the zoom, per second
    double targetX = 0, targetY = 0;       // where the centre is going
    double targetZoom = 1;                 // where the zoom is going
    bool hold = false;                     // the target stays (a drag is being dragged)

    /// Aims at the rectangle (left, top, right, bottom) with `margin` pixels around it, zoomed
    /// in at most to `largestZoom` and never below 1. Nothing while held or without a window.
    void Frame(double left, double top, double right, double bottom, double margin, double largestZoom);
    /// Moves centre and zoom towards their targets by `dt` seconds; a camera that has come
    /// close enough snaps onto its target.
    void Step(double dt);
    /// False once settled on its target.
    [[nodiscard]] bool Moving() const;

    /// The target becomes the whole window (zoom 1 about the window's centre), unless held.
    void AimAtWholeWindow();
    /// Jumps onto the target at once, with no speed left.
    void JumpToTarget();

    /// Clamps a centre into the window so that the view at `zoom` stays inside it.
    void ClampIntoWindow(double& x, double& y, double zoom) const;
    /// Where the point `p` of the window is drawn: (p - centre) x zoom + the window's centre.
    [[nodiscard]] ImVec2 Place(ImVec2 p) const;
};

/// Rewrites every vertex position and clip rectangle of `drawData`'s lists through the
/// camera's transform, in single precision, except the lists `exemptA` and `exemptB` (either
/// may be null). Allocates nothing.
void TransformDrawLists(const TutorialCamera& camera, ImDrawData& drawData, const ImDrawList* exemptA,
    const ImDrawList* exemptB);

}
