// The web API's answers turned into named-request replies: the value operations and every
// table's converter, case by case, and the converted replies read back by the program's own
// readers of the named requests.

#include "school/web_reply.h"

#include "school/reply_fields.h"
#include "school/school_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qm;
using namespace qm::webapi;

namespace {

// Parses a literal for use as a converter's input. The expectation isn't fatal, so after a
// malformed literal the test carries on with whatever value the parser left, and the printed text
// shows which literal it was.
json::Value Json(const std::string& text)
{
    json::Value value;
    EXPECT_TRUE(json::Parse(text, value)) << text;
    return value;
}

// Comparing the serialised text checks a whole record at once: the members present, their order,
// and that numbers are held as strings ("17", not 17).
std::string Dump(const json::Value& value)
{
    return json::Value::Dump(value);
}

// The only record of a list reply.
json::Value OnlyRecord(const json::Value& reply, const char* member)
{
    // This refers into the reply, so it is valid while the reply lives. The function returns the
    // record by value because callers pass a converter's temporary result, which is gone by the
    // end of their statement.
    const json::Value& list = reply.Get(member);
    // Google Test's fatal ASSERT macros need a function returning void, so this is an EXPECT, and
    // the return below has to cope with an empty list itself.
    EXPECT_EQ(list.items.size(), 1u) << Dump(reply);
    return list.items.empty() ? json::Value() : list.items[0];
}

// Undoes the base64url of a field such as "SmFuZSBTbWl0aA" with the program's own decoder. Fields
// that a converter leaves as plain text are compared through their text directly instead.
std::string Decoded(const json::Value& record, const char* member)
{
    return legacy::FieldText(record.Get(member).Text());
}

struct IntCase {
    const char* member; // the JSON text of the member "v"
    std::int64_t expected;
};

}

// Leading blanks are skipped, one sign is accepted and digits are taken up to the first other
// character, so "  -42abc" gives -42 and the number 3.7 gives 3. Text with no digits at that place
// gives 0, as do true, null and an array.
TEST(WebReplyValues, IntegersAreReadFromTheMembersText)
{
    const IntCase cases[] = {
        { R"("  -42abc")", -42 },
        { R"("+7")", 7 },
        { R"("abc")", 0 },
        { R"("-")", 0 },
        { "true", 0 },
        { "null", 0 },
        { "3.7", 3 },
        { R"("12")", 12 },
        { "[1]", 0 },
        // Beyond the 64-bit range: the nearest limit, never an overflow.
        { R"("99999999999999999999999")", INT64_MAX },
        { R"("-99999999999999999999999")", INT64_MIN },
        { R"("9223372036854775807")", INT64_MAX },
        { R"("-9223372036854775808")", INT64_MIN },
        { R"("9223372036854775808")", INT64_MAX },
    };
    for (const IntCase& c : cases) {
        // Names the failing row, since all the rows share one expectation.
        SCOPED_TRACE(c.member);
        // Builds an object around the row's JSON text, for example {"v":"+7"}, so a row can hold a
        // string, number, literal or array.
        EXPECT_EQ(IntOf(Json(std::string(R"({"v":)") + c.member + "}"), "v"), c.expected);
    }
    // A missing member counts as 0, and member names are matched without regard to case, so "v"
    // finds "V".
    EXPECT_EQ(IntOf(Json("{}"), "v"), 0);
    EXPECT_EQ(IntOf(Json(R"({"V":"5"})"), "v"), 5);
}

