// Task identification and dispatch.
#include "hle.h"

#include "hle_external.h"
#include "memory.h"
#include "ucodes.h"

// Recognises the task waiting in DMEM and runs a host routine that has the same effect.
// hle_execute first tells a real task from bare code, then tries the task type together with
// signatures in the microcode's data, and last falls back to a byte sum over the microcode. Code
// that stays unrecognised is offered to HleForwardTask and, when that returns nonzero, reported
// through HleUnknownTask. The routines share the hle_t record, whose register pointers refer to
// the caller's storage, so hle_init has to fill it before a task is executed.
void hle_init(hle_t *hle, unsigned char *dram, unsigned char *dmem, unsigned char *imem,
              uint32_t *mi_intr, uint32_t *sp_mem_addr, uint32_t *sp_dram_addr,
              uint32_t *sp_rd_length, uint32_t *sp_wr_length, uint32_t *sp_status,
              uint32_t *sp_dma_full, uint32_t *sp_dma_busy, uint32_t *sp_pc, uint32_t *sp_semaphore,
              uint32_t *dpc_start, uint32_t *dpc_end, uint32_t *dpc_current, uint32_t *dpc_status,
              uint32_t *dpc_clock, uint32_t *dpc_bufbusy, uint32_t *dpc_pipebusy,
              uint32_t *dpc_tmem, void *user_defined)
{
    hle->dram = dram;
    hle->dmem = dmem;
    hle->imem = imem;
    hle->mi_intr = mi_intr;
    hle->sp_mem_addr = sp_mem_addr;
    hle->sp_dram_addr = sp_dram_addr;
    hle->sp_rd_length = sp_rd_length;
    hle->sp_wr_length = sp_wr_length;
    hle->sp_status = sp_status;
    hle->sp_dma_full = sp_dma_full;
    hle->sp_dma_busy = sp_dma_busy;
    hle->sp_pc = sp_pc;
    hle->sp_semaphore = sp_semaphore;
    hle->dpc_start = dpc_start;
    hle->dpc_end = dpc_end;
    hle->dpc_current = dpc_current;
    hle->dpc_status = dpc_status;
    hle->dpc_clock = dpc_clock;
    hle->dpc_bufbusy = dpc_bufbusy;
    hle->dpc_pipebusy = dpc_pipebusy;
    hle->dpc_tmem = dpc_tmem;
    hle->user_defined = user_defined;
    // A size that is already set is kept, so dram_size must hold zero or a valid size before the
    // call; leftover memory contents would be taken for an installed size.
    if (hle->dram_size == 0)
    {
        hle->dram_size = RDRAM_MAX_BYTES;
    }
}

void hle_set_dram_size(hle_t *hle, uint32_t size)
{
    if (size > RDRAM_MAX_BYTES)
    {
        size = RDRAM_MAX_BYTES;
    }
    // Doubling from 4 KiB finds the largest power of two that is not above size: 0x500000 gives
    // 0x400000, and anything below 0x2000, zero included, gives 0x1000. The clamp above also
    // guards the loop, since for 0xFFFFFFFF p * 2 would wrap to 0 and the loop would not end.
    uint32_t p = 0x1000;
    while (p * 2 <= size)
    {
        p *= 2;
    }
    hle->dram_size = p;
}

void rsp_break(hle_t *hle, uint32_t setbits)
{
    *hle->sp_status |= setbits | SP_STATUS_BROKE | SP_STATUS_HALT;
    // The interrupt is raised only on request; without SP_STATUS_INTR_BREAK the end of the task
    // shows in the status register alone.
    if ((*hle->sp_status & SP_STATUS_INTR_BREAK) != 0)
    {
        *hle->mi_intr |= MI_INTR_SP;
        // The SP bit is already pending in mi_intr at this point, so the hook can find it there.
        HleCheckInterrupts(hle->user_defined);
    }
}

static uint32_t task_word(const hle_t *hle, uint32_t field)
{
    return dmem_r32(hle, field);
}

