#include "vantric/libco/co.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" void kv_co_swap(cothread_t incoming, cothread_t outgoing);

namespace
{

enum { SAVE_AREA_SIZE = 512 };

alignas(16) unsigned char co_active_buffer[SAVE_AREA_SIZE];
cothread_t co_active_handle = nullptr;

void crash(void)
{
    // A co-thread entry returned: there is nothing to continue with.
    std::abort();
}

void init_save_area(unsigned char* area)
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
    }
    return co_active_handle;
}

cothread_t co_create(unsigned int stack_size, void (*entry)(void))
{
    co_active();
    size_t size = (size_t(stack_size) + SAVE_AREA_SIZE) & ~size_t(15);
    unsigned char* block = static_cast<unsigned char*>(std::aligned_alloc(16, size));
    if (block == nullptr)
    {
        return nullptr;
    }
    std::memset(block, 0, SAVE_AREA_SIZE);
    init_save_area(block);
    uint64_t* top = reinterpret_cast<uint64_t*>(block + size);
    top[-1] = reinterpret_cast<uint64_t>(&crash);
    top[-2] = reinterpret_cast<uint64_t>(entry);
    uint64_t sp = reinterpret_cast<uint64_t>(&top[-2]);
    std::memcpy(block, &sp, 8);
    return block;
}

void co_delete(cothread_t handle)
{
    std::free(handle);
}

void co_switch(cothread_t handle)
{
    cothread_t previous = co_active();
    co_active_handle = handle;
    kv_co_swap(handle, previous);
}
