// Entry point of Slatewise.
#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "Slatewise: the window isn't built yet.\n");
    return 0;
}
