// Cursors, selections and the editing operations of the script editor.
//
// Every operation that changes the text is one transaction (beginTransaction .. endTransaction)
// that serves the cursors in list order, sorted by selection start. After each insertion or
// deletion made for one cursor, shiftFrom moves the cursors after it so that they keep
// pointing at the same text; the positions a transaction records are those of the moment, so
// undo and redo replay them in order.

#include "editor/text_editor.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

using DocPos = TextEditor::DocPos;

// [SECTION] The cursor list

void TextEditor::Cursors::add(DocPos anchor, DocPos caret)
{
    // Appends without sorting, so the list must be back in order by selection start before an
    // editing operation serves it. mainIndex is left alone: the new cursor becomes the current
    // one, while the main one stays what it was.
    for (Cursor& cursor : cursors)
        cursor.current = false;
    cursors.push_back({ anchor, caret, false, true, true, 0 });
    currentIndex = cursors.size() - 1;
}

bool TextEditor::Cursors::currentHasSelection() const
{
    // The clamp covers an index left past the end after the list shrank. The list must hold at
    // least one cursor, since size() - 1 wraps around on an empty one.
    Cursor const& cursor = cursors[std::min<uint64_t>(currentIndex, cursors.size() - 1)];
    return cursor.anchor != cursor.caret;
}

bool TextEditor::Cursors::anyHasSelection() const
{
    return std::any_of(cursors.begin(), cursors.end(), [](Cursor const& c) { return c.anchor != c.caret; });
}

// Reduces the list to the main cursor. With collapse its selection shrinks to its later end,
// whichever side the caret was on; without it anchor and caret survive, which moveTo needs to
// extend a selection.
void TextEditor::Cursors::keepMain(bool collapse)
{
    // Taken by value, because the assign below destroys the element it comes from.
    Cursor kept = cursors[std::min<uint64_t>(mainIndex, cursors.size() - 1)];
    kept.main = kept.current = kept.changed = true;
    if (collapse)
        kept.anchor = kept.caret = kept.selectionEnd();
    cursors.assign(1, kept);
    mainIndex = currentIndex = 0;
}

// Grows the current selection to reach pos and never shrinks it. With columns 3 to 6 selected, pos
// 1 gives anchor 6 and caret 1, pos 9 gives anchor 3 and caret 9, and pos 4 leaves both as they
// are.
void TextEditor::Cursors::extendCurrentTo(DocPos pos)
{
    Cursor& cursor = current();
    DocPos start = cursor.selectionStart(), end = cursor.selectionEnd();
    if (pos < start) {
        cursor.anchor = end;
        cursor.caret = pos;
    } else if (pos > end) {
        cursor.anchor = start;
        cursor.caret = pos;
    }
    cursor.changed = true;
}

void TextEditor::Cursors::reset(DocPos pos)
{
    cursors.assign(1, Cursor { pos, pos, true, true, true, 0 });
    mainIndex = currentIndex = 0;
}

// [SECTION] Helpers

namespace {

// Where `p` (at or after `start`) stands once the text from start to end was inserted.
void shiftInserted(DocPos& p, DocPos start, DocPos end)
{
    // A position equal to start isn't before it, so it moves along with the text that followed it.
    if (p < start)
        return;
    if (p.line == start.line)
        p = { end.line, end.column + (p.column - start.column) };
    else
        p.line += end.line - start.line;
}

// Where `p` stands once the text from start to end was deleted (inside it: at its start).
void shiftDeleted(DocPos& p, DocPos start, DocPos end)
{
    if (p < start)
        return;
    if (p <= end)
        p = start;
    else if (p.line == end.line)
        p = { start.line, start.column + (p.column - end.column) };
    else
        p.line -= end.line - start.line;
}

bool isOpener(char32_t c) { return c == '(' || c == '[' || c == '{'; }
// Gives 0 for anything but an opener; insertCharacter takes that 0 as having nothing to close.
char32_t partnerOf(char32_t c) { return c == '(' ? ')' : c == '[' ? ']' : c == '{' ? '}' : 0; }

std::string utf8Of(char32_t c)
{
    char bytes[4];
    // The buffer has no terminating zero, so the length returned by encodeUtf8 has to bound the
    // string.
    return std::string(bytes, TextEditor::encodeUtf8(c, bytes));
}

}

// Callers pass i + 1 when they set cursor i themselves, and i when that cursor should travel with
// its text as well, as in indentLines. The call must come after each single edit: the next
// cursor's positions are read in the coordinates of the text as it then stands.
void TextEditor::shiftFrom(size_t first, DocPos start, DocPos end, bool inserted)
{
    for (size_t i = first; i < cursorState.cursors.size(); ++i) {
        Cursor& cursor = cursorState.cursors[i];
        for (DocPos* p : { &cursor.anchor, &cursor.caret }) {
            if (inserted)
                shiftInserted(*p, start, end);
            else
                shiftDeleted(*p, start, end);
        }
        cursor.changed = true;
    }
}

