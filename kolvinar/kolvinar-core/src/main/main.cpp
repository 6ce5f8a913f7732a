/*
 * Runs one emulated machine from start to stop and answers the front end's queries and settings
 * while it runs. main_run takes the ROM that open_rom placed in g_mem_base, builds g_dev from
 * ROM_PARAMS, ROM_SETTINGS and the core options, opens the plugins, blocks in run_device and then
 * tears everything down. During that call new_frame, new_vi and new_frame_without_vi hand frame
 * ends to the callback, the cheats and the host. main_core_state_set ends the run through
 * stop_device, after which main_run flushes the disk and closes the plugins. The run and pause
 * flags are plain globals shared by these functions.
 */
#include "main/main.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "api/callbacks.h"
#include "backends/backends.h"
#include "device/pif/bootrom_hle.h"
#include "main/cheat.h"
#include "main/host.h"
#include "main/machine_assembly.h"
#include "main/rom.h"
#include "main/savestates.h"
#include "main/util.h"
#include "plugin/plugin.h"

device g_dev;
void *g_mem_base = nullptr;
int g_EmulatorRunning = 0;
// Meaningful only while g_EmulatorRunning is set: a state query looks at the running flag first
// and reports a stopped machine whatever this holds.
int g_rom_pause = 0;
// Runs from 0 to 60 and then stays there; new_vi uses it to choose how the cheats are applied.
unsigned int g_gs_vi_counter = 0;
// Tells whether the 32-bit words of the ROM in memory have been swapped. open_rom leaves
// big-endian bytes and 0 here; main_run swaps them once and sets 1, so that a second run of the
// same ROM doesn't swap them back.
int g_RomWordsLittleEndian = 0;
uint32_t rdram_size = 0;
// Value 2 asks for the dynamic recompiler; main_run falls back to 1 when that isn't linked in,
// without changing this option.
unsigned int r4300_emumode = 0;
void (*g_FrameCallback)(unsigned int) = nullptr;
// Zero means that the ROM's own value is used; any other value overrides it in main_run.
uint32_t CountPerOp = 0;
// Exactly 1 forces the 4 MiB memory size; with any other value the ROM's own setting decides.
uint32_t ForceDisableExtraMem = 0;

// Defined (as 1) by the dynamic recompiler when it is part of the build.
extern "C" int kolvinar_dynarec_available __attribute__((weak));

// Number handed to the frame callback. It isn't reset by main_run, so it goes on counting across
// games.
static unsigned int l_CurrentFrame = 0;
static uint64_t l_vi_count = 0;
static uint64_t l_frames_without_vi = 0;

uint64_t main_vi_count(void)
{
    return l_vi_count;
}

uint64_t main_frames_without_vi(void)
{
    return l_frames_without_vi;
}
static int l_SpeedFactor = 100;
static int l_MainSpeedLimit = 1;

enum
{
    KV64VIDEO_FULLSCREEN = 3
};

// Formats into a local buffer and passes the result on as an argument of "%s", so that a percent
// sign in the finished text isn't read as a format again. Text longer than 2046 characters is cut.
// The second parameter, a screen corner, has no effect.
void main_message(int level, unsigned int, const char *format, ...)
{
    char buffer[2049];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, 2047, format, args);
    va_end(args);
    buffer[2048] = '\0';
    DebugMessage(level, "%s", buffer);
}

void new_frame(void)
{
    if (g_FrameCallback != nullptr)
    {
        // The callback gets the number before the increment, so the first frame is 0.
        g_FrameCallback(l_CurrentFrame);
    }
    ++l_CurrentFrame;
}

void new_vi(void)
{
    ++l_vi_count;
    // The first interrupt finds 0, applies the cheats with entry 0 and stores 1. Interrupts 2 to
    // 60 only raise the counter to 60, and from the 61st on this branch applies the cheats with
    // entry 1 at every interrupt. Setting the counter back to 0 starts the sequence again.
    if (g_gs_vi_counter > 59)
    {
        cheat_apply_cheats(&g_cheat_ctx, &g_dev.r4300, 1);
    }
    else if (g_gs_vi_counter == 0)
    {
        cheat_apply_cheats(&g_cheat_ctx, &g_dev.r4300, 0);
        g_gs_vi_counter = 1;
    }
    else
    {
        ++g_gs_vi_counter;
    }
    // The host is served after the cheats, so that input is polled and control returned to it at
    // the end of every interrupt, whichever branch ran.
    machine_host_get().poll_input();
    machine_host_get().vi_return();
}

void new_frame_without_vi(void)
{
    // Serves the host just as new_vi does, so input still gets polled while the game shows no
    // picture, but applies no cheats and leaves g_gs_vi_counter alone, since that one counts real
    // interrupts.
    ++l_frames_without_vi;
    machine_host_get().poll_input();
    machine_host_get().vi_return();
}

