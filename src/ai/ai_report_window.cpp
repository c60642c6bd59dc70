// The whole report: one AI request writes every empty section of a pupil's report (or all of
// them) from each subject's assessment, the teacher looks at each section in the window
// "Write the report with AI", unticks what they don't want and uses the rest as one undo step.
//
//   WriteWholeReport          the gate, one item a section, SendAiText (kind 3)
//   | TakeWholeReportAnswer   (from ApplyAiAnswer) the answer's sections wait, ticked
//   DrawAiReportWindow        the pupil, the waiting sections, the footer
//   | UseTickedSections       one undo group "AI: whole report"
//
// The request keeps its pupil's id and the class and report set it was asked in, so that the
// window stays on that pupil while the teacher moves on, and answers are never shown for (or
// put into) another pupil's report: in another class they wait until that class is open again.

#include "ai/ai_report_window.h"

#include "app/app.h"

#include "ai/answer_placing.h"
#include "ai/answer_reading.h"
#include "ai/pupil_names.h"
#include "ai/request_pupil.h"
#include "ai/school_credits.h"
#include "ai/writing_prompts.h"
#include "app/host.h"
#include "app/open_class_internal.h"
#include "app/ui_helpers.h"
#include "page/grid_cell.h"
#include "page/open_class_layout.h"
#include "text/markup.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

