#include "app/dock_layout.h"

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/theme.h"
#include "foundation/files.h"
#include "tutorial/uimap.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

// How it fits together (one frame):
//
//   DrawSpace("MainDock", area)        after the toolbar and the status bar
//   | Begin("##dock_MainDock")         a window over the whole area, kept behind every other
//   | DrawSplitters()                  drags a split's ratio (input from the last arrangement)
//   | Layout()                         Arrange() the tree; each group's tab rows; panel areas
//   | DrawTabStrip() for each group    tabs: click shows, drag moves the panel
//   | DrawDragPreview()                where a dragged tab would land; the drop itself
//   BeginPanel("Pupils###Pupils")      a panel: its group's area, drawn when its tab is shown
//   ...
//
// Tabs show the panels begun in the last frame (and those never begun yet); the tab shown in a
// group is its selected one while that panel is begun, else its first that is. Panel windows
// have no title bar and don't come to the front when clicked, so floating windows and popups
// stay above them. The splitters are drawn by the host window, which sits behind the panels:
// their grip reaches a few pixels into the panels on either side, so a press there is taken
// before the panel's own widgets see it.
//
// Arrangements are kept in the ini settings as "[QmDock][<name>]" sections (WriteTree lines);
// every change marks the settings for saving. The UI library has no ini file of its own (it
// would rewrite layout.ini in place, and a kill part way would leave it empty): a few seconds
// after a change it asks for a save (WantSaveIniSettings), and the frame loop and shut-down
// write the file through SaveLayoutFile, never in the tutorial window.

namespace qm::ui {

namespace {

constexpr const char* kHandlerName = "QmDock";

ImU32 ColourU32(const ImVec4& colour)
{
    ImVec4 c = colour;
    c.w *= ImGui::GetStyle().Alpha;
    return ImGui::ColorConvertFloat4ToU32(c);
}

ImRect ToImRect(const dock::Rect& r)
{
    return ImRect(r.x, r.y, r.x + r.width, r.y + r.height);
}

}

struct DockLayerSettings {
    static DockLayer* From(ImGuiSettingsHandler* handler) { return static_cast<DockLayer*>(handler->UserData); }

    static void ClearAll(ImGuiContext*, ImGuiSettingsHandler* handler)
    {
        From(handler)->Clear();
    }

    static void* ReadOpen(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name)
    {
        auto& lines = From(handler)->m_pendingLines[name];
        lines.clear();
        return &lines;
    }

    static void ReadLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line)
    {
        auto* lines = static_cast<std::vector<std::string>*>(entry);
        std::string_view text(line);
        while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
            text.remove_suffix(1);
        if (!text.empty() && lines->size() < 1024)
            lines->emplace_back(text);
    }

    static void ApplyAll(ImGuiContext*, ImGuiSettingsHandler* handler)
    {
        DockLayer* layer = From(handler);
        for (auto& [name, lines] : layer->m_pendingLines) {
            // A section that doesn't make a whole tree is dropped: the default arrangement
            // takes its place.
            if (std::unique_ptr<dock::Node> root = dock::ReadTree(lines))
                layer->m_spaces[name].root = std::move(root);
        }
        layer->m_pendingLines.clear();
    }

    static void WriteAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out)
    {
        DockLayer* layer = From(handler);
        for (const auto& [name, space] : layer->m_spaces) {
            if (!space.root)
                continue;
            out->appendf("[%s][%s]\n", kHandlerName, name.c_str());
            std::string lines = dock::WriteTree(*space.root);
            out->append(lines.c_str(), lines.c_str() + lines.size());
            out->append("\n");
        }
    }
};

std::unique_ptr<dock::Node> DefaultMainArrangement(float pupilsShare)
{
    using dock::Node;
    return Node::Split(true, 0.235f,
        Node::Split(false, pupilsShare, Node::Leaf({ "Pupils" }), Node::Leaf({ "Banks" })),
        Node::Split(false, 0.75f, Node::Leaf({ "Report" }), Node::Leaf({ "Section", "Statements" })));
}

float PupilsShare(float columnHeight, float banksHeight)
{
    if (columnHeight <= 0.0f)
        return 0.76f;
    return std::clamp(1.0f - banksHeight / columnHeight, 0.4f, 0.76f);
}

