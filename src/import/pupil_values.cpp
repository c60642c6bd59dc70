#include "import/pupil_values.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace qm::import {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The decimal number at the start of `text`, stopping at the first non-digit; 0 for none.
// Long digit runs stop growing well before they could overflow.
int LeadingNumber(std::string_view text)
{
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        if (value < 100000)
            value = value * 10 + (c - '0');
    }
    return value;
}

int MonthNumber(std::string_view piece)
{
    static const char* const names[] = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct",
        "nov", "dec" };
    if (piece.size() >= 3) {
        std::string start;
        for (size_t i = 0; i < 3; ++i)
            start += char(std::tolower((unsigned char)piece[i]));
        for (int month = 0; month < 12; ++month) {
            if (start == names[month])
                return month + 1;
        }
    }
    return LeadingNumber(piece);
}

bool AllDigits(std::string_view text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return !text.empty();
}

}

std::string ParseDate(std::string_view text)
{
    text = Trim(text);
    if (text.empty())
        return std::string();
    int year = 0;
    int month = 0;
    int day = 0;
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        year = LeadingNumber(text.substr(0, 4));
        month = LeadingNumber(text.substr(5, 2));
        day = LeadingNumber(text.substr(8, 2));
    } else {
        char separator = ' ';
        for (char candidate : { '-', '/', '.' }) {
            if (text.find(candidate) != std::string_view::npos)
                separator = candidate;
        }
        std::vector<std::string_view> pieces;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(separator, start);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view piece = Trim(text.substr(start, end - start));
            if (!piece.empty())
                pieces.push_back(piece);
            start = end + 1;
        }
        if (pieces.size() < 3)
            return std::string();
        day = LeadingNumber(pieces[0]);
        month = MonthNumber(pieces[1]);
        std::string_view third = pieces[2];
        year = LeadingNumber(third.substr(0, 4));
        if (third.size() <= 2 && AllDigits(third))
            year += year <= 60 ? 2000 : 1900;
    }
    if (year < 1900 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::string();
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
    return out;
}

}
