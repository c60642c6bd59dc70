// Dictionary word lists, the dictionaries folders, and the own words' stored form and file.

#include "text/dictionaries.h"

#include "foundation/files.h"
#include "foundation/sha256.h"
#include "text/translations.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <system_error>
#include <vector>

namespace qm::spell {

namespace {

void AddWord(WordSet& words, std::string_view word)
{
    if (word.empty() || word.size() > kMaxWordBytes)
        return;
    words.emplace(word);
}

std::string LowerName(const std::filesystem::path& path)
{
    return LowerAscii(path.filename().string());
}

bool EndsWith(std::string_view text, std::string_view ending)
{
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// Reads a dictionaries-folder file whole, unless it is too large to be a word list.
bool ReadListFile(const std::filesystem::path& path, std::string& bytes)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxDictionaryFileBytes)
        return false;
    bytes.clear();
    return ReadFile(path, bytes) && bytes.size() <= kMaxDictionaryFileBytes;
}

// The folder's translate.txt, whatever the case of its name; empty when there is none.
std::filesystem::path FindTitlesFile(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return {};
    if (std::filesystem::is_regular_file(folder / "translate.txt", ec))
        return folder / "translate.txt";
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (LowerName(it->path()) == "translate.txt")
            return it->path();
    }
    return {};
}

bool LoadTitles(Translations& titles, const std::filesystem::path& folder, bool replace)
{
    const std::filesystem::path file = FindTitlesFile(folder);
    std::string text;
    if (file.empty() || !ReadListFile(file, text))
        return false;
    if (replace)
        titles.Clear();
    titles.Load(text);
    return true;
}

// Room for a word a line of a list of `bytes` bytes at once: growing the table one rehash at a
// time while a whole list goes in costs more than the words themselves. Each line's end makes
// room for its word's length byte, and the last line's is one more.
void ReserveForLines(WordSet& words, size_t lines, size_t bytes)
{
    words.reserve(words.size() + lines + 1);
    words.ReserveText(bytes + 1);
}

// Adds a word a line of `text`, its last line running to its end.
void AddLines(WordSet& words, std::string_view text)
{
    // A list holds tens of thousands of words: the line ends are found in one pass over the
    // bytes (find_first_of looks each byte up in the set of ends, a call a byte).
    const char* const bytes = text.data();
    const size_t size = text.size();
    // The words go in a few at a time, their table slots asked of memory together.
    std::string_view group[16];
    size_t grouped = 0;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#' || line.size() > kMaxWordBytes)
            continue;
        group[grouped++] = line;
        if (grouped == std::size(group)) {
            words.insert(group);
            grouped = 0;
        }
    }
    words.insert(std::span<const std::string_view>(group, grouped));
}

// Adds the words of a text word list file, as AddWordList over its bytes would. The file is
// mapped, not copied: read into memory, the built-in list was a megabyte of fresh pages at
// every start. False, with nothing added, for an empty file, one larger than
// kMaxDictionaryFileBytes, or one that can't be read.
bool AddWordListFile(WordSet& words, const std::filesystem::path& path)
{
    MappedFile file;
    if (!file.Open(path, kMaxDictionaryFileBytes))
        return false;
    AddWordList(words, file.Bytes());
    return true;
}

}

void AddWordList(WordSet& words, std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    size_t lines = size_t(std::count(text.begin(), text.end(), '\n'));
    if (lines == 0)
        lines = size_t(std::count(text.begin(), text.end(), '\r'));
    ReserveForLines(words, lines, text.size());
    AddLines(words, text);
}

void AddCompactWordList(WordSet& words, std::string_view bytes)
{
    std::string base;
    bool baseTooLong = false;
    size_t at = 0;
    while (at < bytes.size()) {
        const unsigned char flag = static_cast<unsigned char>(bytes[at]);
        if (flag == 0)
            break;
        ++at;
        // The entry's characters run to the next byte below 0x20 (the next flag byte).
        size_t end = at;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20)
            ++end;
        const std::string_view characters = bytes.substr(at, end - at);
        at = end;
        // Latin-1 takes at most two UTF-8 bytes a character, so a long entry is known to be
        // too long before it is converted.
        const bool tooLong = characters.size() > kMaxWordBytes;
        std::string text;
        if (!tooLong) {
            for (char c : characters) {
                const unsigned char byte = static_cast<unsigned char>(c);
                if (byte < 0x80) {
                    text += c;
                } else {
                    text += static_cast<char>(0xC0 | (byte >> 6));
                    text += static_cast<char>(0x80 | (byte & 0x3F));
                }
            }
        }
        if ((flag & 0x10) == 0) {
            base = std::move(text);
            baseTooLong = tooLong;
            AddWord(words, base);
            continue;
        }
        if (baseTooLong || tooLong)
            continue;
        AddWord(words, base + (characters.empty() ? std::string("'s") : text));
    }
}

void LoadDictionaryFolder(WordSet& dictionary, const std::filesystem::path& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = LowerName(it->path());
        if (name == "translate.txt")
            continue;
        const bool text = EndsWith(name, ".txt");
        const bool compact = EndsWith(name, ".dat");
        if (!text && !compact)
            continue;
        if (text) {
            (void)AddWordListFile(dictionary, it->path());
            continue;
        }
        std::string bytes;
        if (ReadListFile(it->path(), bytes))
            AddCompactWordList(dictionary, bytes);
    }
}

void LoadDictionaries(WordSet& dictionary, Translations& titles, const std::filesystem::path& downloadedFolder,
    const std::filesystem::path& ownFolder, const std::filesystem::path& builtInList)
{
    dictionary.clear();
    LoadDictionaryFolder(dictionary, downloadedFolder);
    // Nothing downloaded yet (or nothing readable): the built-in list, read by the same rules.
    if (dictionary.empty() && !builtInList.empty())
        (void)AddWordListFile(dictionary, builtInList);
    LoadDictionaryFolder(dictionary, ownFolder);
    titles.Clear();
    (void)LoadTitles(titles, downloadedFolder, false);
    // The teacher's own translate.txt replaces the downloaded one.
    (void)LoadTitles(titles, ownFolder, true);
}

std::string OwnWordsText(const WordSet& ownWords)
{
    std::vector<std::string_view> sorted(ownWords.begin(), ownWords.end());
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0)
            text += '\r';
        text += sorted[i];
    }
    return text;
}

std::string OwnWordsFileName(std::string_view teacherName)
{
    static constexpr size_t kMaxStemBytes = 180;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string_view name = teacherName.empty() ? std::string_view("demo") : teacherName;
    std::string stem;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A leading dot would hide the file, and "." or ".." would name a folder.
        const bool leadingDot = c == '.' && stem.empty();
        if (c < 0x20 || c == 0x7F || leadingDot || std::string_view("/\\:%*?\"<>|").find(char(c)) != std::string_view::npos) {
            stem += '%';
            stem += kHex[c >> 4];
            stem += kHex[c & 15];
            continue;
        }
        stem += char(c);
    }
    if (stem.size() > kMaxStemBytes) {
        size_t cut = kMaxStemBytes - 17;
        // Cut before a UTF-8 continuation byte's character, never inside it.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem = stem.substr(0, cut) + "-" + Sha256Hex(name).substr(0, 16);
    }
    return stem + ".txt";
}

}
