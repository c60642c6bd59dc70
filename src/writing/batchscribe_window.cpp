// The BatchScribe window: one text, with markup for names and pronouns, written into one
// section for several chosen pupils at once.
//
//   window.batchscribe           opens it on the class section of the current section
//   DrawBatchScribe()            each frame while open
//   | ##gwpupils                 the choice: "Pupils (n chosen)", the choice buttons, and
//   |   ##gwlist                 each pupil's state dot and tick box, in the list's order
//   | the right-hand group       the section, add or replace, the text, the preview for the
//   |                            first chosen pupil, the AI switch and the write button
//   | batchscribe.write          the write itself, one undo group "BatchScribe"
//
// The text, the choice, the section and the mode live for the run; closing the window keeps
// them. The choice follows the class's pupils: it is resized to their number each frame.

#include "writing/batchscribe_window.h"

#include "app/app.h"
#include "app/host.h"
#include "app/open_class_internal.h"
#include "app/ui_helpers.h"
#include "page/open_class_layout.h"
#include "text/markup.h"
#include "tutorial/uimap.h"
#include "writing/window_helpers.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace qm {

namespace {

// The width of the pupils' region while the window lives, kept with the window.
constexpr const char* kWidthKey = "##gwpupilswidth";

// Both branches of the choice are existing strings, so `first` refers to one of them without a
// copy. Forename "Thomas", known-as "Tom", surname "Rees" gives "Rees, Tom" or "Tom Rees"; with an
// empty known-as name it gives "Rees, Thomas" or "Thomas Rees".
std::string PupilName(const Pupil& pupil, bool surnameFirst)
{
    const std::string& first = pupil.knownAs.empty() ? pupil.forename : pupil.knownAs;
    return surnameFirst ? pupil.surname + ", " + first : first + " " + pupil.surname;
}

}

// Places itself by the rectangle of the last item drawn, so the caller must draw nothing between
// two buttons of a row.
bool ChoiceButton(bool& first, const char* label, const char* tooltip)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    if (!first) {
        const float previousRight = ImGui::GetItemRectMax().x;
        // The same width SmallButton will take: it drops the vertical frame padding but keeps the
        // horizontal. The `true` leaves any "##" part of the label out of the measurement.
        const float width = std::ceil(ImGui::CalcTextSize(label, nullptr, true).x) + 2 * style.FramePadding.x;
        const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        // With the last button ending at 200, a spacing of 8 and a width of 50, the button would
        // end at 258: it stays on the line when the right edge is at 260, and wraps when it is at
        // 258 or less.
        if (previousRight + style.ItemSpacing.x + width < right)
            ImGui::SameLine();
    }
    first = false;
    const bool clicked = ImGui::SmallButton(label);
    // The tip belongs to the last item, so it must come straight after the button.
    ui::HoverTip(tooltip);
    return clicked;
}

std::string BatchScribeWriteLabel(int chosen)
{
    // ImGui takes the id from "###" onwards only, so the button stays the same item while the
    // number in its label changes.
    return "Write for " + std::to_string(chosen) + " pupil" + (chosen == 1 ? "" : "s") + "###gwwrite";
}

