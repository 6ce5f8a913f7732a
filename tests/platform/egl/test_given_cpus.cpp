// Thread affinity requests of the libraries the program loads are narrowed to the CPUs it was
// given. Each case runs in a child process that first limits itself, as `taskset` would, since
// the given set is taken once for the process.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <egl/egl_uwp.h>
#include <egl/given_cpus.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

using setaffinity_fn = int (*)(pthread_t, size_t, const cpu_set_t *);

std::vector<int> cpus_of(const cpu_set_t &set)
{
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    return cpus;
}

cpu_set_t set_of(const std::vector<int> &cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    return set;
}

std::vector<int> current_cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    return cpus_of(set);
}

// Every CPU the machine may have.
std::vector<int> machine_cpus()
{
    std::vector<int> cpus;
    for (int cpu = 0; cpu < (int)sysconf(_SC_NPROCESSORS_CONF) && cpu < CPU_SETSIZE; cpu++)
        cpus.push_back(cpu);
    return cpus;
}

// What a loaded library finds under the name: the program's own definition.
setaffinity_fn library_setaffinity()
{
    return (setaffinity_fn)dlsym(RTLD_DEFAULT, "pthread_setaffinity_np");
}

// The calling thread's migrations between CPUs so far, or -1 where the system does not count them.
long migrations()
{
    std::ifstream in("/proc/self/task/" + std::to_string((long)syscall(SYS_gettid)) + "/sched");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("se.nr_migrations", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

// Runs `body` in a child process limited to `given` (with the system's call, which is not narrowed)
// and answers its exit status: 0 when every check held, else the number of the first that did not.
int in_child_on(const std::vector<int> &given, const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        cpu_set_t set = set_of(given);
        _exit(sched_setaffinity(0, sizeof(set), &set) != 0 ? 100 : body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return 101;
    return WEXITSTATUS(status);
}

class GivenCpus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ours = current_cpus();
        all = machine_cpus();
        for (int cpu : all)
            if (cpu != ours[0] && (ours.size() < 2 || cpu != ours[1]))
                outside.push_back(cpu);
        if (ours.size() < 2 || outside.empty())
            GTEST_SKIP() << "needs two CPUs to run on and a third on the machine";
    }
    std::vector<int> ours, all, outside;
};

TEST_F(GivenCpus, RequestsAreNarrowedToTheGivenCpus)
{
    const int a = ours[0], b = ours[1], c = outside[0];
    ASSERT_NE(library_setaffinity(), nullptr);
    struct Case
    {
        std::vector<int> request;
        int result;
        std::vector<int> after;
    };
    // Given {a, b}: the result of each request in turn and where the thread may run then.
    const std::vector<Case> cases = {
        {{c}, EINVAL, {a, b}}, // none of the given: refused, the thread stays where it was
        {{b}, 0, {b}},         // one of them, as asked
        {{a, c}, 0, {a}},      // the part of a request that was given
        {{c}, EINVAL, {a}},    // refused again, from a narrower set
        {all, 0, {a, b}},      // the whole machine: back to what was given
    };
    const int failed = in_child_on(
        {a, b},
        [&]
        {
            for (size_t i = 0; i < cases.size(); i++)
            {
                cpu_set_t set = set_of(cases[i].request);
                if (library_setaffinity()(pthread_self(), sizeof(set), &set) != cases[i].result ||
                    current_cpus() != cases[i].after)
                    return (int)i + 1;
            }
            return 0;
        });
    EXPECT_EQ(failed, 0) << "case " << failed << " (100 and up: the child did not run)";
}

// The GL driver's first display, made on a thread given one CPU, never moves the thread off it
// (Mesa surveys the caches of an AMD machine by pinning the thread to each CPU in turn).
TEST_F(GivenCpus, FirstDisplayKeepsItsThreadOnTheGivenCpu)
{
    const int a = ours[0];
    if (migrations() < 0)
        GTEST_SKIP() << "the system does not count a thread's migrations";
    const int failed = in_child_on(
        {a},
        [&]
        {
            (void)uwp_egl::given_cpus();
            const long before = migrations();
            const EGLint warp[] = {EGL_PLATFORM_ANGLE_DEVICE_TYPE_ANGLE,
                                   EGL_PLATFORM_ANGLE_DEVICE_TYPE_WARP_ANGLE, EGL_NONE};
            auto get_display = (EGLDisplay(EGLAPIENTRY *)(EGLenum, void *, const EGLint *))
                uwp_egl::eglGetProcAddress("eglGetPlatformDisplayEXT");
            EGLDisplay dpy = get_display
                                 ? get_display(EGL_PLATFORM_ANGLE_ANGLE, EGL_DEFAULT_DISPLAY, warp)
                                 : EGL_NO_DISPLAY;
            if (dpy == EGL_NO_DISPLAY || !uwp_egl::eglInitialize(dpy, nullptr, nullptr))
                return 1;
            const long moved = migrations() - before;
            uwp_egl::eglTerminate(dpy);
            if (current_cpus() != std::vector<int>{a})
                return 2;
            return moved == 0 ? 0 : 3;
        });
    EXPECT_EQ(failed, 0) << "case " << failed << " (3: the thread was moved)";
}

} // namespace