static bool is_task(const hle_t *hle)
{
    // The boot code has to fit into the 4 KiB of IMEM, so a larger number here means that DMEM
    // holds something other than a task header. A size of 0 passes as a task.
    return task_word(hle, TASK_UCODE_BOOT_SIZE) <= 0x1000;
}

// The display list commands of the F3D family that the walk below follows, in the numbering of
// the first generation (F3D, F3DEX) and of the second (F3DEX2 and its kin).
struct dlist_opcodes
{
    uint8_t call;     // G_DL: byte 1 is 0 for a call, 1 for a branch
    uint8_t end;      // G_ENDDL
    uint8_t moveword; // G_MOVEWORD, whose G_MW_SEGMENT form sets a segment's base
    // Selects the layout of the G_MOVEWORD index and offset fields, which differs between the
    // generations.
    bool second_generation;
};

constexpr dlist_opcodes F3D_OPCODES = {0x06, 0xB8, 0xBC, false};
constexpr dlist_opcodes F3DEX2_OPCODES = {0xDE, 0xDF, 0xDB, true};
// This code is the same in both generations, so it stands outside dlist_opcodes.
constexpr uint8_t G_RDPFULLSYNC = 0xE9;
constexpr uint8_t G_MW_SEGMENT = 0x06;
// The walk's bounds: the calls the microcodes' stacks hold, and the commands it reads at most.
constexpr unsigned DLIST_MAX_DEPTH = 18;
// The command limit ends the walk of a list that branches back to itself and would never reach its
// end command.
constexpr uint32_t DLIST_MAX_COMMANDS = 1u << 20;

// Whether the bytes at `at` in RDRAM are the text.
static bool dram_text_at(const hle_t *hle, uint32_t at, const char *text)
{
    for (uint32_t k = 0; text[k] != '\0'; ++k)
    {
        if (dram_r8(hle, at + k) != (uint8_t)text[k])
        {
            return false;
        }
    }
    return true;
}

// The second generation's microcodes name themselves in their data: a name with "EX2", "LX2" or
// "ZEX" in it ("F3DEX2", "F3DZEX", "F3DLX2", "S2DEX2", "L3DEX2"), or a version text whose version
// is 2 ("RSP Gfx ucode F3DEX       fifo 2.05", as the second generation's F3DEX names itself,
// read where the renderer reads it); any other is taken for the first.
static const dlist_opcodes &dlist_opcodes_of(const hle_t *hle)
{
    const uint32_t data = task_word(hle, TASK_UCODE_DATA);
    uint32_t size = task_word(hle, TASK_UCODE_DATA_SIZE);
    // At most the first 4 KiB of the data are searched, however large a size the header gives.
    size = size > 0x1000 ? 0x1000 : size;
    static const char *const marks[] = {"EX2", "LX2", "ZEX"};
    // The bound is written as a sum because size - 3 would wrap for sizes below 3; for those the
    // loop does not run and the first generation is assumed.
    for (uint32_t i = 0; i + 3 <= size; ++i)
    {
        for (const char *mark : marks)
        {
            if (dram_text_at(hle, data + i, mark))
            {
                return F3DEX2_OPCODES;
            }
        }
        // The major version stands at offset 31: 14 characters before the name, 5 for "F3DEX", 7
        // blanks, 4 for "fifo" and one more blank. The test i + 32 <= size keeps that digit inside
        // the data.
        if (i + 32 <= size && dram_text_at(hle, data + i, "RSP Gfx ucode F3D") &&
            dram_r8(hle, data + i + 31) == '2')
        {
            return F3DEX2_OPCODES;
        }
    }
    return F3D_OPCODES;
}

