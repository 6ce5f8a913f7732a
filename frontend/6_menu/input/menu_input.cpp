// Menu input: the frame's pad bits and newly pressed bits become at most one menu action, with
// held directions repeating at an accelerating step; the pointer devices are polled into one
// reading; while the keyboard dialog is shown the buttons drive the on-screen keyboard.
#include <cstring>

#include <vantric.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_state.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_driver.h"

// ---- Repeat state -------------------------------------------------------------------------

static uint32_t prev_ok_state;
// True while a repeat wait is running. It drops when a repeat fires, which makes the next frame
// start a new wait.
static bool repeat_held;
// The directions held when the hold began, kept until all of them are released. A direction added
// later does not change it.
static uint32_t first_held_bits;
// True until the first frame of a hold has chosen its delay; later waits of the same hold use the
// short delay.
static bool first_repeat_pending = true;
static float repeat_delay_ms;
static float repeat_timer_ms;

static const uint32_t held_mask = (1u << BIND_UP) | (1u << BIND_DOWN) | (1u << BIND_LEFT) |
                                  (1u << BIND_RIGHT) | (1u << BIND_L) | (1u << BIND_R);

// ---- On-screen keyboard -------------------------------------------------------------------

static int g_osk_ptr = -1;
// Stays empty until the first keyboard frame, which is how menu_event_get_osk_grid knows there is
// nothing to draw from yet.
static const char *g_osk_grid[MENU_OSK_KEYS];

// These key faces also identify the keys: menu_osk_key_press compares the text, so a layout must
// use the same bytes for a special key to work.
#define BS "\xe2\x87\xa6"    // backspace
#define RET "\xe2\x8f\x8e"   // enter
#define UPPER "\xe2\x87\xa7" // shift to upper case
#define LOWER "\xe2\x87\xa9" // back to lower case
#define NEXT "\xe2\x8a\x95"  // next layout

// Four rows of 11 keys each, with the special keys at the row ends, indexes 10, 21, 32 and 43. The
// pointer steps in osk_frame rely on this shape.
static const char *const k_layouts[7][MENU_OSK_KEYS] = {
    {"1", "2", "3",   "4", "5", "6", "7", "8", "9", "0", BS,  "q", "w", "e", "r",
     "t", "y", "u",   "i", "o", "p", RET, "a", "s", "d", "f", "g", "h", "j", "k",
     "l", "@", UPPER, "z", "x", "c", "v", "b", "n", "m", " ", "-", ".", NEXT},
    {"1", "2", "3",   "4", "5", "6", "7", "8", "9", "0", BS,  "Q", "W", "E", "R",
     "T", "Y", "U",   "I", "O", "P", RET, "A", "S", "D", "F", "G", "H", "J", "K",
     "L", "+", LOWER, "Z", "X", "C", "V", "B", "N", "M", " ", "_", "/", NEXT},
    {"1", "2", "3",   "4", "5", "6", "7",  "8", "9", "0", BS,  "!", "\"", "#", "$",
     "%", "&", "'",   "*", "(", ")", RET,  "+", ",", "-", "~", "/", ":",  ";", "=",
     "<", ">", LOWER, "?", "@", "[", "\\", "]", "^", "_", "|", "{", "}",  NEXT},
    {"あ", "い", "う",  "え", "お", "ら", "り", "る", "れ", "ろ", BS,   "か", "き", "く", "け",
     "こ", "が", "ぎ",  "ぐ", "げ", "ご", RET,  "さ", "し", "す", "せ", "そ", "ざ", "じ", "ず",
     "ぜ", "ぞ", UPPER, "た", "ち", "つ", "て", "と", "だ", "ぢ", "づ", "で", "ど", NEXT},
    {"な", "に", "ぬ",  "ね", "の", "ば", "び", "ぶ", "べ", "ぼ", BS,   "は", "ひ", "ふ", "へ",
     "ほ", "ぱ", "ぴ",  "ぷ", "ぺ", "ぽ", RET,  "ま", "み", "む", "め", "も", "ん", "っ", "ゃ",
     "ゅ", "ょ", UPPER, "や", "ゆ", "よ", "わ", "を", "ぁ", "ぃ", "ぅ", "ぇ", "ぉ", NEXT},
    {"ア", "イ", "ウ",  "エ", "オ", "ラ", "リ", "ル", "レ", "ロ", BS,   "カ", "キ", "ク", "ケ",
     "コ", "ガ", "ギ",  "グ", "ゲ", "ゴ", RET,  "サ", "シ", "ス", "セ", "ソ", "ザ", "ジ", "ズ",
     "ゼ", "ゾ", UPPER, "タ", "チ", "ツ", "テ", "ト", "ダ", "ヂ", "ヅ", "デ", "ド", NEXT},
    {"ナ", "ニ", "ヌ",  "ネ", "ノ", "バ", "ビ", "ブ", "ベ", "ボ", BS,   "ハ", "ヒ", "フ", "ヘ",
     "ホ", "パ", "ピ",  "プ", "ペ", "ポ", RET,  "マ", "ミ", "ム", "メ", "モ", "ン", "ッ", "ャ",
     "ュ", "ョ", UPPER, "ヤ", "ユ", "ヨ", "ワ", "ヲ", "ァ", "ィ", "ゥ", "ェ", "ォ", NEXT}};

