/* Entry points of the dynamic recompiler. The recompiler itself is not part of this build: its
   entry points do nothing, so selecting it ends the run at once with a message. */

#include "device/r4300/r4300_core.h"
#include "device/r4300/r4300_machine.h"

int using_tlb = 0;

void new_dynarec_init(void)
{
}

void new_dyna_start(void)
{
    DebugMessage(KV64MSG_ERROR, "Dynamic recompiler not available in this build");
}

void new_dynarec_cleanup(void)
{
}

void invalidate_cached_code_new_dynarec(struct r4300_core* r4300, uint32_t address, size_t size)
{
    (void)r4300;
    (void)address;
    (void)size;
}
