/*
 * Saves the emulated machine to one fixed-layout memory image and restores it from such an image.
 * A job and a buffer are posted through the shared job variables; the machine side later runs the
 * job, reports completion and clears the request. Saving serializes into a private zeroed block
 * and copies it out whole. Loading copies the caller's buffer, checks the header, walks the fields
 * for range, and only then overwrites the device, so a refused state leaves the machine as it was.
 * The writer, the range check and the loaders must all agree on field order and gaps.
 */
#include "main/savestates.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "api/callbacks.h"
#include "device/device.h"
#include "main/host.h"
#include "main/main.h"
#include "main/rom.h"
#include "plugin/plugin.h"

namespace
{

savestates_job job = savestates_job_nothing;
// Holds the address of the state buffer in memory, not a path. The memory belongs to whoever
// posted the job: it is only borrowed here and is never freed, so it has to stay valid until the
// job's completion has been reported.
void *fname = nullptr;
size_t fname_size = 0;
unsigned int slot = 0;
int autoinc_save_slot = 0;
// Guards fname and fname_size as well as the copies into and out of the caller's buffer. It is not
// recursive, and the save and load functions take it themselves, so no caller may hold it when
// calling them.
std::mutex savestates_lock;

// Little-endian field writer over a buffer of known size.
struct writer
{
    uint8_t *p;
    size_t size;
    size_t pos;

    // A field that would cross the end is dropped whole, yet pos still moves on, so the position
    // always tells where the layout stands. Values are copied in the host's byte order, which
    // gives the little-endian format on a little-endian host.
    void bytes(const void *src, size_t n)
    {
        if (pos + n <= size)
        {
            std::memcpy(p + pos, src, n);
        }
        pos += n;
    }
    void u8(uint8_t v)
    {
        bytes(&v, 1);
    }
    void u16(uint16_t v)
    {
        bytes(&v, 2);
    }
    void u32(uint32_t v)
    {
        bytes(&v, 4);
    }
    void u64(uint64_t v)
    {
        bytes(&v, 8);
    }
    // Leaves the gap's bytes as they were. They come out as zero because the save function hands
    // over memory from calloc.
    void skip(size_t n)
    {
        pos += n;
    }
};

// Reader that never reads past its buffer (missing bytes read as 0).
struct reader
{
    const uint8_t *p;
    size_t size;
    size_t pos;

