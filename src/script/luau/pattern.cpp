// The pattern matcher: Lua's rules (classes %a %c %d %g %l %p %s %u %w %x and their upper-case
// complements, sets, the quantifiers * + - ?, anchors, captures with position captures, %b and
// %f, back-references %1-%9), a backtracking matcher as Lua's, with two bounds of its own: a
// nesting depth (so a long pattern can't exhaust the C stack) and a step count after which it
// asks the library's check (so a pattern that backtracks for ever is stopped like a loop).
//
// Errors are raised with luaL_error from inside the recursion; the frames hold nothing that
// needs destroying.

#include "script/luau/pattern.h"

#include "script/luau/library.h"

#include <lua.hpp>

#include <cctype>
#include <cstring>
#include <string>

namespace qm::luau {

namespace {

// Matches Lua patterns against byte strings and turns the results into the values that find,
// match, gmatch and gsub return. Each entry point fills a MatchState on the C stack with Prepare,
// then calls Match at one start position after another, setting level and depth back to zero
// before each try. Match walks plain items in a loop and recurses for quantifiers and captures; a
// failed branch returns null and its caller tries the next choice. Captures are kept in the shared
// state and undone on failure, so PushCaptures must read them before the next try.
constexpr int kMaxCaptures = 32;
constexpr int kMaxDepth = 200;
constexpr unsigned kStepsPerCheck = 4096;
constexpr long kCapUnfinished = -1;
constexpr long kCapPosition = -2;
constexpr char kEscape = '%';

struct MatchState {
    const char* srcInit;
    const char* srcEnd;
    const char* patEnd;
    lua_State* L;
    LuauLibrary* library;
    int level;
    int depth;
    // Set to zero by Prepare alone, so the count runs on across all start positions of one call;
    // resetting it at each start would let a search of many short tries pass without a check.
    unsigned steps;
    struct {
        const char* init;
        long len;
    } capture[kMaxCaptures];
};

// Calls the library's check on each 4096th step and raises stopMessage when it returns false.
// lua_error doesn't return, so callers have no result to test; without a library or a check the
// count stops nothing.
void Step(MatchState* ms)
{
    if (++ms->steps % kStepsPerCheck != 0 || !ms->library || !ms->library->check)
        return;
    if (!ms->library->check()) {
        // The script's line, as the tick gives it for a loop.
        luaL_where(ms->L, 1);
        lua_pushstring(ms->L, ms->library->stopMessage.c_str());
        lua_concat(ms->L, 2);
        lua_error(ms->L);
    }
}

// Turns the digit of a back-reference into an index from zero: '1' gives 0. '0' gives -1 and is
// refused, as are a capture not opened yet and one still open, as in "(a%1)", whose length isn't
// known.
int CheckCapture(MatchState* ms, int l)
{
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
        return luaL_error(ms->L, "invalid capture index %%%d", l + 1);
    return l;
}

int CaptureToClose(MatchState* ms)
{
    int level = ms->level;
    for (level--; level >= 0; level--) {
        if (ms->capture[level].len == kCapUnfinished)
            return level;
    }
    return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the place just past one item (a character, an escape or a set), where its quantifier
// would be. For "[a-c]+" it points at the '+'. The reads at patEnd rely on the zero byte that ends
// each Lua string.
const char* ClassEnd(MatchState* ms, const char* p)
{
    switch (*p++) {
    case kEscape:
        if (p == ms->patEnd)
            luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^')
            p++;
        // The body runs before the test, so a ']' that comes first in a set is a member: "[]]" is
        // the set of ']' alone. An escaped character is skipped as a pair, so "%]" doesn't end the
        // set.
        do {
            if (p == ms->patEnd)
                luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == kEscape && p < ms->patEnd)
                p++;
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

// The lower-case letter picks the test and an upper-case one turns its result round. A character
// that names no class stands for itself, which is how "%." matches a dot.
bool SingleClass(int c, int cl)
{
    bool res;
    switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'g': res = std::isgraph(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    case 'z': res = (c == 0); break;
    default: return cl == c;
    }
    if (std::isupper(cl))
        res = !res;
    return res;
}

// `p` is at the '[' and `ec` at the closing ']'. `sig` is the answer for a member, so '^' only
// swaps the two answers.
bool MatchSet(int c, const char* p, const char* ec)
{
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        p++;
    }
    while (++p < ec) {
        if (*p == kEscape) {
            p++;
            if (SingleClass(c, static_cast<unsigned char>(*p)))
                return sig;
        } else if (*(p + 1) == '-' && (p + 2 < ec)) {
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p))
                return sig;
        } else if (static_cast<unsigned char>(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

bool SingleMatch(MatchState* ms, const char* s, const char* p, const char* ep)
{
    if (s >= ms->srcEnd)
        return false;
    int c = static_cast<unsigned char>(*s);
    switch (*p) {
    case '.': return true;
    case kEscape: return SingleClass(c, static_cast<unsigned char>(*(p + 1)));
    case '[': return MatchSet(c, p, ep - 1);
    default: return static_cast<unsigned char>(*p) == c;
    }
}

const char* Match(MatchState* ms, const char* s, const char* p);

// `p` is at the two delimiters. On "(a(b)c)d" with "%b()" the count goes 1, 2, 1, 0 and the result
// is the place of the 'd'.
const char* MatchBalance(MatchState* ms, const char* s, const char* p)
{
    if (p + 1 >= ms->patEnd)
        luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
    if (s >= ms->srcEnd || *s != *p)
        return nullptr;
    int b = *p;
    int e = *(p + 1);
    int cont = 1;
    while (++s < ms->srcEnd) {
        Step(ms);
        if (*s == e) {
            if (--cont == 0)
                return s + 1;
        } else if (*s == b) {
            cont++;
        }
    }
    return nullptr;
}

// Takes as many as it can, then gives them back one at a time until the rest of the pattern
// matches. For ".*b" on "abcb" it takes 4, fails at the end, and with 3 taken the last 'b'
// matches. `ep + 1` steps over the quantifier.
const char* MaxExpand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    long i = 0;
    while (SingleMatch(ms, s + i, p, ep)) {
        Step(ms);
        i++;
    }
    while (i >= 0) {
        Step(ms);
        if (const char* res = Match(ms, s + i, ep + 1))
            return res;
        i--;
    }
    return nullptr;
}

const char* MinExpand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    for (;;) {
        Step(ms);
        if (const char* res = Match(ms, s, ep + 1))
            return res;
        if (SingleMatch(ms, s, p, ep))
            s++;
        else
            return nullptr;
    }
}

// Opens a capture and matches the rest of the pattern inside this call, so on failure lowering
// `level` is all it takes to undo it. A position capture keeps its mark as its length and is never
// closed.
const char* StartCapture(MatchState* ms, const char* s, const char* p, long what)
{
    if (ms->level >= kMaxCaptures)
        luaL_error(ms->L, "too many captures");
    ms->capture[ms->level].init = s;
    ms->capture[ms->level].len = what;
    ms->level++;
    const char* res = Match(ms, s, p);
    if (!res)
        ms->level--;
    return res;
}

const char* EndCapture(MatchState* ms, const char* s, const char* p)
{
    int l = CaptureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = Match(ms, s, p);
    // Opened again because the caller may backtrack and close the capture at another place.
    if (!res)
        ms->capture[l].len = kCapUnfinished;
    return res;
}

const char* MatchCapture(MatchState* ms, const char* s, int l)
{
    l = CheckCapture(ms, l);
    size_t len = static_cast<size_t>(ms->capture[l].len);
    // A position capture's negative mark becomes a huge size_t here, so a back-reference to one
    // fails on the length test before memcmp can read anything.
    if (static_cast<size_t>(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

// Returns the end of the match of `p` from `s`, or null. Items without a quantifier go round the
// loop, so depth grows with quantifiers and captures and not with the length of the text. Each way
// out but an error is a `break`, because the depth must come down again at the end.
const char* Match(MatchState* ms, const char* s, const char* p)
{
    if (++ms->depth > kMaxDepth)
        luaL_error(ms->L, "pattern too complex");
    Step(ms);
    const char* result = nullptr;
    for (;;) {
        if (p == ms->patEnd) {
            result = s;
            break;
        }
        if (*p == '(') {
            result = *(p + 1) == ')' ? StartCapture(ms, s, p + 2, kCapPosition) : StartCapture(ms, s, p + 1, kCapUnfinished);
            break;
        }
        if (*p == ')') {
            result = EndCapture(ms, s, p + 1);
            break;
        }
        if (*p == '$' && p + 1 == ms->patEnd) {
            result = (s == ms->srcEnd) ? s : nullptr;
            break;
        }
        if (*p == kEscape && p + 1 < ms->patEnd) {
            char next = *(p + 1);
            if (next == 'b') {
                s = MatchBalance(ms, s, p + 2);
                if (s) {
                    p += 4;
                    continue;
                }
                result = nullptr;
                break;
            }
            if (next == 'f') {
                p += 2;
                if (*p != '[')
                    luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                const char* ep = ClassEnd(ms, p);
                // Both edges of the text count as a zero byte, so "%f[%w]" matches before a word
                // that opens the text, and "%f[%W]" after one that ends it.
                int previous = (s == ms->srcInit) ? 0 : static_cast<unsigned char>(*(s - 1));
                int current = (s < ms->srcEnd) ? static_cast<unsigned char>(*s) : 0;
                if (!MatchSet(previous, p, ep - 1) && MatchSet(current, p, ep - 1)) {
                    p = ep;
                    continue;
                }
                result = nullptr;
                break;
            }
            if (std::isdigit(static_cast<unsigned char>(next))) {
                s = MatchCapture(ms, s, static_cast<unsigned char>(next));
                if (s) {
                    p += 2;
                    continue;
                }
                result = nullptr;
                break;
            }
        }
        // A single character class and its quantifier.
        const char* ep = ClassEnd(ms, p);
        bool m = SingleMatch(ms, s, p, ep);
        char quantifier = ep < ms->patEnd ? *ep : '\0';
        if (quantifier == '?') {
            if (m) {
                if (const char* res = Match(ms, s + 1, ep + 1)) {
                    result = res;
                    break;
                }
            }
            p = ep + 1;
            continue;
        }
        if (quantifier == '*') {
            result = MaxExpand(ms, s, p, ep);
            break;
        }
        if (quantifier == '+') {
            result = m ? MaxExpand(ms, s + 1, p, ep) : nullptr;
            break;
        }
        if (quantifier == '-') {
            result = MinExpand(ms, s, p, ep);
            break;
        }
        if (!m) {
            result = nullptr;
            break;
        }
        s++;
        p = ep;
    }
    ms->depth--;
    return result;
}

// With no captures in the pattern, index 0 is the whole match from `s` to `e`. A pattern such as
// "(a" can match with its capture still open; the error for that comes here.
void PushOneCapture(MatchState* ms, int i, const char* s, const char* e)
{
    if (i >= ms->level) {
        if (i == 0)
            lua_pushlstring(ms->L, s, e - s); // the whole match
        else
            luaL_error(ms->L, "invalid capture index");
        return;
    }
    long l = ms->capture[i].len;
    if (l == kCapUnfinished)
        luaL_error(ms->L, "unfinished capture");
    if (l == kCapPosition)
        lua_pushinteger(ms->L, ms->capture[i].init - ms->srcInit + 1);
    else
        lua_pushlstring(ms->L, ms->capture[i].init, l);
}

int PushCaptures(MatchState* ms, const char* s, const char* e)
{
    // A null `s` means the whole match isn't wanted: find has already pushed its two positions, so
    // without captures nothing is added.
    int n = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, n, "too many captures");
    for (int i = 0; i < n; i++)
        PushOneCapture(ms, i, s, e);
    return n;
}

void Prepare(MatchState& ms, lua_State* L, const char* s, size_t ls, const char* p, size_t lp)
{
    ms.L = L;
    ms.library = static_cast<LuauLibrary*>(lua_touserdata(L, lua_upvalueindex(1)));
    ms.srcInit = s;
    ms.srcEnd = s + ls;
    ms.patEnd = p + lp;
    ms.level = 0;
    ms.depth = 0;
    ms.steps = 0;
}

// Counts a negative position from the end: with a length of 5, -1 gives 5 and -9 gives 0, which
// the caller then clamps to the start.
ptrdiff_t StartIndex(lua_Integer pos, size_t len)
{
    if (pos < 0)
        pos += static_cast<lua_Integer>(len) + 1;
    return pos >= 0 ? static_cast<ptrdiff_t>(pos) : 0;
}

bool NoSpecials(const char* p, size_t l)
{
    for (size_t i = 0; i < l; ++i) {
        if (std::strchr("^$*+?.([%-", p[i]))
            return false;
    }
    return true;
}

int FindAux(lua_State* L, bool find)
{
    CheckCStack(L, static_cast<LuauLibrary*>(lua_touserdata(L, lua_upvalueindex(1))));
    size_t ls = 0;
    size_t lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    // From here `init` counts from zero. It may equal the length, where an empty pattern still
    // matches: find("abc", "", 4) gives 4 and 3.
    ptrdiff_t init = StartIndex(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init < 0)
        init = 0;
    else if (static_cast<size_t>(init) > ls) {
        lua_pushnil(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || NoSpecials(p, lp))) {
        // A plain search.
        const char* found = nullptr;
        if (lp == 0)
            found = s + init;
        else if (lp <= ls - init) {
            for (const char* at = s + init; at + lp <= s + ls; ++at) {
                if (std::memcmp(at, p, lp) == 0) {
                    found = at;
                    break;
                }
            }
        }
        if (found) {
            lua_pushinteger(L, found - s + 1);
            lua_pushinteger(L, found - s + lp);
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    MatchState ms;
    bool anchor = lp > 0 && *p == '^';
    if (anchor) {
        p++;
        lp--;
    }
    Prepare(ms, L, s, ls, p, lp);
    const char* s1 = s + init;
    do {
        ms.level = 0;
        ms.depth = 0;
        if (const char* e = Match(&ms, s1, p)) {
            if (find) {
                lua_pushinteger(L, s1 - s + 1);
                lua_pushinteger(L, e - s);
                return PushCaptures(&ms, nullptr, nullptr) + 2;
            }
            return PushCaptures(&ms, s1, e);
        }
    } while (s1++ < ms.srcEnd && !anchor);
    lua_pushnil(L);
    return 1;
}

int Find(lua_State* L) { return FindAux(L, true); }
int MatchFn(lua_State* L) { return FindAux(L, false); }

// One step of the iterator. Upvalues 1 to 4 are the library, the text, the pattern and the offset
// to go on from. '^' isn't taken off here, so it is matched as an ordinary character.
int GmatchStep(lua_State* L)
{
    size_t ls = 0;
    size_t lp = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(2), &ls);
    const char* p = lua_tolstring(L, lua_upvalueindex(3), &lp);
    MatchState ms;
    Prepare(ms, L, s, ls, p, lp);
    for (const char* src = s + static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(4))); src <= ms.srcEnd; src++) {
        ms.level = 0;
        ms.depth = 0;
        if (const char* e = Match(&ms, src, p)) {
            lua_Integer newStart = e - s;
            if (e == src)
                newStart++; // an empty match moves on by one
            lua_pushinteger(L, newStart);
            lua_replace(L, lua_upvalueindex(4));
            return PushCaptures(&ms, src, e);
        }
    }
    return 0;
}

int Gmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1)); // the library
    lua_insert(L, 1);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, GmatchStep, 4);
    return 1;
}

// The replacement is read at stack index 3, below whatever the buffer keeps on the stack. The
// table and function cases leave one value on top, which luaL_addvalue takes.
void AddValue(MatchState* ms, luaL_Buffer* b, const char* s, const char* e)
{
    lua_State* L = ms->L;
    switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING: {
        size_t l = 0;
        const char* news = lua_tolstring(L, 3, &l);
        for (size_t i = 0; i < l; i++) {
            if (news[i] != kEscape) {
                luaL_addchar(b, news[i]);
            } else {
                i++;
                if (i >= l || !std::isdigit(static_cast<unsigned char>(news[i]))) {
                    if (i < l)
                        luaL_addchar(b, news[i]);
                    else
                        luaL_error(L, "invalid use of '%%' in replacement string");
                } else if (news[i] == '0') {
                    luaL_addlstring(b, s, e - s);
                } else {
                    PushOneCapture(ms, news[i] - '1', s, e);
                    luaL_addvalue(b);
                }
            }
        }
        return;
    }
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        int n = PushCaptures(ms, s, e);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        PushOneCapture(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    default:
        break;
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, s, e - s); // keep the original text
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

int Gsub(lua_State* L)
{
    CheckCStack(L, static_cast<LuauLibrary*>(lua_touserdata(L, lua_upvalueindex(1))));
    size_t srcl = 0;
    size_t lp = 0;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checklstring(L, 2, &lp);
    int tr = lua_type(L, 3);
    lua_Integer maxS = luaL_optinteger(L, 4, static_cast<lua_Integer>(srcl) + 1);
    luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
        "string/function/table expected");
    bool anchor = lp > 0 && *p == '^';
    if (anchor) {
        p++;
        lp--;
    }
    MatchState ms;
    Prepare(ms, L, src, srcl, p, lp);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    lua_Integer n = 0;
    while (n < maxS) {
        ms.level = 0;
        ms.depth = 0;
        const char* e = Match(&ms, src, p);
        if (e) {
            n++;
            AddValue(&ms, &b, src, e);
        }
        // An empty match, or none, copies one character and moves on, which is what ends the loop.
        // gsub("abc", "", "-") gives "-a-b-c-" and 4.
        if (e && e > src) {
            src = e;
        } else if (src < ms.srcEnd) {
            luaL_addchar(&b, *src++);
        } else {
            break;
        }
        if (anchor)
            break;
    }
    luaL_addlstring(&b, src, ms.srcEnd - src);
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

}

// The library goes in as a light userdata, which Lua doesn't own or keep alive, so it must outlive
// the four functions and the iterators gmatch makes from them.
void PushPatternFunctions(lua_State* state, LuauLibrary* library)
{
    for (lua_CFunction function : { Find, MatchFn, Gmatch, Gsub }) {
        lua_pushlightuserdata(state, library);
        lua_pushcclosure(state, function, 1);
    }
}

}
