#pragma once
// The script editor's widget, its model: the text as lines of glyphs with the per-line state
// that colouring, folding and layout keep beside it, the character rules every part of the
// editor shares, and the undo history of the editor's own edits.
// Pure logic: no drawing, no qm::App.

#include <array>
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

class TextEditor {
public:
    struct DocPos {
        uint64_t line = 0;
        uint64_t column = 0;
        friend auto operator<=>(DocPos const&, DocPos const&) = default;
    };

    struct Glyph {
        // A whole code point: a script's emoji or other character above U+FFFF must come back
        // out of the editor as it went in, so only drawing shows such a character as U+FFFD.
        char32_t codepoint = 0;
        uint8_t colour = 0;
        uint8_t breakAfter = 3;
        uint8_t columns = 1;
        uint32_t squiggle = 0;
    };

    struct LineSection {
        uint64_t start = 0;
        uint64_t end = 0;
        uint64_t width = 0;
        uint64_t indent = 0;
    };

    struct Line {
        std::vector<Glyph> glyphs;
        uint64_t indentWidth = 0;
        bool needsColouring = true;
        uint8_t startState = 0;
        uint8_t foldState = 2;
        bool needsLayout = true;
        uint64_t firstRow = 0;
        uint64_t rowCount = 0;
        uint64_t maxWidth = 0;
        std::shared_ptr<std::vector<LineSection>> sections;
        uint64_t markerRef = 0;
        uint64_t userValue = 0;
        /// The columns of the glyphs the colouriser found to be brackets, in order.
        std::vector<uint32_t> bracketColumns;
    };

