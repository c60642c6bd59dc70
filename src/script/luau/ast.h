/*
 * Gives a parsed Luau script its shape in memory. New places each node in the Allocator's blocks,
 * and each concrete node class hands its own Kind to the AstNode base, which makes the stored kind
 * enough to get from a base pointer back to the real class through As. Nodes point at their
 * children with raw pointers and AstArrays that own nothing, so the Allocator must outlive every
 * use of the tree. Uses of a local share one AstLocal with its declaration, and names compare by
 * pointer. Readers either test kinds themselves or derive from AstVisitor and call Visit on a
 * node.
 */
#pragma once
// The syntax tree of a Luau script: places in the text, the one arena every node lives in,
// interned names, the locals a script declares, the node kinds and the visitor that walks them.
// Pure logic: no ImGui, no qm::App, no Lua state.
//
// Every node is made in one Allocator and freed with it in one piece: nodes have no
// destructors to run, and lists of children are arrays in the same arena (AstArray).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace qm::luau {

// [SECTION] Places

/// A place in the text: line and byte column, both counted from 0.
struct Position {
    // Columns count bytes, not characters: after a two-byte UTF-8 letter at column 4 the next
    // character is at column 6. Add 1 to both numbers when showing them beside an editor that
    // counts from 1.
    unsigned line = 0;
    unsigned column = 0;

    friend bool operator==(const Position&, const Position&) = default;
    friend bool operator<(const Position& a, const Position& b)
    {
        return a.line < b.line || (a.line == b.line && a.column < b.column);
    }
};

/// A stretch of the text: its first position and the position just past it.
struct Location {
    // Since the end is just past the text, a one-character token at column 4 runs from 4 to 5, and
    // a stretch whose begin equals its end is empty.
    Position begin;
    Position end;

    Location() = default;
    Location(Position b, Position e)
        : begin(b)
        , end(e)
    {
    }
    // Spans from the start of b to the end of e, as needed for a node made of parts: for a + b,
    // with a at columns 0 to 1 and b at 4 to 5, the result is 0 to 5. Nothing is sorted, so the
    // earlier part has to be given first.
    Location(const Location& b, const Location& e)
        : begin(b.begin)
        , end(e.end)
    {
    }
    friend bool operator==(const Location&, const Location&) = default;
};

// [SECTION] The arena

/// Memory for one tree, given out in blocks and freed in one piece when the allocator goes.
class Allocator {
public:
    Allocator() = default;
    // Two allocators holding the same block list would both free it. Deleting the copies also
    // leaves the class without move operations, so an Allocator stays where it was made and is
    // passed by reference.
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;
    ~Allocator();

    void* Allocate(size_t size);

    // Builds a T in arena memory and returns it without any handle to destroy it. Its destructor
    // is never called, so a T with a std::string or std::vector member would leak that member's
    // heap memory; keep text as string_view or AstName and lists as AstArray.
    template <typename T, typename... Args>
    T* New(Args&&... args)
    {
        // Allocate is told a size but no alignment, so a type that needs stricter alignment than
        // any ordinary scalar is turned away at compile time.
        static_assert(alignof(T) <= alignof(std::max_align_t));
        // The cast does the work of std::forward: lvalue arguments stay lvalues and temporaries
        // can be moved from.
        return new (Allocate(sizeof(T))) T(static_cast<Args&&>(args)...);
    }

    /// A copy of `text` in the arena, with a terminating zero not counted in its size.
    std::string_view Copy(std::string_view text);

private:
    struct Block {
        Block* next;
    };
    // All three start empty, so making an Allocator costs no memory until something is asked of
    // it.
    Block* m_blocks = nullptr;
    char* m_at = nullptr;
    size_t m_left = 0;
};

/// An array of the arena: a pointer and a count, never owning.
template <typename T>
struct AstArray {
    // Copying an AstArray copies the pointer and the count only, so both copies see the same
    // elements; that is why constructors below take it by value. Constness is shallow too: a const
    // AstArray still hands out a modifiable T&. Indexing checks no bounds.
    T* data = nullptr;
    size_t size = 0;

    T* begin() const { return data; }
    T* end() const { return data + size; }
    T& operator[](size_t i) const { return data[i]; }
};

/// The array of `items` copied into the arena.
template <typename T>
AstArray<T> CopyArray(Allocator& allocator, const std::vector<T>& items)
{
    // The usual path for a list whose length isn't known in advance: gather the children in a
    // vector, then freeze them here at their final size. The elements are copied, so the vector
    // may be cleared and used again, while pointers in it still lead to the same nodes.
    AstArray<T> array;
    array.size = items.size();
    // An empty list takes no arena memory and keeps a null data pointer. A range loop over it is
    // still fine, since begin and end are equal, but data must not be read without looking at
    // size.
    if (!items.empty()) {
        array.data = static_cast<T*>(allocator.Allocate(sizeof(T) * items.size()));
        for (size_t i = 0; i < items.size(); ++i)
            new (&array.data[i]) T(items[i]);
    }
    return array;
}

// [SECTION] Names and locals

struct AstLocal;
struct AstStatBlock;

/// An interned name: equal names are the same pointer, so they compare by pointer.
struct AstName {
    // Equality by pointer holds only for names interned in the same table. A pointer to equal text
    // from elsewhere compares unequal, and the explicit constructor keeps a plain string from
    // turning into an AstName unnoticed.
    const char* value = nullptr;

