// The school's AI credits: the comment count requests are charged by, and the credit record
// read from the AI service's replies.
#include "ai/school_credits.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::ai {
namespace {

TEST(SchoolCredits, CommentCount)
{
    struct Case {
        const char* text;
        int comments;
    } cases[] = {
        { "", 1 }, { "   \n ", 1 }, { "One. Two. Three. Four. Five.", 1 }, { "One. Two. Three. Four. Five. Six.", 2 },
        { "One. Two. Three. Four. Five. Six", 2 }, // the last without a mark counts too
        { "It scored 3.5 on the test. Two. Three. Four. Five.", 1 }, // "3.5" ends no sentence
        { "Wow! Two! Three? Four. Five! Six!", 2 }, // an exclamation mark at the end once
        { "A.B.C.D.E.F.", 1 }, // marks inside a word end nothing
        { "[name]. [name]. [name]. [name]. [name]. [name].", 2 }, // a tag alone is content
        { "[He/She. She/He.] reads. Two. Three. Four. Five.", 1 }, // marks inside brackets end none
        { "One.[name] two. Three. Four. Five. Six.", 2 }, // '[' after the mark ends the sentence
        { "... . ! ?", 1 }, // marks with nothing before them
        { "]]] One. Two.", 1 }, // stray closing brackets
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommentCount(c.text), c.comments) << c.text;

    std::string many;
    for (int i = 0; i < 51; ++i)
        many += "A sentence. ";
    EXPECT_EQ(CommentCount(many), 11);
}

TEST(SchoolCredits, ReadingTheCreditsReply)
{
    json::Value data;
    ASSERT_TRUE(json::Parse(R"({"status":"ok","ai_banned":false,
        "balances":{"included":"120","purchased":7,"gifted":2.9},
        "allowed_tiers":["standard",null,true,12,["a"],{"b":1}],
        "costs":{"standard":1,"advanced":"3","odd":"x","huge":"99999999999999999999999"}})",
        data));
    SchoolCredits credits;
    credits.error = "The last one failed.";
    credits.fetching = true;
    ReadCreditsReply(data, credits);
    EXPECT_TRUE(credits.known);
    EXPECT_FALSE(credits.banned);
    EXPECT_TRUE(credits.fetching); // the caller's
    EXPECT_EQ(credits.included, 120);
    EXPECT_EQ(credits.purchased, 7);
    EXPECT_EQ(credits.gifted, 2);
    EXPECT_EQ(credits.personal, 0); // missing reads 0
    EXPECT_EQ(
        credits.allowedTiers, (std::vector<std::string> { "standard", "", "true", "12", "[\"a\"]", "{\"b\":1}" }));
    EXPECT_EQ(credits.costs.at("standard"), 1);
    EXPECT_EQ(credits.costs.at("advanced"), 3);
    EXPECT_EQ(credits.costs.at("odd"), 0);
    EXPECT_EQ(credits.costs.at("huge"), INT64_MAX); // saturates instead of overflowing
    EXPECT_TRUE(credits.error.empty());

    // A banned school, and a reply without the lists: the old lists and balances go.
    ASSERT_TRUE(json::Parse(R"({"ai_banned":"true"})", data));
    ReadCreditsReply(data, credits);
    EXPECT_TRUE(credits.banned);
    EXPECT_EQ(credits.included, 0);
    EXPECT_TRUE(credits.allowedTiers.empty());
    EXPECT_TRUE(credits.costs.empty());
}

TEST(SchoolCredits, BalancesAfterARequestAndTheCreditsText)
{
    SchoolCredits credits;
    credits.included = 9;
    json::Value balances;
    ASSERT_TRUE(json::Parse(R"([1,2])", balances));
    ReadBalances(balances, credits); // not an object: nothing changes
    EXPECT_EQ(credits.included, 9);
    ASSERT_TRUE(json::Parse(R"({"included":4,"personal":"1"})", balances));
    ReadBalances(balances, credits);
    EXPECT_EQ(credits.included, 4);
    EXPECT_EQ(credits.personal, 1);

    EXPECT_EQ(CreditsText(1), "1 credit");
    EXPECT_EQ(CreditsText(0), "0 credits");
    EXPECT_EQ(CreditsText(4), "4 credits");
}

}
}
