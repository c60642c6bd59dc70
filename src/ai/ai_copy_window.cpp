// The AI Copy window: the school's styles tried on a section's text or selection, the text it
// starts from beside the result, which is then put in place of the text or added to its end. Direct
// rewrites land here too when their answer needs the teacher's eye first.
//
// Its target is the AI writing state's (pupil, section, selection, sentText), set when it is opened
// from a section's menu or when an answer is sent here; it stays however the current section
// changes. An answer for a class that isn't open any more is shown but can't be used until that
// class is open again.

#include "app/app.h"

#include "ai/ai_actions.h"
#include "ai/ai_job.h"
#include "ai/pupil_names.h"
#include "app/open_class_internal.h"
#include "app/ui_helpers.h"
#include "page/open_class_layout.h"
#include "text/markup.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qm {

namespace {

const ImVec4 kErrorColour(0.85f, 0.20f, 0.20f, 1.0f);

// One pane's text as it is shown, wrapped to the pane's width and drawn a screenful at a time: a
// whole report's answer would be tens of thousands of glyphs, more than one draw list holds and too
// many to draw every frame. The shown text is made again only when its source changes, and a text
// that only grew (an answer streaming in) is wrapped again only from its last line on.
class TextPane {
public:
    // Draws `source` as `readable` makes it, inside the current child window.
    template<typename Readable>
    void Draw(const std::string& source, std::uint64_t context, Readable&& readable)
    {
        if (source != shownSource || context != shownContext) {
            shownSource = source;
            shownContext = context;
            std::string text = readable(source);
            const bool grew = text.size() >= shown.size() && text.compare(0, shown.size(), shown) == 0;
            shown = std::move(text);
            if (!grew)
                lines.clear();
        }
        ImFont* font = ImGui::GetFont();
        const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
        if (width != wrapWidth || font != wrapFont || ImGui::GetFontSize() != wrapSize) {
            lines.clear();
            wrapWidth = width;
            wrapFont = font;
            wrapSize = ImGui::GetFontSize();
        }
        Wrap();

        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
        ImGuiListClipper clipper;
        clipper.Begin(int(lines.size()), ImGui::GetTextLineHeight());
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const Line& line = lines[size_t(i)];
                ImGui::TextUnformatted(shown.data() + line.start, shown.data() + line.end);
            }
        }
        clipper.End();
        ImGui::PopStyleVar();
    }

private:
    struct Line {
        size_t start = 0;
        size_t end = 0;
    };

    // Wraps from the start of the last line kept (the whole text when none is).
    void Wrap()
    {
        size_t at = 0;
        if (!lines.empty()) {
            at = lines.back().start;
            lines.pop_back();
        }
        const char* begin = shown.data();
        const char* end = begin + shown.size();
        const float scale = wrapSize / wrapFont->FontSize;
        const char* s = begin + at;
        while (s < end) {
            const char* newline = static_cast<const char*>(std::memchr(s, '\n', size_t(end - s)));
            const char* paragraphEnd = newline ? newline : end;
            if (s == paragraphEnd)
                lines.push_back({ size_t(s - begin), size_t(s - begin) });
            while (s < paragraphEnd) {
                const char* eol = wrapFont->CalcWordWrapPositionA(scale, s, paragraphEnd, wrapWidth);
                if (eol <= s)
                    eol = s + 1; // a glyph wider than the pane
                while (eol < paragraphEnd && (static_cast<unsigned char>(*eol) & 0xC0) == 0x80)
                    ++eol; // whole characters only
                lines.push_back({ size_t(s - begin), size_t(eol - begin) });
                s = eol;
                while (s < paragraphEnd && (*s == ' ' || *s == '\t'))
                    ++s;
            }
            if (!newline)
                break;
            s = newline + 1;
            if (s == end)
                lines.push_back({ shown.size(), shown.size() });
        }
    }

    std::string shownSource;        // what the shown text was made from
    std::uint64_t shownContext = 0; // and for whom
    std::string shown;
    std::vector<Line> lines;
    float wrapWidth = 0;
    ImFont* wrapFont = nullptr;
    float wrapSize = 0;
};

// The two panes of the one AI Copy window (UI thread).
TextPane originalPane;
TextPane resultPane;

}

