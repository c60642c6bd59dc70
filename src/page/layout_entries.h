#pragma once
// Layout entries: a layout as the designers edit it, one entry per item, each a list of text
// fields. Both stored forms of a layout (the advanced layout text and the simple form with its
// frame digit and letter kinds), the builders of new entries with their default fields, the
// table of a grid's cells, the cleaning of layout names and the style entry that carries a
// layout's own page settings. Pure logic: no ImGui, no qm::App.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The pieces of `text` between the `separator`s, empty pieces kept: an empty text gives one
/// empty piece, "a::b" cut at ':' gives "a", "" and "b".
[[nodiscard]] std::vector<std::string> SplitFields(std::string_view text, char separator);

}

namespace qm::layout {

/// The kinds of the simple form, by the letter of field 0.
enum SimpleKind : int {
    kFrontEntry = 0,        // "F": drawing commands, height, page break after it
    kSubjectEntry = 1,      // "S": subject, pre text, report text, post text, heights, words
    kPreTextEntry = 2,      // "<": subject, pre text
    kPostTextEntry = 3,     // ">": subject, post text
    kGridEntry = 4,         // "G": subject, cells, height, definition
    kPageBreakEntry = 5,    // "B"
    kOtherEntry = 6,        // anything else, kept as it is
};

/// One layout item as the designers edit it. In the advanced form field 0 is the kind number
/// and field i is the layout text's field i+1; in the simple form field 0 is a kind letter.
struct Entry {
    bool on = true;                  // false: written with a leading "*", left out of page layout
    std::vector<std::string> fields; // as written: base64 texts stay encoded
    bool selected = false;           // the designers' selection; never written

    /// Field `n` trimmed and read as a whole number; 0 when missing.
    [[nodiscard]] std::int32_t Int(int n) const;
    /// Field `n` decoded as a base64 text; empty when missing or "null".
    [[nodiscard]] std::string Text(int n) const;
    /// Sets field `n` (adding empty fields before it as needed) to `text` with every ',' and
    /// ':' made a space, so that a plain text can't break the item and field syntax.
    void Set(int n, std::string_view text);
    /// Sets field `n` to `text` in base64url without padding; an empty text stays empty.
    void SetEncoded(int n, std::string_view text);
    /// The simple kind: 0-5 for a field 0 of exactly one of F, S, <, >, G, B (capitals only),
    /// else 6.
    [[nodiscard]] int Kind() const;
    /// Field 0 as written (the kind letter or number); empty when the entry has no fields.
    [[nodiscard]] std::string KindText() const;
    /// Sets field `n` (adding empty fields before it as needed) to the decimal text of `value`.
    void SetInt(int n, std::int32_t value);

    bool operator==(const Entry&) const = default;
};

/// The entries of a layout text (the advanced form, or the simple form without its frame
/// digit): items cut at ':', each trimmed, empty ones skipped, a leading '*' switching one
/// off; fields cut at ',' and kept as written but for field 0, which is trimmed.
[[nodiscard]] std::vector<Entry> ParseEntries(std::string_view text);

/// The layout text of entries: items joined with ':', '*' before each that is off, fields
/// joined with ','. ParseEntries of the result gives the entries back.
[[nodiscard]] std::string JoinFields(const std::vector<Entry>& entries);

/// A layout in the simple form: the frame of subject boxes and the entries.
struct SimpleLayout {
    std::int32_t frame = 0; // 0 none, 1 square, 2 round
    std::vector<Entry> entries;
};

/// Reads the simple form: the first character is the frame (a non-digit reads 0, 3-9 read 2),
/// the rest the entries, their kind letters made capitals. An empty text has no entries.
[[nodiscard]] SimpleLayout ParseLayoutFile(std::string_view text);

/// The simple form of a frame (limited to 0-2) and entries.
[[nodiscard]] std::string ItemText(std::int32_t frame, const std::vector<Entry>& entries);

/// A new subject ("S") entry: no texts, heights and word limits 0.
[[nodiscard]] Entry NewSubjectEntry(std::int32_t subject);
/// A new front page ("F") entry: no drawing yet, 250 mm high, a page break after it.
[[nodiscard]] Entry NewFrontEntry();

enum class SubjectMark {
    Pre,  // a text before the subject's report: "<"
    Post, // a text after it: ">"
};
/// A new pre text or post text entry, of no subject and no text.
[[nodiscard]] Entry NewSubjectMarkEntry(SubjectMark mark);
/// A new grid ("G") entry: no subject, no cells, 40 mm high, the default grid definition.
[[nodiscard]] Entry NewGridEntry();
/// A new advanced entry of the layout item kind `kind` with its default fields.
[[nodiscard]] Entry NewSubjectEntries(std::int32_t kind, std::int32_t frame, std::int32_t subject);

/// A layout name with only ASCII letters, digits, spaces, '-', '/' and '_' kept, trimmed.
[[nodiscard]] std::string CleanName(std::string_view name);

/// The cells of a grid: rows of cell texts.
using Table = std::vector<std::vector<std::string>>;

/// The grid cells text (rows at CR, line feeds dropped, cells at TAB) as a table of exactly
/// `rows` rows of `columns` cells (each limited to 1-30, as a grid definition is): cells
/// beyond are dropped, missing ones are empty.
[[nodiscard]] Table ParseTable(std::string_view text, int rows, int columns);
/// The grid cells text of a table: rows joined with CR LF, cells with TAB, every TAB, CR and
/// LF inside a cell removed.
[[nodiscard]] std::string TableText(const Table& table);

/// The position of the style entry (a page header that is the first entry that is on and
/// isn't a page gap), or -1.
[[nodiscard]] int FindStyleEntry(const std::vector<Entry>& entries);
/// Gives the layout its own page settings (`settings`, key=value lines, trimmed first): field 1
/// of the style entry, which is made at the front when missing. An empty text makes the layout
/// follow the school's settings again.
void SetStyleText(std::vector<Entry>& entries, std::string_view settings);

}