    // A field that only partly fits reads as zero in full, not as its available bytes: with size
    // 12 and pos 10, u32 gives 0 and pos becomes 14. Callers therefore never see uninitialized
    // values, but they get no sign of the shortage either, which is why lengths are checked
    // beforehand.
    void bytes(void *dst, size_t n)
    {
        if (pos + n <= size)
        {
            std::memcpy(dst, p + pos, n);
        }
        else
        {
            std::memset(dst, 0, n);
        }
        pos += n;
    }
    uint8_t u8()
    {
        uint8_t v;
        bytes(&v, 1);
        return v;
    }
    uint16_t u16()
    {
        uint16_t v;
        bytes(&v, 2);
        return v;
    }
    uint32_t u32()
    {
        uint32_t v;
        bytes(&v, 4);
        return v;
    }
    uint64_t u64()
    {
        uint64_t v;
        bytes(&v, 8);
        return v;
    }
    void skip(size_t n)
    {
        pos += n;
    }
};

// The offsets count from the start of the state, header included, and build on each other:
// 16788288 + 1024 for the queue gives 16789312, and 4 more for the using_tlb word gives 16789316.
// The last two also serve as the lengths of the older, shorter versions, so they cannot move
// without making those states unreadable.
enum
{
    OFFSET_EVENT_QUEUE = 16788288,
    OFFSET_USING_TLB = 16789312,
    OFFSET_EXTENSION = 16789316,
    EXTENSION_SIZE = 4096,
    EVENT_QUEUE_SIZE = 1024,
    DD_DISK_ID_OFFSET = 0x43670,
};

// Gives the four bytes at a fixed place in the disk image, which tie a state to the disk it was
// saved with. Returns 0 when there is no drive, no image, or an image too short to hold all four
// bytes; a state saved without a disk thus carries 0 as well.
uint32_t dd_disk_id(device *dev)
{
    if (dev->dd.rom == nullptr || dev->dd.idisk == nullptr)
    {
        return 0;
    }
    const uint8_t *image = dev->dd.idisk->data(dev->dd.disk);
    if (image == nullptr || dev->dd.idisk->size(dev->dd.disk) < DD_DISK_ID_OFFSET + 4)
    {
        return 0;
    }
    uint32_t id;
    std::memcpy(&id, image + DD_DISK_ID_OFFSET, 4);
    return id;
}

// The order of calls here is the file format. Adding, dropping or resizing a field shifts
// everything behind it, so the same change is needed in the load functions and in the skips of
// state_field_out_of_range. Saving is not purely a read of the machine: it also restarts the frame
// bound on the way.
void write_state(device *dev, writer &w)
{
    r4300_core *r4300 = &dev->r4300;
    w.bytes("KVS+SAVE", 8);
    // The version is the one number stored with its highest byte first: 0x00010400 becomes the
    // bytes 00 01 04 00. The loader swaps it back before comparing. Magic, version and MD5 take 8
    // + 4 + 32 = 44 bytes, the position where both readers start.
    uint32_t version_be = __builtin_bswap32(SAVESTATE_VERSION);
    w.bytes(&version_be, 4);
    w.bytes(ROM_SETTINGS.MD5, 32);

    for (unsigned i = 0; i < RDRAM_REGS_COUNT; ++i)
    {
        w.u32(dev->rdram.regs[0][i]);
    }
    w.skip(4);
    uint32_t mode = dev->mi.regs[MI_INIT_MODE_REG];
    w.u32(mode);
    // The register is stored a second time, split into its parts: a mode of 0x185 gives the bytes
    // 5, 1, 1, 0. The loader takes only the whole word and skips these four bytes, but they must
    // stay to keep the later offsets. The interrupt mask and the SP and DP status flags below
    // follow the same pattern.
    w.u8(mode & 0x7F);
    w.u8((mode >> 7) & 1);
    w.u8((mode >> 8) & 1);
    w.u8((mode >> 9) & 1);
    w.u32(dev->mi.regs[MI_VERSION_REG]);
    w.u32(dev->mi.regs[MI_INTR_REG]);
    w.u32(dev->mi.regs[MI_INTR_MASK_REG]);
    w.skip(4);
    for (unsigned i = 0; i < 6; ++i)
    {
        w.u8((dev->mi.regs[MI_INTR_MASK_REG] >> i) & 1);
    }
    w.skip(2);
    for (unsigned i = 0; i < PI_REGS_COUNT; ++i)
    {
        w.u32(dev->pi.regs[i]);
    }
    for (unsigned i = SP_MEM_ADDR_REG; i <= SP_WR_LEN_REG; ++i)
    {
        w.u32(dev->sp.regs[i]);
    }
    w.skip(4);
    w.u32(dev->sp.regs[SP_STATUS_REG]);
    // Fifteen flag bytes and one byte of padding make 16, so the words that follow stay aligned to
    // four bytes. The DP status below does the same with 11 + 1.
    for (unsigned i = 0; i < 15; ++i)
    {
        w.u8((dev->sp.regs[SP_STATUS_REG] >> i) & 1);
    }
    w.skip(1);
    w.u32(dev->sp.regs[SP_DMA_FULL_REG]);
    w.u32(dev->sp.regs[SP_DMA_BUSY_REG]);
    w.u32(dev->sp.regs[SP_SEMAPHORE_REG]);
    w.u32(dev->sp.regs2[SP_PC_REG]);
    w.u32(dev->sp.regs2[SP_IBIST_REG]);
    w.u32(dev->si.regs[SI_DRAM_ADDR_REG]);
    w.u32(dev->si.regs[SI_PIF_ADDR_RD64B_REG]);
    w.u32(dev->si.regs[SI_PIF_ADDR_WR64B_REG]);
    w.u32(dev->si.regs[SI_STATUS_REG]);
    for (unsigned i = 0; i < VI_REGS_COUNT; ++i)
    {
        w.u32(dev->vi.regs[i]);
    }
    w.u32(dev->vi.delay);
    for (unsigned i = 0; i < RI_REGS_COUNT; ++i)
    {
        w.u32(dev->ri.regs[i]);
    }
    for (unsigned i = 0; i < AI_REGS_COUNT; ++i)
    {
        w.u32(dev->ai.regs[i]);
    }
    // The second buffer goes out before the first, and the loader reads them in that order. Their
    // addresses are not stored; the loader derives them from the AI address register.
    w.u32(dev->ai.fifo[1].duration);
    w.u32(dev->ai.fifo[1].length);
    w.u32(dev->ai.fifo[0].duration);
    w.u32(dev->ai.fifo[0].length);
    w.u32(dev->dp.dpc_regs[DPC_START_REG]);
    w.u32(dev->dp.dpc_regs[DPC_END_REG]);
    w.u32(dev->dp.dpc_regs[DPC_CURRENT_REG]);
    w.skip(4);
    w.u32(dev->dp.dpc_regs[DPC_STATUS_REG]);
    for (unsigned i = 0; i < 11; ++i)
    {
        w.u8((dev->dp.dpc_regs[DPC_STATUS_REG] >> i) & 1);
    }
    w.skip(1);
    for (unsigned i = DPC_CLOCK_REG; i <= DPC_TMEM_REG; ++i)
    {
        w.u32(dev->dp.dpc_regs[i]);
    }
    for (unsigned i = 0; i < DPS_REGS_COUNT; ++i)
    {
        w.u32(dev->dp.dps_regs[i]);
    }
    size_t rdram_at = w.pos;
    w.bytes(dev->rdram.dram, dev->rdram.dram_size);
    // RDRAM always takes up its maximum size in the state, whatever the machine has. With less
    // memory fitted, the rest of the area stays zero and the position jumps over it, so every
    // later field keeps its fixed offset.
    w.pos = rdram_at + RDRAM_MAX_SIZE;
    w.bytes(dev->sp.mem, SP_MEM_SIZE);
    w.bytes(dev->pif.ram, PIF_RAM_SIZE);
    w.u32(static_cast<uint32_t>(dev->cart.use_flashram));
    w.u32(dev->cart.flashram.mode);
    // The first status word forms the upper half of one 64-bit value, so in the little-endian file
    // the second word comes first. The loader splits it the same way.
    w.u64((uint64_t(dev->cart.flashram.status[0]) << 32) | dev->cart.flashram.status[1]);
    w.u32(dev->cart.flashram.erase_offset);
    w.u32(dev->cart.flashram.write_pointer);
    w.bytes(r4300->cp0.tlb.LUT_r, sizeof(r4300->cp0.tlb.LUT_r));
    w.bytes(r4300->cp0.tlb.LUT_w, sizeof(r4300->cp0.tlb.LUT_w));
    w.u32(*r4300_llbit(r4300));
    w.bytes(r4300_regs(r4300), 32 * 8);
    w.bytes(r4300_cp0_regs(&r4300->cp0), 32 * 4);
    w.u64(static_cast<uint64_t>(*r4300_mult_lo(r4300)));
    w.u64(static_cast<uint64_t>(*r4300_mult_hi(r4300)));
    const cp1_reg *fpr = r4300_cp1_regs(&r4300->cp1);
    for (unsigned i = 0; i < 32; ++i)
    {
        w.u64(fpr[i].dword);
    }
    w.u32(*r4300_cp1_fcr0(&r4300->cp1));
    w.u32(*r4300_cp1_fcr31(&r4300->cp1));
    // Each entry takes 52 bytes, gaps included: 28 for the fields and 24 for the six derived
    // addresses. The derived ranges are saved too, which lets the range check compare them with
    // the fields they come from.
    for (const tlb_entry &e : r4300->cp0.tlb.entries)
    {
        w.u16(static_cast<uint16_t>(e.mask));
        w.skip(2);
        w.u32(e.vpn2);
        w.u8(e.g);
        w.u8(e.asid);
        w.skip(2);
        w.u32(e.pfn_even);
        w.u8(e.c_even);
        w.u8(e.d_even);
        w.u8(e.v_even);
        w.skip(1);
        w.u32(e.pfn_odd);
        w.u8(e.c_odd);
        w.u8(e.d_odd);
        w.u8(e.v_odd);
        w.u8(e.r);
        w.u32(e.start_even);
        w.u32(e.end_even);
        w.u32(e.phys_even);
        w.u32(e.start_odd);
        w.u32(e.end_odd);
        w.u32(e.phys_odd);
    }
    w.u32(*r4300_pc(r4300));
    // The frame bound is not saved: it restarts from the saved Count here as it does at a load,
    // so that a machine that goes on and one that loads the state end the same frames.
    restart_frame_bound(&r4300->cp0);
    w.u32(*r4300_cp0_next_interrupt(&r4300->cp0));
    w.skip(4);
    w.u32(dev->vi.field);
    // The queue is built in a zeroed local block so that the bytes behind its last entry are the
    // same in each save rather than leftover stack contents.
    char queue[EVENT_QUEUE_SIZE];
    std::memset(queue, 0, sizeof(queue));
    save_eventqueue_infos(&r4300->cp0, queue);
    w.bytes(queue, sizeof(queue));
    w.u32(static_cast<uint32_t>(using_tlb));

    // Extension block.
    w.u32(dev->ai.last_read);
    w.u32(dev->ai.delayed_carry);
    w.u32(dev->cart.cart_rom.last_write);
    w.skip(8);
    w.u16(dev->cart.af_rtc.control);
    w.skip(2);
    w.u64(static_cast<uint64_t>(dev->cart.af_rtc.now));
    w.u64(static_cast<uint64_t>(dev->cart.af_rtc.last_update_rtc));
    for (const game_controller &c : dev->controllers)
    {
        w.u8(c.status);
    }
    for (const rumblepak &r : dev->rumblepaks)
    {
        w.u8(r.state);
    }
    for (const transferpak &t : dev->transferpaks)
    {
        // These four words and the 28 empty fingerprint bytes form a short record of 44 bytes. A
        // nonzero first fingerprint byte would announce a record of 136 bytes, which the loader
        // also steps over correctly.
        w.u32(t.enabled);
        w.u32(t.bank);
        w.u32(t.access_mode);
        w.u32(t.access_mode_changed);
        // No Game Boy cartridge can be inserted: the fingerprint stays empty (short record).
        w.skip(28);
    }
    for (const pif_channel &c : dev->pif.channels)
    {
        // A channel's pointer means nothing in another run, so its offset into PIF RAM is stored
        // instead. A pointer that is null or lies elsewhere becomes 0xFF, whose top bit tells the
        // loader to disable the channel.
        bool in_ram = c.tx != nullptr && c.tx >= dev->pif.ram && c.tx < dev->pif.ram + PIF_RAM_SIZE;
        w.u8(in_ram ? static_cast<uint8_t>(c.tx - dev->pif.ram) : 0xFF);
    }
    // This is the order for states from 1.3 on: direction, pending work, then the line length.
    // Version 1.2 has the line length first, which is why both the check and the loader branch on
    // that version.
    w.u8(dev->si.dma_dir);
    w.u8(dev->dp.do_on_unfreeze);
    w.u32(dev->vi.count_per_scanline);
    for (unsigned m = 1; m < RDRAM_MAX_MODULES_COUNT; ++m)
    {
        for (unsigned i = 0; i < RDRAM_REGS_COUNT; ++i)
        {
            w.u32(dev->rdram.regs[m][i]);
        }
    }
    uint32_t disk_id = dd_disk_id(dev);
    w.u32(disk_id);
    if (dev->dd.rom != nullptr && dev->dd.idisk != nullptr)
    {
        for (unsigned i = 0; i < DD_ASIC_REGS_COUNT; ++i)
        {
            w.u32(dev->dd.regs[i]);
        }
        w.bytes(dev->dd.ds_buf, DD_DS_BUFFER_SIZE);
        w.bytes(dev->dd.ms_ram, DD_MS_RAM_SIZE);
        w.u64(static_cast<uint64_t>(dev->dd.rtc.now));
        w.u64(static_cast<uint64_t>(dev->dd.rtc.last_update_rtc));
        w.u32(dev->dd.bm_write);
        w.u32(dev->dd.bm_reset_held);
        w.u32(dev->dd.bm_block);
        w.u32(dev->dd.bm_zone);
        w.u32(dev->dd.bm_track_offset);
    }
    else
    {
        w.skip(432);
    }
    w.u32(0); // stop_after_jal: the recompiler's, 0 without it
}

// Bounds that no machine this core runs can leave behind. A field outside them (a damaged or
// foreign state) would drive the machine into a frame that never ends or a flood of errors.
bool known_event_type(uint32_t type)
{
    switch (type)
    {
        case VI_INT:
        case COMPARE_INT:
        case CHECK_INT:
        case SI_INT:
        case PI_INT:
        case SPECIAL_INT:
        case AI_INT:
        case SP_INT:
        case DP_INT:
        case HW2_INT:
        case NMI_INT:
            return true;
        default:
            return false;
    }
}

// The TLB entry as the machine's TLB writes leave it: its fields in their widths and the
// derived ranges made from them (or all zero, as at power-on).
bool tlb_entry_in_range(const tlb_entry &e)
{
    if (static_cast<uint16_t>(e.mask) > 0xFFF || e.vpn2 > 0x7FFFF || e.pfn_even > 0xFFFFFF ||
        e.pfn_odd > 0xFFFFFF || e.g > 1 || e.c_even > 7 || e.c_odd > 7 || e.d_even > 1 ||
        e.d_odd > 1 || e.v_even > 1 || e.v_odd > 1)
    {
        return false;
    }
    // An entry never written has to be accepted separately, because the formulas below do not give
    // zero for it: with mask 0 and vpn2 0 they make end_even 0xFFF and start_odd 0x1000.
    if (e.mask == 0 && e.vpn2 == 0 && e.pfn_even == 0 && e.pfn_odd == 0 && e.start_even == 0 &&
        e.end_even == 0 && e.phys_even == 0 && e.start_odd == 0 && e.end_odd == 0 &&
        e.phys_odd == 0)
    {
        return true;
    }
    // Each entry maps two neighbouring pages, even then odd. With vpn2 1 and mask 0 the even page
    // is 0x2000 to 0x2FFF and the odd one 0x3000 to 0x3FFF; with mask 3 each page is 0x4000 bytes
    // long. Stored ranges that differ from these would make lookups disagree with the entry's own
    // fields.
    const uint32_t start_even = e.vpn2 << 13;
    const uint32_t end_even = start_even + (uint32_t(uint16_t(e.mask)) << 12) + 0xFFF;
    const uint32_t end_odd = end_even + 1 + (uint32_t(uint16_t(e.mask)) << 12) + 0xFFF;
    return e.start_even == start_even && e.end_even == end_even &&
           e.phys_even == e.pfn_even << 12 && e.start_odd == end_even + 1 && e.end_odd == end_odd &&
           e.phys_odd == e.pfn_odd << 12;
}

// A lookup-table word is 0 (no mapping) or 0x80000000 | a physical address below 0x20000000.
bool lut_in_range(const uint8_t *p, size_t words)
{
    for (size_t i = 0; i < words; ++i)
    {
        uint32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        if (v != 0 && (v & 0xE0000000u) != 0x80000000u)
        {
            return false;
        }
    }
    return true;
}

// Walks the state as the loader reads it and names the first field out of range (nullptr when
// every field can drive the machine). Nothing of the machine changes here.
const char *state_field_out_of_range(const device *dev, const std::vector<uint8_t> &copy,
                                     uint32_t version)
{
    // Starts behind the 44-byte header, which is already checked. Each skip below sums the sizes
    // of the fields the loader reads at that place, in the same order, so a wrong sum would make
    // every later test look at the wrong bytes and refuse good states.
    reader r{copy.data(), copy.size(), 44};
    r.skip(RDRAM_REGS_COUNT * 4 + 4 + 4 + 4 + 4);
    const uint32_t mi_intr = r.u32();
    const uint32_t mi_mask = r.u32();
    if (mi_intr > 0x3F || mi_mask > 0x3F)
    {
        return "MI interrupt registers";
    }
    r.skip(4 + 6 + 2 + PI_REGS_COUNT * 4 + (SP_WR_LEN_REG - SP_MEM_ADDR_REG + 1) * 4 + 4);
    if (r.u32() > 0x7FFF)
    {
        return "RSP status";
    }
    r.skip(16);
    const uint32_t sp_dma_full = r.u32();
    const uint32_t sp_dma_busy = r.u32();
    const uint32_t sp_semaphore = r.u32();
    if (sp_dma_full > 1 || sp_dma_busy > 1 || sp_semaphore > 1)
    {
        return "RSP DMA registers";
    }
    r.skip(4 + 4 + 4 * 4);
    r.skip(VI_REGS_COUNT * 4);
    // A field lasts about a frame: even an overridden count per scan line over the VI's 1024
    // lines stays within a few frames.
    const uint64_t vi_bound = 4ull * vi_frame_period(&dev->vi);
    // The bound comes from the device's present VI, not from the state's registers, since nothing
    // has been loaded yet. It is kept for the scan line length tested near the end.
    const uint32_t vi_delay = r.u32();
    if (vi_delay > vi_bound)
    {
        return "VI field period";
    }
    r.skip(RI_REGS_COUNT * 4 + AI_REGS_COUNT * 4);
    const uint32_t fifo1_duration = r.u32();
    r.skip(4);
    const uint32_t fifo0_duration = r.u32();
    const uint32_t fifo0_length = r.u32();
    if (fifo0_duration > 0x7FFFFFFF || fifo1_duration > 0x7FFFFFFF)
    {
        return "AI buffer durations";
    }
    r.skip(3 * 4 + 4);
    if (r.u32() > 0x7FF)
    {
        return "RDP status";
    }
    r.skip(11 + 1 + (DPC_TMEM_REG - DPC_CLOCK_REG + 1) * 4 + DPS_REGS_COUNT * 4);
    r.skip(RDRAM_MAX_SIZE + SP_MEM_SIZE + PIF_RAM_SIZE);
    r.skip(4);
    if (r.u32() > FLASHRAM_MODE_STATUS)
    {
        return "flash RAM mode";
    }
    r.skip(8 + 4 + 4);
    // Both tables are tested in one pass: lut_words is the length of one, so together they have 2
    // * lut_words words or 8 * lut_words bytes. The length is compared first because the test
    // reads straight from the copy and not through the reader, which would have guarded the end.
    const size_t lut_words = sizeof(dev->r4300.cp0.tlb.LUT_r) / 4;
    if (r.pos + 8 * lut_words > copy.size() || !lut_in_range(copy.data() + r.pos, 2 * lut_words))
    {
        return "TLB lookup tables";
    }
    r.skip(8 * lut_words);
    r.skip(4 + 32 * 8 + 32 * 4 + 8 + 8 + 32 * 8 + 4 + 4);
    for (unsigned i = 0; i < TLB_ENTRIES_COUNT; ++i)
    {
        tlb_entry e;
        e.mask = static_cast<int16_t>(r.u16());
        r.skip(2);
        e.vpn2 = r.u32();
        e.g = r.u8();
        e.asid = r.u8();
        r.skip(2);
        e.pfn_even = r.u32();
        e.c_even = r.u8();
        e.d_even = r.u8();
        e.v_even = r.u8();
        r.skip(1);
        e.pfn_odd = r.u32();
        e.c_odd = r.u8();
        e.d_odd = r.u8();
        e.v_odd = r.u8();
        e.r = r.u8();
        e.start_even = r.u32();
        e.end_even = r.u32();
        e.phys_even = r.u32();
        e.start_odd = r.u32();
        e.end_odd = r.u32();
        e.phys_odd = r.u32();
        if (!tlb_entry_in_range(e))
        {
            return "TLB entries";
        }
    }
    // Instructions are four bytes long, so the two low bits of a program counter must be zero.
    if ((r.u32() & 3) != 0)
    {
        return "program counter";
    }
    r.skip(4 + 4 + 4);
    // The queue: distinct events of the machine's own kinds up to the terminator, so that the
    // frame bound always finds room beside them.
    uint32_t seen = 0;
    size_t at = r.pos;
    // Entries are 8 bytes apart with the type in the first four; the other four are not judged.
    // Types are treated as single bits, so seen collects them and a second event of the same kind
    // is caught by the AND. Frame bound entries are passed over without counting as repeats.
    for (; at + 8 <= r.pos + EVENT_QUEUE_SIZE - 4; at += 8)
    {
        uint32_t type;
        std::memcpy(&type, copy.data() + at, 4);
        if (type == 0xFFFFFFFFu)
        {
            break;
        }
        if (type == FRAME_BOUND_INT)
        {
            continue;
        }
        if (!known_event_type(type) || (seen & type) != 0)
        {
            return "interrupt queue";
        }
        seen |= type;
    }
    r.skip(EVENT_QUEUE_SIZE);
    // States of version 1.0 end right after the queue and have no such word. A value above 1 is
    // refused because the core uses it as a yes or no.
    if (version > 0x000100FF && r.u32() > 1)
    {
        return "recompiler state";
    }
    if (!(version >= 0x00010300 || version == 0x00010200))
    {
        return nullptr;
    }
    r.pos = OFFSET_EXTENSION;
    const uint32_t ai_last_read = r.u32();
    const uint32_t ai_delayed_carry = r.u32();
    // The read position must lie within the first buffer, so it is compared with the length read
    // much earlier in this walk.
    if (ai_last_read > fifo0_length || ai_delayed_carry > 1)
    {
        return "AI buffer position";
    }
    r.skip(4 + 8 + 2 + 2 + 8 + 8 + 2 * GAME_CONTROLLERS_COUNT);
    for (unsigned i = 0; i < GAME_CONTROLLERS_COUNT; ++i)
    {
        r.skip(16);
        const uint8_t fingerprint = r.u8();
        // The 16 bytes of settings, the byte just read and these 27 make the short record of 44. A
        // nonzero fingerprint adds 136 - 44 = 92 bytes; without them the channel and timing fields
        // would be read from the middle of a record.
        r.skip(27 + (fingerprint != 0 ? 136 - 44 : 0));
    }
    r.skip(PIF_CHANNELS_COUNT);
    uint32_t count_per_scanline = 0;
    uint8_t si_dma_dir = 0, do_on_unfreeze = 0;
    if (version == 0x00010200)
    {
        count_per_scanline = r.u32();
        si_dma_dir = r.u8();
        do_on_unfreeze = r.u8();
    }
    else
    {
        si_dma_dir = r.u8();
        do_on_unfreeze = r.u8();
        count_per_scanline = r.u32();
    }
    if (count_per_scanline > vi_bound)
    {
        return "VI count per scan line";
    }
    if (si_dma_dir > SI_DMA_WRITE)
    {
        return "SI DMA direction";
    }
    if (do_on_unfreeze > (DELAY_DP_INT | DELAY_UPDATESCREEN))
    {
        return "RDP pending work";
    }
    return nullptr;
}

} // namespace

