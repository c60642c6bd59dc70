#pragma once
// Teachers' sign-ins: the password maker, the rules a new password must pass, and the user
// name made from a full name. Plain functions with no state; pure but for MakePassword, which
// draws from the system's secure random source.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qm {

/// A new password. `easy` (the setting easy_passwords): an adjective, a noun and a number from
/// 10 to 99 run together ("PurpleOtter47"); else 14 characters of the unambiguous letters and
/// digits, at least one of each. Empty only when the random source gives nothing.
[[nodiscard]] std::string MakePassword(bool easy);

/// The same, drawing its 32-bit values from `next` (false: nothing more to draw).
[[nodiscard]] std::string MakePassword(bool easy, const std::function<bool(std::uint32_t&)>& next);

/// A value below `bound` (above 0) drawn uniformly from 32-bit values of `next`: values in the
/// top, biased part of the range are thrown away and another drawn. False when `next` fails.
[[nodiscard]] bool UniformBelow(std::uint32_t bound, const std::function<bool(std::uint32_t&)>& next,
    std::uint32_t& value);

/// Why `password` may not be used with `userName`; empty when it may.
[[nodiscard]] std::string PasswordProblem(std::string_view userName, std::string_view password);

/// The user name made from a full name: any title cut off the front, then its letters and
/// digits in lower case, made up to five characters with 1, 2, 3...; empty for a name of only
/// a title.
[[nodiscard]] std::string UserNameFromFullName(std::string_view fullName);

/// The words and characters MakePassword draws from.
inline constexpr std::string_view kHardPasswordCharacters = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr int kHardPasswordLength = 14;
inline constexpr const char* kPasswordAdjectives[48] = { "Amber", "Brave", "Bright", "Calm", "Clever", "Cosy",
    "Crisp", "Curly", "Daring", "Eager", "Fancy", "Fluffy", "Frosty", "Gentle", "Giant", "Golden", "Grand", "Happy",
    "Jolly", "Kind", "Lively", "Lucky", "Magic", "Merry", "Mighty", "Misty", "Noble", "Plucky", "Proud", "Purple",
    "Quick", "Quiet", "Rapid", "Rosy", "Royal", "Rusty", "Silver", "Smart", "Snowy", "Speedy", "Sunny", "Swift",
    "Tidy", "Tiny", "Wise", "Witty", "Woolly", "Zesty" };
inline constexpr const char* kPasswordNouns[48] = { "Acorn", "Badger", "Beaver", "Biscuit", "Button", "Castle",
    "Comet", "Cookie", "Dragon", "Falcon", "Feather", "Ferret", "Garden", "Gecko", "Hedgehog", "Kettle", "Kitten",
    "Lantern", "Lemon", "Meadow", "Mitten", "Muffin", "Otter", "Panda", "Parrot", "Pebble", "Pencil", "Penguin",
    "Pepper", "Pirate", "Planet", "Pocket", "Puffin", "Rabbit", "Robin", "Rocket", "Saucer", "Squirrel", "Teapot",
    "Tiger", "Toffee", "Tractor", "Trumpet", "Turtle", "Walrus", "Whistle", "Wizard", "Zebra" };

}
