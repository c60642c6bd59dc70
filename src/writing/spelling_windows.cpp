// The spelling windows: the SpellMenu popup of a right-clicked word (word alternatives or
// spelling suggestions, and "Add ... to your words"), and the Spellchecker window, which
// walks the unknown words of a section, a pupil or every listed pupil one at a time.
//
//   right-click in the editor  PrepareSuggestions     keeps the word and its place, asks for
//                                                      the popup
//   every frame                DrawSpellMenu          ReplaceSpellWord / AddOwnWord
//   every frame                DrawSpellchecker       Check -> FindNextMistake(true)
//                                                      Change, Skip, Add -> FindNextMistake(false)
//
// Suggestions are worked out once per right-click or word found, never per frame.

#include "app/open_class_internal.h"

#include "app/host.h"
#include "app/imgui_compat.h"
#include "page/open_class_layout.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace qm {

namespace {

// Finds words the dictionary doesn't know and replaces them in the report's texts, either from a
// popup on one word or by a search through many. The popup keeps its own copy of the word and its
// place, and compares them with the text again before replacing. The search keeps no place: it
// selects the word it found through edit.anchor and edit.caret, and both Change and the next
// search read that selection back. Either way the new text goes through SetSectionText after
// FlushTyping. Clicks are noted while a window is drawn and carried out afterwards, since they can
// change the lists being drawn.
float Scale(const App& app)
{
    return app.host ? app.host->DpiScale() : 1.0f;
}

void SetChangeTo(SpellcheckerState& state, const std::string& text)
{
    // The buffer has a fixed size that ImGui edits in place, so longer text is cut to leave one
    // byte for the closing zero.
    const size_t length = std::min(text.size(), state.changeTo.size() - 1);
    std::memcpy(state.changeTo.data(), text.data(), length);
    state.changeTo[length] = '\0';
}

std::string Quoted(const std::string& word)
{
    return "\"" + word + "\"";
}

}

// [SECTION] SpellMenu

bool App::PrepareSuggestions(std::string_view text, size_t start, size_t end)
{
    // Start is pulled into the text first and end then held between start and the text's size, so
    // substr can't throw. For a text of 10 bytes, 12 and 5 both become 10, which gives an empty
    // word and false.
    start = std::min(start, text.size());
    end = std::min(std::max(end, start), text.size());
    const std::string word(text.substr(start, end - start));
    if (word.empty())
        return false;
    // The word is kept along with its place so that ReplaceSpellWord can tell later whether the
    // text there is still the same.
    spellMenu.word = word;
    spellMenu.start = start;
    spellMenu.end = end;
    spellMenu.suggestions.clear();
    spellMenu.alternatives = false;
    // Alternatives come before spelling: a word with a group gets that group's other members and
    // isn't looked up in the dictionary at all. A group with no other member still opens the
    // popup, with just its heading and the fixed items.
    if (settings.quick_replace) {
        if (const std::vector<std::string>* group = alternatives.Find(word)) {
            for (const std::string& other : *group) {
                if (other != word)
                    spellMenu.suggestions.push_back(other);
            }
            spellMenu.alternatives = true;
            spellMenu.openRequest = true;
            return true;
        }
    }
    // With no dictionary loaded there is nothing to judge a word by, so it isn't called unknown
    // and no popup is asked for here.
    if (!dictionary.empty() && !spell::IsKnownWord(word, dictionary, &ownWords)) {
        spellMenu.suggestions = spell::Suggest(word, dictionary, &ownWords, 8);
        spellMenu.openRequest = true;
        return true;
    }
    return false;
}

void App::ReplaceSpellWord(const std::string& replacement)
{
    // Done before the section's text is read, so the comparison and the replacement both work on
    // the text as it stands after the flush.
    FlushTyping();
    spellMenu.openRequest = false;
    Section* record = internal::SectionAt(*this, currentPupil, currentSection);
    if (!record)
        return;
    // The word may have changed since the right-click: then nothing is replaced.
    const std::string& text = record->text;
    // The bounds are tested before the comparison, because compare throws when its start lies past
    // the end of the text, and a start after the end would make the length wrap round.
    if (spellMenu.end > text.size() || spellMenu.start > spellMenu.end
        || text.compare(spellMenu.start, spellMenu.end - spellMenu.start, spellMenu.word) != 0)
        return;
    // Worked out on a copy: the record itself is changed through SetSectionText, and when that
    // refuses, text and caret stay as they were.
    std::string changed = text;
    changed.replace(spellMenu.start, spellMenu.end - spellMenu.start, replacement);
    if (!SetSectionText(currentPupil, currentSection, changed, "Spelling"))
        return;
    // The caret goes behind the new word with nothing selected: a word at 10 replaced by one of 5
    // bytes leaves caret and anchor at 15.
    edit.caret = spellMenu.start + replacement.size();
    edit.anchor = edit.caret;
}

