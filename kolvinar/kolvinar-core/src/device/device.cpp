/*
 * Builds one emulated machine from its parts, connects them, and gives the rest of the program the
 * calls to power it on, run it, stop it and reset it. init_device lays out the memory map over one
 * host block at base, then hands each part pointers to the others inside the same device record.
 * poweron_device expects that wiring to be in place, and run_device then gives control to the CPU
 * core. Stop and hard reset only set flags in that core, while soft reset queues interrupt events
 * for it. get_pi_dma_handler is passed to the PI so that a DMA can find its target from the bus
 * address.
 */
#include "device/device.h"

#include <cstring>

#include "api/callbacks.h"

// Walks the address ranges from low to high, each test relying on the earlier ones having failed.
// opaque and handler are set as a pair, because the object must be the one the handler expects:
// the domain 2 handler gets the whole cart, the two ROM-side handlers get cart_rom. For instance,
// 0x10000040 is not below 0x10000000 but is below 0x1FD00000, so it selects the cartridge ROM.
void get_pi_dma_handler(cart *cart, dd_controller *dd, uint32_t address, void **opaque,
                        const pi_dma_handler **handler)
{
    if (address < 0x05000000)
    {
        return;
    }
    if (address < 0x08000000)
    {
        // A null dd means no drive is attached; init_device passes null when there is no 64DD ROM.
        if (dd == nullptr)
        {
            return;
        }
        *opaque = dd;
        *handler = &g_dd_dma_handler;
    }
    else if (address < 0x10000000)
    {
        *opaque = cart;
        *handler = &g_cart_dom2_dma_handler;
    }
    else if (address < 0x1FD00000)
    {
        *opaque = &cart->cart_rom;
        *handler = &g_cart_rom_dma_handler;
    }
    else
    {
        *opaque = &cart->cart_rom;
        *handler = &g_cart_dom3_dma_handler;
    }
}

// Views emulated memory as single bytes. The block is kept as 32-bit words, so byte indexes into
// it may need adjusting, as the ^ 3 in init_device does.
static uint8_t *host_bytes(void *base, uint32_t address)
{
    return reinterpret_cast<uint8_t *>(mem_base_u32(base, address));
}

