#pragma once
// The school's AI credits as the school server's AI service tells them: the credit record
// (balances, the model tiers the school allows and what a comment costs in each), read from the
// replies to "aicredits" and "aigenerate", and the comment count that requests are charged by. Pure
// logic: no ImGui, no qm::App.

#include "foundation/json.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ai {

/// The school's credit record.
struct SchoolCredits {
    bool known = false; // a credits reply has been read
    bool fetching = false; // an "aicredits" request is on its way
    bool banned = false; // the school has turned AI off
    std::int64_t included = 0; // the school's included credits
    std::int64_t purchased = 0; // purchased and referral credits
    std::int64_t gifted = 0; // gifted credits
    std::int64_t personal = 0; // the teacher's own
    std::vector<std::string> allowedTiers; // the tiers teachers may use, in the server's order
    std::map<std::string, std::int64_t> costs; // credits a comment costs, per tier
    std::string error; // the last failure's message; empty after a good reply
};

/// The number of comments a text makes: its sentences, five to a comment, at least 1. A sentence
/// ends at '.', '!' or '?' outside brackets followed by white space, '[' or the end ("3.5" doesn't
/// end one); a bracketed tag counts as content.
[[nodiscard]] int CommentCount(std::string_view text);

/// A JSON value's text read as a whole number ("12", "12.7" reads 12, "x" 0), saturating rather
/// than overflowing.
[[nodiscard]] std::int64_t WholeNumberText(const json::Value& value);

/// Replaces the four balances with those of the object `balances` ("included", "purchased",
/// "gifted", "personal"; missing ones read 0); nothing when it isn't an object.
void ReadBalances(const json::Value& balances, SchoolCredits& credits);

/// Reads a good "aicredits" reply's data into the record: known, banned ("ai_banned" reads "true"),
/// the balances, the allowed tiers and the costs; the error is cleared. `fetching` is left alone.
void ReadCreditsReply(const json::Value& data, SchoolCredits& credits);

/// "N credit", with "s" unless N is 1.
[[nodiscard]] std::string CreditsText(std::int64_t count);

} // namespace qm::ai
