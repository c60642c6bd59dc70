#include "tutorial/uimap.h"

#include "foundation/text.h"
#include "tutorial/uimap_hooks.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <array>

namespace qm::uimap {

namespace {

// Id -> position, open addressing; emptied in constant time by moving to a new generation, so
// a frame's items cost no allocation once the table has grown to the frame's size.
class IdTable {
public:
    void Clear()
    {
        m_used = 0;
        if (++m_generation == 0) {
            for (Slot& slot : m_slots)
                slot.generation = 0;
            m_generation = 1;
        }
    }
    const size_t* Find(uint32_t id) const
    {
        for (size_t i = Start(id);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot& slot = m_slots[i];
            if (slot.generation != m_generation)
                return nullptr;
            if (slot.id == id)
                return &slot.value;
        }
    }
    void Set(uint32_t id, size_t value)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            Grow();
        for (size_t i = Start(id);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot& slot = m_slots[i];
            if (slot.generation != m_generation) {
                slot = { id, m_generation, value };
                ++m_used;
                return;
            }
            if (slot.id == id) {
                slot.value = value; // a later item with the same id replaces the entry
                return;
            }
        }
    }

private:
    struct Slot {
        uint32_t id = 0;
        uint32_t generation = 0;
        size_t value = 0;
    };
    size_t Start(uint32_t id) const { return (id ^ (id >> 15)) * 2654435761u & (m_slots.size() - 1); }
    void Grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const uint32_t generation = m_generation;
        m_generation = 1;
        m_used = 0;
        for (Slot& slot : m_slots)
            slot.generation = 0;
        for (const Slot& slot : old)
            if (slot.generation == generation)
                Set(slot.id, slot.value);
    }
    std::vector<Slot> m_slots = std::vector<Slot>(1024);
    uint32_t m_generation = 1;
    size_t m_used = 0;
};

// The labels of ids hashed or pushed lately, one slot per low bits of the id: a widget hashes
// its label just before it adds its item, so a small table is enough (a later label of the
// same slot replaces an earlier one), and its texts keep their storage from frame to frame.
class LabelCache {
public:
    void Put(uint32_t id, std::string_view label)
    {
        Slot& slot = m_slots[Index(id)];
        slot.id = id;
        slot.label.assign(label);
    }
    const std::string* Find(uint32_t id) const
    {
        const Slot& slot = m_slots[Index(id)];
        return slot.id == id && id != 0 ? &slot.label : nullptr;
    }
    void Clear()
    {
        for (Slot& slot : m_slots)
            slot.id = 0;
    }

private:
    struct Slot {
        uint32_t id = 0;
        std::string label;
    };
    static size_t Index(uint32_t id) { return (id ^ (id >> 11) ^ (id >> 22)) & 511; }
    std::array<Slot, 512> m_slots;
};

bool gRecording = false;
std::vector<PendingItem> gPending;  // the items of the frame being drawn: the first gPendingCount
size_t gPendingCount = 0;           // (the rest keep their texts' storage for the next frame)
IdTable gIndex;                     // id -> position in gPending
LabelCache gEarly;                   // labels of ids not added yet (the raw labels)
LabelCache gPushed;                  // id pushed -> the label pushed (raw)
std::string gNextName;
// The frame drawn last: its items as Commit took them, and their controls, named when first
// asked for (a frame nobody looks at costs no names).
std::vector<PendingItem> gTaken;
size_t gTakenCount = 0;
bool gNamed = true;
std::vector<Control> gPublished;
ImGuiWindow* gEnteredWindow = nullptr; // the window whose entry the last item made sure of

// Commit's counts of names: the first control of each name, and how often it came.
struct RepeatSlot {
    uint64_t hash = 0;
    uint32_t generation = 0;
    size_t first = 0;
    int count = 0;
};
std::vector<RepeatSlot> gRepeats;
uint32_t gRepeatGeneration = 0;

