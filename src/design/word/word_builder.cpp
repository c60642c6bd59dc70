// The layout builder: the walk over the reader's blocks that decides what becomes a subject, a
// grid or a page break, and the import around it (name, paper, header and footer, fonts,
// picture bytes). The custom surfaces that draw everything else are word_surfaces.cpp's.
//
//   Import
//   |  Reader::Open, the title of docProps/core.xml, the paper
//   |  Builder::Builder (the subject index with its aliases, the page frame)
//   |  Builder::Run
//   |  |  knownSubjects: headings and table rows naming the school's subjects
//   |  |  each block: paragraph -> heading? -> subject from paragraphs -> SubjectBox
//   |  |                        \ content -> pending (drawn by Flush)
//   |  |              table -> tick table? -> Grid
//   |  |                    \ subjects' table? -> SubjectBox per row, PendingRows
//   |  |                    \ an empty box under a report -> its height; else pending
//   |  \  Flush, notes
//   \  header and footer lines, fonts, picture bytes
//
// Every item is made by Builder::Add. `pending` points into the reader's blocks and into the
// builder's own table blocks, which live in a deque so that adding one moves no other.

#include "design/word/word_builder.h"

#include "design/word/word_builder_internal.h"
#include "design/word/word_reader.h"
#include "foundation/xml.h"
#include "page/grid_spec.h"
#include "page/page_part.h"
#include "page/style.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm::wordlayout {

using detail::AddLengths;