void savestates_init(void) {}

void savestates_deinit(void)
{
    job = savestates_job_nothing;
    std::lock_guard<std::mutex> lock(savestates_lock);
    fname = nullptr;
    fname_size = 0;
}

// Only records the request: the machine runs it later through savestates_load or savestates_save.
// The type argument is ignored, as there is one format. A new request replaces one not yet run.
void savestates_set_job(savestates_job j, savestates_type, void *buffer, size_t size)
{
    job = j;
    std::lock_guard<std::mutex> lock(savestates_lock);
    fname = buffer;
    fname_size = size;
}

savestates_job savestates_get_job(void)
{
    return job;
}

int savestates_save_kv64p(device *dev, void *buffer, size_t size)
{
    if (size < SAVESTATE_SIZE)
    {
        main_message(KV64MSG_STATUS, 0, "State buffer of %zu bytes is too small (%u needed).", size,
                     static_cast<unsigned>(SAVESTATE_SIZE));
        return 0;
    }
    // The slot moves on before the state is built, and only once the buffer is known to be large
    // enough. It stays advanced even if the allocation below fails. The slot has no influence on
    // where the data goes; the frontend learns of it through the state callback.
    if (autoinc_save_slot)
    {
        savestates_inc_slot();
    }
    uint8_t *data = static_cast<uint8_t *>(std::calloc(1, SAVESTATE_SIZE));
    if (data == nullptr)
    {
        main_message(KV64MSG_STATUS, 0, "Insufficient memory to save state.");
        return 0;
    }
    writer w{data, SAVESTATE_SIZE, 0};
    write_state(dev, w);
    {
        // The caller's buffer is touched only here, after the whole state has been built, so a
        // failed save leaves its old contents intact.
        std::lock_guard<std::mutex> lock(savestates_lock);
        std::memcpy(buffer, data, SAVESTATE_SIZE);
    }
    std::free(data);
    return 1;
}

