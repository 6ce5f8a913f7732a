#include "vantric/libco/co.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define CO_TELL_SANITIZER 1
#else
#define CO_TELL_SANITIZER 0
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define CO_TELL_TSAN 1
#else
#define CO_TELL_TSAN 0
#endif

extern "C" void kv_co_swap(cothread_t incoming, cothread_t outgoing);

namespace
{

enum
{
    SAVE_AREA_SIZE = 512
};
/* Beyond the registers the switch saves: the stack's lowest address and size (0 until known, for
   the thread's own stack) and the entry of a fresh co-thread, for the address sanitizer, which
   must be told about every change of stack; and the thread sanitizer's fiber of the co-thread,
   so that it keeps one shadow stack and one clock per co-thread. */
enum
{
    STACK_LOW = 64,
    STACK_SIZE = 72,
    ENTRY = 80,
    TSAN_FIBER = 88
};

alignas(16) unsigned char co_active_buffer[SAVE_AREA_SIZE];
cothread_t co_active_handle = nullptr;
/* The co-thread a switch leaves. */
cothread_t co_leaving = nullptr;

template <typename T>
T area_get(cothread_t h, int offset)
{
    T v;
    std::memcpy(&v, static_cast<unsigned char *>(h) + offset, sizeof(v));
    return v;
}

template <typename T>
void area_set(cothread_t h, int offset, T v)
{
    std::memcpy(static_cast<unsigned char *>(h) + offset, &v, sizeof(v));
}

/* Completes a switch on the stack just entered and records the stack it left. */
void finish_switch(void *fake_stack)
{
#if CO_TELL_SANITIZER
    const void *low = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(fake_stack, &low, &size);
    if (co_leaving != nullptr && area_get<size_t>(co_leaving, STACK_SIZE) == 0)
    {
        area_set(co_leaving, STACK_LOW, low);
        area_set(co_leaving, STACK_SIZE, size);
    }
#else
    (void)fake_stack;
#endif
}

/* First code of every co-thread. */
void co_entry(void)
{
    finish_switch(nullptr);
    area_get<void (*)(void)>(co_active_handle, ENTRY)();
}

void crash(void)
{
    // A co-thread entry returned: there is nothing to continue with.
    std::abort();
}

void init_save_area(unsigned char *area)
{
    uint32_t mxcsr = 0;
    uint16_t fcw = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    __asm__ volatile("fnstcw %0" : "=m"(fcw));
    std::memcpy(area + 56, &mxcsr, 4);
    std::memcpy(area + 60, &fcw, 2);
}

} // namespace

cothread_t co_active(void)
{
    if (co_active_handle == nullptr)
    {
        co_active_handle = co_active_buffer;
#if CO_TELL_TSAN
        area_set(co_active_handle, TSAN_FIBER, __tsan_get_current_fiber());
#endif
    }
    return co_active_handle;
}

cothread_t co_create(unsigned int stack_size, void (*entry)(void))
{
    co_active();
    size_t size = (size_t(stack_size) + SAVE_AREA_SIZE) & ~size_t(15);
    unsigned char *block = static_cast<unsigned char *>(std::aligned_alloc(16, size));
    if (block == nullptr)
    {
        return nullptr;
    }
    std::memset(block, 0, SAVE_AREA_SIZE);
    init_save_area(block);
    uint64_t *top = reinterpret_cast<uint64_t *>(block + size);
    top[-1] = reinterpret_cast<uint64_t>(&crash);
    top[-2] = reinterpret_cast<uint64_t>(&co_entry);
    area_set(block, STACK_LOW, static_cast<const void *>(block + SAVE_AREA_SIZE));
    area_set(block, STACK_SIZE, size - SAVE_AREA_SIZE);
    area_set(block, ENTRY, entry);
#if CO_TELL_TSAN
    area_set(block, TSAN_FIBER, __tsan_create_fiber(0));
#endif
    uint64_t sp = reinterpret_cast<uint64_t>(&top[-2]);
    std::memcpy(block, &sp, 8);
    return block;
}

void co_delete(cothread_t handle)
{
#if CO_TELL_TSAN
    if (handle != nullptr)
    {
        __tsan_destroy_fiber(area_get<void *>(handle, TSAN_FIBER));
    }
#endif
    std::free(handle);
}

void co_switch(cothread_t handle)
{
    cothread_t previous = co_active();
    co_active_handle = handle;
    co_leaving = previous;
    void *fake_stack = nullptr;
#if CO_TELL_SANITIZER
    __sanitizer_start_switch_fiber(&fake_stack, area_get<const void *>(handle, STACK_LOW),
                                   area_get<size_t>(handle, STACK_SIZE));
#endif
#if CO_TELL_TSAN
    __tsan_switch_to_fiber(area_get<void *>(handle, TSAN_FIBER), 0);
#endif
    kv_co_swap(handle, previous);
    finish_switch(fake_stack);
}