TEST(WebReplyValues, FlagsTextsAndJoins)
{
    // A flag is set by the JSON literal true alone: the string "true", the number 1 and a missing
    // member all read as false.
    EXPECT_TRUE(IsTrue(Json(R"({"a":true})"), "a"));
    EXPECT_FALSE(IsTrue(Json(R"({"a":"true"})"), "a"));
    EXPECT_FALSE(IsTrue(Json(R"({"a":1})"), "a"));
    EXPECT_FALSE(IsTrue(Json("{}"), "a"));

    // The separator is left out while the joined text is still empty, so a leading empty element
    // leaves no trace, but a later one does: "a", "", "b" gives "a,,b". A null counts as empty
    // text, and nested arrays and objects are joined as their JSON text.
    EXPECT_EQ(JoinTexts(Json(R"(["","a"])"), ","), "a");
    EXPECT_EQ(JoinTexts(Json(R"(["a","","b"])"), ","), "a,,b");
    EXPECT_EQ(JoinTexts(Json(R"([1,"A",null])"), ","), "1,A,");
    EXPECT_EQ(JoinTexts(Json(R"([[1,2],{"k":"v"}])"), ";"), R"([1,2];{"k":"v"})");

    // base64url without padding, the URL-safe letters in place of "+" and "/".
    EXPECT_EQ(EncodedText("abc").text, "YWJj");
    // Without padding the length shows the remainder: two bytes give three characters and three
    // bytes give four. The inputs ending in ">" and "?" are chosen because their last six bits are
    // 62 and 63, the two values whose letters differ in the URL-safe alphabet.
    EXPECT_EQ(EncodedText("ab").text, "YWI");
    EXPECT_EQ(EncodedText("a?>").text, "YT8-");
    EXPECT_EQ(EncodedText("??").text, "Pz8");
    EXPECT_EQ(EncodedText("???").text, "Pz8_");
    EXPECT_EQ(EncodedText("").text, "");
    // Empty input must still be a JSON string, not null, so that the member appears as "" in the
    // reply.
    EXPECT_EQ(EncodedText("").kind, json::KindString);

    EXPECT_EQ(NumberText(-12).text, "-12");
    EXPECT_EQ(NumberText(0).text, "0");
    EXPECT_EQ(NumberText(0).kind, json::KindString);
    // Lowers ASCII letters and leaves other bytes alone, so the two UTF-8 bytes of a capital E
    // with an acute accent come through intact.
    EXPECT_EQ(LowerCopy("AbC-\xc3\x89"), "abc-\xc3\x89");
    EXPECT_EQ(Dump(OkReply()), R"({"status":"ok"})");
    EXPECT_EQ(StatusReplyText("It \"broke\"."), R"({"status":"It \"broke\"."})");
    // The reverse of the section converter's assessment numbers, where "below", "at" and "above"
    // become 1, 2 and 3. Numbers outside 1 to 3 have no word and give null.
    EXPECT_EQ(Dump(AssessmentWord(1)), R"("below")");
    EXPECT_EQ(Dump(AssessmentWord(2)), R"("at")");
    EXPECT_EQ(Dump(AssessmentWord(3)), R"("above")");
    EXPECT_EQ(Dump(AssessmentWord(0)), "null");
    EXPECT_EQ(Dump(AssessmentWord(4)), "null");
    // Something other than an array under the name gives an empty array, so callers can loop
    // without checking the kind first.
    EXPECT_EQ(Dump(ArrayOf(Json(R"({"a":{"b":1}})"), "a")), "[]");
    EXPECT_EQ(Dump(ArrayOf(Json(R"({"a":[1]})"), "A")), "[1]");
    // A hidden item is marked by "!" before its name, and again the flag must be the literal true.
    EXPECT_EQ(HiddenName(Json(R"({"hidden":true})"), "Art").text, "!Art");
    EXPECT_EQ(HiddenName(Json(R"({"hidden":"true"})"), "Art").text, "Art");
}

TEST(WebReplyDetails, AnEmptySchoolGivesEveryFieldWithItsDefault)
{
    json::Value reply = ConvertDetails(Json("{}"));
    // Every field is present even when the answer holds nothing: ids and counts as "0", texts as
    // "", and dates as the all-zero date.
    EXPECT_EQ(Dump(reply),
        R"({"status":"ok","id":"0","name":"","address":"","telephone":"","website":"","email":"","sessions":"0",)"
        R"("headteacher":"0","deputyhead":"0","report":"0","image":"0","grades":"","variables":"","vsubjects":"",)"
        R"("banks":"","actions":"","gdprdate":"0000-00-00 00:00:00","gdprname":"",)"
        R"("gdprdelete":"0000-00-00 00:00:00","gdprdelname":"","gdprbackup":"0000-00-00 00:00:00","users":"",)"
        R"("forms":"","profiles":"","students":"","subjects":"","reports":"","images":""})");
}

