// Teachers' passwords and user names: the rules a password must pass, in their order; the user
// name made from a full name; the generators checked over many passwords for what must always
// hold, and for drawing every word and character evenly; the uniform draw's rejection of the
// biased top of the 32-bit range.

#include "admin/passwords.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace qm;

namespace {

TEST(Passwords, TheRulesApplyInTheirOrder)
{
    struct Case {
        const char* user;
        const char* password;
        const char* problem;
    };
    const Case cases[] = {
        { "jsmith", "JSmith", "The username and password must be different." },
        { "", "", "The username and password must be different." },
        // The same letters in another case are refused before the length rule.
        { "abc", "ABC", "The username and password must be different." },
        { "jsmith", "Squolls123", "That password isn't allowed." },
        { "jsmith", "myZEPHYR99", "That password isn't allowed." },
        { "jsmith", "aQuOlL", "That password isn't allowed." },
        { "jsmith", "abc1234", "The password must be at least 8 characters long." },
        { "jsmith", "", "The password must be at least 8 characters long." },
        { "jsmith", "12345678", "The password should contain at least one letter." },
        { "jsmith", "!!!!????", "The password should contain at least one letter." },
        { "jsmith", "abcdefgh", "The password should contain at least one number." },
        { "jsmith", "abcdefg1", "" },
        { "jsmith", "PurpleOtter47", "" },
        { "jsmith", "jsmith12", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordProblem(c.user, c.password), c.problem) << c.user << " / " << c.password;
}

TEST(Passwords, UserNamesAreMadeFromFullNames)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Mrs J. Smith", "jsmith" },
        { "  Mr P Brown\t", "pbrown" },
        { "Miss Ng", "ng123" },
        { "Ms Li", "li123" },
        { "Dr Who", "who12" },
        { "Drew Barker", "drewbarker" },   // "dr" followed by a letter is no title
        { "Mrsmith", "mrsmith" },          // nor is "mrs" or "mr" followed by a letter
        { "Mr.Jones", "jones" },
        { "Auntie Mo", "mo123" },
        { "Uncle Bob", "bob12" },
        { "MRS", "" },                     // a title alone leaves nothing
        { "Mr", "" },
        { "", "" },
        { "A", "a1234" },
        { "Jo O'Neil-Ray 2", "jooneilray2" },
        { "Ann", "ann12" },
        { "Mrs  Ab", "ab123" },
        { "Mrs Abcd", "abcd1" },
    };
    for (const auto& [full, user] : cases)
        EXPECT_EQ(UserNameFromFullName(full), user) << full;
}

TEST(Passwords, TheUniformDrawThrowsAwayTheBiasedTopOfTheRange)
{
    // With a bound of 55, 2^32 - (2^32 mod 55) and above are drawn again.
    const std::uint64_t limit = (std::uint64_t(1) << 32) - (std::uint64_t(1) << 32) % 55;
    std::vector<std::uint32_t> values = { 0xFFFFFFFFu, std::uint32_t(limit), std::uint32_t(limit - 1) };
    size_t at = 0;
    auto next = [&](std::uint32_t& v) {
        if (at == values.size())
            return false;
        v = values[at++];
        return true;
    };
    std::uint32_t got = 99;
    ASSERT_TRUE(UniformBelow(55, next, got));
    EXPECT_EQ(at, 3u);
    EXPECT_EQ(got, std::uint32_t((limit - 1) % 55));
    // A source that gives out makes no value, and no password.
    EXPECT_FALSE(UniformBelow(55, next, got));
    EXPECT_EQ(MakePassword(false, next), "");
    EXPECT_EQ(MakePassword(true, next), "");
}

// The bound on a count of `n` draws each with chance `p`: eight standard deviations, which
// an even generator passes far more often than all but once in a billion runs.
bool WithinBounds(double count, double n, double p)
{
    const double mean = n * p;
    return std::fabs(count - mean) <= 8 * std::sqrt(n * p * (1 - p));
}

TEST(Passwords, HardPasswordsAreFourteenOfTheClearCharactersWithALetterAndADigit)
{
    constexpr int kRuns = 10000;
    std::map<char, int> seen;
    for (int i = 0; i < kRuns; ++i) {
        const std::string password = MakePassword(false);
        ASSERT_EQ(password.size(), 14u) << password;
        bool letter = false, digit = false;
        for (char ch : password) {
            ASSERT_NE(kHardPasswordCharacters.find(ch), std::string_view::npos) << password;
            ASSERT_EQ(std::string_view("iloIO01").find(ch), std::string_view::npos) << password;
            letter = letter || std::isalpha((unsigned char)ch);
            digit = digit || std::isdigit((unsigned char)ch);
            ++seen[ch];
        }
        ASSERT_TRUE(letter && digit) << password;
        EXPECT_EQ(PasswordProblem("jsmith", password), "") << password;
    }
    // Passwords without a digit are drawn again, so digits come a little more often than
    // 8 in 55: the expected share of digits among the 14 characters of a kept password.
    const double pd = 8.0 / 55, n = 14;
    const double none = std::pow(1 - pd, n), all = std::pow(pd, n);
    const double digitShare = (n * pd - n * all) / (1 - none - all) / n;
    const double total = kRuns * n;
    ASSERT_EQ(seen.size(), kHardPasswordCharacters.size());
    for (auto [ch, count] : seen) {
        const double p = std::isdigit((unsigned char)ch) ? digitShare / 8 : (1 - digitShare) / 47;
        EXPECT_TRUE(WithinBounds(count, total, p)) << ch << " came " << count << " times in " << total;
    }
}

TEST(Passwords, EasyPasswordsAreAnAdjectiveANounAndATwoDigitNumber)
{
    constexpr int kRuns = 10000;
    std::map<std::string, int> adjectives, nouns;
    std::map<int, int> numbers;
    for (int i = 0; i < kRuns; ++i) {
        const std::string password = MakePassword(true);
        ASSERT_GE(password.size(), 11u) << password;
        ASSERT_LE(password.size(), 16u) << password;
        std::string adjective, noun;
        for (const char* word : kPasswordAdjectives) {
            if (password.rfind(word, 0) == 0)
                adjective = word;
        }
        ASSERT_FALSE(adjective.empty()) << password;
        const std::string rest = password.substr(adjective.size());
        for (const char* word : kPasswordNouns) {
            if (rest.rfind(word, 0) == 0)
                noun = word;
        }
        ASSERT_FALSE(noun.empty()) << password;
        const std::string digits = rest.substr(noun.size());
        ASSERT_EQ(digits.size(), 2u) << password;
        ASSERT_TRUE(std::isdigit((unsigned char)digits[0]) && std::isdigit((unsigned char)digits[1])) << password;
        ASSERT_NE(digits[0], '0') << password;
        ++adjectives[adjective];
        ++nouns[noun];
        ++numbers[std::stoi(digits)];
    }
    ASSERT_EQ(adjectives.size(), 48u);
    ASSERT_EQ(nouns.size(), 48u);
    ASSERT_EQ(numbers.size(), 90u);
    for (const auto& [word, count] : adjectives)
        EXPECT_TRUE(WithinBounds(count, kRuns, 1.0 / 48)) << word << " " << count;
    for (const auto& [word, count] : nouns)
        EXPECT_TRUE(WithinBounds(count, kRuns, 1.0 / 48)) << word << " " << count;
    for (const auto& [number, count] : numbers)
        EXPECT_TRUE(WithinBounds(count, kRuns, 1.0 / 90)) << number << " " << count;
}

}
