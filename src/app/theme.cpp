#include "app/theme.h"

#include "app/app.h"

#include <imgui.h>

namespace qm {

namespace ui {
    float fontSize = 16.0f;
    std::array<float, 4> accentColour = { 0.0f, 0.37f, 0.72f, 1.0f };
    bool darkTheme = false;
}

void ApplyTheme(App& app)
{
    // FIXME: "follow the desktop" (theme 0) reads the desktop's colour scheme, and the style
    // takes the program's own colours, fonts and sizes, once the theme is built; until then it
    // is the library's light or dark style.
    ui::darkTheme = app.settings.theme == 2;
    if (ImGui::GetCurrentContext()) {
        if (ui::darkTheme)
            ImGui::StyleColorsDark();
        else
            ImGui::StyleColorsLight();
    }
    app.themeChanged = false;
}

}