// The last window's name, for the items that follow in it.
const ImGuiWindow* gNamedWindow = nullptr;
ImGuiID gNamedWindowClose = 0; // the id of its close button
std::string gNamedWindowText;
bool gNamedWindowMenu = false;
bool gNamedWindowTooltip = false;

const std::string& CachedWindowName(const ImGuiWindow* window, bool& menuOrList, bool& tooltip)
{
    if (window != gNamedWindow) {
        gNamedWindowText = WindowName(window, &gNamedWindowMenu, &gNamedWindowTooltip);
        gNamedWindowClose = window ? ImHashStr("#CLOSE", 0, window->ID) : 0;
        gNamedWindow = window;
    }
    menuOrList = gNamedWindowMenu;
    tooltip = gNamedWindowTooltip;
    return gNamedWindowText;
}

PendingItem& AppendPending()
{
    if (gPendingCount == gPending.size())
        gPending.emplace_back();
    PendingItem& item = gPending[gPendingCount++];
    item.id = 0;
    item.label.clear();
    item.menuOrList = false;
    return item;
}

std::string_view Trimmed(std::string_view text)
{
    return TrimmedView(text);
}

std::string Lower(std::string_view text)
{
    return ToLower(std::string(text));
}

// LabelText's part of the label, as a view into it.
std::string_view ShownPart(std::string_view label)
{
    if (size_t triple = label.find("###"); triple != std::string_view::npos)
        return Trimmed(label.substr(triple + 3));
    if (size_t pair = label.find("##"); pair != std::string_view::npos) {
        std::string_view before = Trimmed(label.substr(0, pair));
        if (!before.empty())
            return before;
        std::string_view after = label.substr(pair + 2);
        while (!after.empty() && after.front() == '#')
            after.remove_prefix(1);
        return Trimmed(after);
    }
    return Trimmed(label);
}

// LabelText into `out`, keeping its storage.
void LabelTextInto(std::string_view label, std::string& out)
{
    out.assign(ShownPart(label));
}

bool IsChild(const ImGuiWindow* window)
{
    return (window->Flags & ImGuiWindowFlags_ChildWindow) != 0;
}

bool IsPopupOrMenu(const ImGuiWindow* window)
{
    return (window->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)) != 0;
}

// Whether the window, or one it is a child region of, is hidden this frame. Dear ImGui hides a
// window that sizes itself to its contents on its first frame, while it measures them: its
// items are laid out then at a place and size the window doesn't yet have, so nothing of them
// is on screen to show or click.
bool HiddenThisFrame(const ImGuiWindow* window)
{
    for (; window; window = IsChild(window) ? window->ParentWindow : nullptr)
        if (window->Hidden)
            return true;
    return false;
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
    if (!window || gIndex.Find(window->ID))
        return;
    if (IsChild(window) && !IsPopupOrMenu(window))
        EnterWindow(window->ParentWindow);
    bool menuOrList = false, tooltip = false;
    const std::string& name = CachedWindowName(window, menuOrList, tooltip);
    if (tooltip)
        return;
    gIndex.Set(window->ID, gPendingCount);
    PendingItem& item = AppendPending();
    item.id = window->ID;
    item.min = window->Pos;
    item.max = ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
    item.window.assign(name);
    item.label.assign(WindowEntryLabel(window));
    item.menuOrList = menuOrList;
}

std::string_view Span(const char* label, const char* labelEnd)
{
    return labelEnd ? std::string_view(label, size_t(labelEnd - label)) : std::string_view(label);
}

void ItemAddHook(ImGuiContext* context, uint32_t id, const ImRect& rect)
{
    OnItemAdd(context, id, rect);
}

