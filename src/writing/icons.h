#pragma once
// The icon table: every icon the program shows, keyed by name. The built-in pictures can be
// replaced or added to by the icon pack downloaded into the Local folder's icons folder, which
// also gives each icon its banner colour. Textures are made on first use on the UI thread;
// the output job's page renderer asks for an icon's pixels from its own thread.

#include "app/host.h"
#include "writing/decoded_image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// One built-in icon: a 64 x 64 RGBA PNG held by the program.
struct BuiltinIcon {
    const char* name = nullptr;
    const unsigned char* png = nullptr;
    std::uint32_t size = 0;
    std::uint32_t bannerColour = 0xC0C0C0;
};

/// One entry of the icon table.
struct Icon {
    const BuiltinIcon* builtin = nullptr;
    std::filesystem::path file;       // the icons folder's picture that replaces the built-in one
    std::uint64_t fileStamp = 0;      // from the file's path and last write time
    TextureHandle texture = nullptr;
    bool loaded = false;              // a texture was tried since the picture last changed
    std::uint32_t bannerColour = 0xC0C0C0;
};

/// The built-in icons in list order, drawn at build time (tools/make_icons.cpp).
[[nodiscard]] std::span<const BuiltinIcon> BuiltinIcons();

/// Keeps the host and fills the table from the built-in icons; menu items and buttons then
/// draw the table's pictures (ui::SetIconPictures).
void InitIcons(Host* host);
/// Decodes the named built-in icons' pictures on a worker thread, in that order, once a run,
/// so that the textures made on first use (FindIcon) need no decoding on the UI thread:
/// start-up starts it before the window is made, naming the icons the first frame draws. An
/// icon asked for before the worker reached it, or not named, is decoded by the caller as it
/// would be without; each decoded picture is used by one texture and then let go.
void StartDecodingBuiltinIcons(std::span<const std::string_view> names);
/// Waits for that worker to end; false when it was never started.
bool FinishDecodingBuiltinIcons();
/// Reloads the icons folder; returns the number of icons taken from it.
int LoadIconFolder(const std::filesystem::path& folder);
/// The icon of that name, its texture made on first use; null for a name not in the table.
const Icon* FindIcon(std::string_view name);
[[nodiscard]] bool HasIcon(std::string_view name);
/// The icon's banner colour, 0xRRGGBB; 0xC0C0C0 for a name not in the table.
[[nodiscard]] std::uint32_t IconColour(std::string_view name);
/// The icon's picture as 8-bit RGBA rows top down; false when there is none. Safe from any
/// thread.
bool IconPixels(std::string_view name, int& width, int& height, std::vector<std::uint8_t>& pixels);
/// The same picture decoded once and kept, shared by every page drawn with it until the table
/// changes (InitIcons, LoadIconFolder); null when there is none. Safe from any thread.
[[nodiscard]] std::shared_ptr<const render::Image> IconPicture(std::string_view name);
/// Draws the icon as a size x size image with the given alpha; an unknown name takes the space.
void DrawIcon(std::string_view name, float size, float alpha);
/// The icon a menu label is shown with, or empty.
[[nodiscard]] std::string MenuIconFor(std::string_view label);

/// The setting colourful_icons put to work: on, menu items show MenuIconFor's pictures and
/// windows their banners; off, neither. UI thread only.
void SetColourfulIcons(bool on);
[[nodiscard]] bool ColourfulIcons();
/// The host kept by InitIcons, or null.
[[nodiscard]] Host* IconHost();
/// Frees every texture of the table (before the host's device goes); each is made again on
/// its next use.
void ReleaseIconTextures();

}
