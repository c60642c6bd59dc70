#include "tutorial/uimap.h"

#include "foundation/text.h"
#include "tutorial/uimap_hooks.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace qm::uimap {

namespace {

bool gRecording = false;
std::vector<PendingItem> gPending;               // the items of the frame being drawn
std::unordered_map<uint32_t, size_t> gIndex;     // id -> position in gPending
std::unordered_map<uint32_t, std::string> gEarly; // labels of ids not added yet this frame
std::string gNextName;
std::vector<Control> gPublished;                 // the frame drawn last
std::unordered_map<std::string, int> gRepeats;   // Commit's counts, kept for their storage
std::unordered_map<uint32_t, std::string> gPushed; // id pushed -> the label pushed, this frame

std::string_view Trimmed(std::string_view text)
{
    return TrimmedView(text);
}

std::string Lower(std::string_view text)
{
    return ToLower(std::string(text));
}

bool IsChild(const ImGuiWindow* window)
{
    return (window->Flags & ImGuiWindowFlags_ChildWindow) != 0;
}

bool IsPopupOrMenu(const ImGuiWindow* window)
{
    return (window->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)) != 0;
}

// The label of a window's own entry: a child region by the name it was begun with
// ("Parent/##page_1A2B3C4D" is "page"), "area" when that shows nothing; any other "window".
std::string WindowEntryLabel(const ImGuiWindow* window)
{
    if (!IsChild(window))
        return "window";
    std::string_view name = window->Name;
    if (size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (size_t underscore = name.rfind('_'); underscore != std::string_view::npos && name.size() - underscore - 1 == 8)
        name = name.substr(0, underscore);
    std::string label = LabelText(name);
    return label.empty() ? "area" : label;
}

// Enters the window's own entry, once a frame, with those of the child regions it sits in
// before it, so that a window's entry comes before the items inside it.
void EnterWindow(ImGuiWindow* window)
{
    if (!window || gIndex.count(window->ID))
        return;
    if (IsChild(window) && !IsPopupOrMenu(window))
        EnterWindow(window->ParentWindow);
    bool menuOrList = false, tooltip = false;
    std::string name = WindowName(window, &menuOrList, &tooltip);
    if (tooltip)
        return;
    gIndex[window->ID] = gPending.size();
    PendingItem& item = gPending.emplace_back();
    item.id = window->ID;
    item.min = window->Pos;
    item.max = ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
    item.window = std::move(name);
    item.label = WindowEntryLabel(window);
    item.menuOrList = menuOrList;
}

void ItemAddHook(ImGuiContext* context, uint32_t id, const ImRect& rect)
{
    OnItemAdd(context, id, rect);
}

void ItemInfoHook(ImGuiContext* context, uint32_t id, const char* label, const char* labelEnd)
{
    // The window's own close and collapse buttons hash these; they are no labels.
    if (label && label[0] == '#' && (std::strcmp(label, "#CLOSE") == 0 || std::strcmp(label, "#COLLAPSE") == 0))
        return;
    // Menu items and menus push their label and then add a selectable labelled "": the label
    // pushed names it.
    if (label && (labelEnd ? labelEnd == label : label[0] == 0) && context && context->CurrentWindow) {
        const ImVector<ImGuiID>& stack = context->CurrentWindow->IDStack;
        if (!stack.empty())
            if (auto pushed = gPushed.find(stack.back()); pushed != gPushed.end()) {
                OnItemInfo(context, id, pushed->second.c_str());
                return;
            }
    }
    OnItemInfo(context, id, label, labelEnd);
}

void PushIdHook(ImGuiContext* context, uint32_t id, const char* label)
{
    if (label && label[0])
        gPushed[id] = label;
}

}

void SetRecording(bool on)
{
    gRecording = on;
    if (ImGuiContext* context = ImGui::GetCurrentContext())
        context->TestEngineHookItems = on;
    if (on) {
        hooks::Set(&ItemAddHook, &ItemInfoHook, &PushIdHook);
        return;
    }
    hooks::Set(nullptr, nullptr, nullptr);
    gPending.clear();
    gIndex.clear();
    gEarly.clear();
    gPushed.clear();
    gNextName.clear();
    gPublished.clear();
}

bool IsRecording()
{
    return gRecording;
}

void NameNext(std::string_view name)
{
    if (gRecording)
        gNextName.assign(name);
}

void AddArea(std::string_view name, ImVec2 min, ImVec2 max)
{
    if (!gRecording)
        return;
    PendingItem& item = gPending.emplace_back();
    if (size_t slash = name.find('/'); slash != std::string_view::npos) {
        item.window.assign(name.substr(0, slash));
        item.label.assign(name.substr(slash + 1));
    } else {
        item.window = ImGui::GetCurrentContext() ? WindowName(ImGui::GetCurrentWindowRead()) : std::string();
        item.label.assign(name);
    }
    item.min = min;
    item.max = max;
}

