// The script editor on a long script: colouring from scratch, one keystroke whose colour change
// ripples to the end, laying out with wrap on, a character typed at 100 cursors, reading 1 MB of
// text against Dear ImGui's own UTF-8 decoding, and one frame of a 10,000-line script scrolled
// to its middle against Dear ImGui's InputTextMultiline showing the same text, headless; find
// all over the script and 1 MB of prose classified by the Unicode line-breaking rules.
#include "against_reference.h"
#include "editor/text_editor.h"

#include <imgui.h>
#include <imgui_internal.h> // ImTextStrFromUtf8, the input box's window

#include <chrono>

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

// A headless UI context with its font atlas built, for the editor's frames.
struct HeadlessUi {
    HeadlessUi()
    {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 900);
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessUi() { ImGui::DestroyContext(context); }
    ImGuiContext* context = nullptr;
};

// One frame with one window filling the display, `draw` inside it.
template<typename Draw>
void Frame(char const* window, Draw const& draw)
{
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin(window, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    draw();
    ImGui::End();
    ImGui::Render();
}

// A character typed at 100 cursors on 100 lines of a 10,000-line script, with the update that
// follows it in the frame (colouring, brackets, rows).
void TypeAtHundredCursors(benchmark::State& state)
{
    HeadlessUi ui;
    TextEditor editor;
    editor.setLanguage(&TextEditor::Language::Lua());
    editor.setText(MakeLua(10000));
    for (uint64_t i = 0; i < 100; ++i) {
        TextEditor::DocPos at { i * 100, 0 };
        if (i == 0)
            editor.cursors().reset(at);
        else
            editor.cursors().add(at, at);
    }
    editor.update();
    std::vector<double> milliseconds;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        editor.insertCharacter('x');
        editor.update();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (editor.cursors().cursors.size() != 100 || editor.getLineText(9900).rfind("xx", 0) != 0)
        state.SkipWithError("the character didn't reach every cursor");
    std::sort(milliseconds.begin(), milliseconds.end());
    if (!milliseconds.empty())
        qm::bench::AddFigure({ "Script editor: a character typed at 100 cursors", milliseconds[milliseconds.size() / 2],
            "the budget", 2.0, "ms", 1.0, false });
}
BENCHMARK(TypeAtHundredCursors)->Unit(benchmark::kMillisecond)->Iterations(400);

// Find All over a 10,000-line script: one cursor per match (2,500 of them), at most 5 ms.
void FindAllInTenThousandLines(benchmark::State& state)
{
    TextEditor editor;
    editor.setText(MakeLua(10000));
    std::vector<double> milliseconds;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        editor.findAll("Running SUM", false, false);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (editor.cursors().cursors.size() != 2500)
        state.SkipWithError("find all didn't find every match");
    std::sort(milliseconds.begin(), milliseconds.end());
    if (!milliseconds.empty())
        qm::bench::AddFigure({ "Script editor: find all over 10,000 lines", milliseconds[milliseconds.size() / 2], "the budget", 5.0,
            "ms", 1.0, false });
}
BENCHMARK(FindAllInTenThousandLines)->Unit(benchmark::kMillisecond)->Iterations(50);

// 1 MB of prose classified by the Unicode line-breaking rules, a line at a time, at most 20 ms.
void ClassifyProse(benchmark::State& state)
{
    std::string paragraph = "The pupils\u2019 \u201Cend-of-term\u201D marks (about 72.5%) were read aloud; "
                            "everyone\u2014even Zo\u00EB\u2014clapped. \u4E2D\u6587\u3002 ";
    std::vector<TextEditor::Line> lines;
    size_t bytes = 0;
    while (bytes < (1u << 20)) {
        TextEditor::Line line;
        for (int k = 0; k < 8; ++k)
            for (size_t at = 0; at < paragraph.size();) {
                auto [c, length] = TextEditor::decodeUtf8(paragraph, at);
                at += length;
                line.glyphs.push_back(TextEditor::Glyph { c });
            }
        bytes += 8 * paragraph.size();
        lines.push_back(std::move(line));
    }
    TextEditor::LineBreakRules rules;
    rules.unicodeMode = true;
    std::vector<double> milliseconds;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (TextEditor::Line& line : lines)
            rules.apply(line);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // "The " may end a row after the blank, never before it.
    auto const& first = lines.front().glyphs;
    if (first[2].breakAfter != 2 || first[3].breakAfter != 1)
        state.SkipWithError("the classes aren't those of the rules");
    std::sort(milliseconds.begin(), milliseconds.end());
    if (!milliseconds.empty())
        qm::bench::AddFigure({ "Script editor: 1 MB of prose by the Unicode line breaks", milliseconds[milliseconds.size() / 2],
            "the budget", 20.0, "ms", 1.0, false });
}
BENCHMARK(ClassifyProse)->Unit(benchmark::kMillisecond)->Iterations(30);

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

    // One frame of a 10,000-line script scrolled to its middle: our editor against Dear ImGui's
    // multi-line input box showing the same text, each in a window of its own in one context.
    static HeadlessUi ui;
    static TextEditor frameEditor;
    static std::string script = MakeLua(10000);
    frameEditor.setLanguage(&TextEditor::Language::Lua());
    frameEditor.setText(script);
    frameEditor.setCursorPosition({ 5000, 0 });
    for (int i = 0; i < 4; ++i)
        Frame("editor", [] { frameEditor.render("##luau"); });
    auto editorFrame = [] {
        Frame("editor", [] { frameEditor.render("##luau"); });
        return frameEditor.view().firstRow > 4000;
    };
    static std::vector<char> buffer(script.begin(), script.end());
    buffer.push_back(0);
    auto inputFrame = [] {
        Frame("input", [] { ImGui::InputTextMultiline("##text", buffer.data(), buffer.size(), ImVec2(-1, -1)); });
        return true;
    };
    inputFrame();
    // Its child window scrolled to the middle as well (1.86 has no call for another's scroll).
    for (ImGuiWindow* window : GImGui->Windows)
        if (window->ParentWindow && std::string(window->ParentWindow->Name) == "input")
            window->Scroll.y = window->ContentSize.y / 2;
    inputFrame();
    if (!editorFrame()) {
        std::fprintf(stderr, "the editor's view isn't at the middle of the script\n");
        return 1;
    }
    qm::bench::Comparison frame;
    frame.name = "Script editor frame/10,000 lines";
    frame.reference = "Dear ImGui's InputTextMultiline";
    frame.unit = benchmark::kMicrosecond;
    qm::bench::CompareRuns(frame, editorFrame, inputFrame);
    int status = qm::bench::RunComparisons(argc, argv);
    // The frame's own budget, beside the ratio to the input box.
    for (auto const& outcome : qm::bench::Outcomes()) {
        if (outcome.comparison.name == frame.name && !outcome.ours.empty())
            qm::bench::AddFigure({ "Script editor: one frame of 10,000 lines", qm::bench::Quantile(outcome.ours, 0.5) * 1000,
                "the budget", 1.0, "ms", 1.0, false });
    }
    return status;
}