// Most calls below only store addresses of sibling parts, so a part may be named before its own
// init has run. The exceptions are the places where a value is read back, and those fix the order.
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
                 int save_type)
{
    // The entries carry no event number, so position alone ties a handler to its interrupt.
    // Reordering or inserting a row sends events to the wrong part.
    const interrupt_handler handlers[CP0_INTERRUPT_HANDLERS_COUNT] = {
        {&dev->vi, vi_vertical_interrupt_event}, {&dev->r4300, compare_int_handler},
        {&dev->r4300, check_int_handler},        {&dev->si, si_end_of_dma_event},
        {&dev->pi, pi_end_of_dma_event},         {&dev->r4300.cp0, special_int_handler},
        {&dev->ai, ai_end_of_dma_event},         {&dev->sp, rsp_interrupt_event},
        {&dev->dp, rdp_interrupt_event},         {&dev->pif, hw2_int_handler},
        {&dev->r4300, nmi_int_handler},          {&dev->r4300, reset_hard_handler},
        {&dev->vi, vi_frame_bound_event},
    };

    // The three sizes are cut to their maximum before anything uses them, so the memory map, the
    // RAM and the cartridge all see the same limited value.
    if (dram_size > RDRAM_MAX_SIZE)
    {
        dram_size = RDRAM_MAX_SIZE;
    }
    if (rom_size > CART_ROM_MAX_SIZE)
    {
        rom_size = CART_ROM_MAX_SIZE;
    }
    if (dd_rom_size > DD_ROM_MAX_SIZE)
    {
        dd_rom_size = DD_ROM_MAX_SIZE;
    }
    // The size of the 64DD ROM alone decides whether a drive exists; a disk without that ROM is
    // ignored.
    bool with_dd = dd_rom_size != 0;
    // Last mapped address, inclusive. A ROM of 0x800000 bytes gives 0x7FFFFF | 0x10000000 =
    // 0x107FFFFF. The zero case is separate because 0 - 1 would wrap.
    uint32_t rom_end =
        rom_size != 0 ? (static_cast<uint32_t>(rom_size - 1) | 0x10000000) : 0x10000000;
    uint32_t dd_rom_end =
        with_dd ? (static_cast<uint32_t>(dd_rom_size - 1) | 0x06000000) : 0x07FFFFFF;
    // The first row covers the whole address space with open bus and the later rows overlap it, so
    // row order matters. Both bounds are inclusive, which is why dram_size must not be 0 here.
    const mem_mapping mappings[] = {
        {0x00000000, 0xFFFFFFFF, KV64P_MEM_NOTHING, {nullptr, read_open_bus, write_open_bus}},
        {0x00000000,
         static_cast<uint32_t>(dram_size - 1),
         KV64P_MEM_RDRAM,
         {&dev->rdram, read_rdram_dram, write_rdram_dram}},
        {0x03F00000,
         0x03FFFFFF,
         KV64P_MEM_RDRAMREG,
         {&dev->rdram, read_rdram_regs, write_rdram_regs}},
        {0x04000000, 0x0400FFFF, KV64P_MEM_RSPMEM, {&dev->sp, read_rsp_mem, write_rsp_mem}},
        {0x04040000, 0x0404FFFF, KV64P_MEM_RSPREG, {&dev->sp, read_rsp_regs, write_rsp_regs}},
        {0x04080000, 0x0408FFFF, KV64P_MEM_RSP, {&dev->sp, read_rsp_regs2, write_rsp_regs2}},
        {0x04100000, 0x0410FFFF, KV64P_MEM_DP, {&dev->dp, read_dpc_regs, write_dpc_regs}},
        {0x04200000, 0x0420FFFF, KV64P_MEM_DPS, {&dev->dp, read_dps_regs, write_dps_regs}},
        {0x04300000, 0x0430FFFF, KV64P_MEM_MI, {&dev->mi, read_mi_regs, write_mi_regs}},
        {0x04400000, 0x0440FFFF, KV64P_MEM_VI, {&dev->vi, read_vi_regs, write_vi_regs}},
        {0x04500000, 0x0450FFFF, KV64P_MEM_AI, {&dev->ai, read_ai_regs, write_ai_regs}},
        {0x04600000, 0x0460FFFF, KV64P_MEM_PI, {&dev->pi, read_pi_regs, write_pi_regs}},
        {0x04700000, 0x0470FFFF, KV64P_MEM_RI, {&dev->ri, read_ri_regs, write_ri_regs}},
        {0x04800000, 0x0480FFFF, KV64P_MEM_SI, {&dev->si, read_si_regs, write_si_regs}},
        with_dd ? mem_mapping{0x05000000,
                              0x05FFFFFF,
                              KV64P_MEM_NOTHING,
                              {&dev->dd, read_dd_regs, write_dd_regs}}
                : mem_mapping{0x05000000,
                              0x05FFFFFF,
                              KV64P_MEM_NOTHING,
                              {nullptr, read_open_bus, write_open_bus}},
        with_dd ? mem_mapping{0x06000000,
                              dd_rom_end,
                              KV64P_MEM_NOTHING,
                              {&dev->dd, read_dd_rom, write_dd_rom}}
                : mem_mapping{0x06000000,
                              0x07FFFFFF,
                              KV64P_MEM_NOTHING,
                              {nullptr, read_open_bus, write_open_bus}},
        {0x08000000,
         0x0801FFFF,
         KV64P_MEM_FLASHRAMSTAT,
         {&dev->cart, read_cart_dom2, write_cart_dom2}},
        {0x10000000, rom_end, KV64P_MEM_ROM, {&dev->cart.cart_rom, read_cart_rom, write_cart_rom}},
        {0x1FC00000, 0x1FC0FFFF, KV64P_MEM_PIF, {&dev->pif, read_pif_ram, write_pif_ram}},
    };

    // Cleared even without a drive, because poweron_device takes a null dd.rom to mean that there
    // is none.
    std::memset(&dev->dd, 0, sizeof(dev->dd));
    if (with_dd)
    {
        init_dd(&dev->dd, dd_rtc_clock, dd_rtc_iclock, mem_base_u32(base, 0x06000000), dd_rom_size,
                dd_disk, dd_idisk, &dev->r4300);
    }
    init_memory(&dev->mem, mappings, sizeof(mappings) / sizeof(mappings[0]), base);
    init_rdram(&dev->rdram, mem_base_u32(base, 0), dram_size, &dev->r4300, &dev->mem);
    init_r4300(&dev->r4300, &dev->mem, &dev->mi, &dev->rdram, handlers, emumode, count_per_op,
               no_compiled_jump, randomize_interrupt);
    init_rdp(&dev->dp, &dev->sp, &dev->mi, &dev->mem, &dev->rdram, &dev->r4300);
    init_rsp(&dev->sp, mem_base_u32(base, 0x04000000), &dev->mi, &dev->dp, &dev->ri);
    init_ai(&dev->ai, &dev->mi, &dev->ri, &dev->vi, aout, iaout);
    init_mi(&dev->mi, &dev->r4300);
    init_pi(&dev->pi, get_pi_dma_handler, &dev->cart, with_dd ? &dev->dd : nullptr, &dev->mi,
            &dev->ri, &dev->dp);
    init_ri(&dev->ri, &dev->rdram);
    init_si(&dev->si, si_dma_duration, &dev->mi, &dev->pif, &dev->ri);
    init_vi(&dev->vi, vi_clock, expected_refresh_rate, &dev->mi, &dev->dp);
    // However the game treats the VI, a frame ends after a frame's worth of time at its rate.
    dev->r4300.cp0.frame_bound_delay = vi_frame_period(&dev->vi);
    // A polling loop's turns are skipped up to the next change of the VI's line and AI's length.
    dev->r4300.poll.vi = &dev->vi;
    dev->r4300.poll.ai = &dev->ai;

    // The boot code: the cartridge's, unless a 64DD IPL is loaded and the cartridge is not a
    // 64DD-expansion cartridge (media-format byte 'C').
    uint8_t *rom = host_bytes(base, 0x10000000);
    // Boot code starts at offset 0x40, after the header. An image shorter than 0x1000 bytes is not
    // used as a boot source, and boot may stay null.
    const uint32_t *boot = rom_size >= 0x1000 ? mem_base_u32(base, 0x10000040) : nullptr;
    // The size test comes first so that the header byte is read only if the ROM reaches it. 0x3B ^
    // 3 = 0x38 finds that byte within a word stored in reversed byte order.
    if (with_dd && (rom_size < 0x40 || rom[0x3B ^ 3] != 'C') && dd_rom_size >= 0x1000)
    {
        boot = mem_base_u32(base, 0x06000040);
    }
    init_pif(&dev->pif, host_bytes(base, 0x1FC00000), jbds, ijbds, boot, &dev->r4300);
    // Comparing the pointer tells whether the 64DD boot code was really chosen. This follows
    // init_pif so that the assignment is the last word on cic.
    if (with_dd && boot == mem_base_u32(base, 0x06000040))
    {
        dev->pif.cic = {CIC_5167, 0xDD};
    }
    // Needs init_rdram to have run, since rdram_bytes reads the RAM pointer from that part.
    init_cart(&dev->cart, af_rtc_clock, iaf_rtc_clock, rom, rom_size, &dev->r4300, &dev->pi,
              eeprom_type, eeprom_storage, ieeprom_storage, flashram_type, flashram_storage,
              iflashram_storage, rdram_bytes(&dev->rdram), dram_size, sram_storage, isram_storage,
              save_type);
}

