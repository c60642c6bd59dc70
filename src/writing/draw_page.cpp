// Pages on screen. Each run of pieces of one box is drawn under a clip rectangle of its own:
// the box's vertical extent (moved down while the box fades in) across the paper and 12.1 mm
// either side of it, where margin marks stand. Pieces without a box are clipped to the page.

#include "writing/draw_page.h"

#include "app/app.h"
#include "page/open_class_layout.h"
#include "writing/icons.h"
#include "writing/report_pictures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace qm {

namespace {

constexpr float kPi = 3.14159265358979f;

ImU32 ScreenColour(std::uint32_t colour, std::uint8_t alpha, float fade)
{
    const float a = std::clamp(float(alpha) * fade / 255.0f, 0.0f, 1.0f);
    return IM_COL32((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, int(std::floor(255.0f * a)));
}

bool Transparent(ImU32 colour)
{
    return (colour >> IM_COL32_A_SHIFT) == 0;
}

// The UI library strokes a line half a pixel right of and below the ends it is given, an
// outline half a pixel inside its rectangle and a ring half a pixel inside its radius, so that a
// one-pixel line at whole coordinates fills whole pixels. A page's lines are centred on their
// coordinates, as the page renderer draws them on paper, so the ends, corners and radii given
// to it are moved by that half pixel the other way.
constexpr float kStrokeShift = 0.5f;

void DrawRectangle(ImDrawList* list, const page::Piece& piece, ImVec2 at, float scale, ImU32 colour)
{
    ImVec2 end(at.x + scale * piece.a, at.y + scale * piece.b);
    if (piece.thickness > 0) {
        list->AddRect(ImVec2(at.x - kStrokeShift, at.y - kStrokeShift),
            ImVec2(end.x + kStrokeShift, end.y + kStrokeShift), colour, 0.0f, 0, std::max(1.0f, scale * piece.thickness));
        return;
    }
    if (piece.a > 0 && piece.b > 0) {
        // A side under a pixel is widened to one about its middle, so hairlines stay visible.
        if (end.x - at.x < 1.0f) {
            float middle = (at.x + end.x) * 0.5f;
            at.x = middle - 0.5f;
            end.x = middle + 0.5f;
        }
        if (end.y - at.y < 1.0f) {
            float middle = (at.y + end.y) * 0.5f;
            at.y = middle - 0.5f;
            end.y = middle + 0.5f;
        }
    }
    list->AddRectFilled(at, end, colour);
}

void DrawCircle(ImDrawList* list, const page::Piece& piece, ImVec2 centre, float scale, ImU32 colour)
{
    const float radius = scale * piece.a;
    const float width = std::max(1.0f, scale * piece.thickness);
    if (piece.arc == 1 || piece.arc == 2) {
        // Angles with y pointing down: the left half runs from the bottom through the left.
        const float from = piece.arc == 1 ? kPi * 0.5f : -kPi * 0.5f;
        list->PathArcTo(centre, radius, from, from + kPi, 24);
        if (piece.thickness > 0)
            list->PathStroke(colour, 0, width);
        else
            list->PathFillConvex(colour);
        return;
    }
    if (Transparent(colour) || radius < 0.5f)
        return;
    if (piece.thickness > 0)
        list->AddCircle(centre, radius + kStrokeShift, colour, 48, width);
    else
        list->AddCircleFilled(centre, radius, colour, 48);
}

// The least size marker text (the attainment word, the word count) is drawn at on screen, as
// the UI library's font size (ascent to descent). Laid out at 6 points it is a few pixels high at
// an ordinary zoom, and the screen font's smallest size, drawn that small, loses the thin
// strokes that tell B from R and E from F.
constexpr float kLeastMarkerTextPixels = 12.0f;

// Consecutive marker text pieces of one box on one centre line: the letters of a vertical word,
// or a label across a box. Drawn larger than laid out, their centres move away from the run's
// centre by the same factor as their size, so that stacked letters stay apart.
struct MarkerRun {
    size_t end = 0;       // one past its last piece
    float factor = 1.0f;  // how much larger than laid out
    float centreY = 0.0f; // page units
};

bool IsMarkerText(const page::Piece& piece)
{
    return piece.kind == page::kTextPiece && piece.scale == page::kMarkerFontScale;
}

MarkerRun FindMarkerRun(const std::vector<page::Piece>& pieces, size_t first, float factor)
{
    const page::Piece& head = pieces[first];
    const float centreX = head.x + head.a / 2;
    size_t end = first + 1;
    while (end < pieces.size() && IsMarkerText(pieces[end]) && pieces[end].box == head.box
        && std::fabs(pieces[end].x + pieces[end].a / 2 - centreX) < 0.5f)
        ++end;
    const page::Piece& last = pieces[end - 1];
    return { end, factor, (head.y + last.y + last.b) / 2 };
}

}

void DrawPage(App& app, ImDrawList* list, const page::Document& document, const page::Page& page, int pupil,
    ImVec2 origin, float scale, const std::vector<float>& fades)
{
    if (!list)
        return;
    if (pupil < 0)
        pupil = app.currentPupil;
    PageFonts& fonts = app.pageFonts;
    const auto& loaded = fonts.Fonts();

    // The picture references are made when the page first shows a picture.
    std::optional<ReportPictures> pictures;
    const Pupil* record = pupil >= 0 && pupil < app.openClass.PupilCount() ? &app.openClass.pupils[size_t(pupil)] : nullptr;

    // 12.1 mm either side of the paper, for marks in the margin.
    const float left = origin.x - 121.0f * scale;
    const float right = origin.x + scale * document.width + 121.0f * scale;

    int box = -2;
    bool pushed = false;
    float fade = 1.0f;
    float offset = 0.0f;
    MarkerRun markerRun;
    for (size_t pieceIndex = 0; pieceIndex < page.pieces.size(); ++pieceIndex) {
        const page::Piece& piece = page.pieces[pieceIndex];
        // 1. A new box: its own clip rectangle, fade and offset.
        if (piece.box != box) {
            if (pushed)
                list->PopClipRect();
            box = piece.box;
            fade = 1.0f;
            offset = 0.0f;
            if (box >= 0 && size_t(box) < document.boxes.size()) {
                const page::Box& owner = document.boxes[size_t(box)];
                if (size_t(box) < fades.size())
                    fade = fades[size_t(box)];
                offset = (1.0f - fade) * 60.0f * scale;
                list->PushClipRect(ImVec2(left, std::floor(origin.y + scale * owner.y + offset)),
                    ImVec2(right, std::ceil(origin.y + scale * (owner.y + owner.height) + offset)), true);
            } else {
                list->PushClipRect(ImVec2(left, origin.y), ImVec2(right, origin.y + scale * page.height), true);
            }
            pushed = true;
        }
        // 2. A box not yet shown.
        if (fade <= 0.0f)
            continue;
        // 3. Its place and colour on screen.
        const ImVec2 at(origin.x + scale * piece.x, origin.y + scale * piece.y + offset);
        const ImU32 colour = ScreenColour(piece.colour, piece.alpha, fade);

        switch (piece.kind) {
        case page::kRectanglePiece:
            DrawRectangle(list, piece, at, scale, colour);
            break;
        case page::kCirclePiece:
            DrawCircle(list, piece, at, scale, colour);
            break;
        case page::kLinePiece:
            if (!Transparent(colour))
                list->AddLine(ImVec2(at.x - kStrokeShift, at.y - kStrokeShift),
                    ImVec2(origin.x + scale * piece.a - kStrokeShift,
                        origin.y + scale * piece.b + offset - kStrokeShift),
                    colour, std::max(1.0f, scale * piece.thickness));
            break;
        case page::kTextPiece: {
            // The size of the UI library's font is the page font's ascent minus descent.
            int index = piece.font < 0 || size_t(piece.font) >= loaded.size() ? 0 : piece.font;
            float height = 1.0f;
            bool embolden = false;
            if (!loaded.empty()) {
                const auto& font = *loaded[size_t(index)];
                height = float(font.ascent - font.descent) * font.scale;
                embolden = font.embolden;
            }
            float em = scale * piece.scale;
            float size = em * height;
            if (size < 1.0f)
                break;
            ImVec2 textTopLeft = at;
            if (IsMarkerText(piece) && size < kLeastMarkerTextPixels) {
                if (pieceIndex >= markerRun.end)
                    markerRun = FindMarkerRun(page.pieces, pieceIndex, kLeastMarkerTextPixels / size);
                const float factor = markerRun.factor;
                const float centreX = piece.x + piece.a / 2;
                const float centreY = markerRun.centreY + (piece.y + piece.b / 2 - markerRun.centreY) * factor;
                const float halfWidth = piece.a * factor / 2;
                const float halfHeight = piece.b * factor / 2;
                // A letter pushed out of its box is left out, as the layout leaves out one that
                // would start below the marker.
                if (box >= 0 && size_t(box) < document.boxes.size()) {
                    const page::Box& owner = document.boxes[size_t(box)];
                    if (centreY - halfHeight < owner.y || centreY + halfHeight > owner.y + owner.height)
                        break;
                }
                em *= factor;
                size *= factor;
                textTopLeft = ImVec2(origin.x + scale * (centreX - halfWidth), origin.y + scale * (centreY - halfHeight) + offset);
            }
            ImFont* screenFont = fonts.GuiFont(piece.font, size);
            if (!screenFont)
                break;
            if (Transparent(colour))
                break;
            if (!piece.text.empty()) {
                const ImVec4 clip(list->GetClipRectMin().x, list->GetClipRectMin().y, list->GetClipRectMax().x,
                    list->GetClipRectMax().y);
                const char* begin = piece.text.data();
                const char* end = begin + piece.text.size();
                // The UI library puts text on the whole pixel at or above and left of the point
                // it is given; half a pixel more makes that the nearest one, where the text
                // stands on paper to within half a pixel.
                const ImVec2 textAt(textTopLeft.x + 0.5f, textTopLeft.y + 0.5f);
                list->AddText(screenFont, size, textAt, colour, begin, end, 0.0f, &clip);
                // A bold font without a bold file is drawn twice, a little apart.
                if (embolden)
                    list->AddText(screenFont, size, ImVec2(textAt.x + std::max(1.0f, em * 0.03f), textAt.y), colour,
                        begin, end, 0.0f, &clip);
            }
            if (piece.deco & 3) {
                const float baseline = at.y + em * fonts.Ascent(piece.font);
                const float width = std::max(1.0f, em * 0.07f);
                const float x0 = at.x - kStrokeShift;
                const float x1 = at.x + scale * piece.a - kStrokeShift;
                if (piece.deco & 1) {
                    const float y = baseline + em * 0.11f - kStrokeShift;
                    list->AddLine(ImVec2(x0, y), ImVec2(x1, y), colour, width);
                }
                if (piece.deco & 2) {
                    const float y = baseline - em * 0.26f - kStrokeShift;
                    list->AddLine(ImVec2(x0, y), ImVec2(x1, y), colour, width);
                }
            }
            break;
        }
        case page::kPicturePiece: {
            if (!pictures)
                pictures = MakeReportPictures(app.openClass);
            TextureHandle texture = nullptr;
            const std::int32_t id = render::PictureIndex(*pictures, piece.text, record);
            if (id >= 1) {
                auto found = app.pictureCache.find(id);
                if (found != app.pictureCache.end() && found->second.state == 1 && found->second.image) {
                    CachedPicture& cached = found->second;
                    if (!cached.texture && app.host && cached.image->width > 0 && cached.image->height > 0)
                        cached.texture = app.host->CreateTexture(cached.image->rgba.data(), cached.image->width,
                            cached.image->height);
                    texture = cached.texture;
                }
            } else if (const Icon* icon = FindIcon(piece.text)) {
                texture = icon->texture;
            }
            if (!texture)
                break;
            // Pictures keep their own colours and fade with their box.
            const int alpha = int(std::clamp(fade, 0.0f, 1.0f) * 255.0f);
            list->AddImage(ImTextureID(texture), at, ImVec2(at.x + scale * piece.a, at.y + scale * piece.b),
                ImVec2(0, 0), ImVec2(1, 1), IM_COL32(255, 255, 255, alpha));
            break;
        }
        default:
            break;
        }
    }
    if (pushed)
        list->PopClipRect();
}

void DrawRulerNumber(ImFont* font, float size, ImU32 colour, ImDrawList* list, int number, ImVec2 position,
    bool centreHorizontally)
{
    if (!font || !list || Transparent(colour))
        return;
    char text[16];
    auto [end, error] = std::to_chars(text, text + sizeof text, number);
    if (error != std::errc() || end == text)
        return;
    const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0.0f, text, end);
    ImVec2 at = position;
    if (centreHorizontally)
        at.x -= extent.x * 0.5f;
    else
        at.y -= extent.y * 0.5f;
    list->AddText(font, size, at, colour, text, end);
}

