#pragma once
// The layout builder: turns what the Word reader (word_reader.h) read out of a .docx into the
// closest advanced layout. Headings and table rows naming the school's subjects become titles
// with report boxes, tables of boxes to tick become grids, page breaks become page gaps, and
// everything else (front pages, pupil details, signatures, pictures, ordinary tables) is drawn
// as it stands on custom surfaces (word_surfaces.cpp). It also collects the pictures to send,
// the page settings, the page header and footer lines and notes for the person checking it.
//
// Nothing is sent to the school and nothing is saved here. Pure logic: no ImGui, no qm::App.
// Runs on the UI thread for one import.

#include "design/word/word_records.h"
#include "page/grades.h"
#include "page/layout_entries.h"
#include "school/school_records.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::wordlayout {

class Reader;

/// Subject numbers from this one on stand for the names of ImportState::newSubjects
/// (1000000 + i for the i-th), until the school has them.
inline constexpr std::int32_t kNewSubjectBase = 1000000;

/// The most new subjects one document may ask the school for.
inline constexpr size_t kMostNewSubjects = 100;

/// Reads the package and builds its layout. `defaultName` (the file's name without folder and
/// extension) names the layout when the document has no title. On failure `error` says why.
[[nodiscard]] ImportState Import(const Package& package, const std::vector<qm::legacy::Subject>& subjects,
    std::string_view defaultName, const std::vector<qm::page::Grade>& grades);

/// One line of page-header or page-footer text in the program's markup: the paragraphs'
/// trimmed texts, "[c]" or "[r]" before centred or right-aligned ones, three blanks between.
[[nodiscard]] std::string HeaderFooterText(const std::vector<Paragraph>& paragraphs);

/// After the new subjects were sent: gives each placeholder subject its number (`ids[i]` for
/// `names[i]`). One that wasn't added (0 or missing) becomes a bold line with its name and
/// three blank lines in place of its title and report box; its grids and grades are left out.
void RemapNewSubjects(std::vector<qm::layout::Entry>& entries, const std::vector<std::int32_t>& ids,
    const std::vector<std::string>& names);

/// One table cell laid out while a row is measured.
struct CellLayout {
    struct Lines {
        std::vector<std::string> lines; // wrapped
        int lineHeight = 0;
        /// The room the paragraph's text takes: its lines, and one line when it has none.
        [[nodiscard]] std::int64_t Height() const
        {
            return std::int64_t { lineHeight } * std::max<std::int64_t>(1, static_cast<std::int64_t>(lines.size()));
        }
    };
    int left = 0;
    int right = 0;
    const Cell* cell = nullptr;
    std::vector<Lines> paragraphs; // one per paragraph of the cell
};

/// Appends one command drawing a paragraph's wrapped `lines` between x `left` and `right`
/// from y `top`: a text command for one line, else a text box. `inBody` is false for a
/// paragraph in a table cell, whose centred and right-aligned lines get numbers, not anchors.
/// `bodySize` stands in for a paragraph without a size of its own.
void TextCommand(std::vector<std::string>& commands, const Paragraph& paragraph, int left, int right, int top,
    int lineHeight, const std::vector<std::string>& lines, bool inBody, float bodySize = 11);

/// Wraps a paragraph's text to `width` into `lines` (none when it is blank), "|" made "/";
/// gives the line height.
int WrapParagraph(const Paragraph& paragraph, int width, std::vector<std::string>& lines);

/// The rows of a subjects' table that don't become subjects, collected so that each stretch
/// of them is drawn as one table in its place.
class PendingRows {
public:
    PendingRows(const Table& table) : table(table) { }
    void Collect(const Row& row) { rows.push_back(row); }
    /// Turns the collected rows into one table block kept in `owned` and appended to
    /// `pending`, and empties the collection; nothing when none is collected.
    void Flush(std::deque<Block>& owned, std::vector<const Block*>& pending);

private:
    const Table& table;
    std::vector<Row> rows;
};

class Builder {
public:
    /// The start state: the subject index with its aliases and the page frame.
    Builder(Reader& reader, ImportState& state, const std::vector<qm::legacy::Subject>& subjects, std::string title,
        std::vector<qm::page::Grade> grades);

    /// Builds the layout from the reader's blocks into the import state, notes last.
    void Run();

    /// The school subject a heading text names (suffixes such as " comments" dropped), or 0.
    [[nodiscard]] std::int32_t SubjectId(std::string_view text) const;
    /// A short paragraph that stands out and isn't a pupil-details label.
    [[nodiscard]] bool IsHeading(const Paragraph& paragraph) const;
    /// The placeholder number of a subject the school hasn't got, its name (cleaned of control
    /// bytes and a leading "!", ";" or ">") added once; 0 when nothing of the name is left or
    /// the document already asked for kMostNewSubjects.
    [[nodiscard]] std::int32_t NewSubject(std::string_view text);
    /// A table of boxes to tick: a heading row, row labels and mostly empty or ticked cells.
    [[nodiscard]] bool IsTickTable(const Table& table) const;
    /// A table whose rows name subjects: each such row becomes a subject side by side with its
    /// report box (and grades); true when it handled the table.
    bool SubjectsTable(const Table& table, bool knownSubjects);
    void SubjectBox(std::int32_t subject, int border, int height, const std::string& reportText,
        const std::string& preText, bool box, int titleWidth, const std::string& gradesText, int gradesWidth);
    void Grid(std::int32_t subject, const Table& table);
    void PageBreak();
    /// Appends a new item of `kind` (NewSubjectEntries with `a` and `b`), its fields set by
    /// `filler` when given. Every item the builder makes comes through here.
    void Add(int kind, const std::function<void(qm::layout::Entry&)>& filler = { }, int a = 0, int b = 0);
    /// Draws the pending content as one custom surface (word_surfaces.cpp).
    void Flush();
    /// The command of one picture, registering it in the import's pictures (the first before
    /// any subject as the school's logo).
    [[nodiscard]] std::string PictureCommand(const Picture& picture, int align, int top, int indent);

    Reader& reader;
    ImportState& state;
    std::string title;
    std::vector<qm::page::Grade> grades;
    std::vector<std::pair<std::string, std::int32_t>> subjectIndex; // (normalised name, subject)
    std::vector<const Block*> pending; // waiting for the next custom surface
    // Table blocks made here for `pending`. A deque, so that adding one never moves the others
    // that `pending` points to.
    std::deque<Block> ownedBlocks;
    int pageWidth = 0;
    int left = 0;
    int textWidth = 0;
    std::int32_t lastSubject = 0; // of the last subject box or grid; 0 after anything else
    std::set<std::int32_t> gridSubjects;
    std::set<std::int32_t> boxSubjects;
    bool logoPending = true;
    int pictureCount = 0;
    bool extraColumns = false;
    bool tickTableAlone = false;
    bool duplicateGrid = false;
    bool duplicateBox = false;

private:
    [[nodiscard]] bool NamesSubject(const std::string& plainText) const { return SubjectId(plainText) != 0; }
    [[nodiscard]] int LineHeight(double factor) const;
    void AddNotes();
    void FlushTable(const Block& block, int& y, bool& drawn, std::vector<std::string>& commands,
        std::vector<std::string>& boxes);
    void FlushParagraph(const Paragraph& paragraph, int& y, bool& drawn, std::vector<std::string>& commands);
    /// The picture's command with its centre across the page at `x` (a number or an anchor).
    [[nodiscard]] std::string PictureCommandAt(const Picture& picture, const std::string& x, int top);

};

}
