// The "Statement banks" pane: which bank serves the section being written (the teacher's
// choice for the subject, else the bank the school set, else the bank named as the section),
// the three tabs of the Statements pane, and the search of every bank the school allows.
//
// The search results are drawn through a list clipper: only the rows in view are expanded
// for the pupil, so ten thousand results cost no more a frame than a screenful.

#include "app/app.h"

#include "app/host.h"
#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "page/open_class_layout.h"
#include "text/bank_list.h"
#include "text/favourites.h"
#include "text/markup.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>

namespace qm {

namespace {

// The names (lower case) of the banks the school's bank list offers; `everyBank` when the
// list doesn't limit them.
struct AllowedNames {
    bool everyBank = true;
    std::vector<std::string> names;

    bool Allows(const std::string& name) const
    {
        return everyBank || std::find(names.begin(), names.end(), ToLower(name)) != names.end();
    }
};

AllowedNames AllowedBankNames(const App& app)
{
    AllowedNames allowed;
    if (!app.signedInToSchool)
        return allowed;
    const std::vector<BankListEntry> list = ParseBankList(app.schoolRecord.details.banks, app.schoolRecord.subjects);
    if (list.empty())
        return allowed;
    allowed.everyBank = false;
    for (const BankListEntry& entry : list)
        allowed.names.push_back(ToLower(entry.name));
    return allowed;
}

// The letters "a" to "z" and "A" to "Z" compared alike; every other byte as it is.
char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool ContainsNoCase(std::string_view text, std::string_view sought)
{
    if (sought.empty())
        return true;
    auto found = std::search(text.begin(), text.end(), sought.begin(), sought.end(),
        [](char a, char b) { return FoldAscii(a) == FoldAscii(b); });
    return found != text.end();
}

// A row of a list is one line: line breaks in a statement show as blanks.
std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// A button whose label is led by blanks, with an icon drawn in them.
bool LabelIconButton(const char* label, const char* icon, ImVec2 size)
{
    const bool pressed = ImGui::Button(label, size);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float side = ImGui::GetFontSize();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The label is centred in the button: the icon goes just before its first letter.
    const float textWidth = ImGui::CalcTextSize(label, nullptr, true).x;
    const float textLeft = std::max(min.x + style.FramePadding.x, min.x + (max.x - min.x - textWidth) * 0.5f);
    (void)ui::DrawIconPicture(icon, ImVec2(textLeft + 2.0f, min.y + (max.y - min.y - side) * 0.5f), side, 1.0f);
    return pressed;
}

}

std::vector<std::string> SearchStatements(const std::vector<banks::Bank>& list,
    const std::function<bool(const banks::Bank&)>& allowed, std::string_view sought)
{
    std::vector<std::string> found;
    if (sought.empty())
        return found;
    for (const banks::Bank& bank : list) {
        if (allowed && !allowed(bank))
            continue;
        for (const banks::Tab& part : bank.tabs) {
            for (const banks::Level& heading : part.levels) {
                for (const banks::Item& item : heading.items) {
                    if (!item.heading && ContainsNoCase(item.text, sought))
                        found.push_back(item.text);
                }
            }
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (found.size() > kMaxStatementResults)
        found.resize(kMaxStatementResults);
    return found;
}

std::string BankLabel(const banks::Bank& bank)
{
    switch (bank.kind) {
    case 1:
        return bank.subject + " (Levels)";
    case 2:
        return bank.subject + " (Full)";
    default:
        return bank.subject;
    }
}

std::string App::BankKeyOfSection(int section) const
{
    const OpenLayout& layout = PupilLayout(openClass, currentPupil);
    if (section < 0 || size_t(section) >= layout.sections.size())
        return std::string();
    const SectionSpec& spec = layout.sections[size_t(section)];
    if (spec.subject != 0)
        return std::to_string(spec.subject);
    return "t:" + spec.title;
}

bool App::IsBankAllowed(const std::string& name) const
{
    return AllowedBankNames(*this).Allows(name);
}

const banks::Bank* App::BankForSection(int section) const
{
    const OpenLayout& layout = PupilLayout(openClass, currentPupil);
    if (section < 0 || size_t(section) >= layout.sections.size())
        return nullptr;
    const SectionSpec& spec = layout.sections[size_t(section)];
    const AllowedNames allowed = AllowedBankNames(*this);
    const std::vector<banks::Bank>& loaded = bankFiles.banks;

    // The teacher's choice for the subject, while that bank is loaded and allowed.
    auto choice = settings.subject_bank.find(BankKeyOfSection(section));
    if (choice != settings.subject_bank.end()) {
        const std::string& kept = choice->second;
        const size_t bar = kept.find('|');
        const std::string name = kept.substr(0, bar);
        int level = -1;
        if (bar != std::string::npos) {
            level = 0;
            const char* digits = kept.data() + bar + 1;
            (void)std::from_chars(digits, kept.data() + kept.size(), level);
        }
        for (const banks::Bank& bank : loaded) {
            if (bank.subject == name && (level == -1 || bank.kind == level) && allowed.Allows(bank.subject))
                return &bank;
        }
    }

    // The bank the school set for the subject, else the bank named as the section.
    const std::string& name = spec.bank.empty() ? spec.title : spec.bank;
    if (!allowed.Allows(name))
        return nullptr;
    const banks::Bank* first = nullptr;
    for (const banks::Bank& bank : loaded) {
        if (bank.subject != name)
            continue;
        if (bank.kind == settings.bank_type)
            return &bank;
        if (!first)
            first = &bank;
    }
    return first;
}

void App::SearchBanks()
{
    StatementPanesState& panes = statementPanes;
    panes.lastSearch = panes.search;
    const AllowedNames allowed = AllowedBankNames(*this);
    panes.results = SearchStatements(bankFiles.banks,
        [&](const banks::Bank& bank) { return allowed.Allows(bank.subject); }, panes.lastSearch);
}

void App::DrawBanksPane()
{
    if (!dockLayer.BeginPanel("Statement banks###Banks")) {
        dockLayer.EndPanel();
        return;
    }
    StatementPanesState& panes = statementPanes;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float unit = host ? host->DpiScale() : 1.0f;
    const int section = currentSection;
    const banks::Bank* chosen = BankForSection(section);
    const std::string key = BankKeyOfSection(section);

    // 1. The bank chooser, with room for the AI button when the teacher may use it.
    const bool aiButton = AiLevelAllows(3);
    const float aiSize = ImGui::GetFrameHeight();
    ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - (aiButton ? aiSize + style.ItemSpacing.x : 0.0f)));
    const std::string preview = chosen ? chosen->subject : std::string("(no bank for this section)");
    if (ImGui::BeginCombo("##bank", preview.c_str())) {
        const bool ownBank = settings.subject_bank.find(key) == settings.subject_bank.end();
        if (ImGui::MenuItem("The subject's own bank", nullptr, ownBank) && !ownBank) {
            settings.subject_bank.erase(key);
            SaveSettings();
        }
        ui::HoverTip("The bank the school set for this subject. Choosing another bank below uses it for this "
                     "subject from now on.");
        ImGui::Separator();
        const AllowedNames allowed = AllowedBankNames(*this);
        for (size_t i = 0; i < bankFiles.banks.size(); ++i) {
            const banks::Bank& bank = bankFiles.banks[i];
            if (!allowed.Allows(bank.subject))
                continue;
            ImGui::PushID(int(i));
            if (ImGui::MenuItem(BankLabel(bank).c_str(), nullptr, &bank == chosen) && !key.empty()) {
                settings.subject_bank[key] = bank.subject + "|" + std::to_string(bank.kind);
                SaveSettings();
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // 2. The AI button and its quick requests.
    if (aiButton) {
        ImGui::SameLine();
        DrawAiPupilMenu("banksai", aiSize, { "statement.", "favourite.", "section." },
            { { "Suggest statements for this section",
                  "Suggest three statements from the statement bank that would suit the selected section for this pupil, "
                  "given what is already written. Ask before adding any." },
                { "Add the best statement to this section",
                    "Choose the statement from the bank that best suits the selected pupil's selected section, given what "
                    "is already written, and add it." },
                { "Save this section's text as a favourite", "Add the selected section's text to my favourites, as a paragraph." } },
            false);
    }

    // 3. The three tabs of the Statements pane.
    const float third = std::max(1.0f, (ImGui::GetContentRegionAvail().x - 2.0f * style.ItemSpacing.x) / 3.0f);
    const char* labels[] = { "     Favourites", "Curriculum", "General" };
    for (int tab = 0; tab < 3; ++tab) {
        if (tab > 0)
            ImGui::SameLine();
        const bool active = panes.tab == tab;
        if (active)
            ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_ButtonActive]);
        const bool clicked = tab == 0 ? LabelIconButton(labels[tab], "favourite1", ImVec2(third, 0))
                                      : ImGui::Button(labels[tab], ImVec2(third, 0));
        if (active)
            ImGui::PopStyleColor();
        if (clicked) {
            panes.tab = tab;
            panes.part = 0;
            panes.selectPart = true;
        }
    }

    // 4. The search field and its button.
    const float searchWidth = 86.0f * unit;
    ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - searchWidth - style.ItemSpacing.x));
    bool search = ImGui::InputText("##search", panes.search, sizeof panes.search, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    search |= LabelIconButton("     Search", "search", ImVec2(searchWidth, 0));
    if (search)
        SearchBanks();

    // 5. The results, or what the tab offers without a search.
    if (ImGui::BeginChild("##results", ImVec2(0, 0), true)) {
        if (!panes.lastSearch.empty()) {
            if (panes.results.empty())
                ImGui::TextWrapped("Nothing found for \"%s\".", panes.lastSearch.c_str());
            const MarkupContext context = MarkupContextFor(currentPupil, section);
            std::string add;
            ImGuiListClipper clipper;
            clipper.Begin(int(panes.results.size()));
            while (clipper.Step()) {
                for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                    const std::string& source = panes.results[size_t(row)];
                    const std::string shown = OneLine(markup::ExpandText(source, context));
                    ImGui::PushID(row);
                    if (ImGui::Selectable(shown.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick)
                        && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                        add = source;
                    DrawStatementMenu(source, nullptr);
                    ImGui::PopID();
                }
            }
            // Added after the list, so the section isn't changed while the list is drawn.
            if (!add.empty())
                (void)AddStatement(add);
        } else if (panes.tab == 0) {
            ImGui::TextWrapped("Your favourites for this subject are under Statements. Right-click any statement to "
                               "add it. (Signed in to a school, they're kept with your account on the server.)");
        } else {
            DrawBanksSettings();
        }
    }
    ImGui::EndChild();
    dockLayer.EndPanel();
}

}