// Opens the folds around a line so that a caret placed there can be seen. There is no early exit,
// because nested ranges may hold the same line and each of them has to open.
void TextEditor::openFoldsHolding(uint64_t line)
{
    if (!folding())
        return;
    for (auto [first, last] : foldState.ranges) {
        // A range's first line doesn't count as inside it, so a caret on that line leaves the fold
        // closed. The bounds check guards against ranges that reach past the present text.
        if (first < line && line <= last && first < doc.lines.size() && doc.lines[first].foldState == 1) {
            doc.lines[first].foldState = 0;
            foldState.recompute = true;
        }
    }
}

// First and last line, both inclusive, that a line operation works on for this cursor.
std::pair<uint64_t, uint64_t> TextEditor::cursorLines(Cursor const& cursor) const
{
    DocPos start = cursor.selectionStart(), end = cursor.selectionEnd();
    uint64_t last = end.line;
    if (start != end && end.column == 0 && end.line > start.line)
        --last;
    return { start.line, last };
}

// Start of the next line whose foldState isn't 3, or the end of the text if there is none. Since
// such lines are passed over, a range ending here takes them along with lastLine.
DocPos TextEditor::followingLineStart(uint64_t lastLine) const
{
    uint64_t line = lastLine + 1;
    while (line < doc.lines.size() && doc.lines[line].foldState == 3)
        ++line;
    if (line >= doc.lines.size())
        return doc.end();
    return { line, 0 };
}

DocPos TextEditor::positionAfter(DocPos at) const
{
    if (at.column < doc.lines[at.line].glyphs.size())
        return { at.line, at.column + 1 };
    uint64_t line = at.line + 1;
    while (line < doc.lines.size() && doc.lines[line].foldState == 3)
        ++line;
    // At the end of the last line there is nowhere to go, so the position comes back unchanged.
    return line < doc.lines.size() ? DocPos { line, 0 } : at;
}

DocPos TextEditor::positionBefore(DocPos at) const
{
    if (at.column > 0)
        return { at.line, at.column - 1 };
    return doc.prevLineEnd(at);
}

// The text comes without its line break, so callers add their own "\n" where they need one. A line
// past the end gives an empty string.
std::string TextEditor::getLineText(uint64_t line) const
{
    if (line >= doc.lines.size())
        return {};
    return doc.getText({ line, 0 }, { line, doc.lines[line].glyphs.size() });
}

void TextEditor::forEachLine(std::function<void(uint64_t, uint64_t)> const& visit) const
{
    for (uint64_t i = 0; i < doc.lines.size(); ++i)
        visit(i, doc.lines[i].userValue);
}

// [SECTION] Cursor moves

void TextEditor::onCursorMoved()
{
    // Dropping the pending scroll target lets keepVisible decide what the view shows. The fold is
    // opened here too, so every move that ends in this call can land on a folded line.
    scrollLine.reset();
    keepVisible = cursorState.current().caret;
    openFoldsHolding(cursorState.current().caret.line);
    blinkTimer = -0.3f;
}

// Turns a row on screen and a column in it into a text position. A wrapped line has several rows,
// each a section of its glyphs; a column left of the section's indent gives the section's start,
// and one beyond its text gives its end.
DocPos TextEditor::positionOfRow(uint64_t row, uint64_t column) const
{
    if (row >= rowState.rows.size())
        return {};
    Row const& r = rowState.rows[row];
    Line const& line = doc.lines[r.line];
    uint64_t start = 0, stop = line.glyphs.size(), x = 0;
    if (line.sections) {
        auto const& section = (*line.sections)[r.section];
        start = section.start;
        stop = section.end;
        x = section.indent;
    }
    uint64_t k = start;
    while (k < stop && x < column) {
        uint64_t next = x + line.glyphs[k].columns;
        if (next > column) {
            // Inside a wide glyph: the nearer of its two sides, its start on a tie.
            if (column - x <= next - column)
                return { r.line, k };
            return { r.line, k + 1 };
        }
        x = next;
        ++k;
    }
    return { r.line, k };
}

uint64_t TextEditor::pageRows() const
{
    // The rows the view has room for (not only those the text fills, so that Page Down on a
    // short text reaches its end), less two; signed, so that a view of fewer than three rows
    // still moves by one.
    View const& v = viewState;
    // Keeps the division finite while no line height is known: a zero would give infinity or NaN,
    // which can't be converted to an integer.
    float lineHeight = std::max(v.lineHeight, 1.0f);
    // With scrollY 0, a height of 200, lines of 20 and firstRow 0, last is 10 and the result is 8
    // rows.
    auto last = int64_t(std::ceil((v.scrollY + v.visibleHeight) / lineHeight));
    int64_t rows = last - int64_t(v.firstRow) - 2;
    return uint64_t(std::max<int64_t>(rows, 1));
}

