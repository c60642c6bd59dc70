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

// [SECTION] Upload writers
//
// Each appends its members to a request the caller has begun (MakeRequest) and names, in a
// fixed order. Numbers travel as decimal text, free texts (names, addresses, e-mail) as
// base64url, an empty text as an empty value.

/// A class, for "uploadform": "old" (only for a class already on the server, id not 0),
/// "name" ("!" first when hidden), the layouts, next class, year, photo and "matched".
void WriteForm(Request& request, const Form& form);

/// A report set, for "uploadreport": "old" (id not 0), "name" ("!" first when hidden) and
/// "layout" (the layout slot).
void WriteReport(Request& request, const Report& report);

/// One of the school's own subjects, for "uploadsubject": "old" (only for an id above 0;
/// built-in subjects, with negative ids, are never uploaded), "name" and "bank". Returns the
/// request so that calls chain.
Request& WriteSubject(Request& request, const Subject& subject);

/// A pupil, for "uploadstudent". NOTE: the upload's "forename" is the name the pupil is known
/// by and "proper" the legal forename, while the "getstudents" reply calls them "knownas" and
/// "forename". The date of birth goes out trimmed, as a date and time ("yyyy-mm-dd" gets
/// " 00:00:00"), or "NULL" when there is none.
void WriteStudent(Request& request, const Student& student);

/// A teacher, for "createuser" and "updateuser". `knownUserName` is the user name the server
/// knows the teacher by, empty for a new teacher; `newPassword` is empty to keep the old one.
/// "new" names the teacher as the server knows them (the record's login for a new one), and
/// "user" carries the new login only when it is more than a change of letter case.
void WriteUser(Request& request, const User& user, std::string_view knownUserName, std::string_view newPassword);

/// The school's details, for "updatedetails": names and contact texts, sessions, head
/// teacher, deputy, logo and the current report set. The lists, page settings and
/// data-protection fields are left to the windows that change them.
void WriteDetails(Request& request, const Details& details);

/// The data-protection dates and names, added to an "updatedetails" request. A date that isn't
/// a real one (a year after 2017 in its first four characters) goes out as the server's zero
/// date. The backup date is never sent.
void WriteGdprFields(Request& request, const GdprFields& fields);

// [SECTION] Reply writers
//
// Compact JSON (no blank or line break), every value a JSON string: {"status":"ok",
// "paragraphs":[{...},...]} and {"status":"ok","documents":[{...},...]}, the rows in list
// order and their members in the order the school server sends them.

/// The paragraphs as a "getparagraphs" reply. A readable body goes out as base64url of its
/// text; an unreadable one as the text it came as, so it reads back unreadable and unchanged.
[[nodiscard]] std::string WriteParagraphsReply(const std::vector<Paragraph>& paragraphs);

/// The same reply, with each section that is still as a row of `replyText` read written as that
/// row's own bytes: `replyText` is a "getparagraphs" reply of the school server and
/// `replySections` the sections ReadParagraphs read from it, in its order. Kept after a save,
/// such a text has the server's own rows of every section the save left alone, which is what the
/// next sign-in's reply is read against, so that only the saved sections are decoded again.
/// Where the reply's rows aren't its sections one for one (or it doesn't read as a reply), every
/// section is written here; `rowsKept` (when given) is then 0, else the number of rows kept.
[[nodiscard]] std::string WriteParagraphsReply(const std::vector<Paragraph>& paragraphs, std::string_view replyText,
    const std::vector<Paragraph>& replySections, size_t* rowsKept = nullptr);

/// The documents as a "getdocuments" reply; each of the four `app` texts only when it isn't
/// empty, as "app1" to "app4".
[[nodiscard]] std::string WriteDocumentsReply(const std::vector<Document>& documents);

/// Appends "key":"number", (the number as decimal text in quotes, and a comma).
void WriteNumberMember(std::string& out, std::string_view key, std::int64_t value);

/// Appends "key":"text", (both through json::Quote, and a comma).
void WriteTextMember(std::string& out, std::string_view key, std::string_view text);

}
