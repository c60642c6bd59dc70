#pragma once
// Where the window runs find what to click: the list of the controls on screen that the program
// writes to controls.txt ("name\tx,y wxh" a line, in the map's order).

#include "foundation/files.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace qm::test {

struct ControlBox {
    int x = 0, y = 0, w = 0, h = 0;
    int CentreX() const { return x + w / 2; }
    int CentreY() const { return y + h / 2; }
};

// Every control called `name` in a list of controls, in its order; a name repeated in one frame
// is listed with "#2", "#3"... after it.
inline std::vector<ControlBox> FindControls(const std::string& list, const std::string& name)
{
    std::vector<ControlBox> found;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos || line.compare(0, name.size(), name) != 0
            || (tab != name.size() && line[name.size()] != '#'))
            continue;
        ControlBox box;
        if (std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) == 4)
            found.push_back(box);
    }
    return found;
}

// A file's whole text; empty when it can't be read.
inline std::string FileText(const std::filesystem::path& path)
{
    std::string text;
    (void)ReadFile(path, text);
    return text;
}

}
