/*
 * Carries data between the Lua stack and the program in both directions. ToValue copies a stack
 * entry into a tree that owns its text and outlives the stack slot, and PushValue builds fresh
 * tables from such a tree. ReadSettings takes a flat table instead and turns its values into the
 * text that commands receive. The readers leave the stack as they found it, while PushValue adds
 * one entry. ReadSettings hands its failures back to the caller; RaiseError leaves through
 * lua_error.
 */
#include "script/value.h"

#include "script/number_text.h"

#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qm::script {

Value Value::Boolean(bool value)
{
    Value v;
    v.kind = kBoolean;
    v.boolean = value;
    return v;
}

Value Value::Number(double value)
{
    Value v;
    v.kind = kNumber;
    v.number = value;
    return v;
}

Value Value::Text(std::string value)
{
    Value v;
    v.kind = kText;
    v.text = std::move(value);
    return v;
}

// Adding a name twice keeps both entries; PushValue writes them in order, so the later one wins in
// the script's table.
Value& Value::Set(std::string name, Value value)
{
    kind = kFields;
    fields.emplace_back(std::move(name), std::move(value));
    return *this;
}

Value ToValue(lua_State* state, int index, int depth)
{
    // Made absolute because the pushes below would shift a relative index: with three entries, -1
    // becomes 3.
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(state) + index + 1;
    Value value;
    if (index <= 0 || index > lua_gettop(state))
        return value;
    switch (lua_type(state, index)) {
    case LUA_TBOOLEAN:
        return Value::Boolean(lua_toboolean(state, index) != 0);
    case LUA_TNUMBER:
        return Value::Number(lua_tonumber(state, index));
    case LUA_TSTRING: {
        const char* text = lua_tostring(state, index);
        return Value::Text(std::string(text, std::strlen(text))); // up to the first zero byte
    }
    case LUA_TTABLE:
        break;
    default:
        return value;
    }
    // Tables at depths 0 to 4 are converted and one at depth 5 becomes nil, which also ends the
    // recursion for a table that contains itself.
    if (depth >= kValueDepthLimit)
        return value;
    if (!lua_checkstack(state, 4))
        return value;
    const size_t length = lua_objlen(state, index);
    std::vector<Value> items;
    items.reserve(length);
    // A hole within the length becomes a nil item, so the items after it keep their positions.
    for (size_t i = 1; i <= length; ++i) {
        lua_rawgeti(state, index, static_cast<int>(i));
        items.push_back(ToValue(state, -1, depth + 1));
        lua_pop(state, 1);
    }
    std::vector<std::pair<std::string, Value>> fields;
    lua_pushnil(state);
    while (lua_next(state, index) != 0) {
        // The type is tested before lua_tolstring, which would turn a number key into a string in
        // place and confuse lua_next.
        if (lua_type(state, -2) == LUA_TSTRING) {
            size_t size = 0;
            const char* key = lua_tolstring(state, -2, &size);
            fields.emplace_back(std::string(key, size), ToValue(state, -1, depth + 1));
        }
        lua_pop(state, 1);
    }
    // One text key makes the whole table fields and drops its list part: { 1, 2, name = "x" }
    // arrives as the single field name. An empty table arrives as an empty list.
    if (!fields.empty()) {
        value.kind = Value::kFields;
        value.fields = std::move(fields);
    } else {
        value.kind = Value::kList;
        value.list = std::move(items);
    }
    return value;
}

void PushValue(lua_State* state, const Value& value)
{
    // Three slots cover the table, a key and a value; each nested call reserves its own.
    luaL_checkstack(state, 3, "values nested too deeply");
    switch (value.kind) {
    case Value::kBoolean:
        lua_pushboolean(state, value.boolean);
        return;
    case Value::kNumber:
        lua_pushnumber(state, value.number);
        return;
    case Value::kText:
        lua_pushlstring(state, value.text.data(), value.text.size());
        return;
    case Value::kList:
        lua_createtable(state, static_cast<int>(value.list.size()), 0);
        for (size_t i = 0; i < value.list.size(); ++i) {
            PushValue(state, value.list[i]);
            lua_rawseti(state, -2, static_cast<int>(i + 1));
        }
        return;
    case Value::kFields:
        lua_createtable(state, 0, static_cast<int>(value.fields.size()));
        for (const auto& [name, member] : value.fields) {
            lua_pushlstring(state, name.data(), name.size());
            PushValue(state, member);
            lua_rawset(state, -3);
        }
        return;
    default:
        lua_pushnil(state);
    }
}

// Settings read before a bad entry stay in `settings` when this returns false, so use them only
// after true.
bool ReadSettings(lua_State* state, int index, cmd::SettingMap& settings, std::string& error)
{
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(state) + index + 1;
    if (index > lua_gettop(state) || lua_isnoneornil(state, index))
        return true;
    if (!lua_istable(state, index)) {
        error = "settings must be a table, as in { pupil = 2 }";
        return false;
    }
    lua_pushnil(state);
    while (lua_next(state, index) != 0) {
        // Giving up pops both key and value. A normal step pops only the value, since lua_next
        // needs the key to go on.
        if (lua_type(state, -2) != LUA_TSTRING) {
            lua_pop(state, 2);
            error = "settings are named: { name = value }";
            return false;
        }
        size_t size = 0;
        const char* key = lua_tolstring(state, -2, &size);
        std::string name(key, size);
        switch (lua_type(state, -1)) {
        case LUA_TBOOLEAN:
            settings[name] = lua_toboolean(state, -1) ? "true" : "false";
            break;
        case LUA_TNUMBER:
            settings[name] = NumberText(lua_tonumber(state, -1));
            break;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(state, -1, &length);
            settings[name] = std::string(text, length);
            break;
        }
        default:
            // Built before the pop, while the value is still there to name its type.
            error = "the setting \"" + name + "\" must be a number, true/false or text, not " +
                luaL_typename(state, -1);
            lua_pop(state, 2);
            return false;
        }
        lua_pop(state, 1);
    }
    return true;
}

std::string CutText(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    // With "aé" (3 bytes) and a limit of 2, byte 2 is a continuation byte, so the cut moves back
    // to 1 and leaves "a".
    size_t end = limit;
    // Back over continuation bytes to the start of the character that doesn't fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

void RaiseError(lua_State* state, std::string_view text)
{
    const std::string cut = CutText(text, 2047);
    // The position is pushed first so that it stands in front once the two are joined.
    luaL_where(state, 1);
    lua_pushlstring(state, cut.data(), cut.size());
    lua_concat(state, 2);
    lua_error(state);
    std::abort(); // lua_error doesn't return
}

std::int32_t ClampToInt32(double value)
{
    // NaN fails both comparisons below and would reach the cast, so it is caught first.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

}
