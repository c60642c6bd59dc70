#pragma once
// The writing screen as the frame benchmarks draw it: a program object on a host without a
// window, its settings in a folder of the benchmark's own, the user interface's fonts, the
// demonstration school with `data` as the open class, the commands registered and its first
// teacher signed in.

#include "app/app.h"
#include "app/theme.h"
#include "school/demo_school.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace qm::bench {

inline void SetUpWritingScreen(App& app, Host& host, const char* folderName, ClassData data)
{
    const std::filesystem::path home = std::filesystem::temp_directory_path() / folderName;
    std::filesystem::create_directories(home);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    app.dockLayer.Install();
    app.host = &host;
    LoadUiFonts(app.uiFonts, 1.0f);
    app.school = app.demoSchool = demo::MakeSchool();
    app.openClass = std::move(data);
    app.RegisterCommands();
    app.screen = 4;
    app.userName = app.school.teachers.front().login;
}

}
