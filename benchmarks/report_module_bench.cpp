// The report module as scripts use it: the "Word counts" example over a class of 30 pupils with
// 8 report sections each, against the same reads of every section (get_pupil, then get_section
// of each section, the same line built and the words added up) made from C++ through the same
// helpers in the same run: at most 5 times its time, and under 50 ms a run.

#include "against_reference.h"

#include "app/app.h"
#include "school/demo_school.h"
#include "script/examples.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs the example script and a hand-written C++ equivalent over one enlarged class held in a
// single app, and compares their times. Both sides reach the class through the same helpers, and
// each leaves its closing total line in a string. Those strings must match once before anything is
// timed, so a script that fails or counts differently ends the program instead of giving a figure.
// The script is then also timed alone for its own limit.
constexpr int kPupils = 30;
constexpr size_t kSections = 8;

double Seconds()
{
    // The steady clock's epoch is arbitrary, so only the difference of two calls means anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The demonstration class grown to 30 pupils of 8 sections, every text section written.
qm::ClassData MakeClass()
{
    qm::ClassData data = qm::demo::MakeClassData();
    // Needs at least two sections in the demonstration layout, as the second is the one repeated.
    while (data.layout.sections.size() < kSections)
        data.layout.sections.push_back(data.layout.sections[1]);
    // Taken before the loop grows the list, so that the modulo picks only original pupils: with 12
    // of them, i = 13 copies pupil 1. Pupils and reports are added in step to keep their indexes
    // paired.
    const size_t demoPupils = data.pupils.size();
    for (size_t i = 0; data.pupils.size() < size_t(kPupils); ++i) {
        data.pupils.push_back(data.pupils[i % demoPupils]);
        data.reports.push_back(data.reports[i % demoPupils]);
    }
    const std::string written = "[He/She] has worked hard this year and [his/her] reading has come on well; [he/she] "
                                "now reads widely and talks about books with real enthusiasm.";
    for (qm::PupilReport& report : data.reports) {
        report.layoutIndex = -1;
        report.sections.resize(kSections);
        for (size_t s = 0; s < kSections; ++s) {
            // Grid sections stay as they are, and text already written is kept.
            if (!data.layout.sections[s].grid && report.sections[s].text.empty())
                report.sections[s].text = written;
        }
    }
    return data;
}

const qm::script::Helper& HelperNamed(const qm::App& app, const char* name)
{
    for (const qm::script::Helper& helper : app.scriptEngine->helpers)
        if (helper.name == name)
            return helper;
    // The result is a reference, so a missing name has nothing to return and ends the program.
    std::fprintf(stderr, "no helper %s\n", name);
    std::exit(1);
}

const qm::script::Value& Field(const qm::script::Value& value, const char* name)
{
    for (const auto& [key, member] : value.fields)
        if (key == name)
            return member;
    // Static because a reference to it outlives the call; an absent field reads as a default
    // value.
    static const qm::script::Value none;
    return none;
}

}

int main(int argc, char** argv)
{
    static qm::App app;
    app.school = app.demoSchool = qm::demo::MakeSchool();
    app.openClass = MakeClass();
    app.screen = 4;
    app.currentPupil = 0;
    app.RegisterCommands();
    app.InitScripting();

    static std::string code;
    // If no title matches, the code stays empty and the comparison of totals below stops the
    // program.
    for (const qm::script::ExampleScript& example : qm::script::ExampleScripts())
        if (example.title == "Word counts")
            code = example.code;

    static std::string scriptTotal;
    static auto ours = [] {
        // Cleared on each run, so the log doesn't grow over the rounds and its last line belongs
        // to this run.
        app.scriptOutput.clear();
        const qm::script::RunResult result = app.scriptEngine->Run(code, "Word counts", 30);
        scriptTotal = app.scriptOutput.empty() ? "" : app.scriptOutput.back();
        return result.ok;
    };
    static std::string cppTotal;
    static auto reference = [] {
        const qm::script::Helper& getPupil = HelperNamed(app, "get_pupil");
        const qm::script::Helper& getSection = HelperNamed(app, "get_section");
        std::vector<std::string> lines;
        double total = 0;
        std::string error;
        // The helpers count pupils and sections from 1, hence the inclusive bounds.
        for (int n = 1; n <= kPupils; ++n) {
            qm::script::Value pupil;
            if (!getPupil.function({ qm::script::Value::Number(n) }, pupil, error))
                return false;
            std::string line = Field(pupil, "name").text + " " + Field(pupil, "surname").text + ":";
            const int sections = int(Field(pupil, "sections").number);
            for (int s = 1; s <= sections; ++s) {
                qm::script::Value section;
                if (!getSection.function({ qm::script::Value::Number(n), qm::script::Value::Number(s) }, section, error))
                    return false;
                char words[32];
                // Writes a whole count without decimals, 240 as "240".
                std::snprintf(words, sizeof words, "%.14g", Field(section, "words").number);
                line += " " + Field(section, "title").text + " " + words;
                total += Field(section, "words").number;
            }
            lines.push_back(std::move(line));
        }
        char text[64];
        std::snprintf(text, sizeof text, "The class: %.14g words", total);
        cppTotal = text;
        return true;
    };
    // Evaluation order matters: each call fills its total before the two are compared.
    if (!ours() || !reference() || scriptTotal != cppTotal) {
        std::fprintf(stderr, "the two sides differ: \"%s\" and \"%s\"\n", scriptTotal.c_str(), cppTotal.c_str());
        return 1;
    }

    qm::bench::Comparison c;
    c.name = "Word counts, 30 pupils x 8 sections";
    c.reference = "the same reads from C++";
    c.unit = benchmark::kMillisecond;
    c.maxTimeRatio = 5;
    qm::bench::CompareRuns(c, ours, reference);

    std::vector<double> times;
    for (int round = 0; round < 15; ++round) {
        const double start = Seconds();
        (void)ours();
        times.push_back(Seconds() - start);
    }
    // The median keeps one slow round from moving the figure; seconds become milliseconds, 0.012
    // giving 12.
    qm::bench::AddFigure(
        { "Word counts, 30 pupils x 8 sections, one run", qm::bench::Quantile(times, 0.5) * 1e3, "target", 50, "ms", 1.0, false, 0 });
    return qm::bench::RunComparisons(argc, argv);
}