void video_plugin_render_callback(int bScreenRedrawn)
{
    (void)bScreenRedrawn;
    // main_run registers this function with the video plugin, which makes it the bridge from a
    // rendered picture to the input plugin's optional callback.
    if (input.renderCallback != nullptr)
    {
        input.renderCallback();
    }
}

kv64p_error main_reset(int do_hard_reset)
{
    // Any non-zero value asks for the hard reset. Both kinds act on g_dev in place, so main_run's
    // loop and the open plugins carry on.
    if (do_hard_reset)
    {
        hard_reset_device(&g_dev);
    }
    else
    {
        soft_reset_device(&g_dev);
    }
    return KV64ERR_SUCCESS;
}

// Writes the answer to rval only when it returns success. Video size and volume need a running
// machine; the other parameters can be asked for at any time.
kv64p_error main_core_state_query(kv64p_core_param param, int *rval)
{
    switch (param)
    {
        case KV64CORE_EMU_STATE:
            *rval = !g_EmulatorRunning ? KV64EMU_STOPPED
                                       : (g_rom_pause ? KV64EMU_PAUSED : KV64EMU_RUNNING);
            break;
        case KV64CORE_VIDEO_MODE:
            *rval = KV64VIDEO_FULLSCREEN;
            break;
        case KV64CORE_SAVESTATE_SLOT:
            *rval = savestates_get_slot();
            break;
        case KV64CORE_SPEED_FACTOR:
            *rval = l_SpeedFactor;
            break;
        case KV64CORE_SPEED_LIMITER:
            *rval = l_MainSpeedLimit;
            break;
        case KV64CORE_VIDEO_SIZE:
        {
            if (!g_EmulatorRunning)
            {
                return KV64ERR_INVALID_STATE;
            }
            // Both stay 0 when the plugin has no readScreen, which gives a size of 0. The null
            // buffer asks for the dimensions without the pixels.
            int width = 0, height = 0;
            if (gfx.readScreen != nullptr)
            {
                gfx.readScreen(nullptr, &width, &height, 0);
            }
            *rval = (width << 16) + height;
            break;
        }
        case KV64CORE_AUDIO_VOLUME:
            if (!g_EmulatorRunning)
            {
                return KV64ERR_INVALID_STATE;
            }
            *rval = audio.volumeGetLevel != nullptr ? audio.volumeGetLevel() : 0;
            break;
        case KV64CORE_AUDIO_MUTE:
            *rval = (audio.volumeGetLevel == nullptr || audio.volumeGetLevel() == 0) ? 1 : 0;
            break;
        case KV64CORE_INPUT_GAMESHARK:
            *rval = machine_host_get().gameshark_active();
            break;
        default:
            return KV64ERR_INPUT_INVALID;
    }
    return KV64ERR_SUCCESS;
}