namespace {

// IsEmptyOrTick compares these with a cell's whole text, so a cell holding just "x" is a box,
// while one that merely contains an x, such as "next", is not.
constexpr std::string_view kTickMarks[] = { "\xE2\x98\x90", "\xE2\x96\xA1", "\xE2\x9C\x93", "\xE2\x9C\x94",
    "\xE2\x98\x91", "x", "X" };

bool IsEmptyOrTick(const std::string& text)
{
    if (text.empty())
        return true;
    return std::find(std::begin(kTickMarks), std::end(kTickMarks), text) != std::end(kTickMarks);
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// True when the reader flagged a paragraph of the cell as standing for report text. The reader
// sets that flag when a placeholder's name has no markup of its own but contains a word such as
// "comment" or "report".
bool HasReportField(const Cell& cell)
{
    return std::any_of(cell.paragraphs.begin(), cell.paragraphs.end(),
        [](const Paragraph& paragraph) { return paragraph.reportField; });
}

// Counts the table's column widths, not the cells of a row. A row can have fewer cells than this
// when some of them span columns, so code that indexes by cell must check the row's own size as
// well.
int Columns(const Table& table) { return static_cast<int>(table.widths.size()); }

/// A blank paragraph that a heading may be followed by before its content.
bool IsBlankParagraph(const Block& block)
{
    // The test uses the literal text, so a paragraph holding just markup such as [pageno] counts
    // as blank. One that starts a new page doesn't, because skipping over it would join a heading
    // to content on another page.
    return !block.isTable && TrimSpaces(block.paragraph.plainText).empty() && block.paragraph.pictures.empty()
        && !block.paragraph.breakBefore;
}

// Treats `from` as a set of bytes and swaps each match for one byte, so the length never changes.
// Pass only ASCII in `from`: a byte of a longer UTF-8 character would match inside other
// characters too.
std::string Replaced(std::string text, std::string_view from, char to)
{
    for (char& c : text)
        if (from.find(c) != std::string_view::npos)
            c = to;
    return text;
}

/// The subject field of a layout item of `kind`, or 0 for kinds that have none.
int SubjectField(int kind)
{
    // RemapNewSubjects reads and rewrites the subject through these numbers, so they must agree
    // with where the items keep it. A kind that carries a subject but is missing here would keep
    // its temporary id.
    switch (kind) {
    case page::kTitlePart:
    case page::kReportPart:
    case page::kGridPart:
    case page::kGradesPart:
        return 2;
    // Field 2 of these items is taken by the text, as SubjectBox writes it, so the subject sits
    // one field further on.
    case page::kPreTextPart:
    case page::kPostTextPart:
        return 3;
    default:
        return 0;
    }
}

// Other names for subjects, written in the form NormaliseName gives because both columns are
// compared with normalised keys. A row has an effect only if the school has a subject of the full
// name: without "mathematics" in the index, "maths" finds nothing through this table.
constexpr struct {
    std::string_view alias;
    std::string_view fullName;
} kAliases[] = {
    { "maths", "mathematics" },
    { "math", "mathematics" },
    { "numeracy", "mathematics" },
    { "pe", "physical education" },
    { "re", "religious education" },
    { "rs", "religious education" },
    { "dt", "design and technology" },
    { "d and t", "design and technology" },
    { "ict", "information and communication technology" },
    { "computing", "information and communication technology" },
    { "literacy", "english" },
    { "mfl", "languages" },
    { "pshe", "pshe and citizenship" },
    { "science and technology", "science" },
};

// Labels for a pupil's or school's details. IsHeading turns them down even when they are bold or
// in a heading style, so a bold "Date of birth" can't become a new subject.
constexpr std::string_view kDetailWords[] = { "name", "pupil", "pupil name", "class", "teacher", "date", "signed",
    "signature", "attendance", "dob", "date of birth", "year", "school", "term", "report", "parent", "key",
    "address" };

// Titles of the first column in a table of subjects. SubjectsTable drops a first row that starts
// with one of these, since the boxes it makes have no need of a header.
constexpr std::string_view kSubjectHeaders[] = { "subject", "subjects", "area", "curriculum area",
    "area of learning" };

}

// Turns the collected rows into a table of their own with the source table's widths, borders and
// indent, and queues it for drawing. The caller must do this before adding the next subject's
// items, or the rows would appear below a subject they stood above. With no rows it adds nothing,
// so it can be called freely.
void PendingRows::Flush(std::deque<Block>& owned, std::vector<const Block*>& pending)
{
    if (rows.empty())
        return;
    Block& block = owned.emplace_back();
    block.isTable = true;
    static_cast<Table&>(block) = Table { table.widths, std::move(rows), table.borders, table.indent };
    // A vector that has been moved from has no promised content, so it is cleared before more rows
    // are collected into it.
    rows.clear();
    pending.push_back(&block);
}

// Fills subjectIndex, which SubjectId searches from the front, taking the first match. The order
// of the entries is therefore the order of preference: the school's own subjects, then built-in
// ones, then aliases.
Builder::Builder(Reader& reader, ImportState& state, const std::vector<qm::legacy::Subject>& subjects,
    std::string title, std::vector<qm::page::Grade> grades)
    : reader(reader)
    , state(state)
    , title(std::move(title))
    , grades(std::move(grades))
{
    // The school's own subjects are indexed before the built-in ones (negative ids), which come
    // first in the school's list: a heading names the subject the school writes its reports
    // under, and a built-in subject of the same name must not take its place.
    for (const bool builtIn : { false, true }) {
        for (const auto& subject : subjects) {
            // The first pass takes ids of zero and above, the second the negative ones. Names
            // marked as hidden with "!" are left out of both, so no heading can pick them.
            if ((subject.id < 0) != builtIn || subject.name.starts_with("!"))
                continue;
            std::string_view name = subject.name;
            // Keeps what follows the last ">", so "Languages>French" is found under "French", the
            // name a document would show.
            if (const size_t arrow = name.rfind('>'); arrow != std::string_view::npos)
                name = name.substr(arrow + 1);
            if (name.empty() || name.starts_with(";"))
                continue;
            subjectIndex.emplace_back(NormaliseName(name), subject.id);
        }
    }
    for (const auto& [alias, fullName] : kAliases) {
        // The count is fixed before the loop because the loop appends to the same vector. Aliases
        // go to the end, so a school with its own subject called "Maths" gets that one for the
        // heading "Maths", even if it also has "Mathematics".
        const size_t count = subjectIndex.size();
        for (size_t i = 0; i < count; ++i)
            if (subjectIndex[i].first == fullName)
                subjectIndex.emplace_back(std::string(alias), subjectIndex[i].second);
    }
    pageWidth = AddLengths(0, reader.pageWidth);
    left = AddLengths(0, reader.marginLeft);
    // Lengths are tenths of a millimetre. A page 2100 wide with margins of 254 leaves 1592 for
    // text. Margins that take nearly the whole page still leave 400, so later layout has a
    // positive width to work with. The 64-bit operands keep the subtraction from overflowing on
    // extreme margins.
    textWidth = std::max(AddLengths(std::int64_t { reader.pageWidth } - reader.marginRight, -std::int64_t { reader.marginLeft }), 400);
}

// Takes the body size in points at about 4 tenths of a millimetre a point, times the line spacing.
// A body size of 11 with a factor of 1.3 gives 57.2 before conversion to a length.
int Builder::LineHeight(double factor) const { return detail::ToLength(static_cast<double>(reader.bodySize) * 4 * factor); }

// Finds the subject a heading or label names, or 0 for none. The text is normalised the same way
// as the index, so the two can be compared directly.
std::int32_t Builder::SubjectId(std::string_view text) const
{
    const std::string key = NormaliseName(text);
    // An empty key would match nothing the index holds; say so without looking.
    if (key.empty())
        return 0;
    const auto lookUp = [this](std::string_view name) -> std::int32_t {
        for (const auto& [indexed, id] : subjectIndex)
            if (indexed == name)
                return id;
        return 0;
    };
    // The name without its ending is tried first: "Science report" looks up "science". If that
    // finds nothing, the loop goes on and the whole key is tried at the end, so a subject whose
    // real name ends in "progress" is still found. Each ending starts with a space, so the bare
    // word "comments" isn't cut.
    for (std::string_view suffix : { " comments", " comment", " report", " progress" }) {
        if (key.size() > suffix.size() && key.ends_with(suffix)) {
            if (const std::int32_t id = lookUp(std::string_view(key).substr(0, key.size() - suffix.size())))
                return id;
        }
    }
    return lookUp(key);
}

// Decides by shape alone whether a paragraph may be a heading; whether it names a subject is
// SubjectId's question. SubjectsTable also uses it on table labels, through a made-up bold
// paragraph.
bool Builder::IsHeading(const Paragraph& paragraph) const
{
    const std::string t = TrimSpaces(paragraph.plainText);
    // The limit is in bytes, so a name with accented letters reaches it a little sooner than its
    // letters suggest.
    if (t.empty() || t.size() > 48)
        return false;
    // A line with merged data, such as a pupil's name in bold, differs from pupil to pupil and
    // can't be the name of a subject.
    if (!paragraph.fields.empty() || paragraph.reportField)
        return false;
    // Counts spaces plus one, so at most six words: "Design and Technology" has two spaces and
    // counts three. Double spaces inside the line count as extra words.
    if (std::count(t.begin(), t.end(), ' ') + 1 > 6)
        return false;
    if (t.ends_with(".") || t.ends_with(","))
        return false;
    const std::string normalised = NormaliseName(t);
    if (std::find(std::begin(kDetailWords), std::end(kDetailWords), normalised) != std::end(kDetailWords))
        return false;
    // One word with a colon is a label ("Name:"), not a heading.
    if (t.ends_with(":") && !Contains(t, " "))
        return false;
    // One of three signs is enough: a heading style, visible text that is all bold, or a size more
    // than one point above the body. With a body of 11, a size of 12 isn't enough but 12.5 is.
    return paragraph.heading || paragraph.bold || paragraph.size > reader.bodySize + 1;
}

// Gives a heading the school has no subject for a temporary id, kNewSubjectBase plus its place in
// state.newSubjects. RemapNewSubjects later uses that place to find the real id, so the list must
// not be reordered or shortened in between. Returns 0 when the text can't become a subject.
std::int32_t Builder::NewSubject(std::string_view text)
{
    // The name is sent to the school as a new subject's name, where control bytes don't
    // belong and a leading "!" (hidden), ";" (no title) or ">" (a sub-area of nothing) would
    // give it a meaning the heading never had.
    std::string cleaned;
    for (char c : text) {
        // Without the cast, bytes of UTF-8 characters would be negative where char is signed, fail
        // the test against 0x20 and be dropped from the name.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F)
            cleaned += c;
    }
    std::string name = TrimSpaces(cleaned);
    // A heading often ends with a colon or dash that isn't part of the name: "Drama:" becomes
    // "Drama".
    while (!name.empty() && (name.back() == ':' || name.back() == '-'))
        name.pop_back();
    name = TrimSpaces(name);
    // Trims after each mark removed, so marks with spaces between them go too: "! ;Art" ends as
    // "Art".
    while (!name.empty() && (name.front() == '!' || name.front() == ';' || name.front() == '>'))
        name = TrimSpaces(std::string_view(name).substr(1));
    const std::string key = NormaliseName(name);
    // A name with nothing left isn't a subject: its heading is drawn as it stands.
    if (key.empty())
        return 0;
    // A name already on the list gives the same id again, compared in normalised form, so a
    // heading that comes back later in the document adds no second subject.
    for (size_t i = 0; i < state.newSubjects.size(); ++i)
        if (NormaliseName(state.newSubjects[i]) == key)
            return kNewSubjectBase + static_cast<std::int32_t>(i);
    // One document adds a bounded number of subjects to the school; further headings are
    // drawn as they stand.
    if (state.newSubjects.size() >= kMostNewSubjects)
        return 0;
    state.newSubjects.push_back(name);
    return kNewSubjectBase + static_cast<std::int32_t>(state.newSubjects.size() - 1);
}

// Recognises a grid of boxes by its contents: a header row, labels down the first column, and
// mostly empty or ticked cells in the rest. Tables that name subjects or hold report fields are
// refused, which leaves them to SubjectsTable or to plain drawing.
bool Builder::IsTickTable(const Table& table) const
{
    if (table.rows.size() < 2 || Columns(table) < 2)
        return false;
    const auto& first = table.rows[0].cells;
    if (std::count_if(first.begin(), first.end(), [](const Cell& cell) { return !cell.PlainText().empty(); }) < 2)
        return false;
    // k counts the cells outside the first row and column, d those of them that are empty or hold
    // a tick, and e the rows below the header that have a label.
    int k = 0;
    int d = 0;
    int e = 0;
    for (size_t r = 1; r < table.rows.size(); ++r) {
        const auto& cells = table.rows[r].cells;
        if (!cells.empty()) {
            const std::string label = cells[0].PlainText();
            if (NamesSubject(label))
                return false;
            if (!label.empty())
                ++e;
        }
        for (const Cell& cell : cells)
            if (HasReportField(cell))
                return false;
        if (cells.size() < 2)
            continue;
        for (size_t c = 1; c < cells.size(); ++c) {
            ++k;
            if (IsEmptyOrTick(cells[c].PlainText()))
                ++d;
        }
    }
    const int later = static_cast<int>(table.rows.size()) - 1;
    // Asks for at least one box, 60% of the boxes empty or ticked, and a label on half of the
    // later rows, all in whole numbers. A full table of 4 rows by 3 columns has k = 6 and 3 later
    // rows: d must be 4 or more (40 against 36; 3 gives only 30), and e must be 2 or more.
    return k >= 1 && 10 * d >= 6 * k && 2 * e >= later;
}

// Appends one item to the layout; the order of calls is the order of the items. `a` and `b` go to
// NewSubjectEntries, and the filler then sets the remaining fields. Callers with nothing to set
// pass an empty filler, which must not be called because an empty std::function throws.
void Builder::Add(int kind, const std::function<void(qm::layout::Entry&)>& filler, int a, int b)
{
    qm::layout::Entry entry = qm::layout::NewSubjectEntries(kind, a, b);
    if (filler)
        filler(entry);
    state.entries.push_back(std::move(entry));
}

// Draws what is pending first, so it stays on the page that is ending. Clearing lastSubject stops
// a table on the new page from being taken as the box or grid of a subject on the page before.
void Builder::PageBreak()
{
    Flush();
    Add(page::kPageFooterPart);
    Add(page::kPageGapPart);
    Add(page::kPageHeaderPart);
    lastSubject = 0;
}

// Adds a subject's items in one of three shapes: the title alone when `box` is false, title above
// report when titleWidth is below 1, or columns with the title on the left, the report next and
// grades last if there are any. Each shape leaves lastSubject set, so that a table straight after
// it can be tied to the subject.
void Builder::SubjectBox(std::int32_t subject, int border, int height, const std::string& reportText,
    const std::string& preText, bool box, int titleWidth, const std::string& gradesText, int gradesWidth)
{
    // Subjects with a temporary id are left out here because state.newSubjects already lists them.
    // AddNotes looks at both before it says that no subjects were found.
    const auto countSubject = [&] {
        if (subject < kNewSubjectBase)
            ++state.subjectCount;
    };
    if (!box) {
        // A heading over a grid: the grid is the subject's place for marks.
        countSubject();
        Add(page::kTitlePart, { }, 0, subject);
        lastSubject = subject;
        return;
    }
    // A second box for a subject is still added; the flag only makes AddNotes ask the user to
    // check it.
    if (boxSubjects.contains(subject))
        duplicateBox = true;
    boxSubjects.insert(subject);
    countSubject();

    const auto preTextItem = [&] {
        if (TrimSpaces(preText).empty())
            return;
        Add(page::kPreTextPart, [&](qm::layout::Entry& entry) { entry.SetEncoded(2, preText); }, border, subject);
    };
    const auto reportItem = [&] {
        Add(page::kReportPart,
            [&](qm::layout::Entry& entry) {
                entry.SetInt(3, height);
                entry.SetEncoded(5, reportText);
            },
            border, subject);
    };
    // A bordered column is closed by a line-high surface, so the frame reaches the row's foot.
    const auto closingSurface = [&] {
        Add(page::kCustomSurfacePart, [&](qm::layout::Entry& entry) {
            entry.SetInt(1, border);
            entry.Set(2, "1");
            entry.Set(3, "");
        });
    };

    if (titleWidth < 1) {
        if (border)
            Add(page::kSubjectStartPart, { }, border, 0);
        Add(page::kTitlePart, { }, border, subject);
        preTextItem();
        reportItem();
        if (border)
            Add(page::kSubjectEndPart, { }, border, 0);
        lastSubject = subject;
        return;
    }

    // The widths must match the columns opened below, one for each. A title of 500 with grades 180
    // wide gives "500,-1,300", since the grades column is never narrower than 300. Without grades
    // there are two widths and one kNextColumnPart.
    std::string widths = std::to_string(titleWidth) + ",-1";
    if (!gradesText.empty())
        widths += "," + std::to_string(std::max(gradesWidth, 300));
    Add(page::kColumnsPart, [&](qm::layout::Entry& entry) {
        entry.Set(1, "40");
        entry.SetEncoded(2, widths);
    });
    // With a border, each column opens and closes its own frame, so every start item needs its end
    // item before the next column begins.
    if (border)
        Add(page::kSubjectStartPart, { }, border, 0);
    Add(page::kTitlePart, { }, border, subject);
    preTextItem();
    if (border) {
        closingSurface();
        Add(page::kSubjectEndPart, { }, border, 0);
    }
    Add(page::kNextColumnPart);
    if (border)
        Add(page::kSubjectStartPart, { }, border, 0);
    reportItem();
    if (border)
        Add(page::kSubjectEndPart, { }, border, 0);
    if (!gradesText.empty()) {
        Add(page::kNextColumnPart);
        if (border)
            Add(page::kSubjectStartPart, { }, border, 0);
        Add(page::kGradesPart, [&](qm::layout::Entry& entry) { entry.SetEncoded(3, gradesText); }, border, subject);
        if (border) {
            closingSurface();
            Add(page::kSubjectEndPart, { }, border, 0);
        }
    }
    Add(page::kEndColumnsPart);
    lastSubject = subject;
}

// Turns a tick table into one grid item. Run calls it only for tables IsTickTable accepts with at
// most 30 rows and columns, and for a subject that has no grid yet, so there are at least two rows
// and two columns here.
void Builder::Grid(std::int32_t subject, const Table& table)
{
    if (gridSubjects.contains(subject))
        duplicateGrid = true;
    gridSubjects.insert(subject);

    const int columns = Columns(table);
    const int rows = static_cast<int>(table.rows.size());
    // One later row without text in its first cell is enough to make the grid unlabelled, which
    // changes the style chosen below.
    bool labelled = true;
    for (int r = 1; r < rows; ++r) {
        const auto& cells = table.rows[r].cells;
        if (cells.empty() || cells[0].PlainText().empty())
            labelled = false;
    }
    qm::layout::GridSpec spec;
    spec.style = labelled ? 3 : 1;
    spec.columns = columns;
    spec.rows = rows;
    spec.outerGap = 0;
    spec.innerGap = 0;
    spec.lineWidth = table.borders ? 3 : 0;
    spec.lineColour = 0;
    spec.headingColour = 0xEEEEEE;
    // The fill of the top left cell stands for the whole header row; the light grey above is used
    // when that cell has none.
    if (!table.rows.empty() && !table.rows[0].cells.empty() && table.rows[0].cells[0].hasFill)
        spec.headingColour = table.rows[0].cells[0].fill;
    spec.cellColour = 0xFFFFFF;
    spec.fitPictures = false;

    // Every position starts as an empty string, so short rows and columns covered by a span still
    // give a full rectangle of texts.
    qm::layout::Table texts(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(columns)));
    const int rowLine = LineHeight(1.3);
    int total = 0;
    for (int r = 0; r < rows; ++r) {
        const Row& row = table.rows[r];
        int most = 1;
        // c is the column in the grid, not the cell's place in the row. It moves on by each cell's
        // span: after a cell in column 1 that spans 2, the next goes to column 3.
        int c = 0;
        for (const Cell& cell : row.cells) {
            // A cell starting past the last column ends the row.
            if (c >= columns)
                break;
            std::string& text = texts[r][c];
            const std::string plain = cell.PlainText();
            // The first row and first column are left out of this, so an empty header or label
            // stays as text and doesn't turn into a box.
            if (r > 0 && c > 0 && IsEmptyOrTick(plain)) {
                text = "~!6";
            } else {
                text = Replaced(cell.Text(), "\t\n", ' ');
                // The lower limit of 100 keeps the division below from using zero when a column
                // has no width.
                const int width = std::max(table.widths[std::min(c, columns - 1)], 100);
                const int lines = AddLengths(1, detail::ToLength(static_cast<double>(TextWidth(text)) * reader.bodySize * 2 / width));
                most = std::max(most, lines);
            }
            // The first row also carries the column widths: a header "Term" over a column of 300
            // becomes "#300#Term". The prefix is added after the line count, so it doesn't make
            // the text seem longer.
            if (r == 0)
                text = "#" + std::to_string(table.widths[c]) + "#" + text;
            c = AddLengths(c, std::max(cell.span, 1));
        }
        // A row takes the larger of the document's height and what its fullest cell needs. If a
        // line is 57 high, a cell of two lines needs 2 x 57 + 30 = 144, so a row given as 100
        // grows to 144.
        total = AddLengths(total, std::max<std::int64_t>(row.height, std::int64_t { most } * rowLine + 30));
    }
    const std::string gridText = qm::layout::GridText(spec);
    const std::string cellText = qm::layout::TableText(texts);
    Add(page::kGridPart,
        [&](qm::layout::Entry& entry) {
            entry.SetInt(3, total);
            entry.SetEncoded(4, gridText);
            entry.SetEncoded(5, cellText);
        },
        0, subject);
}

