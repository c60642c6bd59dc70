// Entry point of Slatewise: the one program object and the one window host live for the whole
// run, built before main and destroyed after it.

#include "app/app.h"
#include "app/glfw_host.h"
#include "app/start_up.h"

namespace {

qm::App g_app;
qm::GlfwHost g_host(g_app);

}

int main(int argc, char** argv)
{
    return qm::RunSlatewise(g_app, g_host, argc, argv);
}
