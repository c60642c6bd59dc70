#pragma once
// What newer Dear ImGui releases offer and the 1.86 we build with lacks, as small helpers of
// our own with the newer names: named keys and chords, Shortcut, SeparatorText,
// SetItemTooltip with the tooltip delay, the tab-rows option of the dock layer, and an input
// queue for code that feeds input (the tutorial player, tests). Every window calls these
// instead of working around 1.86 itself, so that this file is the one place to delete when
// the library is upgraded.
//
// Adding a helper: declare it in the section it belongs to (or a new [SECTION]), with the name
// and arguments of the newer library where it has one, and define it in imgui_compat.cpp.

#include <imgui.h>

namespace qm::ui {

// [SECTION] Named keys
// 1.86 keeps key state in io.KeysDown[] indexed by the platform back-end's own codes; ours is
// GLFW's, so each named key is its GLFW key code.
enum class Key : int {
    None = -1,
    Space = 32,
    Apostrophe = 39,
    Comma = 44,
    Minus = 45,
    Period = 46,
    Slash = 47,
    Num0 = 48, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Semicolon = 59,
    Equal = 61,
    A = 65, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    LeftBracket = 91,
    Backslash = 92,
    RightBracket = 93,
    GraveAccent = 96,
    Escape = 256,
    Enter = 257,
    Tab = 258,
    Backspace = 259,
    Insert = 260,
    Delete = 261,
    RightArrow = 262,
    LeftArrow = 263,
    DownArrow = 264,
    UpArrow = 265,
    PageUp = 266,
    PageDown = 267,
    Home = 268,
    End = 269,
    F1 = 290, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    KeypadAdd = 334,
    KeypadEnter = 335,
    LeftShift = 340,
    LeftCtrl = 341,
    LeftAlt = 342,
    LeftSuper = 343,
    RightShift = 344,
    RightCtrl = 345,
    RightAlt = 346,
    RightSuper = 347,
};

/// The key is held down now.
[[nodiscard]] bool IsKeyDown(Key key);
/// The key went down this frame (with `repeat`, also each time the key repeats).
[[nodiscard]] bool IsKeyPressed(Key key, bool repeat = true);
[[nodiscard]] bool IsKeyReleased(Key key);

// [SECTION] Chords and shortcuts
/// Modifier bits of a chord, combined with a key: Mod::Ctrl | int(Key::S).
namespace Mod {
    inline constexpr int None = 0;
    inline constexpr int Ctrl = 1 << 12;
    inline constexpr int Shift = 1 << 13;
    inline constexpr int Alt = 1 << 14;
    inline constexpr int Super = 1 << 15;
    inline constexpr int Mask = Ctrl | Shift | Alt | Super;
}
using KeyChord = int;

[[nodiscard]] constexpr KeyChord Chord(int mods, Key key) { return mods | (int)key; }
/// The modifiers held now, as Mod bits.
[[nodiscard]] int ModifiersDown();
/// The chord's key was pressed this frame with exactly its modifiers held.
[[nodiscard]] bool Shortcut(KeyChord chord, bool repeat = false);

// [SECTION] Widgets
/// A horizontal separator with a label at its left.
void SeparatorText(const char* label);
/// A tooltip over the last item once it has been hovered for the tooltip delay.
void SetItemTooltip(const char* format, ...) IM_FMTARGS(1);
/// The last item has been hovered for the tooltip delay.
[[nodiscard]] bool IsItemHoveredForTooltip();
/// Seconds an item must be hovered before its tooltip shows.
inline constexpr float kTooltipDelay = 0.40f;

// [SECTION] Docking options
/// The tabs of docked panels may take several rows (the tab_rows setting); read by the dock layer.
void SetTabRows(bool on);
[[nodiscard]] bool TabRows();

// [SECTION] Input method
/// The newer library's platform input-method data: with `wantVisible`, the input method's
/// window goes to `position` (the top of the caret, screen pixels) for a line `lineHeight` high,
/// and text input is wanted in the next frame. 1.86 keeps only the position.
void SetPlatformImeData(bool wantVisible, ImVec2 position, float lineHeight);

// [SECTION] Input queue
// The newer library queues input events; 1.86 reads the state fields of ImGuiIO each frame,
// so these write them directly. Call them before ImGui::NewFrame.
void AddKeyEvent(Key key, bool down);
void AddMousePosEvent(float x, float y);
void AddMouseButtonEvent(int button, bool down);
void AddMouseWheelEvent(float horizontal, float vertical);
void AddInputCharacter(unsigned int character);

}
