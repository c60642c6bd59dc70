#pragma once
// Statement banks: the bank file format (tabs of levels of headings and statements, one line
// each), how its bytes are decoded, how a bank's subject and kind follow from its file name,
// and the list of banks read from the downloaded and the teacher's own bank folders. Pure
// logic and files: no ImGui, no qm::App.

#include "platform/desktop_open.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm::banks {

/// One line of a level: a heading (shown, not clickable) or a statement (a click adds it).
struct Item {
    bool heading = false;
    std::string text;
};

/// A level of a tab; an empty name is shown as "General".
struct Level {
    std::string name;
    std::string tooltip; // shown when the pointer rests on the name; may be empty
    std::vector<Item> items;
};

/// A tab of a bank; an empty name is shown as "Statements".
struct Tab {
    std::string name;
    bool general = false; // the line letter was "t", not "T"
    std::vector<Level> levels;
};

/// One statement bank.
struct Bank {
    std::string name;    // the file name without its extension, or the sample bank's name
    std::string subject; // worked out from the name (NameBank)
    int kind = 0;        // 0 years (the plain bank), 1 levels, 2 full
    std::vector<Tab> tabs;
};

/// The largest bank file read; a larger one is not a bank. The web service's manifest allows
/// no larger download.
inline constexpr std::uintmax_t kMaxBankFileBytes = 16u * 1024u * 1024u;

/// The text of a bank file as UTF-8, decided by its first bytes: a UTF-8 byte order mark, a
/// UTF-16 little-endian one, bytes that all have the shape of UTF-8, else Windows-1252. A
/// UTF-16 big-endian text is refused: `ok` false and an empty text.
[[nodiscard]] std::string DecodeText(std::string_view bytes, bool& ok);

/// Fills the bank's tabs (emptied first) from a bank text; its name, subject and kind stay.
/// False, with no tabs, only for a UTF-16 big-endian text.
bool ParseBank(std::string_view bytes, Bank& bank);

/// Sets the bank's name, subject and kind from its file name without the extension:
/// "Science _Levels-" is the levels bank of "Science", "FP Communication" the subject
/// "Foundation - Communication".
void NameBank(std::string_view fileName, Bank& bank);

/// The last level of the last tab, made (with an empty name) when there is none.
Level& CurrentLevel(Bank& bank);

}

namespace qm {

/// The statement banks on this computer.
struct BankFiles {
    std::vector<banks::Bank> banks; // sorted by subject after every load
    int ownBankCount = 0;           // bank files read from the teacher's own folder
    bool demoBanksInUse = false;    // no bank file anywhere: the sample banks stand in
};

/// Reads the bank files of one folder (not its sub-folders) into the list. An own bank
/// replaces every bank already listed with the same subject and kind.
void LoadBankFolder(BankFiles& files, const std::filesystem::path& folder, bool own);

/// Rebuilds the list from the two folders given: the downloaded banks, then the teacher's own;
/// the demonstration's sample banks when neither holds one.
void LoadBankFiles(BankFiles& files, const std::filesystem::path& downloaded, const std::filesystem::path& own);

/// The same from "banks" in the Local folder and "banks" in the Settings folder.
void LoadBankFiles(BankFiles& files);

/// Makes the teacher's own banks folder ("banks" in the Settings folder) when it is missing
/// and hands it to the desktop's file manager (xdg-open, its path as the one argument).
std::shared_ptr<platform::DesktopOpening> OpenOwnBanksFolder();

}

namespace qm {

class App;

namespace banks {

/// Once a frame: takes the result of a finished check of the web service's banks, keeps the
/// day of a complete check and reloads the banks when files came or the teacher asked
/// (statement_banks_app.cpp, with the program object).
void FinishDownload(App& app);

}

}
