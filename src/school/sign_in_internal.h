#pragma once
// What the sign-in (school/sign_in.cpp) and the opening of the offline copy
// (school/offline.cpp) share: decoding one of the school's tables from its reply.

#include "foundation/json.h"
#include "school/school_records.h"

#include <string_view>

namespace qm {

/// Decodes the data of a reply to one of the school's table requests ("getdetails",
/// "getusers", "getforms", "getprofiles", "getstudents", "getsubjects", "getreports",
/// "getimages") into its table of `school`, replacing the table; the subjects are merged with
/// the built-in ones and the details' own list, so the details come first. Other names change
/// nothing.
void DecodeTableReply(legacy::SchoolRecord& school, std::string_view request, const json::Value& data);

}
