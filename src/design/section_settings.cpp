// The settings panel of the layout editor's current item (App::DrawSectionSettings): for each
// kind of item of a simple and of an advanced layout, the controls on its fields, with the
// Columns start and Grades panels of the advanced kinds. The panel keeps nothing between
// frames: it reads the item every frame and writes a field only when a control is used, so an
// item of a kind it doesn't know, or with fields it doesn't show, is saved back unchanged.

#include "app/app.h"
#include "design/edit_fields.h"
#include "foundation/base64.h"
#include "foundation/text.h"
#include "page/grades.h"
#include "page/leading_int.h"
#include "page/style.h"
#include "tutorial/uimap.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <string>
#include <vector>

namespace qm {

namespace {

// The kinds of the advanced form, by the number of field 0.
enum AdvancedKind : int {
    kTitle = 0,
    kHeader = 1,
    kFooter = 2,
    kSubjectStart = 3,
    kBlankLine = 4,
    kSubTitle = 5,
    kReport = 6,
    kSubjectEnd = 7,
    kPageGap = 8,
    kPreText = 9,
    kPostText = 10,
    kCustomSurface = 11,
    kGrid = 12,
    kColumnsStart = 14,
    kNextColumn = 15,
    kEndOfColumns = 16,
    kGrades = 17,
};

constexpr const char* kUnknownText = "An entry this version doesn't know; it's kept as it is.";
constexpr const char* kSurfaceHeightTip
    = "Tenths of a millimetre (A4 is 2970 high, A5 2100; the layout's paper is in Page settings).";
constexpr const char* kGridHeightTip = "Tenths of a millimetre.";
constexpr const char* kHeightTip = "0: as the text needs; more than 0: tenths of a millimetre; less than 0: a number of lines.";
constexpr const char* kWordsTip = "0: no limit.";

void DisabledWrapped(const char* text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

void Wrapped(const char* text)
{
    ImGui::TextWrapped("%s", text);
}

// The subject picker on field `index`, as wide as the pane; the id is kept as decimal text.
void SubjectField(App& app, layout::Entry& item, int index)
{
    std::int32_t id = item.Int(index);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (app.SubjectPicker(id))
        item.SetInt(index, id);
}

// "Height min/max:" and "Words min/max:" with their four fields on one row.
void HeightsAndWords(layout::Entry& item, int minHeight, int maxHeight, int minWords, int maxWords, float scale)
{
    const float width = 70 * scale;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Height min/max:");
    ImGui::SameLine();
    IntField("##minh", item, minHeight, width, kHeightTip);
    ImGui::SameLine();
    IntField("##maxh", item, maxHeight, width, kHeightTip);
    // The words go 20 further on, or under the heights in a pane too narrow for both.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float wordsWidth = ImGui::CalcTextSize("Words min/max:").x + 2 * spacing + 2 * width;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetItemRectMax().x + 20 * scale + wordsWidth <= right)
        ImGui::SameLine(0, 20 * scale);
    else
        ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Words min/max:");
    ImGui::SameLine();
    IntField("##minw", item, minWords, width, kWordsTip);
    ImGui::SameLine();
    IntField("##maxw", item, maxWords, width, kWordsTip);
}

// Field 0 of an advanced item as its kind number; -1 when it isn't a whole number.
int AdvancedKindOf(const layout::Entry& item)
{
    const std::string kind = TrimSpace(item.KindText());
    int number = -1;
    const auto [end, status] = std::from_chars(kind.data(), kind.data() + kind.size(), number);
    return status == std::errc() && end == kind.data() + kind.size() ? number : -1;
}

std::string JoinNumbers(const std::vector<int>& numbers)
{
    std::string text;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(numbers[i]);
    }
    return text;
}

// The column widths of a Columns start: each non-empty piece between commas as a whole number;
// two equal shares when there are none.
std::vector<int> ReadColumnWidths(const std::string& text)
{
    std::vector<int> widths;
    for (const std::string& piece : SplitFields(text, ',')) {
        const std::string trimmed = TrimSpace(piece);
        if (!trimmed.empty())
            widths.push_back(ParseLeadingInt(trimmed));
    }
    if (widths.empty())
        widths = { -1, -1 };
    return widths;
}

void DrawColumnsStart(layout::Entry& item, float scale)
{
    Wrapped("The sections from here to \"End of columns\" sit side by side; \"Next column\" starts the next one. The row is "
            "as tall as its tallest column, and a shorter column's last report box grows to match. A row of columns isn't "
            "split across pages.");
    std::vector<int> widths = ReadColumnWidths(item.Text(2));
    bool changed = false;

    // The number of columns, 1 to 8: new columns are equal shares.
    int count = int(widths.size());
    ImGui::SetNextItemWidth(98 * scale);
    if (ImGui::InputInt("Columns", &count, 1, 1)) {
        widths.resize(size_t(std::clamp(count, 1, 8)), -1);
        changed = true;
    }
    uimap::AddLastItem("Columns");
    ImGui::SameLine(0, 20 * scale);
    IntField("Gap", item, 1, 70 * scale,
        "Between the columns, in tenths of a millimetre (on screen, a column's status bar sits in it).");

    // One row per column: a share of the room left, or a fixed width.
    for (size_t j = 0; j < widths.size(); ++j) {
        ImGui::PushID(int(j));
        const std::string name = "Column " + std::to_string(j + 1);
        ImGui::AlignTextToFramePadding();
        ImGui::Text("Column %d:", int(j + 1));
        ImGui::SameLine();
        bool share = widths[j] < 1;
        if (ImGui::RadioButton("share", share) && !share) {
            widths[j] = -1;
            share = true;
            changed = true;
        }
        uimap::AddLastItem(name + "/share");
        ImGui::SameLine();
        if (ImGui::RadioButton("fixed", !share) && share) {
            widths[j] = 600;
            share = false;
            changed = true;
        }
        uimap::AddLastItem(name + "/fixed");
        ImGui::SameLine();
        // A share of n parts is kept as -n; 0 is read as one part.
        int shown = widths[j];
        if (share)
            shown = widths[j] == 0 ? 1 : (widths[j] == INT_MIN ? INT_MAX : -widths[j]);
        ImGui::SetNextItemWidth(70 * scale);
        if (ImGui::InputInt("##w", &shown, 0, 0)) {
            if (shown < 2)
                shown = 1;
            widths[j] = share ? -shown : shown;
            changed = true;
        }
        uimap::AddLastItem(name + "/width");
        ImGui::SameLine();
        ImGui::TextDisabled("%s", share ? "part(s) of the room left" : "tenths of a mm");
        ImGui::PopID();
    }
    if (changed)
        item.SetEncoded(2, JoinNumbers(widths));
    DisabledWrapped("The classic program shows these sections one under another.");
}

bool IsListedGrade(const page::Grade& grade)
{
    // A grade that is switched off and has no choices is of no use to a layout.
    return grade.on || !TrimSpace(grade.values).empty();
}

void DrawGrades(App& app, layout::Entry& item)
{
    BoxPicker(item);
    SubjectField(app, item, 2);
    Wrapped("The subject's grades, clicked through on the page (the same grades [grades] prints and the right-click menu "
            "sets). The subject needs a report box or grid in the layout: that's where they're kept.");

    const std::vector<page::Grade>& grades = app.openClass.grades;
    const std::string list = item.Text(3);
    bool all = TrimSpace(list).empty();
    const std::vector<int> ticked = layout::ChoiceIndices(grades, list);
    if (ImGui::Checkbox("All the school's grades", &all)) {
        if (all) {
            item.Set(3, "");
        } else {
            // The grades "all" stood for become the ticked ones. When that is none, the field
            // says none ("-1"), as when every box is unticked: a position there would tick a
            // grade the list didn't have.
            const std::vector<int> allGrades = layout::ChoiceIndices(grades, "");
            item.SetEncoded(3, allGrades.empty() ? std::string("-1") : JoinNumbers(allGrades));
        }
    }
    uimap::AddLastItem("All the school's grades");

    if (!all) {
        std::vector<int> nowTicked;
        bool changed = false;
        for (size_t i = 0; i < grades.size(); ++i) {
            const page::Grade& grade = grades[i];
            if (!IsListedGrade(grade))
                continue;
            std::string label = grade.name.empty() ? "Grade " + std::to_string(i + 1) : grade.name;
            if (!grade.on)
                label += "  (switched off in School details)";
            bool on = std::find(ticked.begin(), ticked.end(), int(i)) != ticked.end();
            ImGui::PushID(int(i));
            changed |= ImGui::Checkbox(label.c_str(), &on);
            ImGui::PopID();
            uimap::AddLastItem("Grade/" + label);
            if (on)
                nowTicked.push_back(int(i));
        }
        if (changed)
            item.SetEncoded(3, nowTicked.empty() ? std::string("-1") : JoinNumbers(nowTicked));
    }

    const int laidOut = item.Int(4);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Laid out:");
    ImGui::SameLine();
    if (ImGui::RadioButton("a row each", laidOut == 0) && laidOut != 0)
        item.SetInt(4, 0);
    ImGui::SameLine();
    if (ImGui::RadioButton("across", laidOut == 1) && laidOut != 1)
        item.SetInt(4, 1);
    DisabledWrapped("The classic program leaves a small gap here (use [grades] in a pre-text for it).");
}

void DrawHeader(App& app, const layout::Entry& item)
{
    Wrapped("The page's header (the header text, by page).");
    const std::string settings = item.Text(1);
    if (settings.empty())
        return;
    Wrapped("It holds this layout's own page settings (over the school's):");
    ImGui::Indent();
    for (const auto& [key, value] : ParseKeyValueMap(settings))
        ImGui::Text("%s = %s", key.c_str(), value.c_str());
    ImGui::Unindent();
    if (ImGui::Button("Page settings..."))
        app.OpenLayoutPageSettings();
}

void DrawSimpleSettings(App& app, layout::Entry& item, float scale)
{
    const float single = TextBoxHeight(1);
    switch (item.Kind()) {
    case layout::kFrontEntry: {
        IntField("Height", item, 2, 70 * scale, kSurfaceHeightTip);
        ImGui::SameLine();
        bool pageBreak = item.Int(3) != 0;
        if (ImGui::Checkbox("Page break after it", &pageBreak))
            item.SetInt(3, pageBreak ? 1 : 0);
        app.DrawCustomDesigner(item, 1);
        break;
    }
    case layout::kSubjectEntry:
        SubjectField(app, item, 1);
        TextField(app.pendingTemplate, "Pre text (printed before the report; leave blank for none):", item, 2, single, true);
        TextField(app.pendingTemplate, "Report text (what a new report starts with; ';' first: the subject is left out):", item,
            3, single, false);
        HeightsAndWords(item, 5, 6, 7, 8, scale);
        TextField(app.pendingTemplate, "Post text (printed after the report):", item, 4, single, true);
        break;
    case layout::kPreTextEntry:
    case layout::kPostTextEntry:
        SubjectField(app, item, 1);
        TextField(app.pendingTemplate, "Text:", item, 2, TextBoxHeight(2), true);
        break;
    case layout::kGridEntry:
        SubjectField(app, item, 1);
        IntField("Height", item, 3, 70 * scale, kGridHeightTip);
        app.DrawGridDesigner(item, 2);
        break;
    case layout::kPageBreakEntry:
        Wrapped("A page break: the footer, then a new page with its header.");
        break;
    default:
        DisabledWrapped(kUnknownText);
        break;
    }
}

void DrawAdvancedSettings(App& app, layout::Entry& item, float scale)
{
    switch (AdvancedKindOf(item)) {
    case kTitle:
    case kSubTitle:
        BoxPicker(item);
        SubjectField(app, item, 2);
        break;
    case kHeader:
        DrawHeader(app, item);
        break;
    case kFooter:
        Wrapped("The page's footer, stretched to the foot of the paper.");
        break;
    case kPageGap:
        Wrapped("The space between pages.");
        break;
    case kSubjectStart:
    case kBlankLine:
    case kSubjectEnd:
        BoxPicker(item);
        break;
    case kReport:
        BoxPicker(item);
        SubjectField(app, item, 2);
        HeightsAndWords(item, 3, 4, 6, 7, scale);
        TextField(app.pendingTemplate, "Report text (what a new report starts with):", item, 5, TextBoxHeight(1), false);
        break;
    case kPreText:
    case kPostText:
        BoxPicker(item);
        SubjectField(app, item, 3);
        TextField(app.pendingTemplate, "Text:", item, 2, TextBoxHeight(2), true);
        break;
    case kCustomSurface:
        BoxPicker(item);
        IntField("Height", item, 2, 70 * scale, kSurfaceHeightTip);
        app.DrawCustomDesigner(item, 3);
        break;
    case kGrid:
        BoxPicker(item);
        SubjectField(app, item, 2);
        IntField("Height", item, 3, 70 * scale, kGridHeightTip);
        app.DrawGridDesigner(item, 5);
        break;
    case kColumnsStart:
        DrawColumnsStart(item, scale);
        break;
    case kNextColumn:
        Wrapped("The sections after this go in the next column (up to the \"End of columns\").");
        break;
    case kEndOfColumns:
        Wrapped("The end of the row of columns: what follows goes across the page again, below the tallest column.");
        break;
    case kGrades:
        DrawGrades(app, item);
        break;
    default:
        DisabledWrapped(kUnknownText);
        break;
    }
}

}

void App::DrawSectionSettings(layout::Entry& item, bool advanced)
{
    const float scale = host ? host->DpiScale() : 1.0f;
    const bool asked = pendingTemplate.ask;
    if (advanced)
        DrawAdvancedSettings(*this, item, scale);
    else
        DrawSimpleSettings(*this, item, scale);

    // A template kept for "Load the template?" writes into this item when the question is
    // answered, a frame or more from now. When the item is the draft's current one, the
    // action runs only if it still is, at the same place: anything that changed the draft's
    // list in between (another layout opened, items cut or added) drops the template instead of
    // writing through a stale reference.
    std::vector<layout::Entry>& items = layoutDraft.Items();
    const int current = layoutDraft.currentItem;
    const bool isCurrent = layoutDraft.advanced == advanced && current >= 0 && size_t(current) < items.size()
        && &items[size_t(current)] == &item;
    if (asked || !pendingTemplate.ask || !isCurrent)
        return;
    pendingTemplate.action = [this, target = &item, advanced, write = std::move(pendingTemplate.action)] {
        const std::vector<layout::Entry>& now = layoutDraft.Items();
        const int at = layoutDraft.currentItem;
        const bool same = layoutDraft.open && layoutDraft.advanced == advanced && at >= 0 && size_t(at) < now.size()
            && &now[size_t(at)] == target;
        if (same && write)
            write();
    };
}

void App::AskBeforeReplacing(bool ask, std::function<void()> action)
{
    qm::AskBeforeReplacing(pendingTemplate, ask, std::move(action));
}

}