// Requires init_device first. It can be called again on the same record, as it changes state and
// not wiring.
void poweron_device(device *dev)
{
    poweron_rdram(&dev->rdram);
    poweron_r4300(&dev->r4300);
    poweron_rdp(&dev->dp);
    poweron_rsp(&dev->sp);
    poweron_ai(&dev->ai);
    poweron_mi(&dev->mi);
    poweron_pi(&dev->pi);
    poweron_ri(&dev->ri);
    poweron_si(&dev->si);
    poweron_vi(&dev->vi);
    poweron_pif(&dev->pif);
    poweron_cart(&dev->cart);
    for (pif_channel &c : dev->pif.channels)
    {
        // A channel may be empty, and a joybus device may have no power-on step, so both pointers
        // are checked.
        if (c.ijbd != nullptr && c.ijbd->poweron != nullptr)
        {
            c.ijbd->poweron(c.jbd);
        }
    }
    if (dev->dd.rom != nullptr)
    {
        poweron_dd(&dev->dd);
    }
}

// Hands control to the CPU core; the other parts act through its memory accesses and interrupt
// events.
void run_device(device *dev)
{
    run_r4300(&dev->r4300);
}

// Raises the flag behind r4300_stop and returns at once, without waiting for run_device to end.
void stop_device(device *dev)
{
    *r4300_stop(&dev->r4300) = 1;
}

// Only leaves a request for the CPU core to pick up; nothing is reset by the time this returns.
void hard_reset_device(device *dev)
{
    dev->r4300.reset_hard_job = 1;
}

// Queues HW2_INT with no delay and NMI_INT with a delay of 50000000, so the game gets its warning
// interrupt before the reset itself arrives.
void soft_reset_device(device *dev)
{
    add_interrupt_event(&dev->r4300.cp0, HW2_INT, 0);
    add_interrupt_event(&dev->r4300.cp0, NMI_INT, 50000000);
}
