// The four tabs of the fonts, colours and page settings window. Every control edits the
// window's edited style directly; nothing is saved until Save or OK.
//
// Index of this file:
// [SECTION] Shared controls
// [SECTION] Fonts
// [SECTION] Boxes and borders
// [SECTION] Page
// [SECTION] Headers and footers

#include "design/style_window_internal.h"

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "design/edit_fields.h"
#include "design/style_choices.h"
#include "foundation/text.h"
#include "page/page_layout.h"
#include "tutorial/uimap.h"
#include "writing/draw_page.h"
#include "writing/icons.h"
#include "writing/window_helpers.h"

#include <imgui.h>
#include <imgui_internal.h> // the current window and its parent, for the map of controls

#include <cfloat>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qm::style {

namespace {

// [SECTION] Shared controls

const ImVec4 kWarningColour(0.85f, 0.40f, 0.10f, 1.0f);

/// The page's scale on screen at 96 dots an inch: pixels per tenth of a millimetre.
constexpr float kPixelsPerTenth = 0.37795275f;

constexpr const char* kSampleText = "The quick brown fox jumps over the lazy dog. Sam has worked hard this year.";

/// Enters the last item in the map of controls as "<window>/<row>/<what>" (no row: "<window>/<what>"),
/// naming it after the style window also inside a list's popup. Nothing is made while the map
/// isn't recording, so that a frame allocates nothing for it.
void MapItem(const char* row, std::string_view what)
{
    if (!uimap::IsRecording())
        return;
    // A popup's own root is itself; the window it was opened from is its parent's root.
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiWindow* owner = (window->Flags & ImGuiWindowFlags_Popup) && window->ParentWindow
        ? window->ParentWindow->RootWindow
        : window->RootWindow;
    const std::string_view title = owner->Name;
    std::string name(title.substr(0, title.find("###")));
    name += '/';
    if (row) {
        name += row;
        name += '/';
    }
    name += what;
    uimap::AddArea(name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

/// A whole-number field with its label after it, `width` pixels wide, not held to any range.
bool NumberField(const char* label, std::int32_t& value, float width, const char* tooltip = nullptr)
{
    ImGui::SetNextItemWidth(width);
    const bool changed = ImGui::InputScalar(label, ImGuiDataType_S32, &value, nullptr, nullptr, "%d");
    MapItem(nullptr, label);
    ui::HoverTip(tooltip);
    return changed;
}

bool Tick(const char* label, bool& value)
{
    const bool changed = ImGui::Checkbox(label, &value);
    MapItem(nullptr, label);
    return changed;
}

/// "(?)" in the disabled colour, with `tooltip` while hovered.
void HelpMark(const char* tooltip)
{
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    ui::HoverTip(tooltip);
}

// [SECTION] Fonts

/// A square toggle of one font style: highlighted, with white text, while on.
void StyleToggle(const char* label, const char* tooltip, bool& on, const char* row)
{
    const float side = ImGui::GetFrameHeight();
    if (on) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_CheckMark));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetStyleColorVec4(ImGuiCol_CheckMark));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    }
    const bool clicked = ImGui::Button(label, ImVec2(side, side));
    if (on)
        ImGui::PopStyleColor(3);
    MapItem(row, label);
    ui::HoverTip(tooltip);
    if (clicked)
        on = !on;
}

/// The sample of one font: the sample text laid out as one piece in it, at the size it prints,
/// drawn as a page is. The row is as tall as the text's line plus 8 pixels.
void DrawFontSample(App& app, const page::FontSpec& font, float scale)
{
    PageFonts& fonts = app.pageFonts;
    const int index = fonts.FindFont(font.family, font.bold, font.italic);
    const float em = font.size * 4; // tenths of a millimetre per em, as page layout sizes text
    const float pixels = kPixelsPerTenth * scale;
    const float lineHeight = fonts.LineHeight(index) * em;

    page::Piece piece;
    piece.kind = page::kTextPiece;
    piece.a = fonts.MeasureText(index, kSampleText) * em;
    piece.b = lineHeight;
    piece.colour = font.colour;
    piece.font = index;
    piece.scale = em;
    piece.deco = std::uint8_t((font.underline ? 1 : 0) | (font.strike ? 2 : 0));
    piece.text = kSampleText;
    page::Document document;
    document.width = piece.a;
    document.height = lineHeight;
    page::Page sample;
    sample.height = lineHeight;
    sample.pieces.push_back(std::move(piece));

    const ImVec2 at = ImGui::GetCursorScreenPos();
    static const std::vector<float> noFades;
    DrawPage(app, ImGui::GetWindowDrawList(), document, sample, -1, ImVec2(at.x, at.y + 4), pixels, noFades);
    // Only the height is taken: the text runs on over the empty cells beside it rather than
    // widening the column.
    ImGui::Dummy(ImVec2(0, lineHeight * pixels + 8));
}

