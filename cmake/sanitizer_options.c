// The sanitizers' options built into every program and library of the sanitized build (an option
// named in ASAN_OPTIONS or LSAN_OPTIONS still counts over these).
//
// intercept_tls_get_addr=0: the runtime's own record of dynamic thread-local storage (the blocks of
// a library loaded with dlopen, as Mesa's driver is) takes a block that starts 16 bytes into a page
// for one of an old C library, and reads the block's bounds from the 16 bytes before it. With this
// C library those bytes are the heap's header of the block, so the leak check at exit then scans
// from a stack-trace number as if it were an address: its tracer dies of a segmentation fault, and
// the program ends with status 1 though nothing leaked. Where a thread's block falls depends on the
// heap's layout, so a program failed so now and then. Unrecorded, the blocks are heap blocks that
// the check reaches from each thread's descriptor, and what they point to stays reachable.
__attribute__((visibility("default"), used)) const char *__asan_default_options(void)
{
    return "intercept_tls_get_addr=0";
}
