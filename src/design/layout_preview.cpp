// The layout designers' live preview: the cache of laid-out previews, the layout with
// demonstration sections, the panel of pages, and the mapping from laid-out parts to the
// draft's items.
//
// How it fits together, once a frame of the layout editor (or the page settings window):
//
//     App::DrawLayoutPreview(parts, landscape, style, name, keyText, overlay)
//     |   key = keyText, pupil, ready pictures, pupil hash      (MakePreviewKey)
//     |   the cache entry of `name` differs from key?  -> App::LayOutPreview
//     +-- DrawPreviewPages(document, name, overlay)
//         |   child panel, scale, shadows, pages, borders
//         +-- overlay(document, page origins, scale)         (the editor's LayoutPreviewOverlay:
//                                                              HandlePreviewClick and the designers)
//
// A preview is laid out again only when what it shows can have changed: the layout (the
// caller's key text), the current pupil, that pupil's texts, or the set of ready pictures.
// Everything else is drawn from the cache, so an idle frame costs the drawing alone.
//
// The part-to-item mapping (MatchLayoutItems) switches the draft's items on one after another
// and sees which parts each one adds; it is costly (a layout read per item) and so kept under
// the draft's text in the draft itself (App::PreviewPartItems).

#include "design/layout_preview.h"

#include "app/theme.h"
#include "foundation/fnv1a.h"
#include "page/layout_entries.h"
#include "page/layout_text.h"
#include "page/section_list.h"
#include "school/subjects.h"
#include "writing/draw_page.h"

#include <imgui.h>

#include <algorithm>
#include <charconv> // to_chars
#include <utility>

