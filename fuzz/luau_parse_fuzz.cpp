// The Luau parser over any bytes: it ends, reads nothing past its buffer, and gives a tree the
// visitor can walk whatever the errors.

#include "script/luau/parser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

struct Walk : qm::luau::AstVisitor {
    size_t nodes = 0;
    bool visit(qm::luau::AstNode* node) override
    {
        // Every place lies in order.
        if (node->location.end < node->location.begin)
            __builtin_trap();
        ++nodes;
        return true;
    }
};

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    qm::luau::Allocator allocator;
    qm::luau::NameTable names(allocator);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qm::luau::ParseResult result = qm::luau::Parser::parse(text, names, allocator);
    if (!result.root)
        __builtin_trap();
    Walk walk;
    result.root->Visit(&walk);
    return 0;
}
