/*
 * Turns statement bank text files into tabs, levels and items. DecodeText brings a file's bytes to
 * UTF-8, ParseBank builds the tree line by line, and NameBank derives the subject and kind from
 * the file name. LoadBankFiles refills the list from the downloaded folder and then the teacher's
 * own. That order matters, because an own bank replaces a listed one of the same subject and kind.
 * Sample banks step in only when both folders gave none, and the list ends up sorted by subject.
 */
#include "text/statement_banks.h"

#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/folders.h"
#include "school/demo_school.h"

#include <algorithm>

namespace qm::banks {

namespace {

// Windows-1252's characters for 0x80 to 0x9F; 0 marks the five bytes it leaves unassigned.
constexpr uint32_t kWindows1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E,
    0x0178,
};

// Written in place of a surrogate that has no partner.
constexpr uint32_t kReplacement = 0xFFFD;

// Whether every byte sequence has the shape of UTF-8: a lead byte 0xxxxxxx, 110xxxxx,
// 1110xxxx or 11110xxx followed by as many bytes 10xxxxxx as it announces, none cut short.
bool HasUtf8Shape(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = (unsigned char)bytes[i];
        size_t follow = 0;
        if (lead < 0x80)
            follow = 0;
        else if ((lead & 0xE0) == 0xC0)
            follow = 1;
        else if ((lead & 0xF0) == 0xE0)
            follow = 2;
        else if ((lead & 0xF8) == 0xF0)
            follow = 3;
        else
            return false;
        // i is below the size here, so the subtraction can't wrap, and the loop below stays inside
        // the bytes.
        if (follow > bytes.size() - i - 1)
            return false;
        for (size_t k = 1; k <= follow; ++k) {
            if (((unsigned char)bytes[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += follow + 1;
    }
    return true;
}

// Expects the two-byte mark still at the front: unit k is read from bytes 2 + 2k and 3 + 2k, low
// byte first. Fewer than four bytes hold no whole unit and give an empty text.
std::string FromUtf16Le(std::string_view bytes)
{
    std::string text;
    if (bytes.size() < 4)
        return text;
    const size_t units = (bytes.size() - 2) / 2; // a last odd byte is ignored
    auto unit = [&](size_t k) {
        return uint32_t((unsigned char)bytes[2 + 2 * k]) | uint32_t((unsigned char)bytes[3 + 2 * k]) << 8;
    };
    text.reserve(units * 2);
    for (size_t k = 0; k < units; ++k) {
        const uint32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate joins the low surrogate after it; alone, it is no character.
            if (k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
                // D83D DE00, for example, gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                AppendUtf8(text, 0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
                // Steps over the low surrogate too; otherwise the next round would add a
                // replacement character for it.
                ++k;
            } else {
                AppendUtf8(text, kReplacement);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(text, kReplacement);
        } else {
            AppendUtf8(text, u);
        }
    }
    return text;
}

// Bytes from 0xA0 up equal their code points, so only 0x80 to 0x9F need the table: 0x92 reads
// entry 18, U+2019. An unassigned byte becomes a question mark.
std::string FromWindows1252(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) {
        const auto byte = (unsigned char)c;
        if (byte < 0x80)
            text += c;
        else if (byte < 0xA0)
            kWindows1252[byte - 0x80] ? AppendUtf8(text, kWindows1252[byte - 0x80]) : void(text += '?');
        else
            AppendUtf8(text, byte);
    }
    return text;
}

std::string TrimBlanks(std::string_view text)
{
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::string();
    return std::string(text.substr(start, text.find_last_not_of(' ') - start + 1));
}

bool StartsNoCase(std::string_view text, std::string_view start)
{
    return text.size() >= start.size() && EqualsIgnoringCase(text.substr(0, start.size()), start);
}

}

// The order of the tests decides the result. Marks come first, as FF FE doesn't have the shape of
// UTF-8 and would end up read as Windows-1252. Big-endian UTF-16 is refused through `ok`.
// Windows-1252 comes last because it accepts any bytes: in "caf" + E9 the E9 announces two more
// bytes that aren't there, so the text is read as "café".
std::string DecodeText(std::string_view bytes, bool& ok)
{
    ok = true;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return FromUtf16Le(bytes);
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
        ok = false;
        return std::string();
    }
    if (HasUtf8Shape(bytes))
        return std::string(bytes);
    return FromWindows1252(bytes);
}

// Adds a nameless tab or level where one is lacking, so items ahead of the first T or L line are
// kept. The reference points into the bank's vectors and holds only until another tab or level is
// added.
Level& CurrentLevel(Bank& bank)
{
    if (bank.tabs.empty())
        bank.tabs.push_back(Tab {});
    Tab& tab = bank.tabs.back();
    if (tab.levels.empty())
        tab.levels.push_back(Level {});
    return tab.levels.back();
}

// Replaces the tabs but leaves name, kind and subject to NameBank. False means only that the bytes
// couldn't be decoded; a text without a usable line gives true and no tabs.
bool ParseBank(std::string_view bytes, Bank& bank)
{
    bank.tabs.clear();
    bool ok = false;
    const std::string text = DecodeText(bytes, ok);
    if (!ok)
        return false;
    size_t start = 0;
    while (start < text.size()) {
        // With CR LF endings the LF starts an empty line, which the tab test below drops.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        // A line counts only with a tab after its first character; its text follows that tab.
        const size_t tab = line.size() > 1 ? line.find('\t', 1) : std::string_view::npos;
        if (tab == std::string_view::npos)
            continue;
        const std::string_view body = line.substr(tab + 1);
        switch (line[0]) {
        case 'T':
        case 't':
            // Only tabs have a lower-case form, kept as a flag; l, h and s lines are ignored.
            bank.tabs.push_back(Tab { std::string(body), line[0] == 't', {} });
            break;
        case 'L': {
            if (bank.tabs.empty())
                bank.tabs.push_back(Tab {});
            const size_t bar = body.find('|');
            Level level;
            // Without a bar the length is npos, so the whole body becomes the name.
            level.name = std::string(body.substr(0, bar));
            if (bar != std::string_view::npos)
                level.tooltip = std::string(body.substr(bar + 1));
            bank.tabs.back().levels.push_back(std::move(level));
            break;
        }
        case 'H':
        case 'S':
            CurrentLevel(bank).items.push_back(Item { line[0] == 'H', std::string(body) });
            break;
        default:
            break;
        }
    }
    return true;
}

// "W Maths _Full-" gets kind 2 and subject "Maths", while `name` keeps the file name unchanged.
// The endings must be tested before the replacements below, which change their underscore and
// hyphen.
void NameBank(std::string_view fileName, Bank& bank)
{
    bank.name = std::string(fileName);
    bank.kind = 0;
    std::string w(fileName);
    if (w.ends_with(" _Full-")) {
        bank.kind = 2;
        w.resize(w.size() - 7);
    } else if (w.ends_with(" _Levels-")) {
        bank.kind = 1;
        w.resize(w.size() - 9);
    }
    // "Art _KS1-" becomes "Art (KS1)". The " - " separators are added after this step, or their
    // hyphens would turn into brackets.
    std::replace(w.begin(), w.end(), '_', '(');
    std::replace(w.begin(), w.end(), '-', ')');
    // Taken off before the subject prefixes are tested, so "W Welsh Reading" still becomes "Welsh
    // - Reading".
    if (StartsNoCase(w, "W ") || StartsNoCase(w, "Z "))
        w.erase(0, 2);
    if (StartsNoCase(w, "Welsh "))
        w = "Welsh - " + w.substr(6);
    else if (StartsNoCase(w, "Hebrew "))
        w = "Hebrew - " + w.substr(7);
    else if (StartsNoCase(w, "FP "))
        w = "Foundation - " + w.substr(3);
    else if (StartsNoCase(w, "DM "))
        w = "Development Matters - " + w.substr(3);
    bank.subject = TrimBlanks(w);
}

}

