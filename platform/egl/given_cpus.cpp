// Thread affinity requests narrowed to the CPUs the program was given (see egl/given_cpus.h).
#include <egl/given_cpus.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>

namespace uwp_egl
{

const cpu_set_t &given_cpus(void)
{
    static const cpu_set_t given = []
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof(set), &set) != 0)
            for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
                CPU_SET(cpu, &set);
        return set;
    }();
    return given;
}

} // namespace uwp_egl

namespace
{

using setaffinity_fn = int (*)(pthread_t, size_t, const cpu_set_t *);

setaffinity_fn system_setaffinity(void)
{
    static const setaffinity_fn real = (setaffinity_fn)::dlsym(RTLD_NEXT, "pthread_setaffinity_np");
    return real;
}

} // namespace

// Exported from the program (the link names it), so that the libraries it loads call this one.
extern "C" __attribute__((visibility("default"))) int
pthread_setaffinity_np(pthread_t thread, size_t size, const cpu_set_t *cpus)
{
    setaffinity_fn real = system_setaffinity();
    if (real == nullptr)
        return ENOSYS;
    // A set wider than ours, or none, goes to the system as it is (its own answer).
    if (cpus == nullptr || size > sizeof(cpu_set_t))
        return real(thread, size, cpus);
    const cpu_set_t &given = uwp_egl::given_cpus();
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    for (size_t cpu = 0; cpu < size * 8; cpu++)
        if (CPU_ISSET_S(cpu, size, cpus) && CPU_ISSET(cpu, &given))
            CPU_SET(cpu, &narrowed);
    if (CPU_COUNT(&narrowed) == 0)
        return EINVAL;
    return real(thread, sizeof(narrowed), &narrowed);
}