// A change is passed to the plugin or host when it offers the function, and a missing plugin
// function is skipped without an error. A parameter that can't be set returns
// KV64ERR_INPUT_INVALID.
kv64p_error main_core_state_set(kv64p_core_param param, int val)
{
    switch (param)
    {
        case KV64CORE_EMU_STATE:
            if (!g_EmulatorRunning)
            {
                return KV64ERR_INVALID_STATE;
            }
            if (val == KV64EMU_STOPPED)
            {
                DebugMessage(KV64MSG_STATUS, "Stopping emulation.");
                // A paused machine is first taken out of its pause, and listeners hear of running,
                // before the stop is requested. The stopped state isn't announced here: main_run
                // does that once run_device has returned and the plugins are closed.
                if (g_rom_pause)
                {
                    g_rom_pause = 0;
                    StateChanged(KV64CORE_EMU_STATE, KV64EMU_RUNNING);
                }
                stop_device(&g_dev);
            }
            else if (val == KV64EMU_RUNNING)
            {
                // Asking for the state the machine is already in succeeds without a message or a
                // StateChanged call.
                if (g_rom_pause)
                {
                    DebugMessage(KV64MSG_STATUS, "Emulation continued.");
                    StateChanged(KV64CORE_EMU_STATE, KV64EMU_RUNNING);
                    g_rom_pause = 0;
                }
            }
            else if (val == KV64EMU_PAUSED)
            {
                if (!g_rom_pause)
                {
                    DebugMessage(KV64MSG_STATUS, "Emulation paused.");
                    StateChanged(KV64CORE_EMU_STATE, KV64EMU_PAUSED);
                    g_rom_pause = 1;
                }
            }
            else
            {
                return KV64ERR_INPUT_INVALID;
            }
            return KV64ERR_SUCCESS;
        case KV64CORE_VIDEO_MODE:
            if (!g_EmulatorRunning)
            {
                return KV64ERR_INVALID_STATE;
            }
            if (gfx.changeWindow != nullptr)
            {
                gfx.changeWindow();
            }
            return KV64ERR_SUCCESS;
        case KV64CORE_SAVESTATE_SLOT:
            // Slots are 0 to 9, and the check comes before the cast, so a negative number never
            // reaches the slot code as a huge unsigned one.
            if (val < 0 || val > 9)
            {
                return KV64ERR_INPUT_INVALID;
            }
            savestates_select_slot(static_cast<unsigned int>(val));
            return KV64ERR_SUCCESS;
        case KV64CORE_SPEED_FACTOR:
            if (!g_EmulatorRunning)
            {
                return KV64ERR_INVALID_STATE;
            }
            if (val < 1 || val > 1000)
            {
                DebugMessage(KV64MSG_WARNING, "Invalid speed setting %i percent", val);
                return KV64ERR_SUCCESS;
            }
            l_SpeedFactor = val;
            if (audio.setSpeedFactor != nullptr)
            {
                audio.setSpeedFactor(val);
            }
            StateChanged(KV64CORE_SPEED_FACTOR, val);
            return KV64ERR_SUCCESS;
        case KV64CORE_SPEED_LIMITER:
            // Any non-zero value is stored as 1, so that a query gives back 0 or 1.
            l_MainSpeedLimit = val != 0;
            return KV64ERR_SUCCESS;
        case KV64CORE_VIDEO_SIZE:
            if (!g_EmulatorRunning)
            {
                return KV64ERR_INVALID_STATE;
            }
            if (gfx.resizeVideoOutput != nullptr)
            {
                // Width is in the upper 16 bits and height in the lower, as the query packs them:
                // 640 by 480 is 640 * 65536 + 480 = 41943520, which splits into 640 and 480 again.
                // The cast to unsigned keeps the shift from copying a sign bit into the width.
                gfx.resizeVideoOutput(static_cast<uint32_t>(val) >> 16, val & 0xFFFF);
            }
            return KV64ERR_SUCCESS;
        case KV64CORE_AUDIO_VOLUME:
            if (!g_EmulatorRunning)
            {
                return KV64ERR_INVALID_STATE;
            }
            // The cast lets one comparison refuse both ends: -1 becomes 4294967295, which is above
            // 100.
            if (static_cast<unsigned int>(val) > 100)
            {
                return KV64ERR_INPUT_INVALID;
            }
            if (audio.volumeSetLevel != nullptr)
            {
                audio.volumeSetLevel(val);
            }
            // Listeners get the level read back from the plugin, which may differ from the one
            // asked for.
            StateChanged(KV64CORE_AUDIO_VOLUME,
                         audio.volumeGetLevel != nullptr ? audio.volumeGetLevel() : 0);
            return KV64ERR_SUCCESS;
        case KV64CORE_AUDIO_MUTE:
        {
            bool muted = audio.volumeGetLevel == nullptr || audio.volumeGetLevel() == 0;
            // The plugin's volumeMute takes no argument and is used as a toggle, so it's called
            // only when the wanted state differs from the present one. Asking twice for mute would
            // otherwise switch the sound on again.
            if ((val != 0) != muted)
            {
                if (audio.volumeMute != nullptr)
                {
                    audio.volumeMute();
                }
                StateChanged(KV64CORE_AUDIO_MUTE, val != 0);
            }
            return KV64ERR_SUCCESS;
        }
        case KV64CORE_INPUT_GAMESHARK:
            if (!g_EmulatorRunning)
            {
                return KV64ERR_INVALID_STATE;
            }
            machine_host_get().set_gameshark(val);
            return KV64ERR_SUCCESS;
        default:
            return KV64ERR_INPUT_INVALID;
    }
}

