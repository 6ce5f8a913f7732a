// The app-model input driver "uwp": keyboard, mouse and touch of the application window, and
// the pad-only input driver "xinput".
#include <cstdlib>

#include "4_platform/input/drivers/uwp_input.h"
#include "4_platform/input/input_drivers.h"

// ---- Key map
// -------------------------------------------------------------------------------------

struct keymap_row
{
    unsigned vk;
    unsigned key;
};

// Windows virtual-key code and vexa_key, in the order a code listed twice is resolved (the later
// row wins when mapping back).
static const keymap_row keymap_rows[] = {
    {8, VEXAK_BACKSPACE},
    {9, VEXAK_TAB},
    {12, VEXAK_CLEAR},
    {13, VEXAK_RETURN},
    {19, VEXAK_PAUSE},
    {27, VEXAK_ESCAPE},
    {31, VEXAK_MODE},
    {32, VEXAK_SPACE},
    {33, VEXAK_PAGEUP},
    {34, VEXAK_PAGEDOWN},
    {35, VEXAK_END},
    {36, VEXAK_HOME},
    {37, VEXAK_LEFT},
    {38, VEXAK_UP},
    {39, VEXAK_RIGHT},
    {40, VEXAK_DOWN},
    {42, VEXAK_PRINT},
    {45, VEXAK_INSERT},
    {46, VEXAK_DELETE},
    {47, VEXAK_HELP},
    {48, VEXAK_0},
    {49, VEXAK_1},
    {50, VEXAK_2},
    {51, VEXAK_3},
    {52, VEXAK_4},
    {53, VEXAK_5},
    {54, VEXAK_6},
    {55, VEXAK_7},
    {56, VEXAK_8},
    {57, VEXAK_9},
    {65, VEXAK_a},
    {66, VEXAK_b},
    {67, VEXAK_c},
    {68, VEXAK_d},
    {69, VEXAK_e},
    {70, VEXAK_f},
    {71, VEXAK_g},
    {72, VEXAK_h},
    {73, VEXAK_i},
    {74, VEXAK_j},
    {75, VEXAK_k},
    {76, VEXAK_l},
    {77, VEXAK_m},
    {78, VEXAK_n},
    {79, VEXAK_o},
    {80, VEXAK_p},
    {81, VEXAK_q},
    {82, VEXAK_r},
    {83, VEXAK_s},
    {84, VEXAK_t},
    {85, VEXAK_u},
    {86, VEXAK_v},
    {87, VEXAK_w},
    {88, VEXAK_x},
    {89, VEXAK_y},
    {90, VEXAK_z},
    {91, VEXAK_LSUPER},
    {92, VEXAK_RSUPER},
    {93, VEXAK_MENU},
    {96, VEXAK_KP0},
    {97, VEXAK_KP1},
    {98, VEXAK_KP2},
    {99, VEXAK_KP3},
    {100, VEXAK_KP4},
    {101, VEXAK_KP5},
    {102, VEXAK_KP6},
    {103, VEXAK_KP7},
    {104, VEXAK_KP8},
    {105, VEXAK_KP9},
    {106, VEXAK_KP_MULTIPLY},
    {107, VEXAK_KP_PLUS},
    {109, VEXAK_KP_MINUS},
    {110, VEXAK_KP_PERIOD},
    {111, VEXAK_KP_DIVIDE},
    {112, VEXAK_F1},
    {113, VEXAK_F2},
    {114, VEXAK_F3},
    {115, VEXAK_F4},
    {116, VEXAK_F5},
    {117, VEXAK_F6},
    {118, VEXAK_F7},
    {119, VEXAK_F8},
    {120, VEXAK_F9},
    {121, VEXAK_F10},
    {122, VEXAK_F11},
    {123, VEXAK_F12},
    {124, VEXAK_F13},
    {125, VEXAK_F14},
    {126, VEXAK_F15},
    {144, VEXAK_NUMLOCK},
    {145, VEXAK_SCROLLOCK},
    {160, VEXAK_LSHIFT},
    {161, VEXAK_RSHIFT},
    {162, VEXAK_LCTRL},
    {163, VEXAK_RCTRL},
    {164, VEXAK_LALT},
    {165, VEXAK_RALT},
    {13, VEXAK_KP_ENTER},
    {20, VEXAK_CAPSLOCK},
    {186, VEXAK_SEMICOLON},
    {187, VEXAK_EQUALS},
    {188, VEXAK_COMMA},
    {189, VEXAK_MINUS},
    {190, VEXAK_PERIOD},
    {191, VEXAK_SLASH},
    {192, VEXAK_BACKQUOTE},
    {219, VEXAK_LEFTBRACKET},
    {220, VEXAK_BACKSLASH},
    {221, VEXAK_RIGHTBRACKET},
    {222, VEXAK_QUOTE},
};

