#pragma once
// The dictionary's word-list files and the teacher's own words in their stored form: reading
// the text and compact lists, loading the two dictionaries folders, and the own-words file's
// safe name. Pure logic: no ImGui, no qm::App.
//
// Dictionary files come from the web service (or the teacher) and are read as hostile bytes:
// a file larger than kMaxDictionaryFileBytes is skipped, and an entry longer than
// kMaxWordBytes isn't a word.

#include "text/spell_checker.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {
class Translations;
}

namespace qm::spell {

/// The largest dictionary file read; the web service's files are at most 16 MiB.
inline constexpr std::uintmax_t kMaxDictionaryFileBytes = 32u << 20;
/// The longest entry taken as a word, in bytes.
inline constexpr size_t kMaxWordBytes = 100;
/// The built-in dictionary: the system's British English word list (Debian's wbritish), a
/// text word list, used until a downloaded dictionary arrives.
inline constexpr const char* kBuiltInWordList = "/usr/share/dict/british-english";

/// Adds the words of a text word list (also the stored form of the own words): UTF-8, a
/// leading byte-order mark skipped, lines ended by CR or LF, blanks and tabs trimmed, empty
/// lines and lines beginning "#" skipped, every other line one word as written.
void AddWordList(WordSet& words, std::string_view text);

/// Adds the words of a compact word list: entries of one flag byte (below 0x20) and Latin-1
/// characters; flag 0 ends the list; an entry whose flag has 0x10 set is the base word (the
/// last entry without it) followed by its characters, or by "'s" when it has none.
void AddCompactWordList(WordSet& words, std::string_view bytes);

/// Adds the word lists of one folder in the order the file system lists them: ".txt" files
/// as text lists, ".dat" files as compact lists (extensions in any case), "translate.txt"
/// passed over. A missing folder or a file that can't be read adds nothing.
void LoadDictionaryFolder(WordSet& dictionary, const std::filesystem::path& folder);

/// Empties the dictionary and the titles table and fills them again from the downloaded
/// folder, then the teacher's own. When the downloaded folder gives no words, the text word
/// list `builtInList` (when not empty and readable) stands in for it, so that spelling works
/// from the first start; the download replaces it once it has come. The titles come from the
/// teacher's translate.txt when it can be read, else from the downloaded one.
void LoadDictionaries(WordSet& dictionary, Translations& titles, const std::filesystem::path& downloadedFolder,
    const std::filesystem::path& ownFolder, const std::filesystem::path& builtInList = {});

/// The own words as they are stored: sorted by bytes, joined by CR, no CR after the last.
[[nodiscard]] std::string OwnWordsText(const WordSet& ownWords);

/// The own-words file's name for a teacher: the name ("demo" when it is empty) with every byte
/// that can't be in a file name here percent-encoded ("/" "\" ":" "%" control bytes, and the
/// dots of "." and ".."), then ".txt". A long name is cut and given a digest of the whole,
/// so that it stays a single, distinct name within the file system's limit.
[[nodiscard]] std::string OwnWordsFileName(std::string_view teacherName);

}