void TextEditor::moveUp(uint64_t rows, bool select)
{
    // Rows depend on the text, wrapping and folds, so they are brought up to date before any caret
    // is looked up in them.
    rowState.update(*this, doc, foldState);
    for (Cursor& cursor : cursorState.cursors) {
        auto [row, x] = rowState.rowAndX(doc, cursor.caret);
        // The column is remembered only at the first of a run of vertical moves. Starting in
        // column 10, passing a row 3 wide and reaching one 20 wide puts the caret back in column
        // 10. Horizontal moves clear verticalMove and so end the run.
        if (!verticalMove)
            cursor.preferredColumn = x;
        DocPos target;
        if (!rowState.rows.empty()) {
            // Compared before subtracting, because row - rows would wrap around below zero. Moving
            // past the top stops in the first row and keeps the column.
            uint64_t to = rows > row ? 0 : row - rows;
            target = positionOfRow(to, std::min(cursor.preferredColumn, rowState.rows[to].width));
        }
        cursor.caret = target;
        if (!select)
            cursor.anchor = target;
        cursor.changed = true;
    }
    onCursorMoved();
    // Set after the loop, since every cursor in it must still see whether the previous move was
    // vertical.
    verticalMove = true;
}

void TextEditor::moveDown(uint64_t rows, bool select)
{
    rowState.update(*this, doc, foldState);
    for (Cursor& cursor : cursorState.cursors) {
        auto [row, x] = rowState.rowAndX(doc, cursor.caret);
        if (!verticalMove)
            cursor.preferredColumn = x;
        DocPos target;
        if (!rowState.rows.empty()) {
            uint64_t last = rowState.rows.size() - 1;
            // Unlike moveUp, going past the last row leaves the column and jumps to the end of the
            // text. Testing rows by itself also catches a count so large that row + rows wraps
            // around; that case ends at the end of the last row.
            if (rows > last || row + rows > last)
                target = row + rows > last ? doc.end() : positionOfRow(last, rowState.rows[last].width);
            else
                target = positionOfRow(row + rows, std::min(cursor.preferredColumn, rowState.rows[row + rows].width));
        }
        cursor.caret = target;
        if (!select)
            cursor.anchor = target;
        cursor.changed = true;
    }
    onCursorMoved();
    verticalMove = true;
}

void TextEditor::moveLeft(bool select, bool word)
{
    for (Cursor& cursor : cursorState.cursors) {
        // A plain move with a selection only collapses it to its start, without a step further.
        // Extending and word moves always step from the caret, even when there is a selection.
        if (cursor.anchor == cursor.caret || select || word) {
            cursor.caret = doc.prevPosition(cursor.caret, word);
            if (!select)
                cursor.anchor = cursor.caret;
        } else {
            cursor.anchor = cursor.caret = cursor.selectionStart();
        }
        cursor.changed = true;
    }
    onCursorMoved();
    verticalMove = false;
}

void TextEditor::moveRight(bool select, bool word)
{
    for (Cursor& cursor : cursorState.cursors) {
        if (cursor.anchor == cursor.caret || select || word) {
            cursor.caret = doc.nextPosition(cursor.caret, word);
            if (!select)
                cursor.anchor = cursor.caret;
        } else {
            // The mirror of moveLeft: the selection collapses to its end.
            cursor.anchor = cursor.caret = cursor.selectionEnd();
        }
        cursor.changed = true;
    }
    onCursorMoved();
    verticalMove = false;
}

void TextEditor::moveTo(DocPos pos, bool select)
{
    // Moving to an absolute position would put all cursors in one place, so only the main one is
    // kept. Its anchor survives, and with select the selection runs from there to pos.
    cursorState.keepMain(false);
    Cursor& cursor = cursorState.cursors[0];
    cursor.caret = pos;
    if (!select)
        cursor.anchor = pos;
    cursor.changed = true;
    onCursorMoved();
    verticalMove = false;
}

void TextEditor::moveToEnd(bool select) { moveTo(doc.end(), select); }

void TextEditor::moveToLineStart(bool select)
{
    moveTo({ cursorState.current().caret.line, 0 }, select);
}

void TextEditor::moveToLineEnd(bool select)
{
    uint64_t line = cursorState.current().caret.line;
    moveTo({ line, doc.lines[line].glyphs.size() }, select);
}