void menu_osk_layout_load(const char *grid[MENU_OSK_KEYS], unsigned layout)
{
    // Layouts count from 1, the table from 0: layout 3 is entry 2, and a number outside 2 to 7
    // gives the first entry.
    unsigned l = layout >= 2 && layout <= 7 ? layout - 1 : 0;
    for (unsigned i = 0; i < MENU_OSK_KEYS; i++)
        grid[i] = k_layouts[l][i];
}

// Decides whether layouts 4 to 7, the kana ones, can be reached. Just a driver with set_texture
// combined with a language outside the four listed limits the keyboard to the first three.
bool menu_osk_extended_layouts(void)
{
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    if (!driver || !ms->menu_handle)
        return true;
    uint32_t lang = *msg_language_get_ptr();
    bool asian = lang == MSG_LANGUAGE_JAPANESE || lang == MSG_LANGUAGE_KOREAN ||
                 lang == MSG_LANGUAGE_CHINESE_TRADITIONAL ||
                 lang == MSG_LANGUAGE_CHINESE_SIMPLIFIED;
    return !(driver->set_texture && !asian);
}

// Null before the first keyboard frame. Later it is the grid loaded last, with entries pointing
// into the constant layouts, so the caller frees nothing.
const char *const *menu_event_get_osk_grid(void)
{
    return g_osk_grid[0] ? g_osk_grid : nullptr;
}

int menu_event_get_osk_ptr(void)
{
    return g_osk_ptr;
}

int menu_osk_ptr_get(void)
{
    return g_osk_ptr;
}

void menu_osk_ptr_set(int ptr)
{
    // -1 means that no key is selected, and a value outside the grid is turned into it.
    g_osk_ptr = ptr >= -1 && ptr < MENU_OSK_KEYS ? ptr : -1;
}

const char *menu_osk_key_get(int ptr)
{
    if (ptr < 0 || ptr >= MENU_OSK_KEYS)
        return nullptr;
    frontend_state_t *st = frontend_state_get_ptr();
    // A local grid keeps this lookup from replacing the one being shown.
    const char *grid[MENU_OSK_KEYS];
    menu_osk_layout_load(grid, (unsigned)(st->osk_layout > 0 ? st->osk_layout : 1));
    return grid[ptr];
}

// Decodes from the start, so what the last round leaves behind is the answer. For "aあ" the bytes
// E3 81 82 give 3, then C1, then 3042 in hex, with length 3. Null or empty text returns false and
// leaves both outputs alone.
bool utf8_last_codepoint(uint32_t *codepoint, unsigned *length, const char *text)
{
    if (!text || !*text)
        return false;
    const unsigned char *p = (const unsigned char *)text;
    uint32_t cp = 0;
    unsigned len = 0;
    while (*p)
    {
        unsigned char c = *p;
        unsigned n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
        unsigned k = 1;
        // Stopping at the terminator keeps a sequence that is cut short from carrying p past the
        // end of the text; the length then counts the bytes present.
        for (; k < n && p[k]; k++)
            cp = (cp << 6) | (p[k] & 0x3Fu);
        len = k;
        p += k;
    }
    if (codepoint)
        *codepoint = cp;
    if (length)
        *length = len;
    return true;
}

