/*
 * Turns a laid-out document into one JSON tree for comparing layouts. DocumentJson writes the
 * pages with their drawn pieces first, then the boxes as a separate flat list, using PieceJson and
 * BoxJson for the elements. Plain fields are written whatever their value, while optional zones
 * and lists appear only when there is something in them. Rectangles share one compact form, an
 * array of x, y, width and height, which some lists extend with further elements whose meaning
 * depends on position.
 */
#include "support/document_json.h"

#include <cstdint>

namespace qm::test {

namespace {

using json::Value;

Value Number(double number)
{
    return Value::MakeNumber(number);
}

Value Rect(float x, float y, float width, float height)
{
    Value out = Value::MakeArray();
    out.Append(Number(x));
    out.Append(Number(y));
    out.Append(Number(width));
    out.Append(Number(height));
    return out;
}

// A zone that isn't present leaves its member out altogether, so a reader must take a missing name
// as "no zone" and not expect a rectangle of zeros.
void SetZone(Value& out, const char* name, const page::Zone& zone)
{
    if (zone.Present())
        out.Set(name, Rect(zone.x, zone.y, zone.width, zone.height));
}

// Every member is written for every kind of piece, including those a kind may not use, so a change
// in any of these fields shows up in a comparison. A new member here alters the JSON of every
// document that has a piece, and the kept golden documents with it.
Value PieceJson(const page::Piece& piece)
{
    Value p = Value::MakeObject();
    p.Set("kind", Value::MakeInteger(piece.kind));
    p.Set("box", Value::MakeInteger(piece.box));
    p.Set("x", Number(piece.x));
    p.Set("y", Number(piece.y));
    p.Set("a", Number(piece.a));
    p.Set("b", Number(piece.b));
    p.Set("colour", Value::MakeInteger(piece.colour));
    p.Set("alpha", Value::MakeInteger(piece.alpha));
    p.Set("thickness", Number(piece.thickness));
    p.Set("arc", Value::MakeInteger(piece.arc));
    p.Set("font", Value::MakeInteger(piece.font));
    p.Set("scale", Number(piece.scale));
    p.Set("deco", Value::MakeInteger(piece.deco));
    p.Set("text", Value::MakeString(piece.text));
    return p;
}

Value BoxJson(const page::Box& box)
{
    Value b = Value::MakeObject();
    b.Set("kind", Value::MakeInteger(box.kind));
    b.Set("part", Value::MakeInteger(box.part));
    b.Set("section", Value::MakeInteger(box.section));
    b.Set("page", Value::MakeInteger(box.page));
    b.Set("y", Number(box.y));
    b.Set("height", Number(box.height));
    b.Set("left", Number(box.left));
    b.Set("right", Number(box.right));
    b.Set("textLeft", Number(box.textLeft));
    b.Set("textRight", Number(box.textRight));
    b.Set("frame", Value::MakeInteger(box.frame));
    b.Set("columnSet", Value::MakeInteger(box.columnSet));
    b.Set("column", Value::MakeInteger(box.column));
    b.Set("skipped", Value(box.skipped));
    b.Set("automatic", Value(box.automatic));
    b.Set("hidden", Value(box.hidden));
    b.Set("overflowY", Number(box.overflowY));
    b.Set("words", Value::MakeInteger(box.words));
    SetZone(b, "statusRect", box.statusRect);
    SetZone(b, "attainmentRect", box.attainmentRect);
    SetZone(b, "copyRect", box.copyRect);
    SetZone(b, "smallerRect", box.smallerRect);
    SetZone(b, "largerRect", box.largerRect);
    SetZone(b, "aiRect", box.aiRect);
    // Unlike the lists further down, "spans" is written even when empty, so a box without text has
    // "spans": [].
    Value spans = Value::MakeArray();
    for (const page::Span& span : box.spans) {
        // A span's font and scale are not among these members; a change in them shows only where
        // the pieces' own font and scale change too.
        Value s = Value::MakeObject();
        s.Set("x", Number(span.x));
        s.Set("y", Number(span.y));
        s.Set("width", Number(span.width));
        s.Set("height", Number(span.height));
        s.Set("text", Value::MakeString(span.text));
        s.Set("sourceStart", Value::MakeInteger(static_cast<std::int64_t>(span.sourceStart)));
        s.Set("sourceEnd", Value::MakeInteger(static_cast<std::int64_t>(span.sourceEnd)));
        s.Set("atomic", Value(span.atomic));
        s.Set("filler", Value(span.filler));
        s.Set("lineBreak", Value(span.lineBreak));
        spans.Append(std::move(s));
    }
    b.Set("spans", std::move(spans));
    // Left out when empty, as are the two lists after it, which keeps ordinary boxes short.
    if (!box.gridCells.empty()) {
        Value cells = Value::MakeArray();
        for (const page::GridCellZone& cell : box.gridCells) {
            // Seven elements by position: x, y, width, height, row, column, kind. Appending at the
            // end keeps the first four readable as a plain rectangle.
            Value c = Rect(cell.x, cell.y, cell.width, cell.height);
            c.Append(Value::MakeInteger(cell.row));
            c.Append(Value::MakeInteger(cell.column));
            c.Append(Value::MakeInteger(cell.kind));
            cells.Append(std::move(c));
        }
        b.Set("gridCells", std::move(cells));
    }
    if (!box.places.empty()) {
        Value places = Value::MakeArray();
        for (const page::CommandPlace& place : box.places) {
            // Six elements: the rectangle, then the line as a number and the keyword as a string.
            Value c = Rect(place.x, place.y, place.width, place.height);
            c.Append(Value::MakeInteger(place.line));
            c.Append(Value::MakeString(place.keyword));
            places.Append(std::move(c));
        }
        b.Set("places", std::move(places));
    }
    if (!box.gradeZones.empty()) {
        Value zones = Value::MakeArray();
        for (const page::GradeZone& zone : box.gradeZones) {
            // Five elements: the rectangle, then the grade.
            Value c = Rect(zone.x, zone.y, zone.width, zone.height);
            c.Append(Value::MakeInteger(zone.grade));
            zones.Append(std::move(c));
        }
        b.Set("gradeZones", std::move(zones));
    }
    return b;
}

}

json::Value DocumentJson(const page::Document& document)
{
    Value out = Value::MakeObject();
    out.Set("width", Number(document.width));
    out.Set("height", Number(document.height));
    out.Set("overflows", Value(document.overflows));
    Value pages = Value::MakeArray();
    for (const page::Page& page : document.pages) {
        Value item = Value::MakeObject();
        item.Set("number", Value::MakeInteger(page.number));
        item.Set("height", Number(page.height));
        Value pieces = Value::MakeArray();
        for (const page::Piece& piece : page.pieces)
            pieces.Append(PieceJson(piece));
        item.Set("pieces", std::move(pieces));
        pages.Append(std::move(item));
    }
    out.Set("pages", std::move(pages));
    Value boxes = Value::MakeArray();
    // Boxes are not nested in their pages; each one's "page" member tells where it belongs. They
    // keep the document's order, so a box that only moves within the list still counts as a
    // difference.
    for (const page::Box& box : document.boxes)
        boxes.Append(BoxJson(box));
    out.Set("boxes", std::move(boxes));
    return out;
}

}