void TextEditor::selectAll()
{
    // The order matters: the first move sets the anchor at the start of the text, the second
    // extends from it and leaves it there.
    moveTo({ 0, 0 }, false);
    moveToEnd(true);
}

// Accepts any position: a line past the end becomes the end of the text, and a column past its
// line becomes the line's end.
void TextEditor::setCursorPosition(DocPos pos)
{
    if (pos.line >= doc.lines.size())
        pos = doc.end();
    else
        pos.column = std::min<uint64_t>(pos.column, doc.lines[pos.line].glyphs.size());
    scrollLine.reset();
    keepVisible = pos;
    cursorState.reset(pos);
    // The remembered columns belonged to the cursors just replaced.
    verticalMove = false;
    openFoldsHolding(pos.line);
}

void TextEditor::growSelection()
{
    for (Cursor& cursor : cursorState.cursors) {
        DocPos s = cursor.selectionStart(), e = cursor.selectionEnd();
        if (s == e) {
            // The first step, from a bare caret, takes the word around it; later calls start from
            // that selection.
            s = doc.wordStart(cursor.caret, false);
            e = doc.wordEnd(cursor.caret, false);
        } else {
            auto const& first = doc.lines[s.line].glyphs;
            auto const& last = doc.lines[e.line].glyphs;
            char32_t before = s.column > 0 ? first[s.column - 1].codepoint : 0;
            char32_t at = e.column < last.size() ? last[e.column].codepoint : 0;
            // A selection that already fills the inside of a pair grows by the brackets
            // themselves: in f(ab), columns 2 to 4 become 1 to 5. The isOpener test is needed
            // because before and at are both 0 at the edges of a line, and partnerOf(0) is 0 too.
            if (isOpener(before) && partnerOf(before) == at) {
                s = positionBefore(s);
                e = positionAfter(e);
            } else {
                // The innermost pair holding the whole selection; its inside.
                BracketPair const* inner = nullptr;
                for (BracketPair const& pair : bracketState.pairs) {
                    DocPos open { pair.openLine, pair.openColumn }, close { pair.closeLine, pair.closeColumn };
                    // A later match replaces an earlier one, so this finds the innermost pair as
                    // long as bracketState.pairs lists an outer pair before those nested in it.
                    if (open < s && open < e && close >= s && close >= e)
                        inner = &pair;
                }
                if (!inner)
                    continue;
                s = positionAfter({ inner->openLine, inner->openColumn });
                e = { inner->closeLine, inner->closeColumn };
            }
        }
        cursor.anchor = s;
        cursor.caret = e;
        cursor.changed = true;
    }
}

void TextEditor::shrinkSelection()
{
    for (Cursor& cursor : cursorState.cursors) {
        DocPos s = cursor.selectionStart(), e = cursor.selectionEnd();
        if (s == e)
            continue;
        auto const& first = doc.lines[s.line].glyphs;
        auto const& last = doc.lines[e.line].glyphs;
        char32_t at = s.column < first.size() ? first[s.column].codepoint : 0;
        char32_t before = e.column > 0 ? last[e.column - 1].codepoint : 0;
        // Reverses growSelection's bracket step: a selection with its brackets loses them, so in
        // f(ab) columns 1 to 5 become 2 to 4. Otherwise the selection goes to a pair within it,
        // brackets included, and without such a pair it stays.
        if (isOpener(at) && partnerOf(at) == before) {
            s = positionAfter(s);
            e = positionBefore(e);
        } else if (auto pair = bracketState.innerPair(s, e)) {
            s = { pair->openLine, pair->openColumn };
            e = positionAfter({ pair->closeLine, pair->closeColumn });
        } else {
            continue;
        }
        cursor.anchor = s;
        cursor.caret = e;
        cursor.changed = true;
    }
}

// [SECTION] Editing building blocks

void TextEditor::deleteSelections(Transaction& transaction)
{
    auto& list = cursorState.cursors;
    for (size_t i = 0; i < list.size(); ++i) {
        DocPos s = list[i].selectionStart(), e = list[i].selectionEnd();
        if (s == e)
            continue;
        deleteRange(transaction, s, e);
        // Text before s isn't touched by the deletion, so s is still valid and needs no shift.
        list[i].anchor = list[i].caret = s;
        list[i].changed = true;
        shiftFrom(i + 1, s, e, false);
    }
}

// Puts the whole text at every cursor. All selections go first, which leaves each cursor as a bare
// caret, so the loop has to deal with insertions only.
void TextEditor::insertText(Transaction& transaction, std::string_view text)
{
    deleteSelections(transaction);
    auto& list = cursorState.cursors;
    for (size_t i = 0; i < list.size(); ++i) {
        DocPos at = list[i].caret;
        // The end is taken from insertTextAt rather than worked out from text, since what lands in
        // the document may differ, as with a tab stored as spaces.
        DocPos end = insertTextAt(transaction, at, text);
        list[i].anchor = list[i].caret = end;
        list[i].changed = true;
        shiftFrom(i + 1, at, end, true);
    }
}

