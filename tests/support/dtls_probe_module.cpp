// A library with a thread-local variable of its own, loaded with dlopen by dtls_probe: each thread
// that touches the variable gets a block of dynamic thread-local storage.
#include <cstdlib>

static thread_local void *held;

// Keeps a new heap block in the calling thread's variable only; answers the variable's address.
extern "C" __attribute__((visibility("default"))) void **dtls_probe_hold(void)
{
    held = std::malloc(24);
    return &held;
}
