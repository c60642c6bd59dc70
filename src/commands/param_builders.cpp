/*
 * Fills in Param records for command definitions, one function per kind of setting except kNumber.
 * Each moves its by-value arguments into a fresh Param and checks nothing, so bounds and defaults
 * must already fit the kind.
 */
#include "commands/param_builders.h"

namespace qm::cmd {

// Passing kNoMinimum or kNoMaximum leaves that side open, and ParamsSchema then writes no such
// bound.
Param IntParam(std::string name, std::string description, bool required, double minimum, double maximum)
{
    Param param;
    param.name = std::move(name);
    param.kind = kWholeNumber;
    param.description = std::move(description);
    param.required = required;
    param.minimum = minimum;
    param.maximum = maximum;
    return param;
}

// An empty defaultValue counts as no default in ParamsSchema.
Param TextParam(std::string name, std::string description, bool required, std::string defaultValue)
{
    Param param;
    param.name = std::move(name);
    param.kind = kText;
    param.description = std::move(description);
    param.required = required;
    param.defaultValue = std::move(defaultValue);
    return param;
}

Param FlagParam(std::string name, std::string description, std::string defaultValue)
{
    Param param;
    param.name = std::move(name);
    param.kind = kTrueFalse;
    param.description = std::move(description);
    param.defaultValue = std::move(defaultValue);
    return param;
}

// The order of choices is kept in the palette's list and the schema's "enum".
Param ChoiceParam(std::string name, std::string description, std::vector<std::string> choices,
    std::string defaultValue, bool required)
{
    Param param;
    param.name = std::move(name);
    param.kind = kChoice;
    param.description = std::move(description);
    param.choices = std::move(choices);
    param.defaultValue = std::move(defaultValue);
    param.required = required;
    return param;
}

std::string AlwaysAvailable()
{
    // Empty means no reason against running; the palette greys a command whose check returns text.
    return std::string();
}

}
