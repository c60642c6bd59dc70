#pragma once
// Turns a recorded macro (a text of command lines) into a Luau script with one call per
// command, which the teacher can then change in the script console. Pure logic: no ImGui,
// no qm::App.

#include <string>
#include <string_view>

namespace qm::cmd {

struct Registry;

/// The Luau script of a macro: a header line, then for each command line a call of
/// `tableName.<command>{ setting = value, ... }` and for each comment a "--" line; unreadable
/// lines without a comment are dropped. `tableName` must be a Luau identifier ("report").
///
/// Whatever the macro holds, the script parses and does nothing but these calls: names that
/// aren't plain identifiers are written as quoted keys (`report.pupil["x y"]`,
/// `{ ["odd-name"] = 1 }`). With `registry`, a value of a known setting keeps the kind of
/// that setting on replay (text "007" stays the string "007"); otherwise only a plain
/// decimal becomes a number and only true or false a boolean.
std::string MacroToLuau(std::string_view macro, std::string_view tableName, const Registry* registry = nullptr);

}
