/*
 * Turns a page-range text into the list of page indices to print. The text is stripped of spaces
 * and lower-cased, whole-text shorthands become a full range, and the comma-separated fields are
 * then read from left to right, each adding pages or setting the odd and even filter for later
 * ranges. Order and duplicates stay as written.
 */
#include "page/page_ranges.h"

#include "page/composer_helpers.h"

#include <algorithm>
#include <string>

namespace qm::page {

std::vector<std::int32_t> ParsePageRanges(std::string_view text, std::int32_t lastPage)
{
    std::string ranges;
    for (char c : text) {
        if (c == ' ')
            continue;
        ranges += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // The range loop cuts the high end to lastPage: with lastPage 4 an empty text gives 0 to 4. A
    // lone "odd" needs the added range, since a filter adds no pages itself.
    if (ranges.empty() || ranges == "all")
        ranges = "0-1000000";
    else if (ranges == "odd")
        ranges = "odd,0-1000000";
    else if (ranges == "even")
        ranges = "even,0-1000000";

    bool evenAllowed = true;
    bool oddAllowed = true;
    std::vector<std::int32_t> pages;
    auto addFiltered = [&](std::int64_t n) {
        if (n % 2 == 0 ? evenAllowed : oddAllowed)
            pages.push_back(static_cast<std::int32_t>(n));
    };
    std::string_view rest = ranges;
    while (true) {
        size_t comma = rest.find(',');
        std::string_view field = rest.substr(0, comma);
        if (field.empty()) {
            // nothing between two commas
        } else if (field == "-" || field == "blank" || field == "spare") {
            // Tested before the search for a dash, which would take a lone "-" for a range.
            pages.push_back(-1);
        } else if (field == "odd") {
            evenAllowed = false;
            oddAllowed = true;
        } else if (field == "even") {
            evenAllowed = true;
            oddAllowed = false;
        } else if (field == "all") {
            evenAllowed = oddAllowed = true;
        } else if (size_t dash = field.find('-'); dash != std::string_view::npos) {
            std::int64_t a = ReadInt(field.substr(0, dash));
            std::int64_t b = ReadInt(field.substr(dash + 1));
            // A second minus sign ("5--3") would reach below the first page; -1 means a blank
            // page to the caller, so a range never goes below index 0.
            if (a < b) {
                for (std::int64_t n = std::max<std::int64_t>(a, 0); n <= std::min<std::int64_t>(b, lastPage); ++n)
                    addFiltered(n);
            } else {
                // Equal ends come here and give one page. The start is cut first, so with lastPage
                // 4 "9-3" gives 4, 3.
                for (std::int64_t n = std::min<std::int64_t>(a, lastPage); n >= std::max<std::int64_t>(b, 0); --n)
                    addFiltered(n);
            }
        } else if (field[0] >= '0' && field[0] <= '9') {
            // The odd and even filters apply to ranges only: a page asked for by number is given.
            std::int64_t n = ReadInt(field);
            if (n <= lastPage)
                pages.push_back(static_cast<std::int32_t>(n));
        }
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return pages;
}

}
