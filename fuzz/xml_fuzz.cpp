// Reads any bytes as an XML document. Beyond not crashing, a failure must say why, the
// tree must respect the nesting limit, and searching it must end.
#include "foundation/xml.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qm::xml::Node root;
    std::string error;
    if (!qm::xml::Parse(text, root, &error) && error.empty())
        std::abort();

    // Every element's depth, walked on an explicit stack (the root is at depth 0).
    std::vector<std::pair<const qm::xml::Node*, size_t>> stack { { &root, 0 } };
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > qm::xml::kMaxDepth)
            std::abort();
        for (const auto& child : node->children)
            stack.emplace_back(&child, depth + 1);
    }

    (void)root.Find("p");
    (void)root.Find("");
    (void)qm::xml::DecodeEntities(text);
    return 0;
}
