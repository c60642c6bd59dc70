// The school's AI credits: the comment count and the credit record's replies.

#include "ai/school_credits.h"

#include <climits>

namespace qm::ai {

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

// One pass with two pieces of state: depth is how many brackets are open, content is whether
// anything but white space has come since the last counted end. An end mark with no content before
// it adds nothing, so "Hi. ." is one sentence.
int CommentCount(std::string_view text)
{
    int sentences = 0;
    int depth = 0;
    bool content = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[') {
            ++depth;
            continue;
        }
        // A stray ']' leaves depth at 0, since a negative depth would stop later end marks from
        // counting.
        if (c == ']') {
            if (depth > 0)
                --depth;
            content = true;
            continue;
        }
        if (depth == 0 && (c == '.' || c == '!' || c == '?')) {
            const bool last = i + 1 == text.size();
            // In "Wait..." the first two dots fail this test and pass as content; only the third
            // ends the sentence.
            if (last || IsWhite(text[i + 1]) || text[i + 1] == '[') {
                if (content)
                    ++sentences;
                content = false;
                continue;
            }
        }
        if (!IsWhite(c))
            content = true;
    }
    // Text after the last end mark, or after a '[' that is never closed, still counts as one
    // sentence.
    if (content)
        ++sentences;
    // Rounds up: 5 sentences give 9 / 5 = 1, 6 give 10 / 5 = 2.
    const int comments = (sentences + 4) / 5;
    return comments < 1 ? 1 : comments;
}

std::int64_t WholeNumberText(const json::Value& value)
{
    const std::string text = value.Text();
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::int64_t number = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tested before multiplying, because signed overflow is undefined.
        if (number > (INT64_MAX - digit) / 10) {
            number = INT64_MAX;
            break;
        }
        number = number * 10 + digit;
    }
    // The lowest result is -INT64_MAX, so the negation can't overflow.
    return negative ? -number : number;
}

void ReadBalances(const json::Value& balances, SchoolCredits& credits)
{
    if (balances.kind != json::KindObject)
        return;
    credits.included = WholeNumberText(balances.Get("included"));
    credits.purchased = WholeNumberText(balances.Get("purchased"));
    credits.gifted = WholeNumberText(balances.Get("gifted"));
    credits.personal = WholeNumberText(balances.Get("personal"));
}

void ReadCreditsReply(const json::Value& data, SchoolCredits& credits)
{
    credits.known = true;
    credits.banned = data.Get("ai_banned").Text() == "true";
    const json::Value& balances = data.Get("balances");
    // ReadBalances would leave the old balances standing, so a reply without them sets zeros here.
    if (balances.kind == json::KindObject)
        ReadBalances(balances, credits);
    else
        credits.included = credits.purchased = credits.gifted = credits.personal = 0;
    credits.allowedTiers.clear();
    for (const json::Value& tier : data.Get("allowed_tiers").items)
        credits.allowedTiers.push_back(tier.Text());
    credits.costs.clear();
    const json::Value& costs = data.Get("costs");
    if (costs.kind == json::KindObject) {
        for (size_t i = 0; i < costs.keys.size(); ++i)
            credits.costs[costs.keys[i]] = WholeNumberText(costs.values[i]);
    }
    credits.error.clear();
}

std::string CreditsText(std::int64_t count) { return std::to_string(count) + " credit" + (count == 1 ? "" : "s"); }

} // namespace qm::ai