void DrawFontRow(App& app, StyleWindowState& window, const FontRow& row, float scale)
{
    page::FontSpec& font = window.edited.fonts[size_t(row.slot)];
    const char* name = row.label;
    ImGui::PushID(row.slot);

    // 1. The sample's arrow and the row's name.
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    const bool showing = window.samples.count(row.slot) > 0;
    if (ImGui::ArrowButton("##sample", showing ? ImGuiDir_Down : ImGuiDir_Right)) {
        if (showing)
            window.samples.erase(row.slot);
        else
            window.samples.insert(row.slot);
    }
    MapItem(name, "sample");
    ui::HoverTip(showing ? "Hide the sample" : "Show a sample of this font");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(row.label);

    // 2. The family: the list, or any other typed.
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(140 * scale);
    if (ImGui::BeginCombo("##family", font.family.c_str(), ImGuiComboFlags_HeightLarge)) {
        for (const char* family : kFontFamilies) {
            if (ImGui::Selectable(family, EqualsIgnoringCase(family, font.family)))
                font.family = family;
        }
        ImGui::Separator();
        ImGui::TextUnformatted("Another font:");
        ImGui::SetNextItemWidth(200 * scale);
        (void)InputString("##other", font.family);
        ImGui::EndCombo();
    }
    MapItem(name, "family");

    // 3. The size, typed or chosen, held to what the window allows.
    ImGui::TableSetColumnIndex(2);
    ImGui::SetNextItemWidth(52 * scale);
    if (ImGui::InputFloat("##size", &font.size, 0, 0, "%g"))
        font.size = HeldFontSize(font.size);
    MapItem(name, "size");
    ImGui::SameLine(0, 0);
    if (ImGui::BeginCombo("##sizes", nullptr, ImGuiComboFlags_NoPreview | ImGuiComboFlags_HeightLarge)) {
        for (float size : kFontSizes) {
            char text[16];
            std::snprintf(text, sizeof text, "%g", double(size));
            if (ImGui::Selectable(text, SameFontSize(size, font.size)))
                font.size = HeldFontSize(size);
            if (uimap::IsRecording())
                MapItem(name, std::string("sizes/") + text);
        }
        ImGui::EndCombo();
    }
    MapItem(name, "sizes");

    // 4. Bold, italic, underlined, struck through.
    ImGui::TableSetColumnIndex(3);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(1 * scale, ImGui::GetStyle().ItemSpacing.y));
    StyleToggle("B", "Bold", font.bold, name);
    ImGui::SameLine();
    StyleToggle("I", "Italic", font.italic, name);
    ImGui::SameLine();
    StyleToggle("U", "Underlined", font.underline, name);
    ImGui::SameLine();
    StyleToggle("S", "Struck through", font.strike, name);
    ImGui::PopStyleVar();

    // 5. The colour.
    ImGui::TableSetColumnIndex(4);
    (void)ColourField("##colour", font.colour);
    MapItem(name, "colour");

    // 6. The sample, in a row of its own.
    if (showing) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(1);
        DrawFontSample(app, font, scale);
    }
    ImGui::PopID();
}

// [SECTION] Boxes and borders

void DrawBulletChoice(std::int32_t bullet, float size)
{
    char icon[16];
    std::snprintf(icon, sizeof icon, "bullet%d", int(bullet));
    if (HasIcon(icon)) {
        DrawIcon(icon, size, 1.0f);
        ImGui::SameLine();
    }
}

}

void DrawFontsTab(App& app, StyleWindowState& window, float scale)
{
    // The cells don't clip, so that a sample's text runs on past its column.
    const ImGuiTableFlags flags = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg | ImGuiTableFlags_NoClip
        | ImGuiTableFlags_BordersInnerH;
    if (!ImGui::BeginTable("##fonts", 5, flags))
        return;
    ImGui::TableSetupColumn("Used for");
    ImGui::TableSetupColumn("Font");
    ImGui::TableSetupColumn("Size");
    ImGui::TableSetupColumn("Style");
    ImGui::TableSetupColumn("Colour");
    ImGui::TableHeadersRow();
    for (const FontRow& row : kFontRows)
        DrawFontRow(app, window, row, scale);
    ImGui::EndTable();
}