// Returns false without adding anything when no row starts with a subject's name, so Run can try
// other readings. Otherwise it deals with the whole table: subject rows become boxes, and the rows
// between them are kept as smaller tables in their original order.
bool Builder::SubjectsTable(const Table& table, bool knownSubjects)
{
    const auto firstCellText = [](const Row& row) { return row.cells.empty() ? std::string() : row.cells[0].PlainText(); };
    if (std::none_of(table.rows.begin(), table.rows.end(),
            [&](const Row& row) { return NamesSubject(firstCellText(row)); }))
        return false;
    const int threeLines = LineHeight(1.2) * 3;
    const int columns = Columns(table);
    const int border = table.borders ? 1 : 0;

    std::string gradesText;
    int gradesWidth = 0;
    // The grade columns can be read only from a header row, so nothing is looked for when the
    // first row is already a subject.
    if (columns >= 2 && !table.rows.empty() && !NamesSubject(firstCellText(table.rows[0]))) {
        int c = 0;
        for (const Cell& cell : table.rows[0].cells) {
            const int start = c;
            const int span = std::max(cell.span, 1);
            c = AddLengths(c, span);
            const std::string heading = NormaliseName(cell.PlainText());
            // Columns 0 and 1 are the subject's title and its report space, so a grade can start
            // no earlier than column 2.
            if (start < 2 || heading.empty())
                continue;
            for (size_t g = 0; g < grades.size(); ++g) {
                if (NormaliseName(grades[g].name) != heading)
                    continue;
                if (!gradesText.empty())
                    gradesText += ",";
                // Writes the grade's place in the school's list, not its name: headings that match
                // the first and third grades give "0,2". Their column widths are added up for the
                // single grades column.
                gradesText += std::to_string(g);
                for (int column = start; column < AddLengths(start, span) && column < columns; ++column)
                    gradesWidth = AddLengths(gradesWidth, table.widths[column]);
            }
        }
    }

    PendingRows rest(table);
    const size_t rows = table.rows.size();
    for (size_t r = 0; r < rows; ++r) {
        const Row& row = table.rows[r];
        const std::string label = firstCellText(row);
        std::int32_t id = SubjectId(label);
        const bool sideBySide = columns >= 2 && row.cells.size() >= 2;
        // The second cell is room for a report if it is empty or holds a report field. This
        // matters only for labels that aren't known subjects, as one sign that the row describes a
        // new subject.
        const bool space = sideBySide && (row.cells[1].IsEmpty() || HasReportField(row.cells[1]));
        // In a table of one column the room is the row underneath, so a label followed by an empty
        // row counts as a subject with its box.
        const bool below = columns == 1 && r + 1 < rows
            && (table.rows[r + 1].cells.empty() || table.rows[r + 1].cells[0].IsEmpty());
        // A label becomes a new subject only if the document names at least one of the school's
        // subjects and the row has room for a report. The first row is left out because it may be
        // a header.
        if (id == 0 && knownSubjects && (space || below) && r > 0) {
            Paragraph heading;
            heading.text = label;
            heading.plainText = label;
            // Set so that IsHeading's last test passes; what remains is its check of length, word
            // count, closing punctuation and detail words.
            heading.bold = true;
            if (IsHeading(heading))
                id = NewSubject(label);
        }
        if (id == 0) {
            const std::string normalised = NormaliseName(label);
            const bool header = r == 0
                && std::find(std::begin(kSubjectHeaders), std::end(kSubjectHeaders), normalised)
                    != std::end(kSubjectHeaders);
            if (!header)
                rest.Collect(row);
            continue;
        }
        // The order matters: the rows collected so far join the pending blocks, then the pending
        // blocks are drawn, and the subject's box comes after both.
        rest.Flush(ownedBlocks, pending);
        Flush();
        int height = std::max(row.height, threeLines);
        if (sideBySide) {
            const Cell& second = row.cells[1];
            const int titleWidth = std::max(table.widths[0], 200);
            // The third and later cells aren't passed on in this case, so the flag leads to a note
            // telling the user.
            if (row.cells.size() > 2 && gradesText.empty())
                extraColumns = true;
            std::string preText;
            if (!HasReportField(second) && !second.PlainText().empty())
                preText = second.Text();
            std::string reportText;
            // Paragraphs made of markup alone, such as "[forename]", become the starting text of
            // the report. Those with words of their own go to preText instead, if the cell has no
            // report field.
            for (const Paragraph& paragraph : second.paragraphs)
                if (Contains(paragraph.text, "[") && TrimSpaces(paragraph.plainText).empty())
                    reportText += TrimSpaces(paragraph.text);
            SubjectBox(id, border, height, reportText, preText, true, titleWidth, gradesText, gradesWidth);
            continue;
        }
        if (below) {
            height = std::max(table.rows[r + 1].height, threeLines);
            // The empty row has given its height to this box, so the loop must skip it or it would
            // be collected as a leftover row.
            ++r;
        }
        SubjectBox(id, border, height, { }, { }, true, 0, { }, 0);
    }
    rest.Flush(ownedBlocks, pending);
    return true;
}

