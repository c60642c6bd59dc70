// Crash records on arbitrary bytes: reading any text is safe; a record that reads writes back
// into a text that, read and written again, stays as it is; and its upload body is JSON that reads back, with only
// module offsets, bare addresses and "?" in its stack.

#include "foundation/json.h"
#include "update/crash_reports.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text((const char*)data, size);
    qm::crash::Report report;
    if (!qm::crash::ReadReportText(text, report))
        return 0;
    // The first writing turns line breaks into blanks, which the next reading trims at the ends.
    qm::crash::Report again;
    if (!qm::crash::ReadReportText(qm::crash::WriteReportText(report), again))
        std::abort();
    const std::string written = qm::crash::WriteReportText(again);
    qm::crash::Report third;
    if (!qm::crash::ReadReportText(written, third) || qm::crash::WriteReportText(third) != written)
        std::abort();

    report.comment = std::string(text.substr(0, 3000));
    qm::json::Value body;
    if (!qm::json::Parse(qm::crash::ReportJson(report, text.substr(0, 64)), body))
        std::abort();
    for (const qm::json::Value& frame : body.Get("stack").items) {
        if (qm::crash::FilterStackLine(frame.text) != frame.text)
            std::abort();
    }
    return 0;
}
