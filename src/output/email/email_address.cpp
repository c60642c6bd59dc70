#include "output/email/email_address.h"

namespace qm {

namespace {

bool IsTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}

std::string Trim(std::string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsTrimmed(text[start]))
        ++start;
    while (end > start && IsTrimmed(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

}

namespace qm::smtp {

std::string AddressOf(std::string_view text)
{
    size_t open = text.find('<');
    size_t close = text.rfind('>');
    if (open != std::string_view::npos && close != std::string_view::npos && open < close)
        return Trim(text.substr(open + 1, close - open - 1));
    return Trim(text);
}

std::vector<std::string> SplitAddresses(std::string_view text)
{
    std::vector<std::string> addresses;
    std::string piece;
    auto take = [&] {
        std::string trimmed = Trim(piece);
        if (!trimmed.empty())
            addresses.push_back(std::move(trimmed));
        piece.clear();
    };
    for (char c : text) {
        if (c == ',' || c == ';' || c == '\r' || c == '\n')
            take();
        else
            piece += c;
    }
    take();
    return addresses;
}

namespace {

// Bytes an address may not hold. Control characters and DEL would let a stored address end a
// command or header line and add lines of its own; bytes from 0x80 up need an extension of the
// protocol that the program doesn't ask for.
bool IsForbiddenInAddress(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F)
        return true;
    return c == '<' || c == '>' || c == ',' || c == ';' || c == '"';
}

}

bool IsValidAddress(std::string_view text)
{
    std::string address = AddressOf(text);
    if (address.empty())
        return false;
    for (char c : address) {
        if (IsForbiddenInAddress(static_cast<unsigned char>(c)))
            return false;
    }
    size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos)
        return false;
    size_t dot = address.find('.', at + 2);
    return dot != std::string::npos && dot + 1 < address.size();
}

}
