#pragma once
// What the sign-in (school/sign_in.cpp), the sign-in screen and the opening of the offline
// copy (school/offline.cpp) share: decoding one of the school's tables from its reply, and
// the user a list pre-selects.

#include "foundation/json.h"
#include "school/school_records.h"

#include "foundation/text.h"

#include <string>
#include <string_view>

namespace qm {

/// Decodes the data of a reply to one of the school's table requests ("getdetails",
/// "getusers", "getforms", "getprofiles", "getstudents", "getsubjects", "getreports",
/// "getimages") into its table of `school`, replacing the table; the subjects are merged with
/// the built-in ones and the details' own list, so the details come first. Other names change
/// nothing.
void DecodeTableReply(legacy::SchoolRecord& school, std::string_view request, const json::Value& data);

/// DecodeTableReply without marking the tables changed: for a record of the client's worker,
/// whose one table TakeDecodedTable then moves into the school's (marking it changed there).
void DecodeTable(legacy::SchoolRecord& school, std::string_view request, const json::Value& data);
void TakeDecodedTable(legacy::SchoolRecord& school, legacy::SchoolRecord& decoded, std::string_view request);

/// The row that a user list pre-selects: the last one whose login equals `lastUser`, ignoring
/// case, or -1. The list is sorted stably, so with two equal logins the choice is always the
/// same. `Rows` is any list of records with a `login`.
template<typename Rows>
[[nodiscard]] int LastUserIndex(const Rows& rows, const std::string& lastUser)
{
    int chosen = -1;
    const std::string wanted = ToLower(lastUser);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (ToLower(rows[i].login) == wanted)
            chosen = int(i);
    }
    return chosen;
}

}