    /// A position in one line's glyphs, as the language's matchers see it: it reads as the
    /// glyph's code point.
    class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(Glyph const* glyph) : at(glyph) {}
        char32_t operator*() const { return at->codepoint; }
        Iterator& operator++() { ++at; return *this; }
        Iterator operator+(ptrdiff_t n) const { return Iterator(at + n); }
        ptrdiff_t operator-(Iterator other) const { return at - other.at; }
        friend auto operator<=>(Iterator, Iterator) = default;
    private:
        Glyph const* at = nullptr;
    };

    struct Document {
        std::vector<Line> lines;
        bool modified = false;
        std::function<uint64_t(uint64_t)> onLineAdded;
        std::function<void(uint64_t, uint64_t)> onLineRemoved;
        // The tab size of the last setText or insertText, for the indent of a line that
        // deleteText joins (it is given no editor).
        uint64_t lastTabSize = 4;

        Document();

        void setText(TextEditor const& editor, std::string_view text);
        DocPos insertText(TextEditor const& editor, DocPos at, std::string_view text);
        /// insertText with a tab size given and tabs kept as tabs: what undo and redo replay.
        DocPos insertTextAsIs(uint64_t tabSize, DocPos at, std::string_view text);
        void deleteText(DocPos from, DocPos to);
        [[nodiscard]] std::string getText(DocPos from, DocPos to) const;
        void forEachGlyph(DocPos from, DocPos to, std::function<void(Glyph&)> const& visit);
        void appendLine();
        void updateIndent(uint64_t tabSize, uint64_t firstLine, uint64_t lastLine);
        void forEachIdentifier(std::function<void(std::string const&)> const& visit) const;

        [[nodiscard]] DocPos prevPosition(DocPos at, bool word) const;
        [[nodiscard]] DocPos nextPosition(DocPos at, bool word) const;
        [[nodiscard]] DocPos wordStart(DocPos at, bool identifiersOnly) const;
        [[nodiscard]] DocPos wordEnd(DocPos at, bool identifiersOnly) const;
        [[nodiscard]] bool isWordStart(DocPos at, bool identifiersOnly) const;
        [[nodiscard]] bool isWordEnd(DocPos at, bool identifiersOnly) const;
        [[nodiscard]] std::pair<DocPos, DocPos> wordAt(DocPos at, bool identifiersOnly) const;
        [[nodiscard]] DocPos prevLineEnd(DocPos at) const;
        /// The first match of `pattern` (literal UTF-8; "\n" matches a line's end) at or after
        /// `start`, wrapping round the end of the text back to `start`. Without
        /// `caseSensitive` both sides are lowered code point by code point; with `wholeWord`
        /// only a match on one line that starts and ends a word counts.
        [[nodiscard]] bool find(DocPos start, std::string_view pattern, bool caseSensitive, bool wholeWord, DocPos& matchStart,
            DocPos& matchEnd) const;

    private:
        DocPos insertTextWith(uint64_t tabSize, bool insertSpaces, DocPos at, std::string_view text);

    public:
        [[nodiscard]] DocPos end() const { return { lines.size() - 1, lines.back().glyphs.size() }; }
    };

    // Character rules shared by the whole editor.
    [[nodiscard]] static bool isWhitespace(char32_t c);
    [[nodiscard]] static bool isLetter(char32_t c);
    [[nodiscard]] static bool isDigit(char32_t c);
    [[nodiscard]] static bool isWordChar(char32_t c);
    /// The XID_Start and XID_Continue properties, for identifiers.
    [[nodiscard]] static bool isXidStart(char32_t c);
    [[nodiscard]] static bool isXidContinue(char32_t c);
    [[nodiscard]] static char32_t toLower(char32_t c);
    [[nodiscard]] static uint8_t columnsOf(char32_t c);
    /// Writes one code point as 1 to 4 UTF-8 bytes into `out` and returns the count.
    static size_t encodeUtf8(char32_t c, char* out);
    /// The code point that starts at byte `at` of `text` (below its length) and its length
    /// in bytes. Well-formed UTF-8 only: each maximal part of an ill-formed sequence (a stray
    /// byte, an overlong form, an encoded surrogate, a value past U+10FFFF, a sequence cut
    /// short) is one U+FFFD, so that what the editor writes back is always valid UTF-8.
    [[nodiscard]] static std::pair<char32_t, size_t> decodeUtf8(std::string_view text, size_t at);
    [[nodiscard]] static bool utf8Matches(Iterator first, Iterator last, std::string_view text);

    static Iterator lineBegin(Line const& line) { return Iterator(line.glyphs.data()); }
    static Iterator lineEnd(Line const& line) { return Iterator(line.glyphs.data() + line.glyphs.size()); }

    // How the editor colours a language: the markers, word sets and matchers of the colouriser.
    struct Language {
        using LevelMatcher = std::function<Iterator(Iterator, Iterator, int&)>;
        std::string name;
        bool caseSensitive = true;
        char32_t preprocessorChar = 0;
        std::string lineComment;
        std::string altLineComment;
        std::string blockCommentStart, blockCommentEnd;
        LevelMatcher longCommentStart, longCommentEnd;
        bool singleQuoteStrings = false, doubleQuoteStrings = false;
        std::string blockStringStart, blockStringEnd;
        std::string altBlockStringStart, altBlockStringEnd;
        char32_t escapeChar = 0;
        LevelMatcher longStringStart, longStringEnd;
        bool indentBlocks = false;
        std::unordered_set<std::string> keywords, builtinNames, extraNames;
        std::function<bool(char32_t)> isPunctuation;
        std::function<Iterator(Iterator, Iterator)> matchIdentifier;
        std::function<Iterator(Iterator, Iterator)> matchNumber;
        std::function<Iterator(Iterator, Iterator, int&)> matchToken;

        static Language const& Lua();
    };

    /// Colours one line from its start state; returns the state at its end.
    static uint8_t colouriseLine(Language const& language, Line& line);
    /// Recolours what needs it: everything when the language isn't `cached` (which then
    /// becomes it; returns true), else the lines marked since, rippling down while the state
    /// at a line's end differs from the next line's start.
    static bool colourise(Language const*& cached, TextEditor const& editor, Document& document);

    struct BracketPair {
        char32_t openChar = 0;
        uint64_t openLine = 0, openColumn = 0;
        char32_t closeChar = 0;
        uint64_t closeLine = 0, closeColumn = 0;
        uint64_t level = 0;
        bool isBracket = true;
    };

    struct Brackets {
        std::vector<BracketPair> pairs;
        bool enabledWhenBuilt = false;
        Language const* languageWhenBuilt = nullptr;
        bool changed = false;
        bool built = false;

        void update(TextEditor const& editor, Document& document);
        [[nodiscard]] std::optional<BracketPair> innerPair(DocPos a, DocPos b) const;
    };

    struct Folds {
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        bool enabledWhenBuilt = false;
        bool changed = false;
        bool recompute = true;

        bool update(TextEditor const& editor, Document& document, Brackets const& brackets);
    };

    /// The Line_Break classes (UAX #14), in the order of the generated table; HH, which no
    /// character of the table has, and the line's start and end come after them.
    enum LineBreakClass : uint8_t {
        AI, AK, AL, AP, AS, B2, BA, BB, BK, CB, CJ, CL, CM, CP, CR, EB, EM, EX, GL, H2, H3, HL, HY, ID, IN, IS, JL, JT, JV,
        LF, NL, NS, NU, OP, PO, PR, QU, RI, SA, SG, SP, SY, VF, VI, WJ, XX, ZW, ZWJ, HH, SOT, EOT
    };
    /// The switchable rules of the Unicode mode, in the order they are tried.
    enum LineBreakRule : uint8_t {
        LB2, LB3, LB4, LB5, LB6, LB7, LB8, LB8a, LB9, LB10, LB11, LB12, LB12a, LB13, LB14, LB15a, LB15b, LB15c, LB15d, LB16,
        LB17, LB18, LB19, LB19a, LB20, LB20a, LB21, LB21a, LB21b, LB22, LB23, LB23a, LB24, LB25, LB26, LB27, LB28, LB28a,
        LB29, LB30, LB30a, LB30b, LineBreakRuleCount
    };
    /// The Line_Break class of a code point once the unresolved classes are settled (AI, SG,
    /// XX and SA as AL, CJ as NS).
    [[nodiscard]] static LineBreakClass lineBreakClass(char32_t c);
    /// East_Asian_Width F, W or H.
    [[nodiscard]] static bool isEastAsianWide(char32_t c);

    // Where word wrap may end a row: the simple rules for source code, or the Unicode line
    // breaking algorithm for prose with every rule switchable.
    struct LineBreakRules {
        bool unicodeMode = false;
        std::string breakAfterChars = " \t{[(";
        std::string breakBeforeChars = ".";
        std::array<bool, LineBreakRuleCount> rules = [] {
            std::array<bool, LineBreakRuleCount> all {};
            all.fill(true);
            return all;
        }();
        bool setsStale = true;
        std::unordered_set<char32_t> breakAfterSet, breakBeforeSet;
        // The sets' answers for U+0000 to U+00FF, looked up without hashing: bit 0 break
        // after, bit 1 break before.
        std::array<uint8_t, 256> latin1 {};

        /// One element of the class sequence the Unicode rules walk: a glyph with the marks
        /// that joined it, under its class.
        struct Unit {
            uint32_t first = 0; // the glyph it starts at
            char32_t codepoint = 0;
            LineBreakClass cls = AL;
        };
        /// What the rules see at one boundary: the units, the one the boundary comes before,
        /// and the classes of the two glyphs on either side of it as they are.
        struct Walk {
            std::vector<Unit> const* units = nullptr;
            size_t unit = 0;          // the boundary is before units[unit] ...
            bool insideUnit = false;  // ... or inside it, before a mark that joined it
            std::vector<LineBreakClass> const* raw = nullptr;
            size_t glyph = 0;         // the glyph after the boundary
        };

        /// Fills breakAfter of every glyph of the line: 0 a row must end after it, 1 it may,
        /// 2 it must not.
        void apply(Line& line);
        /// The outcome of one boundary by the enabled rules: 0, 1 or 2 as breakAfter.
        [[nodiscard]] uint8_t pairRule(Walk const& walk) const;

    private:
        void applySimple(Line& line);
        void applyUnicode(Line& line);
        std::vector<Unit> unitScratch;
        std::vector<LineBreakClass> rawScratch;
        std::vector<uint8_t> insideScratch;
    };

    struct Row {
        uint64_t line = 0;
        uint64_t section = 0;
        uint64_t width = 0;
        friend bool operator==(Row const&, Row const&) = default;
    };

    struct PointHit {
        DocPos glyph;
        DocPos nearest;
        double distance = 0;
    };

    struct Rows {
        std::vector<Row> rows;
        uint64_t tabSizeWhenBuilt = 0;
        bool wrapWhenBuilt = false;
        uint64_t wrapWidthWhenBuilt = 0;
        bool changed = false;
        uint64_t rowCount = 0;
        uint64_t widestRow = 0;
        LineBreakRules breaks;
        bool built = false;

        void layoutLine(Line& line, uint64_t tabSize, bool wrap, uint64_t wrapWidth);
        static void splitLine(Line& line, uint64_t wrapWidth);
        bool update(TextEditor const& editor, Document& document, Folds const& folds);
        [[nodiscard]] std::pair<uint64_t, uint64_t> rowAndX(Document const& document, DocPos at) const;
        [[nodiscard]] PointHit positionAt(Document const& document, double x, double y) const;
    };

    struct ColourRun {
        uint64_t startX = 0;
        uint64_t endX = 0;
        uint8_t colour = 0;
        friend bool operator==(ColourRun const&, ColourRun const&) = default;
    };

    struct MinimapRows {
        struct Entry {
            std::vector<ColourRun> runs;
            uint32_t background = 0;
        };
        std::vector<Entry> entries;
        bool minimapWhenBuilt = false;

        bool update(TextEditor const& editor, Document const& document, Rows const& rows);
    };

    static constexpr size_t paletteSize = 24;
    /// Derives the drawing colours (the palette, then its dimmed form) for a style alpha.
    void updatePalette(float styleAlpha);
    [[nodiscard]] std::array<uint32_t, paletteSize>& palette() { return paletteColours; }
    [[nodiscard]] std::array<uint32_t, 2 * paletteSize> const& drawingColours() const { return drawColours; }

    struct Cursor {
        DocPos anchor;
        DocPos caret;
        bool main = false;
        bool current = false;
        bool changed = false;
        uint64_t preferredColumn = 0;
        [[nodiscard]] DocPos selectionStart() const { return std::min(anchor, caret); }
        [[nodiscard]] DocPos selectionEnd() const { return std::max(anchor, caret); }
        friend bool operator==(Cursor const&, Cursor const&) = default;
    };

    struct Cursors {
        std::vector<Cursor> cursors = std::vector<Cursor>(1, Cursor { {}, {}, true, true, false, 0 });
        uint64_t mainIndex = 0;
        uint64_t currentIndex = 0;
        /// Appends a cursor that becomes the current one.
        void add(DocPos anchor, DocPos caret);
        [[nodiscard]] bool currentHasSelection() const;
        [[nodiscard]] bool anyHasSelection() const;
        /// Drops every cursor but the main one (with `collapse`, onto its selection's end).
        void keepMain(bool collapse);
        /// The Shift+click rule: the current cursor's selection reaches out to `pos`.
        void extendCurrentTo(DocPos pos);
        /// One cursor at `pos`, main and current.
        void reset(DocPos pos);
        [[nodiscard]] Cursor& current() { return cursors[std::min<uint64_t>(currentIndex, cursors.size() - 1)]; }
        [[nodiscard]] Cursor const& main() const { return cursors[std::min<uint64_t>(mainIndex, cursors.size() - 1)]; }
        /// Sorts the cursors by selection start and merges those whose selections overlap or
        /// that share a position; skipped when no cursor changed.
        void normalize(Document const& document);
        friend bool operator==(Cursors const&, Cursors const&) = default;
    };

    struct AppliedChange {
        bool inserted = false;
        DocPos from;
        DocPos to;
        std::string text;
        friend bool operator==(AppliedChange const&, AppliedChange const&) = default;
    };

    struct Transaction {
        struct Change {
            bool isDelete = false;
            DocPos from;
            DocPos to;
            std::string text;
        };
        std::vector<Change> changes;
        Cursors before;
        Cursors after;
    };

    struct Transactions {
        std::vector<std::shared_ptr<Transaction>> list;
        uint64_t next = 0;
        uint64_t version = 0;
        std::function<void(std::vector<AppliedChange> const&)> onChange;

        void add(std::shared_ptr<Transaction> transaction);
        void undo(TextEditor& editor, Document& document, Cursors& cursors);
        void redo(TextEditor& editor, Document& document, Cursors& cursors);
    };

    TextEditor();

    [[nodiscard]] uint64_t tabSize() const { return tabSizeValue; }
    /// A tab size of 0 would leave no tab stops (and divide by zero in layout): it is 1.
    void setTabSize(uint64_t size) { tabSizeValue = size < 1 ? 1 : size; }
    [[nodiscard]] Language const* language() const { return languageValue; }
    void setLanguage(Language const* language) { languageValue = language; }
    [[nodiscard]] bool showMatchingBrackets() const { return showMatchingBracketsValue; }
    void setShowMatchingBrackets(bool on) { showMatchingBracketsValue = on; }
    [[nodiscard]] Brackets& brackets() { return bracketState; }
    [[nodiscard]] Folds& folds() { return foldState; }
    [[nodiscard]] Rows& rows() { return rowState; }
    [[nodiscard]] MinimapRows& minimapRows() { return minimapState; }
    [[nodiscard]] bool folding() const { return foldingValue; }
    void setFolding(bool on) { foldingValue = on; }
    [[nodiscard]] bool wordWrap() const { return wordWrapValue; }
    void setWordWrap(bool on) { wordWrapValue = on; }
    [[nodiscard]] uint64_t wrapWidth() const { return wrapWidthValue; }
    void setWrapWidth(uint64_t cells) { wrapWidthValue = cells; }
    [[nodiscard]] bool showMiniMap() const { return showMiniMapValue; }
    void setShowMiniMap(bool on) { showMiniMapValue = on; }
    [[nodiscard]] bool insertSpaces() const { return insertSpacesValue; }
    void setInsertSpaces(bool on) { insertSpacesValue = on; }

    [[nodiscard]] Document& document() { return doc; }
    [[nodiscard]] Document const& document() const { return doc; }
    [[nodiscard]] Cursors& cursors() { return cursorState; }
    [[nodiscard]] Transactions& transactions() { return history; }

    /// Replaces the whole text; the cursors and the undo history start again.
    void setText(std::string_view text);
    [[nodiscard]] std::string getText() const { return doc.getText({}, doc.end()); }

    std::shared_ptr<Transaction> beginTransaction(bool closesPopup);
    /// Inserts the text and records what went into the document (line breaks as "\n",
    /// carriage returns dropped, tabs as the spaces they became), so that undo and redo
    /// replay exactly that whatever the options are by then.
    DocPos insertTextAt(Transaction& transaction, DocPos at, std::string_view text);
    /// Removes the text between the positions. An empty range changes nothing and records
    /// nothing, so an edit that removed nothing (Delete at the end of the text) leaves no
    /// undo step.
    void deleteRange(Transaction& transaction, DocPos from, DocPos to);
    bool endTransaction(std::shared_ptr<Transaction> const& transaction);
    void undo();
    void redo();

    // [SECTION] Options the owner sets (the model's own are reached through the accessors above)
    float lineSpacing = 1.0f;
    bool readOnly = false;
    bool showCursor = true;
    bool autoIndent = true;
    bool showSpaces = true;
    bool showTabs = true;
    bool showLineNumbers = true;
    uint64_t miniMapWidth = 0;
    bool showScrollbarMarkers = true;
    bool highlightCurrentLine = true;
    bool autoClosePairs = true;
    bool overwrite = false;
    bool middleButtonPans = true;
    bool showPanIndicator = true;
    bool findReplace = true;
    uint64_t lineNumberMargin = 1;
    uint64_t decoratorMargin = 1;
    uint64_t textMargin = 2;
    uint64_t decoratorWidth = 0;
    uint64_t textChangedDelay = 0;
    /// Set by the owner to have the editor take the keyboard focus on its next frame.
    bool focusRequest = false;

    // [SECTION] Markers, squiggles and the owner's callbacks
    struct Decorator {
        uint64_t line = 0;
        float width = 0;
        float height = 0;
        float glyphWidth = 0;
        float glyphHeight = 0;
        uintptr_t userValue = 0;
    };
    struct PopupData {
        uint64_t line = 0;
        uint64_t column = 0;
        uintptr_t userValue = 0;
    };
    struct Marker {
        uint32_t lineNumberColour = 0;
        uint32_t textColour = 0;
        std::string lineNumberTooltip;
        std::string textTooltip;
    };
    enum class SquiggleStyle : int { Wave = 0, Fill = 1 };
    struct Squiggle {
        uint32_t colour = 0;
        std::string message;
        SquiggleStyle style = SquiggleStyle::Wave;
    };
    std::function<void(Decorator const&)> decorator;
    std::function<void(PopupData const&)> hoverPopup;
    std::function<void(PopupData const&)> lineNumberContextMenu;
    std::function<void(PopupData const&)> textContextMenu;
    std::function<void()> textChanged;
    /// The clock the text-changed deadline is measured on: steady, so that a change of the
    /// system's time neither delays the call nor brings it forward. Tests set their own.
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };

    void addMarker(uint64_t line, uint32_t lineNumberColour, uint32_t textColour, std::string lineNumberTooltip, std::string textTooltip);
    void clearMarkers();
    void addSquiggle(DocPos start, DocPos end, uint32_t colour, std::string message, SquiggleStyle style);
    void clearSquiggles();
    void compactMarkers();
    void compactSquiggles();
    [[nodiscard]] std::vector<Marker> const& markers() const { return markerList; }
    [[nodiscard]] std::vector<Squiggle> const& squiggles() const { return squiggleList; }

    [[nodiscard]] std::string getLineText(uint64_t line) const;
    void forEachLine(std::function<void(uint64_t, uint64_t)> const& visit) const;

    // [SECTION] Cursor moves
    void moveUp(uint64_t rows, bool select);
    void moveDown(uint64_t rows, bool select);
    void moveLeft(bool select, bool word);
    void moveRight(bool select, bool word);
    void moveTo(DocPos pos, bool select);
    void moveToEnd(bool select);
    void moveToLineStart(bool select);
    void moveToLineEnd(bool select);
    void selectAll();
    /// A single cursor at the position, clamped into the text.
    void setCursorPosition(DocPos pos);
    void growSelection();
    void shrinkSelection();
    void onCursorMoved();
    /// The document position of a visual row and column.
    [[nodiscard]] DocPos positionOfRow(uint64_t row, uint64_t column) const;
    /// Rows to move for Page Up and Page Down: the visible rows less two, at least one.
    [[nodiscard]] uint64_t pageRows() const;

    // [SECTION] Editing operations (each one undo step)
    void insertCharacter(char32_t ch);
    void backspace(bool word);
    void deleteForward(bool word);
    void deleteLines();
    void insertLineAbove();
    void insertLineBelow();
    void indentLines();
    void unindentLines();
    void moveLinesUp();
    void moveLinesDown();
    void toggleComments();
    void copy();
    void cut();
    void paste();
    void insertText(Transaction& transaction, std::string_view text);
    void deleteSelections(Transaction& transaction);
    void insertLineBreak(Transaction& transaction);
    /// Adds a cursor on the next occurrence of the current cursor's selected text.
    void addNextOccurrence(bool wholeWords);
    /// A cursor on every occurrence of the current cursor's selected text.
    void selectAllOccurrences(bool wholeWords);

    // [SECTION] Find and replace
    /// The next match after the current cursor becomes the one cursor's selection; no match
    /// keeps the main cursor alone with its selection collapsed.
    void findNext(std::string_view pattern, bool caseSensitive, bool wholeWord);
    /// One cursor on every match, the first one main.
    void findAll(std::string_view pattern, bool caseSensitive, bool wholeWord);
    /// Replaces the current cursor's selection, one undo step; the cursor ends after the text.
    void replaceSelection(std::string_view text);
    /// Replaces a range, one undo step, leaving one cursor right after the new text.
    void replaceRange(DocPos start, DocPos end, std::string_view text);
    /// The bar's "Replace": the current selection (or, with none, the next match) becomes the
    /// replace text, then the next match is selected. Nothing happens when nothing matches.
    void replaceFromBar();
    /// Every match of the bar's find text replaced by its replace text, one undo step.
    void replaceAll();
    /// Fills the find field from the main cursor and shows the bar with the field focused.
    void openFind();
    void findNextFromBar();
    void findAllFromBar();
    void drawFindBar();
    /// A button that inverts `value` when clicked and looks pressed while it is on.
    static bool drawOptionToggle(char const* label, bool& value, float width);

    std::string findLabel = "Find";
    std::string findAllLabel = "Find All";
    std::string replaceLabel = "Replace";
    std::string replaceAllLabel = "Replace All";
    bool findBarOpen = false;
    bool focusFind = false;   // the find field takes the keyboard focus on the next frame
    std::string findText;     // UTF-8
    std::string replaceText;  // UTF-8
    bool matchCase = false;   // the "Aa" toggle
    bool wholeWord = false;   // the "[]" toggle

    // [SECTION] Autocomplete
    /// What the owner's callback gets: the word being completed and where, its context, and
    /// the list to fill in (shown in the order given).
    struct AutoCompleteState {
        std::string searchTerm; // UTF-8, from the word's start to the cursor
        DocPos wordStart;
        DocPos cursor;
        bool inIdentifier = false;
        bool inNumber = false;
        bool inComment = false;
        bool inString = false;
        Language const* language = nullptr;
        void* userData = nullptr;
        std::vector<std::string> suggestions;
        bool keepOpen = false; // the callback keeps an empty popup (with emptyText) open
        bool byKey = false;    // asked for with the trigger key
        uint64_t selected = 0; // the highlighted suggestion
    };
    struct AutoCompleteConfig {
        bool triggerOnTyping = true;
        bool triggerOnKey = true;
        bool inComments = false;
        bool inStrings = false;
        uint32_t triggerKey = (1u << 12) | 32u; // Ctrl+Space, as qm::ui::Chord packs a chord
        bool insertSingleOnKey = false;
        uint64_t delayMs = 200;
        std::string emptyText = "No suggestions";
        uint64_t widthChars = 30; // the popup's width in character cells
        std::function<void(AutoCompleteState&)> callback;
        void* userData = nullptr;
    };
    /// The editor's own side of autocompletion: when a request fires, whether the popup is
    /// open, and a copy of the owner's configuration.
    struct AutoComplete {
        bool enabled = false;
        bool open = false;
        bool pending = false;
        bool closeRequested = false;
        DocPos requestPos;
        DocPos wordStartPos;
        // On the steady clock (the editor's `clock`), so that a change of the system's time
        // neither holds the popup back nor opens it at once.
        std::chrono::steady_clock::time_point fireTime;
        AutoCompleteConfig config;
        AutoCompleteState state;

        void request(Cursors const& cursors, std::chrono::steady_clock::time_point now);
        /// Once per frame: fires a due request, follows the cursor, draws the popup; true when
        /// a suggestion was chosen.
        bool update(TextEditor& editor);
        void prepareState(Document const& document, Language const* language);
        void fill();
        bool drawSuggestion(std::string const& suggestion, float width, bool highlighted) const;
        void close() { open = pending = false; closeRequested = false; }
    };
    /// Copies the owner's configuration; none switches autocompletion off.
    void setAutoCompleteConfig(AutoCompleteConfig const* config);
    AutoComplete autoComplete;

    // [SECTION] A frame
    /// Draws one frame in a child window; true when this frame's keys changed the text.
    bool render(char const* title, float width = 0, float height = 0, bool border = false);
    /// Brings colouring, brackets, folds, cursors and rows up to date; true when the text had
    /// changed since the last update.
    bool update();
    void handleKeyboard();
    void handleMouse();
    void scrollToLine(uint64_t line, int mode, float offset);
    void applyScrolling();

    /// What the frame measured and keeps for the next one: the metrics, the visible range and
    /// the mouse state, readable by tests and the owner's status line.
    struct View {
        float fontSize = 13;
        float lineHeight = 13;
        float glyphWidth = 7;
        float dpiScale = 1;
        float windowLeft = 0, windowTop = 0;
        float originX = 0, originY = 0;
        float availableWidth = 0, availableHeight = 0;
        float scrollX = 0, scrollY = 0;
        float lineNumberLeft = 0, lineNumberRight = 0;
        float foldColumn = 0;
        float decoratorLeft = 0;
        float textStart = 0;
        float textAreaWidth = 0;
        float visibleWidth = 0, visibleHeight = 0;
        float cursorWidth = 1;
        float miniMapLeft = 0, miniMapWidth = 0;
        float miniMapRowHeight = 3;
        uint64_t firstRow = 0, lastRow = 0;
        uint64_t firstColumn = 0, lastColumn = 0;
        uint64_t firstMiniMapRow = 0, lastMiniMapRow = 0;
        float contentWidth = 0, contentHeight = 0;
        bool hasVerticalScrollbar = false;
        bool focused = false;
        bool findBarFocused = false;
    };
    [[nodiscard]] View const& view() const { return viewState; }
    // Mouse and popup state.
    bool dragSelecting = false;
    float lastClickTime = -1;
    float lastClickX = 0, lastClickY = 0;
    bool panning = false;
    bool autoScrolling = false;
    float autoScrollAnchorX = 0, autoScrollAnchorY = 0;
    bool miniMapDragging = false;
    float miniMapDragStartY = 0, miniMapDragStartScroll = 0;
    DocPos popupPosition;
    float hoverPopupX = 0, hoverPopupY = 0;
    bool verticalMove = false;
    float blinkTimer = -0.3f;

