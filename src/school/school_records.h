#pragma once
// The school's tables as the school server keeps them (details, teachers, classes, layouts,
// pupils, subjects, pictures, report sets, reports and section texts), and the decoders that
// turn the data of a table reply into those records. Pure logic: no ImGui, no qm::App.
//
// The same decoders read live replies, the replies kept in the offline copy, the replies the
// web-API adapter rebuilds in the named-request shape, and the tables of a data-protection
// archive. They never fail: a missing member, a JSON null or a member of the wrong type gives
// the field's default, a list member that isn't an array gives an empty list, and an element
// that isn't an object gives a record of defaults. Numbers read from the wire saturate at the
// bounds of their field instead of wrapping, so a long digit string can't turn a deleted row
// into a live one or an id into another id.

#include "foundation/json.h"
#include "school/reply_fields.h" // GdprFields

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm::legacy {

/// The school's details: one record per school, the data of "getdetails" itself.
struct Details {
    std::int32_t id = 0;         // the school's id on the server
    std::int32_t report = 0;     // the current report set, the one teachers write in
    std::string name;
    std::string headTeacher;     // the head teacher's user id, as written
    std::string deputyHead;      // the deputy head's user id, as written
    std::string sessions;        // "0": attendance in days, "1": in sessions (half days)
    std::string address;         // lines ended by CR
    std::string telephone;
    std::string website;
    std::string email;
    std::map<std::string, std::string> variables; // page settings and switches; keys lower case
    std::string vsubjects;       // the school's names and banks for built-in subjects
    std::string grades;          // one grade a line: "1"/"0", its name, "=", its values
    std::int32_t image = 0;      // the school's logo picture; 0 for none
    GdprFields gdpr;
    std::string banks;           // the school's statement-bank list text
    std::string actions;         // the school's AI actions
};

/// One teacher.
struct User {
    std::int32_t id = 0;
    std::int32_t form = 0;        // the teacher's own class; 0 for none
    std::int32_t image = 0;       // the teacher's signature picture; 0 for none
    std::string login;            // the user name; the administrator's equals the school code
    std::string fullName;         // as printed on reports
    std::string access;           // the classes and subjects the teacher may open and write
    std::string favourites;
    std::string spelling;         // own spelling words, lines ended by CR
    std::string subjects;         // comma list of the subjects the teacher writes
    std::string email;
    std::int32_t students = 0;    // rights over pupil records: 1 add, 2 edit, 4 delete
    std::int32_t censor = 0;      // 1: other subjects' sections hidden, not only read-only
    std::int32_t webLoginCount = 0;
    std::int64_t tokens = 0;      // AI tokens used
    std::string webLastLogin;
    std::string version;          // program version of the last sign-in
    std::string createdOn;
    std::string updatedOn;
};

/// One class.
struct Form {
    std::int32_t id = 0;
    std::int32_t profile = 0;    // layout of summer reports (slot 0)
    std::int32_t profile1 = 0;   // spring reports (slot 1); 0: use `profile`
    std::int32_t profile2 = 0;   // winter reports (slot 2); 0: use `profile`
    std::int32_t next = 0;       // next year's class
    std::int32_t year = 0;       // school year
    std::int32_t image = 0;      // class photo; 0 for none
    std::string name;            // without the leading "!" of a hidden class
    std::string matched;         // other names of the class, comma separated
    bool hidden = false;
};

/// One layout.
struct Profile {
    std::int32_t id = 0;
    std::int32_t advanced = 1;   // 1: the section list is in the layout language; 0: a simple list
    std::int32_t orientation = 0;
    std::string name;
    std::string sectionList;     // the layout's definition, entities replaced
    bool hidden = false;
};

/// One pupil.
struct Student {
    std::int32_t id = 0;
    std::int32_t form = 0;       // the pupil's class; 0 for none
    std::int32_t profile = 0;    // the pupil's own layout; 0: the class's
    std::int32_t year = 0;
    std::int32_t image = 0;      // photo; 0 for none
    std::int32_t gender = 1;     // 0, 1 or 2: chooses the pronouns
    std::string upn;             // unique pupil number
    std::string knownAs;
    std::string forename;
    std::string surname;
    std::string dob;             // year-month-day first; empty when unknown
    std::string email;           // the parents' address
    std::int32_t copies = 0;     // printed copies of the report
    std::int32_t edited = 0;     // the user who last changed the pupil
    std::string updatedOn;
};

/// One subject: the school's own (positive ids) or a built-in one (negative ids).
struct Subject {
    std::int32_t id = 0;
    std::string name;            // "Area>Sub-area" or a plain name
    std::string bank;            // the default statement bank
    std::string description;     // a built-in subject's fixed starting text; else empty
};

/// One picture of the school.
struct Image {
    std::int32_t id = 0;
    std::int32_t imageType = 0;
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    std::int32_t resizeX = 0;
    std::int32_t resizeY = 0;
    std::string name;
    std::string crc;             // the picture's version or checksum, checked on download
};

/// One report set.
struct Report {
    std::int32_t id = 0;
    std::int32_t layout = 0;     // which class layout: 0 `profile`, 1 `profile1`, 2 `profile2`
    std::string name;
    std::string documents;       // update stamp of the set's reports (date and time first)
    bool hidden = false;         // kept, but not offered to teachers
};

/// One pupil's report in one report set, with attendance.
struct Document {
    std::int32_t id = 0;
    std::int32_t student = 0;
    std::int32_t form = 0;       // the pupil's class when the report was written
    std::int32_t report = 0;     // the report set
    std::int32_t profile = 0;    // the layout of this report
    std::int32_t year = 0;
    std::int32_t state = 0;
    std::int32_t attended = 0;   // sessions or days attended
    std::int32_t late = 0;
    std::int32_t unauthorised = 0;
    std::int32_t total = 0;      // possible sessions or days
    std::string app[4];          // kept with the pupil's report
};

/// The text of one section of one pupil's report.
struct Paragraph {
    std::int32_t id = 0;
    std::int32_t report = 0;
    std::int32_t student = 0;
    std::int32_t subject = 0;    // built-in subjects negative
    std::int32_t document = 0;
    std::int32_t state = 0;      // 1 empty, 2 started, 3 finished
    std::int32_t assessment = 0; // 1 below, 2 at, 3 above expectations; else none
    std::int32_t words = 0;
    std::int32_t user = 0;       // who last saved it
    std::string body;            // decoded, short marks removed
    std::string grade;
    std::string assessText;
    std::string checksum;        // the server's checksum of the saved text; "0" when it sent none
    std::string scaler = "0";    // text size
    std::string updatedOn;
    bool bodyUnreadable = false; // the body is enciphered and couldn't be read
    std::string rawBody;         // the body as received, written back unchanged when unreadable
};

/// The data of a "getdetails" reply.
[[nodiscard]] Details ReadDetails(const json::Value& data);

/// A "getdetails" reply text as the offline copy keeps it: the lines of the school's AI
/// provider settings (keys beginning "openai", the school's keys among them), which never
/// enter the school's variables, taken out of its "variables" too. Unchanged when it holds
/// none or isn't a JSON object.
[[nodiscard]] std::string DetailsReplyForCopy(const std::string& reply);

// The table of each reply, from its member of the same name. Rows whose "deleted_id" is not 0
// are left out of forms, profiles, students, subjects, pictures and report sets; pictures
// whose id is 0 are left out too.
[[nodiscard]] std::vector<User> ReadUsers(const json::Value& data);
[[nodiscard]] std::vector<Form> ReadForms(const json::Value& data);
[[nodiscard]] std::vector<Profile> ReadProfiles(const json::Value& data);
[[nodiscard]] std::vector<Student> ReadStudents(const json::Value& data);
/// The school's own subjects only; ReadVirtualSubjects puts the built-in ones before them.
[[nodiscard]] std::vector<Subject> ReadSubjects(const json::Value& data);
[[nodiscard]] std::vector<Image> ReadImages(const json::Value& data);
[[nodiscard]] std::vector<Report> ReadReports(const json::Value& data);
[[nodiscard]] std::vector<Paragraph> ReadParagraphs(const json::Value& data);
/// One row of "paragraphs", as ReadParagraphs reads each.
[[nodiscard]] Paragraph ReadParagraph(const json::Value& row);

/// The reports under `member` ("documents" of "getdocuments", "document" of
/// "downloaddocument"): an array of rows, or a single row standing for a list of one.
[[nodiscard]] std::vector<Document> ReadDocuments(const json::Value& data, std::string_view member);
/// One report row.
[[nodiscard]] Document ReadDocument(const json::Value& row);

/// Decodes the picture of a "downloadimage" reply into `bytes` when its version checks out:
/// `version` is the version the caller expects (the picture's `crc`), or empty to check
/// against the reply's own "crc". A version beginning "v:" must equal the reply's "crc"
/// exactly; any other version but "0" must equal the checksum of the picture's text. True
/// only when `bytes` now holds at least one byte of the picture.
[[nodiscard]] bool ReadImageBytes(const json::Value& data, std::string_view version, std::string& bytes);

/// Removes blanks and tabs at both ends of `text`.
void TrimBlanks(std::string& text);

}

namespace qm::legacy {

/// The school as loaded at sign-in: the signed-in user's id, the details and every table,
/// with the report set whose documents and paragraphs are loaded. A decoded reply replaces
/// the whole table it goes into.
struct SchoolRecord {
    std::int32_t userId = 0;       // the signed-in user's id, from the sign-in reply
    Details details;
    std::vector<User> users;
    std::vector<Form> forms;
    std::vector<Profile> profiles;
    std::vector<Student> students;
    std::vector<Subject> subjects; // the school's subject list: the built-in subjects first
    std::vector<Image> images;
    std::vector<Report> reports;
    std::vector<Document> documents;   // of the loaded report set
    std::vector<Paragraph> paragraphs; // of the loaded report set
    std::int32_t loadedReport = 0;     // the loaded report set; 0 for none
    std::uint64_t generation = 0;      // new (NewTablesGeneration) each time a table is decoded
                                       //   into it, so what is worked out from the tables can
                                       //   be kept until they change
};

/// A number no SchoolRecord has had as its generation before in this run.
[[nodiscard]] std::uint64_t NewTablesGeneration();

}
