// The custom-surface designer: the drawing commands of a front page or a custom surface, shown
// in the item's settings either as one free text or as a list of lines with a template menu,
// an "Add command..." menu, move and remove buttons and one field per line. It keeps no state
// of its own between frames but the draft's designer item (the selected line), edit as text and
// focus command line: every frame reads the lines from the item again and writes them back at
// once when anything changed, so the item list and the preview follow.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "design/edit_fields.h"
#include "design/surface_command.h"
#include "tutorial/uimap.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat> // FLT_MIN
#include <string>
#include <utility>
#include <vector>

namespace qm {

namespace {

constexpr const char* kCommandsHelp =
    "One command per line, drawn from the last line up:\n"
    "  text x,y,justify,font:words with [markup]   (justify l, c or r; font 0-9 or report, title...)\n"
    "  text x,y,justify,font,size,attrs,#rrggbb:words   (size in points, attrs b i u s or n; any left empty: the font's)\n"
    "  textbox x,y,w,h,justify,font:words that wrap to w, with [b], [i], [colour]... (h 0: as tall as the words)\n"
    "  logo x,y,width,height     portrait x,y,width     classphoto x,y,width     image x,y,width:name\n"
    "  box x,y,w,h,r,g,b,alpha,line,r,g,b,alpha      circle x,y,radius,r,g,b,alpha,line,r,g,b,alpha\n"
    "  frame x,y,w,h,thickness,r,g,b\n"
    "x can be l, c or r (the margins and the middle); y is from the top of the surface.\n"
    "Select a command and drag on the preview to move it. ';' starts a comment.";

struct SurfaceTemplate {
    const char* name;
    std::vector<const char*> lines;
};

const std::vector<SurfaceTemplate>& SurfaceTemplates()
{
    static const std::vector<SurfaceTemplate> templates = {
        { "Classic",
            { "text c,300,c:[school]", "logo c,900,,900", "text c,1600,c,1:School Report",
                "text c,1800,c,2:Pupil: [forename] [surname]||Teacher[teachers]: [teacher]||Class: [class]||Date: [report]" } },
        { "Classic with information text",
            { "text c,150,c:[school]", "logo c,700,,800", "text c,1350,c,1:School Report",
                "text c,1500,c,2:Pupil: [forename] [surname]||Teacher[teachers]: [teacher]||Class: [class]||Date: [report]",
                "text c,2200,c,3:This report booklet is an evaluation of your child's progress.|It is based on a "
                "combination of items including class tests,|assignments, pupil participation in class discussion "
                "and|activities, teacher observations and checklists.",
                "frame c,2260,1700,300" } },
        { "Boxed",
            { "text c,300,c:[school]", "logo c,850,,850", "text c,1450,c,1:End of Year Report", "frame c,850,1700,1500",
                "text c,1900,c,2:Child's name: [forename] [surname]||Class: [form]||Teacher[teachers]: [teacher]||Date: "
                "[report]",
                "frame c,2060,1700,640" } },
    };
    return templates;
}

// The height every template gives the surface, and a simple front page's page break after it.
constexpr const char* kTemplateHeight = "2500";
constexpr const char* kTemplatePageBreak = "1";

struct NewCommand {
    const char* entry;
    const char* line;
};

constexpr NewCommand kNewCommands[] = {
    { "Text", "text c,300,c,1:[forename] [surname]" },
    { "Text in its own size and colour", "text c,300,c,1,18,b,#1f4e79:[school]" },
    { "Text box (wraps, with [markup])", "textbox c,600,1600,0,l,report:[forename] has had a [b]wonderful[/b] year." },
    { "School logo", "logo c,700,400" },
    { "Pupil's portrait", "portrait 1750,520,250" },
    { "Class photo", "classphoto c,1400,1200" },
    { "Picture", "image c,1000,400:name" },
    { "Box", "box c,1500,1600,300,235,240,250,255,3,40,40,40,255" },
    { "Circle", "circle c,1500,200,235,240,250,255,3,40,40,40,255" },
    { "Frame", "frame 1050,1250,1800,2300,3" },
    { "Comment", "; a note" },
};

void ApplySurfaceTemplate(layout::Entry& entry, int commandsField, const SurfaceTemplate& chosen)
{
    std::vector<std::string> lines(chosen.lines.begin(), chosen.lines.end());
    entry.SetEncoded(commandsField, SurfaceLinesText(std::move(lines)));
    entry.Set(2, kTemplateHeight);
    if (!entry.fields.empty() && entry.fields[0] == "F")
        entry.Set(3, kTemplatePageBreak);
}

}

void App::DrawCustomDesigner(layout::Entry& entry, int commandsField)
{
    const float d = host ? host->DpiScale() : 1.0f;
    LayoutDraft& draft = layoutDraft;
    ImGui::PushID("##customdesigner");

    // Title, mode and help
    ui::SeparatorText("Front page / custom surface");
    ImGui::Checkbox("Edit as text", &draft.editAsText);
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    ui::SetItemTooltip("%s", kCommandsHelp);
    uimap::AddLastItem("Commands help");

    // The whole text in one box: what is typed is kept as it is, empty lines too.
    if (draft.editAsText) {
        draft.designerItem = -1;
        std::string text = WithoutCarriageReturns(entry.Text(commandsField));
        if (ImGui::InputTextMultiline("##commands", text.data(), text.capacity() + 1, ImVec2(-FLT_MIN, 160.0f * d),
                ImGuiInputTextFlags_AllowTabInput | ImGuiInputTextFlags_CallbackResize, InputStringResize, &text))
            entry.SetEncoded(commandsField, WithCarriageReturns(text));
        uimap::AddLastItem("Commands text");
        ImGui::PopID();
        return;
    }

    std::vector<std::string> lines = TextLines(entry.Text(commandsField));
    const bool hasLines = !lines.empty();
    bool templateChosen = false;

    // Templates: over a list with any line, only after "Load the template?".
    ImGui::SameLine();
    ImGui::SetNextItemWidth(220.0f * d);
    if (ImGui::BeginCombo("##surfacetemplate", "Start from a template...")) {
        for (const SurfaceTemplate& chosen : SurfaceTemplates()) {
            if (ImGui::Selectable(chosen.name, false)) {
                templateChosen = true;
                // The action writes into the item drawn here. Kept for the question, it runs
                // only while that item is still the draft's current one in the same place
                // (App::DrawSectionSettings guards every template action of its panel).
                layout::Entry* target = &entry;
                AskBeforeReplacing(hasLines, [target, commandsField, &chosen] {
                    ApplySurfaceTemplate(*target, commandsField, chosen);
                });
            }
            uimap::AddLastItem(std::string("Surface template/") + chosen.name);
        }
        ImGui::EndCombo();
    }
    uimap::AddLastItem("Surface templates");
    // A template applied at once has replaced the lines; read them again only then.
    if (templateChosen)
        lines = TextLines(entry.Text(commandsField));
    const int count = static_cast<int>(lines.size());
    int selected = draft.designerItem >= 0 && draft.designerItem < count ? draft.designerItem : -1;
    bool changed = false;

    // Add, move and remove
    if (ImGui::Button("Add command..."))
        ImGui::OpenPopup("##addcmd");
    uimap::AddLastItem("Add command...");
    if (ImGui::BeginPopup("##addcmd")) {
        for (const NewCommand& command : kNewCommands) {
            if (ImGui::Selectable(command.entry)) {
                const int at = selected >= 0 ? selected + 1 : count;
                lines.insert(lines.begin() + at, command.line);
                selected = at;
                changed = true;
            }
            uimap::AddLastItem(std::string("Add/") + command.entry);
        }
        ImGui::EndPopup();
    }
    const int size = static_cast<int>(lines.size());
    ImGui::SameLine();
    ImGui::BeginDisabled(!(selected > 0));
    if (ImGui::ArrowButton("##cup", ImGuiDir_Up) && selected > 0) {
        std::swap(lines[size_t(selected)], lines[size_t(selected - 1)]);
        --selected;
        changed = true;
    }
    ImGui::EndDisabled();
    uimap::AddLastItem("Command up");
    ImGui::SameLine();
    ImGui::BeginDisabled(!(selected >= 0 && selected < size - 1));
    if (ImGui::ArrowButton("##cdown", ImGuiDir_Down) && selected >= 0 && selected < size - 1) {
        std::swap(lines[size_t(selected)], lines[size_t(selected + 1)]);
        ++selected;
        changed = true;
    }
    ImGui::EndDisabled();
    uimap::AddLastItem("Command down");
    ImGui::SameLine();
    ImGui::BeginDisabled(selected < 0);
    if (ImGui::Button("Remove") && selected >= 0) {
        lines.erase(lines.begin() + selected);
        // The line that took its place, else the new last line, else none.
        selected = std::min(selected, static_cast<int>(lines.size()) - 1);
        changed = true;
    }
    ImGui::EndDisabled();
    uimap::AddLastItem("Remove command");

    // The list: a radio button and a field per line.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float rowHeight = ImGui::GetFrameHeight() + style.ItemSpacing.y;
    const float listHeight = std::min(rowHeight * float(lines.size() + 1) + 8.0f * d, 220.0f * d);
    if (ImGui::BeginChild("##cmdlist", ImVec2(0, listHeight), true)) {
        const bool focus = draft.focusCommandLine;
        for (size_t i = 0; i < lines.size(); ++i) {
            const int row = static_cast<int>(i);
            ImGui::PushID(row);
            if (ImGui::RadioButton("##pick", selected == row))
                selected = row;
            uimap::AddLastItem("Pick/" + std::to_string(row));
            ImGui::SameLine();
            ImGui::SetNextItemWidth(-FLT_MIN);
            const bool takesKeys = focus && row == selected;
            if (takesKeys)
                ImGui::SetKeyboardFocusHere();
            changed |= InputString("##line", lines[i]);
            if (ImGui::IsItemActivated())
                selected = row;
            uimap::AddLastItem("Line/" + std::to_string(row));
            if (takesKeys)
                ImGui::SetScrollHereY(0.5f);
            ImGui::PopID();
        }
        draft.focusCommandLine = false;
    }
    ImGui::EndChild();
    uimap::AddLastItem("Command list");

    draft.designerItem = selected;
    if (changed)
        entry.SetEncoded(commandsField, SurfaceLinesText(std::move(lines)));
    ImGui::PopID();
}

}