static unsigned lut_vexa_to_vk[INPUT_KEY_LAST];
static unsigned *lut_vk_to_vexa;
static unsigned lut_vk_size;
static bool lut_ready;

void input_keymaps_init(void)
{
    if (lut_ready)
        return;
    unsigned largest = 0;
    for (const keymap_row &row : keymap_rows)
    {
        if (row.key < INPUT_KEY_LAST)
            lut_vexa_to_vk[row.key] = row.vk;
        if (row.vk > largest)
            largest = row.vk;
    }
    if (largest <= 0xFFFFu)
    {
        lut_vk_size = largest + 1;
        lut_vk_to_vexa = (unsigned *)std::calloc(lut_vk_size, sizeof(unsigned));
        if (lut_vk_to_vexa)
            for (const keymap_row &row : keymap_rows)
                lut_vk_to_vexa[row.vk] = row.key;
    }
    lut_ready = true;
}

unsigned input_keymaps_vexa_to_vk(unsigned key)
{
    input_keymaps_init();
    return key < INPUT_KEY_LAST ? lut_vexa_to_vk[key] : 0;
}

unsigned input_keymaps_vk_to_vexa(unsigned vk)
{
    input_keymaps_init();
    if (lut_vk_to_vexa && vk < lut_vk_size)
        return lut_vk_to_vexa[vk];
    for (unsigned k = 0; k < INPUT_KEY_LAST; k++)
        if (lut_vexa_to_vk[k] == vk && vk)
            return k;
    return 0;
}

// ---- "uwp"
// ---------------------------------------------------------------------------------------

static void *const uwp_instance = (void *)~(uintptr_t)0;

static void *uwp_init(const char *)
{
    input_keymaps_init();
    return uwp_instance;
}

static void uwp_poll(void *)
{
    uwp_input_poll();
}

static bool key_down(unsigned key)
{
    return key < INPUT_KEY_LAST && uwp_keyboard_pressed(key);
}

static bool mouse_button_active(uint16_t mbutton)
{
    return mbutton != NO_BTN && mbutton <= VEXA_DEVICE_ID_MOUSE_BUTTON_5 &&
           uwp_mouse_state(mbutton, false) != 0;
}

#define DEVICE_SCREEN_MOUSE 0x10002u
#define DEVICE_SCREEN_POINTER 0x10006u

static int16_t uwp_pointer(unsigned device, unsigned index, unsigned id)
{
    const uwp_pointer_state *f = uwp_input_frame_get();
    bool screen = device == DEVICE_SCREEN_POINTER;
    if (id == VEXA_DEVICE_ID_POINTER_COUNT)
    {
        int16_t count = 0;
        for (uint32_t i = 0; i < f->touch_count && i < UWP_MAX_TOUCHES; i++)
            count = (int16_t)(count + (f->touches[i].in_contact ? 1 : 0));
        return count;
    }
    if (index >= f->touch_count || index >= UWP_MAX_TOUCHES)
        return 0;
    const uwp_touch_point &t = f->touches[index];
    switch (id)
    {
        case VEXA_DEVICE_ID_POINTER_X:
            return screen ? t.full_x : t.x;
        case VEXA_DEVICE_ID_POINTER_Y:
            return screen ? t.full_y : t.y;
        case VEXA_DEVICE_ID_POINTER_PRESSED:
            return t.in_contact;
        default:
            return 0;
    }
}

