// The limits no school reaches, applied to a reply as its rows and encoded texts stand.

#include "school/school_limits.h"

namespace qm::legacy {

namespace {

const std::vector<json::Value>* RowsOf(const json::Value& data, std::string_view member)
{
    const json::Value* list = data.Find(member);
    return list && list->kind == json::KindArray ? &list->items : nullptr;
}

// The longest encoded text (base64, perhaps enciphered and marked with "~") whose decoding
// can stay within `bytes`: four letters for every three bytes, and the mark.
constexpr std::size_t EncodedLength(std::size_t bytes)
{
    return (bytes + 2) / 3 * 4 + 1;
}

}

std::string ReplyPastLimits(std::string_view request, const json::Value& data)
{
    if (data.kind != json::KindObject)
        return {};
    if (request == "getstudents") {
        const std::vector<json::Value>* rows = RowsOf(data, "students");
        if (rows && rows->size() > kMaxPupils)
            return "more than " + std::to_string(kMaxPupils) + " pupils";
    } else if (request == "getparagraphs") {
        const std::vector<json::Value>* rows = RowsOf(data, "paragraphs");
        if (!rows)
            return {};
        if (rows->size() > kMaxSections)
            return "more than " + std::to_string(kMaxSections) + " sections";
        for (const json::Value& row : *rows) {
            if (SectionRowPastLimits(row))
                return "a section longer than " + std::to_string(kMaxSectionBytes / 1024) + " KB";
        }
    }
    return {};
}

bool SectionRowPastLimits(const json::Value& row)
{
    const json::Value* body = row.kind == json::KindObject ? row.Find("body") : nullptr;
    return body && body->kind == json::KindString && body->text.size() > EncodedLength(kMaxSectionBytes);
}

std::string ParagraphsTextPastLimits(std::string_view reply)
{
    std::vector<json::RawMember> members;
    if (!json::ReadMembers(reply, members))
        return {};
    const json::RawMember* list = json::FindRawMember(members, "paragraphs");
    std::vector<std::string_view> rows;
    if (!list || list->value.empty() || list->value.front() != '[' || !json::ReadItems(list->value, rows))
        return {};
    if (rows.size() > kMaxSections)
        return "more than " + std::to_string(kMaxSections) + " sections";
    std::vector<json::RawMember> fields;
    for (std::string_view row : rows) {
        if (row.front() != '{' || !json::ReadMembers(row, fields))
            continue;
        const json::RawMember* body = json::FindRawMember(fields, "body");
        // The text between the quotation marks is never shorter than the string it writes:
        // only one that might be too long is read.
        if (!body || body->value.front() != '"' || body->value.size() - 2 <= EncodedLength(kMaxSectionBytes))
            continue;
        json::Value text;
        if (json::Parse(body->value, text) && text.text.size() > EncodedLength(kMaxSectionBytes))
            return "a section longer than " + std::to_string(kMaxSectionBytes / 1024) + " KB";
    }
    return {};
}

std::string PastLimitsText(const std::string& fragment)
{
    return "The school server's reply couldn't be read (" + fragment + ").";
}

}