private:
    struct PendingCloser {
        char32_t closer = 0;
        DocPos at;
    };
    void shiftFrom(size_t first, DocPos start, DocPos end, bool inserted);
    void openFoldsHolding(uint64_t line);
    [[nodiscard]] std::pair<uint64_t, uint64_t> cursorLines(Cursor const& cursor) const;
    [[nodiscard]] DocPos followingLineStart(uint64_t lastLine) const;
    [[nodiscard]] DocPos positionAfter(DocPos at) const;
    [[nodiscard]] DocPos positionBefore(DocPos at) const;
    void selectWholeLine(Cursor& cursor, uint64_t line);
    void lineDragTo(uint64_t line);
    void doubleClick(DocPos glyph, bool shift);
    void drawTextArea(void* drawList);
    void drawGutter(void* drawList);
    void drawMiniMap(void* drawList);
    void drawPopups();
    void computeMetrics();
    void holdKeys();
    void computeVisibleRange();

    PendingCloser pendingCloser;
    // The owner's item spacing, which the bar and the popup draw with (the text itself is
    // drawn with none).
    float barItemSpacing[2] = { 8, 4 };
    std::vector<Marker> markerList;
    std::vector<Squiggle> squiggleList;
    bool compactionRequested = false;
    bool firstFrame = true;
    bool scrollReset = false;
    bool textChangedArmed = false;
    bool navHighlight = false;
    float navHighlightMin[2] = {}, navHighlightMax[2] = {};
    std::chrono::steady_clock::time_point textChangedDeadline;
    std::optional<DocPos> keepVisible;
    std::optional<uint64_t> scrollLine;
    int scrollLineMode = 0;
    float scrollLineOffset = 0;
    View viewState;
    float paletteAlpha = 1.0f;
    Language const* colouredWith = nullptr;

private:
    Document doc;
    Cursors cursorState;
    Transactions history;
    Brackets bracketState;
    Folds foldState;
    Rows rowState;
    MinimapRows minimapState;
    bool foldingValue = false;
    bool wordWrapValue = false;
    uint64_t wrapWidthValue = 0;
    bool showMiniMapValue = false;
    Language const* languageValue = nullptr;
    std::array<uint32_t, paletteSize> paletteColours;
    std::array<uint32_t, 2 * paletteSize> drawColours {};
    uint64_t tabSizeValue = 4;
    bool insertSpacesValue = false;
    bool showMatchingBracketsValue = true;
};