static int16_t uwp_input_state(void *, const joypad_driver_t *, const joypad_driver_t *,
                               const joypad_info_t *, const input_bind_t *const *binds,
                               bool keyboard_mapping_blocked, unsigned port, unsigned device,
                               unsigned index, unsigned id)
{
    const input_bind_t *b = binds && port < INPUT_MAX_PORTS ? binds[port] : nullptr;
    switch (device & VEXA_DEVICE_MASK)
    {
        case VEXA_DEVICE_JOYPAD:
            if (!b)
                return 0;
            if (id == VEXA_DEVICE_ID_JOYPAD_MASK)
            {
                int16_t mask = 0;
                for (unsigned i = 0; i < 16; i++)
                {
                    if (!b[i].valid)
                        continue;
                    if ((!keyboard_mapping_blocked && key_down(b[i].key)) ||
                        mouse_button_active(b[i].mbutton))
                        mask = (int16_t)(mask | (1 << i));
                }
                return mask;
            }
            if (id < INPUT_BIND_COUNT && b[id].valid)
            {
                if (key_down(b[id].key) &&
                    (id == INPUT_BIND_GAME_FOCUS_TOGGLE || !keyboard_mapping_blocked))
                    return 1;
                if (mouse_button_active(b[id].mbutton))
                    return 1;
            }
            return 0;
        case VEXA_DEVICE_MOUSE:
            if (device == VEXA_DEVICE_MOUSE || device == DEVICE_SCREEN_MOUSE)
                return uwp_mouse_state(id, device == DEVICE_SCREEN_MOUSE);
            return 0;
        case VEXA_DEVICE_KEYBOARD:
            return key_down(id) ? 1 : 0;
        case VEXA_DEVICE_ANALOG:
        {
            unsigned pair = index * 2 + id;
            if (!b || index > 1 || id > 1 || pair > 3)
                return 0;
            unsigned plus = INPUT_BIND_ANALOG_FIRST + 2 * pair, minus = plus + 1;
            int v = (b[plus].valid && key_down(b[plus].key) ? 0x7FFF : 0) -
                    (b[minus].valid && key_down(b[minus].key) ? 0x7FFF : 0);
            return (int16_t)v;
        }
        case VEXA_DEVICE_POINTER:
            if (device == VEXA_DEVICE_POINTER || device == DEVICE_SCREEN_POINTER)
                return uwp_pointer(device, index, id);
            return 0;
        default:
            return 0;
    }
}

static void uwp_free(void *) {}

static uint64_t uwp_caps(void *)
{
    return (1u << VEXA_DEVICE_JOYPAD) | (1u << VEXA_DEVICE_MOUSE) | (1u << VEXA_DEVICE_KEYBOARD) |
           (1u << VEXA_DEVICE_ANALOG) | (1u << VEXA_DEVICE_POINTER);
}

const input_driver_t input_uwp = {uwp_init, uwp_poll, uwp_input_state, uwp_free, nullptr,
                                  nullptr,  uwp_caps, "uwp",           nullptr,  nullptr};

// ---- "xinput" (pads only)
// ------------------------------------------------------------------------

static void *xinput_input_init(const char *)
{
    return uwp_instance;
}

static uint64_t xinput_input_caps(void *)
{
    return (1u << VEXA_DEVICE_JOYPAD) | (1u << VEXA_DEVICE_ANALOG);
}

const input_driver_t input_xinput = {xinput_input_init, nullptr, nullptr,           uwp_free,
                                     nullptr,           nullptr, xinput_input_caps, "xinput",
                                     nullptr,           nullptr};