// Gives the number of bytes a version needs: 16789312 for 1.0, 16789316 for 1.1, which adds the
// using_tlb word, and the full size from 1.2 on.
static size_t state_size_for(uint32_t version)
{
    if (version < 0x00010100)
    {
        return OFFSET_USING_TLB;
    }
    if (version < 0x00010200)
    {
        return OFFSET_EXTENSION;
    }
    return SAVESTATE_SIZE;
}

// Checks the state's header (its magic, version, ROM and length) and copies as much of it as its
// version holds: false, with a message, when it cannot be loaded.
static bool load_state_header(const void *buffer, size_t size, std::vector<uint8_t> &copy,
                              uint32_t &version)
{
    {
        std::lock_guard<std::mutex> lock(savestates_lock);
        const uint8_t *in = static_cast<const uint8_t *>(buffer);
        // The length is tested first so that the comparisons of magic, version and MD5 stay within
        // the buffer. The length the version calls for can be tested only after the version itself
        // is known to be readable.
        if (size < 44 || std::memcmp(in, "KVS+SAVE", 8) != 0)
        {
            main_message(KV64MSG_STATUS, 0, "Savestate is not a valid Kolvinar savestate.");
            return false;
        }
        std::memcpy(&version, in + 8, 4);
        version = __builtin_bswap32(version);
        // Only the major part has to match: 0x00010400 shifted right by 16 is 1, while 0x00020000
        // gives 2 and is refused.
        if ((version >> 16) != 1)
        {
            main_message(KV64MSG_STATUS, 0,
                         "State version (%08x) isn't compatible. Please update Kolvinar.", version);
            return false;
        }
        if (std::memcmp(in + 12, ROM_SETTINGS.MD5, 32) != 0)
        {
            main_message(KV64MSG_STATUS, 0, "State ROM MD5 does not match current ROM.");
            return false;
        }
        if (size < state_size_for(version))
        {
            main_message(KV64MSG_STATUS, 0, "Savestate is truncated (%zu bytes).", size);
            return false;
        }
        // From here on the load works on this private copy, so the lock can be released and the
        // range check and the loaders are sure to see the same bytes. Anything in the buffer
        // beyond the version's length is ignored.
        copy.assign(in, in + state_size_for(version));
    }
    return true;
}

