/*
 * Lets a test state an editor's text and cursors as one string. Parse splits such a string into
 * plain text and cursor positions, Place loads both into an editor, and Show writes the editor's
 * state back in the same notation for comparison.
 */
#pragma once
// Texts with their cursors written in, for the script editor's tests: "|" is a caret; "«" is
// the anchor of a selection that runs forward to the next "|", "»" the anchor of one that runs
// backward from the "|" before it.

#include "editor/text_editor.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using DocPos = TextEditor::DocPos;

struct Marked {
    std::string text;
    std::vector<std::pair<DocPos, DocPos>> cursors; // anchor, caret
};

// Columns count characters of the text without its marks: "a«bc|" gives "abc" with anchor {0, 1}
// and caret {0, 3}.
Marked Parse(std::string const& marked)
{
    Marked out;
    DocPos at;
    std::optional<DocPos> forwardAnchor;
    for (size_t i = 0; i < marked.size();) {
        auto [c, length] = TextEditor::decodeUtf8(marked, i);
        i += length;
        if (c == '|') {
            if (forwardAnchor) {
                out.cursors.emplace_back(*forwardAnchor, at);
                forwardAnchor.reset();
            } else {
                out.cursors.emplace_back(at, at);
            }
        } else if (c == U'«') {
            forwardAnchor = at;
        } else if (c == U'»') {
            // Rewrites the cursor the last "|" made, so a "|" must come first: "a|bc»" has caret
            // {0, 1} and anchor {0, 3}.
            out.cursors.back().first = at;
        } else {
            out.text.append(marked, i - length, length);
            if (c == '\n')
                at = { at.line + 1, 0 };
            else
                ++at.column;
        }
    }
    return out;
}

std::string Show(TextEditor const& editor, TextEditor::Cursors const& cursors)
{
    auto const& lines = editor.document().lines;
    std::string out;
    for (uint64_t l = 0; l < lines.size(); ++l) {
        // Goes one past the last glyph, since a cursor may stand at the line's end.
        for (uint64_t col = 0; col <= lines[l].glyphs.size(); ++col) {
            DocPos here { l, col };
            for (auto const& cursor : cursors.cursors) {
                if (cursor.anchor == here && cursor.anchor < cursor.caret)
                    out += "«";
                if (cursor.caret == here)
                    out += "|";
                if (cursor.anchor == here && cursor.caret < cursor.anchor)
                    out += "»";
            }
            if (col < lines[l].glyphs.size()) {
                char bytes[4];
                out.append(bytes, TextEditor::encodeUtf8(lines[l].glyphs[col].codepoint, bytes));
            }
        }
        if (l + 1 < lines.size())
            out += '\n';
    }
    return out;
}

// Needs at least one "|", as at(0) throws without a cursor. The text goes in first because setText
// puts the cursors back to their default.
void Place(TextEditor& editor, std::string const& marked)
{
    Marked m = Parse(marked);
    editor.setText(m.text);
    auto& cursors = editor.cursors();
    cursors.reset(m.cursors.at(0).first);
    cursors.cursors[0].caret = m.cursors[0].second;
    for (size_t i = 1; i < m.cursors.size(); ++i)
        cursors.add(m.cursors[i].first, m.cursors[i].second);
    cursors.normalize(editor.document());
    editor.update();
}

}
