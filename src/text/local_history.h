#pragma once
// The local history of sections: a sealed file per section in the teacher's user folder
// holds the copies kept each time the section was handed over for saving, newest first, as
// one compact JSON array. Pure logic here (the record and the telling of times); the files
// are read and written by qm::App (text/local_history_app.cpp).

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

namespace history {

/// One kept copy of a section.
struct Copy {
    std::int64_t time = 0;         // seconds since 1970 UTC
    std::string text;              // with markup
    std::string grade;
    std::string assessText;
    std::string scaler = "0";
    std::int32_t state = 0;        // 0 not started, 1 started, 2 finished
    std::int32_t assessment = -1;  // -1 none, else 0, 1 or 2
    std::string from;              // "" kept here; "support" from support recovery data
};

/// Equal text, grade, assessment text, scaler, state and assessment (time and origin aside).
[[nodiscard]] bool EqualContent(const Copy& a, const Copy& b);
/// The compact JSON array of the copies, in list order.
[[nodiscard]] std::string WriteCopy(const std::vector<Copy>& copies);
/// Reads a history record leniently; empty unless the text is a JSON array.
[[nodiscard]] std::vector<Copy> ReadCopies(const std::string& text);

}

/// The copies read for the section menu that is open, so that its file is read once per
/// opening rather than every frame.
struct HistoryMenuCache {
    bool valid = false;            // `copies` are those of the section named below
    bool editMenuOpen = false;     // the section's Edit menu was open in the last frame
    std::int32_t reportSet = 0;
    std::int32_t pupilId = 0;
    std::int32_t subject = 0;
    std::vector<history::Copy> copies;
};

/// A time told relative to now: "just now", "5 minutes ago", "today 14:05", "yesterday
/// 22:50", "Tue 3 Mar 14:05", "3 Mar 14:05" or "3 Mar 2025 14:05" (local time, English
/// names whatever the locale). A time on a later date than now is told by its date.
[[nodiscard]] std::string RelativeTime(std::int64_t time, std::int64_t now);

}