void DrawRulers(App& app, ImDrawList* list, ImVec2 topLeft, ImVec2 bottomRight, float scale)
{
    if (!list || (!app.settings.ruler_h && !app.settings.ruler_v))
        return;
    // 1. Grey for a past report set, else the page style's ruler font colour.
    ImU32 colour = IM_COL32(150, 150, 150, 255);
    if (!app.openClass.past) {
        const std::uint32_t rgb = app.openClass.style.fonts[page::kRulerFont].colour;
        colour = IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
    }
    // 2. Sizes.
    const float mm = 10.0f * scale;
    if (mm < 1.5f)
        return;
    const float tick = std::max(3.0f * scale, 1.0f);
    ImFont* font = ImGui::GetFont();
    const float interfaceSize = ImGui::GetFontSize();
    float numberSize = interfaceSize;
    if (32.0f * scale <= interfaceSize)
        numberSize = std::max(32.0f * scale, 8.0f);

    const float left = topLeft.x, top = topLeft.y, right = bottomRight.x, bottom = bottomRight.y;
    list->PushClipRect(topLeft, bottomRight, true);
    // 3. Along the top and bottom edges.
    if (app.settings.ruler_h) {
        for (int o = 0; left + float(o) * mm <= right; ++o) {
            const float x = left + float(o) * mm;
            const bool centimetre = o % 10 == 0;
            const float length = scale * (centimetre ? 60.0f : 30.0f);
            list->AddRectFilled(ImVec2(x - tick / 2, top), ImVec2(x + tick / 2, top + length), colour);
            list->AddRectFilled(ImVec2(x - tick / 2, bottom - length), ImVec2(x + tick / 2, bottom), colour);
            if (o > 0 && centimetre) {
                DrawRulerNumber(font, numberSize, colour, list, o / 10, ImVec2(x, top + length + mm), true);
                DrawRulerNumber(font, numberSize, colour, list, o / 10, ImVec2(x, bottom - length - mm - numberSize), true);
            }
        }
    }
    // 4. Down the left and right edges.
    if (app.settings.ruler_v) {
        for (int o = 0; top + float(o) * mm <= bottom; ++o) {
            const float y = top + float(o) * mm;
            const bool centimetre = o % 10 == 0;
            const float length = scale * (centimetre ? 60.0f : 30.0f);
            list->AddRectFilled(ImVec2(left, y - tick / 2), ImVec2(left + length, y + tick / 2), colour);
            list->AddRectFilled(ImVec2(right - length, y - tick / 2), ImVec2(right, y + tick / 2), colour);
            if (o > 0 && centimetre && font) {
                DrawRulerNumber(font, numberSize, colour, list, o / 10, ImVec2(left + length + mm, y), false);
                char text[16];
                auto [end, error] = std::to_chars(text, text + sizeof text, o / 10);
                const float width = error == std::errc() ? font->CalcTextSizeA(numberSize, 1e9f, 0.0f, text, end).x : 0.0f;
                DrawRulerNumber(font, numberSize, colour, list, o / 10, ImVec2(right - length - mm - width, y), false);
            }
        }
    }
    list->PopClipRect();
}

}
