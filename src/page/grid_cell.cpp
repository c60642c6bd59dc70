/*
 * Reads and rewrites a pupil's grid text, in which carriage returns part the rows and tabs the
 * cells. ParseRows and JoinRows convert between the text and its rows, and Cell splits one cell
 * into size tag, alignment and text, whose marks decide its kind. The setters parse the text,
 * change a cell, put it back through ToText and return the joined whole; a change they refuse
 * returns the text as it came. No state is kept, so the caller must store the result.
 */
#include "page/grid_cell.h"

#include "foundation/base64.h"

namespace qm::grid {

namespace {

bool InRange(const Rows& rows, int row, int column)
{
    // Rows may differ in length, so the column is checked against its own row, and only after the
    // row number is known to be good.
    return row >= 0 && size_t(row) < rows.size() && column >= 0 && size_t(column) < rows[size_t(row)].size();
}

// The whole number after "!" as C atoi reads it: leading blanks, a sign, digits.
int ReadCode(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'
               || text[at] == '\v' || text[at] == '\f'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > 1000000)
            value = 1000000; // far beyond every code; keeps the number in range
    }
    return int(negative ? -value : value);
}

}

Cell::Cell(std::string_view cellText)
{
    size_t at = 0;
    // "#120,40#<=Good" splits into the size "#120,40#", the alignment '<' and the text "=Good". A
    // '#' with no second one is no tag and stays in the text.
    if (cellText.size() >= 2 && cellText[0] == '#') {
        if (size_t second = cellText.find('#', 1); second != std::string_view::npos) {
            size = std::string(cellText.substr(0, second + 1));
            at = second + 1;
        }
    }
    if (at < cellText.size() && (cellText[at] == '<' || cellText[at] == '>'))
        align = cellText[at++];
    text = std::string(cellText.substr(at));
}

int Cell::Kind() const
{
    // The order of these tests matters. Base64 words may contain '/', so '$' must be tested before
    // the choices; and "=Good/Fair" starts with '=' yet is a choice list, so '/' must be tested
    // before the ticks.
    if (!text.empty() && text[0] == '$')
        return kText;
    if (text.find('/') != std::string::npos)
        return kChoice;
    if (!text.empty() && (text[0] == '=' || text[0] == '~'))
        return kTick;
    return kFixed;
}

std::string Cell::ToText() const
{
    // The parts are joined in the order the constructor cut them, so an unchanged cell gives back
    // exactly the text it was read from.
    std::string out = size;
    if (align)
        out += align;
    out += text;
    return out;
}

std::string Trim(std::string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return std::string(text.substr(start, end - start));
}

Rows ParseRows(std::string_view gridText)
{
    std::string withoutLineFeeds;
    withoutLineFeeds.reserve(gridText.size());
    // Both CR and CRLF therefore end a row once, while a line feed alone ends none: the text on
    // either side of it runs together.
    for (char c : gridText) {
        if (c != '\n')
            withoutLineFeeds += c;
    }
    Rows rows;
    for (const std::string& line : Split(withoutLineFeeds, '\r'))
        rows.push_back(Split(line, '\t'));
    return rows;
}

std::string JoinRows(const Rows& rows)
{
    std::string out;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r > 0)
            out += '\r';
        // Tabs are written between cells even when the cells are empty, so a last row of several
        // empty cells survives the trimming below.
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (c > 0)
                out += '\t';
            out += rows[r][c];
        }
    }
    // Empty rows at the end leave only their row ends; drop them.
    while (!out.empty() && out.back() == '\r')
        out.pop_back();
    return out;
}

Cell CellAt(std::string_view gridText, int row, int column)
{
    const Rows rows = ParseRows(gridText);
    if (!InRange(rows, row, column))
        return Cell();
    return Cell(rows[size_t(row)][size_t(column)]);
}

std::vector<std::string> CellChoices(const Cell& cell, int* chosen)
{
    if (chosen)
        *chosen = -1;
    std::vector<std::string> choices;
    if (cell.Kind() != kChoice)
        return choices;
    int index = 0;
    for (const std::string& piece : Split(cell.text, '/')) {
        // The mark counts only as the very first character, before any trimming. For
        // "Poor/=Fair/Good" the chosen index is 1; if several pieces are marked the first wins,
        // but each loses its "=".
        if (!piece.empty() && piece[0] == '=') {
            if (chosen && *chosen < 0)
                *chosen = index;
            choices.push_back(Trim(std::string_view(piece).substr(1)));
        } else {
            choices.push_back(Trim(piece));
        }
        ++index;
    }
    return choices;
}

std::string CellText(const Cell& cell)
{
    switch (cell.Kind()) {
    case kTick:
        // A tick cell's text is never empty, because Kind needs its first character to be '=' or
        // '~'.
        return cell.text[0] == '=' ? cell.text.substr(1) : std::string();
    case kChoice: {
        int chosen = -1;
        std::vector<std::string> choices = CellChoices(cell, &chosen);
        return chosen < 0 ? std::string() : choices[size_t(chosen)];
    }
    case kText: {
        std::string words;
        (void)Base64Decode(std::string_view(cell.text).substr(1), words); // a bad character ends the words
        return words;
    }
    default:
        return cell.text;
    }
}

