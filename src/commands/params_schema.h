#pragma once
// The JSON Schema of a command's settings: the input schema under which a command is offered
// as a tool to AI providers and AI programs, and in the scripting reference. Pure logic: no
// ImGui, no qm::App.

#include "commands/command.h"

#include <string>
#include <vector>

namespace qm::cmd {

/// One line of compact JSON: an object schema with one property per setting in their order,
/// "required" and "additionalProperties": false. Bounds are written exactly; a default is
/// written as a value of its setting's kind (the number 1, the boolean true), so that it
/// validates against its own property.
std::string ParamsSchema(const std::vector<Param>& params);

}