void LoadLayoutFile(const std::filesystem::path& path)
{
    std::string text;
    if (!ReadFile(path, text))
        text.clear();
    ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
}

bool SaveLayoutFile(const std::filesystem::path& path)
{
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    ImGui::GetIO().WantSaveIniSettings = false;
    return WriteFileAtomic(path, std::string_view(text, size));
}

DockLayer::~DockLayer()
{
    // A context that still points at this layer would call into freed memory when it saves.
    if (ImGui::GetCurrentContext())
        if (ImGuiSettingsHandler* handler = ImGui::FindSettingsHandler(kHandlerName))
            if (handler->UserData == this)
                handler->UserData = nullptr, handler->WriteAllFn = nullptr, handler->ReadOpenFn = nullptr,
                handler->ReadLineFn = nullptr, handler->ApplyAllFn = nullptr, handler->ClearAllFn = nullptr;
}

void DockLayer::Install()
{
    ImGuiContext& g = *ImGui::GetCurrentContext();
    IM_ASSERT(!ImGui::FindSettingsHandler(kHandlerName) && "the dock layer is installed once per context");
    ImGuiSettingsHandler handler;
    handler.TypeName = kHandlerName;
    handler.TypeHash = ImHashStr(kHandlerName);
    handler.ClearAllFn = DockLayerSettings::ClearAll;
    handler.ReadOpenFn = DockLayerSettings::ReadOpen;
    handler.ReadLineFn = DockLayerSettings::ReadLine;
    handler.ApplyAllFn = DockLayerSettings::ApplyAll;
    handler.WriteAllFn = DockLayerSettings::WriteAll;
    handler.UserData = this;
    g.SettingsHandlers.push_back(handler);
}

DockLayer* DockLayer::Current()
{
    if (!ImGui::GetCurrentContext())
        return nullptr;
    ImGuiSettingsHandler* handler = ImGui::FindSettingsHandler(kHandlerName);
    return handler ? static_cast<DockLayer*>(handler->UserData) : nullptr;
}

bool DockLayer::HasSpace(std::string_view name) const
{
    auto it = m_spaces.find(name);
    return it != m_spaces.end() && it->second.root;
}

void DockLayer::SetSpace(std::string_view name, std::unique_ptr<dock::Node> root)
{
    auto it = m_spaces.find(name);
    if (it == m_spaces.end())
        it = m_spaces.emplace(std::string(name), SpaceState()).first;
    m_activeSplit = nullptr;
    m_dragPanel.clear();
    it->second.root = std::move(root);
    if (ImGui::GetCurrentContext())
        ImGui::MarkIniSettingsDirty();
}

dock::Node* DockLayer::Space(std::string_view name)
{
    auto it = m_spaces.find(name);
    return it == m_spaces.end() ? nullptr : it->second.root.get();
}

void DockLayer::Clear()
{
    m_spaces.clear();
    m_pendingLines.clear();
    m_places.clear();
    m_activeSplit = nullptr;
    m_dragPanel.clear();
}

float DockLayer::TabHeight() const
{
    return ImGui::GetFontSize() + ImGui::GetStyle().FramePadding.y * 2;
}

std::string_view DockLayer::TabLabel(const std::string& id) const
{
    // A window whose name shows nothing ("###Report") has its id on its tab.
    auto panel = m_panels.find(id);
    std::string_view label = panel != m_panels.end() ? dock::PanelLabel(panel->second.windowName) : std::string_view();
    return label.empty() ? std::string_view(id) : label;
}

bool DockLayer::IsVisible(const std::string& id) const
{
    // A panel not begun in the last frame has no tab; one never begun yet keeps its tab, so the
    // first frame isn't drawn without tabs.
    auto it = m_panels.find(id);
    return it == m_panels.end() || it->second.lastFrame < 0 || it->second.lastFrame >= m_frame - 1;
}

