// When a command of the main table can run, and the flags that follow from its name.
//
// AddMainCommand wraps each command's check in the order a teacher meets the obstacles:
//
//   own check, or CheckSignedIn           "Sign in first."
//   | CheckClassReady   (class list)       no pupils, or no report sections
//   | CheckPupilRights  (pupil.add/.edit)  may the user add or change pupils
//   | CheckCurrentSet   (current-set list) not in a past report set
//
// Each wrapper asks the check it wraps first, so the first obstacle gives the reason. The
// checks read the program object when they are asked, never when they are built.

#include "app/app.h"

#include "page/open_class_layout.h"

#include <string_view>

namespace qm {

namespace {

// An entry ending in a dot matches every name beginning with it; any other entry matches by
// the same beginning too, so it also covers longer names.
bool Matches(std::string_view name, std::initializer_list<std::string_view> entries)
{
    for (std::string_view entry : entries) {
        if (name.substr(0, entry.size()) == entry)
            return true;
    }
    return false;
}

std::string Ask(const std::function<std::string()>& check)
{
    return check ? check() : std::string();
}

}

std::string App::CheckSignedIn() const
{
    return screen == 4 ? std::string() : std::string("Sign in first.");
}

std::function<std::string()> App::CheckClassReady(std::function<std::string()> inner)
{
    return [this, inner = std::move(inner)]() -> std::string {
        if (std::string reason = Ask(inner); !reason.empty())
            return reason;
        if (openClass.PupilCount() == 0)
            return "There are no pupils in this class.";
        // PupilLayout gives the class's own layout when the selection isn't a pupil.
        if (PupilLayout(openClass, currentPupil).sections.empty())
            return "This report's layout has no report sections.";
        return std::string();
    };
}

std::function<std::string()> App::CheckPupilRights(std::function<std::string()> inner, int kind)
{
    return [this, inner = std::move(inner), kind]() -> std::string {
        if (std::string reason = Ask(inner); !reason.empty())
            return reason;
        if (CanChangePupils(kind))
            return std::string();
        return kind == 1 ? "You may not add pupils: ask the administrator."
                         : "You may not change pupils' details: ask the administrator.";
    };
}

std::function<std::string()> App::CheckCurrentSet(std::function<std::string()> inner)
{
    return [this, inner = std::move(inner)]() -> std::string {
        if (std::string reason = Ask(inner); !reason.empty())
            return reason;
        if (openClass.past)
            return "That can't be used with a past report set: choose the current one.";
        return std::string();
    };
}

void App::AddMainCommand(cmd::Command command)
{
    const std::string& name = command.name;
    if (!command.available)
        command.available = [this] { return CheckSignedIn(); };
    if (Matches(name, { "pupil.next", "pupil.previous", "pupil.select", "pupil.edit", "section.", "statement.",
            "batchscribe.", "favourite.", "info.pupil", "info.report" }))
        command.available = CheckClassReady(std::move(command.available));
    if (name == "pupil.add")
        command.available = CheckPupilRights(std::move(command.available), 1);
    if (name == "pupil.edit")
        command.available = CheckPupilRights(std::move(command.available), 2);
    if (Matches(name, { "window.manager", "window.assessment", "window.batchscribe", "batchscribe.",
            "spelling.check", "file.save", "pupil.add", "pupil.edit" }))
        command.available = CheckCurrentSet(std::move(command.available));
    if (Matches(name, { "info.", "view.", "window.", "print.preview" }))
        command.recordable = false;
    // The pupil dialog is a window for a person too, so the pupil commands that open it are
    // never offered to AIs.
    if (Matches(name, { "window.", "print.", "pdf.", "spelling.check", "pupil.add", "pupil.edit" }))
        command.opensWindow = true;
    // What reaches outside the program (printers, files, the website's downloads) is offered
    // to AIs only at the Files level, whatever its settings are called.
    if (Matches(name, { "print.", "pdf.", "banks.update", "spelling.update", "help.check_updates" }))
        command.usesFiles = true;
    registry.Add(std::move(command));
}

}
