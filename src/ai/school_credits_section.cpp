// The school credits section of the AI assistants window, for teachers of a school on the web
// platform: the school's credit balances, whether writing uses them, and which model tier to ask
// for. Drawn inside the AI assistants window by its own drawing.

#include "app/app.h"

#include "ai/school_credits.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "tutorial/uimap.h"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace qm {

std::string App::TierLabel(const std::string& tier) const
{
    auto found = schoolCredits.costs.find(tier);
    const std::int64_t cost = found == schoolCredits.costs.end() ? 1 : found->second;
    return tier + " (" + std::to_string(cost) + " credit" + (cost == 1 ? "" : "s") + " a comment)";
}

void App::DrawSchoolCredits()
{
    // 1. Only a school on the web platform has credits.
    if (!signedInToSchool || !webPlatform)
        return;
    // 2.
    ui::SeparatorText("School credits");
    const SchoolCredits& credits = schoolCredits;

    // 3. Not known yet: on the way, or why not with another try.
    if (!credits.known) {
        if (credits.fetching) {
            ImGui::TextDisabled("Finding the school's credits...");
            return;
        }
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s", credits.error.empty() ? "Not known yet." : credits.error.c_str());
        ImGui::SameLine();
        if (ImGui::SmallButton("Try again"))
            FetchCredits();
        return;
    }
    // 4. A school that has turned AI off.
    if (credits.banned) {
        ImGui::TextWrapped("The school has turned AI off, so the platform's AI isn't available (and credits can't be "
                           "bought).");
        return;
    }

    // 5.1-5.2 What credits are, and the balances.
    ImGui::TextWrapped("The school's own AI on the new platform: rewriting, new text, AI Copy, BatchScribe and whole "
                       "reports, paid for with credits instead of an account of your own. A comment is up to five "
                       "sentences.");
    ImGui::Text("Included %lld   Purchased %lld   Gifted %lld   Your own %lld", static_cast<long long>(credits.included),
        static_cast<long long>(credits.purchased), static_cast<long long>(credits.gifted),
        static_cast<long long>(credits.personal));
    ui::HoverTip("Spent in this order: the school's included credits, then purchased and referral credits, gifted ones, "
                 "and last your own (which only you can use).");

    // 5.3 Whether writing uses them; saved at once (not in the tutorial window's copy).
    if (ImGui::Checkbox("Use the school's credits for writing", &settings.ai_use_credits))
        SaveSettings();
    ui::HoverTip("Off: your own AI account above is used instead. The assistant always uses your own account.");

    // 5.4 The tier, which doesn't matter while the teacher's own account is used instead.
    float widest = ImGui::CalcTextSize(TierLabel(settings.ai_credit_tier).c_str()).x;
    for (const std::string& tier : credits.allowedTiers)
        widest = std::max(widest, ImGui::CalcTextSize(TierLabel(tier).c_str()).x);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::BeginDisabled(!settings.ai_use_credits && !UsableAiAccounts().empty());
    ImGui::SetNextItemWidth(widest + style.FramePadding.x * 2 + ImGui::GetFrameHeight() + style.ItemInnerSpacing.x);
    const std::string shown = TierLabel(settings.ai_credit_tier);
    if (ImGui::BeginCombo("Model", shown.c_str())) {
        std::string chosen;
        for (const std::string& tier : credits.allowedTiers) {
            if (ImGui::Selectable(TierLabel(tier).c_str(), tier == settings.ai_credit_tier))
                chosen = tier;
        }
        ImGui::EndCombo();
        if (!chosen.empty()) {
            settings.ai_credit_tier = chosen;
            SaveSettings();
        }
    }
    uimap::AddLastItem("Model");
    ui::HoverTip("The models the school lets you use. Standard is good for report writing; the others cost more.");
    ImGui::EndDisabled();
}

} // namespace qm
