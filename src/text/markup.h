#pragma once
// Report markup: square-bracket tags in a section text that stand for the pupil's names and
// pronouns, fields, formatting and objects. RunList parses a text for one pupil and section
// into runs; ExpandText and CountWords are the read-outs most callers want.
// Pure logic: no ImGui, no qm::App.

#include "text/markup_context.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::markup {

/// One run of parsed text.
struct Run {
    std::string text;           // the words shown; empty for line breaks and objects
    std::uint8_t style = 0;     // 1 bold, 2 italic, 4 underline, 8 strikethrough
    std::uint32_t colour = 0;   // 0 default; else 0xRRGGBB, black stored as 1
    std::uint8_t pupilWord = 0; // stands for the pupil (a name or pronoun choice)
    std::uint8_t lineBreak = 0;
    std::uint64_t sourceStart = 0; // half-open byte range of the source
    std::uint64_t sourceEnd = 0;
    std::uint8_t fromTag = 0;
    std::uint8_t kind = 0;      // 0 text; object kinds 1 to 14
    std::string argument;
};

/// The parser and its result.
struct RunList {
    const MarkupContext* context = nullptr; // must be set before parsing
    std::vector<Run> runs;
    std::uint8_t style = 0;
    std::uint32_t colour = 0;
    std::int32_t mentions = 0; // pupil words since the last line break
    std::uint64_t tagStart = 0;
    std::uint64_t tagEnd = 0;

    explicit RunList(const MarkupContext& context)
        : context(&context)
    {
    }

    /// Appends the runs of `text`. Never fails.
    void Parse(std::string_view text);

    void AddText(std::string_view text, std::uint64_t position);
    void AddTagText(std::string_view text, bool pupilWord);
    void AddObject(std::uint8_t kind, std::string argument);
    /// Interprets one tag; `consumed` is how many bytes of `rest` it took (only [raw] takes any).
    void ReadTag(std::string_view tag, std::string_view rest, size_t& consumed);
    /// Adds the text a choice tag ("[He/She]") shows for the pupil and counts one mention.
    void AddChoice(std::string_view tag);
};

/// The text as it reads for the context's pupil; line breaks give "\n", objects nothing.
std::string ExpandText(std::string_view text, const MarkupContext& context);

/// The number of words of parsed runs.
int CountWords(const std::vector<Run>& runs);

/// The they-form of a pronoun pair for pronoun kind 2; empty for other kinds; "????????" for a
/// pair it doesn't know.
std::string TheyForm(std::string_view pair, int kind);

}