void App::DrawAiCopyWindow()
{
    AiWriting& w = aiWriting;
    if (!w.copyOpen)
        return;
    // 1. A target gone from its open class closes the window; one of another class stays, so that
    // an answer that came after the class was left isn't lost.
    int pupil = -1;
    int section = -1;
    const bool found = FindAiTarget(pupil, section);
    if (!found && AiTargetClassOpen()) {
        w.copyOpen = false;
        return;
    }
    const bool running = w.job || w.creditsPending;

    const std::vector<ai::AiAction> all = ai::ParseAiActions(schoolRecord.details.actions);
    std::vector<const ai::AiAction*> actions;
    for (const ai::AiAction& action : all) {
        if (action.offered)
            actions.push_back(&action);
    }
    w.copyAction = actions.empty() ? 0 : std::clamp(w.copyAction, 0, int(actions.size()) - 1);

    // 2. Centred the first time, sized to the display.
    const float s = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    auto width = [&](const char* label) { return ImGui::CalcTextSize(label).x + style.FramePadding.x * 2; };
    ButtonBar bar { width("Perform action"),
        ButtonsWidth(width("Replace") + width("Add to the end") + width("Close"), 3) };
    bar.MinWindowSize(std::max(420 * s, bar.left + bar.right + style.ItemSpacing.x), 380 * s);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    if (!w.copyPlaced) {
        ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(
            ImVec2(std::min(0.95f * viewport->WorkSize.x, 720 * s), std::min(0.92f * viewport->WorkSize.y, 560 * s)),
            ImGuiCond_Always);
        w.copyPlaced = true;
    }
    bool keepOpen = true;
    const bool shown = ImGui::Begin("AI Copy###aicopy", &keepOpen, ImGuiWindowFlags_NoCollapse);
    if (!keepOpen) {
        ImGui::End();
        w.copyOpen = false;
        return;
    }
    if (!shown) {
        ImGui::End();
        return;
    }
    // The banner.
    DrawBanner("ai", "AI Copy");

    // 4. What the text is.
    std::string label;
    if (found) {
        const Pupil& record = openClass.pupils[size_t(pupil)];
        label = (record.knownAs.empty() ? record.forename : record.knownAs) + ", "
            + PupilLayout(openClass, pupil).sections[size_t(section)].title + (w.selection ? " (the selection)" : "");
    } else {
        label = w.target.forename + " " + w.target.surname + ", " + w.target.title + " (in " + w.className + ")";
    }

    // 5-6. The action.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Rewrite it");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool listing = ImGui::BeginCombo("##aiaction", actions.empty() ? "" : actions[size_t(w.copyAction)]->text.c_str());
    uimap::AddLastItem("Action");
    if (listing) {
        for (size_t i = 0; i < actions.size(); ++i) {
            if (ImGui::Selectable(actions[i]->text.c_str(), int(i) == w.copyAction))
                w.copyAction = int(i);
        }
        ImGui::EndCombo();
    }

    // 7. The two panes.
    const float foot = bar.Height(1); // the status line above the buttons
    const float lines = ImGui::GetTextLineHeightWithSpacing() * 2;
    const float paneHeight = std::max(60 * s, (ImGui::GetContentRegionAvail().y - foot - lines) / 2);
    const MarkupContext context = found ? MarkupContextFor(pupil, section) : MarkupContext {};
    auto readable = [&](const std::string& text) { return found ? markup::ExpandText(text, context) : text; };
    // Whose text it reads as: the class, the pupil and the section.
    const std::uint64_t reader = (std::uint64_t(std::uint32_t(w.target.pupilId)) << 32)
        ^ (std::uint64_t(std::uint32_t(w.classId)) << 16) ^ std::uint64_t(std::uint32_t(w.target.subject))
        ^ (found ? 0 : 0x8000000000000000ull);
    ImGui::TextDisabled("Original: %s", label.c_str());
    ImGui::BeginChild("##aiorig", ImVec2(0, paneHeight), true);
    originalPane.Draw(w.sentText, reader, readable);
    ImGui::EndChild();
    ImGui::TextDisabled("Result%s", w.label.empty() ? "" : (": " + w.label).c_str());
    ImGui::BeginChild("##airesult", ImVec2(0, paneHeight), true);
    if (w.job) {
        // The lock is held only to copy the text so far.
        const std::string live = w.job->LiveText();
        if (live.empty())
            ImGui::TextUnformatted("...");
        else
            resultPane.Draw(live, reader + 1, [&](const std::string& text) {
                return settings.mcp_show_names ? text : ai::RestorePupilNames(w.namesPupils, text);
            });
    } else if (w.creditsPending) {
        ImGui::TextUnformatted("...");
    } else if (!w.result.empty()) {
        resultPane.Draw(w.result, reader, readable);
    }
    ImGui::EndChild();

    // 8. The status line.
    if (w.status.starts_with("Done") || w.status.starts_with("Asking")) {
        ImGui::TextWrapped("%s", w.status.c_str());
    } else if (!w.status.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
        ImGui::TextWrapped("%s", w.status.c_str());
        ImGui::PopStyleColor();
    } else if (const std::string estimate = CreditEstimate(ai::CommentCount(w.sentText)); !estimate.empty()) {
        ImGui::TextDisabled("School credits: %s each time. Nothing changes until "
                            "you choose Replace or Add to the end.",
            estimate.c_str());
    } else {
        ImGui::TextDisabled("Nothing changes until you choose Replace or Add to "
                            "the end; Undo puts it back.");
    }

    // 9. The buttons.
    if (running) {
        if (ImGui::Button("Stop"))
            StopAiWriting();
    } else {
        ImGui::BeginDisabled(actions.empty() || !CanStartAiWriting(nullptr, 1));
        if (ImGui::Button("Perform action"))
            AiRewrite(actions[size_t(w.copyAction)]->text, false);
        ImGui::EndDisabled();
    }
    bar.AlignRight();
    ImGui::BeginDisabled(running || w.result.empty() || w.kind == 2 || !found);
    if (ImGui::Button("Replace"))
        ApplyAiResult(true);
    ui::HoverTip(
        w.selection ? "Put the result in place of the selection." : "Put the result in place of the section's text.");
    ImGui::SameLine();
    if (ImGui::Button("Add to the end"))
        ApplyAiResult(false);
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Close"))
        w.copyOpen = false;
    ImGui::End();
}

} // namespace qm