namespace qm {

// [SECTION] Keys and the cache

std::uint64_t PupilSectionsHash(const std::vector<Section>* sections)
{
    std::uint64_t hash = kFnv1a64Start;
    if (!sections)
        return hash;
    for (const Section& section : *sections) {
        hash = Fnv1a64(section.text, hash);
        hash = Fnv1a64(std::string_view("\x1E", 1), hash);
    }
    return hash;
}

namespace {

template<typename Number>
void AppendNumber(std::string& out, Number number)
{
    char digits[24];
    const auto [end, status] = std::to_chars(digits, digits + sizeof digits, number);
    (void)status;
    out.append(digits, end);
}

// The number of the school's pictures that are ready to be drawn.
int ReadyPictureCount(const App& app)
{
    int count = 0;
    for (const auto& [id, picture] : app.pictureCache)
        if (picture.state == 1)
            ++count;
    return count;
}

bool HasCurrentPupil(const App& app)
{
    return app.currentPupil >= 0 && app.currentPupil < app.openClass.PupilCount();
}

}

void MakePreviewKey(std::string& key, std::string_view keyText, int pupil, int readyPictures, std::uint64_t pupilHash)
{
    key.assign(keyText);
    AppendNumber(key, pupil);
    key += '\x1F';
    AppendNumber(key, readyPictures);
    key += '\x1F';
    AppendNumber(key, pupilHash);
}

void App::DrawLayoutPreview(const std::vector<page::Part>& parts, bool landscape, const page::Style& style,
    const std::string& name, const std::string& keyText, const PreviewOverlay& overlay)
{
    // 1. The window host's scale.
    const float dpi = host ? host->DpiScale() : 1.0f;

    // 2.-4. The key: what is previewed, for whom, with which pictures. The buffer is kept from
    // one frame to the next, so that a frame drawn from the cache allocates nothing.
    const bool pupilValid = HasCurrentPupil(*this);
    const std::vector<Section>* sections = nullptr;
    if (pupilValid && size_t(currentPupil) < openClass.reports.size())
        sections = &openClass.reports[size_t(currentPupil)].sections;
    static std::string key;
    MakePreviewKey(key, keyText, pupilValid ? currentPupil : -1, ReadyPictureCount(*this), PupilSectionsHash(sections));

    // 5. Laid out again only when the key changed; a new entry's key is empty, and a key
    // never is, so the first draw always lays out.
    auto entry = previewCache.find(name);
    if (entry == previewCache.end())
        entry = previewCache.emplace(name, PreviewCacheEntry {}).first;
    if (entry->second.key != key) {
        entry->second.key = key;
        entry->second.document = LayOutPreview(parts, landscape, style);
    }

    // 6. The pages.
    DrawPreviewPages(*this, entry->second.document, name, overlay, dpi);
}

// [SECTION] Laying out a preview

page::Document App::LayOutPreview(const std::vector<page::Part>& parts, bool landscape, const page::Style& style)
{
    // 1. A demonstration section for every report box and grid, holding the layout's own
    // starting text; a text marked with ';' is one the layout keeps out of new reports.
    std::vector<Section> sections;
    std::vector<std::int32_t> subjects;
    for (const page::Part& part : parts) {
        if (part.kind != page::kReportPart && part.kind != page::kGridPart)
            continue;
        Section section;
        if (part.text.empty() || part.text.front() != ';')
            section.text = part.text;
        sections.push_back(std::move(section));
        subjects.push_back(part.subject);
    }

    // 2. The input: as printed, with the designers' records, for the current pupil.
    const bool pupilValid = HasCurrentPupil(*this);
    page::Input input;
    input.style = &style;
    input.parts = &parts;
    input.landscape = landscape ? 1 : 0;
    input.sections = &sections;
    if (pupilValid)
        input.context = MakeMarkupContext(openClass, school, currentPupil, -1, settings.surname_first);
    input.contextFor = [this, &subjects, base = input.context](int section) {
        MarkupContext context = base;
        if (section >= 0 && size_t(section) < subjects.size())
            context.subject = legacy::SubjectName(schoolRecord.subjects, subjects[size_t(section)]);
        return context;
    };
    input.onScreen = false;
    input.autoPageBreaks = true;
    input.keepPlaces = true;
    input.placeholder = kPreviewPlaceholder;
    input.dictionary = &dictionary;

    // 3. The pupil's pictures, where there is a pupil.
    if (pupilValid)
        PrepareImages(pageFonts, currentPupil);

    // 4. The layout.
    return page::LayOut(input, pageFonts);
}

// [SECTION] The panel of pages

void SetPreviewFooterHeight(App& app, float height)
{
    app.previewFooterHeight = std::max(height, 0.0f);
}

float PreviewScale(float availableWidth, float availableHeight, float margin, float pageWidth, float pageHeight)
{
    // A page of no size would divide by zero: it is drawn at the least scale.
    if (pageWidth <= 0 || pageHeight <= 0)
        return 0.03f;
    const float scale = std::min((availableHeight - 2 * margin) / pageHeight, (availableWidth - 2 * margin) / pageWidth);
    return std::max(scale, 0.03f);
}

void DrawPreviewPages(App& app, const page::Document& document, const std::string& name,
    const App::PreviewOverlay& overlay, float dpiScale)
{
    const float d = dpiScale;
    const ImGuiStyle& style = ImGui::GetStyle();

    // 1. The panel, with room below for the editor's footer: what it last reported, or one
    // row of buttons until it has.
    const float footer = app.previewFooterHeight > 0
        ? app.previewFooterHeight
        : ImGui::GetFrameHeight() + 2 * style.ItemSpacing.y + 4 * d;
    const float panelHeight = std::max(ImGui::GetContentRegionAvail().y - footer, 1.0f);
    // A drag on the pages selects text or moves a surface element, never the window.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::themeColours.dockingEmptyBg);
    const bool visible = ImGui::BeginChild(name.c_str(), ImVec2(0, panelHeight), false, ImGuiWindowFlags_NoMove);
    ImGui::PopStyleColor();
    if (!visible) {
        ImGui::EndChild();
        return;
    }

    // 2. The scale at which one whole page fits the panel.
    const float margin = 12 * d;
    const ImVec2 panelPos = ImGui::GetWindowPos();
    const float availableWidth = std::max(ImGui::GetWindowWidth() - style.ScrollbarSize, 1.0f);
    const float availableHeight = ImGui::GetWindowHeight();
    const float scale = PreviewScale(availableWidth, availableHeight, margin, document.width, document.height);
    const float pageWidth = document.width * scale;
    const float pageHeight = document.height * scale;

    // 3. The pages one under another, centred across; a dummy of their height scrolls.
    const float left = panelPos.x - ImGui::GetScrollX() + std::max(margin, (availableWidth - pageWidth) / 2);
    const float top = panelPos.y - ImGui::GetScrollY() + margin;
    static std::vector<ImVec2> origins;
    origins.clear();
    for (size_t i = 0; i < document.pages.size(); ++i)
        origins.emplace_back(left, top + float(i) * (pageHeight + margin));
    ImGui::Dummy(ImVec2(availableWidth, float(document.pages.size()) * (pageHeight + margin) + margin));

    // 4. Each page in sight: its shadow, the paper, what is on it, its edge.
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 clipMin = list->GetClipRectMin();
    const ImVec2 clipMax = list->GetClipRectMax();
    const float shadow = 3 * d;
    const ImU32 shadowColour = IM_COL32(0, 0, 0, ui::darkTheme ? 0x78 : 0x28);
    static const std::vector<float> kNoFades;
    for (size_t i = 0; i < document.pages.size(); ++i) {
        const ImVec2 origin = origins[i];
        const ImVec2 end(origin.x + pageWidth, origin.y + pageHeight);
        if (end.y + shadow < clipMin.y || origin.y > clipMax.y || end.x + shadow < clipMin.x || origin.x > clipMax.x)
            continue;
        list->AddRectFilled(ImVec2(origin.x + shadow, origin.y + shadow), ImVec2(end.x + shadow, end.y + shadow), shadowColour);
        list->AddRectFilled(origin, end, IM_COL32(255, 255, 255, 255));
        DrawPage(app, list, document, document.pages[i], -1, origin, scale, kNoFades);
        list->AddRect(ImVec2(origin.x + 0.5f, origin.y + 0.5f), ImVec2(end.x - 0.5f, end.y - 0.5f),
            IM_COL32(150, 150, 150, 255), 0.0f, 0, 1.0f);
    }

    // 5. What the caller draws and handles over the pages, inside the panel.
    if (overlay)
        overlay(document, origins, scale);
    ImGui::EndChild();
}

// [SECTION] Parts and items

std::vector<page::Part> DesignerParts(std::string_view layoutText, bool simple, const std::vector<legacy::Subject>& subjects)
{
    std::vector<page::Part> parts
        = layout::ParseParts(simple ? legacy::ExpandSectionList(layoutText, subjects) : std::string(layoutText));
    for (page::Part& part : parts)
        if (part.kind == page::kTitlePart || part.kind == page::kSubTitlePart)
            part.text = legacy::SubjectName(subjects, part.subject);
    return parts;
}

namespace {

// Two parts are the same part of the preview when what the items wrote into them is.
bool SamePart(const page::Part& a, const page::Part& b)
{
    return a.kind == b.kind && a.frame == b.frame && a.subject == b.subject && a.text == b.text && a.grid == b.grid;
}

}

std::vector<int> MatchLayoutItems(const LayoutDraft& draft, const std::vector<legacy::Subject>& subjects, size_t partCount)
{
    // 1. The items' own on flags; the working copy is switched on one item at a time.
    const std::vector<layout::Entry>& items = draft.Items();
    std::vector<layout::Entry> working = items;
    for (layout::Entry& item : working)
        item.on = false;

    // 2. The parts of the layout with only the first `count` items as they are.
    auto partsWith = [&](size_t count) {
        for (size_t i = 0; i < working.size(); ++i)
            working[i].on = i < count && items[i].on;
        const std::string text
            = draft.advanced ? layout::JoinFields(working) : layout::ItemText(draft.boxStyle, working);
        return DesignerParts(text, !draft.advanced, subjects);
    };

    // 3.-4. Each item that is on claims the parts that appear between the common beginning
    // and the common end of the layouts before and after it.
    std::vector<page::Part> previous = partsWith(0);
    std::vector<int> result(previous.size(), -1);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].on)
            continue;
        std::vector<page::Part> current = partsWith(i + 1);
        size_t begin = 0;
        while (begin < previous.size() && begin < current.size() && SamePart(previous[begin], current[begin]))
            ++begin;
        size_t end = 0;
        while (end < previous.size() - begin && end < current.size() - begin
            && SamePart(previous[previous.size() - 1 - end], current[current.size() - 1 - end]))
            ++end;
        std::vector<int> next;
        next.reserve(current.size());
        next.insert(next.end(), result.begin(), result.begin() + std::ptrdiff_t(begin));
        next.insert(next.end(), current.size() - begin - end, int(i));
        next.insert(next.end(), result.end() - std::ptrdiff_t(end), result.end());
        result = std::move(next);
        previous = std::move(current);
    }

    // 5. As long as the caller's part list.
    result.resize(partCount, -1);
    return result;
}

