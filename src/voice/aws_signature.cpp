// AWS Signature Version 4 for Amazon Polly's requests, and the AWS time stamp.
//
// SignV4 follows the published algorithm: canonical request (method, path, query, headers,
// signed header names, payload hash), string to sign over the scope date/region/service,
// a signing key derived by four HMACs from the secret, and the signature over the string.
// Choices where the algorithm leaves room:
//  - the path is percent-encoded once, keeping "/" (for Polly's "/v1/speech" and "/v1/voices"
//    encoding once or twice gives the same text);
//  - the query is taken as it stands before encoding: each name and value is encoded here,
//    and the parameters are sorted by encoded name, then by encoded value;
//  - header values are trimmed at their ends only (the program's own values never hold runs
//    of blanks inside them).

#include "voice/cloud_speech.h"

#include "foundation/hmac.h"
#include "foundation/sha256.h"
#include "foundation/text.h"
#include "output/email/email_address.h" // qm::Trim

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace qm::tts {

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

std::string CanonicalPath(std::string_view path)
{
    if (path.empty())
        return "/";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte) || byte == '/') {
            out.push_back(c);
            continue;
        }
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 15]);
    }
    return out;
}

std::string CanonicalQuery(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> parameters;
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view part = query.substr(at, end - at);
        at = end + 1;
        if (part.empty())
            continue;
        const size_t equals = part.find('=');
        const std::string_view name = part.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : part.substr(equals + 1);
        parameters.emplace_back(UrlEncode(name, false), UrlEncode(value, false));
    }
    // NOTE: sorting the joined "name=value" texts would put "a-b=1" before "a=1" (since "-"
    // sorts before "="), which AWS's own order (by name, then value) doesn't.
    std::sort(parameters.begin(), parameters.end());
    std::string out;
    for (const auto& [name, value] : parameters) {
        if (!out.empty())
            out += '&';
        out += name;
        out += '=';
        out += value;
    }
    return out;
}

}

std::string AmzDateAt(long long secondsSince1970)
{
    const std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm utc {};
    if (!gmtime_r(&seconds, &utc))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
        utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string AmzDate()
{
    return AmzDateAt(static_cast<long long>(std::time(nullptr)));
}

std::string SignV4(std::string_view method, std::string_view path, std::string_view query,
    const std::vector<std::pair<std::string, std::string>>& signedHeaders, std::string_view payload,
    std::string_view accessKeyId, std::string_view secretKey, std::string_view region, std::string_view service,
    std::string_view amzDate)
{
    std::vector<std::pair<std::string, std::string>> headers;
    headers.reserve(signedHeaders.size());
    for (const auto& [name, value] : signedHeaders)
        headers.emplace_back(ToLower(name), Trim(value));
    std::stable_sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::string headerLines;
    std::string headerNames;
    for (const auto& [name, value] : headers) {
        headerLines += name + ":" + value + "\n";
        if (!headerNames.empty())
            headerNames += ';';
        headerNames += name;
    }

    std::string canonical(method);
    canonical += '\n';
    canonical += CanonicalPath(path);
    canonical += '\n';
    canonical += CanonicalQuery(query);
    canonical += '\n';
    canonical += headerLines;
    canonical += '\n';
    canonical += headerNames;
    canonical += '\n';
    canonical += Sha256Hex(payload);

    const std::string date(amzDate.substr(0, 8));
    const std::string scope = date + "/" + std::string(region) + "/" + std::string(service) + "/aws4_request";
    const std::string toSign = "AWS4-HMAC-SHA256\n" + std::string(amzDate) + "\n" + scope + "\n" + Sha256Hex(canonical);

    std::string secret = "AWS4" + std::string(secretKey);
    std::string key = HmacSha256(secret, date);
    WipeText(secret);
    key = HmacSha256(key, region);
    key = HmacSha256(key, service);
    key = HmacSha256(key, "aws4_request");
    const std::string signature = ToHex(HmacSha256(key, toSign));
    WipeText(key);

    return "AWS4-HMAC-SHA256 Credential=" + std::string(accessKeyId) + "/" + scope + ", SignedHeaders=" + headerNames
        + ", Signature=" + signature;
}

void CloudRequest::SignAws(const VoiceAccount& account, std::string_view secretKey, std::string_view path,
    std::string_view query, std::string_view amzDate)
{
    // The host: what follows "://" up to the next "/".
    std::string_view host = url;
    if (const size_t scheme = host.find("://"); scheme != std::string_view::npos)
        host.remove_prefix(scheme + 3);
    host = host.substr(0, host.find('/'));

    const bool post = method == "POST";
    std::vector<std::pair<std::string, std::string>> toSign {
        { "host", std::string(host) },
        { "x-amz-date", std::string(amzDate) },
    };
    headers.emplace_back("X-Amz-Date", std::string(amzDate));
    if (post) {
        toSign.emplace_back("content-type", "application/json");
        headers.emplace_back("Content-Type", "application/json");
    }
    headers.emplace_back("Authorization",
        SignV4(method, path, query, toSign, body, account.keyId, secretKey, EffectiveRegion(account), "polly", amzDate));
}

}