    AstName() = default;
    explicit AstName(const char* v)
        : value(v)
    {
    }
    bool operator==(const AstName& other) const { return value == other.value; }
    bool operator!=(const AstName& other) const { return value != other.value; }
    // This one compares the characters, for checks against a literal such as name == "self". The
    // literal needs no interning, but it must not be null. A missing name equals no text, not even
    // the empty string.
    bool operator==(const char* text) const { return value && std::strcmp(value, text) == 0; }
    explicit operator bool() const { return value != nullptr; }
    // A missing name and an empty one both give an empty view here; use the bool conversion to
    // tell them apart.
    std::string_view View() const { return value ? std::string_view(value) : std::string_view(); }
};

/// One declared local: a parameter, a `local` name, a `for` variable or a local function.
struct AstLocal {
    // There is one AstLocal per declaration, and its address is its identity. Two locals may well
    // have the same name, so compare AstLocal pointers, not names, to ask whether two uses mean
    // the same variable.
    AstName name;
    Location location;
    // With local x = 1 do local x = 2 end, the inner x points to the outer one here, and the outer
    // one has null if nothing before it was called x.
    AstLocal* shadow = nullptr; // the local of the same name it hides, if any
    size_t functionDepth = 0;   // how many functions enclose its declaration (0: the chunk)
    // The count begins anew in each function. For a local in a for loop, in a function that itself
    // stands in a while loop of the chunk, functionDepth is 1 and loopDepth is 1: the while
    // belongs to the chunk and is left out.
    size_t loopDepth = 0;       // how many loops of its function enclose its declaration
    // Written with struct because AstType is not declared yet at this point; this also declares it
    // in the namespace, and the definition further down is the same type.
    struct AstType* annotation = nullptr;
};

// [SECTION] Nodes

class AstVisitor;

// The one list the AstKind values are made from, grouped as expressions, statements, types and
// type packs. A new node class needs an entry here, a QM_LUAU_KIND_OF line in the class and a
// visit overload in AstVisitor, whose list is written out separately.
#define QM_LUAU_NODE_KINDS(X)                                                                                          \
    X(AstExprGroup)                                                                                                    \
    X(AstExprConstantNil)                                                                                              \
    X(AstExprConstantBool)                                                                                             \
    X(AstExprConstantNumber)                                                                                           \
    X(AstExprConstantString)                                                                                           \
    X(AstExprLocal)                                                                                                    \
    X(AstExprGlobal)                                                                                                   \
    X(AstExprVarargs)                                                                                                  \
    X(AstExprCall)                                                                                                     \
    X(AstExprIndexName)                                                                                                \
    X(AstExprIndexExpr)                                                                                                \
    X(AstExprFunction)                                                                                                 \
    X(AstExprTable)                                                                                                    \
    X(AstExprUnary)                                                                                                    \
    X(AstExprBinary)                                                                                                   \
    X(AstExprTypeAssertion)                                                                                            \
    X(AstExprIfElse)                                                                                                   \
    X(AstExprInterpString)                                                                                             \
    X(AstExprError)                                                                                                    \
    X(AstStatBlock)                                                                                                    \
    X(AstStatIf)                                                                                                       \
    X(AstStatWhile)                                                                                                    \
    X(AstStatRepeat)                                                                                                   \
    X(AstStatBreak)                                                                                                    \
    X(AstStatContinue)                                                                                                 \
    X(AstStatReturn)                                                                                                   \
    X(AstStatExpr)                                                                                                     \
    X(AstStatLocal)                                                                                                    \
    X(AstStatFor)                                                                                                      \
    X(AstStatForIn)                                                                                                    \
    X(AstStatAssign)                                                                                                   \
    X(AstStatCompoundAssign)                                                                                           \
    X(AstStatFunction)                                                                                                 \
    X(AstStatLocalFunction)                                                                                            \
    X(AstStatTypeAlias)                                                                                                \
    X(AstStatTypeFunction)                                                                                             \
    X(AstStatError)                                                                                                    \
    X(AstTypeReference)                                                                                                \
    X(AstTypeTable)                                                                                                    \
    X(AstTypeFunction)                                                                                                 \
    X(AstTypeTypeof)                                                                                                   \
    X(AstTypeUnion)                                                                                                    \
    X(AstTypeIntersection)                                                                                             \
    X(AstTypeOptional)                                                                                                 \
    X(AstTypeSingletonBool)                                                                                            \
    X(AstTypeSingletonString)                                                                                          \
    X(AstTypeGroup)                                                                                                    \
    X(AstTypeError)                                                                                                    \
    X(AstTypePackExplicit)                                                                                             \
    X(AstTypePackVariadic)                                                                                             \
    X(AstTypePackGeneric)

// Values follow the order of the list above, from AstExprGroup at 0, so inserting an entry
// renumbers those after it. The enum is scoped because its values have the very names of the node
// classes and would otherwise clash with them.
enum class AstKind : std::uint8_t {
#define QM_LUAU_KIND(name) name,
    QM_LUAU_NODE_KINDS(QM_LUAU_KIND)
#undef QM_LUAU_KIND
};

/// The kind's name, as the tree's class is named ("AstStatLocal").
const char* KindName(AstKind kind);

// The base has no virtual functions, so kind is the only record of what a node really is. It must
// match the class that was built, or As would cast to the wrong type.
struct AstNode {
    AstKind kind;
    Location location;

    AstNode(AstKind k, const Location& l)
        : kind(k)
        , location(l)
    {
    }
    /// Hands itself to the visitor's visit and, when that says so, its children in order.
    void Visit(AstVisitor* visitor);

    // A checked downcast: the node as a T, or null when it is another kind. T has to be a concrete
    // node class, since families such as AstExpr have no Kind and won't compile here. The pointer
    // it is called on must not be null, as kind is read from it.
    template <typename T>
    T* As()
    {
        return kind == T::Kind ? static_cast<T*>(this) : nullptr;
    }
    template <typename T>
    bool Is() const
    {
        return kind == T::Kind;
    }
};

