#include "writing/window_helpers.h"

namespace qm {

int InputStringResize(ImGuiInputTextCallbackData* data)
{
    if (data->EventFlag != ImGuiInputTextFlags_CallbackResize)
        return 0;
    auto* text = static_cast<std::string*>(data->UserData);
    // The library asks for room for BufTextLen bytes; the string's own terminator is the
    // one byte more that it counts in BufSize.
    text->resize(size_t(data->BufTextLen));
    data->Buf = text->data();
    return 0;
}

bool InputString(const char* label, std::string& text, ImGuiInputTextFlags flags)
{
    flags |= ImGuiInputTextFlags_CallbackResize;
    return ImGui::InputText(label, text.data(), text.capacity() + 1, flags, InputStringResize, &text);
}

}
