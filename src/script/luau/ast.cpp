// Walking the tree and picturing it. The walk keeps its own stack, so a tree of any depth (a
// chain of 100,000 fields or operators is a valid script) never runs the thread's stack out.

#include "script/luau/ast.h"
#include "script/luau/parser.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace qm::luau {

namespace {

// Adds the types in order and then the tail, the pack that may close a list, as in (string,
// ...number). Only the tail is tested for null; the entries of list.types are taken to be there.
void PushList(std::vector<AstNode*>& out, AstTypeList list)
{
    for (AstType* type : list.types)
        out.push_back(type);
    if (list.tailType)
        out.push_back(list.tailType);
}

// The node's children in the text's order.
void Children(AstNode* node, std::vector<AstNode*>& out)
{
    // Optional parts, such as a missing else, step or annotation, are dropped here. Visit reads
    // the kind of whatever it finds in the list, so no null may get in.
    auto add = [&](AstNode* child) {
        if (child)
            out.push_back(child);
    };
    // The casts below are unchecked: they rely on kind naming the node's real type.
    switch (node->kind) {
    case AstKind::AstExprGroup: add(static_cast<AstExprGroup*>(node)->expr); break;
    case AstKind::AstExprCall: {
        auto* call = static_cast<AstExprCall*>(node);
        add(call->func);
        for (AstExpr* arg : call->args)
            add(arg);
        break;
    }
    case AstKind::AstExprIndexName: add(static_cast<AstExprIndexName*>(node)->expr); break;
    case AstKind::AstExprIndexExpr:
        add(static_cast<AstExprIndexExpr*>(node)->expr);
        add(static_cast<AstExprIndexExpr*>(node)->index);
        break;
    // A parameter gives only its annotation; the local itself isn't handed to the visitor. The
    // self parameter, the generics and the attributes add no children either, so a visitor that
    // needs them must read them from the function node.
    case AstKind::AstExprFunction: {
        auto* function = static_cast<AstExprFunction*>(node);
        for (AstLocal* arg : function->args)
            add(arg->annotation);
        add(function->varargAnnotation);
        if (function->returnAnnotation)
            PushList(out, *function->returnAnnotation);
        add(function->body);
        break;
    }
    // An item without a key gives only its value. For {10, [k] = 2} the children are 10, k and 2.
    case AstKind::AstExprTable:
        for (const AstExprTable::Item& item : static_cast<AstExprTable*>(node)->items) {
            add(item.key);
            add(item.value);
        }
        break;
    case AstKind::AstExprUnary: add(static_cast<AstExprUnary*>(node)->expr); break;
    case AstKind::AstExprBinary:
        add(static_cast<AstExprBinary*>(node)->left);
        add(static_cast<AstExprBinary*>(node)->right);
        break;
    case AstKind::AstExprTypeAssertion:
        add(static_cast<AstExprTypeAssertion*>(node)->expr);
        add(static_cast<AstExprTypeAssertion*>(node)->annotation);
        break;
    case AstKind::AstExprIfElse: {
        auto* ifElse = static_cast<AstExprIfElse*>(node);
        add(ifElse->condition);
        add(ifElse->trueExpr);
        add(ifElse->falseExpr);
        break;
    }
    case AstKind::AstExprInterpString:
        for (AstExpr* expr : static_cast<AstExprInterpString*>(node)->expressions)
            add(expr);
        break;
    case AstKind::AstExprError:
        for (AstExpr* expr : static_cast<AstExprError*>(node)->expressions)
            add(expr);
        break;
    case AstKind::AstStatBlock:
        for (AstStat* stat : static_cast<AstStatBlock*>(node)->body)
            add(stat);
        break;
    case AstKind::AstStatIf:
        add(static_cast<AstStatIf*>(node)->condition);
        add(static_cast<AstStatIf*>(node)->thenbody);
        add(static_cast<AstStatIf*>(node)->elsebody);
        break;
    case AstKind::AstStatWhile:
        add(static_cast<AstStatWhile*>(node)->condition);
        add(static_cast<AstStatWhile*>(node)->body);
        break;
    // The body goes before the condition, as in the text. It also matters for scope: in Luau the
    // until condition can read locals declared in the body, so a visitor meets their declarations
    // first.
    case AstKind::AstStatRepeat:
        add(static_cast<AstStatRepeat*>(node)->body);
        add(static_cast<AstStatRepeat*>(node)->condition);
        break;
    case AstKind::AstStatReturn:
        for (AstExpr* expr : static_cast<AstStatReturn*>(node)->list)
            add(expr);
        break;
    case AstKind::AstStatExpr: add(static_cast<AstStatExpr*>(node)->expr); break;
    // All the annotations go before all the values. For local a: number, b: string = 1, "x" that
    // gives number, string, 1, "x".
    case AstKind::AstStatLocal: {
        auto* local = static_cast<AstStatLocal*>(node);
        for (AstLocal* var : local->vars)
            add(var->annotation);
        for (AstExpr* value : local->values)
            add(value);
        break;
    }
    // The loop variable gives only its annotation. A loop without a step has a null there, which
    // add drops.
    case AstKind::AstStatFor: {
        auto* loop = static_cast<AstStatFor*>(node);
        add(loop->var->annotation);
        add(loop->from);
        add(loop->to);
        add(loop->step);
        add(loop->body);
        break;
    }
    case AstKind::AstStatForIn: {
        auto* loop = static_cast<AstStatForIn*>(node);
        for (AstLocal* var : loop->vars)
            add(var->annotation);
        for (AstExpr* value : loop->values)
            add(value);
        add(loop->body);
        break;
    }
    case AstKind::AstStatAssign: {
        auto* assign = static_cast<AstStatAssign*>(node);
        for (AstExpr* var : assign->vars)
            add(var);
        for (AstExpr* value : assign->values)
            add(value);
        break;
    }
    case AstKind::AstStatCompoundAssign:
        add(static_cast<AstStatCompoundAssign*>(node)->var);
        add(static_cast<AstStatCompoundAssign*>(node)->value);
        break;
    case AstKind::AstStatFunction:
        add(static_cast<AstStatFunction*>(node)->name);
        add(static_cast<AstStatFunction*>(node)->func);
        break;
    // The name of a local function is a local, not an expression, so only the function is a child.
    // In the case above, the name is an expression such as a.b and is walked too.
    case AstKind::AstStatLocalFunction: add(static_cast<AstStatLocalFunction*>(node)->func); break;
    case AstKind::AstStatTypeAlias: {
        auto* alias = static_cast<AstStatTypeAlias*>(node);
        for (const AstGenericType& generic : alias->generics)
            add(generic.defaultValue);
        for (const AstGenericTypePack& pack : alias->genericPacks)
            add(pack.defaultValue);
        add(alias->type);
        break;
    }
    case AstKind::AstStatTypeFunction: add(static_cast<AstStatTypeFunction*>(node)->body); break;
    // The pieces an error node holds are still walked, so a visitor also sees what could be read
    // of a broken statement.
    case AstKind::AstStatError: {
        auto* error = static_cast<AstStatError*>(node);
        for (AstExpr* expr : error->expressions)
            add(expr);
        for (AstStat* stat : error->statements)
            add(stat);
        break;
    }
    // A parameter carries a type or a type pack. Both are offered, and add drops the one that is
    // null.
    case AstKind::AstTypeReference:
        for (const AstTypeOrPack& parameter : static_cast<AstTypeReference*>(node)->parameters) {
            add(parameter.type);
            add(parameter.typePack);
        }
        break;
    // The properties go first and then the indexer, which the tree holds apart from them.
    case AstKind::AstTypeTable: {
        auto* table = static_cast<AstTypeTable*>(node);
        for (const AstTableProp& prop : table->props)
            add(prop.type);
        if (table->indexer) {
            add(table->indexer->indexType);
            add(table->indexer->resultType);
        }
        break;
    }
    case AstKind::AstTypeFunction:
        PushList(out, static_cast<AstTypeFunction*>(node)->argTypes);
        PushList(out, static_cast<AstTypeFunction*>(node)->returnTypes);
        break;
    // The operand of typeof is an expression, so here the walk crosses from types back to
    // expressions. A visitor interested only in types can still be handed expressions.
    case AstKind::AstTypeTypeof: add(static_cast<AstTypeTypeof*>(node)->expr); break;
    case AstKind::AstTypeUnion:
        for (AstType* type : static_cast<AstTypeUnion*>(node)->types)
            add(type);
        break;
    case AstKind::AstTypeIntersection:
        for (AstType* type : static_cast<AstTypeIntersection*>(node)->types)
            add(type);
        break;
    case AstKind::AstTypeOptional: add(static_cast<AstTypeOptional*>(node)->type); break;
    case AstKind::AstTypeGroup: add(static_cast<AstTypeGroup*>(node)->type); break;
    case AstKind::AstTypePackExplicit: PushList(out, static_cast<AstTypePackExplicit*>(node)->typeList); break;
    case AstKind::AstTypePackVariadic: add(static_cast<AstTypePackVariadic*>(node)->variadicType); break;
    // Kinds without children, such as constants and break, end here. A new kind that has children
    // needs a case of its own, or Visit would pass over everything below it without a sign.
    default: break;
    }
}

// Turns the kind into a call of the matching visit overload. The answer tells Visit whether to go
// on to the node's children.
bool Dispatch(AstVisitor* visitor, AstNode* node)
{
    switch (node->kind) {
// Makes one case for a name in QM_LUAU_NODE_KINDS. The cast to the exact type is what picks the
// overload, and the macro is undefined again right after its one use.
#define QM_LUAU_DISPATCH(name) \
    case AstKind::name:        \
        return visitor->visit(static_cast<name*>(node));
        QM_LUAU_NODE_KINDS(QM_LUAU_DISPATCH)
#undef QM_LUAU_DISPATCH
    }
    // Reached only when the kind matches no case. Answering false makes Visit skip the node's
    // children.
    return false;
}

}

