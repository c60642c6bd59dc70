#pragma once
// The school's records turned back into text: the upload writers, which add one record's
// fields to a named request that changes the school on the server, and the reply writers,
// which write a report set's documents and paragraphs as the text of the "getdocuments" and
// "getparagraphs" replies, so that the offline copy keeps them in the form the reply decoders
// read. Pure logic: no ImGui, no qm::App. The writers keep no state and never fail; they don't
// check values either (an empty name goes out empty, a negative number with its minus sign).

#include "school/reply_fields.h" // GdprFields
#include "school/request_fields.h"
#include "school/school_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::legacy {

// [SECTION] Reply writers
//
// Compact JSON (no blank or line break), every value a JSON string: {"status":"ok",
// "paragraphs":[{...},...]} and {"status":"ok","documents":[{...},...]}, the rows in list
// order and their members in the order the school server sends them.

/// The paragraphs as a "getparagraphs" reply. A readable body goes out as base64url of its
/// text; an unreadable one as the text it came as, so it reads back unreadable and unchanged.
[[nodiscard]] std::string WriteParagraphsReply(const std::vector<Paragraph>& paragraphs);

/// The documents as a "getdocuments" reply; each of the four `app` texts only when it isn't
/// empty, as "app1" to "app4".
[[nodiscard]] std::string WriteDocumentsReply(const std::vector<Document>& documents);

/// Appends "key":"number", (the number as decimal text in quotes, and a comma).
void WriteNumberMember(std::string& out, std::string_view key, std::int64_t value);

/// Appends "key":"text", (both through json::Quote, and a comma).
void WriteTextMember(std::string& out, std::string_view key, std::string_view text);

}