// Breaks the line at each cursor and carries its indentation over, one step deeper after { or [.
// With the caret between the braces of a tab-indented {}, the text inserted is a break and two
// tabs, then a break and one tab, so the closer gets its own line at the old depth.
void TextEditor::insertLineBreak(Transaction& transaction)
{
    auto& list = cursorState.cursors;
    for (size_t i = 0; i < list.size(); ++i) {
        DocPos s = list[i].selectionStart(), e = list[i].selectionEnd();
        if (s != e) {
            deleteRange(transaction, s, e);
            shiftFrom(i + 1, s, e, false);
        }
        DocPos p = s;
        auto const& glyphs = doc.lines[p.line].glyphs;
        char32_t prev = p.column > 0 ? glyphs[p.column - 1].codepoint : 0;
        char32_t next = p.column < glyphs.size() ? glyphs[p.column].codepoint : 0;
        // Blanks right of the caret are removed, or they would add to the new indentation. That
        // also lets next see a closer standing behind them.
        if (next && isWhitespace(next)) {
            uint64_t stop = p.column;
            while (stop < glyphs.size() && isWhitespace(glyphs[stop].codepoint))
                ++stop;
            DocPos blanksEnd { p.line, stop };
            deleteRange(transaction, p, blanksEnd);
            shiftFrom(i + 1, p, blanksEnd, false);
            // Fetched again because the deletion changed the line; next must be the character that
            // now follows the caret.
            auto const& now = doc.lines[p.line].glyphs;
            next = p.column < now.size() ? now[p.column].codepoint : 0;
        }
        std::string indent;
        // Measured after the blanks were removed, so a caret within the indentation carries over
        // only the part left of it: with four leading spaces and the caret in column 2, the new
        // line gets two.
        for (Glyph const& glyph : doc.lines[p.line].glyphs) {
            if (!isWhitespace(glyph.codepoint))
                break;
            indent += utf8Of(glyph.codepoint);
        }
        std::string text = "\n" + indent;
        bool opens = prev == '{' || prev == '[';
        if (opens)
            text += '\t';
        std::string tail;
        if ((prev == '{' && next == '}') || (prev == '[' && next == ']'))
            tail = "\n" + indent;
        // Body and tail go in as one insertion, so later cursors need a single shift over the
        // whole of it. The caret can't use end, which lies after the tail.
        DocPos end = insertTextAt(transaction, p, text + tail);
        shiftFrom(i + 1, p, end, true);
        // The caret goes after the new line's indentation as it stands in the text (a tab
        // that became spaces counts as those spaces).
        // The rest of the line lost its leading blanks above, so the new line's leading
        // blanks are exactly what was inserted.
        uint64_t column = 0;
        auto const& line = doc.lines[p.line + 1].glyphs;
        while (column < line.size() && isWhitespace(line[column].codepoint))
            ++column;
        list[i].anchor = list[i].caret = { p.line + 1, column };
        list[i].changed = true;
    }
}

// [SECTION] Typing

