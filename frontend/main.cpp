// quorvane_app entry point.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    std::printf("quorvane_app %s\n", QUORVANE_VERSION);
    return 0;
}
