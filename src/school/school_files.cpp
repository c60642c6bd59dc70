// The school's folders on this computer, the offline entropy, and the texts of users.dat,
// copy.dat and pending.dat.

#include "school/school_files.h"

#include "foundation/json.h"
#include "foundation/sha1.h"
#include "foundation/text.h"
#include "platform/folders.h"
#include "platform/protected_file.h"
#include "school/request_fields.h"
#include "school/school_limits.h"
#include "school/school_records.h"

#include <algorithm>
#include <charconv> // to_chars
#include <limits>

namespace qm {

namespace {

constexpr std::string_view kUsersEntropy = "vx-tiles";
constexpr std::string_view kEntropyPrefix = "vx-pebbled--";

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The leading whole number of a text: white space skipped, an optional sign, then the digits
// up to the first other byte; `fallback` when no digit follows. Saturates at the 32-bit bounds,
// so a long digit string can't wrap round into another id.
std::int32_t LeadingInt32(std::string_view text, std::int32_t fallback)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return fallback;
    constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t total = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        total = std::min(total * 10 + (text[i] - '0'), kLimit);
    if (negative)
        return std::int32_t(-total);
    return std::int32_t(std::min(total, kLimit - 1));
}

std::int32_t MemberInt32(const json::Value& object, std::string_view key, std::int32_t fallback)
{
    const json::Value* member = object.Find(key);
    // Only a scalar's own text can hold digits; an array's or object's is empty.
    if (!member || member->kind == json::KindArray || member->kind == json::KindObject)
        return fallback;
    return LeadingInt32(member->text, fallback);
}

bool IsJsonBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Of a JSON text already read whole (json::ReadMembers checked every byte of it): the index
// just past the string whose opening quotation mark is at `at`. A quotation mark after an odd
// run of backslashes is inside the string.
size_t PastCheckedString(std::string_view text, size_t at)
{
    size_t from = at + 1;
    for (;;) {
        const size_t quote = text.find('"', from);
        if (quote == std::string_view::npos)
            return text.size();
        size_t slashes = 0;
        while (quote - slashes > at + 1 && text[quote - 1 - slashes] == '\\')
            ++slashes;
        if (slashes % 2 == 0)
            return quote + 1;
        from = quote + 1;
    }
}

// The index just past the value that begins at `at` in a JSON text already read whole.
size_t PastCheckedValue(std::string_view text, size_t at)
{
    const char first = text[at];
    if (first == '"')
        return PastCheckedString(text, at);
    if (first != '{' && first != '[') {
        size_t end = at;
        while (end < text.size() && !IsJsonBlank(text[end]) && text[end] != ',' && text[end] != '}' && text[end] != ']')
            ++end;
        return end;
    }
    size_t depth = 0;
    for (size_t i = at; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            i = PastCheckedString(text, i);
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return i + 1;
        ++i;
    }
    return text.size();
}

// json::ReadMembers of an object inside a text that json::ReadMembers has read whole: the same
// members, found without checking the bytes again (a copy's report sets are megabytes).
bool MembersOfChecked(std::string_view object, std::vector<json::RawMember>& out)
{
    out.clear();
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < object.size() && IsJsonBlank(object[i]))
            ++i;
    };
    skipBlanks();
    if (i >= object.size() || object[i] != '{')
        return false;
    ++i;
    skipBlanks();
    if (i < object.size() && object[i] == '}')
        return true;
    while (i < object.size()) {
        if (object[i] != '"')
            return false;
        const size_t keyEnd = PastCheckedString(object, i);
        json::Value key;
        if (!json::Parse(object.substr(i, keyEnd - i), key))
            return false;
        i = keyEnd;
        skipBlanks();
        if (i >= object.size() || object[i] != ':')
            return false;
        ++i;
        skipBlanks();
        if (i >= object.size())
            return false;
        const size_t valueEnd = PastCheckedValue(object, i);
        out.push_back(json::RawMember { key.text, object.substr(i, valueEnd - i) });
        i = valueEnd;
        skipBlanks();
        if (i < object.size() && object[i] == ',') {
            ++i;
            skipBlanks();
            continue;
        }
        return i < object.size() && object[i] == '}';
    }
    return false;
}

void AppendNumber(std::string& out, std::int64_t number)
{
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
}

}

std::string SchoolFolderName(std::string_view name)
{
    if (name.empty())
        return "%";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string folder;
    folder.reserve(name.size());
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            folder += c;
            continue;
        }
        auto byte = (unsigned char)c;
        folder += '%';
        folder += kHex[byte >> 4];
        folder += kHex[byte & 15];
    }
    return folder;
}

std::filesystem::path LocalSchoolFolder(std::string_view schoolCode)
{
    return platform::LocalFolder() / "schools" / SchoolFolderName(schoolCode);
}

