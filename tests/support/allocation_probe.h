// The largest single heap block that a piece of code asks for, seen through the address
// sanitizer's allocation hooks. A reader that takes a block of the size a header declares
// before it has checked the data shows up here even when it refuses the file afterwards.
// Without the sanitizer there are no hooks, and `available()` is false. Beside it, the live heap
// of the whole process.
#ifndef QV_TEST_ALLOCATION_PROBE_H
#define QV_TEST_ALLOCATION_PROBE_H

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QV_ALLOCATION_PROBE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ALLOCATION_PROBE 1
#endif
#endif

#ifdef QV_ALLOCATION_PROBE
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *));
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace allocation_probe
{

inline std::atomic<bool> &recording()
{
    static std::atomic<bool> on{false};
    return on;
}

inline std::atomic<size_t> &largest()
{
    static std::atomic<size_t> size{0};
    return size;
}

inline void on_malloc(const volatile void *, size_t size)
{
    if (!recording().load(std::memory_order_relaxed))
        return;
    size_t seen = largest().load(std::memory_order_relaxed);
    while (size > seen && !largest().compare_exchange_weak(seen, size))
    {
    }
}

inline void on_free(const volatile void *) {}

inline bool available()
{
#ifdef QV_ALLOCATION_PROBE
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    return installed;
#else
    return false;
#endif
}

// The bytes of the heap blocks of the whole process allocated and not yet freed, every library's
// and thread's (0 without the sanitizer).
inline size_t live_bytes()
{
#ifdef QV_ALLOCATION_PROBE
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

// Runs `fn` and gives the size of the largest block allocated while it ran.
template <typename Fn>
size_t largest_during(Fn &&fn)
{
    available();
    largest().store(0);
    recording().store(true);
    fn();
    recording().store(false);
    return largest().load();
}

} // namespace allocation_probe

#endif