// The four family structs let a field say what may stand in it: an AstExpr* can't be given a
// statement by mistake. They inherit AstNode's constructor so that a concrete node can pass its
// Kind straight through.
struct AstExpr : AstNode {
    using AstNode::AstNode;
};
struct AstStat : AstNode {
    using AstNode::AstNode;
    // No constructor takes this, so whoever builds the statement sets it afterwards; it stays
    // false otherwise.
    bool hasSemicolon = false;
};
struct AstType : AstNode {
    using AstNode::AstNode;
};
struct AstTypePack : AstNode {
    using AstNode::AstNode;
};

// Gives a node class the constant that its constructor passes down and that As and Is compare
// with. Being static and constexpr, it can be used in the initializer list before the object
// exists.
#define QM_LUAU_KIND_OF(name) static constexpr AstKind Kind = AstKind::name;

/// A generic name of a function or type alias, with its default in an alias (`T = number`).
struct AstGenericType {
    AstName name;
    Location location;
    AstType* defaultValue = nullptr;
};
// The pack form, written U... in a parameter list, stands for any number of types. It is kept
// apart from AstGenericType because its default is a pack and not a single type.
struct AstGenericTypePack {
    AstName name;
    Location location;
    AstTypePack* defaultValue = nullptr;
};

/// A list of types, possibly ending in a pack (`number, string, ...any`).
struct AstTypeList {
    // For number, string, ...any the array holds number and string, and tailType is the variadic
    // pack of any. A null tailType means that the list ends with its last type; an empty array
    // with a null tail is the empty list.
    AstArray<AstType*> types;
    AstTypePack* tailType = nullptr;
};

/// An attribute before a function (`@native`).
struct AstAttr {
    AstName name;
    Location location;
};

// Expressions

struct AstExprGroup : AstExpr {
    // Parentheses are kept as a node because they carry meaning: f() may give many values, while
    // (f()) is cut to exactly one. Code that looks through a group to the inner expression must
    // allow for that.
    QM_LUAU_KIND_OF(AstExprGroup)
    AstExpr* expr;
    AstExprGroup(const Location& l, AstExpr* e)
        : AstExpr(Kind, l)
        , expr(e)
    {
    }
};

struct AstExprConstantNil : AstExpr {
    QM_LUAU_KIND_OF(AstExprConstantNil)
    explicit AstExprConstantNil(const Location& l)
        : AstExpr(Kind, l)
    {
    }
};

struct AstExprConstantBool : AstExpr {
    QM_LUAU_KIND_OF(AstExprConstantBool)
    bool value;
    AstExprConstantBool(const Location& l, bool v)
        : AstExpr(Kind, l)
        , value(v)
    {
    }
};

struct AstExprConstantNumber : AstExpr {
    QM_LUAU_KIND_OF(AstExprConstantNumber)
    double value;
    AstExprConstantNumber(const Location& l, double v)
        : AstExpr(Kind, l)
        , value(v)
    {
    }
};

struct AstExprConstantString : AstExpr {
    QM_LUAU_KIND_OF(AstExprConstantString)
    enum QuoteStyle : std::uint8_t { QuotedSimple, QuotedRaw };
    // Take the length from the view: an undone escape such as \0 can put a zero byte in the
    // middle. The length also differs from that of the source text, as \n is two characters in the
    // script and one byte here.
    std::string_view value; // the string's bytes, escapes undone
    QuoteStyle quoteStyle;
    AstExprConstantString(const Location& l, std::string_view v, QuoteStyle q)
        : AstExpr(Kind, l)
        , value(v)
        , quoteStyle(q)
    {
    }
};

struct AstExprLocal : AstExpr {
    QM_LUAU_KIND_OF(AstExprLocal)
    AstLocal* local;
    // Belongs to this use and not to the local: the same AstLocal can be read directly in its own
    // function and as an upvalue in a function nested there, through two nodes with different
    // flags.
    bool upvalue; // declared in an enclosing function
    AstExprLocal(const Location& l, AstLocal* lo, bool up)
        : AstExpr(Kind, l)
        , local(lo)
        , upvalue(up)
    {
    }
};

// A name that stands for no declared local. It has only the name and no AstLocal, so two uses of
// one global are matched by comparing their names.
struct AstExprGlobal : AstExpr {
    QM_LUAU_KIND_OF(AstExprGlobal)
    AstName name;
    AstExprGlobal(const Location& l, AstName n)
        : AstExpr(Kind, l)
        , name(n)
    {
    }
};

struct AstExprVarargs : AstExpr {
    QM_LUAU_KIND_OF(AstExprVarargs)
    explicit AstExprVarargs(const Location& l)
        : AstExpr(Kind, l)
    {
    }
};

struct AstExprCall : AstExpr {
    QM_LUAU_KIND_OF(AstExprCall)
    AstExpr* func;
    AstArray<AstExpr*> args;
    // A method call evaluates the object once and passes it as the first argument, so a:b(c) can't
    // be treated as a plain call of a.b with the argument c.
    bool self;             // a method call, `a:b()`
    Location argLocation;  // the parentheses, or the one table or string argument
    AstExprCall(const Location& l, AstExpr* f, AstArray<AstExpr*> a, bool s, const Location& al)
        : AstExpr(Kind, l)
        , func(f)
        , args(a)
        , self(s)
        , argLocation(al)
    {
    }
};

