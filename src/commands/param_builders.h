#pragma once
// Builders of command settings: every field they don't name keeps its empty or unbounded
// value. Pure logic: no ImGui, no qm::App.

#include "commands/command.h"

#include <string>
#include <vector>

namespace qm::cmd {

/// A whole-number setting with bounds and no default.
Param IntParam(std::string name, std::string description, bool required, double minimum, double maximum);
/// A text setting.
Param TextParam(std::string name, std::string description, bool required, std::string defaultValue);
/// A true/false setting, never required, with "true" or "false" as its default.
Param FlagParam(std::string name, std::string description, std::string defaultValue);
/// A setting that takes one of `choices`.
Param ChoiceParam(std::string name, std::string description, std::vector<std::string> choices,
    std::string defaultValue, bool required);

/// The availability check of commands that can always run.
std::string AlwaysAvailable();

}
