/* Where guest code lives on the host: RDRAM through the processor's own link, SP memory and the
   cartridge ROM through the memory block accessor. */

#include "device/r4300/new_dynarec/dynarec_internal.h"

#include "device/memory/memory.h"
#include "device/rdram/rdram.h"

namespace
{

int inside(const void *host, size_t length, const void *base, size_t size)
{
    if (base == NULL)
    {
        return 0;
    }
    const uintptr_t h = (uintptr_t)host;
    const uintptr_t b = (uintptr_t)base;
    return h >= b && length <= size && h - b <= size - length;
}

} // namespace

uint32_t *rdram_words(void)
{
    return g_dr->rdram->dram;
}

int host_in_guest_storage(const void *host, size_t length)
{
    struct r4300_core *r4300 = g_dr;
    if (inside(host, length, r4300->rdram->dram, r4300->rdram->dram_size))
    {
        return 1;
    }
    void *base = r4300->mem->base;
    return inside(host, length, mem_base_u32(base, 0x04000000u), SP_MEM_SIZE) ||
           inside(host, length, mem_base_u32(base, 0x10000000u), CART_ROM_MAX_SIZE);
}
