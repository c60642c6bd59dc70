#pragma once
// The layout being edited (qm::LayoutDraft, held in qm::App as layoutDraft) and the other state
// of the layout windows that lives for the whole run: the Layouts window's, the editor's
// clipboard and the previews' cache. The layout editor, the item settings, the preview and the
// designers all work on the one draft.

#include "page/layout_entries.h"
#include "page/page_layout.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qm {

/// One step of the typing on the preview: the text and where the caret was.
struct PreviewTypingStep {
    std::string text;
    size_t caret = 0;
};

/// The layout being edited, replaced whole when another layout is opened.
struct LayoutDraft {
    bool open = false;                   // the layout editor is shown
    bool advanced = false;               // an advanced layout: advancedItems are in use
    bool landscape = false;
    bool hidden = false;                 // kept, and written back with the "!" mark
    bool copy = false;                   // opened as a copy (only the editor's title uses it)
    std::int32_t id = 0;                 // the layout's server id; 0 when new or a copy
    std::string name;                    // as typed
    std::string savedText;               // the section-list text when opened; empty when new
    std::int32_t boxStyle = 1;           // simple layouts: 0 none, 1 square, 2 round
    std::vector<layout::Entry> simpleItems;
    std::vector<layout::Entry> advancedItems;
    int currentItem = -1;                // shown in the settings, the anchor; -1 none
    int designerItem = -1;               // the designers' selection inside the current item
    bool editAsText = false;             // the custom-surface designer shows one text
    std::string message;                 // the editor's message line (red)
    bool saving = false;
    std::uint64_t saveNumber = 0;        // the save under way (NextLayoutSaveNumber), which its
                                         //   replies look for; 0 none yet
    bool askDiscard = false;             // open "Discard changes?" this frame
    bool askAdvanced = false;            // open "Make advanced?" this frame
    bool designerDragging = false;       // a custom-surface drag is under way
    bool scrollPreview = false;          // scroll the preview to the current item this frame
    bool scrollList = false;             // scroll the item list to the current item this frame

    // The designers' working state.
    bool focusCommandLine = false;       // the surface designer's selected line takes the keys
    int typingItem = -1;                 // the item whose own text is typed on the preview
    int typingField = -1;                // its field that holds the text
    int typingPart = -1;                 // the laid-out part typed in, in the preview's parts
    size_t caret = 0;                    // byte offsets in the typed text
    size_t anchor = 0;
    bool placeCaret = false;             // put the caret under the mouse on the next frame
    bool mouseSelecting = false;         // the button is held after such a click
    float preferredX = -1;               // kept while the caret moves up and down; -1 none
    double blinkStart = 0;               // seconds
    double lastEditTime = 0;             // of the typed text, for grouping undo steps
    std::vector<PreviewTypingStep> typingUndo;
    std::vector<PreviewTypingStep> typingRedo;
    int typingKeysFrame = -1;            // the UI frame in which the preview typing last read the keys
    int dragItem = -1;                   // the custom surface whose element is dragged
    int dragCommand = -1;                // the dragged element's command line
    int dragEdges = 0;                   // 1 left, 2 right, 4 top, 8 bottom; 0 moves it
    float dragStartMouse[2] = { 0, 0 };
    std::string dragStartLine;           // the command line when the drag began
    float dragStartRect[4] = { 0, 0, 0, 0 }; // x, y, width, height in tenths of a millimetre
    std::string partItemsKey;            // the key of the cached part-to-item mapping
    std::vector<int> partItems;

    /// The item list in use: the advanced items of an advanced draft, else the simple ones.
    [[nodiscard]] std::vector<layout::Entry>& Items() { return advanced ? advancedItems : simpleItems; }
    [[nodiscard]] const std::vector<layout::Entry>& Items() const { return advanced ? advancedItems : simpleItems; }
    /// The section-list text: the advanced items joined, or the box-style digit and the simple
    /// items.
    [[nodiscard]] std::string SectionListText() const;
    /// The text differs from the one the draft was opened with (name, orientation and hidden
    /// aren't compared).
    [[nodiscard]] bool HasUnsavedChanges() const { return SectionListText() != savedText; }
};

/// The editor's clipboard: copied items and whether they came from an advanced draft. It
/// outlives the draft.
struct LayoutClipboard {
    std::vector<layout::Entry> items;
    bool advanced = false;
};

/// What the Layouts window's table shows of one layout beyond its name: its Sections, Paper
/// and "Used by" columns.
struct LayoutRowTexts {
    int sections = 0;                // LayoutSectionCount; 0 shows "- - -"
    std::string paper;               // LayoutPaperText
    std::string usedBy;              // App::LayoutUsedBy, "-" when nothing uses it
};

/// The Layouts window's state, alive for the whole run.
struct LayoutsWindowState {
    bool open = false;
    bool showHidden = false;
    bool busy = false;               // a hide, show, delete, re-read or import is under way
    std::int32_t selectedId = 0;     // the chosen row; -1 after a delete; 0 and -1 match none
    std::int32_t deleteAsked = 0;    // the layout whose "Delete layout?" is open; 0 none
    bool tidyAsked = false;          // open "Tidy layouts?" this frame
    std::string message;

    // The table's texts, one per layout of the school's list, worked out once for each
    // version of the tables (SchoolRecord::generation) and school paper rather than for every
    // row of every frame (LayoutRows).
    std::uint64_t rowsGeneration = ~std::uint64_t(0);
    std::string rowsPaper;
    std::vector<LayoutRowTexts> rows;
};

/// One preview panel's last layout: the key it was laid out under and the document.
struct PreviewCacheEntry {
    std::string key;                 // empty in a new entry; a key is never empty
    page::Document document;         // a new entry holds an empty A4 document
};

/// The previews' cache, by panel name ("##layoutpreview", "##stylepreview"); entries are made
/// on first use and never removed.
using PreviewCache = std::map<std::string, PreviewCacheEntry, std::less<>>;

/// A template action kept for "Load the template?", and the flag that opens it.
struct PendingTemplate {
    std::function<void()> action;
    bool ask = false;
};

}