// Whether the task's display list sends a full sync: the list is walked as the microcode would
// go through it, following its calls and branches through the segments it sets, up to its end
// or the walk's bounds.
static bool dlist_sends_full_sync(const hle_t *hle)
{
    const dlist_opcodes &op = dlist_opcodes_of(hle);
    // Segments start at base 0, so an address in a segment that the list has not set is taken as a
    // plain RDRAM address.
    uint32_t segments[16] = {};
    uint32_t stack[DLIST_MAX_DEPTH];
    unsigned depth = 0;
    uint32_t pc = task_word(hle, TASK_DATA_PTR);
    // Commands are 8 bytes long, and the step is also taken after a jump. Jumps therefore set pc
    // to their goal minus 8; for goal 0 the unsigned subtraction wraps and the step wraps it back.
    for (uint32_t n = 0; n < DLIST_MAX_COMMANDS; ++n, pc += 8)
    {
        const uint32_t w0 = dram_r32(hle, pc);
        const uint32_t w1 = dram_r32(hle, pc + 4);
        const uint8_t cmd = (uint8_t)(w0 >> 24);
        if (cmd == G_RDPFULLSYNC)
        {
            return true;
        }
        if (cmd == op.end)
        {
            // An end at the top level finishes the list, while one inside a called list returns to
            // the command after the call.
            if (depth == 0)
            {
                return false;
            }
            pc = stack[--depth] - 8;
        }
        else if (cmd == op.call)
        {
            // The low four bits of the top byte pick the segment: 0x06001000 with segment 6 at
            // 0x200000 leads to 0x201000.
            const uint32_t target = segments[(w1 >> 24) & 0xF] + (w1 & 0xFFFFFF);
            // A branch pushes nothing, so the next end returns to the caller of the list that
            // branched.
            if (((w0 >> 16) & 0xFF) == 0)
            {
                // A call beyond the stack's capacity gives up the walk, and the list counts as
                // having no full sync.
                if (depth == DLIST_MAX_DEPTH)
                {
                    return false;
                }
                stack[depth++] = pc + 8;
            }
            pc = target - 8;
        }
        else if (cmd == op.moveword)
        {
            // 0xBC001806 in the first generation and 0xDB060018 in the second both mean index 6,
            // offset 0x18. Segment entries are 4 bytes apart, so the offset selects segment 0x18
            // >> 2 = 6.
            const uint32_t index = op.second_generation ? (w0 >> 16) & 0xFF : w0 & 0xFF;
            const uint32_t offset = op.second_generation ? w0 & 0xFFFF : (w0 >> 8) & 0xFFFF;
            if (index == G_MW_SEGMENT)
            {
                // The mask drops the upper address bits, so a CPU address such as 0x80200000 is
                // stored as 0x200000.
                segments[(offset >> 2) & 0xF] = w1 & 0xFFFFFF;
            }
        }
    }
    return false;
}

// The status bits are set before the renderer is called. The list is walked only if the hook
// returns 0, so a renderer that takes the list stays the sole source of the DP interrupt.
static void send_dlist_to_gfx_plugin(hle_t *hle)
{
    *hle->sp_status |= SP_STATUS_TASKDONE | SP_STATUS_BROKE | SP_STATUS_HALT;
    // A renderer raises the DP interrupt at the list's full sync; without one the machine must
    // still see it, or a game that waits for it stalls.
    if (HleProcessDlistList(hle->user_defined) == 0 && dlist_sends_full_sync(hle))
    {
        *hle->mi_intr |= MI_INTR_DP;
    }
    // The register is read again after the hook, so a hook that clears the interrupt request or
    // the end bits also suppresses the SP interrupt here.
    if ((*hle->sp_status & SP_STATUS_INTR_BREAK) != 0 &&
        (*hle->sp_status & (SP_STATUS_TASKDONE | SP_STATUS_BROKE | SP_STATUS_HALT)) != 0)
    {
        *hle->mi_intr |= MI_INTR_SP;
        HleCheckInterrupts(hle->user_defined);
    }
}

static void send_alist_to_audio_plugin(hle_t *hle)
{
    HleProcessAlistList(hle->user_defined);
    // The task counts as done only once the audio hook has returned.
    rsp_break(hle, SP_STATUS_TASKDONE);
}

// Pairs an identifying word from a microcode's data with the host routine that does its work.
struct ucode_entry
{
    uint32_t key;
    void (*run)(hle_t *);
};

// Runs the first entry whose key matches. True means that the routine has already run and
// returned; on false nothing was run, so the caller may try another way.
static bool run_from_table(hle_t *hle, const ucode_entry *table, size_t n, uint32_t key)
{
    for (size_t i = 0; i < n; ++i)
    {
        if (table[i].key == key)
        {
            table[i].run(hle);
            return true;
        }
    }
    return false;
}