TEST(WebReplyDetails, TheCombinedTexts)
{
    // The input mixes the awkward cases on purpose: a capitalised "Name", ids as numbers beside
    // "sessions" as a string, a line feed in the address, absent and mistyped "enabled" flags, and
    // dates that are empty or numeric.
    json::Value reply = ConvertDetails(Json(R"({
        "id": 17, "Name": "Oakfield", "address": "1 High St\nTown", "sessions": "2",
        "head_user_id": 1, "deputy_user_id": 2, "current_report_set_id": 5, "logo_image_id": 9,
        "grades": [{"name": "Effort", "values": [1, "A", null]},
                   {"name": "Attainment", "enabled": false, "values": ["x"]},
                   {"name": "Other", "enabled": "false", "values": []}],
        "page_settings": {"OpenAI_model": "m", "openai": "k", "top": 200, "smtpserver": "mail.example", "Footer": "F"},
        "subject_renames": [{"id": 12, "name": "Drama", "bank": "Arts"}, {"name": "Music", "bank": ""}],
        "statement_banks": ["English", "Maths"],
        "ai_actions": [{"name": "more formal"}, {"name": "pirate", "enabled": false}, {"name": ""},
                       {"name": "two\r\nlines", "enabled": true}],
        "gdpr": {"contact_date": "", "contact_name": "Helen", "delete_date": 20250101, "backup_date": "2025-06-01 12:00:00"},
        "versions": {"users": "u1", "classes": "c1", "layouts": "l1", "pupils": "p1", "subjects": "s1",
                     "report_sets": "r1", "images": "i1"}
    })"));
    EXPECT_EQ(reply.Get("id").text, "17");
    EXPECT_EQ(Decoded(reply, "name"), "Oakfield");
    // The line feed of the address ends up as a carriage return, the line separator used
    // throughout these fields.
    EXPECT_EQ(Decoded(reply, "address"), "1 High St\rTown");
    EXPECT_EQ(reply.Get("sessions").text, "2");
    EXPECT_EQ(reply.Get("report").text, "5");
    EXPECT_EQ(reply.Get("image").text, "9");
    // One line per grade set: "1" or "0" for enabled, the name, "=", the values joined by commas,
    // then a carriage return. A missing "enabled" counts as on, while false and the string "false"
    // both give 0. The null value leaves the trailing comma in "1,A,".
    EXPECT_EQ(reply.Get("grades").text, "1Effort=1,A,\r0Attainment=x\r0Other=\r");
    // The two OpenAI settings are not passed on, in either spelling; the others follow as
    // name=value lines in their original order.
    EXPECT_EQ(reply.Get("variables").text, "top=200\rsmtpserver=mail.example\rFooter=F\r");
    // Each line is id, name and bank parted by tabs. The second rename has no id, so it gets 0,
    // and its empty bank still keeps its tab.
    EXPECT_EQ(Decoded(reply, "vsubjects"), "12\tDrama\tArts\r0\tMusic\t\r");
    EXPECT_EQ(Decoded(reply, "banks"), "English\rMaths\r");
    // The action without a name is dropped. Line breaks inside a name are removed, because a
    // carriage return there would end the line early and split one action into two.
    EXPECT_EQ(Decoded(reply, "actions"), "1more formal\r0pirate\r1twolines\r");
    // An empty date becomes the all-zero date, and so does the delete date below, which was given
    // as a number instead of a string.
    EXPECT_EQ(reply.Get("gdprdate").text, "0000-00-00 00:00:00");
    EXPECT_EQ(Decoded(reply, "gdprname"), "Helen");
    EXPECT_EQ(reply.Get("gdprdelete").text, "0000-00-00 00:00:00");
    EXPECT_EQ(reply.Get("gdprbackup").text, "2025-06-01 12:00:00");
    EXPECT_EQ(reply.Get("users").text, "u1");
    // The version members change names on the way: classes become forms, layouts become profiles,
    // pupils become students and report sets become reports.
    EXPECT_EQ(reply.Get("forms").text, "c1");
    EXPECT_EQ(reply.Get("profiles").text, "l1");
    EXPECT_EQ(reply.Get("students").text, "p1");
    EXPECT_EQ(reply.Get("subjects").text, "s1");
    EXPECT_EQ(reply.Get("reports").text, "r1");
    EXPECT_EQ(reply.Get("images").text, "i1");

    // The program's reader of the school details takes the converted reply as it is.
    legacy::Details details = legacy::ReadDetails(reply);
    EXPECT_EQ(details.name, "Oakfield");
    EXPECT_EQ(details.address, "1 High St\rTown");
}

