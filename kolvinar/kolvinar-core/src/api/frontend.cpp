/*
 * Checks each control call from the frontend against the core's state and its arguments, then
 * passes it to the ROM, cheat, savestate or main-loop code. Two flags carry the state: l_CoreInit,
 * set by CoreStartup and cleared by CoreShutdown, and l_ROMOpen, switched by the open and close
 * commands. The expected order is start-up, ROM open, execute, ROM close, shutdown, and a command
 * that comes out of turn is answered with an error code. Most of the traffic goes through
 * CoreDoCommand, where the command number decides what the integer and the pointer mean.
 */
#include "api/frontend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "api/callbacks.h"
#include "api/config.h"
#include "api/debugger.h"
#include "device/memory/memory.h"
#include "main/cheat.h"
#include "main/main.h"
#include "main/rom.h"
#include "main/savestates.h"

static int l_CoreInit = 0;
// Set only after open_rom succeeds and cleared as soon as a close is accepted. It is separate from
// g_EmulatorRunning: a ROM can be open while nothing runs.
static int l_ROMOpen = 0;

int core_rom_open(void)
{
    return l_ROMOpen;
}

// Starts the core once; a second call without a shutdown in between is refused before it touches
// the callbacks. The two path arguments are ignored. After a failure l_CoreInit is still 0, so the
// frontend may try again.
kv64p_error CoreStartup(int api_version, const char *, const char *, void *debug_context,
                        kv64p_debug_callback debug_callback, void *state_context,
                        kv64p_state_callback state_callback)
{
    if (l_CoreInit)
    {
        return KV64ERR_ALREADY_INIT;
    }
    // The callbacks are installed before the version check so that its error message can reach the
    // frontend.
    SetDebugCallback(debug_callback, debug_context);
    SetStateCallback(state_callback, state_context);
    // Only the upper 16 bits, the major version, have to match: 0x20102 (2.1.2) and 0x20500 pass,
    // 0x30000 is refused.
    if ((api_version & 0xFFFF0000) != 0x20000)
    {
        DebugMessage(KV64MSG_ERROR,
                     "CoreStartup(): Front-end (API version %i.%i.%i) is incompatible with this "
                     "core (API %i.%i.%i)",
                     (api_version >> 16) & 0xFFFF, (api_version >> 8) & 0xFF, api_version & 0xFF, 2,
                     1, 2);
        return KV64ERR_INCOMPATIBLE;
    }
    // The memory is reserved before the ROM database is opened, so running out of memory returns
    // with nothing to undo.
    g_mem_base = init_mem_base();
    if (g_mem_base == nullptr)
    {
        return KV64ERR_NO_MEMORY;
    }
    romdatabase_open();
    l_CoreInit = 1;
    return KV64ERR_SUCCESS;
}

// Undoes CoreStartup. It leaves l_ROMOpen alone, and KV64CMD_ROM_CLOSE is refused once l_CoreInit
// is 0, so an open ROM has to be closed first.
kv64p_error CoreShutdown(void)
{
    if (!l_CoreInit)
    {
        return KV64ERR_NOT_INIT;
    }
    romdatabase_close();
    ConfigShutdown();
    savestates_deinit();
    release_mem_base(g_mem_base);
    // Cleared after the release so that no stale base address remains until the next start-up
    // reserves a new one.
    g_mem_base = nullptr;
    l_CoreInit = 0;
    return KV64ERR_SUCCESS;
}

// The plug-ins are bound by the glue when a game is loaded; attaching or detaching one from
// outside is not supported, and the answer says so.
kv64p_error CoreAttachPlugin(kv64p_plugin_type, void *)
{
    return KV64ERR_UNSUPPORTED;
}

kv64p_error CoreDetachPlugin(kv64p_plugin_type)
{
    return KV64ERR_UNSUPPORTED;
}