static void key_event(unsigned code)
{
    input_keyboard_event(true, code, code, 0, VEXA_DEVICE_KEYBOARD);
}

// Special keys either send a key event or change the layout in place; other keys append their text
// to the open line. The caller has to store the changed layout.
void menu_osk_key_press(unsigned *layout, bool extended, const char *key)
{
    input_state_t *ins = input_state_get_ptr();
    if (!key || !layout)
        return;
    unsigned last = extended ? 7 : 3;
    if (std::strcmp(key, BS) == 0)
        key_event(127);
    else if (std::strcmp(key, RET) == 0)
        key_event(10);
    else if (std::strcmp(key, UPPER) == 0)
        *layout = 2;
    else if (std::strcmp(key, LOWER) == 0)
        *layout = 1;
    else if (std::strcmp(key, NEXT) == 0)
        *layout = *layout >= last ? 1 : *layout + 1;
    else
    {
        if (ins->keyboard_line)
            input_keyboard_line_append(ins->keyboard_line, key);
        // Remembers the byte length of the last character typed, such as 3 for a kana and 1 for a
        // Latin letter.
        unsigned len = 0;
        uint32_t cp = 0;
        ins->keyboard_last_char_len = utf8_last_codepoint(&cp, &len, key) ? len : 0;
    }
}

// ---- One frame ----------------------------------------------------------------------------

static bool osk_frame(frontend_state_t *st, menu_state_t *ms, input_bits_t *trigger,
                      unsigned ok_bit, unsigned cancel_bit)
{
    bool extended = menu_osk_extended_layouts();
    unsigned last = extended ? 7u : 3u;
    unsigned layout = st->osk_layout > 0 ? (unsigned)st->osk_layout : 1u;
    // A stored layout can be beyond reach once the extended ones are off: 5 with a last of 3
    // starts again at 1.
    if (layout > last)
        layout = 1;
    menu_osk_layout_load(g_osk_grid, layout);
    auto trig = [&](unsigned id) { return input_bits_test(trigger, id); };
    auto touched = [&]() { ms->input_last_time = ms->current_time; };
    if (trig(BIND_DOWN))
    {
        // One row down is 11 keys on, and the last row, 33 to 43, stays put. With no key selected,
        // -1 becomes 10, the end of the first row.
        if (g_osk_ptr < 33)
            g_osk_ptr += 11;
        touched();
    }
    if (trig(BIND_UP))
    {
        if (g_osk_ptr >= 11)
            g_osk_ptr -= 11;
        touched();
    }
    if (trig(BIND_RIGHT))
    {
        // Right runs on through the rows, from 10 to 11, and stops at 43. From -1 it selects the
        // first key.
        if (g_osk_ptr < 43)
            g_osk_ptr += 1;
        touched();
    }
    if (trig(BIND_LEFT))
    {
        if (g_osk_ptr >= 1)
            g_osk_ptr -= 1;
        touched();
    }
    if (trig(BIND_L))
    {
        layout = layout > 1 ? layout - 1 : last;
        touched();
    }
    if (trig(BIND_R))
    {
        layout = layout < last ? layout + 1 : 1;
        touched();
    }
    st->osk_layout = (int)layout;
    if (trig(ok_bit))
    {
        if (g_osk_ptr >= 0)
        {
            // L or R may have changed the layout in this same frame, so the grid is loaded again
            // before the key under the pointer is looked up.
            menu_osk_layout_load(g_osk_grid, layout);
            menu_osk_key_press(&layout, extended, g_osk_grid[g_osk_ptr]);
            // The key itself may have switched the layout, so it is stored a second time. The
            // shown grid follows on the next keyboard frame.
            st->osk_layout = (int)layout;
        }
        touched();
    }
    if (trig(cancel_bit))
    {
        key_event(127);
        touched();
    }
    if (trig(BIND_START))
    {
        key_event(10);
        touched();
    }
    // The keyboard has used up this frame's presses, so the caller's trigger bits are cleared.
    input_bits_clear(trigger);
    return true;
}

