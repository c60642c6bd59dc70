// Kept undo steps: undo.dat's record and the chain of one section.
//
// The chain is what can still be undone of a section after a restart: the newest kept step
// whose text after the change is the section's present text, and the steps before it for as
// long as each one's text after is the next one's text before. A change the list doesn't
// know of (made on another computer, or the school server's copy taken instead) breaks the
// run, so nothing is put back across it.

#include "text/kept_undo.h"

#include "foundation/json.h"

namespace qm::history {

std::string WriteUndoSteps(const std::vector<UndoStep>& steps)
{
    json::Value list = json::Value::MakeArray();
    list.items.reserve(steps.size());
    for (const UndoStep& step : steps) {
        json::Value item = json::Value::MakeObject();
        item.Set("time", json::Value::MakeInteger(step.time));
        item.Set("report", json::Value::MakeInteger(step.report));
        item.Set("student", json::Value::MakeInteger(step.student));
        item.Set("subject", json::Value::MakeInteger(step.subject));
        item.Set("before", json::Value::MakeString(step.before));
        item.Set("after", json::Value::MakeString(step.after));
        list.Append(std::move(item));
    }
    std::string text;
    json::Value::WriteTo(text, list);
    return text;
}

std::vector<UndoStep> ReadUndoSteps(const std::string& text)
{
    json::Value list;
    if (!json::Parse(text, list) || list.kind != json::KindArray)
        return {};
    std::vector<UndoStep> steps;
    steps.reserve(list.items.size());
    for (const json::Value& item : list.items) {
        UndoStep step;
        step.time = item.GetInt("time", 0);
        step.report = std::int32_t(item.GetInt("report", 0));
        step.student = std::int32_t(item.GetInt("student", 0));
        step.subject = std::int32_t(item.GetInt("subject", 0));
        step.before = item.Get("before").Text();
        step.after = item.Get("after").Text();
        steps.push_back(std::move(step));
    }
    return steps;
}

std::vector<UndoStep> UndoChain(const std::vector<UndoStep>& steps, std::int32_t report, std::int32_t student,
    std::int32_t subject, const std::string& presentText)
{
    // The section's own steps, oldest first.
    std::vector<const UndoStep*> own;
    for (const UndoStep& step : steps) {
        if (step.report == report && step.student == student && step.subject == subject)
            own.push_back(&step);
    }

    // The newest step that ends in the present text; newer ones that don't are passed over.
    size_t end = own.size();
    while (end > 0 && own[end - 1]->after != presentText)
        --end;
    if (end == 0)
        return {};

    // Back from there while each step ends where the one after it began.
    size_t begin = end;
    const std::string* current = &presentText;
    while (begin > 0 && own[begin - 1]->after == *current) {
        --begin;
        current = &own[begin]->before;
    }

    std::vector<UndoStep> chain;
    chain.reserve(end - begin);
    for (size_t i = begin; i < end; ++i)
        chain.push_back(*own[i]);
    return chain;
}

}
