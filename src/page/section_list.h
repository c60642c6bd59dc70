#pragma once
// The layouts of the school's layout records: a simple section list (a frame digit, then
// front pages, subjects, pre and post texts, grids and page breaks) expanded into layout
// text, and the page parts of a record with its titles named. Pure logic: no ImGui, no
// qm::App.

#include "page/page_part.h"
#include "school/school_records.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::legacy {

/// The layout text of a simple section list: a page header first; each subject its run of
/// items (subject start when the frame digit isn't 0, title, pre text, report, post text,
/// subject end); each page break a footer, a page gap and a header. Entries for subjects the
/// school doesn't have are left out; base64 texts are copied as they stand. The frame digit
/// is limited to 0-2, as the simple editor writes it.
[[nodiscard]] std::string ExpandSectionList(std::string_view sectionList, const std::vector<Subject>& subjects);

/// The page parts of a layout record: its section list read as layout text (expanded first
/// when the record is simple), with every title and sub title given its subject's shown name.
[[nodiscard]] std::vector<page::Part> ProfileEntries(const Profile& profile, const std::vector<Subject>& subjects);

}
