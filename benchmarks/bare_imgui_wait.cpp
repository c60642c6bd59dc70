// The bare GLFW + Dear ImGui program the start-up benchmark measures ours against is Debian's
// own example (example_glfw_opengl3/main.cpp), built unchanged except that its event poll is
// this function: it waits the way our message loop does when nothing happens (three frames,
// then a wait of up to half a second for an event), so both draw at the same idle frame rate.

#include <GLFW/glfw3.h>

extern "C" void BenchPollEvents()
{
    static int passes = 0;
    if (passes < 3) {
        ++passes;
        glfwPollEvents();
    } else {
        glfwWaitEventsTimeout(0.5);
    }
}