namespace qm {

namespace {

const ImVec4 kErrorColour(0.85f, 0.20f, 0.20f, 1.0f);

constexpr const char* kStep = "AI: whole report";

bool ReportRunning(const App::AiWriting& w) { return w.kind == 3 && (w.job || w.creditsPending); }

// Whether the open class is the one the whole report was asked in.
bool ReportClassOpen(const App& app)
{
    const App::AiWriting& w = app.aiWriting;
    return app.openClass.classId == w.reportClassId && app.openClass.reportSetId == w.reportReportSetId
        && app.openClass.className == w.reportClassName && app.openClass.reportSetName == w.reportReportSetName;
}

// The pupil the window is about: the current one, except while answers wait or a whole report is
// being written, when it is the pupil they are for (found by id); -1 for none.
int ReportPupil(const App& app)
{
    const App::AiWriting& w = app.aiWriting;
    if (ReportRunning(w) || !w.reportResults.empty()) {
        if (!ReportClassOpen(app))
            return -1;
        return ai::RequestPupilNow(app.openClass, w.reportPupil, w.reportPupilId);
    }
    const int pupil = app.currentPupil;
    return pupil >= 0 && pupil < app.openClass.PupilCount() ? pupil : -1;
}

// The number of sections Write the report would ask to be written.
int SectionsToWrite(App& app, int pupil)
{
    if (pupil < 0)
        return 0;
    const OpenLayout& layout = PupilLayout(app.openClass, pupil);
    int count = 0;
    for (int k = 0; k < int(layout.sections.size()); ++k) {
        const Section* record = internal::SectionAt(app, pupil, k);
        if (!record || layout.sections[size_t(k)].grid || app.SectionReadOnly(pupil, k, false))
            continue;
        if (!app.aiWriting.onlyEmpty || ai::IsBlankText(record->text))
            ++count;
    }
    return count;
}

// The privacy sentence of the footer, true to the setting.
const char* NamesSentence(const App& app)
{
    return app.settings.mcp_show_names ? "Pupils' real names are sent (the setting to show them to AIs is on)."
                                       : "Pupils' names aren't sent.";
}

} // namespace

std::string WholeReportFooter(App& app)
{
    const int n = SectionsToWrite(app, ReportPupil(app));
    const std::string estimate = app.CreditEstimate(n);
    if (estimate.empty())
        return std::string("One request for the whole report. ") + NamesSentence(app);
    return "School credits: " + estimate + " for " + std::to_string(n) + " section" + (n == 1 ? "" : "s") + ". "
        + NamesSentence(app);
}

void App::WriteWholeReport()
{
    AiWriting& w = aiWriting;
    // 1-2. The window shows the gate's reason.
    w.reportOpen = true;
    if (!CanStartAiWriting(&w.status, 3)) {
        // The window shows why, unless another request runs: that one keeps its kind, since its
        // answer is still to come.
        if (!w.job && !w.creditsPending)
            w.kind = 3;
        return;
    }
    const int pupil = currentPupil;
    if (pupil < 0 || pupil >= openClass.PupilCount())
        return;
    // 3. What the teacher typed counts.
    FlushTyping();

    // 4. One item a section the teacher may change.
    const OpenLayout& layout = PupilLayout(openClass, pupil);
    std::vector<ai::WholeReportItem> items;
    int toWrite = 0;
    for (int k = 0; k < int(layout.sections.size()); ++k) {
        const Section* record = internal::SectionAt(*this, pupil, k);
        if (!record || SectionReadOnly(pupil, k, false))
            continue;
        const SectionSpec& spec = layout.sections[size_t(k)];
        ai::WholeReportItem item;
        item.number = k + 1;
        item.title = spec.title;
        item.assessment = AssessmentForAi(pupil, k);
        // A grid goes as the words of what is ticked in it, its names hidden like any text.
        item.text = TextForAi(spec.grid ? grid::DescribeTicked(record->text) : record->text);
        item.fewestWords = std::max(0, spec.number1);
        item.mostWords = std::max(0, spec.number2);
        item.write = !spec.grid && (!w.onlyEmpty || ai::IsBlankText(record->text));
        toWrite += item.write ? 1 : 0;
        items.push_back(std::move(item));
    }
    // 5. Nothing to write.
    if (toWrite == 0) {
        w.kind = 3;
        w.status = "Every section already has text. Untick \"Only the empty sections\" to write them all again.";
        return;
    }
    // 6. The request, kept with its pupil, class and report set.
    w.kind = 3;
    w.applyDirectly = false;
    w.pupil = pupil;
    w.reportPupil = pupil;
    w.reportPupilId = openClass.pupils[size_t(pupil)].id;
    w.reportClassId = openClass.classId;
    w.reportReportSetId = openClass.reportSetId;
    w.reportClassName = openClass.className;
    w.reportReportSetName = openClass.reportSetName;
    w.label = "whole report";
    w.reportResults.clear();
    w.reportTicks.clear();
    (void)SendAiText(ai::WholeReportPrompt(openClass.pupils[size_t(pupil)].gender, items), toWrite);
}

void App::TakeWholeReportAnswer(const std::string& text, const std::string& note)
{
    AiWriting& w = aiWriting;
    // 1-2. The sections, with the names put back over the pupils they were hidden over.
    const std::map<int, std::string> sections = ai::ParseSections(text);
    w.reportResults.clear();
    w.reportTicks.clear();
    for (const auto& [number, answer] : sections) {
        if (number < 1)
            continue;
        w.reportResults[number - 1] = settings.mcp_show_names ? answer : ai::RestorePupilNames(w.namesPupils, answer);
        w.reportTicks[number - 1] = true;
    }
    // 3.
    w.status = w.reportResults.empty() ? std::string("The AI's answer had no sections in it. Try again.")
                                       : "Done (" + note + "): untick any you don't want, then use them.";
}

void App::UseTickedSections()
{
    AiWriting& w = aiWriting;
    const int pupil = ReportPupil(*this);
    if (pupil < 0 || ReportRunning(w))
        return;
    // 1. The typing committed, and the editor let go of its section.
    FlushTyping();
    if (edit.editing)
        EndSectionEdit();
    // 2-4. One undo step for every section written.
    const int sections = int(PupilLayout(openClass, pupil).sections.size());
    int count = 0;
    undo.BeginGroup(kStep, false, "");
    for (const auto& [position, text] : w.reportResults) {
        auto tick = w.reportTicks.find(position);
        if (tick == w.reportTicks.end() || !tick->second || position < 0 || position >= sections)
            continue;
        // A section that became read-only since is skipped, its reason on the status bar.
        if (SectionReadOnly(pupil, position, true))
            continue;
        if (SetSectionText(pupil, position, text, kStep))
            ++count;
    }
    undo.EndGroup();
    // 5-7.
    SelectPupil(pupil);
    w.status = "Done: " + std::to_string(count) + " section" + (count == 1 ? "" : "s") + " written. Undo puts them back.";
    w.reportResults.clear();
    w.reportTicks.clear();
}

void App::DrawAiReportWindow()
{
    AiWriting& w = aiWriting;
    if (!w.reportOpen)
        return;
    const bool running = ReportRunning(w);
    const int pupil = ReportPupil(*this);

    // 1. Centred the first time it shows, sized to the display.
    const float s = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    auto width = [&](const char* label) { return ImGui::CalcTextSize(label).x + style.FramePadding.x * 2; };
    ButtonBar bar { std::max(width("Write the report"), width("Stop")),
        ButtonsWidth(width("Use the ticked sections") + width("Close"), 2) };
    bar.MinWindowSize(std::max(440 * s, bar.left + bar.right + style.ItemSpacing.x), 360 * s);
    if (!w.reportPlaced) {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(
            ImVec2(std::min(0.95f * viewport->WorkSize.x, 760 * s), std::min(0.92f * viewport->WorkSize.y, 640 * s)),
            ImGuiCond_Always);
        w.reportPlaced = true;
    }
    // Only panels begun through the dock layer dock, so the window never docks.
    bool keepOpen = true;
    const bool shown = ImGui::Begin("Write the report with AI###aireport", &keepOpen, ImGuiWindowFlags_NoCollapse);
    if (!keepOpen) {
        ImGui::End();
        w.reportOpen = false;
        return;
    }
    if (!shown) {
        ImGui::End();
        return;
    }
    // 2. The banner.
    DrawBanner("ai", "Write the report with AI");

    // 3-4. Whose report.
    if (pupil < 0) {
        ImGui::TextWrapped("Choose a pupil.");
    } else {
        const Pupil& record = openClass.pupils[size_t(pupil)];
        const std::string name = record.knownAs.empty() ? record.forename : record.knownAs;
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(("A report for " + name
            + ", written from each subject's assessment: the level in the margin, the grades and the note. Nothing "
              "changes until you use it, and Undo puts it back.")
                                   .c_str());
        ImGui::PopTextWrapPos();
    }

    // 5. Which sections.
    ImGui::Checkbox("Only the empty sections", &w.onlyEmpty);
    ui::HoverTip("Write only the sections that have no text yet; the others go to the AI so the report reads as one.");

    // 6. The list.
    const float foot = bar.Height(1) + ImGui::GetTextLineHeightWithSpacing();
    ImGui::BeginChild("##aireportlist", ImVec2(0, -foot), true);
    if (running) {
        ImGui::TextDisabled("Writing...");
    } else if (pupil >= 0 && !w.reportResults.empty()) {
        const OpenLayout& layout = PupilLayout(openClass, pupil);
        for (const auto& [position, text] : w.reportResults) {
            if (position < 0 || position >= int(layout.sections.size()))
                continue;
            const Section* record = internal::SectionAt(*this, pupil, position);
            ImGui::PushID(position);
            bool& tick = w.reportTicks[position];
            ImGui::Checkbox(layout.sections[size_t(position)].title.c_str(), &tick);
            if (record && !ai::IsBlankText(record->text)) {
                ImGui::SameLine();
                ImGui::TextDisabled("(replaces what's there)");
            }
            ImGui::Indent();
            const std::string readable = markup::ExpandText(text, MarkupContextFor(pupil, position));
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(readable.c_str(), readable.c_str() + readable.size());
            ImGui::PopTextWrapPos();
            ImGui::Unindent();
            ImGui::PopID();
        }
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
        ImGui::TextWrapped("Record each subject's assessment first (the margin, grades and note) for the best "
                           "results, then choose Write the report.");
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();

    // 7. The footer's line.
    if (w.kind == 3 && !w.status.empty()) {
        const bool plain = w.status.starts_with("Asking") || w.status.starts_with("Done");
        if (!plain)
            ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(w.status.c_str());
        ImGui::PopTextWrapPos();
        if (!plain)
            ImGui::PopStyleColor();
    } else {
        const std::string line = WholeReportFooter(*this);
        ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(line.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }

    // 8. The buttons.
    bool stop = false;
    bool write = false;
    if (running) {
        stop = ImGui::Button("Stop");
    } else {
        ImGui::BeginDisabled(pupil < 0 || !CanStartAiWriting(nullptr, 1));
        write = ImGui::Button("Write the report");
        ImGui::EndDisabled();
    }
    bar.AlignRight();
    const bool anyTicked = std::any_of(w.reportTicks.begin(), w.reportTicks.end(), [](const auto& t) { return t.second; });
    const bool requestRuns = w.job || w.creditsPending;
    ImGui::BeginDisabled(pupil < 0 || !anyTicked || requestRuns);
    const bool use = ImGui::Button("Use the ticked sections");
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Close"))
        w.reportOpen = false;
    ImGui::End();
    // What the buttons ask for is done after the window is drawn, not while it draws the sections.
    if (stop)
        StopAiWriting();
    if (write)
        WriteWholeReport();
    if (use)
        UseTickedSections();
}

} // namespace qm