struct AstExprIndexName : AstExpr {
    QM_LUAU_KIND_OF(AstExprIndexName)
    AstExpr* expr;
    // The field name is fixed in the script, unlike in AstExprIndexExpr, where the key is an
    // expression worked out at run time. For t.x at column 0, opPosition is column 1 and
    // indexLocation runs from 2 to 3.
    AstName index;
    Location indexLocation;
    Position opPosition;
    char op; // '.' or ':'
    AstExprIndexName(const Location& l, AstExpr* e, AstName i, const Location& il, Position p, char o)
        : AstExpr(Kind, l)
        , expr(e)
        , index(i)
        , indexLocation(il)
        , opPosition(p)
        , op(o)
    {
    }
};

struct AstExprIndexExpr : AstExpr {
    QM_LUAU_KIND_OF(AstExprIndexExpr)
    AstExpr* expr;
    AstExpr* index;
    AstExprIndexExpr(const Location& l, AstExpr* e, AstExpr* i)
        : AstExpr(Kind, l)
        , expr(e)
        , index(i)
    {
    }
};

// Only the location is given at construction; the rest begins empty and is filled in afterwards,
// so body is null until then. The same node serves function statements, local functions and type
// functions as well as function expressions.
struct AstExprFunction : AstExpr {
    QM_LUAU_KIND_OF(AstExprFunction)
    AstArray<AstAttr*> attributes;
    AstArray<AstGenericType> generics;
    AstArray<AstGenericTypePack> genericPacks;
    // Null for a function that isn't a method. It is a real AstLocal, so uses of self in the body
    // can point to it like any other local.
    AstLocal* self = nullptr; // a method's `self`
    AstArray<AstLocal*> args;
    // A pointer, so that null can mean no annotation at all, which is different from an annotation
    // with an empty list, as in (): ().
    AstTypeList* returnAnnotation = nullptr;
    bool vararg = false;
    Location varargLocation;
    // The type written after the dots, as in ...: number; null when there is none. It means
    // something only when vararg is true.
    AstTypePack* varargAnnotation = nullptr;
    AstStatBlock* body = nullptr;
    size_t functionDepth = 0;
    AstName debugname;
    Location argLocation; // the parameter list's parentheses
    AstExprFunction(const Location& l)
        : AstExpr(Kind, l)
    {
    }
};

struct AstExprTable : AstExpr {
    QM_LUAU_KIND_OF(AstExprTable)
    struct Item {
        // Inside Item this name hides the AstKind constant called Kind; the table's own
        // constructor, outside Item, still passes the AstKind one. The table { 1, a = 2, [3] = 4 }
        // has one item of each sort, in the order List, Record, General.
        enum Kind : std::uint8_t {
            List,    // a positional value
            Record,  // name = value; the key is a constant string
            General, // [key] = value
        };
        Kind kind;
        AstExpr* key;   // none for a List item
        AstExpr* value;
    };
    AstArray<Item> items;
    AstExprTable(const Location& l, AstArray<Item> i)
        : AstExpr(Kind, l)
        , items(i)
    {
    }
};

struct AstExprUnary : AstExpr {
    QM_LUAU_KIND_OF(AstExprUnary)
    enum Op : std::uint8_t { Not, Minus, Len };
    Op op;
    AstExpr* expr;
    AstExprUnary(const Location& l, Op o, AstExpr* e)
        : AstExpr(Kind, l)
        , op(o)
        , expr(e)
    {
    }
};

struct AstExprBinary : AstExpr {
    QM_LUAU_KIND_OF(AstExprBinary)
    enum Op : std::uint8_t {
        // And and Or differ from the rest at run time: the right side is evaluated only when the
        // left side doesn't settle the result, so the two sides can't be swapped or both run
        // first.
        Add, Sub, Mul, Div, FloorDiv, Mod, Pow, Concat,
        CompareNe, CompareEq, CompareLt, CompareLe, CompareGt, CompareGe,
        And, Or,
        // Not an operator but the number of them, 16 here, as Add is 0 and Or is 15. New operators
        // go before it, and OpText has to know them too.
        Op__Count
    };
    Op op;
    AstExpr* left;
    AstExpr* right;
    AstExprBinary(const Location& l, Op o, AstExpr* a, AstExpr* b)
        : AstExpr(Kind, l)
        , op(o)
        , left(a)
        , right(b)
    {
    }
};

/// The operator as written ("+", "//", "~=", "and").
const char* OpText(AstExprBinary::Op op);

// Written expr :: Type. The annotation doesn't change the value at run time, so the result is that
// of expr.
struct AstExprTypeAssertion : AstExpr {
    QM_LUAU_KIND_OF(AstExprTypeAssertion)
    AstExpr* expr;
    AstType* annotation;
    AstExprTypeAssertion(const Location& l, AstExpr* e, AstType* a)
        : AstExpr(Kind, l)
        , expr(e)
        , annotation(a)
    {
    }
};

// Unlike AstStatIf this yields a value. For if a then 1 elseif b then 2 else 3, the outer node has
// 1 as trueExpr and an inner AstExprIfElse as falseExpr, which in turn holds 2 and 3.
struct AstExprIfElse : AstExpr {
    QM_LUAU_KIND_OF(AstExprIfElse)
    AstExpr* condition;
    bool hasThen;
    AstExpr* trueExpr;
    bool hasElse;
    AstExpr* falseExpr; // an `elseif` is an AstExprIfElse here
    AstExprIfElse(const Location& l, AstExpr* c, bool ht, AstExpr* t, bool he, AstExpr* f)
        : AstExpr(Kind, l)
        , condition(c)
        , hasThen(ht)
        , trueExpr(t)
        , hasElse(he)
        , falseExpr(f)
    {
    }
};