std::string SetCell(std::string_view gridText, int row, int column, bool back)
{
    Rows rows = ParseRows(gridText);
    if (!InRange(rows, row, column))
        return std::string(gridText);
    std::vector<std::string>& cells = rows[size_t(row)];
    Cell cell(cells[size_t(column)]);
    const int kind = cell.Kind();
    if (kind == kFixed || kind == kText)
        return std::string(gridText);

    if (kind == kTick) {
        if (cell.text[0] == '=') {
            cell.text[0] = '~';
        } else {
            cell.text[0] = '=';
            // Ticking a cell unticks the others in its row, so the row acts as a single choice.
            // Unticking skips this and may leave the row with no tick. The direction in "back"
            // plays no part for ticks.
            for (size_t c = 0; c < cells.size(); ++c) {
                if (c == size_t(column))
                    continue;
                Cell other(cells[c]);
                if (other.Kind() == kTick && other.text[0] == '=') {
                    other.text[0] = '~';
                    cells[c] = other.ToText();
                }
            }
        }
    } else {
        std::vector<std::string> pieces = Split(cell.text, '/');
        int marked = -1;
        // Every mark is removed, but only the first is remembered, so the list ends with exactly
        // one choice marked even if it came with several.
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (!pieces[i].empty() && pieces[i][0] == '=') {
                pieces[i].erase(0, 1);
                if (marked < 0)
                    marked = int(i);
            }
        }
        // The mark goes round the list. Of three choices, going on from 2 gives (2 + 1) % 3 = 0,
        // and going back from 0 gives (0 - 1 + 3) % 3 = 2; adding n keeps the remainder from being
        // negative. With nothing marked, it starts at the first choice, or at the last when going
        // back.
        const int n = int(pieces.size());
        int next = 0;
        if (marked < 0)
            next = back ? n - 1 : 0;
        else
            next = back ? (marked - 1 + n) % n : (marked + 1) % n;
        pieces[size_t(next)].insert(0, 1, '=');
        cell.text.clear();
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                cell.text += '/';
            cell.text += pieces[i];
        }
    }
    cells[size_t(column)] = cell.ToText();
    // Empty cells at the row's end are dropped, but one cell is kept.
    while (cells.size() >= 2 && cells.back().empty())
        cells.pop_back();
    return JoinRows(rows);
}

std::string SetCellPicture(std::string_view gridText, int row, int column, std::string_view words)
{
    Rows rows = ParseRows(gridText);
    if (!InRange(rows, row, column))
        return std::string(gridText);
    std::string& cellText = rows[size_t(row)][size_t(column)];
    Cell cell(cellText);
    // Only a text box or a cell with no text may take words, so a heading, tick or choice list is
    // not overwritten. The cell's size tag and alignment are kept.
    if (cell.Kind() != kText && !cell.text.empty())
        return std::string(gridText);
    // Encoding keeps tabs and line ends in the words from being read as cell and row ends.
    cell.text = "$" + Base64EncodeWith(words, base64StandardAlphabet, Base64Padding::Yes);
    cellText = cell.ToText();
    return JoinRows(rows);
}

std::string TickSymbolName(std::string_view value)
{
    if (value.size() >= 2 && value[0] == '!') {
        // "!7" becomes "tick 2". A code outside 1 to 13 falls through and is returned as ordinary
        // text, with its "!".
        const int code = ReadCode(value.substr(1));
        if (code >= 1 && code <= 5)
            return "face " + std::to_string(code);
        if (code >= 6 && code <= 9)
            return "tick " + std::to_string(code - 5);
        if (code >= 10 && code <= 13)
            return "cross " + std::to_string(code - 9);
    }
    std::string text(value);
    // A '|' breaks a line on the page; as a space it keeps a heading of several lines on one line
    // here.
    for (char& c : text) {
        if (c == '|')
            c = ' ';
    }
    return Trim(text);
}

std::string DescribeTicked(std::string_view gridText)
{
    const Rows rows = ParseRows(gridText);
    std::vector<std::string> headings;
    if (!rows.empty()) {
        // The first row supplies the column headings, whatever kind its cells are.
        for (const std::string& cellText : rows[0])
            headings.push_back(TickSymbolName(CellText(Cell(cellText))));
    }
    std::string out;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string>& cells = rows[r];
        const std::string label = cells.empty() ? std::string() : TickSymbolName(CellText(Cell(cells[0])));
        std::string items;
        auto add = [&](const std::string& item) {
            if (!items.empty())
                items += ", ";
            items += item;
        };
        for (size_t c = 0; c < cells.size(); ++c) {
            const Cell cell(cells[c]);
            const std::string heading = c < headings.size() ? headings[c] : std::string();
            const int kind = cell.Kind();
            if (kind == kTick && cell.text[0] == '=') {
                // A ticked cell is named by its column heading, not by its own label. A cell
                // beyond the headings, or under a blank one, is just "ticked".
                add(heading.empty() ? std::string("ticked") : heading);
            } else if (kind == kChoice || kind == kText) {
                const std::string value = TickSymbolName(CellText(cell));
                if (value.empty())
                    continue;
                // In the first row the heading is the cell's own value, so adding it would say the
                // same thing twice.
                add(!heading.empty() && r != 0 ? heading + ": " + value : value);
            }
        }
        if (items.empty())
            continue;
        // A row labelled "Effort" with a tick under "Good" gives "Effort: Good"; rows with nothing
        // to tell are left out.
        out += label.empty() ? items : label + ": " + items;
        out += '\n';
    }
    return out;
}

}
