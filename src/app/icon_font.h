#pragma once
// The icon font of the user interface (Lucide's lucide.ttf, built into the program) and the
// glyphs the program draws from it. Menu items and buttons draw an icon as text: one of the
// UTF-8 texts below, in a font the icon glyphs are merged into (theme.h). Only these glyphs are
// put into the font atlas, so a new icon is added here and nowhere else.

#include <imgui.h>

#include <cstddef>

namespace qm::icon {

// Each an icon's UTF-8 text, named after the icon's Lucide name.
inline constexpr const char* kArchive = "\uE041";
inline constexpr const char* kBookOpen = "\uE05F";
inline constexpr const char* kCheck = "\uE06C";
inline constexpr const char* kCircleHelp = "\uE082";
inline constexpr const char* kCommand = "\uE09A";
inline constexpr const char* kDownload = "\uE0B2";
inline constexpr const char* kExternalLink = "\uE0B9";
inline constexpr const char* kEye = "\uE0BA";
inline constexpr const char* kFileText = "\uE0CC";
inline constexpr const char* kGlobe = "\uE0E8";
inline constexpr const char* kInfo = "\uE0F9";
inline constexpr const char* kLogOut = "\uE10E";
inline constexpr const char* kPanelsTopLeft = "\uE12C";
inline constexpr const char* kPlus = "\uE13D";
inline constexpr const char* kPrinter = "\uE141";
inline constexpr const char* kRefreshCw = "\uE145";
inline constexpr const char* kRotateCcw = "\uE148";
inline constexpr const char* kRuler = "\uE14B";
inline constexpr const char* kSave = "\uE14D";
inline constexpr const char* kSearch = "\uE151";
inline constexpr const char* kSettings = "\uE154";
inline constexpr const char* kTriangleAlert = "\uE193";
inline constexpr const char* kType = "\uE198";
inline constexpr const char* kUsers = "\uE1A4";
inline constexpr const char* kZoomIn = "\uE1B6";
inline constexpr const char* kZoomOut = "\uE1B7";
inline constexpr const char* kLayoutDashboard = "\uE1C1";
inline constexpr const char* kLayoutTemplate = "\uE207";
inline constexpr const char* kMoveHorizontal = "\uE1C6";
inline constexpr const char* kPalette = "\uE1DD";
inline constexpr const char* kHistory = "\uE1F5";
inline constexpr const char* kSquareTerminal = "\uE20A";
inline constexpr const char* kGraduationCap = "\uE234";
inline constexpr const char* kScan = "\uE257";
inline constexpr const char* kLibrary = "\uE100";
inline constexpr const char* kSparkles = "\uE412";
inline constexpr const char* kSpellCheck = "\uE49A";
inline constexpr const char* kArrowLeft = "\uE048";
inline constexpr const char* kCirclePause = "\uE07F";
inline constexpr const char* kLock = "\uE10B";
inline constexpr const char* kLockOpen = "\uE10C";
inline constexpr const char* kLogIn = "\uE10D";
inline constexpr const char* kMail = "\uE10F";
inline constexpr const char* kMessageCircle = "\uE116";
inline constexpr const char* kX = "\uE1B2";
inline constexpr const char* kShieldCheck = "\uE1FF";
inline constexpr const char* kArrowRightLeft = "\uE417";
inline constexpr const char* kPresentation = "\uE4AE";
inline constexpr const char* kBot = "\uE1BB";

/// The code points of every icon above, as a zero-ended list of ranges for the font atlas. The
/// list lives for the whole run.
[[nodiscard]] const ImWchar* GlyphRanges();

/// The icon font built into the program, or null and 0 when it was built without one.
[[nodiscard]] const void* FontData();
[[nodiscard]] size_t FontSize();

}