kv64p_error CoreOverrideVidExt(const kv64p_video_extension_functions *functions)
{
    if (!l_CoreInit)
    {
        return KV64ERR_NOT_INIT;
    }
    return OverrideVideoFunctions(functions);
}

// Shared precondition of the commands that act on a running game: success while g_EmulatorRunning
// is set, otherwise KV64ERR_INVALID_STATE.
static kv64p_error needs_running(void)
{
    return g_EmulatorRunning ? KV64ERR_SUCCESS : KV64ERR_INVALID_STATE;
}

// Runs one command. Start-up and the command range are checked first, then each case checks its
// own state and arguments, so with several things wrong the state error is usually the one
// reported.
kv64p_error CoreDoCommand(kv64p_command command, int int_param, void *ptr_param)
{
    if (!l_CoreInit)
    {
        return KV64ERR_NOT_INIT;
    }
    // The highest number accepted is 20, KV64CMD_ADVANCE_FRAME. KV64CMD_SET_MEDIA_LOADER is 21 and
    // is therefore refused here, before the switch.
    if (static_cast<int>(command) > 20 || static_cast<int>(command) < 0)
    {
        return KV64ERR_INPUT_INVALID;
    }
    switch (command)
    {
        case KV64CMD_NOP:
            return KV64ERR_SUCCESS;
        case KV64CMD_ROM_OPEN:
        {
            // An open ROM must be closed before another is opened; the open command does not
            // replace it.
            if (g_EmulatorRunning || l_ROMOpen)
            {
                return KV64ERR_INVALID_STATE;
            }
            // int_param is the image size in bytes. A null image is refused silently, while a
            // short one is also logged with its size.
            if (ptr_param == nullptr || int_param < 4096)
            {
                if (ptr_param != nullptr)
                {
                    DebugMessage(KV64MSG_ERROR,
                                 "open_rom(): the image of %d bytes is shorter than the 4096 bytes "
                                 "of a ROM's header and boot code",
                                 int_param);
                }
                return KV64ERR_INPUT_ASSERT;
            }
            kv64p_error rval = open_rom(static_cast<const unsigned char *>(ptr_param),
                                        static_cast<unsigned int>(int_param));
            if (rval == KV64ERR_SUCCESS)
            {
                // The flag and the cheat list are set up only on success, so a failed open leaves
                // the state as it was and can be repeated.
                l_ROMOpen = 1;
                cheat_init(&g_cheat_ctx);
            }
            return rval;
        }
        case KV64CMD_ROM_CLOSE:
            if (g_EmulatorRunning || !l_ROMOpen)
            {
                return KV64ERR_INVALID_STATE;
            }
            // Cleared before close_rom runs, so the ROM counts as closed whatever close_rom
            // answers. The cheats are deleted before their context is torn down.
            l_ROMOpen = 0;
            cheat_delete_all(&g_cheat_ctx);
            cheat_uninit(&g_cheat_ctx);
            return close_rom();
        case KV64CMD_ROM_GET_HEADER:
        {
            if (!l_ROMOpen)
            {
                return KV64ERR_INVALID_STATE;
            }
            if (ptr_param == nullptr)
            {
                return KV64ERR_INPUT_ASSERT;
            }
            // Copies as much of the 64-byte header as the caller's buffer holds. The clamp to 0
            // comes before the cast because a negative int would turn into a huge size_t and pass
            // as a full copy.
            size_t n =
                std::min<size_t>(static_cast<size_t>(std::max(int_param, 0)), sizeof(ROM_HEADER));
            std::memcpy(ptr_param, &ROM_HEADER, n);
            // The name field begins at offset 32 of the header and is overwritten with
            // ROM_PARAMS.headername. A buffer of 40 bytes gets 8 bytes of it; one of 52 or more
            // gets all 20, with no terminator added.
            if (int_param >= 32)
            {
                size_t name_n = std::min<size_t>(static_cast<size_t>(int_param - 32), 20);
                std::memcpy(static_cast<char *>(ptr_param) + 32, ROM_PARAMS.headername, name_n);
            }
            return KV64ERR_SUCCESS;
        }
        case KV64CMD_ROM_GET_SETTINGS:
        {
            if (!l_ROMOpen)
            {
                return KV64ERR_INVALID_STATE;
            }
            if (ptr_param == nullptr)
            {
                return KV64ERR_INPUT_ASSERT;
            }
            // The same clamping as for the header: a short buffer gets the leading part of the
            // settings, and a size of 0 or less copies nothing yet answers success.
            size_t n =
                std::min<size_t>(static_cast<size_t>(std::max(int_param, 0)), sizeof(ROM_SETTINGS));
            std::memcpy(ptr_param, &ROM_SETTINGS, n);
            return KV64ERR_SUCCESS;
        }
        case KV64CMD_EXECUTE:
            // Needs an open ROM and no game running already; the result of main_run becomes the
            // command's answer.
            if (g_EmulatorRunning || !l_ROMOpen)
            {
                return KV64ERR_INVALID_STATE;
            }
            return main_run();
        case KV64CMD_STOP:
            if (needs_running() != KV64ERR_SUCCESS)
            {
                return KV64ERR_INVALID_STATE;
            }
            return main_core_state_set(KV64CORE_EMU_STATE, KV64EMU_STOPPED);
        case KV64CMD_PAUSE:
            if (needs_running() != KV64ERR_SUCCESS)
            {
                return KV64ERR_INVALID_STATE;
            }
            return main_core_state_set(KV64CORE_EMU_STATE, KV64EMU_PAUSED);
        case KV64CMD_RESUME:
            if (needs_running() != KV64ERR_SUCCESS)
            {
                return KV64ERR_INVALID_STATE;
            }
            return main_core_state_set(KV64CORE_EMU_STATE, KV64EMU_RUNNING);
        // int_param selects the parameter and ptr_param receives its value as an int. No running
        // game is asked for here.
        case KV64CMD_CORE_STATE_QUERY:
            if (ptr_param == nullptr)
            {
                return KV64ERR_INPUT_ASSERT;
            }
            return main_core_state_query(static_cast<kv64p_core_param>(int_param),
                                         static_cast<int *>(ptr_param));
        case KV64CMD_STATE_LOAD:
            return KV64ERR_SUCCESS;
        case KV64CMD_STATE_SAVE:
            if (needs_running() != KV64ERR_SUCCESS)
            {
                return KV64ERR_INVALID_STATE;
            }
            // int_param is held to 1 to 3 only when a pointer comes with it; with a null pointer
            // any number is accepted.
            if (ptr_param != nullptr && (int_param < 1 || int_param > 3))
            {
                return KV64ERR_INPUT_INVALID;
            }
            return KV64ERR_SUCCESS;
        case KV64CMD_STATE_SET_SLOT:
            // Slots run from 0 to 9, and the choice can be made before a game runs.
            if (int_param < 0 || int_param > 9)
            {
                return KV64ERR_INPUT_INVALID;
            }
            return main_core_state_set(KV64CORE_SAVESTATE_SLOT, int_param);
        case KV64CMD_SEND_SDL_KEYDOWN:
        case KV64CMD_SEND_SDL_KEYUP:
        case KV64CMD_TAKE_NEXT_SCREENSHOT:
        case KV64CMD_ADVANCE_FRAME:
            // These four answer only whether a game is running; their arguments are not read.
            return needs_running();
        case KV64CMD_SET_FRAME_CALLBACK:
            // Stored as given, null included, and without asking for an open ROM or a running
            // game.
            g_FrameCallback = reinterpret_cast<void (*)(unsigned int)>(ptr_param);
            return KV64ERR_SUCCESS;
        case KV64CMD_CORE_STATE_SET:
            if (ptr_param == nullptr)
            {
                return KV64ERR_INPUT_ASSERT;
            }
            // The new value is read through the pointer as an int, the mirror image of the query
            // command.
            return main_core_state_set(static_cast<kv64p_core_param>(int_param),
                                       *static_cast<int *>(ptr_param));
        case KV64CMD_READ_SCREEN:
            return KV64ERR_INPUT_INVALID;
        case KV64CMD_RESET:
            if (needs_running() != KV64ERR_SUCCESS)
            {
                return KV64ERR_INVALID_STATE;
            }
            if (int_param < 0 || int_param > 1)
            {
                return KV64ERR_INPUT_INVALID;
            }
            return main_reset(int_param);
        default:
            return KV64ERR_INPUT_INVALID;
    }
}

