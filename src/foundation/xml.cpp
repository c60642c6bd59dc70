#include "foundation/xml.h"

#include "foundation/hex.h"
#include "foundation/text.h"

#include <cstdint>

// Parse walks the text once from the start with a stack of open elements that begins with
// the root. New elements are only ever appended to the innermost open element, so every open
// element is the last child of its parent and growing a list of children never moves an
// element that is still open: the stack can hold plain pointers.

namespace qm::xml {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

void AppendCodePoint(std::string& out, uint64_t codePoint)
{
    // Surrogates and anything past the last code point have no UTF-8 form; writing their
    // bytes anyway would put invalid UTF-8 into the tree.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = 0xFFFD;
    AppendUtf8(out, (uint32_t)codePoint);
}

int DigitValue(char c, bool hex)
{
    if (hex)
        return HexDigitValue(c);
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

// `name` is the text between "&" and ";" (at most 11 characters). Returns false when it
// names nothing this reader knows.
bool AppendEntity(std::string& out, std::string_view name)
{
    if (name == "amp")
        out += '&';
    else if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "quot")
        out += '"';
    else if (name == "apos")
        out += '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        // At most ten digits follow, so 64 bits can't overflow; anything too large for a
        // code point becomes U+FFFD rather than wrapping round to some other character.
        uint64_t value = 0;
        for (size_t i = hex ? 2 : 1; i < name.size(); ++i) {
            int digit = DigitValue(name[i], hex);
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 10) + (uint64_t)digit;
        }
        AppendCodePoint(out, value);
    } else
        return false;
    return true;
}

void AppendDecoded(std::string& out, std::string_view text)
{
    // A name ends at most 12 characters after its "&"; looking no further keeps a text
    // full of "&" and no ";" linear.
    constexpr size_t kLongestReference = 12;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(text.substr(pos));
            return;
        }
        out.append(text.substr(pos, amp - pos));
        size_t semicolon = text.substr(amp + 1, kLongestReference).find(';');
        if (semicolon == std::string_view::npos) {
            out += '&';
            pos = amp + 1;
            continue;
        }
        std::string_view reference = text.substr(amp, semicolon + 2);
        if (!AppendEntity(out, reference.substr(1, semicolon)))
            out.append(reference);
        pos = amp + reference.size();
    }
}

// The position of the ">" that ends the tag whose "<" is just before `from`: the first one
// not inside a pair of quotes.
size_t FindTagEnd(std::string_view text, size_t from)
{
    char quote = 0;
    for (size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (IsQuote(c))
            quote = c;
        else if (c == '>')
            return i;
    }
    return std::string_view::npos;
}

// Reads the attributes of a start tag from `content` (what follows the tag's name). A
// malformed attribute silently ends the reading; the element stays.
void ReadAttributes(std::string_view content, std::vector<std::pair<std::string, std::string>>& attributes)
{
    size_t pos = 0;
    for (;;) {
        while (pos < content.size() && IsSpace(content[pos]))
            ++pos;
        if (pos >= content.size())
            return;
        size_t equals = content.find('=', pos);
        if (equals == std::string_view::npos)
            return;
        std::string_view name = content.substr(pos, equals - pos);
        while (!name.empty() && IsSpace(name.back()))
            name.remove_suffix(1);
        size_t open = equals + 1;
        while (open < content.size() && IsSpace(content[open]))
            ++open;
        if (open >= content.size() || !IsQuote(content[open]))
            return;
        size_t close = content.find(content[open], open + 1);
        if (close == std::string_view::npos)
            return;
        std::string value;
        AppendDecoded(value, content.substr(open + 1, close - open - 1));
        attributes.emplace_back(std::string(LocalName(name)), std::move(value));
        pos = close + 1;
    }
}

bool Fail(std::string* error, const char* message)
{
    if (error)
        *error = message;
    return false;
}

template<typename NodeType>
NodeType* FindIn(NodeType& start, std::string_view name)
{
    // An explicit stack instead of recursion: the walk costs no call stack however deep
    // the tree is.
    std::vector<std::pair<NodeType*, size_t>> stack;
    stack.emplace_back(&start, 0);
    while (!stack.empty()) {
        auto& [node, index] = stack.back();
        if (index == node->children.size()) {
            stack.pop_back();
            continue;
        }
        NodeType& child = node->children[index++];
        if (child.name == name)
            return &child;
        if (!child.children.empty())
            stack.emplace_back(&child, 0);
    }
    return nullptr;
}

}

const Node* Node::Find(std::string_view wanted) const
{
    return FindIn(*this, wanted);
}

Node* Node::Find(std::string_view wanted)
{
    return FindIn(*this, wanted);
}

std::string_view LocalName(std::string_view qualifiedName)
{
    size_t colon = qualifiedName.find(':');
    return colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

std::string DecodeEntities(std::string_view text)
{
    std::string out;
    if (text.find('&') == std::string_view::npos) {
        out = text;
        return out;
    }
    out.reserve(text.size());
    AppendDecoded(out, text);
    return out;
}

bool Parse(std::string_view text, Node& root, std::string* error)
{
    root = Node {};
    root.name = "#document";
    std::vector<Node*> open { &root };
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != '<') {
            size_t next = text.find('<', pos);
            if (next == std::string_view::npos)
                next = text.size();
            // Character data outside every element is dropped.
            if (open.size() > 1)
                AppendDecoded(open.back()->text, text.substr(pos, next - pos));
            pos = next;
            continue;
        }
        std::string_view rest = text.substr(pos);
        if (rest.starts_with("<!--")) {
            size_t end = text.find("-->", pos + 4);
            pos = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            size_t start = pos + 9;
            size_t end = text.find("]]>", start);
            size_t stop = end == std::string_view::npos ? text.size() : end;
            open.back()->text.append(text.substr(start, stop - start));
            pos = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        if (rest.starts_with("<?") || rest.starts_with("<!")) {
            size_t end = text.find('>', pos + 2);
            pos = end == std::string_view::npos ? text.size() : end + 1;
            continue;
        }

        size_t end = FindTagEnd(text, pos + 1);
        if (end == std::string_view::npos)
            return Fail(error, "the file ends part way through a tag");
        std::string_view content = text.substr(pos + 1, end - pos - 1);
        pos = end + 1;

        // A closing tag closes the innermost open element, whatever name it carries.
        if (content.starts_with('/')) {
            if (open.size() == 1)
                return Fail(error, "a closing tag doesn't match");
            open.pop_back();
            continue;
        }

        bool empty = content.ends_with('/');
        if (empty)
            content.remove_suffix(1);
        // The new element's depth is the number of open elements (the root counts as the
        // first); refusing past the limit keeps every tree shallow enough to walk safely.
        if (open.size() > kMaxDepth)
            return Fail(error, "the elements are nested too deeply");
        size_t nameEnd = 0;
        while (nameEnd < content.size() && !IsSpace(content[nameEnd]))
            ++nameEnd;
        Node& node = open.back()->children.emplace_back();
        node.name = LocalName(content.substr(0, nameEnd));
        ReadAttributes(content.substr(nameEnd), node.attributes);
        if (!empty)
            open.push_back(&node);
    }
    if (open.size() != 1)
        return Fail(error, "a tag isn't closed");
    return true;
}

}
