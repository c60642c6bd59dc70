#pragma once
// The values that cross between scripts and the program, and the reading of a script's
// settings table into command settings. No ImGui, no qm::App.

#include "commands/command.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct lua_State;

namespace qm::script {

struct Value {
    enum : std::int32_t { kNil = 0, kBoolean = 1, kNumber = 2, kText = 3, kList = 4, kFields = 5 };
    std::int32_t kind = kNil;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> list;
    std::vector<std::pair<std::string, Value>> fields;

    static Value Boolean(bool value);
    static Value Number(double value);
    static Value Text(std::string value);
    /// Appends a named member (a name already there is not looked for) and makes the value
    /// one of fields.
    Value& Set(std::string name, Value value);
};

/// How deep tables are converted: a table at this depth or deeper arrives as nil.
constexpr int kValueDepthLimit = 5;

/// The value at `index` of the stack, read without metamethods; `depth` is 0 for an argument.
Value ToValue(lua_State* state, int index, int depth = 0);
/// Pushes a value as Luau sees it.
void PushValue(lua_State* state, const Value& value);

/// Reads the settings table at `index` (nothing or nil: no settings). False with a reason
/// for the person when it isn't a table of names and plain values.
bool ReadSettings(lua_State* state, int index, cmd::SettingMap& settings, std::string& error);

/// `text` cut to at most `limit` bytes without splitting a UTF-8 character.
std::string CutText(std::string_view text, size_t limit);

/// Raises a Luau error with the text (at most 2047 bytes, cut at a character boundary), the
/// calling script's position in front. Doesn't return.
[[noreturn]] void RaiseError(lua_State* state, std::string_view text);

/// A double as a 32-bit whole number, toward zero, NaN as 0 and out-of-range values at the
/// nearest end, where a plain conversion would be undefined.
std::int32_t ClampToInt32(double value);

}
