// The layout cache: the kept document stays while a fresh copy of what the layout reads equals
// the one taken when it was made. Taking the copy costs a walk over the sections' texts and a
// markup context per section, far less than a layout; the copy is kept only after a layout.

#include "page/layout_cache.h"

#include "page/page_part.h"
#include "page/style.h"
#include "school/class_data.h"
#include "text/markup_context.h"
#include "text/spell_checker.h"
#include "text/translations.h"

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace qm::page {

namespace {

// What layout reads of a section (Parts' texts, status and assessment markers, grades, size).
struct SectionRead {
    std::string text;
    std::int32_t state = 0;
    std::int32_t assessment = 0;
    std::string grade;
    std::string assessText;
    std::string scaler;
    bool operator==(const SectionRead&) const = default;
};

SectionRead ReadOf(const Section& section)
{
    return { section.text, section.state, section.assessment, section.grade, section.assessText, section.scaler };
}

bool SameAs(const SectionRead& read, const Section& section)
{
    return read.text == section.text && read.state == section.state && read.assessment == section.assessment
        && read.grade == section.grade && read.assessText == section.assessText && read.scaler == section.scaler;
}

// A markup context with its pupil as a value rather than a pointer.
struct ContextRead {
    MarkupContext context; // its pupil pointer is cleared
    std::optional<Pupil> pupil;
};

ContextRead ReadOf(const MarkupContext& context)
{
    ContextRead read { context, std::nullopt };
    read.context.pupil = nullptr;
    if (context.pupil)
        read.pupil = *context.pupil;
    return read;
}

bool SameAs(const ContextRead& read, const MarkupContext& context)
{
    if (read.pupil.has_value() != (context.pupil != nullptr) || (context.pupil && !(*read.pupil == *context.pupil)))
        return false;
    MarkupContext other = context;
    other.pupil = nullptr;
    return read.context == other;
}

// The switches and the other plain values of an input.
using Switches = std::tuple<std::int32_t, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool,
    std::string, bool, bool, std::int32_t>;

Switches SwitchesOf(const Input& input)
{
    return { input.landscape, input.onScreen, input.aiAllowed, input.autoPageBreaks, input.leaveOutEmpty,
        input.readOnly, input.wordCount, input.namesAndPronouns, input.placeholders, input.keepPlaces,
        input.sideIcons, input.attainment, input.placeholder, input.spelling, input.alternatives,
        input.visibilityMode };
}

// A word list by its identity and size: the lists are changed by adding and taking away words,
// never by replacing one with another as long.
using WordsRead = std::pair<const spell::WordSet*, size_t>;

WordsRead WordsOf(const spell::WordSet* words)
{
    return { words, words ? words->size() : 0 };
}

// The date markup gives a date tag without a date of its own.
int TodayNumber()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// The section numbers layout asks a context of: one per report and grid part.
int SectionNumbers(const std::vector<Part>* parts)
{
    int count = 0;
    if (parts) {
        for (const Part& part : *parts)
            count += part.kind == kReportPart || part.kind == kGridPart;
    }
    return count;
}

// The metrics the layout measured with, passed on to the real ones, keeping every picture
// size and offset it was told: text measures never change for one metrics object, pictures
// do as they are decoded and registered.
class RecordingMetrics final : public Metrics {
public:
    explicit RecordingMetrics(Metrics& inner)
        : inner(inner)
    {
    }

    int FindFont(std::string_view family, bool bold, bool italic) override
    {
        return inner.FindFont(family, bold, italic);
    }
    float MeasureText(int font, const char* text, size_t length) override
    {
        return inner.MeasureText(font, text, length);
    }
    float LineHeight(int font) override { return inner.LineHeight(font); }
    float Ascent(int font) override { return inner.Ascent(font); }
    bool PictureSize(std::string_view key, float& width, float& height) override
    {
        bool found = inner.PictureSize(key, width, height);
        sizes.try_emplace(std::string(key), found, found ? width : 0.0f, found ? height : 0.0f);
        return found;
    }
    void PictureOffset(std::string_view key, float& x, float& y) override
    {
        inner.PictureOffset(key, x, y);
        offsets.try_emplace(std::string(key), x, y);
    }
    void FontAdded(int font) override { inner.FontAdded(font); }

    Metrics& inner;
    std::map<std::string, std::tuple<bool, float, float>, std::less<>> sizes;
    std::map<std::string, std::pair<float, float>, std::less<>> offsets;
};

}

struct LayoutCache::Read {
    const Metrics* metrics = nullptr;
    bool hasStyle = false;
    Style style;
    bool hasParts = false;
    std::vector<Part> parts;
    bool hasSections = false;
    std::vector<SectionRead> sections;
    ContextRead context;
    bool hasContextFor = false;
    std::vector<ContextRead> contexts; // by section number
    Switches switches;
    WordsRead dictionary;
    WordsRead ownWords;
    const Translations* translations = nullptr;
    std::shared_ptr<const Translations::Table> table;
    bool hasVisibility = false;
    SectionVisibility visibility;
    int today = 0;
    std::map<std::string, std::tuple<bool, float, float>, std::less<>> pictureSizes;
    std::map<std::string, std::pair<float, float>, std::less<>> pictureOffsets;

    // Whether a layout of `input` over `real` would read just what this one read.
    bool Same(const Input& input, Metrics& real) const
    {
        if (metrics != &real || hasStyle != (input.style != nullptr) || hasParts != (input.parts != nullptr)
            || hasSections != (input.sections != nullptr) || hasContextFor != static_cast<bool>(input.contextFor)
            || hasVisibility != (input.visibility != nullptr))
            return false;
        if (switches != SwitchesOf(input) || dictionary != WordsOf(input.dictionary)
            || ownWords != WordsOf(input.ownWords) || translations != input.translations
            || (input.translations && table != input.translations->Snapshot()) || today != TodayNumber())
            return false;
        if ((input.style && !(style == *input.style)) || (input.parts && parts != *input.parts))
            return false;
        if (input.visibility
            && (visibility.subjects != input.visibility->subjects || visibility.rule != input.visibility->rule
                || visibility.user != input.visibility->user))
            return false;
        if (input.sections) {
            if (sections.size() != input.sections->size())
                return false;
            for (size_t i = 0; i < sections.size(); ++i) {
                if (!SameAs(sections[i], (*input.sections)[i]))
                    return false;
            }
        }
        if (!SameAs(context, input.context))
            return false;
        if (input.contextFor) {
            if (static_cast<int>(contexts.size()) != SectionNumbers(input.parts))
                return false;
            for (size_t i = 0; i < contexts.size(); ++i) {
                if (!SameAs(contexts[i], input.contextFor(static_cast<int>(i))))
                    return false;
            }
        }
        for (const auto& [key, size] : pictureSizes) {
            float width = 0;
            float height = 0;
            bool found = real.PictureSize(key, width, height);
            if (std::tuple<bool, float, float>(found, found ? width : 0.0f, found ? height : 0.0f) != size)
                return false;
        }
        for (const auto& [key, offset] : pictureOffsets) {
            float x = 0;
            float y = 0;
            real.PictureOffset(key, x, y);
            if (std::pair<float, float>(x, y) != offset)
                return false;
        }
        return true;
    }
};

LayoutCache::LayoutCache() = default;
LayoutCache::~LayoutCache() = default;

void LayoutCache::Clear()
{
    read.reset();
    document = Document();
}

const Document& LayoutCache::LayOut(const Input& input, Metrics& metrics)
{
    if (read && read->Same(input, metrics))
        return document;

    RecordingMetrics recording(metrics);
    document = page::LayOut(input, recording);
    ++layouts;

    auto fresh = std::make_unique<Read>();
    fresh->metrics = &metrics;
    fresh->hasStyle = input.style != nullptr;
    if (input.style)
        fresh->style = *input.style;
    fresh->hasParts = input.parts != nullptr;
    if (input.parts)
        fresh->parts = *input.parts;
    fresh->hasSections = input.sections != nullptr;
    if (input.sections) {
        fresh->sections.reserve(input.sections->size());
        for (const Section& section : *input.sections)
            fresh->sections.push_back(ReadOf(section));
    }
    fresh->context = ReadOf(input.context);
    fresh->hasContextFor = static_cast<bool>(input.contextFor);
    if (input.contextFor) {
        int count = SectionNumbers(input.parts);
        for (int i = 0; i < count; ++i)
            fresh->contexts.push_back(ReadOf(input.contextFor(i)));
    }
    fresh->switches = SwitchesOf(input);
    fresh->dictionary = WordsOf(input.dictionary);
    fresh->ownWords = WordsOf(input.ownWords);
    fresh->translations = input.translations;
    if (input.translations)
        fresh->table = input.translations->Snapshot();
    fresh->hasVisibility = input.visibility != nullptr;
    if (input.visibility)
        fresh->visibility = *input.visibility;
    fresh->today = TodayNumber();
    fresh->pictureSizes = std::move(recording.sizes);
    fresh->pictureOffsets = std::move(recording.offsets);
    read = std::move(fresh);
    return document;
}

}