// Null arguments answer KV64ERR_INPUT_ASSERT, while an empty name or a count below 1 answers
// KV64ERR_INPUT_INVALID. A refusal by cheat_add_new gives the latter as well.
kv64p_error CoreAddCheat(const char *cheat_name, kv64p_cheat_code *code_list, int num_codes)
{
    if (!l_CoreInit)
    {
        return KV64ERR_NOT_INIT;
    }
    if (cheat_name == nullptr || code_list == nullptr)
    {
        return KV64ERR_INPUT_ASSERT;
    }
    if (cheat_name[0] == '\0' || num_codes < 1)
    {
        return KV64ERR_INPUT_INVALID;
    }
    return cheat_add_new(&g_cheat_ctx, cheat_name, code_list, num_codes) ? KV64ERR_SUCCESS
                                                                         : KV64ERR_INPUT_INVALID;
}

kv64p_error CoreCheatEnabled(const char *cheat_name, int enabled)
{
    if (!l_CoreInit)
    {
        return KV64ERR_NOT_INIT;
    }
    if (cheat_name == nullptr)
    {
        return KV64ERR_INPUT_ASSERT;
    }
    return cheat_set_enabled(&g_cheat_ctx, cheat_name, enabled) ? KV64ERR_SUCCESS
                                                                : KV64ERR_INPUT_INVALID;
}

