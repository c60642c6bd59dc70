// Reading and writing a teacher's class access text and subject lists, and the class test
// every class chooser asks.

#include "admin/access_rules.h"

#include "foundation/text.h"

#include <algorithm>

namespace qm {

// Calls `visit` with every entry of `text` between commas, empty entries included.
template<typename Visit>
static void ForEachCommaEntry(std::string_view text, Visit visit)
{
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            visit(text.substr(start));
            return;
        }
        visit(text.substr(start, comma - start));
        start = comma + 1;
    }
}

static bool Contains(const std::vector<std::string>& list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

bool AccessAllows(std::string_view access, bool current, std::string_view ownClassName, std::string_view className)
{
    const size_t bar = access.find('|');
    std::string_view list;
    if (current)
        list = bar == std::string_view::npos ? access : access.substr(0, bar);
    else
        list = bar == std::string_view::npos ? std::string_view("*") : access.substr(bar + 1);

    const std::string key = ToLower(TrimSpace(className));

    // A teacher may always open their own class in the current report set. The own class is
    // compared as a whole name rather than put into the list, so that a class name holding a
    // comma or beginning with "*" can't open other classes, and still opens itself.
    if (current && !key.empty() && ToLower(TrimSpace(ownClassName)) == key)
        return true;

    bool allowed = false;
    ForEachCommaEntry(list, [&](std::string_view entry) {
        if (allowed)
            return;
        std::string item = ToLower(TrimSpace(entry));
        if (item == "*") {
            allowed = true;
            return;
        }
        // "*7A" names a class the teacher is named as teacher of; they may open it too.
        const size_t name = item.find_first_not_of('*');
        if (name == std::string::npos)
            return; // blank, or nothing but stars: matches nothing
        item = TrimSpace(std::string_view(item).substr(name));
        if (!item.empty() && item == key)
            allowed = true;
    });
    return allowed;
}

std::string AccessKey(std::string_view name)
{
    std::string key = ToLower(std::string(name));
    std::erase(key, ' ');
    // The "[c]" marker goes before the cut, so that "Maths [c] Set 2" keeps "Set 2".
    for (size_t at = key.find("[c]"); at != std::string::npos; at = key.find("[c]", at))
        key.erase(at, 3);
    if (const size_t bracket = key.find('['); bracket != std::string::npos)
        key.erase(bracket);
    std::erase(key, ',');
    return key;
}

std::vector<std::string> SplitList(std::string_view text)
{
    std::vector<std::string> items;
    ForEachCommaEntry(text, [&](std::string_view entry) {
        std::string item = TrimSpace(entry);
        if (!item.empty())
            items.push_back(std::move(item));
    });
    return items;
}

std::string JoinList(const std::vector<std::string>& items)
{
    std::string joined;
    for (std::string item : items) {
        // A comma inside a name would split it in two when the list is read back.
        std::erase(item, ',');
        item = TrimSpace(item);
        if (item.empty())
            continue;
        if (!joined.empty())
            joined += ',';
        joined += item;
    }
    return joined;
}

void AddSubjectChoice(std::vector<SubjectRight>& choices, std::string name)
{
    std::string key = AccessKey(name);
    if (key.empty())
        return;
    if (std::any_of(choices.begin(), choices.end(), [&](const SubjectRight& choice) { return choice.key == key; }))
        return;
    choices.push_back({ std::move(name), std::move(key) });
}

ClassAccess DecodeClassAccess(std::string_view text)
{
    ClassAccess access;
    const size_t bar = text.find('|');
    access.past = bar == std::string_view::npos ? std::string("*") : std::string(text.substr(bar + 1));
    const std::string_view current = bar == std::string_view::npos ? text : text.substr(0, bar);
    ForEachCommaEntry(current, [&](std::string_view entry) {
        std::string item = TrimSpace(entry);
        if (item.empty())
            return;
        if (item == "*") {
            access.all = true;
            return;
        }
        if (item[0] == '*') {
            item = TrimSpace(std::string_view(item).substr(1));
            access.teaches.push_back(item);
        }
        if (!Contains(access.classes, item))
            access.classes.push_back(std::move(item));
    });
    return access;
}

std::string EncodeClassAccess(const ClassAccess& access)
{
    std::string text = access.all ? "*" : "";
    for (const std::string& name : access.classes) {
        if (!text.empty())
            text += ',';
        if (Contains(access.teaches, name))
            text += '*';
        text += name;
    }
    for (const std::string& name : access.teaches) {
        if (Contains(access.classes, name))
            continue;
        text += text.empty() ? "*" : ",*";
        text += name;
    }
    text += '|';
    text += access.past;
    return text;
}

}