// Visits a node before its children, and a node's whole subtree before its next sibling. When the
// visitor answers false, only that node's subtree is skipped; the rest of the walk goes on.
void AstNode::Visit(AstVisitor* visitor)
{
    std::vector<AstNode*> stack { this };
    // Kept outside the loop so its memory is used again for the next node. That is why it must be
    // cleared before Children, which only appends.
    std::vector<AstNode*> children;
    while (!stack.empty()) {
        AstNode* node = stack.back();
        stack.pop_back();
        // The visitor is called before the children are gathered, so a change it makes to the
        // node's children is seen by the walk.
        if (!Dispatch(visitor, node))
            continue;
        children.clear();
        Children(node, children);
        // Pushing in reverse puts the first child on top: children a, b, c are pushed as c, b, a,
        // and a is popped next. The index is unsigned, so it is tested before it is lowered; with
        // no children the body doesn't run, where a test for i >= 0 would never fail.
        for (size_t i = children.size(); i-- > 0;)
            stack.push_back(children[i]);
    }
}

// [SECTION] The picture of a tree

namespace {

// Puts the text in quotes on a single line. A zero byte inside it comes out as \x00, since the
// view carries its length and doesn't stop there.
std::string Quote(std::string_view text)
{
    std::string out = "\"";
    // Read as unsigned, so the bytes of UTF-8 letters, from 0x80 up, don't turn negative and fall
    // under the test for control characters. They are copied as they stand.
    for (unsigned char c : text) {
        // The backslash is escaped along with the quote, so a backslash followed by n in the text
        // can't be mistaken for a line feed.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            // The longest result is four characters, such as \x1F, and the closing zero, so 8
            // bytes are enough.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Whole numbers below 1e15 are written as plain digits, so 3.0 gives 3. Others get 17 significant
// digits, enough to tell any two doubles apart: 0.1 gives 0.10000000000000001. Infinity fails the
// size test and NaN fails the comparison with its own floor, so both take the second form. 40
// bytes hold the longest of either.
std::string NumberText(double value)
{
    char text[40];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Writes the name with the place of its declaration, as in x@3:6. Two locals of the same name
// therefore differ in the picture, and a use can be matched to the declaration it means.
std::string LocalText(const AstLocal* local)
{
    return std::string(local->name.View()) + "@" + std::to_string(local->location.begin.line) + ":"
        + std::to_string(local->location.begin.column);
}

// Writes a tree as nested brackets into one growing string. Node is the way in for a child of any
// kind: it deals with null and depth, then hands over to NodeAtDepth, which calls back into Node
// for the parts. Unlike the walk above, this does recurse on the thread's stack.
class Dumper {
public:
    std::string out;

    // Parts must be drawn through this method or Item, and not by calling NodeAtDepth, or the
    // depth would go uncounted and a null would be read.
    void Node(AstNode* node)
    {
        if (!node) {
            out += "<none>";
            return;
        }
        // A picture is for a person to read: past a few hundred levels it says only that more
        // follows, and never runs out of stack.
        if (m_depth >= 200) {
            out += "...";
            return;
        }
        // The count goes down again after the node, so it measures nesting and not the number of
        // nodes: a block with thousands of statements is drawn in full. Depths 0 to 199 are drawn.
        ++m_depth;
        NodeAtDepth(node);
        --m_depth;
    }

private:
    int m_depth = 0;

    // Simple kinds write a word; those with parts mostly open a bracket with a label, write each
    // part after a blank and close it, so (1) gives (group 1). Types are written much as in Luau
    // itself. A kind without a case writes nothing.
    void NodeAtDepth(AstNode* node)
    {
        switch (node->kind) {
        case AstKind::AstExprGroup: Open("group"); Item(static_cast<AstExprGroup*>(node)->expr); Close(); break;
        case AstKind::AstExprConstantNil: out += "nil"; break;
        case AstKind::AstExprConstantBool: out += static_cast<AstExprConstantBool*>(node)->value ? "true" : "false"; break;
        case AstKind::AstExprConstantNumber: out += NumberText(static_cast<AstExprConstantNumber*>(node)->value); break;
        case AstKind::AstExprConstantString: out += Quote(static_cast<AstExprConstantString*>(node)->value); break;
        case AstKind::AstExprLocal: {
            auto* local = static_cast<AstExprLocal*>(node);
            // The word tells how this use reaches the variable, while the position after it is
            // that of the declaration.
            out += (local->upvalue ? "upvalue " : "local ") + LocalText(local->local);
            break;
        }
        case AstKind::AstExprGlobal: out += "global " + std::string(static_cast<AstExprGlobal*>(node)->name.View()); break;
        case AstKind::AstExprVarargs: out += "..."; break;
        case AstKind::AstExprCall: {
            auto* call = static_cast<AstExprCall*>(node);
            // The label is the only sign of the colon form in the call itself; the receiver is
            // drawn inside call->func. A plain f(1) with a global f gives (call global f 1).
            Open(call->self ? "method-call" : "call");
            Item(call->func);
            for (AstExpr* arg : call->args)
                Item(arg);
            Close();
            break;
        }
        case AstKind::AstExprIndexName: {
            auto* index = static_cast<AstExprIndexName*>(node);
            Open(index->op == ':' ? ":" : ".");
            Item(index->expr);
            out += " " + std::string(index->index.View());
            Close();
            break;
        }
        case AstKind::AstExprIndexExpr:
            Open("[]");
            Item(static_cast<AstExprIndexExpr*>(node)->expr);
            Item(static_cast<AstExprIndexExpr*>(node)->index);
            Close();
            break;
        case AstKind::AstExprFunction: Function(static_cast<AstExprFunction*>(node)); break;
        case AstKind::AstExprTable: {
            Open("table");
            for (const AstExprTable::Item& item : static_cast<AstExprTable*>(node)->items) {
                // The blank is written by hand instead of through Item, because a key may have to
                // stand between it and the value.
                out += ' ';
                // A Record key must be a constant string, as the cast relies on it, and is written
                // bare: {x = 1} gives (table x=1). A General key is an expression in square
                // brackets: {[k] = 1} with a global k gives (table [global k]=1). Other items are
                // the value alone.
                if (item.kind == AstExprTable::Item::Record) {
                    out += std::string(static_cast<AstExprConstantString*>(item.key)->value) + "=";
                } else if (item.kind == AstExprTable::Item::General) {
                    out += "[";
                    Node(item.key);
                    out += "]=";
                }
                Node(item.value);
            }
            Close();
            break;
        }
        case AstKind::AstExprUnary: {
            // Indexed by the operator's enum value, so the order here must match the enum, and a
            // new unary operator needs its own entry.
            static const char* const kOps[] = { "not", "neg", "#" };
            Open(kOps[static_cast<AstExprUnary*>(node)->op]);
            Item(static_cast<AstExprUnary*>(node)->expr);
            Close();
            break;
        }
        case AstKind::AstExprBinary: {
            auto* binary = static_cast<AstExprBinary*>(node);
            Open(OpText(binary->op));
            Item(binary->left);
            Item(binary->right);
            Close();
            break;
        }
        case AstKind::AstExprTypeAssertion:
            Open("::");
            Item(static_cast<AstExprTypeAssertion*>(node)->expr);
            Item(static_cast<AstExprTypeAssertion*>(node)->annotation);
            Close();
            break;
        case AstKind::AstExprIfElse: {
            auto* ifElse = static_cast<AstExprIfElse*>(node);
            Open("if-expr");
            Item(ifElse->condition);
            Item(ifElse->trueExpr);
            Item(ifElse->falseExpr);
            Close();
            break;
        }
        case AstKind::AstExprInterpString: {
            auto* interp = static_cast<AstExprInterpString*>(node);
            Open("interp");
            // Text pieces and expressions take turns, beginning with text. For `a{x}b` with a
            // global x this gives (interp "a" global x "b"). The size test is needed because the
            // last piece has no expression after it.
            for (size_t i = 0; i < interp->strings.size; ++i) {
                out += " " + Quote(interp->strings[i]);
                if (i < interp->expressions.size)
                    Item(interp->expressions[i]);
            }
            Close();
            break;
        }
        // Only the mark is written. The expressions the node holds are left out of the picture,
        // though Visit does walk them.
        case AstKind::AstExprError: out += "(error)"; break;
        case AstKind::AstStatBlock: {
            Open("block");
            for (AstStat* stat : static_cast<AstStatBlock*>(node)->body)
                Item(stat);
            Close();
            break;
        }
        case AstKind::AstStatIf: {
            auto* stat = static_cast<AstStatIf*>(node);
            Open("if");
            Item(stat->condition);
            Item(stat->thenbody);
            if (stat->elsebody)
                Item(stat->elsebody);
            Close();
            break;
        }
        case AstKind::AstStatWhile:
            Open("while");
            Item(static_cast<AstStatWhile*>(node)->condition);
            Item(static_cast<AstStatWhile*>(node)->body);
            Close();
            break;
        case AstKind::AstStatRepeat:
            Open("repeat");
            Item(static_cast<AstStatRepeat*>(node)->body);
            Item(static_cast<AstStatRepeat*>(node)->condition);
            Close();
            break;
        case AstKind::AstStatBreak: out += "break"; break;
        case AstKind::AstStatContinue: out += "continue"; break;
        case AstKind::AstStatReturn:
            Open("return");
            for (AstExpr* expr : static_cast<AstStatReturn*>(node)->list)
                Item(expr);
            Close();
            break;
        // Uses Node and adds no label, so a call standing as a statement looks the same as a call
        // inside an expression. The blank before it comes from the block around it.
        case AstKind::AstStatExpr: Node(static_cast<AstStatExpr*>(node)->expr); break;
        case AstKind::AstStatLocal: {
            auto* stat = static_cast<AstStatLocal*>(node);
            Open("local");
            for (AstLocal* var : stat->vars)
                Binding(var);
            // The equals sign appears only when there are values, so a bare local x shows just its
            // name and place.
            if (stat->values.size) {
                out += " =";
                for (AstExpr* value : stat->values)
                    Item(value);
            }
            Close();
            break;
        }
        case AstKind::AstStatFor: {
            auto* stat = static_cast<AstStatFor*>(node);
            Open("for");
            Binding(stat->var);
            Item(stat->from);
            Item(stat->to);
            if (stat->step)
                Item(stat->step);
            Item(stat->body);
            Close();
            break;
        }
        case AstKind::AstStatForIn: {
            auto* stat = static_cast<AstStatForIn*>(node);
            Open("for-in");
            for (AstLocal* var : stat->vars)
                Binding(var);
            out += " in";
            for (AstExpr* value : stat->values)
                Item(value);
            Item(stat->body);
            Close();
            break;
        }
        case AstKind::AstStatAssign: {
            auto* stat = static_cast<AstStatAssign*>(node);
            Open("assign");
            for (AstExpr* var : stat->vars)
                Item(var);
            out += " =";
            for (AstExpr* value : stat->values)
                Item(value);
            Close();
            break;
        }
        case AstKind::AstStatCompoundAssign: {
            auto* stat = static_cast<AstStatCompoundAssign*>(node);
            // The node keeps the bare operator, so the equals sign is added to tell this statement
            // from a binary expression with the same operator.
            Open(std::string(OpText(stat->op)) + "=");
            Item(stat->var);
            Item(stat->value);
            Close();
            break;
        }
        case AstKind::AstStatFunction:
            Open("function-stat");
            Item(static_cast<AstStatFunction*>(node)->name);
            Item(static_cast<AstStatFunction*>(node)->func);
            Close();
            break;
        case AstKind::AstStatLocalFunction:
            Open("local-function");
            // The name is a fresh local, so it is written with its place, and uses of it elsewhere
            // show the same text.
            out += " " + LocalText(static_cast<AstStatLocalFunction*>(node)->name);
            Item(static_cast<AstStatLocalFunction*>(node)->func);
            Close();
            break;
        case AstKind::AstStatTypeAlias: {
            auto* alias = static_cast<AstStatTypeAlias*>(node);
            Open(alias->exported ? "export-type" : "type");
            out += " " + std::string(alias->name.View());
            Generics(alias->generics, alias->genericPacks);
            Item(alias->type);
            Close();
            break;
        }
        case AstKind::AstStatTypeFunction:
            Open("type-function");
            out += " " + std::string(static_cast<AstStatTypeFunction*>(node)->name.View());
            Item(static_cast<AstStatTypeFunction*>(node)->body);
            Close();
            break;
        case AstKind::AstStatError: out += "(error-stat)"; break;
        case AstKind::AstTypeReference: {
            auto* type = static_cast<AstTypeReference*>(node);
            if (type->prefix)
                out += std::string(type->prefix.View()) + ".";
            out += type->name.View();
            // The flag, not the number of parameters, decides on the brackets, so T<> stays
            // different from T.
            if (type->hasParameterList) {
                out += "<";
                bool first = true;
                for (const AstTypeOrPack& parameter : type->parameters) {
                    if (!first)
                        out += ", ";
                    first = false;
                    // The cast gives both branches of the choice one pointer type, as a type and a
                    // type pack are different classes.
                    Node(parameter.type ? static_cast<AstNode*>(parameter.type) : parameter.typePack);
                }
                out += ">";
            }
            break;
        }
        case AstKind::AstTypeTable: {
            auto* table = static_cast<AstTypeTable*>(node);
            out += "{";
            bool first = true;
            for (const AstTableProp& prop : table->props) {
                out += first ? "" : ", ";
                first = false;
                out += prop.access == AstTableProp::Read ? "read " : prop.access == AstTableProp::Write ? "write " : "";
                out += std::string(prop.name.View()) + ": ";
                Node(prop.type);
            }
            if (table->indexer) {
                // The same flag serves the properties and the indexer, so the comma appears only
                // after a property: {x: number, [string]: boolean}, but {[string]: boolean}
                // without one.
                out += first ? "[" : ", [";
                Node(table->indexer->indexType);
                out += "]: ";
                Node(table->indexer->resultType);
            }
            out += "}";
            break;
        }
        case AstKind::AstTypeFunction: {
            auto* function = static_cast<AstTypeFunction*>(node);
            Generics(function->generics, function->genericPacks);
            out += "(";
            for (size_t i = 0; i < function->argTypes.types.size; ++i) {
                if (i)
                    out += ", ";
                // The list of names may be shorter than the list of types, or have gaps, so both
                // are tested. A function type with only its first argument named gives (a: number,
                // string).
                if (i < function->argNames.size && function->argNames[i])
                    out += std::string(function->argNames[i].View()) + ": ";
                Node(function->argTypes.types[i]);
            }
            if (function->argTypes.tailType) {
                out += function->argTypes.types.size ? ", " : "";
                Node(function->argTypes.tailType);
            }
            out += ") -> ";
            // The return types are written without brackets, so a function type that returns
            // nothing ends right after the arrow.
            List(function->returnTypes);
            break;
        }
        case AstKind::AstTypeTypeof:
            out += "typeof(";
            Node(static_cast<AstTypeTypeof*>(node)->expr);
            out += ")";
            break;
        case AstKind::AstTypeUnion:
        case AstKind::AstTypeIntersection: {
            const bool isUnion = node->kind == AstKind::AstTypeUnion;
            // The kind must be tested before the cast, as the two classes share this case. The
            // brackets around the result keep a mix clear: (A | (B & C)).
            const AstArray<AstType*> types = isUnion ? static_cast<AstTypeUnion*>(node)->types
                                                     : static_cast<AstTypeIntersection*>(node)->types;
            out += "(";
            for (size_t i = 0; i < types.size; ++i) {
                if (i)
                    out += isUnion ? " | " : " & ";
                Node(types[i]);
            }
            out += ")";
            break;
        }
        case AstKind::AstTypeOptional:
            Node(static_cast<AstTypeOptional*>(node)->type);
            out += "?";
            break;
        case AstKind::AstTypeSingletonBool: out += static_cast<AstTypeSingletonBool*>(node)->value ? "true" : "false"; break;
        case AstKind::AstTypeSingletonString: out += Quote(static_cast<AstTypeSingletonString*>(node)->value); break;
        case AstKind::AstTypeGroup:
            out += "(";
            Node(static_cast<AstTypeGroup*>(node)->type);
            out += ")";
            break;
        case AstKind::AstTypeError: out += "<error>"; break;
        case AstKind::AstTypePackExplicit:
            out += "(";
            // List writes no brackets itself, so the pair around it is what sets a pack apart from
            // loose types.
            List(static_cast<AstTypePackExplicit*>(node)->typeList);
            out += ")";
            break;
        // Here the dots come before the type, as in ...number; a generic pack, below, has them
        // after its name, as in T....
        case AstKind::AstTypePackVariadic:
            out += "...";
            Node(static_cast<AstTypePackVariadic*>(node)->variadicType);
            break;
        case AstKind::AstTypePackGeneric:
            out += std::string(static_cast<AstTypePackGeneric*>(node)->genericName.View()) + "...";
            break;
        }
    }

    // Nothing keeps count of open brackets, so a case that calls Open has to call Close on its way
    // out.
    void Open(const std::string& what) { out += "(" + what; }
    void Close() { out += ")"; }
    // The blank comes before the part, not after it, so no stray blank is left in front of a
    // closing bracket.
    void Item(AstNode* node)
    {
        out += ' ';
        Node(node);
    }
    // For a variable being declared: place and annotation, as in x@1:6: number. It writes its own
    // blank in front, so it is called directly and not through Item.
    void Binding(const AstLocal* local)
    {
        out += " " + LocalText(local);
        if (local->annotation) {
            out += ": ";
            Node(local->annotation);
        }
    }
    void List(const AstTypeList& list)
    {
        for (size_t i = 0; i < list.types.size; ++i) {
            if (i)
                out += ", ";
            Node(list.types[i]);
        }
        // The comma depends on whether a type came before, so a list that is only a tail starts
        // with the tail.
        if (list.tailType) {
            out += list.types.size ? ", " : "";
            Node(list.tailType);
        }
    }
    void Generics(AstArray<AstGenericType> generics, AstArray<AstGenericTypePack> packs)
    {
        // Leaving early keeps empty angle brackets out of the picture of a function or type
        // without generics.
        if (!generics.size && !packs.size)
            return;
        out += "<";
        // One flag runs through both loops, so the comma between the last type and the first pack
        // comes out right: <T = number, U...>.
        bool first = true;
        for (const AstGenericType& generic : generics) {
            out += first ? "" : ", ";
            first = false;
            out += generic.name.View();
            if (generic.defaultValue) {
                out += " = ";
                Node(generic.defaultValue);
            }
        }
        for (const AstGenericTypePack& pack : packs) {
            out += first ? "" : ", ";
            first = false;
            out += std::string(pack.name.View()) + "...";
            if (pack.defaultValue) {
                out += " = ";
                Node(pack.defaultValue);
            }
        }
        out += ">";
    }
    // Parameters are parted by blanks, not commas. An empty function(a, ...) with a declared at
    // 1:9 gives (function (a@1:9 ...) (block)).
    void Function(AstExprFunction* function)
    {
        Open("function");
        for (AstAttr* attribute : function->attributes)
            out += " @" + std::string(attribute->name.View());
        Generics(function->generics, function->genericPacks);
        out += " (";
        bool first = true;
        // The self parameter is kept apart from args, so it is written here by hand, before the
        // others.
        if (function->self) {
            out += LocalText(function->self);
            first = false;
        }
        for (AstLocal* arg : function->args) {
            out += first ? "" : " ";
            first = false;
            out += LocalText(arg);
            if (arg->annotation) {
                out += ": ";
                Node(arg->annotation);
            }
        }
        if (function->vararg) {
            out += first ? "..." : " ...";
            if (function->varargAnnotation) {
                out += ": ";
                Node(function->varargAnnotation);
            }
        }
        out += ")";
        // Without an annotation there is no arrow. An annotation with an empty list still writes
        // the arrow, with nothing after it, so the two can be told apart.
        if (function->returnAnnotation) {
            out += " -> ";
            List(*function->returnAnnotation);
        }
        Item(function->body);
        Close();
    }
};

}

std::string DumpTree(AstNode* node)
{
    Dumper dumper;
    dumper.Node(node);
    return dumper.out;
}

}
