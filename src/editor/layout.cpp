// Folding, word wrap and the visual rows between the document and the screen.
//
// Per frame, after bracket matching:
// Folds::update()        fold ranges from the bracket pairs that span lines; hidden lines get 3
// Rows::update()         lays out the lines marked needsLayout (all of them when tab size, wrap
// |                      or wrap width changed), then rebuilds the row list in one pass
// MinimapRows::update()  colour runs per row, when the rows or the option changed

#include "editor/text_editor.h"

#include <algorithm>
#include <cmath>

bool TextEditor::Folds::update(TextEditor const& editor, Document& document, Brackets const& brackets)
{
    auto& lines = document.lines;
    if (recompute) {
        changed = true;
        recompute = false;
    }
    if (editor.folding() != enabledWhenBuilt) {
        enabledWhenBuilt = editor.folding();
        if (!enabledWhenBuilt) {
            ranges.clear();
            for (Line& line : lines)
                line.foldState = 2;
        }
        changed = true;
    }
    if (brackets.changed)
        changed = true;
    if (editor.folding() && changed) {
        std::vector<bool> folded(lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            folded[i] = lines[i].foldState == 1;
        ranges.clear();
        for (BracketPair const& pair : brackets.pairs)
            if (pair.openLine != pair.closeLine && pair.closeLine < lines.size())
                ranges.emplace_back(pair.openLine, pair.closeLine);
        for (Line& line : lines)
            line.foldState = 2;
        for (auto [first, last] : ranges) {
            if (folded[first]) {
                lines[first].foldState = 1;
                for (uint64_t k = first + 1; k <= last; ++k)
                    lines[k].foldState = 3;
            } else if (lines[first].foldState != 3) {
                lines[first].foldState = 0;
            }
        }
    }
    return changed;
}

void TextEditor::LineBreakRules::apply(Line& line)
{
    auto& glyphs = line.glyphs;
    if (glyphs.empty())
        return;
    if (glyphs.size() == 1) {
        glyphs[0].breakAfter = 2;
        return;
    }
    if (setsStale) {
        auto fill = [](std::unordered_set<char32_t>& set, std::string_view chars) {
            set.clear();
            for (size_t at = 0; at < chars.size();) {
                auto [c, length] = decodeUtf8(chars, at);
                set.insert(c);
                at += length;
            }
        };
        fill(breakAfterSet, breakAfterChars);
        fill(breakBeforeSet, breakBeforeChars);
        for (char32_t c = 0; c < 256; ++c)
            latin1[c] = uint8_t((breakAfterSet.contains(c) ? 1 : 0) | (breakBeforeSet.contains(c) ? 2 : 0));
        setsStale = false;
    }
    auto rule = [&](char32_t c) {
        if (c < 256)
            return latin1[c];
        return uint8_t((breakAfterSet.contains(c) ? 1 : 0) | (breakBeforeSet.contains(c) ? 2 : 0));
    };
    for (size_t i = 0; i < glyphs.size(); ++i) {
        uint8_t r = rule(glyphs[i].codepoint);
        if (r & 1) {
            glyphs[i].breakAfter = 1;
        } else if (i > 0 && (r & 2)) {
            glyphs[i - 1].breakAfter = 1;
            glyphs[i].breakAfter = 2;
        } else {
            glyphs[i].breakAfter = 2;
        }
    }
    glyphs.back().breakAfter = 2;
}

void TextEditor::Rows::layoutLine(Line& line, uint64_t tabSize, bool wrap, uint64_t wrapWidth)
{
    tabSize = std::max<uint64_t>(tabSize, 1);
    uint64_t width = 0;
    for (Glyph& glyph : line.glyphs) {
        char32_t c = glyph.codepoint;
        if (c == '\t')
            glyph.columns = uint8_t(std::min<uint64_t>(tabSize - width % tabSize, 255));
        else
            glyph.columns = c <= 0x10FF ? 1 : columnsOf(c);
        width += glyph.columns;
    }
    if (!wrap) {
        line.maxWidth = width;
        line.rowCount = 1;
        line.sections.reset();
    } else {
        breaks.apply(line);
        splitLine(line, wrapWidth);
    }
    line.needsLayout = false;
}

void TextEditor::Rows::splitLine(Line& line, uint64_t wrapWidth)
{
    auto const& glyphs = line.glyphs;
    // Most lines fit on one row and keep no sections: their rows are gathered in a buffer that
    // is reused from line to line.
    thread_local std::vector<LineSection> sections;
    sections.clear();
    uint64_t start = 0, width = 0, leading = 0;
    bool firstRow = true, inLeading = true;
    uint64_t opportunity = 0, opportunityWidth = 0;
    auto endRow = [&](uint64_t end, uint64_t rowWidth) {
        sections.push_back({ start, end, rowWidth, firstRow ? 0 : leading });
        start = end;
        firstRow = false;
        width = leading;
        opportunity = 0;
    };
    for (uint64_t i = 0; i < glyphs.size();) {
        Glyph const& glyph = glyphs[i];
        if (glyph.breakAfter == 0) {
            // A mandatory break: the row ends before the glyph and a new segment starts after it.
            endRow(i, width);
            start = i + 1;
            width = leading = 0;
            firstRow = inLeading = true;
            ++i;
            continue;
        }
        width += glyph.columns;
        if (inLeading) {
            if (isWhitespace(glyph.codepoint))
                leading += glyph.columns;
            else
                inLeading = false;
        }
        if (width < wrapWidth) {
            if (glyph.breakAfter == 1) {
                opportunity = i + 1;
                opportunityWidth = width;
            }
            ++i;
        } else if (opportunity > start) {
            uint64_t at = opportunity;
            endRow(at, opportunityWidth);
            i = at;
        } else {
            endRow(i + 1, width);
            ++i;
        }
    }
    sections.push_back({ start, glyphs.size(), width, firstRow ? 0 : leading });
    if (sections.size() == 1) {
        line.sections.reset();
        line.rowCount = 1;
        line.maxWidth = sections[0].width;
        return;
    }
    line.rowCount = sections.size();
    line.maxWidth = 0;
    for (auto const& section : sections)
        line.maxWidth = std::max(line.maxWidth, section.width);
    line.sections = std::make_shared<std::vector<LineSection>>(sections);
}

bool TextEditor::Rows::update(TextEditor const& editor, Document& document, Folds const& folds)
{
    auto& lines = document.lines;
    bool wrap = editor.wordWrap();
    if (!built || editor.tabSize() != tabSizeWhenBuilt || wrap != wrapWhenBuilt
        || (wrap && editor.wrapWidth() != wrapWidthWhenBuilt)) {
        built = true;
        tabSizeWhenBuilt = editor.tabSize();
        wrapWhenBuilt = wrap;
        wrapWidthWhenBuilt = editor.wrapWidth();
        for (Line& line : lines)
            layoutLine(line, tabSizeWhenBuilt, wrap, wrapWidthWhenBuilt);
    } else if (document.modified) {
        for (Line& line : lines)
            if (line.needsLayout)
                layoutLine(line, tabSizeWhenBuilt, wrap, wrapWidthWhenBuilt);
    } else if (!folds.changed) {
        changed = false;
        return false;
    }
    changed = true;
    rows.clear();
    rowCount = 0;
    widestRow = 0;
    for (uint64_t i = 0; i < lines.size(); ++i) {
        Line& line = lines[i];
        line.firstRow = rowCount;
        if (line.foldState == 3)
            continue;
        rowCount += line.rowCount;
        widestRow = std::max(widestRow, line.maxWidth);
        if (line.sections)
            for (uint64_t k = 0; k < line.sections->size(); ++k)
                rows.push_back({ i, k, (*line.sections)[k].width });
        else
            rows.push_back({ i, 0, line.maxWidth });
    }
    return true;
}

std::pair<uint64_t, uint64_t> TextEditor::Rows::rowAndX(Document const& document, DocPos at) const
{
    if (rows.empty())
        return { 0, 0 };
    Line const& line = document.lines[at.line];
    auto columnsBetween = [&](uint64_t from, uint64_t to) {
        uint64_t x = 0;
        for (uint64_t k = from; k < to && k < line.glyphs.size(); ++k)
            x += line.glyphs[k].columns;
        return x;
    };
    if (line.foldState == 3) {
        uint64_t row = std::min<uint64_t>(line.firstRow, rows.size() - 1);
        return { line.firstRow, rows[row].width };
    }
    if (line.sections) {
        auto const& sections = *line.sections;
        for (uint64_t k = 0; k < sections.size(); ++k)
            if (sections[k].start <= at.column && at.column <= sections[k].end)
                return { line.firstRow + k, sections[k].indent + columnsBetween(sections[k].start, at.column) };
        return { line.firstRow + sections.size(), 0 };
    }
    return { line.firstRow, columnsBetween(0, at.column) };
}

TextEditor::PointHit TextEditor::Rows::positionAt(Document const& document, double x, double y) const
{
    if (y <= 0 || rows.empty())
        return {};
    auto r = uint64_t(std::floor(y));
    if (r >= rows.size()) {
        DocPos end = document.end();
        return { end, end, 0 };
    }
    Row const& row = rows[r];
    Line const& line = document.lines[row.line];
    uint64_t start = 0, stop = line.glyphs.size(), indent = 0;
    if (line.sections) {
        auto const& section = (*line.sections)[row.section];
        start = section.start;
        stop = section.end;
        indent = section.indent;
    }
    DocPos rowStart { row.line, start }, rowEnd { row.line, stop };
    if (x <= double(indent))
        return { rowStart, rowStart, 0 };
    if (x > double(row.width))
        return { rowEnd, rowEnd, 0 };
    double left = double(indent);
    for (uint64_t k = start; k < stop; ++k) {
        double right = left + line.glyphs[k].columns;
        if (x < right || k + 1 == stop) {
            DocPos glyph { row.line, k };
            DocPos nearest = x - left <= right - x ? glyph : DocPos { row.line, k + 1 };
            return { glyph, nearest, right - x };
        }
        left = right;
    }
    return { rowEnd, rowEnd, 0 };
}

bool TextEditor::MinimapRows::update(TextEditor const& editor, Document const& document, Rows const& rows)
{
    if (editor.showMiniMap() == minimapWhenBuilt && !rows.changed)
        return false;
    minimapWhenBuilt = editor.showMiniMap();
    // Nothing is kept while the minimap is off: a keystroke then costs no pass over the rows.
    if (!minimapWhenBuilt) {
        entries.clear();
        return true;
    }
    // The entries are reused, so that each row's runs keep their room from the last time.
    entries.resize(rows.rows.size());
    for (auto& entry : entries) {
        entry.runs.clear();
        entry.background = 0;
    }
    for (size_t r = 0; r < rows.rows.size(); ++r) {
        Row const& row = rows.rows[r];
        Line const& line = document.lines[row.line];
        uint64_t start = 0, stop = line.glyphs.size(), x = 0;
        if (line.sections) {
            start = (*line.sections)[row.section].start;
            stop = (*line.sections)[row.section].end;
            x = (*line.sections)[row.section].indent;
        }
        auto& runs = entries[r].runs;
        for (uint64_t k = start; k < stop; ++k) {
            Glyph const& glyph = line.glyphs[k];
            uint64_t next = x + glyph.columns;
            if (glyph.colour != 13) {
                if (!runs.empty() && runs.back().colour == glyph.colour && runs.back().endX == x)
                    runs.back().endX = next;
                else
                    runs.push_back({ x, next, glyph.colour });
            }
            x = next;
        }
    }
    return true;
}