void DockLayer::DrawSpace(std::string_view name, const dock::Rect& area)
{
    m_frame = ImGui::GetFrameCount();
    auto it = m_spaces.find(name);
    if (it == m_spaces.end() || !it->second.root)
        return;
    SpaceState& space = it->second;
    space.drawnFrame = m_frame;
    const std::string spaceName(name);

    // The hosts and docked panels seen in the last frame are the windows a splitter may take
    // a press from.
    if (m_windowsFrame != m_frame) {
        m_dockWindows.swap(m_dockWindowsNext);
        m_dockWindowsNext.clear();
        m_windowsFrame = m_frame;
    }
    space.focusedPanel = std::move(space.focusedNext);
    space.focusedNext.clear();
    // Places are this frame's only.
    for (auto place = m_places.begin(); place != m_places.end();)
        place = place->second.space == spaceName ? m_places.erase(place) : std::next(place);

    ImGui::SetNextWindowPos(ImVec2(area.x, area.y));
    ImGui::SetNextWindowSize(ImVec2(std::max(area.width, 1.0f), std::max(area.height, 1.0f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGuiWindowFlags hostFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove
        | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus
        | ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse;
    std::string hostName = "##dock_" + spaceName;
    ImGui::Begin(hostName.c_str(), nullptr, hostFlags);
    ImGui::PopStyleVar(3);
    ImGuiWindow* host = ImGui::GetCurrentWindow();
    // Behind every other window, the panels included.
    ImGui::BringWindowToDisplayBack(host);
    m_dockWindowsNext.insert(host);

    dock::Arrange(*space.root, area, separatorSize);
    DrawSplitters(space, host);
    dock::Arrange(*space.root, area, separatorSize);
    Layout(space, spaceName);

    std::vector<dock::Node*> leaves;
    dock::CollectLeaves(space.root.get(), leaves);
    for (dock::Node* leaf : leaves)
        DrawTabStrip(space, *leaf, spaceName);
    DrawDragPreview(space);

    ImGui::End();
}

void DockLayer::DrawSplitters(SpaceState& space, ImGuiWindow* host)
{
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiIO& io = ImGui::GetIO();
    std::vector<dock::Node*> splits;
    dock::CollectSplits(space.root.get(), splits);
    float grip = std::max(3.0f, std::floor(ImGui::GetFontSize() * 0.25f));
    float minimum = std::floor(ImGui::GetFontSize() * 4);

    ImGuiWindow* hovered = g.HoveredWindow ? g.HoveredWindow->RootWindow : nullptr;
    bool overDock = !hovered || m_dockWindows.count(hovered) || m_dockWindowsNext.count(hovered);

    for (dock::Node* split : splits) {
        ImGuiID id = host->GetID(split);
        ImRect line = ToImRect(split->separator);
        ImRect zone = line;
        if (split->across)
            zone.Expand(ImVec2(grip, 0));
        else
            zone.Expand(ImVec2(0, grip));
        bool active = g.ActiveId == id && m_activeSplit == split;
        bool over = overDock && m_dragPanel.empty() && zone.Contains(io.MousePos)
            && (g.ActiveId == 0 || active) && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
        if (over && ImGui::IsMouseClicked(0)) {
            ImGui::SetActiveID(id, host);
            m_activeSplit = split;
            active = true;
        }
        if (active) {
            ImGui::KeepAliveID(id);
            if (io.MouseDown[0]) {
                float position = split->across ? io.MousePos.x : io.MousePos.y;
                split->ratio = dock::RatioAt(*split, position, separatorSize, minimum);
            } else {
                ImGui::ClearActiveID();
                m_activeSplit = nullptr;
                ImGui::MarkIniSettingsDirty();
                active = false;
            }
        }
        if (over || active)
            ImGui::SetMouseCursor(split->across ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
        ImGuiCol colour = active ? ImGuiCol_SeparatorActive : over ? ImGuiCol_SeparatorHovered : ImGuiCol_Separator;
        host->DrawList->AddRectFilled(line.Min, line.Max, ImGui::GetColorU32(colour));
    }
}

void DockLayer::Layout(SpaceState& space, const std::string& spaceName)
{
    // Each group's tab rows, and with them its panels' areas.
    const ImGuiStyle& style = ImGui::GetStyle();
    std::vector<dock::Node*> leaves;
    dock::CollectLeaves(space.root.get(), leaves);
    for (dock::Node* leaf : leaves) {
        float x = 0;
        int rows = 1;
        bool any = false;
        for (const std::string& id : leaf->panels) {
            if (!IsVisible(id))
                continue;
            auto panel = m_panels.find(id);
            std::string_view label = TabLabel(id);
            float width = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x + style.FramePadding.x * 2;
            if (panel != m_panels.end() && panel->second.closable)
                width += ImGui::GetFontSize() + style.ItemInnerSpacing.x;
            if (TabRows() && any && x + width > leaf->rect.width) {
                ++rows;
                x = 0;
            }
            x += width + 1;
            any = true;
        }
        m_stripRows[leaf->panels.empty() ? std::string() : leaf->panels.front()] = rows;
        float strip = rows * TabHeight() + tabBarBorderSize;

        // The tab shown: the selected one while its panel is begun, else the first that is.
        int shown = -1;
        if (leaf->selected < (int)leaf->panels.size() && IsVisible(leaf->panels[(size_t)leaf->selected]))
            shown = leaf->selected;
        for (int i = 0; shown < 0 && i < (int)leaf->panels.size(); ++i)
            if (IsVisible(leaf->panels[(size_t)i]))
                shown = i;
        for (int i = 0; i < (int)leaf->panels.size(); ++i) {
            Place& place = m_places[leaf->panels[(size_t)i]];
            place.space = spaceName;
            place.shown = i == shown;
            place.rect = leaf->rect;
            place.rect.y += strip;
            place.rect.height = std::max(0.0f, place.rect.height - strip);
        }
    }
}

void DockLayer::DrawTabStrip(SpaceState& space, dock::Node& leaf, const std::string& spaceName)
{
    if (leaf.panels.empty())
        return;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGuiIO& io = ImGui::GetIO();
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    int rows = m_stripRows[leaf.panels.front()];
    float tabHeight = TabHeight();
    ImRect strip(leaf.rect.x, leaf.rect.y, leaf.rect.x + leaf.rect.width, leaf.rect.y + rows * tabHeight + tabBarBorderSize);
    bool focused = false;
    for (const std::string& id : leaf.panels)
        focused |= id == space.focusedPanel;

    // The strip's ground, and the line under the tabs in the shown tab's colour, which joins it
    // to its panel.
    drawList->AddRectFilled(strip.Min, strip.Max, ImGui::GetColorU32(focused ? ImGuiCol_TitleBgActive : ImGuiCol_TitleBg));
    ImU32 selectedColour = ImGui::GetColorU32(focused ? ImGuiCol_TabActive : ImGuiCol_TabUnfocusedActive);
    if (tabBarBorderSize > 0)
        drawList->AddRectFilled(ImVec2(strip.Min.x, strip.Max.y - tabBarBorderSize), strip.Max, selectedColour);

    // Tabs, wrapped onto rows (tab_rows), else shrunk to share one row.
    struct Tab {
        int index;
        std::string_view label;
        float width;
        bool closable;
    };
    std::vector<Tab> tabs;
    float total = 0;
    for (int i = 0; i < (int)leaf.panels.size(); ++i) {
        const std::string& id = leaf.panels[(size_t)i];
        if (!IsVisible(id))
            continue;
        auto panel = m_panels.find(id);
        std::string_view label = TabLabel(id);
        bool closable = panel != m_panels.end() && panel->second.closable;
        float width = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x + style.FramePadding.x * 2;
        if (closable)
            width += ImGui::GetFontSize() + style.ItemInnerSpacing.x;
        tabs.push_back({ i, label, width, closable });
        total += width + 1;
    }
    if (!TabRows() && total > leaf.rect.width && !tabs.empty()) {
        float scale = std::max(0.0f, leaf.rect.width - tabs.size()) / std::max(1.0f, total - tabs.size());
        for (Tab& tab : tabs)
            tab.width = std::max(std::floor(tab.width * scale), ImGui::GetFontSize() * 2);
    }

    ImGui::PushID(&leaf);
    float x = strip.Min.x, y = strip.Min.y;
    for (const Tab& tab : tabs) {
        const std::string& id = leaf.panels[(size_t)tab.index];
        if (TabRows() && x > strip.Min.x && x + tab.width > strip.Max.x) {
            x = strip.Min.x;
            y += tabHeight;
        }
        ImRect box(x, y, x + tab.width, y + tabHeight);
        x += tab.width + 1;
        if (m_tabsFrame != m_frame) {
            m_tabs.clear();
            m_tabsFrame = m_frame;
        }
        m_tabs[id] = dock::Rect { box.Min.x, box.Min.y, box.GetWidth(), box.GetHeight() };
        bool shown = m_places[id].shown;

        ImGui::SetCursorScreenPos(box.Min);
        ImGui::PushID(id.c_str());
        if (uimap::IsRecording())
            uimap::NameNext("tab:" + std::string(TabLabel(id))); // "tab:Section text"
        ImGui::InvisibleButton("##tab", box.GetSize());
        bool hovered = ImGui::IsItemHovered();
        if (ImGui::IsItemActivated())
            m_pressedTab = id;
        if (ImGui::IsItemActive() && m_dragPanel.empty() && ImGui::IsMouseDragging(0, io.MouseDragThreshold))
            m_dragPanel = id;
        if (ImGui::IsItemDeactivated() && m_dragPanel.empty() && m_pressedTab == id) {
            leaf.selected = tab.index;
            m_focusRequest = id;
            ImGui::MarkIniSettingsDirty();
        }

        ImU32 fill = shown ? selectedColour
            : ImGui::GetColorU32(hovered ? ImGuiCol_TabHovered : focused ? ImGuiCol_Tab : ImGuiCol_TabUnfocused);
        drawList->AddRectFilled(box.Min, box.Max, fill, style.TabRounding, ImDrawFlags_RoundCornersTop);
        if (shown) {
            const ImVec4& overline = focused ? themeColours.tabSelectedOverline : themeColours.tabDimmedSelectedOverline;
            float thickness = std::max(1.0f, std::floor(tabBarBorderSize * 2));
            if (overline.w > 0)
                drawList->AddRectFilled(box.Min, ImVec2(box.Max.x, box.Min.y + thickness), ColourU32(overline),
                    style.TabRounding, ImDrawFlags_RoundCornersTop);
        }
        float textRight = box.Max.x - style.FramePadding.x;
        if (tab.closable) {
            float size = ImGui::GetFontSize();
            ImRect closeBox(textRight - size, box.Min.y + (tabHeight - size) / 2, textRight, box.Min.y + (tabHeight + size) / 2);
            textRight = closeBox.Min.x - style.ItemInnerSpacing.x;
            bool overClose = hovered && closeBox.Contains(io.MousePos);
            if (overClose)
                drawList->AddCircleFilled(closeBox.GetCenter(), size * 0.5f, ImGui::GetColorU32(ImGuiCol_ButtonHovered));
            float cross = size * 0.5f * 0.7071f - 1.0f;
            ImVec2 c = closeBox.GetCenter();
            ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
            drawList->AddLine(ImVec2(c.x - cross, c.y - cross), ImVec2(c.x + cross, c.y + cross), text);
            drawList->AddLine(ImVec2(c.x + cross, c.y - cross), ImVec2(c.x - cross, c.y + cross), text);
            if (overClose && ImGui::IsMouseReleased(0) && m_dragPanel.empty())
                m_panels[id].closeRequested = true;
        }
        ImRect textBox(box.Min.x + style.FramePadding.x, box.Min.y, textRight, box.Max.y);
        ImGui::RenderTextClipped(textBox.Min, textBox.Max, tab.label.data(), tab.label.data() + tab.label.size(),
            nullptr, ImVec2(0, 0.5f), &textBox);
        ImGui::PopID();
    }
    ImGui::PopID();
    (void)spaceName;
}

void DockLayer::DrawDragPreview(SpaceState& space)
{
    if (m_dragPanel.empty())
        return;
    ImGuiIO& io = ImGui::GetIO();
    if (IsKeyPressed(Key::Escape, false)) {
        m_dragPanel.clear();
        return;
    }
    ImVec2 mouse = io.MousePos;
    dock::Node* target = dock::LeafAt(space.root.get(), mouse.x, mouse.y);
    dock::Zone zone = dock::Zone::Centre;
    int index = -1;
    dock::Rect preview;
    if (target) {
        const dock::Rect& r = target->rect;
        int rows = target->panels.empty() ? 1 : m_stripRows[target->panels.front()];
        float strip = rows * TabHeight() + tabBarBorderSize;
        preview = r;
        if (mouse.y < r.y + strip) {
            // Over the tab strip: a tab of this group, before the first tab whose middle lies
            // to the right of the mouse.
            float x = r.x;
            const ImGuiStyle& style = ImGui::GetStyle();
            for (int i = 0; i < (int)target->panels.size(); ++i) {
                const std::string& id = target->panels[(size_t)i];
                if (!IsVisible(id))
                    continue;
                std::string_view label = TabLabel(id);
                float width = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x + style.FramePadding.x * 2;
                if (mouse.x < x + width / 2) {
                    index = i;
                    break;
                }
                x += width + 1;
            }
        } else {
            float fx = (mouse.x - r.x) / std::max(1.0f, r.width);
            float fy = (mouse.y - r.y - strip) / std::max(1.0f, r.height - strip);
            float nearest = std::min({ fx, 1 - fx, fy, 1 - fy });
            if (nearest < 0.25f) {
                if (nearest == fx)
                    zone = dock::Zone::Left, preview.width = r.width / 2;
                else if (nearest == 1 - fx)
                    zone = dock::Zone::Right, preview.x += r.width / 2, preview.width = r.width / 2;
                else if (nearest == fy)
                    zone = dock::Zone::Top, preview.height = r.height / 2;
                else
                    zone = dock::Zone::Bottom, preview.y += r.height / 2, preview.height = r.height / 2;
            }
        }
    }

    if (!io.MouseDown[0]) {
        std::string panel = std::move(m_dragPanel);
        m_dragPanel.clear();
        if (target && dock::MovePanel(space.root, panel, target, zone, index)) {
            if (dock::Node* leaf = dock::FindLeaf(space.root.get(), panel))
                leaf->selected = (int)(std::find(leaf->panels.begin(), leaf->panels.end(), panel) - leaf->panels.begin());
            m_focusRequest = panel;
            ImGui::MarkIniSettingsDirty();
        }
        return;
    }

    ImDrawList* foreground = ImGui::GetForegroundDrawList();
    if (target)
        foreground->AddRectFilled(ImVec2(preview.x, preview.y), ImVec2(preview.x + preview.width, preview.y + preview.height),
            ColourU32(themeColours.dockingPreview), ImGui::GetStyle().WindowRounding);
    // The dragged tab follows the mouse.
    std::string_view label = TabLabel(m_dragPanel);
    ImVec2 size = ImGui::CalcTextSize(label.data(), label.data() + label.size());
    ImVec2 pad = ImGui::GetStyle().FramePadding;
    ImVec2 at(mouse.x + 8, mouse.y + 8);
    foreground->AddRectFilled(at, ImVec2(at.x + size.x + pad.x * 2, at.y + size.y + pad.y * 2),
        ImGui::GetColorU32(ImGuiCol_TabActive), ImGui::GetStyle().TabRounding);
    foreground->AddText(ImVec2(at.x + pad.x, at.y + pad.y), ImGui::GetColorU32(ImGuiCol_Text),
        label.data(), label.data() + label.size());
}

bool DockLayer::BeginPanel(const char* windowName, bool* open, ImGuiWindowFlags flags)
{
    std::string id(dock::PanelId(windowName));
    Panel& panel = m_panels[id];
    panel.windowName = windowName;
    panel.lastFrame = ImGui::GetFrameCount();
    panel.closable = open != nullptr;
    if (panel.closeRequested) {
        panel.closeRequested = false;
        if (open)
            *open = false;
    }
    if (open && !*open) {
        m_begun.push_back(false);
        return false;
    }

    // A space drawn this frame that holds the panel; a panel no arrangement holds joins one.
    SpaceState* space = nullptr;
    for (auto& [name, candidate] : m_spaces) {
        if (candidate.drawnFrame != ImGui::GetFrameCount() || !candidate.root)
            continue;
        if (dock::FindLeaf(candidate.root.get(), id)) {
            space = &candidate;
            break;
        }
    }
    if (!space) {
        for (auto& [name, candidate] : m_spaces) {
            if (candidate.drawnFrame != ImGui::GetFrameCount() || !candidate.root)
                continue;
            dock::Node* leaf = dock::FindLeaf(candidate.root.get(), "Report");
            if (!leaf) {
                std::vector<dock::Node*> leaves;
                dock::CollectLeaves(candidate.root.get(), leaves);
                for (dock::Node* l : leaves)
                    if (!leaf || l->rect.width * l->rect.height > leaf->rect.width * leaf->rect.height)
                        leaf = l;
            }
            dock::AddPanel(*leaf, id);
            ImGui::MarkIniSettingsDirty();
            // Its place follows in the next frame's layout; until then it shares its group's.
            Place& place = m_places[id];
            place.space = name;
            place.shown = false;
            space = &candidate;
            break;
        }
    }

    if (!space) {
        // A floating panel keeps the UI library's background: its title bar, resize grip and
        // border are drawn over it as the window begins, before its body could fill one.
        bool visible = ImGui::Begin(windowName, open, flags & ~ImGuiWindowFlags_NoBackground);
        m_begun.push_back(true);
        return visible;
    }

    auto place = m_places.find(id);
    if (place == m_places.end() || !place->second.shown) {
        m_begun.push_back(false);
        return false;
    }
    const dock::Rect& r = place->second.rect;
    ImGui::SetNextWindowPos(ImVec2(r.x, r.y));
    ImGui::SetNextWindowSize(ImVec2(std::max(r.width, 1.0f), std::max(r.height, 1.0f)));
    if (m_focusRequest == id) {
        ImGui::SetNextWindowFocus();
        m_focusRequest.clear();
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGuiWindowFlags docked = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize
        | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    bool visible = ImGui::Begin(windowName, nullptr, flags | docked);
    ImGui::PopStyleVar(2);
    m_dockWindowsNext.insert(ImGui::GetCurrentWindow());
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows))
        space->focusedNext = id;
    m_begun.push_back(true);
    return visible;
}

void DockLayer::EndPanel()
{
    IM_ASSERT(!m_begun.empty() && "EndPanel without BeginPanel");
    bool begun = m_begun.back();
    m_begun.pop_back();
    if (begun)
        ImGui::End();
}

bool DockLayer::FocusPanel(std::string_view id)
{
    for (auto& [name, space] : m_spaces) {
        dock::Node* leaf = dock::FindLeaf(space.root.get(), id);
        if (!leaf)
            continue;
        leaf->selected = (int)(std::find(leaf->panels.begin(), leaf->panels.end(), id) - leaf->panels.begin());
        m_focusRequest = std::string(id);
        // The tab shows at once, so a panel begun later in this frame is drawn.
        auto place = m_places.find(id);
        if (place != m_places.end() && space.drawnFrame == ImGui::GetFrameCount())
            for (const std::string& other : leaf->panels)
                m_places[other].shown = other == id;
        return true;
    }
    return false;
}

std::vector<std::string> DockLayer::GroupTabs(std::string_view id) const
{
    for (const auto& [name, space] : m_spaces)
        if (const dock::Node* leaf = dock::FindLeaf(space.root.get(), id))
            return leaf->panels;
    return {};
}

bool DockLayer::PanelExists(std::string_view id) const
{
    auto panel = m_panels.find(id);
    return panel != m_panels.end() && panel->second.lastFrame >= 0;
}

bool DockLayer::IsPanelDocked(std::string_view id) const
{
    for (const auto& [name, space] : m_spaces)
        if (dock::FindLeaf(space.root.get(), id))
            return true;
    return false;
}

void DockLayer::PlaceWithGroup(const std::string& id, const dock::Node& leaf, const std::string& spaceName)
{
    auto own = m_places.find(id);
    if (own != m_places.end() && own->second.space == spaceName)
        return;
    for (const std::string& other : leaf.panels) {
        auto sibling = m_places.find(other);
        if (other == id || sibling == m_places.end() || sibling->second.space != spaceName)
            continue;
        Place place = sibling->second;
        place.shown = false;
        m_places[id] = place;
        return;
    }
}

bool DockLayer::DockPanel(std::string_view id, std::string_view beside)
{
    if (id == beside)
        return IsPanelDocked(id);
    for (auto& [name, space] : m_spaces) {
        dock::Node* leaf = dock::FindLeaf(space.root.get(), beside);
        if (!leaf)
            continue;
        if (std::find(leaf->panels.begin(), leaf->panels.end(), id) != leaf->panels.end())
            return true;
        // Out of wherever it was (which may reshape the tree), then onto the end of the group.
        for (auto& [otherName, other] : m_spaces)
            if (other.root)
                dock::RemovePanel(other.root, id);
        m_activeSplit = nullptr;
        leaf = dock::FindLeaf(space.root.get(), beside);
        if (!leaf)
            return false;
        const std::string shown = leaf->selected >= 0 && size_t(leaf->selected) < leaf->panels.size()
            ? leaf->panels[size_t(leaf->selected)]
            : std::string();
        dock::AddPanel(*leaf, id);
        for (size_t i = 0; i < leaf->panels.size(); ++i)
            if (leaf->panels[i] == shown)
                leaf->selected = int(i);
        const std::string panel(id);
        m_places.erase(panel);
        if (space.drawnFrame == ImGui::GetFrameCount())
            PlaceWithGroup(panel, *leaf, name);
        ImGui::MarkIniSettingsDirty();
        return true;
    }
    return false;
}

bool DockLayer::ShowPanel(std::string_view id)
{
    for (auto& [name, space] : m_spaces) {
        dock::Node* leaf = dock::FindLeaf(space.root.get(), id);
        if (!leaf)
            continue;
        const int index = int(std::find(leaf->panels.begin(), leaf->panels.end(), id) - leaf->panels.begin());
        if (leaf->selected != index) {
            leaf->selected = index;
            ImGui::MarkIniSettingsDirty();
        }
        // The tab shows at once, so a panel begun later in this frame is drawn.
        if (space.drawnFrame == ImGui::GetFrameCount()) {
            const std::string panel(id);
            PlaceWithGroup(panel, *leaf, name);
            for (const std::string& other : leaf->panels) {
                auto place = m_places.find(other);
                if (place != m_places.end() && place->second.space == name)
                    place->second.shown = other == panel;
            }
        }
        return true;
    }
    return false;
}

bool DockLayer::TabRect(std::string_view id, dock::Rect& rect) const
{
    if (m_tabsFrame != ImGui::GetFrameCount())
        return false;
    auto tab = m_tabs.find(id);
    if (tab == m_tabs.end())
        return false;
    rect = tab->second;
    return true;
}

bool DockLayer::IsPanelShown(std::string_view id) const
{
    auto place = m_places.find(id);
    return place == m_places.end() || place->second.shown;
}

bool DockLayer::PanelRect(std::string_view id, dock::Rect& rect) const
{
    auto place = m_places.find(id);
    if (place == m_places.end())
        return false;
    auto space = m_spaces.find(place->second.space);
    if (space == m_spaces.end() || space->second.drawnFrame != ImGui::GetFrameCount())
        return false;
    rect = place->second.rect;
    return true;
}

}

namespace qm {

void App::DrawMainDock()
{
    // 1-2. The dock space "MainDock", in its default arrangement when there is none.
    auto* viewport = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport());
    ImRect work = viewport->GetBuildWorkRect();
    if (layoutNeedsBuilding || !dockLayer.HasSpace("MainDock")) {
        layoutNeedsBuilding = false;
        // Statement banks gets room for its tab, chooser, tabs and search and five statements
        // found, even in a window as low as 800 pixels.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float banks = ImGui::GetFrameHeight() + 4.0f * style.WindowPadding.y + 3.0f * ImGui::GetFrameHeightWithSpacing()
            + 5.0f * ImGui::GetTextLineHeightWithSpacing() + style.ItemSpacing.y;
        dockLayer.SetSpace("MainDock", ui::DefaultMainArrangement(ui::PupilsShare(work.GetHeight(), banks)));
    }
    // 3. Over what the toolbar and the status bar leave of the main viewport this frame.
    dockLayer.DrawSpace("MainDock", { work.Min.x, work.Min.y, work.GetWidth(), work.GetHeight() });
}

}