TEST(WebReplyDetails, AtMostTwentyThreeActions)
{
    std::string actions;
    // Builds 30 objects named "style 0" to "style 29". The raw string ends at the bracket after
    // the blank, so the number and the closing quote and brace are added separately, with a comma
    // before all but the first.
    for (int i = 0; i < 30; ++i)
        actions += std::string(i ? "," : "") + R"({"name":"style )" + std::to_string(i) + "\"}";
    json::Value reply = ConvertDetails(Json(R"({"ai_actions":[)" + actions + "]}"));
    std::string text = Decoded(reply, "actions");
    // Every action ends in one carriage return and the names hold none, so counting them counts
    // the actions.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 23);
    // The last ten characters are exactly "1style 22" and its carriage return: counting from 0,
    // the first 23 actions are kept and the rest are cut.
    EXPECT_EQ(text.substr(text.size() - 10), "1style 22\r");
}

TEST(WebReplyUsers, AccessRightsAndLists)
{
    // The first user fills every field, the second has near misses (a capitalised "Hide", a string
    // where a flag belongs), and the third isn't an object at all.
    json::Value reply = ConvertUsers(Json(R"({"Users": [
        {"id": 2, "Username": "jsmith", "Full_Name": "Jane Smith", "email": "j@x", "class_id": 1,
         "signature_image_id": 4,
         "access": {"all": true, "classes": [3, 4], "teaches": [4, 9]},
         "subjects": [" Maths ", "Eng,lish", "", "Art"], "censor": "hide",
         "pupil_rights": {"add": true, "delete": true}, "favourites": "fav", "spelling": ["Oak", "", "phonics"]},
        {"access": {"classes": ["7A"], "past": ""}, "censor": "Hide", "pupil_rights": {"edit": "true"}, "subjects": []},
        7
    ]})"));
    const json::Value& users = reply.Get("users");
    // Fatal, because the lines below index the list.
    ASSERT_EQ(users.items.size(), 3u);
    const json::Value& jane = users.items[0];
    // In the access text "*" stands for all classes, a plain entry for a class seen and a starred
    // one for a class taught. Class 4 is in both lists and appears once, as "*4", giving
    // "*,3,*4,*9". After the bar comes the "past" part, "*" when that member is missing. Subjects
    // are trimmed, lose their inner commas, which would otherwise split them, and are dropped when
    // empty. The add and delete rights together make 5.
    EXPECT_EQ(Dump(jane),
        R"({"id":"2","login":"jsmith","fullname":"SmFuZSBTbWl0aA","email":"akB4","form_id":"1","image_id":"4",)"
        R"("access":"*,3,*4,*9|*","subjects":"Maths,English,Art","censor":"1","students":"5","favourites":"ZmF2",)"
        R"("spelling":"T2FrDQ1waG9uaWNz"})");
    // The empty spelling entry stays as a blank line, unlike an empty subject.
    EXPECT_EQ(Decoded(jane, "spelling"), "Oak\r\rphonics");
    const json::Value& second = users.items[1];
    // Here "past" is present but empty, so nothing follows the bar, in contrast to the "*" for a
    // missing member.
    EXPECT_EQ(second.Get("access").text, "7A|");
    EXPECT_EQ(second.Get("censor").text, "0");
    // The string "true" grants no right.
    EXPECT_EQ(second.Get("students").text, "0");
    EXPECT_EQ(second.Get("subjects").text, "");
    // An element that isn't an object: a record of defaults.
    EXPECT_EQ(Dump(users.items[2]),
        R"({"id":"0","login":"","fullname":"","email":"","form_id":"0","image_id":"0","access":"|*","subjects":"",)"
        R"("censor":"0","students":"0","favourites":"","spelling":""})");

    // The reader also has to accept the record of defaults, so all three users come back.
    std::vector<legacy::User> read = legacy::ReadUsers(reply);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].fullName, "Jane Smith");
    EXPECT_EQ(read[0].login, "jsmith");
}