void TextEditor::insertCharacter(char32_t ch)
{
    auto transaction = beginTransaction(false);
    char32_t closer = 0;
    // A quote closes itself, and for other characters partnerOf decides. In overwrite mode closer
    // stays 0, so no pair is made.
    if (!overwrite && autoClosePairs)
        closer = ch == '"' || ch == '\'' ? ch : partnerOf(ch);
    if (pendingCloser.closer) {
        // The remembered closer counts for the very next character only, so it is cleared whether
        // or not it matches. Typing ( and then ) at once steps over the ) already there instead of
        // adding another.
        PendingCloser pending = pendingCloser;
        pendingCloser = {};
        if (ch == pending.closer && cursorState.current().selectionEnd() == pending.at) {
            moveRight(false, false);
            return;
        }
    }
    auto& list = cursorState.cursors;
    if (!closer) {
        if (!overwrite && autoIndent && ch == '\n') {
            insertLineBreak(*transaction);
        } else {
            if (overwrite) {
                for (size_t i = 0; i < list.size(); ++i) {
                    Cursor& cursor = list[i];
                    // Cursors with a selection are skipped because insertText replaces it anyway.
                    // At the end of a line there is nothing to overwrite, and going on would
                    // delete the line break.
                    if (cursor.anchor != cursor.caret || cursor.caret.column >= doc.lines[cursor.caret.line].glyphs.size())
                        continue;
                    DocPos at = cursor.caret, after { at.line, at.column + 1 };
                    deleteRange(*transaction, at, after);
                    shiftFrom(i + 1, at, after, false);
                }
            }
            insertText(*transaction, utf8Of(ch));
        }
    } else if (cursorState.anyHasSelection()) {
        for (size_t i = 0; i < list.size(); ++i) {
            DocPos s = list[i].selectionStart(), e = list[i].selectionEnd();
            if (s == e)
                continue;
            // The closer goes in first: inserting at e leaves s valid, whereas the opener would
            // move e on the same line. With abc selected in columns 0 to 3, typing ( gives (abc)
            // with columns 1 to 4 selected.
            DocPos closeEnd = insertTextAt(*transaction, e, utf8Of(closer));
            shiftFrom(i + 1, e, closeEnd, true);
            DocPos openEnd = insertTextAt(*transaction, s, utf8Of(ch));
            shiftFrom(i + 1, s, openEnd, true);
            // One position after each of the old ends: on one line, the old text between them.
            list[i].anchor = { s.line, s.column + 1 };
            list[i].caret = { e.line, e.column + 1 };
            list[i].changed = true;
        }
    } else {
        std::string pair = utf8Of(ch) + utf8Of(closer);
        for (size_t i = 0; i < list.size(); ++i) {
            DocPos at = list[i].caret;
            DocPos end = insertTextAt(*transaction, at, pair);
            shiftFrom(i + 1, at, end, true);
            // The caret stops between the two characters, not at end, so typing goes on inside the
            // pair.
            list[i].anchor = list[i].caret = { at.line, at.column + 1 };
            list[i].changed = true;
        }
        pendingCloser = { closer, cursorState.current().selectionEnd() };
    }
    endTransaction(transaction);
    if (pendingCloser.closer)
        pendingCloser.at = cursorState.current().selectionEnd();
    // A typed word character asks for suggestions (once: more typing while the request is
    // pending doesn't restart its delay).
    if (isWordChar(ch) && cursorState.cursors.size() <= 1 && !autoComplete.open && !autoComplete.pending && autoComplete.enabled
        && autoComplete.config.triggerOnTyping) {
        autoComplete.state.byKey = false;
        autoComplete.request(cursorState, clock());
    }
}

// [SECTION] Deleting

void TextEditor::backspace(bool word)
{
    auto transaction = beginTransaction(false);
    // The deletion moves text, so the remembered position may no longer be in front of the closer.
    pendingCloser = {};
    auto& list = cursorState.cursors;
    for (size_t i = 0; i < list.size(); ++i) {
        DocPos s = list[i].selectionStart(), e = list[i].selectionEnd();
        // A selection is deleted as it is, even for a word; only a bare caret reaches back by a
        // character or a word.
        if (s == e)
            s = doc.prevPosition(e, word);
        deleteRange(*transaction, s, e);
        shiftFrom(i + 1, s, e, false);
        list[i].anchor = list[i].caret = s;
        list[i].changed = true;
    }
    endTransaction(transaction);
}

void TextEditor::deleteForward(bool word)
{
    auto transaction = beginTransaction(false);
    pendingCloser = {};
    auto& list = cursorState.cursors;
    for (size_t i = 0; i < list.size(); ++i) {
        DocPos s = list[i].selectionStart(), e = list[i].selectionEnd();
        if (s == e)
            e = doc.nextPosition(s, word);
        deleteRange(*transaction, s, e);
        shiftFrom(i + 1, s, e, false);
        list[i].anchor = list[i].caret = s;
        list[i].changed = true;
    }
    endTransaction(transaction);
}

void TextEditor::deleteLines()
{
    auto transaction = beginTransaction(true);
    auto& list = cursorState.cursors;
    for (size_t i = 0; i < list.size(); ++i) {
        auto [first, last] = cursorLines(list[i]);
        // The range ends at the next line's start, so the line break goes too. For the last line
        // it ends at the end of the text: the text goes and an empty line stays.
        DocPos s { first, 0 }, e = followingLineStart(last);
        deleteRange(*transaction, s, e);
        shiftFrom(i + 1, s, e, false);
        list[i].anchor = list[i].caret = s;
        list[i].changed = true;
    }
    endTransaction(transaction);
}

// [SECTION] Line operations

void TextEditor::insertLineAbove()
{
    auto transaction = beginTransaction(true);
    auto& list = cursorState.cursors;
    for (size_t i = 0; i < list.size(); ++i) {
        DocPos at { list[i].selectionStart().line, 0 };
        DocPos end = insertTextAt(*transaction, at, "\n");
        shiftFrom(i + 1, at, end, true);
        // The break pushes the old line down, so the same position is now the start of the new
        // empty line. That is why this cursor isn't moved by shiftFrom.
        list[i].anchor = list[i].caret = at;
        list[i].changed = true;
    }
    endTransaction(transaction);
}