// The interface registers, from the RDRAM interface to the DP span registers.
static void load_state_registers(device *dev, reader &r)
{
    for (unsigned i = 0; i < RDRAM_REGS_COUNT; ++i)
    {
        dev->rdram.regs[0][i] = r.u32();
    }
    r.skip(4);
    dev->mi.regs[MI_INIT_MODE_REG] = r.u32();
    r.skip(4);
    dev->mi.regs[MI_VERSION_REG] = r.u32();
    dev->mi.regs[MI_INTR_REG] = r.u32();
    dev->mi.regs[MI_INTR_MASK_REG] = r.u32();
    r.skip(4 + 6 + 2);
    for (unsigned i = 0; i < PI_REGS_COUNT; ++i)
    {
        dev->pi.regs[i] = r.u32();
    }
    for (unsigned i = SP_MEM_ADDR_REG; i <= SP_WR_LEN_REG; ++i)
    {
        dev->sp.regs[i] = r.u32();
    }
    r.skip(4);
    dev->sp.regs[SP_STATUS_REG] = r.u32();
    r.skip(15 + 1);
    dev->sp.regs[SP_DMA_FULL_REG] = r.u32();
    dev->sp.regs[SP_DMA_BUSY_REG] = r.u32();
    dev->sp.regs[SP_SEMAPHORE_REG] = r.u32();
    dev->sp.regs2[SP_PC_REG] = r.u32();
    dev->sp.regs2[SP_IBIST_REG] = r.u32();
    dev->si.regs[SI_DRAM_ADDR_REG] = r.u32();
    dev->si.regs[SI_PIF_ADDR_RD64B_REG] = r.u32();
    dev->si.regs[SI_PIF_ADDR_WR64B_REG] = r.u32();
    dev->si.regs[SI_STATUS_REG] = r.u32();
    for (unsigned i = 0; i < VI_REGS_COUNT; ++i)
    {
        dev->vi.regs[i] = r.u32();
    }
    dev->vi.delay = r.u32();
    // The graphics plugin is told once the VI registers are in place, so that its callbacks find
    // the loaded values. Either callback may be absent.
    if (gfx.viStatusChanged != nullptr)
    {
        gfx.viStatusChanged();
    }
    if (gfx.viWidthChanged != nullptr)
    {
        gfx.viWidthChanged();
    }
    for (unsigned i = 0; i < RI_REGS_COUNT; ++i)
    {
        dev->ri.regs[i] = r.u32();
    }
    for (unsigned i = 0; i < AI_REGS_COUNT; ++i)
    {
        dev->ai.regs[i] = r.u32();
    }
    // The buffer's address and length keep the registers' widths (states written before the
    // registers did may hold more).
    dev->ai.regs[AI_DRAM_ADDR_REG] &= AI_DRAM_ADDR_MASK;
    dev->ai.regs[AI_LEN_REG] &= AI_LEN_MASK;
    dev->ai.fifo[1].duration = r.u32();
    dev->ai.fifo[1].length = r.u32();
    dev->ai.fifo[0].duration = r.u32();
    dev->ai.fifo[0].length = r.u32();
    dev->ai.samples_format_changed = 1;
    // The state has no addresses for the two buffers, so both get the address register's value,
    // already masked above.
    dev->ai.fifo[0].address = dev->ai.regs[AI_DRAM_ADDR_REG];
    dev->ai.fifo[1].address = dev->ai.regs[AI_DRAM_ADDR_REG];
    // The list addresses keep their 24 bits (states written before the registers did may hold
    // more); no command of an earlier list is taken as waiting for its words.
    dev->dp.dpc_regs[DPC_START_REG] = r.u32() & DPC_ADDRESS_MASK;
    dev->dp.dpc_regs[DPC_END_REG] = r.u32() & DPC_ADDRESS_MASK;
    dev->dp.dpc_regs[DPC_CURRENT_REG] = r.u32() & DPC_ADDRESS_MASK;
    dev->dp.cmd_words_left = 0;
    r.skip(4);
    dev->dp.dpc_regs[DPC_STATUS_REG] = r.u32();
    r.skip(11 + 1);
    for (unsigned i = DPC_CLOCK_REG; i <= DPC_TMEM_REG; ++i)
    {
        dev->dp.dpc_regs[i] = r.u32();
    }
    for (unsigned i = 0; i < DPS_REGS_COUNT; ++i)
    {
        dev->dp.dps_regs[i] = r.u32();
    }
}