TEST(WebReplyClasses, SlotsAliasesAndHiddenNames)
{
    json::Value reply = ConvertClasses(Json(R"({"classes": [
        {"id": 1, "name": "Class 3", "layout_ids": {"summer": 1, "spring": 2, "winter": "3"}, "next_class_id": 2,
         "year": 3, "photo_image_id": 8, "aliases": ["3A", "", "Three"]},
        {"id": 2, "name": "Old", "hidden": true}
    ]})"));
    const json::Value& forms = reply.Get("forms");
    ASSERT_EQ(forms.items.size(), 2u);
    // The summer, spring and winter layouts go to profile_id, profile1_id and profile2_id in that
    // order, whatever their order in the answer. The empty alias in the middle survives as two
    // commas in a row.
    EXPECT_EQ(Dump(forms.items[0]),
        R"({"id":"1","name":"Class 3","profile_id":"1","profile1_id":"2","profile2_id":"3","next_id":"2","year":"3",)"
        R"("image_id":"8","matched":"3A,,Three"})");
    EXPECT_EQ(forms.items[1].Get("name").text, "!Old");
    EXPECT_EQ(forms.items[1].Get("matched").text, "");
    // A single object in place of the list is not taken as a list of one.
    EXPECT_EQ(Dump(ConvertClasses(Json(R"({"classes": {"id": 1}})"))), R"({"status":"ok","forms":[]})");
}

TEST(WebReplyLayouts, OnlyTheProgramsTwoFormatsAreKept)
{
    // The format is compared exactly: "qm-Advanced", an unknown format and a missing one all drop
    // the layout, leaving ids 1 and 5. Orientation is case-sensitive too, but there a mismatch
    // merely gives "0" and the layout stays.
    json::Value reply = ConvertLayouts(Json(R"({"layouts": [
        {"id": 1, "name": "A", "format": "qm-advanced", "orientation": "landscape", "definition": "1S,1"},
        {"id": 2, "name": "B", "format": "qm-Advanced"},
        {"id": 3, "name": "C", "format": "other"},
        {"id": 4, "name": "D"},
        {"id": 5, "name": "E", "format": "qm-simple", "orientation": "Landscape", "hidden": true}
    ]})"));
    const json::Value& profiles = reply.Get("profiles");
    ASSERT_EQ(profiles.items.size(), 2u);
    EXPECT_EQ(Dump(profiles.items[0]), R"({"id":"1","name":"A","advanced":"1","orientation":"1","sectionlist":"1S,1"})");
    EXPECT_EQ(Dump(profiles.items[1]), R"({"id":"5","name":"!E","advanced":"0","orientation":"0","sectionlist":""})");
}

TEST(WebReplyPupils, GendersAndTheNameAPupilIsKnownBy)
{
    json::Value reply = ConvertPupils(Json(R"({"pupils": [
        {"id": 1, "class_id": 1, "layout_id": 2, "year": 3, "photo_image_id": 4, "gender": "male", "upn": "A1",
         "forename": "Amelia", "known_as": "Amy", "surname": "Archer", "dob": "2017-01-11", "email": "p@x", "copies": 2},
        {"gender": "Male", "forename": "Ben", "known_as": ""},
        {"gender": "non-binary", "forename": "Cal"},
        {"gender": "female"}
    ]})"));
    const json::Value& pupils = reply.Get("students");
    ASSERT_EQ(pupils.items.size(), 4u);
    // Names and email are encoded, while the upn and date of birth stay plain. "male" in lower
    // case gives gender "0".
    EXPECT_EQ(Dump(pupils.items[0]),
        R"({"id":"1","form_id":"1","profile_id":"2","year_id":"3","image_id":"4","gender":"0","upn":"A1",)"
        R"("forename":"QW1lbGlh","knownas":"QW15","surname":"QXJjaGVy","dob":"2017-01-11","email":"cEB4","copies":"2"})");
    // The capitalised "Male" doesn't match "male" and gets "1", the same number as "female" below;
    // "non-binary" gets "2".
    EXPECT_EQ(pupils.items[1].Get("gender").text, "1");
    // An empty known_as falls back to the forename, and so does a missing one, as the third pupil
    // shows.
    EXPECT_EQ(Decoded(pupils.items[1], "knownas"), "Ben");
    EXPECT_EQ(pupils.items[2].Get("gender").text, "2");
    EXPECT_EQ(Decoded(pupils.items[2], "knownas"), "Cal");
    EXPECT_EQ(pupils.items[3].Get("gender").text, "1");
}