// Everything is worked out afresh each frame, in drawing order: the section is made valid first,
// the pupils' list then settles the choice and the preview pupil, and the right-hand group uses
// both. Moving a step up would make it work with values from before this frame's clicks.
void App::DrawBatchScribe()
{
    if (!batchScribeOpen)
        return;
    const float s = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();

    // 1. The window.
    ImGui::SetNextWindowSize(ImVec2(760 * s, 560 * s), ImGuiCond_FirstUseEver);
    // The window's close button clears batchScribeOpen inside this call, hence the second test
    // below. End must be called even when Begin returns false.
    const bool shown = ImGui::Begin("BatchScribe", &batchScribeOpen);
    if (!shown || !batchScribeOpen) {
        ImGui::End();
        return;
    }

    // 2-3. The choice follows the pupils; the section is one of the class's text sections.
    const ClassData& data = openClass;
    const int n = int(data.layout.sections.size());
    const int pupils = data.PupilCount();
    // Ticks go by pupil index: those already there keep their place, and added pupils start
    // unticked.
    if (batchChosen.size() != size_t(pupils))
        batchChosen.resize(size_t(pupils), 0);
    // std::clamp needs its lower bound no greater than its upper, so a class without sections is
    // kept away from it.
    batchSection = n > 0 ? std::clamp(batchSection, 0, n - 1) : 0;
    // Moves on from a grid section to the next text section, wrapping at the end: with three
    // sections and the last one a grid, 2 becomes 0. The step count ends the loop when all of them
    // are grids.
    for (int step = 0; step < n && data.layout.sections[size_t(batchSection)].grid; ++step)
        batchSection = (batchSection + 1) % n;

    // The chosen section of pupil p, or null when the pupil's layout lacks it.
    auto sectionOf = [&](int pupil) -> const Section* {
        if (n == 0)
            return nullptr;
        // batchSection is a position in the class's layout; it has to be matched to the pupil's
        // own layout before the pupil's record can be looked up.
        return internal::SectionAt(*this, pupil, MatchSectionIndex(data, pupil, batchSection));
    };
    // Counted before this frame's clicks are handled, so the heading and the write button show a
    // changed choice one frame later. The write itself reads batchChosen directly.
    int chosen = 0;
    for (std::uint8_t each : batchChosen)
        chosen += each != 0 ? 1 : 0;

    // 4. The pupils, in a region whose right edge can be dragged.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The id and the storage are taken here, in the outer window, because a child window has an id
    // stack and storage of its own.
    const ImGuiID widthId = ImGui::GetID(kWidthKey);
    const float minWidth = 60 * s;
    // The outer max keeps the bounds in order for the clamp. At scale 1, 744 pixels of room allow
    // a width of up to 624; 150 pixels would allow only 30, so the limit becomes 60.
    const float maxWidth = std::max(minWidth, ImGui::GetContentRegionAvail().x - 120 * s);
    float width = std::clamp(storage->GetFloat(widthId, 230 * s), minWidth, maxWidth);
    // The first ticked pupil in the list's order, found while the list is drawn; -1 while there is
    // none.
    int preview = -1;
    ImGui::BeginChild("##gwpupils", ImVec2(width, 0), true);
    {
        ImGui::Text("Pupils (%d chosen)", chosen);
        struct Choice {
            const char* label;
            const char* tooltip;
        };
        // The switch below goes by position in this table, so the order of the rows and the case
        // numbers must change together.
        static const Choice choices[] = {
            { "All", "Choose every pupil." },
            { "None", "Clear the choice." },
            { "Not started", "Choose the pupils whose section is still empty." },
            { "Boys", "Choose the boys." },
            { "Girls", "Choose the girls." },
            { "Below", "Choose the pupils assessed below expectations in this section." },
            { "At", "Choose the pupils assessed at expectations in this section." },
            { "Above", "Choose the pupils assessed above expectations in this section." },
        };
        bool first = true;
        for (int c = 0; c < int(std::size(choices)); ++c) {
            if (!ChoiceButton(first, choices[c].label, choices[c].tooltip))
                continue;
            // A button replaces the whole choice rather than adding to it, and it goes through the
            // pupils by index, whatever PupilOrder returns.
            for (int p = 0; p < pupils; ++p) {
                const Section* record = sectionOf(p);
                const int gender = data.pupils[size_t(p)].gender;
                bool take = false;
                switch (c) {
                case 0: take = true; break;
                case 1: take = false; break;
                // A pupil without this section has no record and so isn't taken, here or by the
                // assessment buttons.
                case 2: take = record && record->text.empty(); break;
                case 3: take = gender == 0; break;
                case 4: take = gender == 1; break;
                // Rows 5, 6 and 7 (Below, At, Above) stand for the assessment values 0, 1 and 2.
                default: take = record && record->assessment == c - 5; break;
                }
                batchChosen[size_t(p)] = take ? 1 : 0;
            }
        }

        ImGui::Separator();
        // Less vertical padding makes the rows closer. It must stay pushed until the list ends,
        // since both the frame height and the tick boxes depend on it.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, 1 * s));
        ImGui::BeginChild("##gwlist", ImVec2(0, 0), false);
        // The row's measure: with a 16 pixel font at scale 1 it is 18, so the dot has a radius of
        // 3.2 and its centre 5.4 from the left, and the tick box starts at 12.6.
        const float h = ImGui::GetFrameHeight();
        for (int p : PupilOrder()) {
            if (p < 0 || p >= pupils)
                continue;
            // The index keeps two pupils of the same name apart, since the tick box's id comes
            // from its label.
            ImGui::PushID(p);
            const ImVec2 start = ImGui::GetCursorScreenPos();
            if (const Section* record = sectionOf(p)) {
                const float radius = 0.18f * h;
                const ImU32 colour = record->state == kStarted ? IM_COL32(240, 170, 40, 255)
                    : record->state == kFinished             ? IM_COL32(40, 170, 90, 255)
                                                             : IM_COL32(200, 60, 60, 255);
                if (radius >= 0.5f)
                    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(start.x + 0.3f * h, start.y + 0.5f * h), radius, colour);
            }
            // Set for pupils without a dot too, so that the tick boxes line up.
            ImGui::SetCursorScreenPos(ImVec2(start.x + 0.7f * h, start.y));
            bool tick = batchChosen[size_t(p)] != 0;
            if (ImGui::Checkbox(PupilName(data.pupils[size_t(p)], settings.surname_first).c_str(), &tick))
                batchChosen[size_t(p)] = tick ? 1 : 0;
            // Tested after the tick box, so a tick made in this frame already counts for the
            // preview.
            if (tick && preview < 0)
                preview = p;
            ImGui::PopID();
        }
        ImGui::EndChild();
        ImGui::PopStyleVar();
    }
    ImGui::EndChild();

    // The region's right edge: dragging it makes the region wider or narrower.
    ImGui::SameLine(0, 0);
    // Stands in for the usual gap between the two sides, which is why SameLine adds no spacing
    // before or after it. An invisible button can't have a zero size, hence the least height of 1.
    ImGui::InvisibleButton("##gwsplit", ImVec2(std::max(style.ItemSpacing.x, 4 * s), std::max(ImGui::GetContentRegionAvail().y, 1.0f)));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive())
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // The button stays active until the mouse is released, even when the pointer leaves the strip.
    // The region is already drawn, so the new width shows in the next frame.
    if (ImGui::IsItemActive())
        width = std::clamp(width + ImGui::GetIO().MouseDelta.x, minWidth, maxWidth);
    storage->SetFloat(widthId, width);
    ImGui::SameLine(0, 0);

    // 5. The section, the text and the write.
    ImGui::BeginGroup();
    // One branch is a temporary, so the result is a copy of the title, which the reference keeps
    // alive; choosing another section below doesn't change it.
    const std::string& title = n > 0 ? data.layout.sections[size_t(batchSection)].title : std::string();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Section");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(220 * s);
    if (ImGui::BeginCombo("##gwsec", title.c_str())) {
        for (int k = 0; k < n; ++k) {
            const SectionSpec& spec = data.layout.sections[size_t(k)];
            if (spec.grid)
                continue;
            ImGui::PushID(k);
            // The preview and the write below use the new section at once; the dots on the left
            // follow in the next frame.
            if (ImGui::Selectable(spec.title.c_str(), k == batchSection))
                batchSection = k;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    uimap::AddLastItem("section");
    // The two modes follow on the same line, each as long as it fits (a narrow window, or a
    // large font, puts one under the combo rather than cutting it off).
    for (int mode = 0; mode < 2; ++mode) {
        const char* label = mode == 0 ? "Add to the end" : "Replace";
        // The width a radio button will take: a square of the frame height, the inner spacing and
        // the label. Within this loop the name hides the pupils' region's width.
        const float width = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(label).x;
        const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right)
            ImGui::SameLine();
        ImGui::RadioButton(label, &batchScribeMode, mode);
    }
    // Belongs to the last radio button drawn, "Replace".
    ui::HoverTip("Replace each chosen pupil's text in this section. (Undo puts it all back.)");

    ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
    ImGui::TextWrapped("Write with markup so it fits each pupil: [He/She], [his/her], [him/her]. The first one in a "
                       "paragraph becomes the pupil's name. Right-click a statement in the banks to add it here.");
    ImGui::PopStyleColor();

    const bool aiAllowed = AiLevelAllows(2);
    // The lines kept free below the text: the preview's heading, the write button and, when
    // allowed, the AI switch.
    const float rows = aiAllowed ? 3.0f : 2.0f;
    // With 400 pixels left at scale 1, a frame height of 22 and a spacing of 4, the text gets 400
    // - 120 - 3 x 26 = 202 pixels. The 120 is the preview's height and must match it.
    const float textHeight = std::max(80 * s,
        ImGui::GetContentRegionAvail().y - 120 * s - (ImGui::GetFrameHeight() + style.ItemSpacing.y) * rows);
    ImGui::PushFont(uiFonts.code ? uiFonts.code : uiFonts.regular);
    // ImGui edits the string's own buffer, the extra byte being its terminator. When the text
    // outgrows the capacity, ImGui calls InputStringResize with the string as its user data.
    ImGui::InputTextMultiline("##gwtext", batchScribeText.data(), batchScribeText.capacity() + 1,
        ImVec2(-FLT_MIN, textHeight), ImGuiInputTextFlags_CallbackResize, InputStringResize, &batchScribeText);
    uimap::AddLastItem("text");
    ImGui::PopFont();

    std::string forWhom;
    if (preview >= 0) {
        const Pupil& pupil = data.pupils[size_t(preview)];
        forWhom = " for " + (pupil.knownAs.empty() ? pupil.forename : pupil.knownAs);
    }
    ImGui::TextDisabled("Preview%s", forWhom.c_str());
    ImGui::PushStyleColor(ImGuiCol_ChildBg, style.Colors[ImGuiCol_FrameBg]);
    ImGui::BeginChild("##gwpreview", ImVec2(0, 120 * s), true);
    if (preview >= 0 && !batchScribeText.empty()) {
        const int position = n > 0 ? MatchSectionIndex(data, preview, batchSection) : -1;
        const std::string expanded = markup::ExpandText(batchScribeText, MarkupContextFor(preview, position));
        ImGui::PushTextWrapPos(0.0f);
        // Drawn unformatted, so a percent sign in the text is shown as it is.
        ImGui::TextUnformatted(expanded.c_str(), expanded.c_str() + expanded.size());
        ImGui::PopTextWrapPos();
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();

    // The AI switch, and the state of a BatchScribe request beside it.
    const bool useAi = aiAllowed && batchScribeAiWording;
    // Doesn't look at the kind of request, so whichever AI writing is under way holds back an AI
    // write here.
    const bool aiRunning = aiWriting.job || aiWriting.creditsPending;
    if (aiAllowed) {
        ImGui::Checkbox("Different wording for each pupil (AI)", &batchScribeAiWording);
        ui::HoverTip(settings.mcp_show_names
                ? "Asks your AI account for a version of the text in different words for each pupil, with the same "
                  "meaning, so the reports don't all read alike. One request for all of them; pupils' real names are "
                  "sent (the setting to show them to AIs is on)."
                : "Asks your AI account for a version of the text in different words for each pupil, with the same "
                  "meaning, so the reports don't all read alike. One request for all of them; pupils' names aren't "
                  "sent.");
        const std::string& aiStatus = aiWriting.status;
        if (aiWriting.kind == 2 && !aiStatus.empty()) {
            ImGui::SameLine();
            // The colour goes by how the status begins: a message with another opening is shown in
            // red, so new wording for progress or success has to be added here.
            const bool plain = aiStatus.starts_with("Written") || aiStatus.starts_with("Asking");
            ImGui::PushStyleColor(ImGuiCol_Text, plain ? style.Colors[ImGuiCol_TextDisabled] : ImVec4(0.85f, 0.2f, 0.2f, 1.0f));
            ImGui::TextUnformatted(aiStatus.c_str());
            ImGui::PopStyleColor();
        }
    }

    // An AI request under way doesn't block a plain write.
    const bool writing = useAi && aiRunning;
    ImGui::BeginDisabled(chosen == 0 || batchScribeText.empty() || writing);
    // Both labels end in the same "###gwwrite", so the button keeps its id when the label changes.
    const bool write = ImGui::Button(writing ? "Writing...###gwwrite" : BatchScribeWriteLabel(chosen).c_str());
    ImGui::EndDisabled();
    if (write) {
        // The AI call takes indexes from 0, the command takes numbers from 1: ticks at 0, 2 and 5
        // give {0, 2, 5} and "1,3,6".
        std::vector<int> indexes;
        std::string numbers;
        for (int p = 0; p < pupils; ++p) {
            if (batchChosen[size_t(p)] == 0)
                continue;
            indexes.push_back(p);
            numbers += (numbers.empty() ? "" : ",") + std::to_string(p + 1);
        }
        if (useAi) {
            BatchScribeAi(indexes, batchSection, batchScribeText, batchScribeMode == 1);
        } else {
            // The section is numbered from 1 here as well. Nothing after this call reads `data`,
            // so the command may change the class.
            const cmd::Result result = RunCommand("batchscribe.write",
                { { "pupils", numbers }, { "section", std::to_string(batchSection + 1) }, { "text", batchScribeText },
                    { "mode", batchScribeMode == 1 ? "replace" : "add" } });
            if (result.ok)
                ShowStatus(result.message);
        }
    }
    ImGui::SameLine();
    // Clears the text only; the choice, the section and the mode stay.
    if (ImGui::Button("Clear text"))
        batchScribeText.clear();
    ImGui::EndGroup();

    ImGui::End();
}

}
