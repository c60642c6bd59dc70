// The built-in subject table and the school's subject list built from it.

#include "school/subjects.h"

#include "text/text_functions.h"

#include <iterator>

namespace qm::legacy {

namespace {

// One row of the fixed table. The views point at string literals, so a row owns nothing and the
// table can be constexpr; ReadVirtualSubjects copies each text into a Subject that a school's
// changes may then overwrite. The order of the rows is the order of the built-in subjects in the
// finished list, so moving a row moves its subject.
struct BuiltInSubject {
    // Above zero and different in each row, but not in row order: the first row is 8. A school's
    // change lines pick their row by this number, so renumbering a row would send existing changes
    // to another subject.
    std::int32_t tableId;      // the subject's id is minus this
    // A ">" parts an area from its sub-area, as in "English>Reading"; SubjectName cuts the text at
    // the first one.
    std::string_view name;
    // Rows may share a bank: French, German and Spanish all use "Languages". It need not match the
    // name either, as "Art and Design" uses "Art".
    std::string_view bank;     // empty for none
    // Two "|" in a row leave a blank line between texts. Bracketed fields such as [attended] are
    // copied into the Subject as they stand; nothing here fills them in.
    std::string_view description; // the section's fixed starting text: "|" ends a line
};

// NOTE: the names and banks are matched against the school server's data and the statement
// banks' own names, so their spelling stays exactly as it is, slips included ("Numberical
// Patterns", the blank after "People, Culture and Communities").
constexpr BuiltInSubject builtInSubjects[] = {
    { 8, "Characteristics of Effective Learning", "Foundation - Characteristics of Effective Learning", "" },
    { 85, "Characteristics of Effective Learning>Playing & Exploring", "Foundation - Characteristics of Effective Learning", "" },
    { 83, "Characteristics of Effective Learning>Active Learning", "Foundation - Characteristics of Effective Learning", "" },
    { 84, "Characteristics of Effective Learning>Creating & Thinking Critically", "Foundation - Characteristics of Effective Learning", "" },
    { 1, "Communication and Language", "Foundation - Communication and Language", "" },
    { 86, "Communication and Language>Listening & attention", "Foundation - Communication and Language", "" },
    { 87, "Communication and Language>Understanding", "Foundation - Communication and Language", "" },
    { 88, "Communication and Language>Speaking", "Foundation - Communication and Language", "" },
    { 114, "Communication and Language>Listening, Attention & Understanding", "Development Matters - Communication and Language", "" },
    { 115, "Communication and Language>English as an Additional Language", "Development Matters - Communication and Language", "" },
    { 2, "Personal, Social and Emotional Development", "Foundation - Personal, Social and Emotional Development", "" },
    { 95, "Personal, Social and Emotional Development>Self-confidence & Self-Awareness", "Foundation - Personal, Social and Emotional Development", "" },
    { 96, "Personal, Social and Emotional Development>Managing Feelings & Behaviour", "Foundation - Personal, Social and Emotional Development", "" },
    { 97, "Personal, Social and Emotional Development>Making Relationships", "Foundation - Personal, Social and Emotional Development", "" },
    { 120, "Personal, Social and Emotional Development>Self-Regulation", "Development Matters - Personal, Social and Emotional Development", "" },
    { 121, "Personal, Social and Emotional Development>Managing Self", "Development Matters - Personal, Social and Emotional Development", "" },
    { 122, "Personal, Social and Emotional Development>Building Relationships", "Development Matters - Personal, Social and Emotional Development", "" },
    { 3, "Physical Development", "Foundation - Physical Development", "" },
    { 98, "Physical Development>Moving & handling", "Foundation - Physical Development", "" },
    { 99, "Physical Development>Health & Self-Care", "Foundation - Physical Development", "" },
    { 123, "Physical Development>Gross Motor Skills", "Development Matters - Physical Development", "" },
    { 124, "Physical Development>Fine Motor Skills", "Development Matters - Physical Development", "" },
    { 4, "Literacy", "Foundation - Literacy", "" },
    { 91, "Literacy>Reading", "Foundation - Literacy", "" },
    { 92, "Literacy>Writing", "Foundation - Literacy", "" },
    { 118, "Literacy>Comprehension", "Development Matters - Literacy", "" },
    { 119, "Literacy>Word Reading", "Development Matters - Literacy", "" },
    { 5, "Mathematics", "Foundation - Mathematics", "" },
    { 93, "Mathematics>Numbers", "Foundation - Mathematics", "" },
    { 94, "Mathematics>Shape, Space & Measures", "Foundation - Mathematics", "" },
    { 125, "Mathematics>Number", "Development Matters - Mathematics", "" },
    { 126, "Mathematics>Numberical Patterns", "Development Matters - Mathematics", "" },
    { 6, "Understanding the World", "Foundation - Understanding the World", "" },
    { 100, "Understanding the World>People & Communities", "Foundation - Understanding the World", "" },
    { 101, "Understanding the World>The World", "Foundation - Understanding the World", "" },
    { 102, "Understanding the World>Technology", "Foundation - Understanding the World", "" },
    { 127, "Understanding the World>Past and Present", "Development Matters - Understanding the World", "" },
    { 128, "Understanding the World>People, Culture and Communities ", "Development Matters - Understanding the World", "" },
    { 129, "Understanding the World>The Natural World", "Development Matters - Understanding the World", "" },
    { 7, "Expressive Arts and Design", "Foundation - Expressive Arts and Design", "" },
    { 89, "Expressive Arts and Design>Exploring & Using Media & Materials", "Foundation - Expressive Arts and Design", "" },
    { 90, "Expressive Arts and Design>Being Imaginative", "Foundation - Expressive Arts and Design", "" },
    { 116, "Expressive Arts and Design>Creating with Materials", "Development Matters - Expressive Arts and Design", "" },
    { 117, "Expressive Arts and Design>Being Imaginative & Expressive", "Development Matters - Expressive Arts and Design", "" },
    { 9, "Personal and Social Development, Well-Being and Cultural Diversity", "Welsh - Personal and Social Development (FP)", "" },
    { 10, "Language, Literacy and Communication Skills", "Welsh - Language, Literacy and Communication Skills (FP)", "" },
    { 11, "Mathematical Development", "Welsh - Mathematical Development (FP)", "" },
    { 12, "Welsh Language Development", "Welsh - Language Development (FP)", "" },
    { 104, "Literacy Across the Curriculum", "Foundation - Literacy", "" },
    { 105, "Numeracy Across the Curriculum", "Foundation - Mathematics", "" },
    { 106, "Digital Competency Framework Across the Curriculum", "Information and Communication Technology", "" },
    { 13, "Knowledge and Understanding of the World", "Welsh - Knowledge and Understanding of the World (FP)", "" },
    { 14, "Physical Development", "Welsh - Physical Development (FP)", "" },
    { 15, "Creative Development", "Welsh - Creative Development (FP)", "" },
    { 109, "English and Literacy", "Literacy", "" },
    { 110, "Mathematics and Numeracy", "Mathematics", "" },
    { 111, "Science and Technology", "Science and Technology", "" },
    { 16, "Welsh", "Welsh - Language Development", "" },
    { 108, "Welsh as a Second Language", "Welsh - Language Development", "" },
    { 103, "Welsh Language Development", "Welsh - Language Development", "" },
    { 17, "English", "Literacy", "" },
    { 18, "English>Reading", "Literacy", "" },
    { 19, "English>Writing", "Literacy", "" },
    { 20, "Mathematics", "Mathematics", "" },
    { 21, "Science", "Science", "" },
    { 22, "Computing", "Computing", "" },
    { 23, "Humanities", "Humanities", "" },
    { 24, "Design Technology", "Design Technology", "" },
    { 25, "History", "History", "" },
    { 26, "Geography", "Geography", "" },
    { 27, "Art and Design", "Art", "" },
    { 28, "Music", "Music", "" },
    { 29, "Physical Education", "Physical Education", "" },
    { 30, "Religious Education", "Religious Education", "" },
    { 31, "French", "Languages", "" },
    { 32, "German", "Languages", "" },
    { 33, "Spanish", "Languages", "" },
    { 34, "PSHE and Citizenship", "PSHE and Citizenship", "" },
    { 35, "Pupil's Comments", "General Comments", "" },
    { 36, "Targets for Next Year", "Targets for Next Year", "" },
    { 37, "Attendance", "Attendance",
        "Number of sessions attended since last September: [attended] / [total]||"
        "Authorised absences: [authorised] ([authorised%]%)||"
        "Unauthorised: [unauthorised] ([unauthorised%]%)||||"
        "[signature,teacher]________________________|[teacher], Class teacher|||"
        "[signature,head]________________________|[head], Head teacher|" },
    { 112, "Other Subjects", "General Comments", "" },
    { 113, "Personal and Social Development", "General Comments", "" },
    { 107, "General Comments", "General Comments", "" },
    { 38, "Class Teacher Comments", "Class Teacher Comments", "" },
    { 39, "Head Teacher Comments", "Head Teacher Comments", "" },
    { 40, "Signed", "Signed",
        "|Teacher: [signature,teacher]____________________ Head: [signature,head]____________________" },
    { 41, "Break", "", "" },
    { 42, "Acknowledgement/Return Slip", "Return Slip",
        "If you wish to make a comment, please do so in the space below and return this "
        "acknowledgement to the school.|||||||||||||Signed:________________________ Date:____________|" },
    { 43, "Grid 0", "", "" },
    { 44, "Grid 1", "", "" },
    { 45, "Grid 2", "", "" },
    { 46, "Grid 3", "", "" },
    { 47, "Grid 4", "", "" },
    { 48, "Grid 5", "", "" },
    { 49, "Grid 6", "", "" },
    { 50, "Grid 7", "", "" },
    { 51, "Grid 8", "", "" },
    { 52, "Grid 9", "", "" },
    { 53, "Grid 0a", "", "" },
    { 54, "Grid 1a", "", "" },
    { 55, "Grid 2a", "", "" },
    { 56, "Grid 3a", "", "" },
    { 57, "Grid 4a", "", "" },
    { 58, "Grid 5a", "", "" },
    { 59, "Grid 6a", "", "" },
    { 60, "Grid 7a", "", "" },
    { 61, "Grid 8a", "", "" },
    { 62, "Grid 9a", "", "" },
    { 63, "Grid 0b", "", "" },
    { 64, "Grid 1b", "", "" },
    { 65, "Grid 2b", "", "" },
    { 66, "Grid 3b", "", "" },
    { 67, "Grid 4b", "", "" },
    { 68, "Grid 5b", "", "" },
    { 69, "Grid 6b", "", "" },
    { 70, "Grid 7b", "", "" },
    { 71, "Grid 8b", "", "" },
    { 72, "Grid 9b", "", "" },
    { 73, "Grid 0c", "", "" },
    { 74, "Grid 1c", "", "" },
    { 75, "Grid 2c", "", "" },
    { 76, "Grid 3c", "", "" },
    { 77, "Grid 4c", "", "" },
    { 78, "Grid 5c", "", "" },
    { 79, "Grid 6c", "", "" },
    { 80, "Grid 7c", "", "" },
    { 81, "Grid 8c", "", "" },
    { 82, "Grid 9c", "", "" },
};

// A break between pages, kept in the table for its place number but never a subject.
constexpr std::int32_t breakTableId = 41;

}

// Builds the list in three steps whose order matters: the table's rows become subjects with
// negative ids, the school's change lines overwrite names and banks among them, and the school's
// own subjects go on the end. A change line is a table number, a name and optionally a bank,
// parted by tabs. For example, "20", tab, "Maths" renames the subject with id -20 from
// "Mathematics" to "Maths" and leaves its bank and description alone.
std::vector<Subject> ReadVirtualSubjects(std::string_view vsubjects, const std::vector<Subject>& schoolSubjects)
{
    std::vector<Subject> subjects;
    // The minus one is for the break row, which is skipped below, so this is exactly the final
    // count and the list never has to grow. A second skipped row would only make it reserve one
    // too many.
    subjects.reserve(std::size(builtInSubjects) - 1 + schoolSubjects.size());
    for (const BuiltInSubject& row : builtInSubjects) {
        // With this row left out no built-in subject has the id -41, so a change line for 41 finds
        // nothing to change and has no effect.
        if (row.tableId == breakTableId)
            continue;
        subjects.push_back(Subject { -row.tableId, std::string(row.name), std::string(row.bank), std::string(row.description) });
    }

    // The school's changes, before its own subjects join the list, so that a change can only
    // ever reach a built-in subject.
    for (const std::string& chunk : text::Split(vsubjects, '\r')) {
        // Splitting at carriage returns first and line feeds second accepts either character, or
        // both together, as a line end. Any empty piece this leaves between the two has fewer than
        // two fields and is dropped below.
        for (const std::string& line : text::Split(chunk, '\n')) {
            std::vector<std::string> fields = text::Split(line, '\t');
            // A number without a name changes nothing, so this check also makes the reads of
            // fields[0] and fields[1] below valid.
            if (fields.size() < 2)
                continue;
            std::int64_t tableId = text::ToInt(fields[0]);
            // The table has no row numbered 0, so such a line cannot name a subject.
            if (tableId == 0)
                continue;
            // The search does not stop at a match, but the table numbers are unique, so at most
            // one subject changes for each line. A number with no row, or a negative one, matches
            // none and the line is passed over. When two lines name the same subject the later one
            // wins.
            for (Subject& subject : subjects) {
                // Negated in 64 bits: the id always can be, the number read may not.
                if (-std::int64_t(subject.id) != tableId)
                    continue;
                subject.name = fields[1];
                // Without a third field the bank keeps the value it has, be it the table's or one
                // set by an earlier line for the same subject. A third field that is there but
                // empty replaces the bank with nothing, which stands for no bank. Fields after the
                // third are ignored.
                if (fields.size() >= 3)
                    subject.bank = fields[2];
            }
        }
    }

    // The school's own subjects are copied unchanged, with the ids they came with, and keep their
    // order after the built-in ones. Nothing here checks those ids against the built-in ones.
    subjects.insert(subjects.end(), schoolSubjects.begin(), schoolSubjects.end());
    return subjects;
}

// Gives the title to print for a subject id. The first subject with that id decides, so in a list
// from ReadVirtualSubjects a built-in subject comes before one of the school's with the same id.
// An empty result means the subject has no title, while an id that is not in the list gives dashes
// instead.
std::string SubjectName(const std::vector<Subject>& subjects, std::int32_t subject)
{
    for (const Subject& candidate : subjects) {
        if (candidate.id != subject)
            continue;
        // A view into the list's own string, so trimming the front neither copies the name nor
        // alters the subject.
        std::string_view name = candidate.name;
        // "Area>Sub-area" prints the sub-area, under its area's heading.
        size_t area = name.find('>');
        // Only the first ">" counts: "English>Reading" gives "Reading", and a name with two would
        // keep the second. The cut comes before the test for ";", so that mark works at the start
        // of the sub-area; in front of an area that has a sub-area it is cut away with the area.
        if (area != std::string_view::npos)
            name.remove_prefix(area + 1);
        // A ";" first marks a subject that has no title.
        if (!name.empty() && name[0] == ';')
            return std::string();
        return std::string(name);
    }
    // Reached only when no subject has the id, so callers can tell an unknown subject from an
    // untitled one.
    return "- - -";
}

}

namespace qm {

// Reads the same change lines as ReadVirtualSubjects but lists them instead of applying them, so
// the two must agree on the format. Entries stay in the order of the text, and repeated numbers,
// or numbers that match no built-in subject, are kept too.
std::vector<VirtualSubject> ParseVirtualSubjects(std::string_view vsubjects)
{
    std::vector<VirtualSubject> entries;
    for (const std::string& chunk : text::Split(vsubjects, '\r')) {
        for (const std::string& line : text::Split(chunk, '\n')) {
            std::vector<std::string> fields = text::Split(line, '\t');
            // Unlike in ReadVirtualSubjects, where a 0 would match nothing anyway, here this test
            // is what keeps a line numbered 0 out of the result.
            if (fields.size() < 2 || text::ToInt(fields[0]) == 0)
                continue;
            // The number is kept as written, so it is the table number and not the negative
            // subject id. The last value records whether a bank field was there at all: without
            // it, a line that leaves the bank alone and one that empties it would both show an
            // empty bank.
            entries.push_back({ text::ToInt(fields[0]), fields[1], fields.size() >= 3 ? fields[2] : std::string(), fields.size() >= 3 });
        }
    }
    return entries;
}

}