TEST(WebReplySubjectsAndReportSets, NamesBanksAndSlots)
{
    json::Value subject = OnlyRecord(ConvertSubjects(Json(R"({"subjects":[{"id":4,"name":"Art","hidden":true,"bank":"Arts"}]})")), "subjects");
    EXPECT_EQ(Dump(subject), R"({"id":"4","name":"!Art","bank":"Arts"})");

    struct SlotCase {
        const char* slot;
        const char* layout;
    };
    // The first element spells out its type so that the type of the list can be deduced; the bare
    // pairs after it could not supply one. Unknown slots and the capitalised "Spring" share "0"
    // with summer.
    for (SlotCase c : { SlotCase { "summer", "0" }, { "spring", "1" }, { "winter", "2" }, { "autumn", "0" }, { "Spring", "0" } }) {
        SCOPED_TRACE(c.slot);
        json::Value set = OnlyRecord(ConvertReportSets(Json(std::string(R"({"report_sets":[{"id":1,"name":"Summer","layout_slot":")")
                                         + c.slot + R"(","reports_version":"v7"}]})")),
            "reports");
        EXPECT_EQ(set.Get("layout_id").text, c.layout);
        EXPECT_EQ(set.Get("documents").text, "v7");
        EXPECT_EQ(set.Get("name").text, "Summer");
    }
}

TEST(WebReplyImages, TypesAndPlacement)
{
    struct TypeCase {
        const char* type;
        const char* number;
    };
    for (TypeCase c : { TypeCase { "logo", "1" }, { "signature", "2" }, { "portrait", "3" }, { "Logo", "0" }, { "other", "0" } }) {
        SCOPED_TRACE(c.type);
        json::Value image = OnlyRecord(ConvertImages(Json(std::string(R"({"images":[{"id":3,"name":"Crest","hidden":true,"type":")")
                                           + c.type + R"(","offset_x":-5,"offset_y":6,"resize_x":50,"resize_y":"60","version":7}]})")),
            "images");
        // The name has no "!" although the image is hidden, unlike subjects, classes and layouts.
        // The crc field carries the version behind "v:", so version 7 becomes "v:7".
        EXPECT_EQ(Dump(image), std::string(R"({"id":"3","name":"Crest","imagetype_id":")") + c.number
                + R"(","offsetx":"-5","offsety":"6","resizex":"50","resizey":"60","crc":"v:7"})");
    }
    // Appends the five placement members to the reply passed in, after its status. With no data
    // the offsets and sizes are "0" and the version text is just "v:".
    EXPECT_EQ(Dump(AddPicturePlacement(Json("{}"), OkReply())),
        R"({"status":"ok","offsetx":"0","offsety":"0","resizex":"0","resizey":"0","crc":"v:"})");
}