void App::DrawSpellMenu()
{
    // The request is used up in one frame; left standing, it would open the popup again after each
    // close. OpenPopup is called here, beside BeginPopup, because ImGui matches the two by name
    // within the same window.
    if (spellMenu.openRequest) {
        ImGui::OpenPopup("SpellMenu");
        spellMenu.openRequest = false;
    }
    if (!ImGui::BeginPopup("SpellMenu"))
        return;
    // Editing may have ended or the section gone while the popup was open, and then there is no
    // text for a choice to act on. EndPopup is still due, because BeginPopup returned true.
    if (!edit.editing || !HasSection(currentPupil, currentSection)) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    // The choice is applied after the items are drawn, so the list isn't changed under them.
    std::string replacement;
    bool replace = false;
    bool addWord = false;
    const ImVec4 disabled = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
    if (spellMenu.alternatives) {
        // The word goes in through "%s" so that a percent sign in it isn't read as a format.
        ImGui::TextColored(disabled, "%s", ("Instead of " + Quoted(spellMenu.word) + ":").c_str());
    } else if (spellMenu.suggestions.empty()) {
        ImGui::TextColored(disabled, "%s", ("No suggestions for " + Quoted(spellMenu.word)).c_str());
    }
    for (size_t i = 0; i < spellMenu.suggestions.size(); ++i) {
        // The index makes the id, so two items with the same text would still be told apart.
        ImGui::PushID(int(i));
        if (ImGui::MenuItem(spellMenu.suggestions[i].c_str())) {
            replacement = spellMenu.suggestions[i];
            replace = true;
        }
        ImGui::PopID();
    }
    // A word shown with alternatives wasn't checked against the dictionary, so adding it to the
    // teacher's words isn't offered.
    if (!spellMenu.alternatives) {
        ImGui::Separator();
        if (ImGui::MenuItem(("Add " + Quoted(spellMenu.word) + " to your words").c_str()))
            addWord = true;
    }
    ImGui::Separator();
    DrawEditMenu();
    if (replace || addWord)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    if (replace)
        ReplaceSpellWord(replacement);
    if (addWord)
        AddOwnWord(spellMenu.word);
}

// [SECTION] The Spellchecker's search

