#include "script/number_text.h"

#include <charconv> // to_chars
#include <cmath>

namespace qm::script {

std::string NumberText(double value)
{
    // to_chars with a format and a precision writes what printf does under the C locale:
    // fixed with no decimals is "%.0f", general with 17 digits is "%.17g".
    char buffer[512];
    std::to_chars_result written;
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    else
        written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, written.ptr);
}

}