// Walks the blocks once to count known subjects and once more to build the layout. Content that
// belongs to no subject waits in `pending` until something with a fixed place, such as a subject,
// a grid or a page break, forces it to be drawn first.
void Builder::Run()
{
    const std::vector<Block>& blocks = reader.blocks;

    // How many headings and table rows name the school's subjects: with none, the document
    // isn't read as a report of subjects, and no heading becomes a new subject.
    int knownSubjects = 0;
    for (const Block& block : blocks) {
        if (!block.isTable) {
            if (IsHeading(block.paragraph) && NamesSubject(block.paragraph.plainText))
                ++knownSubjects;
            continue;
        }
        for (const Row& row : block.rows)
            if (!row.cells.empty() && NamesSubject(row.cells[0].PlainText()))
                ++knownSubjects;
    }

    // The loop has no step of its own: each path must move i on, because a subject may take
    // several of the blocks that follow its heading.
    for (size_t i = 0; i < blocks.size();) {
        const Block& block = blocks[i];
        if (block.isTable) {
            const Table& table = block;
            ++i;
            // A grid holds at most 30 rows and 30 columns: a larger table of ticks is drawn as
            // it stands rather than losing its rows.
            const bool fitsAGrid = table.rows.size() <= 30 && table.widths.size() <= 30;
            if (fitsAGrid && IsTickTable(table)) {
                std::int32_t subject = lastSubject;
                // With no current subject, the last pending paragraph may still name one. It is
                // then taken out of the queue so that it isn't drawn as ordinary text as well.
                if (subject == 0 && !pending.empty() && !pending.back()->isTable) {
                    subject = SubjectId(pending.back()->paragraph.plainText);
                    if (subject != 0)
                        pending.pop_back();
                }
                // A subject takes one grid; a further tick table, or one with no subject, is drawn
                // as an ordinary table and mentioned in the notes.
                if (subject == 0 || gridSubjects.contains(subject)) {
                    pending.push_back(&block);
                    tickTableAlone = true;
                    continue;
                }
                Flush();
                Grid(subject, table);
                lastSubject = subject;
                continue;
            }
            if (SubjectsTable(table, knownSubjects > 0))
                continue;
            // An empty one-column box right under a report stands for that report's room.
            const bool emptyBox = lastSubject != 0 && Columns(table) == 1 && !table.rows.empty()
                && table.rows.size() <= 2 && table.rows.back().cells.size() == 1
                && table.rows.back().cells[0].IsEmpty() && !state.entries.empty()
                && state.entries.back().Int(0) == page::kReportPart;
            // The last item is a report only when the subject was drawn without a frame or
            // columns, since those shapes end with a closing item. The rows' heights then replace
            // the report's height, and the empty table isn't drawn. If the rows give no height,
            // the report keeps its own.
            if (emptyBox) {
                int height = 0;
                for (const Row& row : table.rows)
                    height = AddLengths(height, row.height);
                if (height > 0)
                    state.entries.back().SetInt(3, height);
                continue;
            }
            pending.push_back(&block);
            continue;
        }

        const Paragraph& paragraph = block.paragraph;
        if (paragraph.breakBefore)
            PageBreak();
        const std::string plain = TrimSpaces(paragraph.plainText);
        const bool heading = IsHeading(paragraph);
        std::int32_t id = 0;
        // A short line in plain type can name a known subject too. Being a heading matters only
        // further down, where a name the school doesn't have would become a new subject.
        if (!plain.empty() && (heading || plain.size() <= 48))
            id = SubjectId(paragraph.plainText);
        if (id == 0 && knownSubjects > 0 && heading) {
            // An unknown heading needs a sign that report space follows: a blank paragraph, a
            // one-column table of at most two rows, or a report field. "Drama" in bold with an
            // ordinary sentence right below it stays ordinary text.
            size_t next = i + 1;
            while (next < blocks.size() && IsBlankParagraph(blocks[next]))
                ++next;
            const bool skipped = next > i + 1;
            const bool boxFollows = next < blocks.size() && blocks[next].isTable && blocks[next].widths.size() == 1
                && blocks[next].rows.size() <= 2;
            const bool reportFollows = next < blocks.size() && !blocks[next].isTable
                && blocks[next].paragraph.reportField;
            if (skipped || boxFollows || reportFollows)
                id = NewSubject(paragraph.plainText);
        }
        if (id == 0) {
            // Real content ends the link to the subject above, so a later tick table isn't given
            // to it. Blank paragraphs leave the link in place.
            if (!plain.empty() || !paragraph.pictures.empty() || Contains(paragraph.text, "["))
                lastSubject = 0;
            pending.push_back(&block);
            ++i;
            // The paragraph is queued before the break, so it is drawn on the page that ends here.
            if (paragraph.pageBreak)
                PageBreak();
            continue;
        }

        // A subject from paragraphs: the heading and the lines under it. A page break inside
        // the heading itself (writers put one at the start of the paragraph that begins a new
        // page) would be lost with the heading's text, so the subject starts the new page.
        if (paragraph.pageBreak && !paragraph.breakBefore)
            PageBreak();
        Flush();
        bool border = paragraph.border;
        std::string reportText;
        std::string preText;
        int lines = 0;
        size_t next = i + 1;
        bool lastBreaks = false;
        // Takes the lines under the heading that make up its report space: blank lines, markup,
        // report fields and at most a short opening line. It stops at whatever starts something
        // new: a table, a new page, a heading, another subject's name or a picture.
        while (next < blocks.size()) {
            const Block& taken = blocks[next];
            if (taken.isTable || taken.paragraph.breakBefore || IsHeading(taken.paragraph)
                || NamesSubject(taken.paragraph.plainText) || !taken.paragraph.pictures.empty())
                break;
            const Paragraph& line = taken.paragraph;
            const std::string p = TrimSpaces(line.plainText);
            const bool markup = Contains(line.text, "[");
            if (!p.empty() && !line.reportField && !markup) {
                // A long line, or one after others, is content of its own, not the box's.
                if (p.size() > 60 || lines > 0)
                    break;
                if (!preText.empty())
                    preText += "\n";
                preText += p;
            }
            // Each line of markup alone replaces the one before, so the last one taken becomes the
            // report's text.
            if (markup && p.empty())
                reportText = TrimSpaces(line.text);
            border = border || line.border;
            // Each paragraph counts one line plus one for each line break in it, so blank lines
            // typed to leave room make the box taller.
            lines = AddLengths(lines, std::max<std::int64_t>(1, std::count(line.text.begin(), line.text.end(), '\n') + 1));
            ++next;
            // A line that ends the page is still taken, and the break is added after the box. A
            // break in the middle would split the subject's items.
            lastBreaks = line.pageBreak;
            if (line.pageBreak)
                break;
        }
        const bool tookAny = next > i + 1;
        bool box = true;
        // A tick table directly under the heading makes this subject a title over a grid. The
        // table isn't taken here: the next turn of the loop finds it and ties it to the subject
        // through lastSubject.
        if (!tookAny && next < blocks.size() && blocks[next].isTable && blocks[next].rows.size() <= 30
            && blocks[next].widths.size() <= 30 && IsTickTable(blocks[next]))
            box = false;
        const int lineHeight = LineHeight(1.2);
        // The box is at least three lines high. The opening line is passed on only above 40 bytes,
        // and the loop takes none above 60, so a 50-byte line appears above the report while a
        // 20-byte one such as a label does not.
        SubjectBox(id, border ? 1 : 0, AddLengths(0, std::int64_t { lineHeight } * std::max(lines, 3)), reportText, preText.size() > 40 ? preText : "",
            box, 0, { }, 0);
        if (tookAny && lastBreaks)
            PageBreak();
        i = next;
    }

    Flush();
    AddNotes();
}

