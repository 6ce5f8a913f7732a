// Many threads hold blocks of dynamic thread-local storage (a library loaded with dlopen, as Mesa's
// driver is) when the program exits, and LeakSanitizer checks for leaks meanwhile. Each block holds
// the only pointer to a heap block, which the check must find reachable: the program ends with
// status 0 and reports nothing.
#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    void *lib = dlopen(argv[1], RTLD_NOW);
    auto hold = lib ? (void **(*)(void))dlsym(lib, "dtls_probe_hold") : nullptr;
    if (!hold)
    {
        std::fprintf(stderr, "dtls_probe: %s\n", dlerror());
        return 2;
    }
    constexpr unsigned threads = 200;
    pthread_barrier_t held, done;
    pthread_barrier_init(&held, nullptr, threads + 1);
    pthread_barrier_init(&done, nullptr, threads + 1);
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; i++)
        pool.emplace_back(
            [&]
            {
                hold();
                pthread_barrier_wait(&held);
                // Waits until the program has ended: the check at exit runs while every block is
                // held.
                pthread_barrier_wait(&done);
            });
    pthread_barrier_wait(&held);
    // Ends without joining: the threads stay, each with its block, while the check runs.
    std::exit(0);
}
