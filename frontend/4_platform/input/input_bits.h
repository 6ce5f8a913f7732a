// Bind ids of the frame's pressed-input set: joypad 0-15, analog half-axes 16-23, hotkeys 36-78.
#ifndef QUORVANE_INPUT_BITS_H
#define QUORVANE_INPUT_BITS_H

#include <cstdint>
#include <cstring>

// Joypad bind ids.
enum
{
    // The value is also the bit position in a 16-bit button mask, so the order is fixed: BIND_A is
    // 8 and has mask 0x100.
    BIND_B = 0,
    BIND_Y,
    BIND_SELECT,
    BIND_START,
    BIND_UP,
    BIND_DOWN,
    BIND_LEFT,
    BIND_RIGHT,
    BIND_A,
    BIND_X,
    BIND_L,
    BIND_R,
    BIND_L2,
    BIND_R2,
    BIND_L3,
    BIND_R3
};

enum runloop_bind_id
{
    // Ids count up from 36, so an insertion in the middle shifts those after it: BIND_QUIT is 44
    // and BIND_MENU_TOGGLE is 74.
    BIND_FAST_FORWARD = 36,
    BIND_FAST_FORWARD_HOLD,
    BIND_SLOWMOTION,
    BIND_SLOWMOTION_HOLD,
    BIND_LOAD_STATE,
    BIND_SAVE_STATE,
    BIND_FULLSCREEN_TOGGLE,
    BIND_CLOSE_CONTENT,
    BIND_QUIT,
    BIND_STATE_SLOT_PLUS,
    BIND_STATE_SLOT_MINUS,
    BIND_REWIND,
    BIND_BSV_RECORD_TOGGLE,
    BIND_PAUSE_TOGGLE,
    BIND_FRAMEADVANCE,
    BIND_RESET,
    BIND_SHADER_NEXT,
    BIND_SHADER_PREV,
    BIND_CHEAT_INDEX_PLUS,
    BIND_CHEAT_INDEX_MINUS,
    BIND_CHEAT_TOGGLE,
    BIND_SCREENSHOT,
    BIND_MUTE,
    BIND_OSK,
    BIND_FPS_TOGGLE,
    BIND_SEND_DEBUG_INFO,
    BIND_NETPLAY_HOST_TOGGLE,
    BIND_NETPLAY_GAME_WATCH,
    BIND_ENABLE_HOTKEY,
    BIND_VOLUME_UP,
    BIND_VOLUME_DOWN,
    BIND_OVERLAY_NEXT,
    BIND_DISK_EJECT_TOGGLE,
    BIND_DISK_NEXT,
    BIND_DISK_PREV,
    BIND_GRAB_MOUSE_TOGGLE,
    BIND_GAME_FOCUS_TOGGLE,
    BIND_UI_COMPANION_TOGGLE,
    BIND_MENU_TOGGLE,
    BIND_RECORDING_TOGGLE,
    BIND_STREAMING_TOGGLE,
    BIND_RUNAHEAD_TOGGLE,
    BIND_AI_SERVICE
};

// The frame's pressed-input set: one bit per bind id, with the analog values beside them.
struct input_bits_t
{
    // Eight words of 32 bits hold ids 0 to 255.
    uint32_t data[8];
    int16_t analogs[8];
};

static inline void input_bits_clear(input_bits_t *b)
{
    std::memset(b, 0, sizeof(*b));
}
// The upper bits of the id choose the word and the lower five the bit: 74 sets bit 10 of data[2].
// Ids from 256 up are ignored.
static inline void input_bits_set(input_bits_t *b, unsigned id)
{
    if (id < 256)
        b->data[id >> 5] |= 1u << (id & 31);
}
static inline bool input_bits_test(const input_bits_t *b, unsigned id)
{
    // The range check comes first and keeps the index inside data.
    return id < 256 && (b->data[id >> 5] >> (id & 31)) & 1u;
}
// Looks at the bits alone; a deflected analog value does not count.
static inline bool input_bits_any(const input_bits_t *b)
{
    for (uint32_t w : b->data)
        if (w)
            return true;
    return false;
}

#endif
