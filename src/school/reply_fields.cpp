// Reading the fields of school-server replies.
//
// The field key is one value for the whole process. It is written on the UI thread when the
// school changes and read wherever fields are decoded, the client's worker included, so it
// lives behind a lock and is copied whole: a reader never sees half of an old key and half
// of a new one.

#include "school/reply_fields.h"

#include "foundation/aes256.h"
#include "foundation/base64.h"
#include "foundation/text.h"
#include "text/text_functions.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace qm::legacy {

namespace {

// The initialisation vector of enciphered fields, agreed with the server.
constexpr std::uint8_t kFieldIv[16] = { 's', 'l', 'a', 't', 'e', 'w', 'i', 's', 'e', '-', 'f', 'i', 'e', 'l', 'd', 's' };

std::mutex g_keyLock;
FieldKey g_key; // guarded by g_keyLock

int ReadInt(const json::Value& row, std::string_view key)
{
    return text::ClampToInt32(text::ToInt(row.Get(key).Text()));
}

// Whether deciphered bytes are a text: no control bytes but tab, LF and CR, and UTF-8 that
// reads without a replacement character.
bool IsText(std::string_view bytes)
{
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32 && byte != '\t' && byte != '\n' && byte != '\r')
            return false;
    }
    for (char32_t point : text::CodePoints(bytes)) {
        if (point == 0xFFFD)
            return false;
    }
    return true;
}

std::string CutAtZero(std::string bytes)
{
    size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    return bytes;
}

}

void SetFieldKey(std::string_view schoolCode)
{
    std::string code = ToLower(std::string(schoolCode));
    size_t begin = code.find_first_not_of(' ');
    size_t end = code.find_last_not_of(' ');
    code = begin == std::string::npos ? std::string() : code.substr(begin, end - begin + 1);

    FieldKey key;
    std::uint8_t bytes[aes::kKeySize] = {};
    std::memcpy(bytes, code.data(), std::min(code.size(), sizeof bytes));
    key.set = !code.empty();
    if (key.set)
        aes::ExpandKey(bytes, key.schedule.data());
    std::lock_guard guard(g_keyLock);
    g_key = key;
}

FieldKey CurrentFieldKey()
{
    std::lock_guard guard(g_keyLock);
    return g_key;
}

std::string FieldText(std::string_view text, bool* bad)
{
    // Only enciphered values need the key; plain ones are read without taking the lock.
    if (text.empty() || text.front() != '~')
        return FieldText(text, FieldKey {}, bad);
    return FieldText(text, CurrentFieldKey(), bad);
}

std::string FieldText(std::string_view text, const FieldKey& key, bool* bad)
{
    if (bad)
        *bad = false;
    auto fail = [&] {
        if (bad)
            *bad = true;
        return std::string();
    };
    if (text == "null")
        return {};
    bool enciphered = !text.empty() && text.front() == '~';
    if (enciphered)
        text.remove_prefix(1);
    std::string bytes;
    if (!Base64Decode(text, bytes))
        return fail();
    if (!enciphered)
        return CutAtZero(std::move(bytes));
    if (bytes.empty())
        return {};
    if (!key.set || bytes.size() % aes::kBlockSize != 0)
        return fail();

    // CBC: each block deciphered, then combined with the enciphered block before it (the
    // built-in vector for the first). No padding is removed; the text ends at its first zero.
    std::string plain(bytes.size(), '\0');
    std::uint8_t previous[aes::kBlockSize];
    std::memcpy(previous, kFieldIv, sizeof previous);
    for (size_t at = 0; at < bytes.size(); at += aes::kBlockSize) {
        std::uint8_t block[aes::kBlockSize];
        std::memcpy(block, bytes.data() + at, sizeof block);
        aes::DecryptBlock(block, key.schedule.data());
        for (int i = 0; i < aes::kBlockSize; ++i)
            plain[at + size_t(i)] = char(block[i] ^ previous[i]);
        std::memcpy(previous, bytes.data() + at, sizeof previous);
    }
    plain = CutAtZero(std::move(plain));
    if (!IsText(plain))
        return fail();
    return plain;
}

std::string StripMarks(std::string_view source)
{
    std::string text(source);
    for (std::string_view opener : { std::string_view("[?"), std::string_view("[!") }) {
        size_t from = 0;
        for (;;) {
            size_t open = text.find(opener, from);
            if (open == std::string::npos || open + opener.size() >= text.size())
                break;
            size_t close = text.find(']', open + opener.size());
            if (close == std::string::npos)
                break;
            // A long bracketed text is the writer's own, not a mark.
            if (close - open >= 25) {
                from = close - 1;
                continue;
            }
            text = text.substr(0, open) + text.substr(open + opener.size(), close - open - opener.size())
                + text.substr(close + 1);
            from = close - 1;
        }
    }
    return text;
}

std::vector<UserName> ReadUserNames(const json::Value& data)
{
    std::vector<UserName> users;
    const json::Value& results = data.Get("results");
    if (results.kind != json::KindArray)
        return users;
    users.reserve(results.items.size());
    for (const json::Value& row : results.items) {
        UserName user;
        user.id = ReadInt(row, "id");
        user.login = row.Get("login").Text();
        user.fullName = FieldText(row.Get("fullname").Text());
        users.push_back(std::move(user));
    }
    return users;
}

GdprFields ReadGdprFields(const json::Value& data)
{
    GdprFields fields;
    fields.gdprDate = data.Get("gdprdate").Text();
    fields.gdprName = FieldText(data.Get("gdprname").Text());
    fields.gdprDelete = data.Get("gdprdelete").Text();
    fields.gdprDeleteName = FieldText(data.Get("gdprdelname").Text());
    fields.gdprBackup = data.Get("gdprbackup").Text();
    return fields;
}

}