kv64p_error main_run(void)
{
    unsigned int count_per_op = CountPerOp != 0 ? CountPerOp : ROM_PARAMS.countperop;
    // 0x400000 is 4 MiB and 0x800000 is 8 MiB. Either the ROM's entry or the core option is enough
    // to get the smaller size.
    rdram_size =
        (ROM_PARAMS.disableextramem != 0 || ForceDisableExtraMem == 1) ? 0x400000 : 0x800000;
    unsigned int si_dma_duration = ROM_PARAMS.sidmaduration;

    cheat_add_hacks(&g_cheat_ctx, ROM_PARAMS.cheats);

    uint8_t *rom = reinterpret_cast<uint8_t *>(mem_base_u32(g_mem_base, 0x10000000));
    if (g_RomWordsLittleEndian == 0)
    {
        // Goes over the cartridge memory as 32-bit words, so the bytes 80 37 12 40 become 40 12 37
        // 80, which a little-endian host reads as the word 0x80371240.
        swap_buffer(rom, 4, static_cast<size_t>(g_rom_size) / 4);
        g_RomWordsLittleEndian = 1;
    }

    // The device receives pointers to members of this local record, so it has to live, unreleased,
    // until run_device has returned and the disk is flushed.
    machine_inputs in;
    assemble_machine_inputs(&in);

    uint16_t eeprom_type = ROM_SETTINGS.savetype == EEPROM_16KB ? JDT_EEPROM_16K : JDT_EEPROM_4K;
    unsigned int vi_clock = vi_clock_from_tv_standard(ROM_PARAMS.systemtype);
    unsigned int expected_refresh_rate =
        vi_expected_refresh_rate_from_tv_standard(ROM_PARAMS.systemtype);

    unsigned int emumode = r4300_emumode;
    // The symbol is declared weak, so its address is null when no linked object defines it. The
    // address is tested, not the value, because reading the variable would then fault.
    if (emumode == 2 && &kolvinar_dynarec_available == nullptr)
    {
        DebugMessage(
            KV64MSG_WARNING,
            "The dynamic recompiler is not part of this build: using the cached interpreter");
        emumode = 1;
    }
    init_device(&g_dev, g_mem_base, emumode, count_per_op, 0, 0, &g_dev.ai,
                &machine_host_get().audio_out, si_dma_duration, rdram_size, in.jbds, in.ijbds,
                vi_clock, expected_refresh_rate, nullptr, &g_iclock_ctime_plus_delta,
                static_cast<size_t>(g_rom_size), eeprom_type, &in.eep, &g_ifile_storage,
                MX29L1100_ID, &in.fla, &g_ifile_storage, &in.sra, &g_ifile_storage, nullptr,
                in.dd_iclock, in.dd_rom_size, &in.dd_disk, in.dd_idisk, ROM_SETTINGS.savetype);
    // Set after init_device, which sets up the device record this field belongs to.
    g_dev.cart.has_rtc = ROM_PARAMS.has_rtc;
    // The RSP emulation was started when the game was loaded, before the memory's size was known
    // (on a first load none was, on a later one the previous game's): it learns it now.
    if (current_rsp_type == RSP_PLUGIN_HLE && machine_host_get().rsp_set_rdram_size != nullptr)
    {
        machine_host_get().rsp_set_rdram_size(static_cast<uint32_t>(g_dev.rdram.dram_size));
    }

    // Plugins open in the order video, audio, input. When one fails, those opened before it are
    // closed in reverse order and the inputs are released. The running flag is still 0 then, so no
    // state change is announced.
    if (gfx.romOpen != nullptr && !gfx.romOpen())
    {
        release_machine_inputs(&in);
        return KV64ERR_PLUGIN_FAIL;
    }
    if (audio.romOpen != nullptr && !audio.romOpen())
    {
        if (gfx.romClosed != nullptr)
        {
            gfx.romClosed();
        }
        release_machine_inputs(&in);
        return KV64ERR_PLUGIN_FAIL;
    }
    if (input.romOpen != nullptr && !input.romOpen())
    {
        if (audio.romClosed != nullptr)
        {
            audio.romClosed();
        }
        if (gfx.romClosed != nullptr)
        {
            gfx.romClosed();
        }
        release_machine_inputs(&in);
        return KV64ERR_PLUGIN_FAIL;
    }
    if (gfx.setRenderingCallback != nullptr)
    {
        gfx.setRenderingCallback(video_plugin_render_callback);
    }

    // Set before power-on, so that settings which need a running machine are accepted from the
    // moment listeners are told.
    g_EmulatorRunning = 1;
    StateChanged(KV64CORE_EMU_STATE, KV64EMU_RUNNING);

    poweron_device(&g_dev);
    pif_bootrom_hle_execute(&g_dev);
    run_device(&g_dev);

    // The disk must be flushed while the inputs are still held, because the device works on the
    // disk record inside them. A null ROM pointer means no disk drive is in use.
    if (g_dev.dd.rom != nullptr)
    {
        dd_flush_disk(&g_dev.dd);
    }
    release_machine_inputs(&in);

    if (rsp.romClosed != nullptr)
    {
        rsp.romClosed();
    }
    if (input.romClosed != nullptr)
    {
        input.romClosed();
    }
    if (audio.romClosed != nullptr)
    {
        audio.romClosed();
    }
    if (gfx.romClosed != nullptr)
    {
        gfx.romClosed();
    }

    // Cleared only after every plugin is closed, so a listener that hears of the stop finds the
    // teardown done; the host's run_finished comes last.
    g_EmulatorRunning = 0;
    StateChanged(KV64CORE_EMU_STATE, KV64EMU_STOPPED);
    machine_host_get().run_finished();
    return KV64ERR_SUCCESS;
}