const std::vector<int>& App::PreviewPartItems(size_t partCount)
{
    std::string key = layoutDraft.SectionListText();
    key += layoutDraft.advanced ? 'A' : 'S';
    if (key != layoutDraft.partItemsKey || layoutDraft.partItems.size() != partCount) {
        layoutDraft.partItemsKey = key;
        layoutDraft.partItems = MatchLayoutItems(layoutDraft, schoolRecord.subjects, partCount);
    }
    return layoutDraft.partItems;
}

// [SECTION] Picking items and their own texts

void App::SelectLayoutItem(int index)
{
    std::vector<layout::Entry>& items = layoutDraft.Items();
    // Nothing to pick, or already picked: the selection and the scroll stay.
    if (index < 0 || size_t(index) >= items.size() || index == layoutDraft.currentItem)
        return;
    for (layout::Entry& item : items)
        item.selected = false;
    items[size_t(index)].selected = true;
    layoutDraft.currentItem = index;
    layoutDraft.designerItem = -1;
    layoutDraft.scrollList = true;
}

int App::OwnTextField(int item, int partKind) const
{
    const std::vector<layout::Entry>& items = layoutDraft.Items();
    if (item < 0 || size_t(item) >= items.size())
        return -1;
    // A report's continuation on a later page is the same report.
    if (partKind == page::kContinuationPart)
        partKind = page::kReportPart;
    const layout::Entry& entry = items[size_t(item)];
    if (layoutDraft.advanced) {
        const std::int32_t kind = entry.Int(0);
        if (kind == page::kReportPart)
            return partKind == page::kReportPart ? 5 : -1;
        if (kind == page::kPreTextPart || kind == page::kPostTextPart)
            return partKind == kind ? 2 : -1;
        return -1;
    }
    switch (entry.Kind()) {
    case layout::kSubjectEntry:
        return partKind == page::kReportPart ? 3 : partKind == page::kPreTextPart ? 2 : partKind == page::kPostTextPart ? 4 : -1;
    case layout::kPreTextEntry:
        return partKind == page::kPreTextPart ? 2 : -1;
    case layout::kPostTextEntry:
        return partKind == page::kPostTextPart ? 2 : -1;
    default:
        return -1;
    }
}

void App::EndPreviewTyping()
{
    layoutDraft.typingItem = -1;
    layoutDraft.typingField = -1;
    layoutDraft.typingPart = -1;
    layoutDraft.placeCaret = false;
    layoutDraft.mouseSelecting = false;
    layoutDraft.typingUndo.clear();
    layoutDraft.typingRedo.clear();
}

}
