// The whole emulated machine: one record, built, powered on, run, stopped and reset here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/cart/cart.h"
#include "device/controllers/game_controller.h"
#include "device/dd/dd_controller.h"
#include "device/gb/gb_cart.h"
#include "device/memory/memory.h"
#include "device/pif/bootrom_hle.h"
#include "device/pif/pif.h"
#include "device/r4300/r4300_core.h"
#include "device/rcp/ai/ai_controller.h"
#include "device/rcp/mi/mi_controller.h"
#include "device/rcp/pi/pi_controller.h"
#include "device/rcp/rdp/rdp_core.h"
#include "device/rcp/rsp/rsp_core.h"
#include "device/rcp/si/si_controller.h"
#include "device/rcp/vi/vi_controller.h"
#include "device/rdram/rdram.h"

enum
{
    // Sizes all the per-controller arrays in device, so one index refers to the same controller in
    // each.
    GAME_CONTROLLERS_COUNT = 4
};

// The parts hold pointers to one another inside this record, set by init_device. It must therefore
// stay at one address after that call, and a copy would still point into the original.
struct device
{
    r4300_core r4300;
    rdp_core dp;
    rsp_core sp;
    ai_controller ai;
    mi_controller mi;
    pi_controller pi;
    ri_controller ri;
    si_controller si;
    vi_controller vi;
    // The struct keyword keeps the type name apart from the member of the same name; rdram and
    // cart need it too.
    struct pif pif;
    struct rdram rdram;
    memory mem;
    // init_device does not set up this array or the pak and gb_carts arrays after it. Joybus
    // devices reach the PIF through the jbds and ijbds arguments.
    game_controller controllers[GAME_CONTROLLERS_COUNT];
    biopak biopaks[GAME_CONTROLLERS_COUNT];
    mempak mempaks[GAME_CONTROLLERS_COUNT];
    rumblepak rumblepaks[GAME_CONTROLLERS_COUNT];
    transferpak transferpaks[GAME_CONTROLLERS_COUNT];
    gb_cart gb_carts[GAME_CONTROLLERS_COUNT];
    struct cart cart;
    // Zeroed when no 64DD ROM is given, and a null rom inside it then marks the drive as absent.
    dd_controller dd;
};

// Call once before the functions below. The backends are kept by pointer, so they must outlive the
// device.
void init_device(device *dev, void *base, unsigned int emumode, unsigned int count_per_op,
                 int no_compiled_jump, int randomize_interrupt, void *aout,
                 const audio_out_backend_interface *iaout, unsigned int si_dma_duration,
                 size_t dram_size, void *const *jbds, const joybus_device_interface *const *ijbds,
                 unsigned int vi_clock, unsigned int expected_refresh_rate, void *af_rtc_clock,
                 const clock_backend_interface *iaf_rtc_clock, size_t rom_size,
                 uint16_t eeprom_type, void *eeprom_storage,
                 const storage_backend_interface *ieeprom_storage, uint32_t flashram_type,
                 void *flashram_storage, const storage_backend_interface *iflashram_storage,
                 void *sram_storage, const storage_backend_interface *isram_storage,
                 void *dd_rtc_clock, const clock_backend_interface *dd_rtc_iclock,
                 size_t dd_rom_size, void *dd_disk, const storage_backend_interface *dd_idisk,
                 int save_type);

void poweron_device(device *dev);
// Call after poweron_device.
void run_device(device *dev);
void stop_device(device *dev);
void hard_reset_device(device *dev);
void soft_reset_device(device *dev);

// The device behind a cartridge-bus address for a PI DMA (outputs untouched when none).
void get_pi_dma_handler(cart *cart, dd_controller *dd, uint32_t address, void **opaque,
                        const pi_dma_handler **handler);