std::filesystem::path LocalUserFolder(std::string_view schoolCode, std::string_view userName)
{
    return LocalSchoolFolder(schoolCode) / SchoolFolderName(userName);
}

std::string OfflineEntropyFor(std::string_view schoolCode, std::string_view userName, std::string_view password)
{
    // The password's hash is as good as the password: it and the text made from it are
    // wiped once the digest is taken.
    std::string hash = legacy::PasswordHash(password);
    std::string text;
    text.reserve(kEntropyPrefix.size() + schoolCode.size() + userName.size() + hash.size() + 4);
    text += kEntropyPrefix;
    text += ToLower(std::string(schoolCode));
    text += "--";
    text += ToLower(std::string(userName));
    text += "--";
    text += hash;
    std::string entropy = Sha1Hex(text);
    WipeText(text);
    WipeText(hash);
    return entropy;
}

std::string WriteUsersText(const std::vector<legacy::UserName>& users)
{
    json::Value list = json::Value::MakeArray();
    for (const legacy::UserName& user : users) {
        list.Append(json::Value::MakeObject()
                        .Set("login", json::Value::MakeString(user.login))
                        .Set("fullname", json::Value::MakeString(user.fullName)));
    }
    return json::Value::Dump(list);
}

bool ReadUsersText(std::string_view text, std::vector<legacy::UserName>& users)
{
    json::Value list;
    if (!json::Parse(text, list) || list.kind != json::KindArray)
        return false;
    std::vector<legacy::UserName> read;
    read.reserve(list.items.size());
    for (const json::Value& item : list.items) {
        legacy::UserName user;
        user.login = json::GetCopy(item, "login");
        user.fullName = json::GetCopy(item, "fullname");
        read.push_back(std::move(user));
    }
    users = std::move(read);
    return true;
}

bool SaveUsersFile(std::string_view schoolCode, const std::vector<legacy::UserName>& users)
{
    std::string text = WriteUsersText(users);
    bool written = platform::WriteProtectedFile(LocalSchoolFolder(schoolCode) / "users.dat", kUsersEntropy, text);
    WipeText(text);
    return written;
}

bool LoadUsersFile(std::string_view schoolCode, std::vector<legacy::UserName>& users)
{
    std::string text;
    if (!platform::ReadProtectedFile(LocalSchoolFolder(schoolCode) / "users.dat", kUsersEntropy, text))
        return false;
    bool read = ReadUsersText(text, users);
    WipeText(text);
    return read && !users.empty();
}

std::string WriteOfflineCopyText(const OfflineCopy& copy, std::string_view saved)
{
    size_t size = 64 + saved.size();
    for (const auto& [name, reply] : copy.replies)
        size += name.size() + reply.size() + 8;
    for (const auto& [id, set] : copy.sets)
        size += set.stamp.size() + set.documents.size() + set.paragraphs.size() + 64;
    std::string out;
    out.reserve(size);
    out += "{\"v\":1,\"saved\":";
    out += json::Quote(saved);
    out += ",\"replies\":{";
    bool first = true;
    for (const auto& [name, reply] : copy.replies) {
        if (reply.empty())
            continue;
        if (!first)
            out += ',';
        first = false;
        out += json::Quote(name);
        out += ':';
        // A JSON text already, kept as the server sent it; only the school's AI keys, which
        // this computer never uses, are left out.
        out += name == "getdetails" ? legacy::DetailsReplyForCopy(reply) : reply;
    }
    out += "},\"sets\":{";
    first = true;
    for (const auto& [id, set] : copy.sets) {
        if (set.documents.empty() || set.paragraphs.empty())
            continue;
        if (!first)
            out += ',';
        first = false;
        out += '"';
        AppendNumber(out, id);
        out += "\":{\"stamp\":";
        out += json::Quote(set.stamp);
        out += ",\"documents\":";
        out += set.documents;
        out += ",\"paragraphs\":";
        out += set.paragraphs;
        if (!set.sum.empty()) {
            out += ",\"sum\":";
            out += json::Quote(set.sum);
        }
        out += '}';
    }
    out += "}}";
    return out;
}