bool App::FindNextMistake(bool fromStart)
{
    // True means a word was found and selected; false covers both an end to the search and a
    // search that couldn't begin. The early returns leave the window's last word in place, while a
    // search that ran to its end clears it.
    if (dictionary.empty())
        return false;
    const std::vector<int> order = PupilOrder();
    // The current pupil must be in the listed order whatever the scope, as the search sets out
    // from there.
    const auto current = std::find(order.begin(), order.end(), currentPupil);
    if (current == order.end())
        return false;

    // "All listed pupils" goes round the list from the current pupil.
    std::vector<int> pupils;
    if (spellchecker.scope == 2) {
        // With 3, 5, 8, 9 listed and 8 current, the order becomes 8, 9, 3, 5. A find in another
        // pupil makes that one current, so the next call goes round from there.
        pupils.assign(current, order.end());
        pupils.insert(pupils.end(), order.begin(), current);
    } else {
        pupils.push_back(currentPupil);
    }

    for (size_t searched = 0; searched < pupils.size(); ++searched) {
        const int pupil = pupils[searched];
        const bool firstPupil = searched == 0;
        const int sectionCount = int(PupilLayout(openClass, pupil).sections.size());
        int first = 0;
        int last = sectionCount - 1;
        // One section for the narrowest scope. Otherwise a fresh check takes the sections from the
        // first, and going on starts at the current section for the first pupil and at 0 for those
        // after.
        if (spellchecker.scope == 0) {
            first = currentSection;
            last = currentSection;
        } else if (firstPupil && !fromStart) {
            first = currentSection;
        }
        // Both ends are guarded because currentSection may be negative or lie past this pupil's
        // layout; the loop then skips the places that don't exist.
        for (int section = std::max(first, 0); section <= last && section < sectionCount; ++section) {
            if (SectionIsGrid(openClass, pupil, section))
                continue;
            const Section* record = internal::SectionAt(*this, pupil, section);
            if (!record)
                continue;
            // Going on from the word just dealt with: only what follows the selection counts.
            size_t from = 0;
            // The larger of caret and anchor is the selection's end whichever way it was made. A
            // word selected from 10 to 15 sends the search on from 15; if Change put 7 bytes
            // there, both are 17. When the section isn't being edited there is no such place and
            // it is searched from its beginning.
            if (firstPupil && section == currentSection && !fromStart && edit.editing
                && edit.editedSection == section)
                from = std::max(edit.caret, edit.anchor);
            const std::string text = record->text;
            for (const auto& [start, end] : spell::FindUnknownWords(text, dictionary, &ownWords)) {
                if (start < from)
                    continue;
                const std::string word = text.substr(start, end - start);
                // Skipped words are remembered by their text and not by their place, so one Skip
                // passes over the same word in other sections and pupils too.
                if (spellchecker.skipped.count(word) != 0)
                    continue;
                // The pupil is changed first, because the edit that follows is for a section of
                // the current pupil.
                if (pupil != currentPupil)
                    SelectPupil(pupil);
                BeginSectionEdit(section, end);
                // The word is selected only if editing really began in this section. If it didn't,
                // the word is still shown, with Change switched off while nothing is being edited.
                if (edit.editing && edit.editedSection == section) {
                    edit.anchor = start;
                    edit.caret = end;
                }
                // The word's line is brought into view on the page.
                reportView.scrollToSection = section;
                spellchecker.word = word;
                spellchecker.suggestions = spell::Suggest(word, dictionary, &ownWords, 10);
                spellchecker.chosen = spellchecker.suggestions.empty() ? -1 : 0;
                // Without suggestions the word itself goes into the box, ready to be corrected by
                // hand.
                SetChangeTo(spellchecker, spellchecker.suggestions.empty() ? word : spellchecker.suggestions[0]);
                return true;
            }
        }
    }
    // An empty word is what makes the window show its "Press Check" text again. The scope and the
    // skipped words are kept.
    spellchecker.word.clear();
    spellchecker.suggestions.clear();
    spellchecker.chosen = -1;
    return false;
}

// [SECTION] The Spellchecker window