void ItemInfoHook(ImGuiContext* context, uint32_t id, const char* label, const char* labelEnd)
{
    if (!label)
        return;
    // The window's own close and collapse buttons hash these; they are no labels.
    if (label[0] == '#' && (std::strcmp(label, "#CLOSE") == 0 || std::strcmp(label, "#COLLAPSE") == 0))
        return;
    // Menu items and menus push their label and then add a selectable labelled "": the label
    // pushed names it.
    if ((labelEnd ? labelEnd == label : label[0] == 0) && context && context->CurrentWindow) {
        const ImVector<ImGuiID>& stack = context->CurrentWindow->IDStack;
        if (!stack.empty())
            if (const std::string* pushed = gPushed.Find(stack.back())) {
                OnItemInfo(context, id, pushed->data(), pushed->data() + pushed->size());
                return;
            }
    }
    OnItemInfo(context, id, label, labelEnd);
}

void PushIdHook(ImGuiContext* context, uint32_t id, const char* label)
{
    if (label && label[0])
        gPushed.Put(id, label);
}

void ForgetFrame()
{
    gEnteredWindow = nullptr;
    gPendingCount = 0;
    gIndex.Clear();
    gEarly.Clear();
    gPushed.Clear();
    gNamedWindow = nullptr;
}

// Names the controls of the frame Commit took: window, "/", label, "#2", "#3"... on repeats.
void NameTaken()
{
    if (gNamed)
        return;
    gNamed = true;
    size_t named = 0;
    for (size_t i = 0; i < gTakenCount; ++i)
        named += gTaken[i].label.empty() ? 0 : 1;
    gPublished.resize(named);
    if (gRepeats.size() < named * 2 + 16)
        gRepeats.assign(std::max<size_t>(64, size_t(1) << (64 - __builtin_clzll(named * 2 + 16))), RepeatSlot());
    if (++gRepeatGeneration == 0) {
        for (RepeatSlot& slot : gRepeats)
            slot.generation = 0;
        gRepeatGeneration = 1;
    }
    const size_t mask = gRepeats.size() - 1;
    size_t out = 0;
    for (size_t i = 0; i < gTakenCount; ++i) {
        const PendingItem& item = gTaken[i];
        if (item.label.empty())
            continue; // items without a label are dropped
        Control& control = gPublished[out];
        control.name.assign(item.window);
        control.name += '/';
        control.name += item.label;
        const uint64_t hash = std::hash<std::string_view>()(control.name);
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            RepeatSlot& slot = gRepeats[at];
            if (slot.generation != gRepeatGeneration) {
                slot = { hash, gRepeatGeneration, out, 1 };
                break;
            }
            if (slot.hash == hash && gPublished[slot.first].name == control.name) {
                char digits[16];
                const int length = std::snprintf(digits, sizeof digits, "#%d", ++slot.count);
                control.name.append(digits, size_t(length));
                break;
            }
        }
        control.id = item.id;
        control.min = item.min;
        control.max = item.max;
        control.menuOrList = item.menuOrList;
        ++out;
    }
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
    ForgetFrame();
    gNextName.clear();
    gTakenCount = 0;
    gNamed = true;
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
    if (const ImGuiContext* context = ImGui::GetCurrentContext(); context && HiddenThisFrame(context->CurrentWindow))
        return;
    PendingItem& item = AppendPending();
    if (size_t slash = name.find('/'); slash != std::string_view::npos) {
        item.window.assign(name.substr(0, slash));
        item.label.assign(name.substr(slash + 1));
    } else {
        bool menuOrList = false, tooltip = false;
        if (ImGui::GetCurrentContext())
            item.window.assign(CachedWindowName(ImGui::GetCurrentWindowRead(), menuOrList, tooltip));
        else
            item.window.clear();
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
        if (const size_t* found = gIndex.Find(last.ID)) {
            gPending[*found].label.assign(label);
            return;
        }
    }
    // No id (a text), or an item Dear ImGui added without its general step: an area of it.
    bool menuOrList = false, tooltip = false;
    const std::string& window = CachedWindowName(context->CurrentWindow, menuOrList, tooltip);
    PendingItem& item = AppendPending();
    item.window.assign(window);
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
    CachedWindowName(window, menuOrList, tooltip);
    if (tooltip)
        return; // the next name waits for an item outside the tooltip
    if (HiddenThisFrame(window)) {
        gNextName.clear(); // it was this item's
        return;
    }
    if (window != gEnteredWindow) {
        EnterWindow(window);
        gEnteredWindow = window;
    }
    const std::string& windowName = CachedWindowName(window, menuOrList, tooltip);

    gIndex.Set(id, gPendingCount);
    PendingItem& item = AppendPending();
    if (!gNextName.empty()) {
        item.label.swap(gNextName);
        gNextName.clear();
    } else if (const std::string* early = gEarly.Find(id)) {
        LabelTextInto(*early, item.label);
    } else if (id == gNamedWindowClose) {
        item.label = "close";
    }
    item.id = id;
    item.min = rect.Min;
    item.max = rect.Max;
    item.window.assign(windowName);
    item.menuOrList = menuOrList;
}