bool ReadOfflineCopyText(std::string_view text, OfflineCopy& copy, ParsedReplies* parsed, KeptSetsCheck setsCheck)
{
    // The report sets hold most of a copy's bytes (every section of a set), and a sign-in
    // with the server reached asks for the sections again: they are checked and kept as the
    // text they are, and parsed only when a set is opened from the copy.
    std::vector<json::RawMember> top;
    if (!json::ReadMembers(text, top))
        return false;
    json::Value replies;
    if (const json::RawMember* member = json::FindRawMember(top, "replies"); member && !json::Parse(member->value, replies))
        return false;
    // The whole text is read: the sets' members are found without reading their bytes again.
    std::vector<json::RawMember> sets;
    if (const json::RawMember* member = json::FindRawMember(top, "sets");
        member && member->value.front() == '{' && !MembersOfChecked(member->value, sets))
        return false;

    // A copy that holds what no reply of the school server could (more pupils or sections,
    // or longer sections, than any school has) is damaged, and is read as such.
    if (replies.kind == json::KindObject) {
        for (size_t i = 0; i < replies.keys.size(); ++i) {
            if (!legacy::ReplyPastLimits(replies.keys[i], replies.values[i]).empty())
                return false;
        }
    }
    std::vector<std::vector<json::RawMember>> entries(sets.size());
    for (size_t i = 0; i < sets.size(); ++i) {
        if (sets[i].value.front() != '{' || !MembersOfChecked(sets[i].value, entries[i]))
            continue;
        const json::RawMember* paragraphs = json::FindRawMember(entries[i], "paragraphs");
        if (setsCheck == KeptSetsCheck::Now && paragraphs && !legacy::ParagraphsTextPastLimits(paragraphs->value).empty())
            return false;
    }

    // The member's text as `Value::Text` gives it, or its JSON text; empty when absent or null.
    const auto scalar = [](const std::vector<json::RawMember>& members, std::string_view key) {
        const json::RawMember* member = json::FindRawMember(members, key);
        json::Value value;
        return member && json::Parse(member->value, value) ? value.Text() : std::string();
    };
    const auto member = [](const std::vector<json::RawMember>& members, std::string_view key) {
        const json::RawMember* found = json::FindRawMember(members, key);
        return found && found->value != "null" ? std::string(found->value) : std::string();
    };
    copy.saved = scalar(top, "saved");
    if (replies.kind == json::KindObject) {
        for (size_t i = 0; i < replies.keys.size(); ++i) {
            std::string reply;
            json::Value::WriteTo(reply, replies.values[i]);
            copy.replies[replies.keys[i]] = std::move(reply);
            if (parsed)
                (*parsed)[replies.keys[i]] = std::move(replies.values[i]);
        }
    }
    for (size_t i = 0; i < sets.size(); ++i) {
        OfflineSet set;
        set.stamp = scalar(entries[i], "stamp");
        set.documents = member(entries[i], "documents");
        set.paragraphs = member(entries[i], "paragraphs");
        set.sum = scalar(entries[i], "sum");
        copy.sets[LeadingInt32(sets[i].key, 0)] = std::move(set);
    }
    return true;
}

std::string WritePendingText(const std::vector<PendingChange>& changes)
{
    std::string out = "[";
    for (const PendingChange& change : changes) {
        if (out.size() > 1)
            out += ',';
        auto number = [&](const char* key, std::int32_t value, bool first = false) {
            out += first ? "{\"" : ",\"";
            out += key;
            out += "\":";
            AppendNumber(out, value);
        };
        auto text = [&](const char* key, const std::string& value) {
            out += ",\"";
            out += key;
            out += "\":";
            out += json::Quote(value);
        };
        number("report", change.report, true);
        number("student", change.student);
        number("subject", change.subject);
        number("state", change.state);
        number("assessment", change.assessment);
        number("paragraph", change.paragraph);
        text("checksum", change.checksum);
        text("text", change.text);
        text("result", change.result);
        text("scaler", change.scaler);
        text("grade", change.grade);
        out += '}';
    }
    out += ']';
    return out;
}

bool ReadPendingText(std::string_view text, std::vector<PendingChange>& changes)
{
    json::Value list;
    if (!json::Parse(text, list) || list.kind != json::KindArray)
        return false;
    // More changes, or a longer text, than any school's teacher could have made: the file is
    // damaged, and is read as such.
    if (list.items.size() > legacy::kMaxSections)
        return false;
    for (const json::Value& item : list.items) {
        if (item.kind == json::KindObject && json::GetCopy(item, "text").size() > legacy::kMaxSectionBytes)
            return false;
    }
    for (const json::Value& item : list.items) {
        // Anything but an object carries no change.
        if (item.kind != json::KindObject)
            continue;
        PendingChange change;
        change.report = MemberInt32(item, "report", 0);
        change.student = MemberInt32(item, "student", 0);
        change.subject = MemberInt32(item, "subject", 0);
        change.state = MemberInt32(item, "state", 0);
        change.assessment = MemberInt32(item, "assessment", -1);
        change.paragraph = MemberInt32(item, "paragraph", 0);
        change.checksum = json::GetCopy(item, "checksum");
        change.text = json::GetCopy(item, "text");
        change.result = json::GetCopy(item, "result");
        if (std::string scaler = json::GetCopy(item, "scaler"); !scaler.empty())
            change.scaler = std::move(scaler);
        change.grade = json::GetCopy(item, "grade");
        changes.push_back(std::move(change));
    }
    return true;
}

}

namespace qm::legacy {

bool IsRealDate(std::string_view text)
{
    return text.size() >= 4 && LeadingInt32(text.substr(0, 4), 0) > 2017;
}

}