// RDRAM, SP memory, PIF RAM, the flash RAM's state and the processor (registers, TLB, PC and the
// interrupt queue).
static void load_state_memory_and_cpu(device *dev, reader &r, uint32_t version)
{
    r4300_core *r4300 = &dev->r4300;
    size_t rdram_at = r.pos;
    r.bytes(dev->rdram.dram, dev->rdram.dram_size);
    r.pos = rdram_at + RDRAM_MAX_SIZE;
    r.bytes(dev->sp.mem, SP_MEM_SIZE);
    r.bytes(dev->pif.ram, PIF_RAM_SIZE);
    dev->cart.use_flashram = static_cast<int>(r.u32());
    dev->cart.flashram.mode = static_cast<flashram_mode>(r.u32());
    uint64_t status = r.u64();
    dev->cart.flashram.status[0] = static_cast<uint32_t>(status >> 32);
    dev->cart.flashram.status[1] = static_cast<uint32_t>(status);
    dev->cart.flashram.erase_offset = r.u32();
    dev->cart.flashram.write_pointer = r.u32();
    r.bytes(r4300->cp0.tlb.LUT_r, sizeof(r4300->cp0.tlb.LUT_r));
    r.bytes(r4300->cp0.tlb.LUT_w, sizeof(r4300->cp0.tlb.LUT_w));
    r4300->cp0.tlb.lut_written = 1;
    *r4300_llbit(r4300) = r.u32();
    r.bytes(r4300_regs(r4300), 32 * 8);
    uint32_t *cp0_regs = r4300_cp0_regs(&r4300->cp0);
    r.bytes(cp0_regs, 32 * 4);
    *r4300_mult_lo(r4300) = static_cast<int64_t>(r.u64());
    *r4300_mult_hi(r4300) = static_cast<int64_t>(r.u64());
    cp1_reg *fpr = r4300_cp1_regs(&r4300->cp1);
    for (unsigned i = 0; i < 32; ++i)
    {
        fpr[i].dword = r.u64();
    }
    *r4300_cp1_fcr0(&r4300->cp1) = r.u32();
    *r4300_cp1_fcr31(&r4300->cp1) = r.u32();
    // Must follow the loads of the CP0 and floating-point registers: the Status register decides
    // how the 32 registers are mapped. The rounding mode on the next line likewise comes from
    // FCR31, so it has to wait for that one.
    set_fpr_pointers(&r4300->cp1, cp0_regs[CP0_STATUS_REG]);
    update_x86_rounding_mode(&r4300->cp1);
    for (tlb_entry &e : r4300->cp0.tlb.entries)
    {
        e.mask = static_cast<int16_t>(r.u16());
        r.skip(2);
        e.vpn2 = r.u32();
        e.g = r.u8();
        e.asid = r.u8();
        r.skip(2);
        e.pfn_even = r.u32();
        e.c_even = r.u8();
        e.d_even = r.u8();
        e.v_even = r.u8();
        r.skip(1);
        e.pfn_odd = r.u32();
        e.c_odd = r.u8();
        e.d_odd = r.u8();
        e.v_odd = r.u8();
        e.r = r.u8();
        e.start_even = r.u32();
        e.end_even = r.u32();
        e.phys_even = r.u32();
        e.start_odd = r.u32();
        e.end_odd = r.u32();
        e.phys_odd = r.u32();
    }
    // Called after the whole table is filled in, because the loop writes the entries directly and
    // not through the TLB's own write path.
    tlb_entries_changed(&r4300->cp0.tlb);
    uint32_t pc = r.u32();
    savestates_load_set_pc(r4300, pc);
    *r4300_cp0_next_interrupt(&r4300->cp0) = r.u32();
    r.skip(4);
    dev->vi.field = r.u32() & 1;
    char queue[EVENT_QUEUE_SIZE];
    r.bytes(queue, sizeof(queue));
    queue[EVENT_QUEUE_SIZE - 4] = queue[EVENT_QUEUE_SIZE - 3] = queue[EVENT_QUEUE_SIZE - 2] =
        queue[EVENT_QUEUE_SIZE - 1] = static_cast<char>(0xFF);
    load_eventqueue_infos(&r4300->cp0, queue);
    // A 1.0 state has no such word, so using_tlb keeps the value it had before the load.
    if (version > 0x000100FF)
    {
        using_tlb = static_cast<int>(r.u32());
    }
}

