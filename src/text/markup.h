#pragma once
// Report markup: square-bracket tags in a section text that stand for the pupil's names and
// pronouns, fields, formatting and objects. RunList parses a text for one pupil and section
// into runs; ExpandText and CountWords are the read-outs most callers want.
// Pure logic: no ImGui, no qm::App. Nothing here keeps state outside the RunList being filled,
// so the output worker parses its own copy of the school data without a lock.

#include "text/markup_context.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::markup {

/// Style bits of a run.
enum StyleBit : std::uint8_t {
    StyleBold = 1,
    StyleItalic = 2,
    StyleUnderline = 4,
    StyleStrikethrough = 8,
};

/// What a run is. Kind 0 is text (plain, field and choice text) and line breaks; the others are
/// objects that page layout draws, except raw text, which carries its text like a text run.
enum RunKind : std::uint8_t {
    KindText = 0,
    KindSymbol = 1,          // [smile], [bullet], [tick], [cross]; argument: the tag, trimmed, lower case
    KindRight = 2,           // [r]; argument: lower case
    KindCentre = 3,          // [c]
    KindEndAlignment = 4,    // [/r], [/c]
    KindPageNumber = 5,      // [pageno]; argument: the tag as written
    KindPageNumberNext = 6,  // [pageno+1]; argument: the tag as written
    KindFont = 7,            // [font]; argument: lower case
    KindEndFont = 8,         // [/font]
    KindPicture = 9,         // [logo], [image]; argument: the tag as written
    KindPortrait = 10,       // [portrait]
    KindSignature = 11,      // [signature]; argument: lower case
    KindRaw = 12,            // [raw] ... [/raw]; argument: lower case ("c" centred, "r" right)
    KindGrades = 13,         // [grades]; argument: the tag as written
    KindGrid = 14,           // [grid]; argument: the tag as written
};

/// One run of parsed text.
struct Run {
    std::string text;              // the words shown; empty for line breaks and objects
    std::uint8_t style = 0;        // StyleBit set in force when the run was made
    std::uint32_t colour = 0;      // 0 default; else 0xRRGGBB, black stored as 1
    std::uint8_t pupilWord = 0;    // 1: stands for the pupil (a choice, [forename], [knownas])
    std::uint8_t lineBreak = 0;    // 1: a line feed of the source
    std::uint64_t sourceStart = 0; // half-open byte range of the source that made the run
    std::uint64_t sourceEnd = 0;
    std::uint8_t fromTag = 0;      // 1: made by a tag (field, choice and raw text, every object)
    std::uint8_t kind = KindText;  // RunKind
    std::string argument;          // the tag's argument for objects and raw text
};

/// The parser and its result. Build one with a context, Parse one text, then move the runs out.
struct RunList {
    const MarkupContext* context = nullptr; // never null; the pupil inside may be
    std::vector<Run> runs;                  // in source order
    std::uint8_t style = 0;                 // current StyleBit set
    std::uint32_t colour = 0;               // current colour, 0 the default
    std::int32_t mentions = 0;              // pupil words since the last line break
    std::uint64_t tagStart = 0;             // source span of the tag being read; every run
    std::uint64_t tagEnd = 0;               // the tag makes takes it

    explicit RunList(const MarkupContext& context)
        : context(&context)
    {
    }

    /// Appends the runs of a UTF-8 text in one pass. Never fails: what isn't a usable tag is
    /// text, and an unknown tag shows nothing.
    void Parse(std::string_view text);

    /// Adds plain source text found at `position`; it joins the last run when that is plain
    /// text of the same style and colour ending just there.
    void AddText(std::string_view text, std::uint64_t position);
    /// Adds text the current tag produced; empty text adds nothing. The second form moves the
    /// string into a new run instead of copying it.
    void AddTagText(std::string_view text, bool pupilWord);
    void AddTagText(std::string&& text, bool pupilWord);
    /// Adds an object run of the current tag.
    void AddObject(std::uint8_t kind, std::string argument);
    /// Interprets one tag (the bytes between the brackets); `rest` is the source after "]" and
    /// `consumed` how many bytes of it the tag took (only [raw] takes any).
    void ReadTag(std::string_view tag, std::string_view rest, size_t& consumed);
    /// Adds the text a choice tag ("[He/She]") shows for the pupil (text/pronouns.h chooses it)
    /// and counts one mention.
    void AddChoice(std::string_view tag);
};

/// The text as it reads for the context's pupil; line breaks give "\n", objects nothing, raw
/// text itself.
[[nodiscard]] std::string ExpandText(std::string_view text, const MarkupContext& context);

/// The number of words of parsed runs: a word starts at an ASCII letter or digit and ends at a
/// byte of 32 or below; line breaks separate words.
[[nodiscard]] int CountWords(const std::vector<Run>& runs);

}
