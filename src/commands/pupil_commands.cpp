// The pupil commands: stepping through the pupils list, selecting a pupil by number or name,
// and opening the pupil dialog.

#include "commands/main_commands.h"

#include <algorithm>

namespace qm {

namespace {

std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

// The name a pupil command answers with.
std::string CalledName(const App& app)
{
    if (app.currentPupil < 0 || app.currentPupil >= app.openClass.PupilCount())
        return std::string();
    const Pupil& pupil = app.openClass.pupils[size_t(app.currentPupil)];
    return pupil.knownAs.empty() ? pupil.forename : pupil.knownAs;
}

}

void App::StepPupil(int step)
{
    std::vector<int> list = SelectedPupils();
    if (list.size() < 2)
        list = PupilOrder();
    if (list.empty())
        return;
    const auto found = std::find(list.begin(), list.end(), currentPupil);
    const int p = found == list.end() ? 0 : int(found - list.begin());
    const int n = int(list.size());
    SelectPupil(list[size_t((((p + step) % n) + n) % n)]);
}

namespace commands {

Result PupilNext(App& app, const Args&)
{
    app.StepPupil(1);
    return Result { true, CalledName(app) };
}

Result PupilPrevious(App& app, const Args&)
{
    app.StepPupil(-1);
    return Result { true, CalledName(app) };
}

Result PupilSelect(App& app, const Args& args)
{
    if (args.Given("pupil")) {
        app.SelectPupil(WholeArg(args, "pupil") - 1);
        return Result { true, CalledName(app) };
    }
    if (!args.Given("name"))
        return Fail("Give pupil=<number> or name=\"text\".");
    const std::string name = args.Get("name");
    const std::string sought = LowerAscii(name);
    for (int position : app.PupilOrder()) {
        const Pupil& pupil = app.openClass.pupils[size_t(position)];
        if (LowerAscii(pupil.forename + " " + pupil.surname + " " + pupil.knownAs).find(sought) != std::string::npos) {
            app.SelectPupil(position);
            return Result { true, CalledName(app) };
        }
    }
    return Fail("No pupil's name contains \"" + name + "\".");
}

Result PupilAdd(App& app, const Args&)
{
    app.pupilDialogPupil = Pupil {};
    app.pupilDialogPupil.className = app.openClass.className;
    app.pupilDialogMode = 1;
    return Result {};
}

Result PupilEdit(App& app, const Args&)
{
    // The class check holds pupils, but the selection may still point past them (a class
    // that shrank); never copy a record that isn't there.
    if (app.currentPupil < 0 || app.currentPupil >= app.openClass.PupilCount())
        return Fail("Select a pupil first: there's no pupil " + std::to_string(app.currentPupil + 1) + " in this class.");
    app.pupilDialogPupil = app.openClass.pupils[size_t(app.currentPupil)];
    app.pupilDialogMode = 2;
    return Result {};
}

}

}