// The extension block of states from 1.3 (and 1.2, whose order differs): the AI's read position,
// the real-time clocks, the paks, the PIF channels, the VI line length, the other RDRAM modules and
// the 64DD.
static void load_state_extension(device *dev, reader &r, uint32_t version)
{
    dev->ai.last_read = r.u32();
    dev->ai.delayed_carry = r.u32();
    dev->cart.cart_rom.last_write = r.u32();
    r.skip(8);
    dev->cart.af_rtc.control = r.u16();
    r.skip(2);
    dev->cart.af_rtc.now = static_cast<time_t>(r.u64());
    dev->cart.af_rtc.last_update_rtc = static_cast<time_t>(r.u64());
    for (game_controller &c : dev->controllers)
    {
        c.status = r.u8();
    }
    for (int i = 0; i < 4; ++i)
    {
        // The byte is read even when it is not used, as are the transfer pak words below. A game
        // without the pak, or a controller in raw mode, would otherwise leave the reader behind
        // and spoil all later fields.
        uint8_t state = r.u8();
        if (ROM_SETTINGS.rumble && !Controls[i].RawData)
        {
            set_rumble_reg(&dev->rumblepaks[i], state);
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        transferpak t;
        t.enabled = r.u32();
        t.bank = r.u32();
        t.access_mode = r.u32();
        t.access_mode_changed = r.u32();
        uint8_t fingerprint[28];
        r.bytes(fingerprint, sizeof(fingerprint));
        if (fingerprint[0] != 0)
        {
            r.skip(136 - 44);
        }
        if (ROM_SETTINGS.transferpak && !Controls[i].RawData)
        {
            dev->transferpaks[i].enabled = t.enabled;
            dev->transferpaks[i].bank = t.bank;
            dev->transferpaks[i].access_mode = t.access_mode;
            dev->transferpaks[i].access_mode_changed = t.access_mode_changed;
        }
    }
    for (pif_channel &c : dev->pif.channels)
    {
        uint8_t position = r.u8();
        // A position outside PIF RAM (or a command running past it) disables the channel.
        if ((position & 0x80) != 0 || position >= PIF_RAM_SIZE ||
            setup_pif_channel(&dev->pif, &c, dev->pif.ram + position) == 0)
        {
            disable_pif_channel(&c);
        }
    }
    if (version == 0x00010200)
    {
        dev->vi.count_per_scanline = r.u32();
        dev->si.dma_dir = r.u8();
        dev->dp.do_on_unfreeze = r.u8();
    }
    else
    {
        dev->si.dma_dir = r.u8();
        dev->dp.do_on_unfreeze = r.u8();
        dev->vi.count_per_scanline = r.u32();
    }
    for (unsigned m = 1; m < RDRAM_MAX_MODULES_COUNT; ++m)
    {
        for (unsigned i = 0; i < RDRAM_REGS_COUNT; ++i)
        {
            dev->rdram.regs[m][i] = r.u32();
        }
    }
    if (version >= 0x00010400)
    {
        uint32_t disk_id = r.u32();
        // The drive's data are taken only when the disk in the drive is the one of the state;
        // otherwise the drive is left as it is. This is the last block read, so passing over it
        // disturbs nothing. The c2s buffer is not in the state and is therefore cleared.
        if (dev->dd.rom != nullptr && dev->dd.idisk != nullptr && disk_id == dd_disk_id(dev))
        {
            for (unsigned i = 0; i < DD_ASIC_REGS_COUNT; ++i)
            {
                dev->dd.regs[i] = r.u32();
            }
            std::memset(dev->dd.c2s_buf, 0, DD_C2S_BUFFER_SIZE);
            r.bytes(dev->dd.ds_buf, DD_DS_BUFFER_SIZE);
            r.bytes(dev->dd.ms_ram, DD_MS_RAM_SIZE);
            dev->dd.rtc.now = static_cast<time_t>(r.u64());
            dev->dd.rtc.last_update_rtc = static_cast<time_t>(r.u64());
            dev->dd.bm_write = static_cast<uint8_t>(r.u32());
            dev->dd.bm_reset_held = static_cast<uint8_t>(r.u32());
            dev->dd.bm_block = static_cast<uint8_t>(r.u32() & 1);
            dev->dd.bm_zone = r.u32() & 15;
            dev->dd.bm_track_offset = r.u32();
        }
    }
}

// What an older state without the extension block leaves: the power-on values of those parts.
static void reset_state_extension(device *dev)
{
    dev->ai.last_read = 0;
    dev->ai.delayed_carry = 0;
    poweron_af_rtc(&dev->cart.af_rtc);
    dev->cart.cart_rom.last_write = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (Controls[i].RawData)
        {
            continue;
        }
        game_controller *c = &dev->controllers[i];
        if (c->flavor != nullptr && c->flavor->reset != nullptr)
        {
            c->flavor->reset(c);
        }
        if (ROM_SETTINGS.rumble)
        {
            poweron_rumblepak(&dev->rumblepaks[i]);
        }
        if (ROM_SETTINGS.transferpak)
        {
            poweron_transferpak(&dev->transferpaks[i]);
        }
    }
    setup_channels_format(&dev->pif);
    // The half-line of the field the state was saved in, whose length the state keeps; the VI
    // times the fields after it afresh.
    uint32_t lines = dev->vi.regs[VI_V_SYNC_REG] + 1;
    // Divides the field's length by its number of lines: a delay of 789000 with V_SYNC 525 gives
    // 789000 / 526 = 1500. The same 1500 is the fallback when V_SYNC is 0, when adding 1 wraps
    // around to 0 and would divide by zero, or when the result would be 0.
    dev->vi.count_per_scanline =
        dev->vi.regs[VI_V_SYNC_REG] == 0 || lines == 0 || dev->vi.delay / lines == 0
            ? 1500
            : dev->vi.delay / lines;
    dev->si.dma_dir = 0;
    dev->dp.do_on_unfreeze = 0;
    // Older states carry one set of RDRAM registers, so every module receives that set. The device
    // ID must still differ between modules and is set to 8 * m, which is 24 for module 3.
    for (unsigned m = 0; m < RDRAM_MAX_MODULES_COUNT; ++m)
    {
        std::memcpy(dev->rdram.regs[m], dev->rdram.regs[0], sizeof(dev->rdram.regs[0]));
        dev->rdram.regs[m][RDRAM_DEVICE_ID_REG] = 8 * m;
    }
    if (dev->dd.rom != nullptr && dev->dd.idisk != nullptr)
    {
        poweron_dd(&dev->dd);
    }
}

