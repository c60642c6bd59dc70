#pragma once
// The school's files on this computer, all sealed for the current user: the school's list of
// users (users.dat, in the school folder), the offline copy of the school's data (copy.dat)
// and the section changes not yet on the school server (pending.dat), both in the user folder
// and bound to the school code, the user name and the password, so that they open only for
// the teacher who made them. Pure logic over explicit arguments: no ImGui, no qm::App (the
// App members that use these live in school/offline_files.cpp).

#include "school/reply_fields.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qm {

/// One report set kept in the offline copy.
struct OfflineSet {
    std::string stamp;      // the set's update stamp when its reports were downloaded
    std::string documents;  // the getdocuments reply text
    std::string paragraphs; // the getparagraphs reply text
};

/// The offline copy of the school's replies and report sets (copy.dat in memory).
struct OfflineCopy {
    std::map<std::string, std::string> replies; // reply text by request name
    std::map<std::int32_t, OfflineSet> sets;    // by report set id
    std::string saved;                          // "saved" of the copy last read
};

/// One section change not yet on the school server (one record of pending.dat).
struct PendingChange {
    std::int32_t report = 0;
    std::int32_t student = 0;
    std::int32_t subject = 0;
    std::int32_t state = 0;
    std::int32_t assessment = -1;
    std::int32_t paragraph = 0;
    std::string checksum;
    std::string text;
    std::string result;       // the assessment text
    std::string scaler = "0"; // the text size
    std::string grade;
    bool operator==(const PendingChange&) const = default;
};

}
