/*
 * Turns everything that decides a frame's pixels into one byte string and compares it with the
 * string of the frame before. Take fills m_next, compares it with m_last, then swaps the two, so
 * each frame taken becomes the reference for the next, whatever the result. A caller told false
 * therefore has to draw the frame, or later matches would refer to pixels that were never made.
 */
#include "app/drawn_frame.h"

#include <imgui.h>

#include <cstring>

namespace qm {

namespace {

// Copies the value's raw bytes, so T must be trivially copyable and without padding, whose stray
// bytes could make equal frames differ.
template <typename T>
void Append(std::vector<unsigned char>& bytes, const T& value)
{
    const auto* first = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

void AppendBytes(std::vector<unsigned char>& bytes, const void* data, size_t size)
{
    const auto* first = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), first, first + size);
}

}

bool DrawnFrame::Take(const ImDrawData* drawData, const float colour[4], uint32_t width, uint32_t height,
    uint64_t textureChanges)
{
    // Everything goes into one byte string in a fixed order, each list's sizes before its
    // contents, so that two frames are the same exactly when their strings are.
    m_next.clear();
    for (int i = 0; i < 4; ++i)
        Append(m_next, colour[i]);
    Append(m_next, width);
    Append(m_next, height);
    Append(m_next, textureChanges);
    Append(m_next, ImGui::GetIO().Fonts->TexID);
    // Without valid draw data the string ends after this flag, so two such frames still match when
    // the values above agree.
    bool valid = drawData && drawData->Valid;
    Append(m_next, valid);
    bool ownDrawing = false;
    if (valid) {
        Append(m_next, drawData->DisplayPos);
        Append(m_next, drawData->DisplaySize);
        Append(m_next, drawData->FramebufferScale);
        Append(m_next, drawData->CmdListsCount);
        for (int n = 0; n < drawData->CmdListsCount; ++n) {
            const ImDrawList* list = drawData->CmdLists[n];
            Append(m_next, list->VtxBuffer.Size);
            Append(m_next, list->IdxBuffer.Size);
            Append(m_next, list->CmdBuffer.Size);
            AppendBytes(m_next, list->VtxBuffer.Data, (size_t)list->VtxBuffer.Size * sizeof(ImDrawVert));
            AppendBytes(m_next, list->IdxBuffer.Data, (size_t)list->IdxBuffer.Size * sizeof(ImDrawIdx));
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                // The renderer's own state reset is a marker, not drawing of the caller's.
                if (cmd.UserCallback && cmd.UserCallback != ImDrawCallback_ResetRenderState)
                    ownDrawing = true;
                Append(m_next, cmd.ClipRect);
                Append(m_next, cmd.TextureId);
                Append(m_next, cmd.VtxOffset);
                Append(m_next, cmd.IdxOffset);
                Append(m_next, cmd.ElemCount);
                // Whether one is set is enough: any callback but the reset marker already rules
                // out a match through ownDrawing.
                Append(m_next, cmd.UserCallback != nullptr);
            }
        }
    }
    // The sizes are compared first because memcmp reads m_next.size() bytes from both buffers.
    bool same = m_known && !ownDrawing && m_next.size() == m_last.size()
        && std::memcmp(m_next.data(), m_last.data(), m_next.size()) == 0;
    // Swapping keeps both buffers' memory for reuse by later frames.
    m_last.swap(m_next);
    m_known = !ownDrawing;
    return same;
}

}
