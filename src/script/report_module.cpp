// The report module's helpers: what scripts read of the open class, its pupils and their
// sections. They change nothing; they hold a pointer to the program and read its state afresh
// on every call.
//
// A locked section says so in its `locked` field only: a script that loops over every section
// would otherwise fill the status line with reasons nobody asked for. The status line tells a
// refusal when a command is refused.

#include "app/app.h"
#include "page/open_class_layout.h"
#include "text/markup.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace qm {

namespace {

using script::Value;

// Tells whether argument `index` was given as a number. A missing argument and one of another kind
// both answer false, so the callers fall back to the selected pupil or section instead of refusing
// the call.
bool IsNumber(const std::vector<Value>& arguments, size_t index)
{
    return arguments.size() > index && arguments[index].kind == Value::kNumber;
}

// The pupil number a call means: the argument truncated toward zero (and clamped, so that 1e300
// or NaN is a number like any other), else the selected pupil's.
int PupilNumber(const App& app, const std::vector<Value>& arguments, size_t index)
{
    return IsNumber(arguments, index) ? script::ClampToInt32(arguments[index].number) : app.currentPupil + 1;
}

// Turns the script's pupil number (from 1) into an index into openClass.pupils (from 0). `pupil`
// is written only on success and `error` only on failure, so a caller must stop on false. A class
// without pupils refuses each number, the selected pupil's included.
bool FindPupil(const App& app, const std::vector<Value>& arguments, size_t index, int& pupil, std::string& error)
{
    const int number = PupilNumber(app, arguments, index);
    const int count = app.openClass.PupilCount();
    // The range is tested before one is taken away: a number clamped to the lowest 32-bit value
    // would overflow in number - 1.
    if (number < 1 || number > count) {
        error = "there's no pupil " + std::to_string(number) + " (this class has " + std::to_string(count) + ")";
        return false;
    }
    pupil = number - 1;
    return true;
}

// A stored value other than kFinished and kStarted reads as "not started", so a script meets no
// fourth word.
const char* StateName(std::int32_t state)
{
    return state == kFinished ? "finished" : state == kStarted ? "started" : "not started";
}

// Values outside 0 to 2 give "none"; that is also how a section without an assessment reads.
const char* AssessmentName(std::int32_t assessment)
{
    switch (assessment) {
    case 0: return "below";
    case 1: return "at";
    case 2: return "above";
    default: return "none";
    }
}

}

