// The audio output back end over an audio plug-in: the machine's AI hands it each format change
// and sample block, and the plug-in reads them from the AI's registers as the hardware left them.
// The machine plays through the frontend's back end instead (custom/audio), so nothing installs
// this one.
#pragma once

#include <cstddef>

#include "device/rcp/ai/ai_controller.h"

// The back-end data is the machine's AI controller.
extern const audio_out_backend_interface g_iaudio_out_backend_plugin_compat;

// Puts the DAC rate that gives <frequency> on the AI's video clock into AI_DACRATE_REG, tells the
// plug-in (with the ROM's system type) and puts the register back.
void audio_plugin_set_format(void *aout, unsigned int frequency, unsigned int bits);
// Puts the block's RDRAM offset and size into AI_DRAM_ADDR_REG and AI_LEN_REG, tells the plug-in
// and puts both back. A block that does not lie in RDRAM is not handed on.
void audio_plugin_push_samples(void *aout, const void *buffer, size_t size);