// Looks up a ROM by its two checksums in the database that CoreStartup opened, so it works without
// an open ROM.
kv64p_error CoreGetRomSettings(kv64p_rom_settings *settings, int length, int crc1, int crc2)
{
    if (!l_CoreInit)
    {
        return KV64ERR_NOT_INIT;
    }
    if (settings == nullptr)
    {
        return KV64ERR_INPUT_ASSERT;
    }
    // The caller's length must cover the whole struct, because the fields are filled in without
    // further bounds checks.
    if (length < static_cast<int>(sizeof(kv64p_rom_settings)))
    {
        return KV64ERR_INPUT_INVALID;
    }
    // The checksums arrive as signed ints and are searched as unsigned values: -1 looks for
    // 0xFFFFFFFF.
    romdatabase_entry *entry =
        ini_search_by_crc(static_cast<uint32_t>(crc1), static_cast<uint32_t>(crc2));
    if (entry == nullptr)
    {
        return KV64ERR_INPUT_NOT_FOUND;
    }
    // A name longer than 255 characters is cut to fit, and a missing one becomes an empty string.
    std::snprintf(settings->goodname, sizeof(settings->goodname), "%s",
                  entry->goodname ? entry->goodname : "");
    for (int i = 0; i < 16; ++i)
    {
        // Each byte writes two digits and a terminator that the next byte overwrites. Byte 15
        // lands at offsets 30 and 31 with its terminator at 32, which fills MD5 exactly.
        std::snprintf(settings->MD5 + 2 * i, 3, "%02X", entry->md5[i]);
    }
    settings->savetype = entry->savetype;
    settings->status = entry->status;
    settings->players = entry->players;
    settings->rumble = entry->rumble;
    settings->transferpak = entry->transferpak;
    settings->mempak = entry->mempak;
    return KV64ERR_SUCCESS;
}