int savestates_load_kv64p(device *dev, const void *buffer, size_t size)
{
    std::vector<uint8_t> copy;
    uint32_t version = 0;
    if (!load_state_header(buffer, size, copy, version))
    {
        return 0;
    }
    if (const char *field = state_field_out_of_range(dev, copy, version))
    {
        main_message(KV64MSG_ERROR, 0, "Savestate refused: a field out of range (%s).", field);
        return 0;
    }

    reader r{copy.data(), copy.size(), 44};
    load_state_registers(dev, r);
    load_state_memory_and_cpu(dev, r, version);
    // Sets the position outright, because a 1.0 state lacks the using_tlb word and would leave the
    // reader four bytes short. When the state has no extension the reader is not used again.
    r.pos = OFFSET_EXTENSION;
    bool extension = version >= 0x00010300 || version == 0x00010200;
    if (extension)
    {
        load_state_extension(dev, r, version);
    }
    else
    {
        reset_state_extension(dev);
    }

    r4300_core *r4300 = &dev->r4300;
    if (input.controllerCommand != nullptr)
    {
        input.controllerCommand(-1, nullptr);
    }
    // What follows is not part of the state and would still describe the machine before the load,
    // so it is brought to a fresh start. The last address needs the program counter, which is why
    // this comes after the processor has been loaded.
    poweron_fb(&dev->dp.fb);
    dev->sp.rsp_task_locked = 0;
    r4300->cp0.interrupt_unsafe_state = 0;
    *r4300_cp0_last_addr(&r4300->cp0) = *r4300_pc(r4300);
    // A state saved while the game kept the VI interrupt off may hold no VI event: the VI scans
    // on all the same.
    set_vi_vertical_interrupt(&dev->vi);
    return 1;
}

namespace
{

// Runs the pending job on the state buffer the frontend handed over, tells of its end and
// clears it.
int take_job(savestates_job what)
{
    void *buffer = nullptr;
    size_t size = 0;
    {
        // Takes the buffer's address under the lock and lets go at once, since the save and load
        // functions lock it again and would otherwise block forever.
        std::lock_guard<std::mutex> lock(savestates_lock);
        buffer = fname;
        size = fname_size;
    }
    const bool load = what == savestates_job_load;
    int result = 0;
    if (buffer != nullptr)
    {
        result = load ? savestates_load_kv64p(&g_dev, buffer, size)
                      : savestates_save_kv64p(&g_dev, buffer, size);
    }
    // Completion is reported even when no buffer was posted, with result 0, so a waiting frontend
    // is always released. The request is cleared afterwards: a job posted from inside this
    // callback would be wiped out, so new ones belong in state_job_return.
    StateChanged(load ? KV64CORE_STATE_LOADCOMPLETE : KV64CORE_STATE_SAVECOMPLETE, result);
    job = savestates_job_nothing;
    std::lock_guard<std::mutex> lock(savestates_lock);
    fname = nullptr;
    fname_size = 0;
    return result;
}

// The frontend waits for each job and gets control back as soon as it is done. A job it asks for
// before the machine goes on (a save right after a load) is taken here, at the same point: the
// machine is where the last job left it.
int take_jobs_from(savestates_job first)
{
    const int result = take_job(first);
    // On a thread of its own the machine simply goes on: a later job waits for its next
    // interrupt check.
    bool handed_back = machine_host_get().state_job_return();
    // For example, a load is run, the frontend posts a save while it has control, and the loop
    // runs that save before handing control back again; with no new job it ends. If control was
    // not handed back, a posted job stays pending. Only the first job's result is returned; later
    // ones are told through the callback.
    for (savestates_job next = job;
         handed_back && (next == savestates_job_load || next == savestates_job_save); next = job)
    {
        take_job(next);
        handed_back = machine_host_get().state_job_return();
    }
    return result;
}

} // namespace

int savestates_load(void)
{
    return take_jobs_from(savestates_job_load);
}

int savestates_save(void)
{
    return take_jobs_from(savestates_job_save);
}

void savestates_select_slot(unsigned int s)
{
    // Slots run from 0 to 9. Choosing the current slot again is ignored too, so neither callback
    // nor message is repeated.
    if (s > 9 || s == slot)
    {
        return;
    }
    slot = s;
    StateChanged(KV64CORE_SAVESTATE_SLOT, static_cast<int>(slot));
    main_message(KV64MSG_STATUS, 0, "Selected state slot: %d", slot);
}

unsigned int savestates_get_slot(void)
{
    return slot;
}

void savestates_inc_slot(void)
{
    // Wraps from 9 to 0, which keeps the slot within the range the select function accepts.
    slot = slot >= 9 ? 0 : slot + 1;
    StateChanged(KV64CORE_SAVESTATE_SLOT, static_cast<int>(slot));
}

void savestates_set_autoinc_slot(int b)
{
    autoinc_save_slot = b;
}
