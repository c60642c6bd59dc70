// Reads any bytes as the data of a school-server reply and runs every table decoder over it,
// then builds the school's subject list from the decoded details and subjects. The decoders
// never fail, so every input must come back as records that keep the decoders' promises:
// genders 0 to 2, no picture without an id, a layout kind worked out, trimmed settings keys,
// and the built-in subjects first, whatever the school's changes said. The same bytes also
// serve as a raw subject-changes text.
#include "school/reply_fields.h"
#include "school/school_records.h"
#include "school/subjects.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using qm::json::Value;
using namespace qm::legacy;

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "school records fuzz: %s\n", what);
        std::abort();
    }
}

static size_t RowCount(const Value& data, std::string_view member)
{
    const Value* list = data.Find(member);
    return list && list->kind == qm::json::KindArray ? list->items.size() : 0;
}

static bool StartsWithLower(std::string_view text, std::string_view lowerStart)
{
    if (text.size() < lowerStart.size())
        return false;
    for (size_t i = 0; i < lowerStart.size(); ++i) {
        char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != lowerStart[i])
            return false;
    }
    return true;
}

// The subject list must start with the built-in subjects in their order, and end with the
// school's own subjects as they were given.
static void CheckSubjectList(const std::vector<Subject>& list, const std::vector<Subject>& own)
{
    static const std::vector<Subject> builtIn = ReadVirtualSubjects("", {});
    Check(list.size() == builtIn.size() + own.size(), "the list is the built-in subjects and the school's");
    for (size_t i = 0; i < builtIn.size(); ++i) {
        Check(list[i].id == builtIn[i].id, "the built-in subjects keep their order");
        Check(list[i].description == builtIn[i].description, "descriptions never change");
    }
    for (size_t i = 0; i < own.size(); ++i) {
        const Subject& copy = list[builtIn.size() + i];
        Check(copy.id == own[i].id && copy.name == own[i].name && copy.bank == own[i].bank, "the school's subjects are copied unchanged");
    }
    for (size_t i = 0; i < list.size(); ++i) {
        std::string name = SubjectName(list, list[i].id);
        // The first subject of an id is the one shown; its name ends with the shown text.
        size_t first = 0;
        while (list[first].id != list[i].id)
            ++first;
        std::string_view whole = list[first].name;
        Check(whole.size() >= name.size() && whole.substr(whole.size() - name.size()) == name, "a shown name is the end of the subject's name");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The test school's key, so that the enciphered values of its replies in the seeds are
    // deciphered rather than refused at once.
    static const bool keySet = [] {
        SetFieldKey("oakfield");
        return true;
    }();
    (void)keySet;

    std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckSubjectList(ReadVirtualSubjects(text, {}), {});

    Value reply;
    if (!qm::json::Parse(text, reply))
        return 0;

    Details details = ReadDetails(reply);
    for (const auto& [key, value] : details.variables) {
        Check(key.find_first_of("\r\n") == std::string::npos && value.find_first_of("\r\n") == std::string::npos, "a setting is one line");
        Check(key.empty() || (key.front() != ' ' && key.front() != '\t' && key.back() != ' ' && key.back() != '\t'), "keys are trimmed");
        Check(value.empty() || (value.front() != ' ' && value.front() != '\t' && value.back() != ' ' && value.back() != '\t'), "values are trimmed");
        Check(!StartsWithLower(key, "openai"), "the older AI settings stay out");
        for (char c : key)
            Check(c < 'A' || c > 'Z', "keys are in small letters");
    }

    std::vector<User> users = ReadUsers(reply);
    Check(users.size() == RowCount(reply, "users"), "every teacher's row is a record");

    std::vector<Form> forms = ReadForms(reply);
    Check(forms.size() <= RowCount(reply, "forms"), "no class from nothing");

    std::vector<Profile> profiles = ReadProfiles(reply);
    Check(profiles.size() <= RowCount(reply, "profiles"), "no layout from nothing");
    for (const Profile& profile : profiles)
        Check(profile.advanced < 98, "the layout kind is worked out from the list");

    std::vector<Student> students = ReadStudents(reply);
    Check(students.size() <= RowCount(reply, "students"), "no pupil from nothing");
    for (const Student& student : students) {
        Check(student.gender >= 0 && student.gender <= 2, "a gender is 0, 1 or 2");
        Check(student.dob.substr(0, 4) != "0000", "no zero date of birth");
    }

    std::vector<Subject> subjects = ReadSubjects(reply);
    Check(subjects.size() <= RowCount(reply, "subjects"), "no subject from nothing");
    for (const Subject& subject : subjects) {
        if (StartsWithLower(subject.bank, "religious education"))
            Check(subject.bank.size() == 19, "one religious education bank");
    }
    CheckSubjectList(ReadVirtualSubjects(details.vsubjects, subjects), subjects);

    std::vector<Image> images = ReadImages(reply);
    Check(images.size() <= RowCount(reply, "images"), "no picture from nothing");
    for (const Image& image : images)
        Check(image.id != 0, "every picture has an id");

    std::vector<Report> reports = ReadReports(reply);
    Check(reports.size() <= RowCount(reply, "reports"), "no report set from nothing");

    std::vector<Document> documents = ReadDocuments(reply, "documents");
    Check(documents.size() == RowCount(reply, "documents") || documents.size() == 1, "every report row is a record");
    (void)ReadDocuments(reply, "document");

    std::vector<Paragraph> paragraphs = ReadParagraphs(reply);
    Check(paragraphs.size() == RowCount(reply, "paragraphs"), "every section row is a record");
    for (const Paragraph& paragraph : paragraphs) {
        Check(!paragraph.checksum.empty() && !paragraph.scaler.empty(), "checksum and scaler are never empty");
        Check(!paragraph.bodyUnreadable || paragraph.body.empty(), "an unreadable body reads as empty");
    }

    std::string bytes;
    if (ReadImageBytes(reply, "", bytes))
        Check(!bytes.empty(), "a picture has bytes");
    if (ReadImageBytes(reply, "0", bytes))
        Check(!bytes.empty(), "a picture has bytes");
    return 0;
}