/// `a{b}c{d}e`: the strings a, c, e around the expressions b and d (one more string than
/// expressions).
struct AstExprInterpString : AstExpr {
    QM_LUAU_KIND_OF(AstExprInterpString)
    AstArray<std::string_view> strings;
    // Expression i stands between strings i and i + 1. Empty pieces count too: a string that is
    // nothing but {x} has one expression and two empty strings, and dropping either would break
    // the pairing.
    AstArray<AstExpr*> expressions;
    AstExprInterpString(const Location& l, AstArray<std::string_view> s, AstArray<AstExpr*> e)
        : AstExpr(Kind, l)
        , strings(s)
        , expressions(e)
    {
    }
};

/// What stands where an expression didn't parse.
struct AstExprError : AstExpr {
    QM_LUAU_KIND_OF(AstExprError)
    AstArray<AstExpr*> expressions;
    // The node holds just this number and not the message's text. As an error node is an AstExpr
    // like any other, code that switches on the kind can meet it anywhere an expression may stand.
    unsigned messageIndex;
    AstExprError(const Location& l, AstArray<AstExpr*> e, unsigned m)
        : AstExpr(Kind, l)
        , expressions(e)
        , messageIndex(m)
    {
    }
};

// Statements

struct AstStatBlock : AstStat {
    QM_LUAU_KIND_OF(AstStatBlock)
    AstArray<AstStat*> body;
    bool hasEnd = false;
    AstStatBlock(const Location& l, AstArray<AstStat*> b)
        : AstStat(Kind, l)
        , body(b)
    {
    }
};

struct AstStatIf : AstStat {
    QM_LUAU_KIND_OF(AstStatIf)
    AstExpr* condition;
    AstStatBlock* thenbody;
    // Typed as a plain statement, so test it for null and then by kind. For if a ... elseif b ...
    // else ... end, the first node's elsebody is an AstStatIf for b, and that one's elsebody is
    // the block of the else.
    AstStat* elsebody; // an AstStatBlock, an AstStatIf for `elseif`, or none
    AstStatIf(const Location& l, AstExpr* c, AstStatBlock* t, AstStat* e)
        : AstStat(Kind, l)
        , condition(c)
        , thenbody(t)
        , elsebody(e)
    {
    }
};

struct AstStatWhile : AstStat {
    QM_LUAU_KIND_OF(AstStatWhile)
    AstExpr* condition;
    AstStatBlock* body;
    AstStatWhile(const Location& l, AstExpr* c, AstStatBlock* b)
        : AstStat(Kind, l)
        , condition(c)
        , body(b)
    {
    }
};

// Has the same fields as AstStatWhile but not the same order of events: the body runs before the
// condition, so it runs at least once. The condition can also use locals declared in the body, so
// the body's scope stays open until the condition has been dealt with.
struct AstStatRepeat : AstStat {
    QM_LUAU_KIND_OF(AstStatRepeat)
    AstExpr* condition;
    AstStatBlock* body;
    AstStatRepeat(const Location& l, AstExpr* c, AstStatBlock* b)
        : AstStat(Kind, l)
        , condition(c)
        , body(b)
    {
    }
};

struct AstStatBreak : AstStat {
    QM_LUAU_KIND_OF(AstStatBreak)
    explicit AstStatBreak(const Location& l)
        : AstStat(Kind, l)
    {
    }
};

struct AstStatContinue : AstStat {
    QM_LUAU_KIND_OF(AstStatContinue)
    explicit AstStatContinue(const Location& l)
        : AstStat(Kind, l)
    {
    }
};

// A bare return has an empty list. When the last expression is a call or the varargs, all of its
// values are returned, so the list's size is not the number of values.
struct AstStatReturn : AstStat {
    QM_LUAU_KIND_OF(AstStatReturn)
    AstArray<AstExpr*> list;
    AstStatReturn(const Location& l, AstArray<AstExpr*> e)
        : AstStat(Kind, l)
        , list(e)
    {
    }
};

struct AstStatExpr : AstStat {
    QM_LUAU_KIND_OF(AstStatExpr)
    AstExpr* expr;
    AstStatExpr(const Location& l, AstExpr* e)
        : AstStat(Kind, l)
        , expr(e)
    {
    }
};

// The two counts need not agree: local a, b = f() has two vars and one value, and local x has no
// values at all. Go through each array by its own size; names left without a value become nil.
struct AstStatLocal : AstStat {
    QM_LUAU_KIND_OF(AstStatLocal)
    AstArray<AstLocal*> vars;
    AstArray<AstExpr*> values;
    AstStatLocal(const Location& l, AstArray<AstLocal*> v, AstArray<AstExpr*> e)
        : AstStat(Kind, l)
        , vars(v)
        , values(e)
    {
    }
};

struct AstStatFor : AstStat {
    QM_LUAU_KIND_OF(AstStatFor)
    AstLocal* var;
    AstExpr* from;
    AstExpr* to;
    // Null stands for a step of 1, as the language defines it, so check before reading it.
    AstExpr* step; // none when not given
    AstStatBlock* body;
    AstStatFor(const Location& l, AstLocal* v, AstExpr* f, AstExpr* t, AstExpr* s, AstStatBlock* b)
        : AstStat(Kind, l)
        , var(v)
        , from(f)
        , to(t)
        , step(s)
        , body(b)
    {
    }
};

// The values give the iterator and not one value per variable: for k, v in pairs(t) has two vars
// and a single value. The vars are new locals of the loop, visible in the body but not in the
// values.
struct AstStatForIn : AstStat {
    QM_LUAU_KIND_OF(AstStatForIn)
    AstArray<AstLocal*> vars;
    AstArray<AstExpr*> values;
    AstStatBlock* body;
    AstStatForIn(const Location& l, AstArray<AstLocal*> v, AstArray<AstExpr*> e, AstStatBlock* b)
        : AstStat(Kind, l)
        , vars(v)
        , values(e)
        , body(b)
    {
    }
};

