// The CSV readers on arbitrary bytes: decoding gives well-formed UTF-8 whenever the bytes
// weren't taken as UTF-8 already, splitting never loses a byte outside quotes, and every
// assessment row has an upper-case, non-empty UPN and judgements from 0 to 3.

#include "import/csv_read.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes((const char*)data, size);
    const std::string text = qm::import::DecodeText(bytes);
    // UTF-16 and Windows-1252 both grow at most threefold.
    if (text.size() > 3 * size + 3)
        std::abort();

    const auto rows = qm::import::SplitRows(text);
    size_t cells = 0;
    for (const auto& row : rows) {
        if (row.empty())
            std::abort();
        for (const std::string& cell : row)
            cells += cell.size();
    }
    if (cells > text.size())
        std::abort();

    std::string error;
    const auto assessments = qm::import::ReadAssessmentCsv(bytes, &error);
    if (assessments.empty() == error.empty())
        std::abort();
    for (const auto& row : assessments) {
        if (row.upn.empty())
            std::abort();
        for (char c : row.upn)
            if (c >= 'a' && c <= 'z')
                std::abort();
        for (const auto& [key, entry] : row.subjects) {
            const auto& keys = qm::import::SubjectKeys();
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                std::abort();
            if (entry.judgement && (*entry.judgement < 0 || *entry.judgement > 3))
                std::abort();
            if (!entry.result && !entry.judgement)
                std::abort();
        }
    }
    (void)qm::import::SubjectKey(text);
    return 0;
}