// Keys are compared as whole words, because halves repeat: two entries here end in 0x138C.
static const ucode_entry ABI1_TABLE[] = {
    {0x1E24138C, alist_process_audio},
    {0x1E3C1390, alist_process_audio_bc},
    {0x1DC8138C, alist_process_audio_ge},
};

static const ucode_entry ABI2_TABLE[] = {
    {0x00010010, musyx_v2_task},           {0x109411F8, alist_process_nead_mmb},
    {0x110412AC, alist_process_nead_wrjb}, {0x110412CC, alist_process_nead_sf},
    {0x111812E0, alist_process_nead_sfj},  {0x11181350, alist_process_nead_mk},
    {0x1CD01250, alist_process_nead_fz},   {0x1EAC11B8, alist_process_nead_ac},
    {0x1F08122C, alist_process_nead_ys},   {0x1F38122C, alist_process_nead_1080},
    {0x1F4C1230, alist_process_nead_efz},  {0x1F681230, alist_process_nead_oot},
    {0x1F701238, alist_process_nead_mats}, {0x1F801250, alist_process_nead_mm},
};

static const ucode_entry ABI3_TABLE[] = {
    {0x00000001, musyx_v1_task},
    {0x0000127C, alist_process_naudio},
    {0x00001280, alist_process_naudio_bk},
    {0x1AB0140C, alist_process_naudio_cbfd},
    {0x1AE8143C, alist_process_naudio_mp3},
    {0x1C58126C, alist_process_naudio_dk},
};

// Picks the table from the microcode's data. A first word of 1 means ABI1 if 0xF0000F00 stands at
// 0x30, with the key at 0x28, and ABI2 otherwise, with the key at 0x10. Any other first word means
// ABI3, whose key is also at 0x10. An unlisted key is logged and gives false, which leaves the
// task to the byte sum in normal_task_dispatching.
static bool try_fast_audio_dispatching(hle_t *hle)
{
    const uint32_t ucode_data = task_word(hle, TASK_UCODE_DATA);
    if (dram_r32(hle, ucode_data) == 0x00000001)
    {
        if (dram_r32(hle, ucode_data + 0x30) == 0xF0000F00)
        {
            const uint32_t v = dram_r32(hle, ucode_data + 0x28);
            if (run_from_table(hle, ABI1_TABLE, sizeof ABI1_TABLE / sizeof ABI1_TABLE[0], v))
            {
                return true;
            }
            HleWarnMessage(hle->user_defined, "ABI1 identification regression: v=%08x", v);
            return false;
        }
        const uint32_t v = dram_r32(hle, ucode_data + 0x10);
        if (run_from_table(hle, ABI2_TABLE, sizeof ABI2_TABLE / sizeof ABI2_TABLE[0], v))
        {
            return true;
        }
        HleWarnMessage(hle->user_defined, "ABI2 identification regression: v=%08x", v);
        return false;
    }
    const uint32_t v = dram_r32(hle, ucode_data + 0x10);
    if (run_from_table(hle, ABI3_TABLE, sizeof ABI3_TABLE / sizeof ABI3_TABLE[0], v))
    {
        return true;
    }
    HleWarnMessage(hle->user_defined, "ABI3 identification regression: v=%08x", v);
    return false;
}

static bool try_re2_task_dispatching(hle_t *hle)
{
    // Only the first 256 bytes are summed, so these sums cannot be compared with those in
    // normal_task_dispatching, which cover a different length.
    const uint32_t sum = dram_sum_bytes(hle, task_word(hle, TASK_UCODE), 256);
    switch (sum)
    {
        case 0x3D84:
            fill_video_double_buffer_task(hle);
            return true;
        case 0x450F:
            resize_bilinear_task(hle);
            return true;
        case 0x3B44:
            decode_video_frame_task(hle);
            return true;
        default:
            return false;
    }
}

