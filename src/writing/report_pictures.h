#pragma once
// The open class's picture references: which school picture a report's logo, signatures,
// class photo and named pictures stand for. Pure data: no ImGui, no qm::App.

#include "school/class_data.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qm {

/// The pictures a report of the open class may show, by picture id (0: none).
struct ReportPictures {
    std::int32_t logo = 0;
    std::int32_t headSignature = 0;
    std::int32_t deputySignature = 0;
    std::int32_t classPhoto = 0;
    std::vector<std::int32_t> teacherSignatures; // the class's teachers', in the users' order
    std::map<std::string, std::int32_t> named;    // by the picture's name, trimmed and lower-case
};

/// The picture references of the open class, as it was built when the class opened.
[[nodiscard]] ReportPictures MakeReportPictures(const ClassData& data);

}