void AddLastItem(std::string_view label)
{
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!gRecording || label.empty() || !context || !context->CurrentWindow)
        return;
    const ImGuiLastItemData& last = context->LastItemData;
    if (last.ID != 0) {
        if (auto found = gIndex.find(last.ID); found != gIndex.end()) {
            gPending[found->second].label.assign(label);
            return;
        }
    }
    // No id (a text), or an item Dear ImGui added without its general step: an area of it.
    PendingItem& item = gPending.emplace_back();
    bool menuOrList = false;
    item.window = WindowName(context->CurrentWindow, &menuOrList);
    item.label.assign(label);
    item.min = last.Rect.Min;
    item.max = last.Rect.Max;
    item.menuOrList = menuOrList;
}

void OnItemAdd(ImGuiContext* context, uint32_t id, const ImRect& rect)
{
    if (!gRecording || id == 0 || !context || !context->CurrentWindow)
        return;
    ImGuiWindow* window = context->CurrentWindow;
    bool menuOrList = false, tooltip = false;
    std::string windowName = WindowName(window, &menuOrList, &tooltip);
    if (tooltip)
        return; // the next name waits for an item outside the tooltip
    EnterWindow(window);

    std::string label;
    if (!gNextName.empty()) {
        label.swap(gNextName);
    } else if (auto early = gEarly.find(id); early != gEarly.end()) {
        label = early->second;
    } else if (id == ImHashStr("#CLOSE", 0, window->ID)) {
        label = "close";
    }
    gIndex[id] = gPending.size();
    PendingItem& item = gPending.emplace_back();
    item.id = id;
    item.min = rect.Min;
    item.max = rect.Max;
    item.window = std::move(windowName);
    item.label = std::move(label);
    item.menuOrList = menuOrList;
}

void OnItemInfo(ImGuiContext* context, uint32_t id, const char* label, const char* labelEnd)
{
    if (!gRecording)
        return;
    if (auto found = gIndex.find(id); found != gIndex.end()) {
        PendingItem& item = gPending[found->second];
        if (!item.label.empty())
            return; // the first label wins
        ImGuiWindow* window = context ? ImGui::FindWindowByID(id) : nullptr;
        if (window)
            item.label = WindowEntryLabel(window);
        else if (label)
            item.label = LabelText(labelEnd ? std::string_view(label, size_t(labelEnd - label)) : std::string_view(label));
        return;
    }
    if (!label)
        return;
    gEarly[id] = LabelText(labelEnd ? std::string_view(label, size_t(labelEnd - label)) : std::string_view(label));
}

void Commit()
{
    if (!gRecording)
        return;
    // Windows drawn without an item of their own still have their entry.
    if (ImGuiContext* context = ImGui::GetCurrentContext()) {
        for (ImGuiWindow* window : context->Windows)
            if (window->Active && !window->Hidden)
                EnterWindow(window);
    }
    gPublished.clear();
    gRepeats.clear();
    for (PendingItem& item : gPending) {
        if (item.label.empty())
            continue;
        Control& control = gPublished.emplace_back();
        control.name.reserve(item.window.size() + 1 + item.label.size());
        control.name = item.window;
        control.name += '/';
        control.name += item.label;
        const int seen = ++gRepeats[control.name];
        if (seen > 1) {
            control.name += '#';
            control.name += std::to_string(seen);
        }
        control.id = item.id;
        control.min = item.min;
        control.max = item.max;
        control.menuOrList = item.menuOrList;
    }
    gPending.clear();
    gIndex.clear();
    gEarly.clear();
    gPushed.clear();
}

std::optional<Control> Find(std::string_view query)
{
    constexpr std::string_view kWindow = "window:";
    if (query.substr(0, kWindow.size()) == kWindow) {
        ImGuiContext* context = ImGui::GetCurrentContext();
        if (!context)
            return std::nullopt;
        const std::string wanted = Lower(query.substr(kWindow.size()));
        // Between frames a window's Active tells of the frame drawn last; within a frame,
        // WasActive does.
        const bool betweenFrames = context->FrameCountEnded == context->FrameCount;
        for (ImGuiWindow* window : context->Windows) {
            const bool active = betweenFrames ? window->Active : window->WasActive;
            if (!active || window->Hidden || IsChild(window))
                continue;
            bool tooltip = false;
            if (Lower(WindowName(window, nullptr, &tooltip)) != wanted || tooltip)
                continue;
            Control control;
            control.name.assign(query);
            control.id = window->ID;
            control.min = window->Pos;
            control.max = ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
            return control;
        }
        return std::nullopt;
    }
    for (const Control& control : gPublished)
        if (control.name == query)
            return control;
    const std::string lower = Lower(query);
    for (const Control& control : gPublished)
        if (control.name.size() == lower.size() && Lower(control.name) == lower)
            return control;
    const Control* only = nullptr;
    for (const Control& control : gPublished) {
        const std::string name = Lower(control.name);
        const bool endsWith = name.size() > lower.size() + 1 && name.compare(name.size() - lower.size(), lower.size(), lower) == 0
            && name[name.size() - lower.size() - 1] == '/';
        const size_t slash = name.find('/');
        const bool afterFirst = slash != std::string::npos && std::string_view(name).substr(slash + 1) == lower;
        if (!endsWith && !afterFirst)
            continue;
        if (only)
            return std::nullopt;
        only = &control;
    }
    return only ? std::optional<Control>(*only) : std::nullopt;
}

