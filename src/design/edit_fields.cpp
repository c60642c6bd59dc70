// The layout windows' small editing controls and the template texts the text fields offer.
// Every control reads its field afresh each frame and writes it only when the administrator
// changes it, so an item the controls don't touch is saved back exactly as it was read.

#include "design/edit_fields.h"

#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "tutorial/uimap.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

std::string Repeated(std::string_view piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Ten lines, the k-th of which shows only the k-th grade: "[grades,!,0,!,...]" for k = 2.
std::string GradeLines(std::string_view prefix)
{
    std::string text;
    for (int line = 0; line < 10; ++line) {
        if (line > 0)
            text += "\r\n";
        text += prefix;
        text += "[grades";
        for (int value = 0; value < 10; ++value)
            text += value == line ? ",0" : ",!";
        text += "]";
    }
    return text;
}

}

const std::vector<LayoutTemplate>& LayoutTemplates()
{
    static const std::vector<LayoutTemplate> templates = {
        { "Signed - Teacher", "\r\n\r\nTeacher[teachers]: [signature,teacher]_______________________\r\n" },
        { "Signed - Headteacher", "\r\n\r\nHeadteacher: [signature,head]_______________________\r\n" },
        { "Signed - Teacher and headteacher on one line", "\r\n\r\nTeacher[teachers]: [signature,teacher]_______________________ \tHeadteacher: [signature,head]_______________________\r\n" },
        { "Signed - Teacher and headteacher on multiple lines", "\r\n\r\nTeacher[teachers]: [signature,teacher]_______________________\r\n\r\nHeadteacher: [signature,head]_______________________\r\n" },
        { "Signed (dots) - Teacher", "\r\n\r\nTeacher[teachers]: [signature,teacher]..............................................\r\n" },
        { "Signed (dots) - Headteacher", "\r\n\r\nHeadteacher: [signature,head]..............................................\r\n" },
        { "Signed (dots) - Teacher and headteacher on one line", "\r\n\r\nTeacher[teachers]: [signature,teacher].............................................. \tHeadteacher: [signature,head]..............................................\r\n" },
        { "Signed (dots) - Teacher and headteacher on multiple lines", "\r\n\r\nTeacher[teachers]: [signature,teacher]..............................................\r\n\r\nHeadteacher: [signature,head]..............................................\r\n" },
        { "Attendance", "Number of [sessions] attended since last September: [attended]\r\nTotal possible [sessions] since last September: [total]\r\nPercent attendance: [attended%]%\r\nNumber of unauthorised absences: [unauthorised] ([unauthorised%]%)" },
        { "Attendance, signed and return slip", std::string("\r\n[b]Attendance Information:[/b]\r\n\r\nAttended:\t\t\t\t\t[attended]/[total]\t[attended%]%\r\nAuthorised absences:\t\t\t\t[authorised]\t[authorised%]%\r\nUnauthorised absences:\t\t\t[unauthorised]\t[unauthorised%]%\r\n\r\n\r\n[b]Signed:[/b]\r\n\r\nTeacher: [signature,teacher]............................................  Headteacher: [signature,head]..............................................\r\n\r\n\r\n[b]Return Slip:[/b]\r\n\r\nPlease sign and date this reply form, then Return it to the school.\r\n\r\nChild's name: [forename] [surname]\r\n\r\nYour comment:") + Repeated("\r\n", 20) + "I confirm that I have received and read my child's report.\r\n\r\n\r\nParent/Guardian: ............................................................    Date: ..................................\r\n" },
        { "Acknowledgement/Return Slip", std::string("Please sign and date this reply form, then return it to the school.\r\n\r\nChild's name: [forename] [surname]\r\n\r\nYour comment:") + Repeated("\r\n", 13) + "I confirm that I have received and read my child's report.\r\n\r\nParent/guardian: ____________________________    Date: ______________" },
        { "Grades - on one line", "[grades,0,0,0,0,0,0,0,0,0,0]" },
        { "Grades - on one line, right justified", "[r][grades,0,0,0,0,0,0,0,0,0,0]" },
        { "Grades - on multiple lines", GradeLines("") },
        { "Grades - on multiple lines, right justified", GradeLines("[r]") },
        { "Personal qualities - Key", "[smile,1] = Outstanding, [smile,2] = Good, [smile,3] = Satisfactory, [smile,4] = Room For Improvement, [smile,5] = Poor" },
    };
    return templates;
}

std::string WithoutCarriageReturns(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != '\r')
            result += c;
    }
    return result;
}