// True means that the task has been dealt with; on false hle_execute goes on to
// normal_task_dispatching.
static bool try_fast_task_dispatching(hle_t *hle)
{
    switch (task_word(hle, TASK_TYPE))
    {
        case 2:
            if (hle->hle_aud != 0)
            {
                send_alist_to_audio_plugin(hle);
                return true;
            }
            return try_fast_audio_dispatching(hle);
        case 7:
            hvqm2_decode_sp1_task(hle);
            return true;
        case 1:
            // A type 1 task without a data pointer has no display list. This test has to come
            // before the hle_gfx one, which would otherwise pass such a task to the renderer.
            if (task_word(hle, TASK_DATA_PTR) == 0)
            {
                return try_re2_task_dispatching(hle);
            }
            // The product code is compared first, so the sum over 0x5D0 bytes is taken for that
            // one product only.
            if (hle->product_code == 0x4E594B4A &&
                dram_sum_bytes(hle, task_word(hle, TASK_UCODE), 0x5D0) == 0x19495)
            {
                hvqm2_decode_sp1_task(hle);
                return true;
            }
            if (hle->hle_gfx != 0)
            {
                send_dlist_to_gfx_plugin(hle);
                return true;
            }
            return false;
        default:
            return false;
    }
}

static void normal_task_dispatching(hle_t *hle)
{
    const uint32_t size = task_word(hle, TASK_UCODE_SIZE);
    // Half of the microcode is summed, up to 0x7C0 bytes: size 0xF00 gives 0x780, size 0x1000
    // gives 0x7C0. The sums below hold for this length only, so changing it invalidates them.
    const uint32_t n = size < 0xF80 ? size / 2 : 0x7C0;
    const uint32_t sum = dram_sum_bytes(hle, task_word(hle, TASK_UCODE), n);

    switch (sum)
    {
        // This microcode needs no work done for it; the task is just marked as finished.
        case 0x278:
            rsp_break(hle, SP_STATUS_TASKDONE);
            return;
        case 0x130DE:
        case 0x278B0:
            jpeg_decode_OB(hle);
            return;
        case 0x2C85A:
            jpeg_decode_PS0(hle);
            return;
        case 0x2CAA6:
            jpeg_decode_PS(hle);
            return;
        case 0x212EE:
            if (hle->hle_gfx != 0)
            {
                send_dlist_to_gfx_plugin(hle);
                return;
            }
            // With hle_gfx off the task is still offered to HleForwardTask below.
            break;
        default:
            break;
    }

    // Zero means that the hook took the task, and its status bits are then left alone here.
    if (HleForwardTask(hle->user_defined) == 0)
    {
        return;
    }
    // The task is ended although nothing was computed, so that a game waiting for it can go on.
    rsp_break(hle, SP_STATUS_TASKDONE);
    HleWarnMessage(hle->user_defined, "unknown OSTask: sum: %x PC:%x", sum, *hle->sp_pc);
    HleUnknownTask(hle->user_defined, "a task of type %u whose microcode at 0x%08X sums to 0x%X",
                   task_word(hle, TASK_TYPE), task_word(hle, TASK_UCODE), sum);
}

static void non_task_dispatching(hle_t *hle)
{
    // There is no valid header to read in this case, so the code is recognised by the start of
    // IMEM itself.
    const uint32_t sum = sum_bytes(hle->imem, 44);
    if (sum == 0x9E2)
    {
        cicx105_ucode(hle);
        return;
    }
    if (HleForwardTask(hle->user_defined) == 0)
    {
        return;
    }
    HleWarnMessage(hle->user_defined, "unknown RSP code: sum: %x PC:%x", sum, *hle->sp_pc);
    HleUnknownTask(hle->user_defined,
                   "code started without a task, whose first 44 bytes sum to 0x%X (PC 0x%03X)", sum,
                   *hle->sp_pc);
}

void hle_execute(hle_t *hle)
{
    // The header test comes first because the other dispatchers read TASK_ fields, which mean
    // nothing without a task. The byte sum comes last, for tasks that the fast path left
    // untouched.
    if (!is_task(hle))
    {
        non_task_dispatching(hle);
        return;
    }
    if (try_fast_task_dispatching(hle))
    {
        return;
    }
    normal_task_dispatching(hle);
}
