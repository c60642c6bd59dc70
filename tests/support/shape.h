#pragma once
// A string wholly of a regular expression's shape (a date, a file name), for EXPECT_THAT.
// gmock's MatchesRegex matches the string as a C string, which would end at a NUL byte and let
// "12:30\0junk" pass for a time; a string holding a NUL never matches here.

#include <gmock/gmock.h>

#include <string>

namespace qm::test {

inline auto MatchesShape(const std::string& pattern)
{
    return ::testing::AllOf(::testing::Not(::testing::HasSubstr(std::string(1, '\0'))), ::testing::MatchesRegex(pattern));
}

}
