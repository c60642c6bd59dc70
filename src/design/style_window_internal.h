#pragma once
// The tabs of the fonts, colours and page settings window (design/style_tabs.cpp), drawn by
// App::DrawStyleWindow (design/style_window.cpp). Each edits the window's edited style in
// place. UI thread only, inside the window's settings pane.

namespace qm {

class App;
struct StyleWindowState;

namespace style {

/// "Fonts": the table of the 23 fonts with their samples.
void DrawFontsTab(App& app, StyleWindowState& window, float scale);
/// "Boxes and borders": subject boxes, the page border and the default bullet.
void DrawBoxesTab(StyleWindowState& window, float scale);
/// "Page": paper, margins, page numbers, subject titles and writing options.
void DrawPageTab(App& app, StyleWindowState& window, float scale);
/// "Headers and footers": the six header and footer texts.
void DrawHeadersTab(StyleWindowState& window);

}

}
