// Result codes, message levels, commands and state parameters of the core API.
#pragma once

#include <cstdint>

// Defines the vocabulary shared by the frontend and the core: result codes, message levels,
// commands, state parameters and the plain structs passed between them. CoreDoCommand takes a
// kv64p_command, and its state commands take a kv64p_core_param, with kv64p_emu_state as the value
// for the emulation state. Functions report through kv64p_error, where 0 is success. Most values
// are numbered by position, so inserting an entry in the middle shifts the later ones for both
// sides.
enum kv64p_error
{
    KV64ERR_SUCCESS = 0,
    KV64ERR_NOT_INIT,
    KV64ERR_ALREADY_INIT,
    KV64ERR_INCOMPATIBLE,
    KV64ERR_INPUT_ASSERT,
    KV64ERR_INPUT_INVALID,
    KV64ERR_INPUT_NOT_FOUND,
    KV64ERR_NO_MEMORY,
    KV64ERR_FILES,
    KV64ERR_INTERNAL,
    KV64ERR_INVALID_STATE,
    KV64ERR_PLUGIN_FAIL,
    KV64ERR_SYSTEM_FAIL,
    KV64ERR_UNSUPPORTED,
    KV64ERR_WRONG_TYPE
};

// Parameter types of the configuration store.
enum kv64p_type
{
    KV64TYPE_INT = 1,
    KV64TYPE_FLOAT,
    KV64TYPE_BOOL,
    KV64TYPE_STRING
};

// A lower number is more serious, from 1 for errors to 5 for verbose output.
enum kv64p_msg_level
{
    KV64MSG_ERROR = 1,
    KV64MSG_WARNING,
    KV64MSG_INFO,
    KV64MSG_STATUS,
    KV64MSG_VERBOSE
};

enum kv64p_core_param
{
    KV64CORE_EMU_STATE = 1,
    KV64CORE_VIDEO_MODE,
    KV64CORE_SAVESTATE_SLOT,
    KV64CORE_SPEED_FACTOR,
    KV64CORE_SPEED_LIMITER,
    KV64CORE_VIDEO_SIZE,
    KV64CORE_AUDIO_VOLUME,
    KV64CORE_AUDIO_MUTE,
    KV64CORE_INPUT_GAMESHARK,
    KV64CORE_STATE_LOADCOMPLETE,
    KV64CORE_STATE_SAVECOMPLETE
};

enum kv64p_emu_state
{
    KV64EMU_STOPPED = 1,
    KV64EMU_RUNNING,
    KV64EMU_PAUSED
};

// Numbered without gaps from 0 to 21. CoreDoCommand compares against the literal 20, so a change
// to this list has to be matched there.
enum kv64p_command
{
    KV64CMD_NOP = 0,
    KV64CMD_ROM_OPEN,
    KV64CMD_ROM_CLOSE,
    KV64CMD_ROM_GET_HEADER,
    KV64CMD_ROM_GET_SETTINGS,
    KV64CMD_EXECUTE,
    KV64CMD_STOP,
    KV64CMD_PAUSE,
    KV64CMD_RESUME,
    KV64CMD_CORE_STATE_QUERY,
    KV64CMD_STATE_LOAD,
    KV64CMD_STATE_SAVE,
    KV64CMD_STATE_SET_SLOT,
    KV64CMD_SEND_SDL_KEYDOWN,
    KV64CMD_SEND_SDL_KEYUP,
    KV64CMD_SET_FRAME_CALLBACK,
    KV64CMD_TAKE_NEXT_SCREENSHOT,
    KV64CMD_CORE_STATE_SET,
    KV64CMD_READ_SCREEN,
    KV64CMD_RESET,
    KV64CMD_ADVANCE_FRAME,
    KV64CMD_SET_MEDIA_LOADER
};

enum kv64p_plugin_type
{
    KV64PLUGIN_NULL = 0,
    KV64PLUGIN_RSP = 1,
    KV64PLUGIN_GFX,
    KV64PLUGIN_AUDIO,
    KV64PLUGIN_INPUT,
    KV64PLUGIN_CORE
};

typedef void (*kv64p_debug_callback)(void *context, int level, const char *message);
typedef void (*kv64p_state_callback)(void *context, kv64p_core_param param, int value);

struct kv64p_cheat_code
{
    uint32_t address;
    int value;
};

struct kv64p_rom_header
{
    uint8_t init_PI_BSB_DOM1_LAT_REG;
    uint8_t init_PI_BSB_DOM1_PGS_REG;
    uint8_t init_PI_BSB_DOM1_PWD_REG;
    uint8_t init_PI_BSB_DOM1_PGS_REG2;
    uint32_t ClockRate;
    uint32_t PC;
    uint32_t Release;
    uint32_t CRC1;
    uint32_t CRC2;
    uint32_t Unknown[2];
    // Sits at offset 32, where CoreDoCommand writes the name when it hands out the header; not
    // null-terminated when all 20 bytes are used.
    uint8_t Name[20];
    uint32_t unknown;
    uint32_t Manufacturer_ID;
    uint16_t Cartridge_ID;
    uint16_t Country_code;
};
// 4 single bytes, 28 bytes of words, 20 of name, 8 of words and 4 of half-words make 64; padding
// or a changed field would break the match with the image.
static_assert(sizeof(kv64p_rom_header) == 64, "ROM header is 64 bytes");

struct kv64p_rom_settings
{
    char goodname[256];
    // 16 digest bytes as 32 hexadecimal digits, plus the terminator.
    char MD5[33];
    unsigned char savetype;
    unsigned char status;
    unsigned char players;
    unsigned char rumble;
    unsigned char transferpak;
    unsigned char mempak;
    unsigned char biopak;
};