// Must come after the walk, since the flags it reads are set while the tables and subjects are
// being handled.
void Builder::AddNotes()
{
    auto& notes = state.notes;
    if (!reader.unknownFields.empty()) {
        std::string names;
        // The names come from a set, so each is listed once, in sorted order.
        for (const auto& name : reader.unknownFields)
            names += (names.empty() ? "" : ", ") + name;
        notes.push_back("Merge fields with no Quillmark equivalent were kept as written: " + names + ".");
    }
    if (extraColumns)
        notes.push_back("Extra columns in the subjects' table weren't the school's grades (by their headings), so "
                        "they were left out: name them as in School details > Grades, or add a Grades section to "
                        "the subject's row.");
    if (tickTableAlone)
        notes.push_back("A table of boxes to tick had no subject above it, so it's drawn as it is (its boxes can't "
                        "be clicked): give it a subject by adding a grid in the list.");
    if (duplicateGrid || duplicateBox)
        notes.push_back("A subject had more than one report box or grid; each subject keeps one of each, so check "
                        "the extra ones.");
    if (reader.hasTextBoxes)
        notes.push_back("Text boxes were placed in the flow of the page, where they were anchored.");
    if (reader.hasFloating)
        notes.push_back(
            "Pictures placed freely on the page were put where they were anchored: move them on the preview.");
    if (reader.hasNestedTables)
        notes.push_back("Tables inside tables were flattened into their cell's text.");
    if (reader.hasContentControls)
        notes.push_back("Content controls (Word's form boxes) were read as their text.");
    if (state.subjectCount == 0 && state.newSubjects.empty())
        notes.push_back("No subjects were found: add report boxes for them in the list.");
    notes.push_back("Text on custom surfaces keeps its size and bold, in the school's title, subtitle and report "
                    "fonts; paragraphs are text boxes that wrap on the page (the classic program doesn't show text "
                    "boxes): check them on the preview.");
}

