#pragma once

/* What the processor uses of the machine around it. */

#include "api/callbacks.h"
#include "api/kv64p_types.h"
#include "device/device.h"
#include "device/memory/memory.h"
#include "device/pif/bootrom_hle.h"
#include "device/rcp/mi/mi_controller.h"
#include "device/rdram/rdram.h"
#include "main/main.h"
#include "main/savestates.h"
