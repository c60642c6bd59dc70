#pragma once
// Layout files (".pfl"): one school layout as plain text, with the subjects its sections use,
// so that a layout can move to another school, be kept as a copy or come from the layout
// library. The writer, the reader and the way back from a read file to a layout's section list.
// Pure logic: no ImGui, no qm::App.
//
// The file is blocks of key lines: "[Settings]", then "[Subject1]", "[Subject2]", ... and
// "[Section1]", "[Section2]", ..., each line "Key = value", some values followed by a remark
// for people ("S\t; Subject"). The reader is forgiving (a byte-order mark, any line ends, any
// case of keys, unknown keys and blocks, comments, gaps) because files are edited by hand and
// come from the downloaded library; what it hands on is only ever rebuilt through whole numbers
// and base64url, so nothing in a file can change the syntax of the section list it makes.

#include "school/school_records.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// A layout file as read: the layout's settings, its subjects and its sections.
struct LayoutFile {
    /// A subject the file's sections refer to by position (1 for the first).
    struct Subject {
        std::string name;
        std::string bank;     // statement-bank name; the reader sets it to the name when absent
        std::string country;  // only for the languages bank
        std::string language; // only for the languages bank; the reader sets it to the name when absent

        /// The bank text a school subject made from this one gets: the bank (or, when that is
        /// empty, the name), with ",language,country" after it when that is "languages".
        [[nodiscard]] std::string BankKey() const;

        bool operator==(const Subject&) const = default;
    };

    /// One section: its keys (lower case) and values, texts with "§" for CR and "±" for LF.
    using Section = std::map<std::string, std::string>;

    std::string name;
    std::int32_t advanced = 0;    // not 0: an advanced layout
    std::int32_t orientation = 0; // 0 portrait, anything else landscape
    std::int32_t border = 0;      // a simple layout's subject boxes: 0 none, 1 square, 2 round
    std::vector<Subject> subjects; // entry 0 is the block "Subject1"
    std::vector<Section> sections; // in file order; each has a "type"

    /// The section list text for a school layout record. `subjectIds` gives the school subject
    /// of each file subject (entry i for file subject i, 0 for none); a section whose subject
    /// position is outside it gets no subject. Only known kinds make an item.
    [[nodiscard]] std::string SectionList(const std::vector<std::int32_t>& subjectIds) const;

    /// Leaves out the front page: a simple layout's front-page items, or an advanced layout's
    /// sections up to its first Page Gap before the Report Text (a Header put in front when
    /// none follows), or else its custom surfaces before the first Title, Subject Start or
    /// Report Text. True when the sections changed (design/files/layout_import.cpp).
    bool DropFrontPage();
};

/// The whole file text of a school layout and the subjects (of `subjects`, the school's) that
/// its sections use. Lines end with CR LF; there is no byte-order mark. Never fails.
[[nodiscard]] std::string WriteLayoutFile(const legacy::Profile& layout, const std::vector<legacy::Subject>& subjects);

/// Reads a layout file's text into `file` (cleared first). Returns an empty text on success,
/// else the message to show: "Not a valid layout file!" or "No layout sections to import!".
/// Malformed lines are skipped and malformed numbers read as 0.
[[nodiscard]] std::string ReadLayoutFile(std::string_view text, LayoutFile& file);

/// For each subject of `file`, whether a section that makes an item of the section list refers
/// to it (a subject that none uses isn't worth adding to the school).
[[nodiscard]] std::vector<bool> ReferencedFileSubjects(const LayoutFile& file);

/// The name shown in a "Border" remark: "None", "Square", "Round", else "Unknown!".
[[nodiscard]] std::string_view BorderName(std::int32_t border);

}
