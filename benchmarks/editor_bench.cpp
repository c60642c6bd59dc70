// The script editor's model on a long script: colouring from scratch, one keystroke whose
// colour change ripples to the end, laying out with wrap on, and reading 1 MB of text against
// Dear ImGui's own UTF-8 decoding.
#include "against_reference.h"
#include "editor/text_editor.h"

#include <imgui_internal.h> // ImTextStrFromUtf8

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string MakeLua(int lines)
{
    static const char* const shapes[] = {
        "local total_%d = 0 -- running sum, see below",
        "for i = 1, #pupils do total_%d = total_%d + pupils[i].mark * 1e2 end",
        "  print(string.format(\"pupil %%d: %%s\", i, 'name \\' quoted')) -- %d",
        "  if x.y[%d] and not (a or b) then return {1, 2, 0x1F, .5e-3} end",
    };
    std::string text;
    char line[200];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, shapes[i % 4], i, i);
        text += line;
        text += '\n';
    }
    return text;
}

void ColourFromScratch(benchmark::State& state)
{
    TextEditor editor;
    editor.setLanguage(&TextEditor::Language::Lua());
    editor.setText(MakeLua(10000));
    for (auto _ : state) {
        // A language the editor hasn't coloured with yet: every line from the first.
        TextEditor::Language const* cached = nullptr;
        TextEditor::colourise(cached, editor, editor.document());
        benchmark::DoNotOptimize(editor.document().lines.back().glyphs.data());
    }
}
BENCHMARK(ColourFromScratch)->Unit(benchmark::kMillisecond);

// Typing the last character of "--[[" at the start of line 1 turns the whole rest of the text
// into a comment; taking it away turns it back. Each is one keystroke.
void KeystrokeRipplesToTheEnd(benchmark::State& state)
{
    TextEditor editor;
    editor.setLanguage(&TextEditor::Language::Lua());
    editor.setText("--[\n" + MakeLua(10000));
    auto& doc = editor.document();
    TextEditor::Language const* cached = nullptr;
    TextEditor::colourise(cached, editor, doc);
    doc.modified = false;
    for (auto _ : state) {
        bool open = doc.lines[0].glyphs.size() == 3;
        if (open)
            doc.insertText(editor, { 0, 3 }, "[");
        else
            doc.deleteText({ 0, 3 }, { 0, 4 });
        TextEditor::colourise(cached, editor, doc);
        doc.modified = false;
    }
    if (doc.lines.back().startState != 0 && doc.lines.back().startState != 1)
        state.SkipWithError("the comment didn't reach the end");
}
BENCHMARK(KeystrokeRipplesToTheEnd)->Unit(benchmark::kMillisecond);

void LayOutWithWrap(benchmark::State& state)
{
    TextEditor editor;
    editor.setWordWrap(true);
    editor.setText(MakeLua(10000));
    auto& doc = editor.document();
    uint64_t width = 40;
    for (auto _ : state) {
        // A new wrap width lays out every line again.
        editor.setWrapWidth(width = width == 40 ? 41 : 40);
        editor.rows().update(editor, doc, editor.folds());
        benchmark::DoNotOptimize(editor.rows().rowCount);
    }
}
BENCHMARK(LayOutWithWrap)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    static std::string text;
    while (text.size() < (1u << 20))
        text += "pupil = \"Zo\xC3\xAB \xE4\xB8\xAD\xE6\x96\x87\" -- r\xC3\xA9sum\xC3\xA9 \xF0\x9F\x98\x80\n";
    static std::vector<ImWchar> decoded(text.size() + 1);
    TextEditor editor;
    auto ours = [&editor] {
        editor.document().setText(editor, text);
        return editor.document().lines.size() > 1;
    };
    auto theirs = [] {
        int count = ImTextStrFromUtf8(decoded.data(), int(decoded.size()), text.data(), text.data() + text.size());
        benchmark::DoNotOptimize(decoded.data());
        return count > 0;
    };
    if (!ours() || !theirs() || editor.getText() != text) {
        std::fprintf(stderr, "setText didn't read the text back as it was\n");
        return 1;
    }
    qm::bench::Comparison c;
    c.name = "setText/1MB";
    c.reference = "Dear ImGui's ImTextStrFromUtf8";
    c.bytesPerRun = double(text.size());
    qm::bench::CompareRuns(c, ours, theirs);
    return qm::bench::RunComparisons(argc, argv);
}
