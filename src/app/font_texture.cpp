#include "app/font_texture.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>
// The back-end's own table of the OpenGL functions it calls (imgl3wProcs).
#include <imgui_impl_opengl3_loader.h>

namespace qm {

namespace {

constexpr GLenum kRed = 0x1903;          // GL_RED
constexpr GLint kR8 = 0x8229;            // GL_R8
constexpr GLenum kUnpackAlignment = 0x0CF5; // GL_UNPACK_ALIGNMENT
constexpr GLenum kSwizzleR = 0x8E42;     // GL_TEXTURE_SWIZZLE_R, _G, _B and _A follow it
constexpr GLint kOne = 1;                // GL_ONE

PFNGLTEXIMAGE2DPROC g_upload = nullptr; // the back-end's own, while one of ours runs
unsigned int* g_standIn = nullptr;      // the atlas's RGBA pixels while one of ours runs, when none were made

// Stands in for glTexImage2D while the back-end makes the font texture: the atlas's RGBA
// pixels go up as its alpha bytes. Anything else goes through unchanged.
void APIENTRY UploadOneChannel(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
    GLint border, GLenum format, GLenum type, const void* pixels)
{
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const bool fontPixels = atlas && pixels && pixels == atlas->TexPixelsRGBA32 && atlas->TexPixelsAlpha8
        && width == atlas->TexWidth && height == atlas->TexHeight && format == GL_RGBA && type == GL_UNSIGNED_BYTE;
    IM_ASSERT((fontPixels || !g_standIn || pixels != g_standIn) && "the stand-in has no pixels to upload");
    if (!fontPixels) {
        g_upload(target, level, internalFormat, width, height, border, format, type, pixels);
        return;
    }
    GLint alignment = 4;
    glGetIntegerv(kUnpackAlignment, &alignment);
    glPixelStorei(kUnpackAlignment, 1);
    g_upload(target, level, kR8, width, height, border, kRed, GL_UNSIGNED_BYTE, atlas->TexPixelsAlpha8);
    glPixelStorei(kUnpackAlignment, alignment);
    // (1, 1, 1, red): the RGBA atlas's (255, 255, 255, alpha).
    glTexParameteri(target, kSwizzleR, kOne);
    glTexParameteri(target, kSwizzleR + 1, kOne);
    glTexParameteri(target, kSwizzleR + 2, kOne);
    glTexParameteri(target, kSwizzleR + 3, (GLint)kRed);
}

// Runs `make` with the back-end's uploads going through UploadOneChannel. The back-end asks
// the atlas for RGBA pixels, which the atlas would make from its alpha bytes only for the
// upload to send the alpha bytes instead (4 bytes a pixel, kept as long as the atlas: 8 MB
// for the usual fonts). Meanwhile the atlas holds a stand-in of its RGBA pixels, which only
// the upload sees, and which goes again afterwards.
template <typename Make>
bool WithOneChannelUpload(Make make)
{
    if (!imgl3wProcs.gl.TexImage2D || g_upload)
        return make();
    // An atlas that isn't built yet, or whose pixels have colours, makes its RGBA pixels.
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (atlas && atlas->TexPixelsAlpha8 && !atlas->TexPixelsRGBA32 && !atlas->TexPixelsUseColors) {
        g_standIn = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
        atlas->TexPixelsRGBA32 = g_standIn;
    }
    g_upload = imgl3wProcs.gl.TexImage2D;
    imgl3wProcs.gl.TexImage2D = UploadOneChannel;
    const bool made = make();
    imgl3wProcs.gl.TexImage2D = g_upload;
    g_upload = nullptr;
    if (g_standIn) {
        if (atlas->TexPixelsRGBA32 == g_standIn)
            atlas->TexPixelsRGBA32 = nullptr;
        IM_FREE(g_standIn);
        g_standIn = nullptr;
    }
    return made;
}

}

bool CreateFontTexture()
{
    return WithOneChannelUpload([] { return ImGui_ImplOpenGL3_CreateFontsTexture(); });
}

bool CreateRendererObjects()
{
    return WithOneChannelUpload([] { return ImGui_ImplOpenGL3_CreateDeviceObjects(); });
}

}