void TextEditor::insertLineBelow()
{
    auto transaction = beginTransaction(true);
    auto& list = cursorState.cursors;
    for (size_t i = 0; i < list.size(); ++i) {
        auto [first, last] = cursorLines(list[i]);
        (void)first;
        DocPos at = followingLineStart(last);
        // Two cases: before a following line the break makes an empty line at the insertion point
        // itself, while at the end of the text the new line begins after the break.
        bool atEnd = !(at.column == 0 && at.line > last);
        DocPos end = insertTextAt(*transaction, at, "\n");
        shiftFrom(i + 1, at, end, true);
        list[i].anchor = list[i].caret = atEnd ? end : at;
        list[i].changed = true;
    }
    endTransaction(transaction);
}

void TextEditor::indentLines()
{
    auto transaction = beginTransaction(true);
    auto& list = cursorState.cursors;
    for (size_t i = 0; i < list.size(); ++i) {
        auto [first, last] = cursorLines(list[i]);
        for (uint64_t line = first; line <= last; ++line) {
            // Empty lines are left alone, so indenting a block doesn't leave blanks on them.
            if (doc.lines[line].glyphs.empty())
                continue;
            DocPos at { line, 0 };
            DocPos end = insertTextAt(*transaction, at, "\t");
            // Starts at i, not i + 1: this cursor isn't set by hand, and its ends must follow the
            // text on each line of the block.
            shiftFrom(i, at, end, true);
        }
    }
    endTransaction(transaction);
}

void TextEditor::unindentLines()
{
    auto transaction = beginTransaction(true);
    uint64_t tab = tabSize();
    auto& list = cursorState.cursors;
    for (size_t i = 0; i < list.size(); ++i) {
        auto [first, last] = cursorLines(list[i]);
        for (uint64_t line = first; line <= last; ++line) {
            auto const& glyphs = doc.lines[line].glyphs;
            uint64_t count = 0, width = 0;
            while (count < glyphs.size() && width < tab) {
                char32_t c = glyphs[count].codepoint;
                if (c == ' ')
                    width += 1;
                else if (c == '\t')
                    width += tab - width % tab;
                else
                    break;
                ++count;
            }
            if (count == 0)
                continue;
            DocPos s { line, 0 }, e { line, count };
            deleteRange(*transaction, s, e);
            shiftFrom(i, s, e, false);
        }
    }
    endTransaction(transaction);
}

namespace {

// The cursors' lines as blocks that move together: overlapping and adjacent ones join.
std::vector<std::pair<uint64_t, uint64_t>> lineBlocks(std::vector<std::pair<uint64_t, uint64_t>> lines)
{
    std::vector<std::pair<uint64_t, uint64_t>> blocks;
    for (auto [first, last] : lines) {
        // Needs its input sorted by first line: (1,2), (3,3), (7,7) gives (1,3), (7,7). Adjacent
        // blocks must join, because otherwise the line one block swaps with would belong to the
        // next block.
        if (!blocks.empty() && first <= blocks.back().second + 1)
            blocks.back().second = std::max(blocks.back().second, last);
        else
            blocks.emplace_back(first, last);
    }
    return blocks;
}

}

void TextEditor::moveLinesUp()
{
    auto& list = cursorState.cursors;
    // The list is sorted, so the first cursor tells whether a block touches the top; if so,
    // nothing moves at all.
    if (list.front().selectionStart().line == 0)
        return;
    std::vector<std::pair<uint64_t, uint64_t>> lines;
    for (Cursor const& cursor : list)
        lines.push_back(cursorLines(cursor));
    auto transaction = beginTransaction(true);
    // The line above each block goes below it; the line break stays between them, also when
    // the block ends the text.
    for (auto [first, last] : lineBlocks(lines)) {
        // Once the line above is gone, the block occupies first - 1 to last - 1 and line last is
        // the one after it. For lines A, B, C with B and C moving, only two lines remain and last
        // is 2, so A is appended at the end with its break in front. The line count is the same
        // again afterwards, so the numbers of later blocks still hold.
        std::string above = getLineText(first - 1);
        deleteRange(*transaction, { first - 1, 0 }, { first, 0 });
        if (last < doc.lines.size())
            insertTextAt(*transaction, { last, 0 }, above + "\n");
        else
            insertTextAt(*transaction, doc.end(), "\n" + above);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        // shiftFrom isn't used here, as it would treat the moved line as an edit around the
        // cursors. Each selection just goes up one line with its text and keeps its columns.
        DocPos s = list[i].selectionStart(), e = list[i].selectionEnd();
        list[i].anchor = { s.line - 1, s.column };
        list[i].caret = { e.line - 1, e.column };
        list[i].changed = true;
    }
    endTransaction(transaction);
}