unsigned menu_input_frame(frontend_state_t *st, settings_t *settings, input_bits_t *current,
                          input_bits_t *trigger, bool keyboard_shown)
{
    menu_state_t *ms = menu_state_get_ptr();
    menu_input_t *in = menu_input_get_ptr();
    menu_pointer_hw_state_t *hw = menu_pointer_hw_get_ptr();
    bool swap = settings && settings->bools.menu_swap_ok_cancel_buttons;
    unsigned ok_bit = swap ? BIND_B : BIND_A;
    unsigned cancel_bit = swap ? BIND_A : BIND_B;
    uint32_t ok_now = input_bits_test(current, ok_bit) ? 1u : 0u;
    // OK is detected from the held state rather than from trigger. prev_ok_state is updated before
    // any early return, so an OK held while the keyboard closes or the screensaver ends does not
    // count as a new press.
    bool ok_edge = ok_now && !prev_ok_state;
    prev_ok_state = ok_now;

    // Pointer devices: the mouse wins when it reports activity, then touch; otherwise the device
    // in use keeps its fresh reading.
    bool mouse_on = settings && settings->bools.menu_mouse_enable;
    bool touch_on = settings && settings->bools.menu_pointer_enable;
    if (!mouse_on && !touch_on)
    {
        in->type = MENU_POINTER_NONE;
        std::memset(hw, 0, sizeof(*hw));
    }
    else
    {
        // Both readings start out zeroed, so a device that is switched off counts as inactive.
        menu_pointer_hw_state_t mouse{}, touch{};
        if (mouse_on)
            menu_mouse_poll(&mouse);
        if (touch_on)
            menu_pointer_poll(&touch);
        if (mouse.active)
            in->type = MENU_POINTER_MOUSE;
        else if (touch.active)
            in->type = MENU_POINTER_TOUCH;
        if (in->type == MENU_POINTER_MOUSE)
            *hw = mouse;
        else if (in->type == MENU_POINTER_TOUCH)
            *hw = touch;
        else
            std::memset(hw, 0, sizeof(*hw));
        if (hw->active)
            ms->input_last_time = ms->current_time;
    }
    in->x = hw->x;
    in->y = hw->y;
    // While input is inhibited the position still follows the device, but activity and presses are
    // hidden.
    if (ms->select_inhibit || ms->cancel_inhibit)
    {
        in->active = false;
        in->pressed = false;
    }
    else
    {
        in->active = hw->active;
        in->pressed = hw->select_pressed;
    }

    // Input during the screensaver just ends it: the frame returns no action and the pointer
    // reading is dropped, on the waking frame too.
    if (ms->screensaver_active)
    {
        bool any = (in->type != MENU_POINTER_NONE && in->active) || input_bits_any(current) ||
                   input_bits_any(trigger);
        if (any)
        {
            ms->input_last_time = ms->current_time;
            ms->screensaver_active = false;
            const menu_driver_t *driver = ms->menu_driver_ctx;
            if (driver && driver->environ)
                driver->environ(MENU_ENV_SCREENSAVER_OFF, nullptr, ms->menu_userdata);
        }
        in->active = false;
        in->pressed = false;
        hw->up_pressed = hw->down_pressed = hw->left_pressed = hw->right_pressed = false;
        ms->select_inhibit = true;
        ms->cancel_inhibit = true;
        in->select_inhibit = in->cancel_inhibit = true;
        return MENU_ACTION_NONE;
    }

    uint32_t held = current->data[0] & held_mask;
    bool fast = settings && settings->bools.menu_scroll_fast;
    // A repeat waits for the time since the frame the hold was first seen in: the time before
    // that frame is not held time (an idle menu draws ten frames a second, a loaded machine fewer,
    // and counting that gap made a short tap repeat).
    if (held)
    {
        if (!repeat_held)
        {
            repeat_held = true;
            // Set once per hold, not at each repeat. With Up held and Right added later it stays
            // at Up, so Up goes on repeating and Right gives no action.
            if (!first_held_bits)
                first_held_bits = held;
            // The delay is fixed when a wait starts. At 256 ms and 16 ms frames the first repeat
            // comes 16 frames after the hold is seen; with the 20 ms delay the next ones come
            // every third frame, as the frame after a repeat restarts the timer at 0.
            repeat_delay_ms = first_repeat_pending
                                  ? (float)(settings ? settings->uints.menu_scroll_delay : 256u)
                                  : (fast ? 100.0f : 20.0f);
            repeat_timer_ms = 0.0f;
        }
        else
            repeat_timer_ms += anim_frame_delta_ms();
        if (repeat_timer_ms >= repeat_delay_ms)
        {
            repeat_held = false;
            // A repeat is put in as a new press, so the actions below and the on-screen keyboard
            // handle it like one.
            trigger->data[0] |= held;
            // Acceleration grows by one per repeat up to this limit and falls to 0 once no
            // direction is held.
            unsigned top = fast ? 64u : 5u;
            if (ms->scroll.acceleration < top)
                ms->scroll.acceleration++;
        }
        first_repeat_pending = false;
    }
    else
    {
        repeat_held = false;
        first_held_bits = 0;
        first_repeat_pending = true;
        ms->scroll.acceleration = 0;
    }

    // This comes after the repeat step, so held directions also repeat on the on-screen keyboard.
    if (keyboard_shown)
    {
        osk_frame(st, ms, trigger, ok_bit, cancel_bit);
        return MENU_ACTION_NONE;
    }

    unsigned action = MENU_ACTION_NONE;
    auto trig = [&](unsigned id) { return input_bits_test(trigger, id); };
    if (trig(BIND_UP))
    {
        // A direction acts just when it alone began the hold. Up and Right pressed in the same
        // frame match none of the four checks, so the menu does not move diagonally.
        if (first_held_bits == (1u << BIND_UP))
            action = MENU_ACTION_UP;
    }
    else if (trig(BIND_DOWN) && first_held_bits == (1u << BIND_DOWN))
        action = MENU_ACTION_DOWN;
    if (trig(BIND_LEFT))
    {
        if (first_held_bits == (1u << BIND_LEFT))
            action = MENU_ACTION_LEFT;
    }
    else if (trig(BIND_RIGHT) && first_held_bits == (1u << BIND_RIGHT))
        action = MENU_ACTION_RIGHT;

    // This chain comes after the directions and overrides them, and its order is the priority:
    // with L and OK in one frame, the menu scrolls up.
    if (trig(BIND_L))
        action = MENU_ACTION_SCROLL_UP;
    else if (trig(BIND_R))
        action = MENU_ACTION_SCROLL_DOWN;
    else if (ok_edge)
        action = MENU_ACTION_OK;
    else if (trig(cancel_bit))
        action = MENU_ACTION_CANCEL;
    else if (trig(BIND_X))
        action = MENU_ACTION_SEARCH;
    else if (trig(BIND_Y))
        action = MENU_ACTION_SCAN;
    else if (trig(BIND_START))
        action = MENU_ACTION_START;
    else if (trig(BIND_SELECT))
        action = MENU_ACTION_INFO;
    else if (trig(BIND_MENU_TOGGLE))
        action = MENU_ACTION_TOGGLE;

    if (action != MENU_ACTION_NONE)
        ms->input_last_time = ms->current_time;
    return action;
}

// Teardown and tests start the repeat from scratch.
void menu_input_repeat_reset(void)
{
    // With this cleared, an OK button held across the reset counts as a new press in the next
    // frame.
    prev_ok_state = 0;
    repeat_held = false;
    first_held_bits = 0;
    first_repeat_pending = true;
    repeat_delay_ms = 0.0f;
    repeat_timer_ms = 0.0f;
    // The key selection is dropped as well, while the loaded grid and the stored layout stay.
    g_osk_ptr = -1;
}
