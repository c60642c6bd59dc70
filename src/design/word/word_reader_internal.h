#pragma once
// Helpers shared by the Word reader's source files: looking up children and attributes of the
// XML tree the way WordprocessingML is read (names without prefixes, compared exactly).

#include "foundation/xml.h"

#include <string>
#include <string_view>

namespace qm::wordlayout::detail {

/// The attribute's value, or an empty text when the element has none of that name.
inline std::string_view Attribute(const qm::xml::Node& node, std::string_view name)
{
    for (const auto& [key, value] : node.attributes)
        if (key == name)
            return value;
    return {};
}

inline bool HasAttribute(const qm::xml::Node& node, std::string_view name)
{
    for (const auto& attribute : node.attributes)
        if (attribute.first == name)
            return true;
    return false;
}

/// The first child element of that name, or null.
inline const qm::xml::Node* FirstChild(const qm::xml::Node& node, std::string_view name)
{
    for (const auto& child : node.children)
        if (child.name == name)
            return &child;
    return nullptr;
}

/// A child of that name, or else the first found depth-first inside the children (each child
/// searched before the next), or null.
inline const qm::xml::Node* ChildOrDescendant(const qm::xml::Node& node, std::string_view name)
{
    if (const qm::xml::Node* child = FirstChild(node, name))
        return child;
    return node.Find(name);
}

/// A "val" that switches a property off.
inline bool IsOffValue(std::string_view value)
{
    return value == "0" || value == "false";
}

/// The deepest nesting of elements below `root` (its children are depth 1).
size_t ElementDepth(const qm::xml::Node& root);

}