void App::DrawSpellchecker()
{
    if (!spellcheckerOpen)
        return;
    const float s = Scale(*this);
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();

    // The bottom row's least width: the scope list, Check, the word count and Close.
    const float rowWidth = 180 * s + 90 * s + ImGui::CalcTextSize("000000 words").x + 90 * s
        + 3 * style.ItemSpacing.x;
    const float leastWidth = rowWidth + 2 * style.WindowPadding.x + style.ScrollbarSize;
    ImGui::SetNextWindowSize(ImVec2(600 * s, 400 * s), ImGuiCond_FirstUseEver);
    // The pivot (1, 1) places the window by its lower right corner, 20 and 60 in from the work
    // area's corner. It applies on first use; after that ImGui's remembered place counts.
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x - 20,
                                viewport->WorkPos.y + viewport->WorkSize.y - 60),
        ImGuiCond_FirstUseEver, ImVec2(1, 1));
    ImGui::SetNextWindowSizeConstraints(ImVec2(leastWidth, 300 * s), ImVec2(FLT_MAX, FLT_MAX));
    if (!ImGui::Begin("Spellchecker###Spellchecker", &spellcheckerOpen, ImGuiWindowFlags_NoCollapse)) {
        ImGui::End();
        return;
    }

    // No dictionary yet: the notice and the download.
    if (dictionary.empty()) {
        ImGui::TextWrapped("There's no dictionary yet: it's downloaded from the website (like the statement banks).");
        // The files done of those to come, once the website's list has been read; the
        // check's message, either way, goes to the status bar when it ends.
        const int total = dictionaryUpdater.total;
        if (dictionaryUpdater.busy && total > 0)
            ImGui::TextDisabled("Downloading... %d of %d", int(dictionaryUpdater.done), total);
        else if (dictionaryUpdater.busy)
            ImGui::TextDisabled("Downloading...");
        else if (ImGui::Button("Download now"))
            CheckDictionaries(true);
        ImGui::End();
        return;
    }

    // One value is enough, since a click lands on one button. It is carried out after End, when
    // the suggestions and ownWords are no longer being drawn from.
    enum class Action { None, Check, Change, Skip, Add, Delete };
    Action action = Action::None;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // When the row doesn't fit, Close moves to a second line, and the height kept free below the
    // two columns grows by a row to match.
    const bool twoLines = avail.x < rowWidth;
    const float bottomHeight = (twoLines ? 2 : 1) * ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y + 1;
    const float areaHeight = std::max(avail.y - bottomHeight, ImGui::GetFrameHeight());

    // Left: the word found, what to change it to, and the suggestions.
    ImGui::BeginChild("##check", ImVec2(std::max(avail.x - 190 * s, 1.0f), areaHeight));
    if (!spellchecker.word.empty()) {
        ImGui::TextUnformatted("Not in the dictionary:");
        if (uiFonts.bold)
            ImGui::PushFont(uiFonts.bold);
        ImGui::TextUnformatted(spellchecker.word.c_str());
        if (uiFonts.bold)
            ImGui::PopFont();
        ImGui::TextUnformatted("Change to:");
        ImGui::SetNextItemWidth(-FLT_MIN);
        // Change uses what stands in this box, so a suggestion can be picked and then altered; the
        // list's highlight doesn't follow the typing.
        ImGui::InputText("##change", spellchecker.changeTo.data(), spellchecker.changeTo.size());
        ImGui::TextUnformatted("Suggestions:");
        if (ImGui::BeginListBox("##suggest", ImVec2(-FLT_MIN, 150 * s))) {
            for (int i = 0; i < int(spellchecker.suggestions.size()); ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(spellchecker.suggestions[size_t(i)].c_str(), spellchecker.chosen == i)) {
                    spellchecker.chosen = i;
                    SetChangeTo(spellchecker, spellchecker.suggestions[size_t(i)]);
                }
                ImGui::PopID();
            }
            ImGui::EndListBox();
        }
        // A third of the width each; when that would cut "Add to my words", each takes its
        // label's width and an equal share of what is left.
        const char* const labels[3] = { "Change", "Skip", "Add to my words" };
        float widths[3];
        float labelsWidth = 0;
        for (int i = 0; i < 3; ++i) {
            widths[i] = ImGui::CalcTextSize(labels[i]).x + 2 * style.FramePadding.x;
            labelsWidth += widths[i];
        }
        const float spare = ImGui::GetContentRegionAvail().x - 2 * style.ItemSpacing.x;
        // The third label is the longest, so testing it is enough. With 300 to share and labels
        // needing 50, 40 and 110, a third is too little; the 100 left over is split, giving about
        // 83, 73 and 143. If even the labels don't fit, the share is 0 and they keep their own
        // widths.
        const bool thirds = spare / 3 >= widths[2];
        for (int i = 0; i < 3; ++i)
            widths[i] = thirds ? spare / 3 : widths[i] + std::max(spare - labelsWidth, 0.0f) / 3;
        // Change needs a selection in an open edit to write over. Skip and Add work from the word
        // alone and stay available.
        ImGui::BeginDisabled(!edit.editing);
        if (ImGui::Button(labels[0], ImVec2(widths[0], 0)))
            action = Action::Change;
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button(labels[1], ImVec2(widths[1], 0)))
            action = Action::Skip;
        ImGui::SameLine();
        if (ImGui::Button(labels[2], ImVec2(widths[2], 0)))
            action = Action::Add;
        ui::SetItemTooltip("Your words are kept with your login, and used on every computer you sign in on.");
    } else {
        ImGui::TextWrapped("Press Check to look for words that aren't in the dictionary or your words. Each one is selected on the page.");
    }
    ImGui::EndChild();

    // Right: the teacher's own words.
    ImGui::SameLine();
    ImGui::BeginChild("##own", ImVec2(0, areaHeight));
    ImGui::TextUnformatted("Your words:");
    // These are views into ownWords, so it must not change until the list is drawn, which is why
    // Delete is only noted here. Sorting goes by bytes, which puts capitals before small letters.
    std::vector<std::string_view> words(ownWords.begin(), ownWords.end());
    std::sort(words.begin(), words.end());
    const float listHeight = std::max(ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing(), 1.0f);
    if (ImGui::BeginListBox("##ownwords", ImVec2(-FLT_MIN, listHeight))) {
        // With a long list only the rows in view are turned into strings and drawn.
        ImGuiListClipper clipper;
        clipper.Begin(int(words.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const std::string word(words[size_t(i)]);
                ImGui::PushID(i);
                if (ImGui::Selectable(word.c_str(), word == spellchecker.chosenOwnWord))
                    spellchecker.chosenOwnWord = word;
                ImGui::PopID();
            }
        }
        ImGui::EndListBox();
    }
    // Covers both nothing chosen and a chosen word that has since left the list.
    ImGui::BeginDisabled(ownWords.count(spellchecker.chosenOwnWord) == 0);
    if (ImGui::Button("Delete", ImVec2(-FLT_MIN, 0)))
        action = Action::Delete;
    ImGui::EndDisabled();
    ImGui::EndChild();

    // Bottom row: the scope, Check, the dictionary's size and Close.
    ImGui::Separator();
    static const char* const kScopes[] = { "This section", "This pupil", "All listed pupils" };
    ImGui::SetNextItemWidth(180 * s);
    ImGui::Combo("##scope", &spellchecker.scope, kScopes, 3);
    ImGui::SameLine();
    if (ImGui::Button("Check", ImVec2(90 * s, 0)))
        action = Action::Check;
    ImGui::SameLine();
    ImGui::TextDisabled("%d words", int(dictionary.size()));
    ui::SetItemTooltip("Words in the dictionary.");
    // Close is pushed to the right edge. Without this SameLine, in the two-line layout, it falls
    // onto the next line.
    if (!twoLines)
        ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - 90 * s, 0.0f));
    if (ImGui::Button("Close", ImVec2(90 * s, 0)))
        spellcheckerOpen = false;
    ImGui::End();

    // The buttons' work, once the window is drawn.
    switch (action) {
    case Action::None:
        return;
    case Action::Check:
        if (!FindNextMistake(true))
            ShowStatus("No spelling mistakes found.");
        return;
    case Action::Delete:
        DeleteOwnWord(spellchecker.chosenOwnWord);
        // The name is cleared so the deleted word doesn't stay chosen. Deleting doesn't move the
        // search, so this case returns without looking for the next word.
        spellchecker.chosenOwnWord.clear();
        return;
    case Action::Change:
        if (!edit.editing)
            return;
        // Flushed before the record and the selection are read, so that both are taken from the
        // same state of the text.
        FlushTyping();
        if (Section* record = internal::SectionAt(*this, currentPupil, edit.editedSection)) {
            // The range comes from the edit and not from the word found, so what is selected at
            // this moment is what gets replaced. The order is sorted out because the anchor can
            // lie after the caret.
            const size_t low = std::min(edit.caret, edit.anchor);
            const size_t high = std::max(edit.caret, edit.anchor);
            // A selection reaching past the text changes nothing, and the search still goes on
            // afterwards.
            if (high <= record->text.size()) {
                const std::string change = spellchecker.changeTo.data();
                std::string text = record->text;
                text.replace(low, high - low, change);
                if (SetSectionText(currentPupil, edit.editedSection, text, "Spelling")) {
                    // Caret and anchor meet behind the new text, and that is where
                    // FindNextMistake(false) goes on. Replacing 0 to 3 with "the" leaves both at
                    // 3, so the replacement itself isn't checked again.
                    edit.caret = low + change.size();
                    edit.anchor = edit.caret;
                }
            }
        }
        break;
    case Action::Skip:
        spellchecker.skipped.insert(spellchecker.word);
        break;
    case Action::Add:
        AddOwnWord(spellchecker.word);
        break;
    }
    // Change, Skip and Add arrive here by their breaks, and each moves on to the next word.
    if (!FindNextMistake(false))
        ShowStatus("No more spelling mistakes.");
}

}
