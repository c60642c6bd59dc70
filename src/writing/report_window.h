#pragma once
// The report window's state between frames: where its pupils' tabs are docked, which were
// visible, the several-pupils view's request to start writing, and the laid-out reports kept
// for other pupils' tabs, the several-pupils view and the section preview; with the keys that
// say when a kept report must be laid out again.

#include "page/page_layout.h"
#include "school/class_data.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// A laid-out report kept with the key of what it was laid out from.
struct KeptReport {
    std::string key;
    page::Document document;
};

struct ReportWindowState {
    std::string dockPanel;                 // a panel of the group the report window last sat
                                           //   in; new pupils' tabs join it; empty at the start
    std::vector<int> visibleLastFrame;     // the pupils whose tabs were visible last frame
    bool writeOnArrival = false;           // the next frame opens the current section for writing
    std::map<int, KeptReport> pupilPages;  // other chosen pupils' reports, for their tabs
    std::map<int, KeptReport> multiView;   // ... for the several-pupils view
    KeptReport preview;                    // the last section preview
    std::uint64_t layouts = 0;             // reports laid out for the three above
};

/// The key of a kept report of `sections` at `zoom`: the zoom ("%f"), then `switches` ("s"
/// for spelling, "p" for pronouns, in the several-pupils view), then for each section the
/// decimal 64-bit FNV-1a hash of its text, grade and text size (each after a 0x1F) and its
/// state's digit; then, after "|", each section's assessment and the hash of its result,
/// which the page shows in the margin.
[[nodiscard]] std::string KeptReportKey(const std::vector<Section>& sections, float zoom, std::string_view switches);

/// The key of a section preview: the pupil, ":", the section, ":" and the decimal FNV-1a hash
/// of the text and the grade with 0x1F between them.
[[nodiscard]] std::string SectionPreviewKey(int pupil, int section, std::string_view text, std::string_view grade);

/// The name a pupil is shown by: the name known as when there is one, else the forename,
/// then a blank and the surname.
[[nodiscard]] std::string ShownPupilName(const Pupil& pupil);

}
