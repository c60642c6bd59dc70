#pragma once
// A small, lenient XML reader for the XML parts of Word documents: a whole document held in
// memory becomes a tree of elements (names without namespace prefixes, attributes, text and
// child elements). It skips comments, processing instructions and declarations, keeps CDATA
// as text, decodes the five named entities and numeric character references. It doesn't
// validate, doesn't resolve namespaces and doesn't check that a closing tag names the
// element it closes.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::xml {

// Deepest element nesting a document may have. Deeper documents are refused, so that
// nothing that walks a tree recursively (destruction, copying) can run out of stack.
inline constexpr size_t kMaxDepth = 512;

// One element. The tree owns its children by value.
struct Node {
    std::string name;                                             // without namespace prefix; "#document" for the root
    std::vector<std::pair<std::string, std::string>> attributes;  // document order; names without prefix, values decoded
    std::string text;                                             // all character data directly inside, in document order
    std::vector<Node> children;                                   // child elements in document order

    /// The first descendant (not this node) named exactly `name`, depth-first in document
    /// order (each child before its own descendants, and those before the next child), or null.
    [[nodiscard]] const Node* Find(std::string_view name) const;
    [[nodiscard]] Node* Find(std::string_view name);
};

/// Reads `text` into `root`, which is cleared first and named "#document"; its children are
/// the top-level elements. Returns true when the whole text was read and every element was
/// closed. On failure `root` keeps what was built before it, and `error` (when given) gets a
/// lower-case fragment: "the file ends part way through a tag", "a closing tag doesn't
/// match", "a tag isn't closed" or "the elements are nested too deeply".
[[nodiscard]] bool Parse(std::string_view text, Node& root, std::string* error = nullptr);

/// The part after the first ":" when there is one, else the name unchanged ("w:p" gives "p").
[[nodiscard]] std::string_view LocalName(std::string_view qualifiedName);

/// `text` with its entity references replaced: the five named entities and numeric
/// character references (code points that Unicode doesn't allow become U+FFFD). Unknown
/// names are kept as they are.
[[nodiscard]] std::string DecodeEntities(std::string_view text);

}
