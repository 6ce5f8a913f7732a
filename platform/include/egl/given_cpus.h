// The CPUs the program was started on (a `taskset`, or a launcher's affinity) as a limit for the
// threads of the libraries it loads.
//
// Mesa's GL driver reads the layout of the machine's caches by pinning its calling thread to every
// CPU in turn, whatever the process was given: the thread that makes the first GL display waits
// for its turn on each of them, and on a machine busy outside the program's own CPUs that came to
// seconds before the first picture. Its work queues set their threads free to run on every CPU.
// The program defines pthread_setaffinity_np, which is what the driver calls, and narrows each
// request to the CPUs it was given: a request that holds none of them is refused with EINVAL, as
// the system refuses a CPU outside the process's cpuset (the driver skips such a CPU as offline).
// A program given every CPU sees no change.
#ifndef PLATFORM_EGL_GIVEN_CPUS_H
#define PLATFORM_EGL_GIVEN_CPUS_H

#include <sched.h>

namespace uwp_egl
{

// The CPUs the calling thread could run on at the first call (the process's start set, as long as
// nothing changed it before: the display request calls this before it loads the driver).
const cpu_set_t &given_cpus(void);

} // namespace uwp_egl

#endif