void OnItemInfo(ImGuiContext* context, uint32_t id, const char* label, const char* labelEnd)
{
    if (!gRecording)
        return;
    if (const size_t* found = gIndex.Find(id)) {
        PendingItem& item = gPending[*found];
        if (!item.label.empty())
            return; // the first label wins
        ImGuiWindow* window = context ? ImGui::FindWindowByID(id) : nullptr;
        if (window)
            item.label = WindowEntryLabel(window);
        else if (label)
            LabelTextInto(Span(label, labelEnd), item.label);
        return;
    }
    if (!label)
        return;
    gEarly.Put(id, Span(label, labelEnd)); // a later call replaces it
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
    gTaken.swap(gPending);
    gTakenCount = gPendingCount;
    gNamed = false;
    ForgetFrame();
}

std::optional<Control> Find(std::string_view query)
{
    NameTaken();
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
    NameTaken();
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
    NameTaken();
    return gPublished;
}

std::string ListText()
{
    NameTaken();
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

namespace {

// A report area's numbered duplicate: "Report/section:3", "Report/status:12".
bool NumberedReportArea(std::string_view name)
{
    for (std::string_view prefix : { std::string_view("Report/status:"), std::string_view("Report/section:") }) {
        if (!name.starts_with(prefix))
            continue;
        const std::string_view rest = name.substr(prefix.size());
        return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

bool ShownToAi(std::string_view name)
{
    if (name.starts_with("Debug/") || name.find("tutorialbar") != std::string_view::npos
        || name.find('#') != std::string_view::npos || name.starts_with("WindowOverViewport") || name.ends_with("/"))
        return false;
    if (name.size() >= 8 && name.ends_with("/window"))
        return false;
    return !NumberedReportArea(name);
}

}

std::string ListForAi()
{
    constexpr size_t kMostNames = 300;
    NameTaken();
    std::string text;
    size_t listed = 0;
    for (const Control& control : gPublished) {
        if (!ShownToAi(control.name))
            continue;
        if (listed == kMostNames) {
            text += "(and more)\n";
            break;
        }
        text += control.name;
        text += '\n';
        ++listed;
    }
    return text;
}

std::string LabelText(const char* label)
{
    return label ? LabelText(std::string_view(label)) : std::string();
}

std::string LabelText(std::string_view label)
{
    return std::string(ShownPart(label));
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
            // The bars of follow along and of the recorder are named by their ids, so that
            // their own buttons can be left out of what the user clicked.
            const bool bar = id == "followbar" || id == "tutorialrec";
            const bool named = bar || (!id.empty() && id.front() >= 'A' && id.front() <= 'Z');
            return named || triple == 0 ? std::string(id) : std::string(name.substr(0, triple));
        }
    if (name.size() >= 2)
        if (size_t pair = name.find("##"); pair != std::string_view::npos)
            return pair == 0 ? std::string(name.substr(2)) : std::string(Trimmed(name.substr(0, pair)));
    return std::string(name);
}

}