TEST(WebReplyReportsAndSections, TheReportSetIdComesFromTheRequest)
{
    // The answer's own report_set_id is 99 and the argument is 7; the record must show 7 as its
    // report_id.
    json::Value documents = ConvertReports(Json(R"({"reports":[{"id":5,"pupil_id":1,"class_id":2,"layout_id":3,"year":4,
        "state":"2","report_set_id":99,"attendance":{"attended":300,"late":2,"unauthorised":1,"total":310}}]})"),
        7);
    EXPECT_EQ(Dump(OnlyRecord(documents, "documents")),
        R"({"id":"5","student_id":"1","form_id":"2","report_id":"7","profile_id":"3","year":"4","state_id":"2",)"
        R"("attended":"300","late":"2","unauthorised":"1","total":"310"})");

    json::Value sections = ConvertSections(Json(R"({"sections":[
        {"id":11,"pupil_id":1,"subject_id":2,"report_id":5,"state":"finished","assessment":"at","words":4,"user_id":3,
         "text":"Amy reads.","grade":"2,B","assessment_text":"EXS","version":"r7","scaler":"","updated_at":"2026-01-01"},
        {"state":"Finished","assessment":"At"},
        {"state":"started","assessment":"below","scaler":"10"},
        {"state":"empty","assessment":"above"}
    ]})"),
        7);
    const json::Value& list = sections.Get("paragraphs");
    ASSERT_EQ(list.items.size(), 4u);
    // Two ids are easy to confuse here: the section's report_id, 5, becomes document_id, while
    // report_id is the report set, 7, from the argument. Body, grade and assessment text are
    // encoded, so "2,B" reads "MixC", and an empty scaler becomes "0".
    EXPECT_EQ(Dump(list.items[0]),
        R"({"id":"11","report_id":"7","student_id":"1","subject_id":"2","document_id":"5","state_id":"3",)"
        R"("assessment_id":"2","words":"4","user_id":"3","body":"QW15IHJlYWRzLg","grade":"MixC","assesstext":"RVhT",)"
        R"("checksum":"r7","scaler":"0","updated_on":"2026-01-01"})");
    // States are matched exactly: "finished" is 3, "started" is 2 and the rest, including
    // "Finished" and "empty", are 1. An unmatched assessment is 0.
    EXPECT_EQ(list.items[1].Get("state_id").text, "1");
    EXPECT_EQ(list.items[1].Get("assessment_id").text, "0");
    EXPECT_EQ(list.items[2].Get("state_id").text, "2");
    EXPECT_EQ(list.items[2].Get("assessment_id").text, "1");
    EXPECT_EQ(list.items[2].Get("scaler").text, "10");
    EXPECT_EQ(list.items[3].Get("state_id").text, "1");
    EXPECT_EQ(list.items[3].Get("assessment_id").text, "3");

    std::vector<legacy::Paragraph> read = legacy::ReadParagraphs(sections);
    ASSERT_EQ(read.size(), 4u);
    // Reading back confirms that the body is decoded and that the two ids land in the right
    // members, 7 for the report set and 5 for the document.
    EXPECT_EQ(read[0].body, "Amy reads.");
    EXPECT_EQ(read[0].report, 7);
    EXPECT_EQ(read[0].document, 5);
}

// A missing list, a null and a string are treated alike: the status is still "ok" and the list is
// present but empty, under the reply's own name for it.
TEST(WebReplyLists, AnswersWithoutTheirListGiveEmptyLists)
{
    EXPECT_EQ(Dump(ConvertUsers(Json("{}"))), R"({"status":"ok","users":[]})");
    EXPECT_EQ(Dump(ConvertPupils(Json(R"({"pupils":null})"))), R"({"status":"ok","students":[]})");
    EXPECT_EQ(Dump(ConvertSubjects(Json(R"({"subjects":"none"})"))), R"({"status":"ok","subjects":[]})");
    EXPECT_EQ(Dump(ConvertReportSets(Json("{}"))), R"({"status":"ok","reports":[]})");
    EXPECT_EQ(Dump(ConvertImages(Json("{}"))), R"({"status":"ok","images":[]})");
    EXPECT_EQ(Dump(ConvertLayouts(Json("{}"))), R"({"status":"ok","profiles":[]})");
    EXPECT_EQ(Dump(ConvertReports(Json("{}"), 1)), R"({"status":"ok","documents":[]})");
    EXPECT_EQ(Dump(ConvertSections(Json("{}"), 1)), R"({"status":"ok","paragraphs":[]})");
}
