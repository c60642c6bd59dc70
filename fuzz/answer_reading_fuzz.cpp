// Reading AI writing answers on arbitrary bytes: CleanAnswer, ParseVersions and ParseSections
// never fail. A cleaned text has no CR and no white space at either end; versions are exactly
// the number asked for or none, and none is blank; sections are numbered from 1 and none is
// blank. The first byte picks the number of versions (0 to 15); the rest is the answer.

#include "ai/answer_reading.h"
#include "foundation/text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "answer reading fuzz: %s\n", what);
        std::abort();
    }
}

static void CheckClean(const std::string& text)
{
    Check(text.find('\r') == std::string::npos, "a CR left in a cleaned text");
    Check(qm::TrimSpace(text) == text, "white space left round a cleaned text");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int count = data[0] % 16;
    const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::string cleaned = qm::ai::CleanAnswer(answer);
    CheckClean(cleaned);
    Check(cleaned.size() <= answer.size(), "cleaning made the text longer");

    std::vector<std::string> versions = qm::ai::ParseVersions(answer, count);
    Check(versions.empty() || int(versions.size()) == count, "versions not fitted to the count");
    for (const std::string& version : versions) {
        Check(!qm::TrimSpace(version).empty(), "a blank version");
        Check(version.find('\r') == std::string::npos, "a CR in a version");
    }

    for (const auto& [number, text] : qm::ai::ParseSections(answer)) {
        Check(number >= 1, "a section numbered below 1");
        Check(!text.empty(), "a blank section");
        CheckClean(text);
    }
    (void)qm::ai::MarkupTags(answer);
    return 0;
}
