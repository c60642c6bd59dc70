#pragma once
// Base64 with a chosen alphabet and optional padding, and a forgiving decoder that reads both
// the standard and the URL-safe alphabet.

#include <string>
#include <string_view>

namespace qm {

/// The base64 alphabet of RFC 4648, used with padding (mail, pictures sent to AI providers).
inline constexpr std::string_view base64StandardAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// The base64url alphabet of RFC 4648, used without padding (request fields, layout entries).
inline constexpr std::string_view base64UrlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

enum class Base64Padding {
    No,
    Yes, // "=" until the length is a multiple of four
};

/// Base64 of the bytes with `alphabet` (64 letters for the values 0 to 63).
[[nodiscard]] std::string Base64EncodeWith(std::string_view bytes, std::string_view alphabet, Base64Padding padding);

/// Base64 of the bytes with the standard alphabet and padding.
[[nodiscard]] std::string Base64Encode(std::string_view bytes);

/// Decodes `text` into `out` (emptied first). Letters of both alphabets are read, blanks, tabs,
/// line feeds and carriage returns skipped, and the first "=" ends decoding; missing padding is
/// no error. Returns false at the first other character, with the bytes decoded before it left
/// in `out`.
[[nodiscard]] bool Base64Decode(std::string_view text, std::string& out);

}