// The targets are expressions, such as a local, a global or an indexed field, and not AstLocals,
// because nothing is declared here. As in AstStatLocal, the two arrays may differ in length.
struct AstStatAssign : AstStat {
    QM_LUAU_KIND_OF(AstStatAssign)
    AstArray<AstExpr*> vars;
    AstArray<AstExpr*> values;
    AstStatAssign(const Location& l, AstArray<AstExpr*> v, AstArray<AstExpr*> e)
        : AstStat(Kind, l)
        , vars(v)
        , values(e)
    {
    }
};

// For x += 1 the op is Add, var is x and value is 1. Only the arithmetic operators and Concat have
// such a form in Luau. The target is evaluated once, so t[f()] += 1 must not be spelled out as
// t[f()] = t[f()] + 1, which would call f twice.
struct AstStatCompoundAssign : AstStat {
    QM_LUAU_KIND_OF(AstStatCompoundAssign)
    AstExprBinary::Op op;
    AstExpr* var;
    AstExpr* value;
    AstStatCompoundAssign(const Location& l, AstExprBinary::Op o, AstExpr* v, AstExpr* e)
        : AstStat(Kind, l)
        , op(o)
        , var(v)
        , value(e)
    {
    }
};

/// `function a.b:c() end`: the name is the expression it is stored in.
struct AstStatFunction : AstStat {
    // For a.b:c the name is an AstExprIndexName with op ':' and index c, whose expr is another
    // with op '.' and index b, whose expr is the use of a. The plain form, function f() end, has a
    // local or global use as its name.
    QM_LUAU_KIND_OF(AstStatFunction)
    AstExpr* name;
    AstExprFunction* func;
    AstStatFunction(const Location& l, AstExpr* n, AstExprFunction* f)
        : AstStat(Kind, l)
        , name(n)
        , func(f)
    {
    }
};

// Here the name is a newly declared local and not an expression. It is in scope inside the
// function's own body, so the function can call itself, which local f = function() ... end does
// not allow.
struct AstStatLocalFunction : AstStat {
    QM_LUAU_KIND_OF(AstStatLocalFunction)
    AstLocal* name;
    AstExprFunction* func;
    AstStatLocalFunction(const Location& l, AstLocal* n, AstExprFunction* f)
        : AstStat(Kind, l)
        , name(n)
        , func(f)
    {
    }
};

struct AstStatTypeAlias : AstStat {
    QM_LUAU_KIND_OF(AstStatTypeAlias)
    AstName name;
    Location nameLocation;
    // Types and packs are split into two arrays: type P<T, U...> puts T in generics and U in
    // genericPacks.
    AstArray<AstGenericType> generics;
    AstArray<AstGenericTypePack> genericPacks;
    AstType* type;
    bool exported;
    AstStatTypeAlias(const Location& l, AstName n, const Location& nl, AstArray<AstGenericType> g,
        AstArray<AstGenericTypePack> gp, AstType* t, bool e)
        : AstStat(Kind, l)
        , name(n)
        , nameLocation(nl)
        , generics(g)
        , genericPacks(gp)
        , type(t)
        , exported(e)
    {
    }
};

/// `type function name(...) ... end`: a function run by the type checker, which this program
/// has none of; kept so that the script reads.
struct AstStatTypeFunction : AstStat {
    QM_LUAU_KIND_OF(AstStatTypeFunction)
    AstName name;
    Location nameLocation;
    AstExprFunction* body;
    bool exported;
    AstStatTypeFunction(const Location& l, AstName n, const Location& nl, AstExprFunction* b, bool e)
        : AstStat(Kind, l)
        , name(n)
        , nameLocation(nl)
        , body(b)
        , exported(e)
    {
    }
};

/// What stands where a statement didn't parse.
struct AstStatError : AstStat {
    // The parts that could be read are kept in two arrays by family, so their order relative to
    // each other is found only through their locations.
    QM_LUAU_KIND_OF(AstStatError)
    AstArray<AstExpr*> expressions;
    AstArray<AstStat*> statements;
    unsigned messageIndex;
    AstStatError(const Location& l, AstArray<AstExpr*> e, AstArray<AstStat*> s, unsigned m)
        : AstStat(Kind, l)
        , expressions(e)
        , statements(s)
        , messageIndex(m)
    {
    }
};

// Types: parsed and kept, never checked.

struct AstTypeOrPack {
    AstType* type = nullptr;
    AstTypePack* typePack = nullptr;
};

struct AstTypeReference : AstType {
    QM_LUAU_KIND_OF(AstTypeReference)
    bool hasParameterList;
    AstName prefix; // `module.Type`'s module, or none
    AstName name;
    AstArray<AstTypeOrPack> parameters;
    AstTypeReference(const Location& l, AstName p, AstName n, bool hp, AstArray<AstTypeOrPack> ps)
        : AstType(Kind, l)
        , hasParameterList(hp)
        , prefix(p)
        , name(n)
        , parameters(ps)
    {
    }
};

// One named field of a table type. The access comes from a read or write word before the name; a
// field without either is ReadWrite.
struct AstTableProp {
    enum Access : std::uint8_t { ReadWrite, Read, Write };
    AstName name;
    Location location;
    AstType* type;
    Access access;
};

struct AstTableIndexer {
    AstType* indexType;
    AstType* resultType;
    Location location;
    AstTableProp::Access access;
};