// Registers each helper as a name, a signature, a description and a callback. The console's hover
// help shows the signature and description as they stand, so they must follow what the callback
// sets. The callbacks capture `this` and read the App when called, so the App has to outlive their
// use. scriptEngine must exist before this runs.
void App::AddReportHelpers()
{
    script::Engine& engine = *scriptEngine;

    engine.AddHelper({ "class_info", "report.class_info() -> { class, report_set, school, pupils, sections, read_only, online }",
        "The open class and report set: how many pupils, how many report sections its layout has, and whether it can be "
        "changed.",
        [this](const std::vector<Value>&, Value& result, std::string&) {
            result.Set("class", Value::Text(openClass.className));
            result.Set("report_set", Value::Text(openClass.reportSetName));
            result.Set("school", Value::Text(school.schoolName));
            result.Set("pupils", Value::Number(openClass.PupilCount()));
            result.Set("sections", Value::Number(double(openClass.layout.sections.size())));
            result.Set("read_only", Value::Boolean(openClass.past));
            result.Set("online", Value::Boolean(signedInToSchool));
            return true;
        } });

    engine.AddHelper({ "get_pupil",
        "report.get_pupil(n) -> { number, forename, surname, known_as, name, pronouns, upn, class, dob, sections }",
        "A pupil of the class (1 to class_info().pupils; the selected pupil when left out). `name` is the name used in "
        "reports (known as, else forename); `pronouns` is \"he\", \"she\" or \"they\"; `sections` is how many report "
        "sections their layout has.",
        [this](const std::vector<Value>& arguments, Value& result, std::string& error) {
            int pupil = 0;
            if (!FindPupil(*this, arguments, 0, pupil, error))
                return false;
            // FindPupil has checked the index, so it can be used directly.
            const Pupil& record = openClass.pupils[size_t(pupil)];
            result.Set("number", Value::Number(pupil + 1));
            result.Set("forename", Value::Text(record.forename));
            result.Set("surname", Value::Text(record.surname));
            result.Set("known_as", Value::Text(record.knownAs));
            // A pupil with the forename Robert and known as Bob gives "Bob"; with no known-as name
            // it gives "Robert".
            result.Set("name", Value::Text(record.knownAs.empty() ? record.forename : record.knownAs));
            result.Set("pronouns", Value::Text(record.gender == 0 ? "he" : record.gender == 1 ? "she" : "they"));
            result.Set("upn", Value::Text(record.upn));
            // The pupil's own class name wins, and the open class's name stands in when it is
            // empty.
            result.Set("class", Value::Text(record.className.empty() ? openClass.className : record.className));
            result.Set("dob", Value::Text(record.dob));
            // Counted on the pupil's own layout, so it may differ from class_info().sections,
            // which counts the class's layout.
            result.Set("sections", Value::Number(double(PupilLayout(openClass, pupil).sections.size())));
            return true;
        } });

    engine.AddHelper({ "get_section",
        "report.get_section(pupil, section) -> { number, title, subject, text, reads, words, state, assessment, result, "
        "min_words, max_words, locked }",
        "One section of a pupil's report. `text` is the stored text with its markup ([He/She]...); `reads` is how it "
        "reads for the pupil; `state` is \"not started\", \"started\" or \"finished\"; `assessment` is \"none\", "
        "\"below\", \"at\" or \"above\"; `result` is the assessment's result (\"EXS\"...); `locked` is true when it "
        "can't be changed (another teacher's subject, or a past report set). Hidden sections give an empty text.",
        [this](const std::vector<Value>& arguments, Value& result, std::string& error) {
            int pupil = 0;
            if (!FindPupil(*this, arguments, 0, pupil, error))
                return false;
            const OpenLayout& layout = PupilLayout(openClass, pupil);
            const int count = int(layout.sections.size());
            // Without a numeric second argument the selected section is meant: currentSection
            // counts from 0, so 2 becomes number 3.
            const int number = IsNumber(arguments, 1) ? script::ClampToInt32(arguments[1].number) : currentSection + 1;
            if (number < 1 || number > count) {
                error = "there's no section " + std::to_string(number) + " (this report has " + std::to_string(count) +
                    ")";
                return false;
            }
            const int section = number - 1;
            const SectionSpec& spec = layout.sections[size_t(section)];
            const std::vector<Section>& stored = openClass.reports[size_t(pupil)].sections;
            static const Section kEmpty;
            // A report can hold fewer stored sections than its layout names. With 6 in the layout
            // and 4 stored, section 5 has index 4, which is past the end, so it reads as a default
            // Section. That one is static because `record` is only a reference to it.
            const Section& record = size_t(section) < stored.size() ? stored[size_t(section)] : kEmpty;
            const bool hidden = openClass.subjectRule == 2 && IsSectionHidden(openClass, pupil, section);
            std::string text;
            std::string reads;
            int words = 0;
            // For a hidden section these three keep their starting values, two empty texts and 0
            // words; the other fields are filled in either way.
            if (!hidden) {
                // A copy, so that moving `text` into the result further down leaves the stored
                // report alone.
                text = record.text;
                const MarkupContext context = MarkupContextFor(pupil, section);
                reads = markup::ExpandText(text, context);
                if (!text.empty()) {
                    // Words are counted on the runs parsed for this pupil and not on the raw text,
                    // where the markup's own characters would get in the way.
                    markup::RunList runs(context);
                    runs.Parse(text);
                    words = markup::CountWords(runs.runs);
                }
            }
            result.Set("number", Value::Number(number));
            result.Set("title", Value::Text(spec.title));
            result.Set("subject", Value::Number(spec.subject));
            result.Set("text", Value::Text(std::move(text)));
            result.Set("reads", Value::Text(std::move(reads)));
            result.Set("words", Value::Number(words));
            result.Set("state", Value::Text(StateName(record.state)));
            result.Set("assessment", Value::Text(AssessmentName(record.assessment)));
            result.Set("result", Value::Text(record.assessText));
            result.Set("min_words", Value::Number(spec.number1));
            result.Set("max_words", Value::Number(spec.number2));
            result.Set("locked", Value::Boolean(SectionReadOnly(pupil, section, false)));
            return true;
        } });

    engine.AddHelper({ "selected", "report.selected() -> { pupil, section }",
        "The selected pupil and section (numbered from 1).",
        [this](const std::vector<Value>&, Value& result, std::string&) {
            result.Set("pupil", Value::Number(currentPupil + 1));
            result.Set("section", Value::Number(currentSection + 1));
            return true;
        } });

    engine.AddHelper({ "read", "report.read(text, pupil?, section?) -> text",
        "How a text with markup reads for a pupil (the selected one when left out): report.read(\"[He/She] tries "
        "hard.\", 2).",
        [this](const std::vector<Value>& arguments, Value& result, std::string& error) {
            // A number isn't turned into text here: read(5) is refused just as read() is.
            if (arguments.empty() || arguments[0].kind != Value::kText) {
                error = "give the text to read";
                return false;
            }
            // Asked before FindPupil, which would otherwise answer with "there's no pupil 1 (this
            // class has 0)" although the script named no pupil.
            if (openClass.PupilCount() == 0) {
                error = "there are no pupils in this class";
                return false;
            }
            int pupil = 0;
            if (!FindPupil(*this, arguments, 1, pupil, error))
                return false;
            const int count = int(PupilLayout(openClass, pupil).sections.size());
            // In 64 bits, so that the lowest clamped number still has one taken away.
            std::int64_t section =
                IsNumber(arguments, 2) ? std::int64_t(script::ClampToInt32(arguments[2].number)) - 1 : currentSection;
            // Unlike get_section, a section out of range is moved to the nearest one and not
            // refused: with 5 sections, 9 becomes index 4 and 0 becomes index 0. A layout without
            // sections is handled apart, because std::clamp must not be given an upper bound below
            // its lower one.
            section = count == 0 ? 0 : std::clamp<std::int64_t>(section, 0, count - 1);
            result = Value::Text(markup::ExpandText(arguments[0].text, MarkupContextFor(pupil, int(section))));
            return true;
        } });
}

}
