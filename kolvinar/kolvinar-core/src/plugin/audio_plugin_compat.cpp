/*
 * Lets an audio plug-in that reads AI registers serve as an output back end. Both calls lend the
 * registers for the length of one callback: save, overwrite, notify, restore.
 */
#include "plugin/audio_plugin_compat.h"

#include <cstdint>

#include "device/rcp/vi/vi_controller.h"
#include "device/rdram/rdram.h"
#include "main/rom.h"
#include "plugin/plugin.h"

void audio_plugin_set_format(void *aout, unsigned int frequency, unsigned int)
{
    ai_controller *ai = static_cast<ai_controller *>(aout);
    // Also guards the division below against a zero frequency.
    if (frequency == 0 || audio.aiDacrateChanged == nullptr)
    {
        return;
    }
    const uint32_t saved = ai->regs[AI_DACRATE_REG];
    // The register holds the divider minus one: a 48,000,000 Hz clock and 48,000 Hz give 999.
    ai->regs[AI_DACRATE_REG] = ai->vi->clock / frequency - 1;
    audio.aiDacrateChanged(ROM_PARAMS.systemtype);
    ai->regs[AI_DACRATE_REG] = saved;
}

void audio_plugin_push_samples(void *aout, const void *buffer, size_t size)
{
    ai_controller *ai = static_cast<ai_controller *>(aout);
    rdram *r = ai->ri->rdram;
    const uintptr_t start = reinterpret_cast<uintptr_t>(rdram_bytes(r));
    const uintptr_t block = reinterpret_cast<uintptr_t>(buffer);
    // Testing block < start first keeps the subtraction from wrapping, and comparing size with the
    // room left avoids an overflowing sum.
    if (audio.aiLenChanged == nullptr || block < start || block - start > r->dram_size ||
        size > r->dram_size - (block - start))
    {
        return;
    }
    const uint32_t saved_address = ai->regs[AI_DRAM_ADDR_REG];
    const uint32_t saved_length = ai->regs[AI_LEN_REG];
    ai->regs[AI_DRAM_ADDR_REG] = static_cast<uint32_t>(block - start);
    ai->regs[AI_LEN_REG] = static_cast<uint32_t>(size);
    audio.aiLenChanged();
    ai->regs[AI_DRAM_ADDR_REG] = saved_address;
    ai->regs[AI_LEN_REG] = saved_length;
}

const audio_out_backend_interface g_iaudio_out_backend_plugin_compat = {audio_plugin_set_format,
                                                                        audio_plugin_push_samples};