struct AstTypeTable : AstType {
    QM_LUAU_KIND_OF(AstTypeTable)
    AstArray<AstTableProp> props;
    // Null when the table type has none. With a single pointer, a table type can hold one indexer
    // at most, beside any number of named props.
    AstTableIndexer* indexer; // `[K]: V`, or `{ V }`'s number index
    AstTypeTable(const Location& l, AstArray<AstTableProp> p, AstTableIndexer* i)
        : AstType(Kind, l)
        , props(p)
        , indexer(i)
    {
    }
};

struct AstTypeFunction : AstType {
    QM_LUAU_KIND_OF(AstTypeFunction)
    AstArray<AstGenericType> generics;
    AstArray<AstGenericTypePack> genericPacks;
    AstTypeList argTypes;
    // Lines up by index with argTypes.types: for (x: number, string) -> boolean the first name is
    // x and the second is empty. The names only document the type, as arguments are passed by
    // position.
    AstArray<AstName> argNames; // an empty name where a parameter has none
    AstTypeList returnTypes;
    AstTypeFunction(const Location& l, AstArray<AstGenericType> g, AstArray<AstGenericTypePack> gp, AstTypeList a,
        AstArray<AstName> n, AstTypeList r)
        : AstType(Kind, l)
        , generics(g)
        , genericPacks(gp)
        , argTypes(a)
        , argNames(n)
        , returnTypes(r)
    {
    }
};

// Written typeof(expr): the one type node that leads back into expressions. This expression is
// only there for its type and isn't run with the script, so code that gathers uses of variables
// has to decide whether it counts.
struct AstTypeTypeof : AstType {
    QM_LUAU_KIND_OF(AstTypeTypeof)
    AstExpr* expr;
    AstTypeTypeof(const Location& l, AstExpr* e)
        : AstType(Kind, l)
        , expr(e)
    {
    }
};

struct AstTypeUnion : AstType {
    QM_LUAU_KIND_OF(AstTypeUnion)
    AstArray<AstType*> types;
    AstTypeUnion(const Location& l, AstArray<AstType*> t)
        : AstType(Kind, l)
        , types(t)
    {
    }
};

struct AstTypeIntersection : AstType {
    QM_LUAU_KIND_OF(AstTypeIntersection)
    AstArray<AstType*> types;
    AstTypeIntersection(const Location& l, AstArray<AstType*> t)
        : AstType(Kind, l)
        , types(t)
    {
    }
};

/// `T?`.
struct AstTypeOptional : AstType {
    // Means the same as T | nil but is a node of its own, so code that asks whether a type admits
    // nil has to look for this kind as well as for unions.
    QM_LUAU_KIND_OF(AstTypeOptional)
    AstType* type;
    AstTypeOptional(const Location& l, AstType* t)
        : AstType(Kind, l)
        , type(t)
    {
    }
};

// A type with exactly one value, such as true in type Yes = true. The string form below works
// alike, and a union of such strings lists the allowed words.
struct AstTypeSingletonBool : AstType {
    QM_LUAU_KIND_OF(AstTypeSingletonBool)
    bool value;
    AstTypeSingletonBool(const Location& l, bool v)
        : AstType(Kind, l)
        , value(v)
    {
    }
};

struct AstTypeSingletonString : AstType {
    QM_LUAU_KIND_OF(AstTypeSingletonString)
    std::string_view value;
    AstTypeSingletonString(const Location& l, std::string_view v)
        : AstType(Kind, l)
        , value(v)
    {
    }
};

// Parentheses around a type, as in (A | B) & C. The tree's nesting already says what binds to
// what, so the node mainly keeps the script's form; look through it when comparing types.
struct AstTypeGroup : AstType {
    QM_LUAU_KIND_OF(AstTypeGroup)
    AstType* type;
    AstTypeGroup(const Location& l, AstType* t)
        : AstType(Kind, l)
        , type(t)
    {
    }
};

struct AstTypeError : AstType {
    QM_LUAU_KIND_OF(AstTypeError)
    unsigned messageIndex;
    AstTypeError(const Location& l, unsigned m)
        : AstType(Kind, l)
        , messageIndex(m)
    {
    }
};

/// `(number, string)` as a pack.
struct AstTypePackExplicit : AstTypePack {
    // The list can have a tail of its own: (number, ...string) has number in types and an
    // AstTypePackVariadic as tailType.
    QM_LUAU_KIND_OF(AstTypePackExplicit)
    AstTypeList typeList;
    AstTypePackExplicit(const Location& l, AstTypeList t)
        : AstTypePack(Kind, l)
        , typeList(t)
    {
    }
};

/// `...number`.
struct AstTypePackVariadic : AstTypePack {
    // One type for any number of values, none included.
    QM_LUAU_KIND_OF(AstTypePackVariadic)
    AstType* variadicType;
    AstTypePackVariadic(const Location& l, AstType* t)
        : AstTypePack(Kind, l)
        , variadicType(t)
    {
    }
};

/// `T...`.
struct AstTypePackGeneric : AstTypePack {
    // Refers to a pack parameter by name only, with no pointer to the AstGenericTypePack that
    // declares it; match the two by comparing their names.
    QM_LUAU_KIND_OF(AstTypePackGeneric)
    AstName genericName;
    AstTypePackGeneric(const Location& l, AstName n)
        : AstTypePack(Kind, l)
        , genericName(n)
    {
    }
};

#undef QM_LUAU_KIND_OF

// [SECTION] The visitor

/// Walks a tree: each node's visit is called, and when it returns true the walk goes on into
/// the node's children. A visit not overridden falls back to that of the node's family
/// (expression, statement, type, type pack), and that to visit(AstNode*), which goes on.
class AstVisitor {
public:
    // There is a call on entering a node but none on leaving it. A visitor that must act after the
    // children, such as to close a scope, can call Visit on them itself and then return false so
    // that they aren't walked twice.
    virtual ~AstVisitor() = default;