std::vector<std::string> TextLines(std::string_view text)
{
    std::vector<std::string> lines = SplitFields(WithoutCarriageReturns(text), '\n');
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string WithCarriageReturns(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        // A CR can only come from a paste; the line breaks are made again from the LFs.
        if (c == '\r')
            continue;
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

void AskBeforeReplacing(PendingTemplate& pending, bool ask, std::function<void()> action)
{
    if (!ask) {
        if (action)
            action();
        return;
    }
    pending.action = std::move(action);
    pending.ask = true;
}

float TextBoxHeight(int lines)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    return float(lines) * (4 * ImGui::GetFontSize() + 2 * style.FramePadding.y);
}

bool TextField(PendingTemplate& pending, const char* label, layout::Entry& item, int index, float height, bool templates)
{
    std::string text = WithoutCarriageReturns(item.Text(index));
    bool changed = false;

    // The label, with the templates' drop-down at the right edge of its line when both fit,
    // else at the right edge of a line of its own.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float lineStart = ImGui::GetCursorPosX();
    const float room = ImGui::GetContentRegionAvail().x;
    const float listWidth = ImGui::GetFontSize() * 190.0f / 13.0f;
    const bool together = templates && ImGui::CalcTextSize(label).x + listWidth + 2 * style.ItemSpacing.x <= room;
    if (together)
        ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    if (templates) {
        if (together)
            ImGui::SameLine(lineStart + room - listWidth);
        else
            ImGui::SetCursorPosX(std::max(lineStart, lineStart + room - listWidth));
        ImGui::SetNextItemWidth(listWidth);
        const std::string listId = std::string("##tpl") + label;
        if (ImGui::BeginCombo(listId.c_str(), "Load a template...", ImGuiComboFlags_HeightLarge)) {
            for (const LayoutTemplate& entry : LayoutTemplates()) {
                if (ImGui::Selectable(entry.name, false)) {
                    // The action writes through a pointer to the item. Once the question is
                    // open it is modal, so the list can't change; for the frame before it
                    // opens, the caller guards the action (App::DrawSectionSettings drops it
                    // when its item has gone or moved).
                    layout::Entry* target = &item;
                    const std::string* value = &entry.text;
                    const bool ask = !text.empty();
                    AskBeforeReplacing(pending, ask, [target, index, value] { target->SetEncoded(index, *value); });
                    changed |= !ask;
                }
                uimap::AddLastItem(std::string("Template/") + entry.name);
            }
            ImGui::EndCombo();
        }
        uimap::AddLastItem(std::string("Templates for ") + label);
        if (changed)
            text = WithoutCarriageReturns(item.Text(index));
    }

    // The box, its buffer growing with the text.
    const std::string boxId = std::string("##") + label;
    const bool edited = ImGui::InputTextMultiline(boxId.c_str(), text.data(), text.capacity() + 1, ImVec2(-FLT_MIN, height),
        ImGuiInputTextFlags_CallbackResize, InputStringResize, &text);
    uimap::AddLastItem(label);
    if (!edited)
        return changed;
    // The box works on LF alone; the field keeps CR LF line breaks.
    item.SetEncoded(index, WithCarriageReturns(text.c_str()));
    return true;
}

bool IntField(const char* label, layout::Entry& item, int index, float width, const char* tooltip)
{
    int value = item.Int(index);
    ImGui::SetNextItemWidth(width);
    const bool edited = ImGui::InputInt(label, &value, 0, 0);
    ui::HoverTip(tooltip);
    uimap::AddLastItem(label);
    if (!edited)
        return false;
    item.SetInt(index, value);
    return true;
}

bool BoxPicker(layout::Entry& item)
{
    static const char* const kChoices[] = { "None", "Square", "Round" };
    const int box = std::clamp(item.Int(1), 0, 2);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Box:");
    bool chosen = false;
    for (int choice = 0; choice < 3; ++choice) {
        ImGui::SameLine();
        // Only a different choice is written: a box style out of range stays as it is.
        if (ImGui::RadioButton(kChoices[choice], box == choice) && box != choice) {
            item.SetInt(1, choice);
            chosen = true;
        }
        uimap::AddLastItem(std::string("Box/") + kChoices[choice]);
    }
    return chosen;
}

std::uint32_t ColourFromChannels(float red, float green, float blue)
{
    const auto channel = [](float value) {
        // NaN reads as 0, like a colour the picker can't have shown.
        const float held = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
        return std::uint32_t(std::floor(held * 255.0f + 0.5f));
    };
    return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

bool ColourField(const char* label, std::uint32_t& colour)
{
    float channels[3] = { float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
        float(colour & 0xFF) / 255.0f };
    const bool changed = ImGui::ColorEdit3(label, channels, ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoInputs);
    uimap::AddLastItem(label);
    if (!changed)
        return false;
    colour = ColourFromChannels(channels[0], channels[1], channels[2]);
    return true;
}

std::vector<SubjectChoice> SubjectChoices(const std::vector<legacy::Subject>& subjects)
{
    std::vector<SubjectChoice> choices;
    for (const legacy::Subject& subject : subjects) {
        // A hidden subject is kept out of every list.
        if (!subject.name.empty() && subject.name[0] == '!')
            continue;
        std::string text = subject.name;
        if (!subject.bank.empty() && !EqualsIgnoringCase(subject.bank, subject.name))
            text += "  (" + subject.bank + ")";
        choices.push_back({ subject.id, std::move(text) });
    }
    return choices;
}

}