namespace qm {

void LoadBankFolder(BankFiles& files, const std::filesystem::path& folder, bool own)
{
    for (const std::filesystem::directory_entry& entry : FilesWithExtension(folder, ".txt")) {
        const std::filesystem::path& path = entry.path();
        std::error_code sizeError;
        const std::uintmax_t size = entry.file_size(sizeError);
        // Tested before reading, so an oversized file isn't loaded; the second test covers one
        // that grew meanwhile.
        if (sizeError || size > banks::kMaxBankFileBytes)
            continue;
        std::string bytes;
        if (!ReadFile(path, bytes) || bytes.size() > banks::kMaxBankFileBytes)
            continue;
        banks::Bank bank;
        if (!banks::ParseBank(bytes, bank))
            continue;
        banks::NameBank(path.stem().string(), bank);
        if (own) {
            ++files.ownBankCount;
            // Must run before the push_back, or the new bank would remove itself. An own bank of
            // kind 2 leaves a kind 1 bank of that subject listed.
            std::erase_if(files.banks, [&](const banks::Bank& listed) {
                return listed.subject == bank.subject && listed.kind == bank.kind;
            });
        }
        files.banks.push_back(std::move(bank));
    }
}

void LoadBankFiles(BankFiles& files, const std::filesystem::path& downloaded, const std::filesystem::path& own)
{
    files.banks.clear();
    files.ownBankCount = 0;
    LoadBankFolder(files, downloaded, false);
    LoadBankFolder(files, own, true);
    files.demoBanksInUse = files.banks.empty();
    if (files.demoBanksInUse) {
        for (const auto& [name, text] : demo::SampleBanks()) {
            banks::Bank bank;
            banks::ParseBank(text, bank);
            banks::NameBank(name, bank);
            files.banks.push_back(std::move(bank));
        }
    }
    // Stable, so banks of one subject keep their loading order, downloaded before own.
    std::stable_sort(files.banks.begin(), files.banks.end(),
        [](const banks::Bank& a, const banks::Bank& b) { return a.subject < b.subject; });
}

void LoadBankFiles(BankFiles& files)
{
    LoadBankFiles(files, platform::LocalFolder() / "banks", platform::SettingsFolder() / "banks");
}

std::shared_ptr<platform::DesktopOpening> OpenOwnBanksFolder()
{
    const std::filesystem::path folder = platform::SettingsFolder() / "banks";
    // The folder may not exist yet. A failure to create it doesn't throw, and opening is tried
    // regardless.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return platform::OpenWithDesktop(folder.string());
}

}
