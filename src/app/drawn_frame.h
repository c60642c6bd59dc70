#pragma once
// What the window's last frame drew, to tell whether the next frame shows the same: the UI
// library's draw lists with everything else that decides their pixels (the window's size, the
// clear colour, the textures there are). A signed-in screen that shows nothing new lays out
// the same lists every frame, and drawing them again through a software OpenGL costs far more
// than copying the pixels kept from the last time (GlfwHost::RenderPresent).

#include <cstdint>
#include <vector>

struct ImDrawData;

namespace qm {

class DrawnFrame {
public:
    /// Takes the frame about to be drawn; true when it draws exactly what the frame taken
    /// before it drew, so that its kept pixels can be shown instead. A frame with a draw
    /// callback of its own (which may draw anything) is never the same as another.
    [[nodiscard]] bool Take(const ImDrawData* drawData, const float colour[4], uint32_t width, uint32_t height,
        uint64_t textureChanges);
    /// The next frame is drawn whatever it holds (the kept pixels are gone or out of date).
    void Forget() { m_known = false; }

private:
    std::vector<unsigned char> m_last; // the frame taken before, as bytes
    std::vector<unsigned char> m_next;
    bool m_known = false;              // m_last describes the kept pixels
};

}