void DrawBoxesTab(StyleWindowState& window, float scale)
{
    page::Style& style = window.edited;
    const float width = 80 * scale;

    ui::SeparatorText("Boxes round subjects");
    NumberField("Line width", style.boxw, width, "Tenths of a millimetre.");
    NumberField("Margin inside", style.boxm, width, "From the box's line to the text, in tenths of a millimetre.");
    (void)ColourField("Line colour", style.boxc);
    (void)ColourField("Background", style.boxb);

    ui::SeparatorText("Page border");
    Tick("On the front page", style.border0);
    Tick("On the other pages", style.border1);
    NumberField("Width##border", style.borderw, width);
    NumberField("Distance from the edge", style.borderd, width, "Tenths of a millimetre.");
    (void)ColourField("Colour##border", style.borderc);

    ui::SeparatorText("Bullets");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Default bullet");
    ImGui::SameLine();
    const int shown = ShownBullet(style.bullet);
    const float iconSize = ImGui::GetTextLineHeight();
    ImGui::SetNextItemWidth(200 * scale);
    if (ImGui::BeginCombo("##bullet", kBulletNames[size_t(shown)], ImGuiComboFlags_HeightLarge)) {
        for (int bullet = 0; bullet < int(kBulletNames.size()); ++bullet) {
            ImGui::PushID(bullet);
            DrawBulletChoice(bullet, iconSize);
            if (ImGui::Selectable(kBulletNames[size_t(bullet)], bullet == shown))
                style.bullet = bullet;
            if (uimap::IsRecording())
                MapItem("bullet", kBulletNames[size_t(bullet)]);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    MapItem(nullptr, "bullet");
    ui::HoverTip("The bullet [bullet] draws (and Insert > Bullet). [bullet,n] picks one of the others.");
    ImGui::SameLine();
    DrawBulletChoice(shown, iconSize);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(kBulletNames[size_t(shown)]);
}

void DrawPageTab(App& app, StyleWindowState& window, float scale)
{
    page::Style& style = window.edited;
    const float width = 80 * scale;
    // The second field of a pair starts here, so that the pairs line up.
    const float pairColumn = ImGui::GetCursorPosX() + 190 * scale;

    ui::SeparatorText("Paper");
    const page::Paper chosen = page::FindPaper(style.paper);
    ImGui::SetNextItemWidth(220 * scale);
    if (ImGui::BeginCombo("##paper", PaperLabel(chosen).c_str())) {
        for (const page::Paper& paper : page::PaperSizes()) {
            if (ImGui::Selectable(PaperLabel(paper).c_str(), paper.name == chosen.name))
                style.paper = paper.name;
            MapItem("paper", paper.name);
        }
        ImGui::EndCombo();
    }
    MapItem(nullptr, "paper");
    HelpMark(window.layout ? "The paper this layout's reports are laid out, printed and saved as PDF on (portrait or "
                             "landscape as the layout is).\nBooklets put two pages a side on A4 (Letter for Letter "
                             "and Legal): A5 pages at their real size.\nThe classic program prints every layout on A4."
                           : "The paper every layout is on, unless a layout has its own (Layouts > Edit > Page "
                             "settings...).\nThe classic program prints on A4 whatever this says.");

    ui::SeparatorText("Margins (tenths of a millimetre)");
    NumberField("Top", style.top, width);
    ImGui::SameLine(pairColumn);
    NumberField("Bottom", style.bottom, width);
    NumberField("Left", style.left, width);
    ImGui::SameLine(pairColumn);
    NumberField("Right", style.right, width);
    NumberField("Header", style.header, width, "How far the header's text sits above the top margin.");
    ImGui::SameLine(pairColumn);
    NumberField("Footer", style.footer, width, "How far the footer's text sits below the bottom margin.");

    ui::SeparatorText("Page numbers");
    NumberField("First page number", style.start, width);
    Tick("Show page number 0", style.page0);

    ui::SeparatorText("Subject titles");
    const int translation = ShownTranslation(style.translate);
    ImGui::SetNextItemWidth(220 * scale);
    if (ImGui::BeginCombo("Translate", kTranslateNames[size_t(translation)])) {
        for (int choice = 0; choice < int(kTranslateNames.size()); ++choice) {
            if (ImGui::Selectable(kTranslateNames[size_t(choice)], choice == translation))
                style.translate = choice;
            MapItem("Translate", kTranslateNames[size_t(choice)]);
        }
        ImGui::EndCombo();
    }
    MapItem(nullptr, "Translate");
    if (style.translate != 0 && app.titles.Empty()) {
        ImGui::TextColored(kWarningColour, "The titles table (translate.txt) hasn't been downloaded yet:");
        ImGui::TextColored(kWarningColour, "use Check for new dictionaries, or titles stay as written.");
    }

    ui::SeparatorText("Writing");
    Tick("A long report may go on over the page", style.subbreaks);
    Tick("Two spaces after a full stop", style.twospaces);
    Tick("Don't warn about names and pronouns (\"not smart\")", style.dumb);
    bool assessment = style.assessment != 0;
    if (Tick("Teachers record attainment (the margin tag)", assessment))
        style.assessment = assessment ? TickedAssessment(window.base.assessment) : 0;
}

void DrawHeadersTab(StyleWindowState& window)
{
    page::Style& style = window.edited;
    ImGui::TextWrapped("Text and [markup], e.g. [school], [forename] [surname], [r] to set the rest right, [c] to "
                       "centre it, [pageno,Page ].");
    struct Field {
        const char* label;
        std::string* text;
    };
    const Field fields[] = {
        { "Header on odd pages", &style.oheader },
        { "Header on even pages", &style.eheader },
        { "Header on the front page", &style.fheader },
        { "Footer on odd pages", &style.ofooter },
        { "Footer on even pages", &style.efooter },
        { "Footer on the front page", &style.ffooter },
    };
    for (const Field& field : fields) {
        ImGui::TextUnformatted(field.label);
        ImGui::SetNextItemWidth(-FLT_MIN);
        (void)InputString(("##" + std::string(field.label)).c_str(), *field.text);
        MapItem(nullptr, field.label);
    }
}

}
