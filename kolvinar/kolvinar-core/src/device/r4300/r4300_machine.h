#pragma once

/* What the processor uses of the machine around it. */

#include "api/callbacks.h"
#include "api/kv64p_types.h"
#include "device/memory/memory.h"
#include "device/rcp/mi/mi_controller.h"

#if __has_include("main/savestates.h")
#include "main/savestates.h"
#define R4300_HAVE_SAVESTATES 1
#endif
#if __has_include("main/main.h")
#include "main/main.h"
#define R4300_HAVE_MAIN 1
#endif
#if __has_include("device/rdram/rdram.h")
#include "device/rdram/rdram.h"
#define R4300_HAVE_RDRAM 1
#endif
#if __has_include("device/device.h") && __has_include("device/pif/bootrom_hle.h")
#include "device/device.h"
#include "device/pif/bootrom_hle.h"
#define R4300_HAVE_DEVICE 1
#endif