// Puts all paragraphs on one line, since a page header or footer is a single line of text. A
// centred "Report" followed by a right-aligned "Page [pageno]" gives "[c]Report   [r]Page
// [pageno]". Empty paragraphs add no gap.
std::string HeaderFooterText(const std::vector<Paragraph>& paragraphs)
{
    std::string line;
    for (const Paragraph& paragraph : paragraphs) {
        std::string t = Replaced(TrimSpaces(paragraph.text), "\n", ' ');
        if (t.empty())
            continue;
        if (paragraph.align == 1)
            t = "[c]" + t;
        else if (paragraph.align == 2)
            t = "[r]" + t;
        if (!line.empty())
            line += "   ";
        line += t;
    }
    return line;
}

// Opens the document, settles the name and paper, lets the Builder make the items, then adds the
// header, footer, fonts and picture bytes. The reader and the builder write to the same state, so
// notes from each stage end up in one list.
ImportState Import(const Package& package, const std::vector<qm::legacy::Subject>& subjects,
    std::string_view defaultName, const std::vector<qm::page::Grade>& grades)
{
    ImportState state;
    Reader reader(package, state);
    // Returns the state as Open left it; nothing below can work without the reader's blocks and
    // page size.
    if (!reader.Open())
        return state;

    // Name: the document's title, else the file's name.
    if (const auto core = reader.Entry("docProps/core.xml")) {
        qm::xml::Node root;
        if (qm::xml::Parse(*core, root)) {
            if (const qm::xml::Node* titleNode = root.Find("title"))
                state.name = TrimSpaces(titleNode->text);
        }
    }
    if (state.name.empty())
        state.name = std::string(defaultName);

    // Paper: either way round, within 3 mm.
    const int shorter = std::min(reader.pageWidth, reader.pageHeight);
    // Comparing the shorter and longer sides makes orientation irrelevant: a landscape page of
    // 2970 x 2100 is tested as 2100 x 2970.
    const int longer = std::max(reader.pageWidth, reader.pageHeight);
    bool paperFound = false;
    for (const auto& paper : qm::page::PaperSizes()) {
        if (std::abs(paper.width - shorter) <= 30 && std::abs(paper.height - longer) <= 30) {
            state.paper = paper.name;
            paperFound = true;
            break;
        }
    }
    if (!paperFound) {
        state.paper = "A4";
        state.notes.push_back("The document's paper (" + std::to_string(reader.pageWidth / 10) + " x "
            + std::to_string(reader.pageHeight / 10)
            + " mm) isn't one a layout can be on (A4, A5, A3, Letter, Legal), so its contents were placed on A4.");
    }

    {
        Builder builder(reader, state, subjects, state.name, grades);
        builder.Run();

        // Header and footer: the last reference wins.
        bool headerPicture = false;
        for (const std::string& id : reader.headerIds) {
            const std::vector<Paragraph> paragraphs = reader.ReadHeaderFooter(id);
            state.header = HeaderFooterText(paragraphs);
            // Unlike the header text, which each reference overwrites, this remembers a picture
            // from any of the headers read.
            for (const Paragraph& paragraph : paragraphs)
                headerPicture = headerPicture || !paragraph.pictures.empty();
        }
        if (headerPicture)
            state.notes.push_back("A picture in the Word header wasn't kept (the page header is a line of text): put "
                                  "it on a custom surface if each page needs it.");
        for (const std::string& id : reader.footerIds)
            state.footer = HeaderFooterText(reader.ReadHeaderFooter(id));
    }

    state.fontsKnown = true;
    state.reportFont = qm::page::FontSpec {};
    state.reportFont.family = reader.bodyFont;
    state.reportFont.size = reader.bodySize;
    state.headingFont = qm::page::FontSpec {};
    // A document whose headings gave no font or size falls back on the body font, two points
    // larger: a body of 11 gives headings of 13.
    state.headingFont.family = reader.headingFont.empty() ? reader.bodyFont : reader.headingFont;
    state.headingFont.size = reader.headingSize > 0 ? reader.headingSize : reader.bodySize + 2;
    state.headingFont.bold = true;

    // The bytes are copied into the state, which is returned and so outlives the reader.
    for (TemplatePicture& picture : state.pictures)
        if (const auto bytes = reader.Entry(picture.path))
            picture.bytes = std::string(*bytes);
    // A picture whose entry is missing or empty has nothing to show, so it is dropped from the
    // list.
    std::erase_if(state.pictures, [](const TemplatePicture& picture) { return picture.bytes.empty(); });

    // Leaves an error that is already set alone, since it says more than this general one.
    if (state.entries.empty() && state.error.empty())
        state.error = "Nothing in the document could be made into a layout.";
    return state;
}

