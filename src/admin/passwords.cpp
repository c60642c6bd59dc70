// Teachers' passwords and user names (see passwords.h).

#include "admin/passwords.h"

#include "platform/seal.h"

#include <cctype>

namespace qm {

namespace {

// Changes only the bytes A to Z, so accented letters in UTF-8 pass through as they are, whatever
// the locale.
std::string AsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

}

bool UniformBelow(std::uint32_t bound, const std::function<bool(std::uint32_t&)>& next, std::uint32_t& value)
{
    if (bound == 0)
        return false;
    // The largest multiple of `bound` that 32 bits hold: values from there up would make the
    // low results likelier, so they are drawn again.
    const std::uint64_t span = std::uint64_t(1) << 32;
    // For a bound of 90 the remainder of 2^32 is 76, so limit is 4294967220 and the top 76 values
    // are redrawn. The sum needs 64 bits because 2^32 itself doesn't fit in 32; a bound that
    // divides it evenly leaves nothing to redraw.
    const std::uint64_t limit = span - span % bound;
    for (;;) {
        std::uint32_t drawn = 0;
        if (!next(drawn))
            return false;
        if (drawn < limit) {
            value = drawn % bound;
            return true;
        }
    }
}

std::string MakePassword(bool easy, const std::function<bool(std::uint32_t&)>& next)
{
    std::uint32_t a = 0, b = 0, c = 0;
    if (easy) {
        // The number first, then the noun, then the adjective; written adjective first.
        if (!UniformBelow(90, next, a) || !UniformBelow(48, next, b) || !UniformBelow(48, next, c))
            return std::string();
        // With a = 37, b = 22 and c = 29 this gives "PurpleOtter47"; adding 10 keeps the number at
        // two digits.
        return std::string(kPasswordAdjectives[c]) + kPasswordNouns[b] + std::to_string(10 + a);
    }
    // A password lacking a letter or a digit is dropped whole and drawn afresh; patching in the
    // missing kind would make some passwords likelier than others.
    for (;;) {
        std::string password;
        bool letter = false, digit = false;
        for (int i = 0; i < kHardPasswordLength; ++i) {
            if (!UniformBelow(std::uint32_t(kHardPasswordCharacters.size()), next, a))
                return std::string();
            const char ch = kHardPasswordCharacters[a];
            password += ch;
            (std::isdigit((unsigned char)ch) ? digit : letter) = true;
        }
        if (letter && digit)
            return password;
    }
}

std::string MakePassword(bool easy)
{
    return MakePassword(easy, [](std::uint32_t& value) {
        return platform::RandomBytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    });
}

std::string PasswordProblem(std::string_view userName, std::string_view password)
{
    const std::string lower = AsciiLower(password);
    // The first rule broken gives the text, so the order of the checks decides what the user is
    // told. Case is ignored here: "JSmith12" is refused for the user name "jsmith12".
    if (AsciiLower(userName) == lower)
        return "The username and password must be different.";
    if (lower.find("zephyr") != std::string::npos || lower.find("quoll") != std::string::npos)
        return "That password isn't allowed.";
    if (password.size() < 8)
        return "The password must be at least 8 characters long.";
    bool letter = false, digit = false;
    for (char ch : password) {
        letter = letter || std::isalpha((unsigned char)ch);
        digit = digit || std::isdigit((unsigned char)ch);
    }
    if (!letter)
        return "The password should contain at least one letter.";
    if (!digit)
        return "The password should contain at least one number.";
    return std::string();
}

std::string UserNameFromFullName(std::string_view fullName)
{
    size_t begin = 0, end = fullName.size();
    while (begin < end && std::isspace((unsigned char)fullName[begin]))
        ++begin;
    while (end > begin && std::isspace((unsigned char)fullName[end - 1]))
        --end;
    std::string_view name = fullName.substr(begin, end - begin);
    const std::string lower = AsciiLower(name);
    // A title counts only when no letter follows it: "Dr Drake" loses "Dr", while "Drake" alone
    // keeps all its letters. One title at most is cut.
    for (std::string_view title : { "mrs", "miss", "mr", "ms", "auntie", "uncle", "dr" }) {
        if (lower.compare(0, title.size(), title) != 0)
            continue;
        if (lower.size() == title.size() || !std::isalpha((unsigned char)lower[title.size()])) {
            name.remove_prefix(title.size());
            break;
        }
    }
    std::string user;
    for (char ch : name) {
        if (std::isalnum((unsigned char)ch))
            user += char(std::tolower((unsigned char)ch));
    }
    // "Amy" becomes "amy12". An empty name isn't padded, so callers can tell that there was
    // nothing to build from.
    for (int n = 1; !user.empty() && user.size() < 5; ++n)
        user += char('0' + n % 10);
    return user;
}

}
