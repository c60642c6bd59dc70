#pragma once
// The font atlas's texture with one channel. The renderer back-end uploads the atlas as RGBA,
// four bytes a pixel of which three are always 255: for an atlas of a few megapixels that is
// tens of megabytes for the driver to allocate and copy, much of a software renderer's first
// frame. These make the back-end's texture from the atlas's alpha bytes instead (a red-only
// texture whose colour reads as white and whose alpha is the red), which samples to the same
// values, and the atlas's RGBA pixels are never made. UI thread, with the window's context
// current.

namespace qm {

/// The back-end's ImGui_ImplOpenGL3_CreateFontsTexture, with the one-channel upload.
bool CreateFontTexture();
/// The back-end's ImGui_ImplOpenGL3_CreateDeviceObjects (shaders, buffers and the font
/// texture), with the one-channel upload; made before the back-end's first frame would make them.
bool CreateRendererObjects();

}