std::optional<Control> ControlAt(ImVec2 point, std::string_view excludedPrefix)
{
    const Control* best = nullptr;
    auto area = [](const Control& c) { return (c.max.x - c.min.x) * (c.max.y - c.min.y); };
    for (const Control& control : gPublished) {
        if (!(control.min.x <= point.x && point.x < control.max.x && control.min.y <= point.y && point.y < control.max.y))
            continue;
        const std::string_view name = control.name;
        if ((!excludedPrefix.empty() && name.substr(0, excludedPrefix.size()) == excludedPrefix) || name.substr(0, 6) == "Debug/")
            continue;
        if (!best || (control.menuOrList && !best->menuOrList)
            || (control.menuOrList == best->menuOrList && area(*best) > area(control)))
            best = &control;
    }
    return best ? std::optional<Control>(*best) : std::nullopt;
}

const std::vector<Control>& Controls()
{
    return gPublished;
}

std::string ListText()
{
    std::string text;
    char numbers[96];
    for (const Control& control : gPublished) {
        std::snprintf(numbers, sizeof numbers, "\t%lld,%lld %lldx%lld\n", (long long)control.min.x, (long long)control.min.y,
            (long long)(control.max.x - control.min.x), (long long)(control.max.y - control.min.y));
        text += control.name;
        text += numbers;
    }
    return text;
}

std::string LabelText(const char* label)
{
    return label ? LabelText(std::string_view(label)) : std::string();
}

std::string LabelText(std::string_view label)
{
    if (size_t triple = label.find("###"); triple != std::string_view::npos)
        return std::string(Trimmed(label.substr(triple + 3)));
    if (size_t pair = label.find("##"); pair != std::string_view::npos) {
        std::string_view before = Trimmed(label.substr(0, pair));
        if (!before.empty())
            return std::string(before);
        std::string_view after = label.substr(pair + 2);
        while (!after.empty() && after.front() == '#')
            after.remove_prefix(1);
        return std::string(Trimmed(after));
    }
    return std::string(Trimmed(label));
}

std::string WindowName(const ImGuiWindow* window, bool* menuOrList, bool* tooltip)
{
    if (menuOrList)
        *menuOrList = false;
    if (tooltip)
        *tooltip = false;
    if (!window)
        return {};
    // Child regions name their controls by the window they sit in. (This Dear ImGui has no
    // docking of its own: the program's dock layer places ordinary windows, each its own.)
    while (window->ParentWindow && IsChild(window) && !IsPopupOrMenu(window))
        window = window->ParentWindow;
    const std::string_view name = window->Name;
    if (name.substr(0, 9) == "##Tooltip") {
        if (tooltip)
            *tooltip = true;
        return {};
    }
    if (name.substr(0, 7) == "##Combo") {
        if (menuOrList)
            *menuOrList = true;
        return "list";
    }
    if (IsPopupOrMenu(window) && !(window->Flags & ImGuiWindowFlags_Modal)) {
        if (menuOrList)
            *menuOrList = true;
        return "menu";
    }
    // After "###" the program's windows keep a stable id. The panels' ids are names
    // ("Amara Adeyemi###Report", "Pupils###Pupils"), and name the panel whatever its title
    // shows; the other windows keep an internal key there ("School details###adm_school"),
    // and are named by the title their user sees.
    if (name.size() >= 3)
        if (size_t triple = name.find("###"); triple != std::string_view::npos) {
            const std::string_view id = name.substr(triple + 3);
            const bool named = !id.empty() && id.front() >= 'A' && id.front() <= 'Z';
            return named || triple == 0 ? std::string(id) : std::string(name.substr(0, triple));
        }
    if (name.size() >= 2)
        if (size_t pair = name.find("##"); pair != std::string_view::npos)
            return pair == 0 ? std::string(name.substr(2)) : std::string(Trimmed(name.substr(0, pair)));
    return std::string(name);
}

}
