#include "ai/school_ai.h"

#include "app/app.h"
#include "page/leading_int.h"

#include <algorithm>
#include <string_view>

namespace qm::ai {

namespace {

std::string_view TrimBlanks(std::string_view text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

int Level(std::string_view text)
{
    return int(std::clamp<std::int64_t>(ParseLeadingInt(text, 1000), 0, 3));
}

}

std::string SchoolDetailValue(const std::map<std::string, std::string>& variables, const std::string& key)
{
    auto found = variables.find(key);
    return found == variables.end() ? std::string() : std::string(TrimBlanks(found->second));
}

SchoolAi ReadSchoolAi(const std::map<std::string, std::string>& variables, const std::string& schoolCode)
{
    (void)schoolCode; // the school's own account is read with it
    SchoolAi settings;
    const std::string own = SchoolDetailValue(variables, "aiown");
    if (!own.empty())
        settings.ownAllowed = ParseLeadingInt(own) != 0;
    const std::string level = SchoolDetailValue(variables, "aidefault");
    if (!level.empty())
        settings.defaultLevel = Level(level);
    const std::string levels = SchoolDetailValue(variables, "ailevels");
    size_t start = 0;
    while (start <= levels.size()) {
        size_t comma = levels.find(',', start);
        if (comma == std::string::npos)
            comma = levels.size();
        std::string_view piece = TrimBlanks(std::string_view(levels).substr(start, comma - start));
        start = comma + 1;
        size_t colon = piece.find(':');
        if (piece.empty() || colon == std::string_view::npos)
            continue;
        std::int32_t id = ParseLeadingInt(piece.substr(0, colon));
        if (id <= 0)
            continue;
        settings.levels[id] = Level(piece.substr(colon + 1));
    }
    return settings;
}

}

namespace qm {

const ai::SchoolAi& App::SchoolAiSettings()
{
    // Read again only when the school or one of the variables changed.
    const std::map<std::string, std::string>& variables = schoolRecord.details.variables;
    std::string cache = credentials.schoolCode + '\x1f';
    for (const char* key : { "aiprovider", "aimodel", "aiurl", "aikey", "aiown", "aidefault", "ailevels" }) {
        auto found = variables.find(key);
        if (found != variables.end())
            cache += found->second;
        cache += '\x1f';
    }
    if (cache != schoolAiCache) {
        schoolAiCache = std::move(cache);
        schoolAi = ai::ReadSchoolAi(variables, credentials.schoolCode);
    }
    return schoolAi;
}

bool App::AiLevelAllows(int level)
{
    // FIXME: a school on the web API whose AI is barred allows no level above 0; that comes
    // with the AI credits.
    int teacherLevel = 3;
    if (!IsAdministrator()) {
        const ai::SchoolAi& settings = SchoolAiSettings();
        auto found = settings.levels.find(currentUser.id);
        teacherLevel = found != settings.levels.end() ? found->second : settings.defaultLevel;
    }
    return teacherLevel >= level;
}

}