void TextEditor::moveLinesDown()
{
    auto& list = cursorState.cursors;
    if (list.back().selectionEnd().line + 1 >= doc.lines.size())
        return;
    std::vector<std::pair<uint64_t, uint64_t>> lines;
    for (Cursor const& cursor : list)
        lines.push_back(cursorLines(cursor));
    auto transaction = beginTransaction(true);
    // The line below each block goes above it.
    for (auto [first, last] : lineBlocks(lines)) {
        uint64_t below = last + 1;
        std::string text = getLineText(below);
        if (below + 1 < doc.lines.size())
            deleteRange(*transaction, { below, 0 }, { below + 1, 0 });
        else
            deleteRange(*transaction, { last, doc.lines[last].glyphs.size() }, doc.end());
        insertTextAt(*transaction, { first, 0 }, text + "\n");
    }
    for (size_t i = 0; i < list.size(); ++i) {
        DocPos s = list[i].selectionStart(), e = list[i].selectionEnd();
        list[i].anchor = { s.line + 1, s.column };
        list[i].caret = { e.line + 1, e.column };
        list[i].changed = true;
    }
    endTransaction(transaction);
}

void TextEditor::toggleComments()
{
    if (!language() || language()->lineComment.empty())
        return;
    std::string const& comment = language()->lineComment;
    size_t commentLength = 0;
    // Glyphs count characters while the marker is UTF-8, so its length is counted in decoded
    // characters to serve as a column offset.
    for (size_t at = 0; at < comment.size(); at += decodeUtf8(comment, at).second)
        ++commentLength;
    auto transaction = beginTransaction(true);
    auto& list = cursorState.cursors;
    for (size_t i = 0; i < list.size(); ++i) {
        auto [first, last] = cursorLines(list[i]);
        for (uint64_t line = first; line <= last; ++line) {
            auto const& glyphs = doc.lines[line].glyphs;
            if (glyphs.empty())
                continue;
            uint64_t j = 0;
            while (j < glyphs.size() && isWhitespace(glyphs[j].codepoint))
                ++j;
            Line const& l = doc.lines[line];
            // Decided for each line by itself, so a mixed block has its commented lines
            // uncommented and the others commented. The marker is looked for after the indentation
            // and inserted there too.
            if (utf8Matches(lineBegin(l) + ptrdiff_t(j), lineEnd(l), comment)) {
                uint64_t stop = j + commentLength;
                // Takes back the one space that commenting adds. With the marker // at column 0 of
                // "// x", columns 0 to 3 are deleted and x remains.
                if (stop < glyphs.size() && glyphs[stop].codepoint == ' ')
                    ++stop;
                DocPos s { line, j }, e { line, stop };
                deleteRange(*transaction, s, e);
                shiftFrom(i, s, e, false);
            } else {
                DocPos at { line, j };
                DocPos end = insertTextAt(*transaction, at, comment + " ");
                shiftFrom(i, at, end, true);
            }
        }
    }
    endTransaction(transaction);
}

// [SECTION] The clipboard

void TextEditor::copy()
{
    ImGuiIO& io = ImGui::GetIO();
    if (!io.SetClipboardTextFn)
        return;
    std::string text;
    auto const& list = cursorState.cursors;
    bool any = cursorState.anyHasSelection();
    for (size_t i = 0; i < list.size(); ++i) {
        Cursor const& cursor = list[i];
        // If any cursor has a selection, the pieces are joined by line breaks with none at the
        // end, and a cursor without one adds its line. If none has, each cursor's line is copied
        // with a break after it.
        if (any) {
            if (i > 0)
                text += '\n';
            if (cursor.anchor != cursor.caret)
                text += doc.getText(cursor.selectionStart(), cursor.selectionEnd());
            else
                text += getLineText(cursor.caret.line);
        } else {
            text += getLineText(cursor.caret.line);
            text += '\n';
        }
    }
    io.SetClipboardTextFn(io.ClipboardUserData, text.c_str());
}

void TextEditor::cut()
{
    copy();
    auto transaction = beginTransaction(true);
    deleteSelections(*transaction);
    endTransaction(transaction);
}

void TextEditor::paste()
{
    ImGuiIO& io = ImGui::GetIO();
    if (!io.GetClipboardTextFn)
        return;
    char const* clipboard = io.GetClipboardTextFn(io.ClipboardUserData);
    // Leaving before the transaction begins means that an empty clipboard deletes no selection and
    // records nothing.
    if (!clipboard || !*clipboard)
        return;
    // Copied at once, because the buffer belongs to the clipboard callback.
    std::string text = clipboard;
    auto transaction = beginTransaction(true);
    insertText(*transaction, text);
    endTransaction(transaction);
}

