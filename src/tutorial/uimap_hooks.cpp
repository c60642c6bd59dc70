// Where the map of on-screen controls hears of Dear ImGui's items.
//
// Debian's Dear ImGui is built without its test-engine option, so its item hooks are compiled
// out. The program is linked with -Wl,--wrap for two of its functions instead (CMakeLists.txt):
//
//   ImGui::ItemAdd(bb, id, nav_bb, flags)    every widget's id and rectangle, called before
//                                            the clipping test (scrolled-out items count too)
//   ImGuiWindow::GetID(str, str_end)         the label each widget hashes into its id, just
//                                            before it adds the item: it stands in for the
//                                            item-info hook
//   ImGui::PushID(str_id)                    the label that menu items and menus push before
//                                            they add a selectable with an empty label
//
// The linker sends the widgets' calls to the __wrap_ functions below, which forward to the
// real ones through __real_. This file is built into the library that carries Dear ImGui (the
// calls that are wrapped are resolved where Dear ImGui is linked), so it knows nothing of the
// map: the map sets the two function pointers while it records and clears them when it stops,
// and while it is off each wrapper does one test of its pointer. If the package's symbols
// change, the program no longer links.

#include "tutorial/uimap_hooks.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace qm::uimap::hooks {

ItemAddHook itemAdd = nullptr;
ItemInfoHook itemInfo = nullptr;
PushIdHook pushId = nullptr;

void Set(ItemAddHook add, ItemInfoHook info, PushIdHook push)
{
    itemAdd = add;
    itemInfo = info;
    pushId = push;
}

}

extern "C" {

bool __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* navBb, ImGuiItemFlags flags);
ImGuiID __real__ZN11ImGuiWindow5GetIDEPKcS1_(ImGuiWindow* window, const char* str, const char* strEnd);
void __real__ZN5ImGui6PushIDEPKc(const char* strId);

bool __wrap__ZN5ImGui7ItemAddERK6ImRectjPS1_i(const ImRect& bb, ImGuiID id, const ImRect* navBb, ImGuiItemFlags flags)
{
    if (qm::uimap::hooks::itemAdd)
        qm::uimap::hooks::itemAdd(GImGui, id, bb);
    return __real__ZN5ImGui7ItemAddERK6ImRectjPS1_i(bb, id, navBb, flags);
}

ImGuiID __wrap__ZN11ImGuiWindow5GetIDEPKcS1_(ImGuiWindow* window, const char* str, const char* strEnd)
{
    const ImGuiID id = __real__ZN11ImGuiWindow5GetIDEPKcS1_(window, str, strEnd);
    if (qm::uimap::hooks::itemInfo)
        qm::uimap::hooks::itemInfo(GImGui, id, str, strEnd);
    return id;
}

void __wrap__ZN5ImGui6PushIDEPKc(const char* strId)
{
    __real__ZN5ImGui6PushIDEPKc(strId);
    if (qm::uimap::hooks::pushId && GImGui->CurrentWindow)
        qm::uimap::hooks::pushId(GImGui, GImGui->CurrentWindow->IDStack.back(), strId);
}

}
