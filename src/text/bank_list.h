#pragma once
// The school's bank list: which statement banks its teachers are offered. It is a short text
// kept with the school's details, one bank name a line, optionally followed by "|" and a
// further text (the banks it combines); a name beginning with "!" takes that bank away even
// when a subject names it as its bank. Names compare without regard to ASCII case. Pure
// logic: no ImGui, no qm::App.

#include "school/school_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// One bank offered to teachers.
struct BankListEntry {
    std::string name;     // the bank's name as written
    std::string combines; // the text after "|"; empty when none
    std::int32_t kind = 0; // 0 listed alone, 1 listed with a further text, 2 a subject's bank
};

/// The administrator's window that edits the school's bank list.
struct BanksWindowState {
    bool open = false;
    bool saving = false;       // a save is on its way
    bool placed = false;       // placed and sized since it was opened
    std::string text;          // the working text: the bank list being edited
    std::string message;       // "Saved." or why it wasn't
    int chosenOffered = -1;    // the chosen entry of the offered list; -1 for none
    int chosenAvailable = -1;  // the chosen name of the list not offered; -1 for none
};

/// The banks offered to teachers: the listed ones and those the subjects name, less the
/// hidden ones, sorted by name (CompareNoCase).
[[nodiscard]] std::vector<BankListEntry> ParseBankList(std::string_view text, const std::vector<legacy::Subject>& subjects);

/// True when the entry's name, lower-cased, equals `lowerName` or "!" followed by it.
[[nodiscard]] bool BankListMatches(std::string_view lowerName, const BankListEntry& entry);

/// True when `a` sorts before `b` once both are lower-cased byte by byte.
[[nodiscard]] bool CompareNoCase(std::string_view a, std::string_view b);

/// The list with the bank `name` offered: its "!" line gone, and a line of its own when none
/// names it. Every line of the result ends with a CR.
[[nodiscard]] std::string BankListOffer(std::string_view text, std::string_view name);

/// The list with the entry's bank taken away: its lines gone and, for a subject's bank, a "!"
/// line that hides it. Every line of the result ends with a CR.
[[nodiscard]] std::string BankListTakeAway(std::string_view text, const BankListEntry& entry);

/// A bank name as it may stand in a line of the list: line breaks and other control characters
/// dropped, and white space trimmed. The administrator's window offers names in this form.
[[nodiscard]] std::string BankListName(std::string_view name);

}
