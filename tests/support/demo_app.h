#pragma once
// A qm::App in the demonstration school without a window: the way the headless tests of the
// tutorials drive the program's own frames.

#include "app/app.h"
#include "school/demo_school.h"

namespace qm::test {

/// Opens the demonstration school in `app` on the writing screen, signed in as its first
/// teacher, with every command registered and `host` as its host. Captions are unspoken: a
/// test about the caption voice sets `tutorial_voice` afterwards.
inline void OpenDemoSchool(App& app, Host& host)
{
    app.dockLayer.Install();
    app.host = &host;
    app.settings.tutorial_voice = "off";
    app.school = app.demoSchool = demo::MakeSchool();
    app.openClass = demo::MakeClassData();
    app.RegisterCommands();
    app.screen = 4;
    app.userName = app.school.teachers.front().login;
}

}