// Replaces the temporary ids from NewSubject with the school's real ones. `ids` and `names` must
// be in the order of state.newSubjects. An id that is 0 or missing means the school doesn't have
// the subject, and its items are then turned into plain text or left out.
void RemapNewSubjects(std::vector<qm::layout::Entry>& entries, const std::vector<std::int32_t>& ids,
    const std::vector<std::string>& names)
{
    std::vector<qm::layout::Entry> kept;
    kept.reserve(entries.size());
    for (qm::layout::Entry& entry : entries) {
        const int kind = entry.Int(0);
        const int field = SubjectField(kind);
        const std::int32_t subject = field ? entry.Int(field) : 0;
        // Ids below the base, including 0 and the negative built-in ones, are already final, so
        // these items pass through unchanged.
        if (field == 0 || subject < kNewSubjectBase) {
            kept.push_back(std::move(entry));
            continue;
        }
        const size_t i = static_cast<size_t>(subject - kNewSubjectBase);
        if (i < ids.size() && ids[i] != 0) {
            entry.SetInt(field, ids[i]);
            kept.push_back(std::move(entry));
            continue;
        }
        // The school hasn't got the subject: keep its name and room as plain text.
        const std::int32_t border = entry.Int(1);
        switch (kind) {
        case page::kTitlePart: {
            // The title item would look up a subject, so a text item with subject 0 takes its
            // place and shows the name in bold.
            qm::layout::Entry line = qm::layout::NewSubjectEntries(page::kPreTextPart, border, 0);
            line.SetEncoded(2, "[b]" + (i < names.size() ? names[i] : std::string()) + "[/b]");
            kept.push_back(std::move(line));
            break;
        }
        case page::kReportPart: {
            qm::layout::Entry space = qm::layout::NewSubjectEntries(page::kPreTextPart, border, 0);
            // Three line breaks stand in for the report box; its original height isn't carried
            // over.
            space.SetEncoded(2, "\r\n\r\n\r\n");
            kept.push_back(std::move(space));
            break;
        }
        case page::kPreTextPart:
        case page::kPostTextPart:
            // The text doesn't depend on the subject, so the item stays and just loses its link.
            entry.SetInt(field, 0);
            kept.push_back(std::move(entry));
            break;
        default:
            // A grid, or grades, needs a subject the school has: without one it is left out.
            break;
        }
    }
    entries = std::move(kept);
}

}
