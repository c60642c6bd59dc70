#pragma once
// Turning the web API's answers into the replies of the named requests. The rest of the
// program reads every school table through the named-request replies (reply_fields.h,
// school_records.h); for a school on the web API the client converts each answer into the
// reply the older server would have sent: the same member names, every value a JSON string,
// numbers as decimal texts, flags as "1"/"0", free texts in base64url, combined texts with
// their separators. So nothing above the client ever sees a web API field name.
//
// Also the small value operations that building the API's requests shares. Pure logic: no
// ImGui, no qm::App, no network.
//
// Reading is tolerant: member names are found without regard to ASCII case (as every
// json::Value lookup), absent members and members of the wrong kind give defaults, a list
// that isn't an array is an empty list, an element that isn't an object gives a record of
// defaults. Word values ("finished", "male", "logo") are compared exactly, bytes and case.

#include "foundation/json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The texts with ", " between them, in order; an empty list gives an empty text. Used for
/// the controls and keys a tutorial step shows, in prompts and hints.
[[nodiscard]] std::string JoinTexts(const std::vector<std::string>& texts);

}

namespace qm::webapi {

// Value operations

/// A copy with the letters A to Z lowered; other bytes unchanged.
[[nodiscard]] std::string LowerCopy(std::string_view text);
/// A JSON string holding `text` unchanged.
[[nodiscard]] json::Value TextValue(std::string text);
/// A JSON string holding the decimal text of `number` ("-" before a negative one).
[[nodiscard]] json::Value NumberText(std::int64_t number);
/// A JSON string holding the base64url text of the bytes (no padding); empty for empty.
[[nodiscard]] json::Value EncodedText(std::string_view text);
/// The member's text read as a whole number: leading blanks skipped, an optional sign, then
/// the decimal digits up to the first other character. 0 when the member is absent or null
/// or no digit follows; a number beyond the 64-bit range gives the nearest limit.
[[nodiscard]] std::int64_t IntOf(const json::Value& object, std::string_view name);
/// Whether the member is the JSON boolean true (the string "true" isn't).
[[nodiscard]] bool IsTrue(const json::Value& object, std::string_view name);
/// The texts of the elements joined; the separator goes in front of an element only when the
/// text so far isn't empty. A null element adds an empty text, an array or object its
/// compact JSON.
[[nodiscard]] std::string JoinTexts(const json::Value& array, std::string_view separator);
/// The join of a list of texts (qm::JoinTexts), so that both joins are one overload set here.
using qm::JoinTexts;
/// The object {"status":"ok"}.
[[nodiscard]] json::Value OkReply();
/// The compact JSON text of {"status": text}: a failure message as a named-request reply.
[[nodiscard]] std::string StatusReplyText(std::string_view text);
/// The name with "!" in front when the record's "hidden" member is the boolean true: how the
/// named requests mark a hidden record.
[[nodiscard]] json::Value HiddenName(const json::Value& record, std::string name);
/// "below" for 1, "at" for 2, "above" for 3, null for anything else.
[[nodiscard]] json::Value AssessmentWord(std::int64_t assessment);
/// The compact JSON text of a reply.
[[nodiscard]] std::string ReplyText(const json::Value& reply);
/// A copy of the member when it is an array, else an empty array.
[[nodiscard]] json::Value ArrayOf(const json::Value& object, std::string_view name);

// Converters: each takes the parsed answer of one call and gives the whole named-request
// reply ("status" "ok" first, then the list under the named requests' table name).

[[nodiscard]] json::Value ConvertDetails(const json::Value& school);
[[nodiscard]] json::Value ConvertUsers(const json::Value& answer);
[[nodiscard]] json::Value ConvertClasses(const json::Value& answer);
[[nodiscard]] json::Value ConvertLayouts(const json::Value& answer);
[[nodiscard]] json::Value ConvertPupils(const json::Value& answer);
[[nodiscard]] json::Value ConvertSubjects(const json::Value& answer);
[[nodiscard]] json::Value ConvertReportSets(const json::Value& answer);
[[nodiscard]] json::Value ConvertImages(const json::Value& answer);
/// The reports of one report set (the named requests' documents), under "documents".
[[nodiscard]] json::Value ConvertReports(const json::Value& answer, std::int64_t reportSetId);
/// The sections of one report set (the named requests' paragraphs), under "paragraphs".
[[nodiscard]] json::Value ConvertSections(const json::Value& answer, std::int64_t reportSetId);

/// One API report as a named-request document record.
[[nodiscard]] json::Value ConvertReport(const json::Value& report, std::int64_t reportSetId);
/// Adds a picture's placement fields ("offsetx", "offsety", "resizex", "resizey", "crc") to
/// `converted` and gives it back.
[[nodiscard]] json::Value AddPicturePlacement(const json::Value& picture, json::Value converted);

}