    // The end of every fallback chain: an AstExprCall nobody handles goes to visit(AstExpr*), then
    // here, and its children are walked. In a derived class, overriding one visit hides the other
    // overloads from calls made on that class, unless it says using AstVisitor::visit.
    virtual bool visit(AstNode*) { return true; }
    // The cast picks the next overload up. Without it the call would choose this same function
    // again and never end.
    virtual bool visit(AstExpr* node) { return visit(static_cast<AstNode*>(node)); }
    virtual bool visit(AstStat* node) { return visit(static_cast<AstNode*>(node)); }
    virtual bool visit(AstType* node) { return visit(static_cast<AstNode*>(node)); }
    virtual bool visit(AstTypePack* node) { return visit(static_cast<AstNode*>(node)); }

// These bodies convert a node to its family, which needs the complete class, so the visitor has to
// come after all the nodes.
#define QM_LUAU_VISIT_EXPR(name) \
    virtual bool visit(name* node) { return visit(static_cast<AstExpr*>(node)); }
#define QM_LUAU_VISIT_STAT(name) \
    virtual bool visit(name* node) { return visit(static_cast<AstStat*>(node)); }
#define QM_LUAU_VISIT_TYPE(name) \
    virtual bool visit(name* node) { return visit(static_cast<AstType*>(node)); }
#define QM_LUAU_VISIT_PACK(name) \
    virtual bool visit(name* node) { return visit(static_cast<AstTypePack*>(node)); }
    // A node class left out of this list would still compile, since its pointer converts to the
    // family's overload, but a visitor could then not override a visit for that class alone.
    QM_LUAU_VISIT_EXPR(AstExprGroup)
    QM_LUAU_VISIT_EXPR(AstExprConstantNil)
    QM_LUAU_VISIT_EXPR(AstExprConstantBool)
    QM_LUAU_VISIT_EXPR(AstExprConstantNumber)
    QM_LUAU_VISIT_EXPR(AstExprConstantString)
    QM_LUAU_VISIT_EXPR(AstExprLocal)
    QM_LUAU_VISIT_EXPR(AstExprGlobal)
    QM_LUAU_VISIT_EXPR(AstExprVarargs)
    QM_LUAU_VISIT_EXPR(AstExprCall)
    QM_LUAU_VISIT_EXPR(AstExprIndexName)
    QM_LUAU_VISIT_EXPR(AstExprIndexExpr)
    QM_LUAU_VISIT_EXPR(AstExprFunction)
    QM_LUAU_VISIT_EXPR(AstExprTable)
    QM_LUAU_VISIT_EXPR(AstExprUnary)
    QM_LUAU_VISIT_EXPR(AstExprBinary)
    QM_LUAU_VISIT_EXPR(AstExprTypeAssertion)
    QM_LUAU_VISIT_EXPR(AstExprIfElse)
    QM_LUAU_VISIT_EXPR(AstExprInterpString)
    QM_LUAU_VISIT_EXPR(AstExprError)
    QM_LUAU_VISIT_STAT(AstStatBlock)
    QM_LUAU_VISIT_STAT(AstStatIf)
    QM_LUAU_VISIT_STAT(AstStatWhile)
    QM_LUAU_VISIT_STAT(AstStatRepeat)
    QM_LUAU_VISIT_STAT(AstStatBreak)
    QM_LUAU_VISIT_STAT(AstStatContinue)
    QM_LUAU_VISIT_STAT(AstStatReturn)
    QM_LUAU_VISIT_STAT(AstStatExpr)
    QM_LUAU_VISIT_STAT(AstStatLocal)
    QM_LUAU_VISIT_STAT(AstStatFor)
    QM_LUAU_VISIT_STAT(AstStatForIn)
    QM_LUAU_VISIT_STAT(AstStatAssign)
    QM_LUAU_VISIT_STAT(AstStatCompoundAssign)
    QM_LUAU_VISIT_STAT(AstStatFunction)
    QM_LUAU_VISIT_STAT(AstStatLocalFunction)
    QM_LUAU_VISIT_STAT(AstStatTypeAlias)
    QM_LUAU_VISIT_STAT(AstStatTypeFunction)
    QM_LUAU_VISIT_STAT(AstStatError)
    QM_LUAU_VISIT_TYPE(AstTypeReference)
    QM_LUAU_VISIT_TYPE(AstTypeTable)
    QM_LUAU_VISIT_TYPE(AstTypeFunction)
    QM_LUAU_VISIT_TYPE(AstTypeTypeof)
    QM_LUAU_VISIT_TYPE(AstTypeUnion)
    QM_LUAU_VISIT_TYPE(AstTypeIntersection)
    QM_LUAU_VISIT_TYPE(AstTypeOptional)
    QM_LUAU_VISIT_TYPE(AstTypeSingletonBool)
    QM_LUAU_VISIT_TYPE(AstTypeSingletonString)
    QM_LUAU_VISIT_TYPE(AstTypeGroup)
    QM_LUAU_VISIT_TYPE(AstTypeError)
    QM_LUAU_VISIT_PACK(AstTypePackExplicit)
    QM_LUAU_VISIT_PACK(AstTypePackVariadic)
    QM_LUAU_VISIT_PACK(AstTypePackGeneric)
#undef QM_LUAU_VISIT_EXPR
#undef QM_LUAU_VISIT_STAT
#undef QM_LUAU_VISIT_TYPE
#undef QM_LUAU_VISIT_PACK
};

}
