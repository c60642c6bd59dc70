#pragma once
// The two hooks through which Dear ImGui's wrapped functions (uimap_hooks.cpp) reach the map
// of on-screen controls: null while the map is off.

#include <cstdint>

struct ImGuiContext;
struct ImRect;

namespace qm::uimap::hooks {

using ItemAddHook = void (*)(ImGuiContext* context, uint32_t id, const ImRect& rect);
using ItemInfoHook = void (*)(ImGuiContext* context, uint32_t id, const char* label, const char* labelEnd);
using PushIdHook = void (*)(ImGuiContext* context, uint32_t id, const char* label);

extern ItemAddHook itemAdd;
extern ItemInfoHook itemInfo;
extern PushIdHook pushId;

/// Sets the hooks (all null to stop them).
void Set(ItemAddHook add, ItemInfoHook info, PushIdHook push);

}
