// Port 0's pressed hotkeys behind the enable gate, and the one entry for key events: the menu's
// screensaver, the one-shot key capture, the text line and the core's keyboard callback.
#include <bitset>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "4_platform/input/input_bits.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_drivers.h"
#include "4_platform/input/input_overlay.h"
#include "4_platform/input/input_state.h"

// ---- Command-interface presses
// -------------------------------------------------------------------

static std::bitset<256> pressed_binds;

// Records a press for the next hotkey check. Ids of 256 and above are dropped, since they have no
// bit in the set, and pressing one id twice before the check counts once.
void input_driver_press_bind(unsigned bind_id)
{
    if (bind_id < 256)
        pressed_binds.set(bind_id);
}

bool input_driver_bind_pressed(unsigned bind_id)
{
    return bind_id < 256 && pressed_binds.test(bind_id);
}

void input_driver_clear_pressed(void)
{
    pressed_binds.reset();
}

// Copies the pending presses without using them up, unlike input_driver_get_pressed_hotkeys, which
// resets the set when it is done.
void input_driver_get_command_presses(input_bits_t *bits)
{
    input_bits_clear(bits);
    for (unsigned i = 0; i < pressed_binds.size(); i++)
        if (pressed_binds.test(i))
            input_bits_set(bits, i);
}

// ---- Hotkeys
// -------------------------------------------------------------------------------------

static bool bind_has_anything(const input_bind_t *b)
{
    return b &&
           (b->key != 0 || b->mbutton != NO_BTN || b->joykey != NO_BTN || b->joyaxis != AXIS_NONE);
}

static bool auto_bind_has_anything(const joypad_info_t *info, unsigned id)
{
    // The pad's autoconfigured table can be absent, so it is tested before it is indexed.
    return info->auto_binds &&
           (info->auto_binds[id].joykey != NO_BTN || info->auto_binds[id].joyaxis != AXIS_NONE);
}

// Counts nested users of the hotkey reads. The drivers are told just at the outermost on and the
// matching off, because an off also uses up the presses they saw.
static unsigned hotkey_reads_depth;

void input_driver_hotkey_reads(bool on)
{
    if (on)
    {
        if (hotkey_reads_depth++ == 0)
        {
            uwp_input_hotkey_reads(true);
            xinput_joypad_hotkey_reads(true);
        }
        return;
    }
    // An off without an on is ignored. The zero test comes before the decrement, so the unsigned
    // counter cannot wrap.
    if (hotkey_reads_depth == 0 || --hotkey_reads_depth != 0)
        return;
    uwp_input_hotkey_reads(false);
    xinput_joypad_hotkey_reads(false);
}

// Gathers port 0's pressed binds from queued command presses, the overlay, the joypad mask and the
// hotkey binds. The enable gate is settled first, because it decides whether hotkeys and joypad
// buttons are read at all.
void input_driver_get_pressed_hotkeys(bool, unsigned block_delay, input_bits_t *bits)
{
    input_state_t *ins = input_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    input_bits_clear(bits);
    // A text line or a key capture sets keyboard_mapping_blocked, so typed keys do not fire
    // hotkeys meanwhile.
    ins->block_hotkey = ins->keyboard_mapping_blocked;
    // Presses since the last check count, even those that came and went between two of the
    // core's polls.
    input_driver_hotkey_reads(true);

    joypad_info_t info;
    input_joypad_info_for_port(0, &info);
    const input_bind_t *const *table = input_binds_table();
    const input_bind_t *binds = table[0];
    auto wrap = [&](unsigned id)
    {
        return input_state_wrap(ins->current_input, ins->input_data, ins->joypad, &info, table,
                                ins->keyboard_mapping_blocked, 0, VEXA_DEVICE_JOYPAD, 0, id) != 0;
    };

    // The gate exists only if something is bound to it. With no enable bind, block_hotkey keeps
    // the value set above and hotkeys work on their own.
    if (bind_has_anything(&binds[INPUT_BIND_ENABLE_HOTKEY]) ||
        auto_bind_has_anything(&info, INPUT_BIND_ENABLE_HOTKEY))
    {
        // Letting go of the enable bind restarts the count. With a block_delay of 5, five checks
        // with it held raise the counter from 0 to 5, and the sixth blocks the core's input.
        if (!wrap(INPUT_BIND_ENABLE_HOTKEY))
        {
            ins->input_hotkey_block_counter = 0;
            ins->block_hotkey = true;
        }
        else if (ins->input_hotkey_block_counter < block_delay)
            ins->input_hotkey_block_counter++;
        else
            ins->block_core_input = true;
    }

    // Outside the menu the focus toggle works without the enable bind. Pressing it lifts the block
    // for this whole check, so other hotkeys held at that moment pass too.
    const input_bind_t *focus = &binds[INPUT_BIND_GAME_FOCUS_TOGGLE];
    if (!st->menu_alive && focus->valid &&
        (bind_has_anything(focus) || auto_bind_has_anything(&info, INPUT_BIND_GAME_FOCUS_TOGGLE)) &&
        wrap(INPUT_BIND_GAME_FOCUS_TOGGLE))
        ins->block_hotkey = false;

    // Bit n of the mask is joypad button n. Pad and input driver are merged here, and the mask
    // stays 0 while the core's input is blocked.
    int32_t mask = 0;
    if (!ins->block_core_input)
    {
        const joypad_driver_t *pad = info.auto_binds ? ins->joypad : nullptr;
        if (pad && pad->state)
            mask = pad->state(&info, binds, 0);
        if (ins->current_input && ins->current_input->input_state)
            mask |= ins->current_input->input_state(
                ins->input_data, ins->joypad, nullptr, &info, table, ins->keyboard_mapping_blocked,
                0, VEXA_DEVICE_JOYPAD, 0, VEXA_DEVICE_ID_JOYPAD_MASK);
    }

    const input_overlay_t *ol = input_overlay_get_ptr();
    bool ol_alive = ol && ol->alive;
    for (unsigned i = 0; i < INPUT_BIND_COUNT; i++)
    {
        bool on = pressed_binds.test(i) ||
                  (ol_alive && input_overlay_state_button(&ol->overlay_state, i));
        if (i < 16 && (mask & (1 << i)))
            on = true;
        // The gate applies to hotkey ids alone. Lower ids come from the other sources above.
        if (i >= INPUT_BIND_HOTKEY_FIRST && !ins->block_hotkey && binds[i].valid && wrap(i))
            on = true;
        if (on)
            input_bits_set(bits, i);
    }
    // Queued presses last for one check. The reads are switched off last, after the final query
    // through wrap.
    pressed_binds.reset();
    input_driver_hotkey_reads(false);
}

// ---- Key events
// ----------------------------------------------------------------------------------

bool input_keyboard_key_bound(unsigned code)
{
    if (input_key_is_bound(code))
        return true;
    // The window reports one code for a platform key that several key names share (the main
    // Enter key arrives as the keypad's): a bind of any of those names binds the key.
    unsigned vk = input_keymaps_vexa_to_vk(code);
    // Unmapped keys all give 0, so without this return two unrelated unmapped keys would look like
    // the same platform key in the loop.
    if (!vk)
        return false;
    for (unsigned k = 1; k < INPUT_KEY_LAST; k++)
        if (k != code && input_key_is_bound(k) && input_keymaps_vexa_to_vk(k) == vk)
            return true;
    return false;
}

// Tells which keys leave the screensaver on: the listed ones and any bound key.
static bool screensaver_key_kept(unsigned code)
{
    static const unsigned kept[] = {8, 13, 32, 47, 273, 274, 275, 276, 280, 281, 303, 127};
    for (unsigned k : kept)
        if (k == code)
            return true;
    return input_keyboard_key_bound(code);
}

static input_keyboard_menu_hooks menu_hooks;

void input_keyboard_set_menu_hooks(const input_keyboard_menu_hooks *hooks)
{
    menu_hooks = hooks ? *hooks : input_keyboard_menu_hooks{};
}

// Clears the pointer and the active flag together, as the assert in input_keyboard_event demands.
// It does not call the line's callback.
static void keyboard_line_free(input_state_t *ins)
{
    if (ins->keyboard_line)
    {
        std::free(ins->keyboard_line->buffer);
        std::free(ins->keyboard_line);
    }
    ins->keyboard_line = nullptr;
    ins->keyboard_line_active = false;
}

// Keys held by the key events seen so far: a press of a key that is already down is the window's
// key repeat, which the one-shot key capture must not take for a new press.
static std::bitset<VEXAK_LAST> keys_down;

// Offers an event to one consumer after another: screensaver, finished capture, running capture,
// text line, then the core. The first that applies uses it up, so their order is their priority.
void input_keyboard_event(bool down, unsigned code, uint32_t character, uint16_t mod,
                          unsigned device)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    input_state_t *ins = input_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    bool repeat = false;
    // Runs before any early return, so that the held state stays right for events that a consumer
    // swallows.
    if (code && code < VEXAK_LAST)
    {
        repeat = down && keys_down.test(code);
        keys_down.set(code, down);
    }

    if (menu_hooks.screensaver_shown && menu_hooks.screensaver_shown())
    {
        // While a menu keyboard dialog is open even the kept keys wake the screensaver. The event
        // that wakes it goes no further.
        if (down && code && (st->menu_dialog_keyboard || !screensaver_key_kept(code)) &&
            menu_hooks.screensaver_wake)
            menu_hooks.screensaver_wake();
        return;
    }
    if (down && menu_hooks.key_pressed)
        menu_hooks.key_pressed();

    // A capture that is done is still on until the key is let go; a text line is on exactly while
    // it exists.
    assert(!ins->keyboard_capture_done || ins->keyboard_press_cb);
    assert(ins->keyboard_line_active == (ins->keyboard_line != nullptr));
    // The capture stays in force until a key release arrives, so the captured key's release
    // reaches neither the text line nor the core.
    if (ins->keyboard_capture_done)
    {
        if (!down)
        {
            ins->keyboard_press_cb = nullptr;
            ins->keyboard_press_data = nullptr;
            ins->keyboard_mapping_blocked = false;
            ins->keyboard_capture_done = false;
        }
        return;
    }
    if (ins->keyboard_press_cb)
    {
        // The callback returns true to go on capturing and false when it is done.
        if (down && code && !repeat && !ins->keyboard_press_cb(ins->keyboard_press_data, code))
            ins->keyboard_capture_done = true;
        return;
    }
    if (ins->keyboard_line_active)
    {
        if (!down || !ins->keyboard_line)
            return;
        // Overlay keys arrive with no character, so the low byte of the key code stands in: code
        // 97 types "a", while 273 gives 17, which the line ignores.
        uint32_t c = character;
        if (device == VEXA_DEVICE_POINTER && code != VEXAK_CAPSLOCK)
            c = code & 0xFFu;
        if (input_keyboard_line_event(ins->keyboard_line, c))
        {
            keyboard_line_free(ins);
            ins->keyboard_mapping_blocked = false;
        }
        return;
    }
    // Events that carry only a character can type into a line, but the core's callback needs a
    // key.
    if (!code)
        return;

    // Keeps a bound key from the core if it is the enable key, if the enable bind is being held,
    // or if no enable bind exists. Keys set in the input mapper still pass. Code 97 is looked up
    // in word 3, bit 1.
    if (!st->game_focus_enabled && input_keyboard_key_bound(code))
    {
        const input_bind_t *eh = &input_binds_get(0)[INPUT_BIND_ENABLE_HOTKEY];
        bool mapped =
            code < INPUT_KEY_LAST && ((ins->input_mapper.keys[code >> 5] >> (code & 31)) & 1u);
        bool no_enable_bind = eh->key == 0 && eh->joykey == NO_BTN && eh->joyaxis == AXIS_NONE;
        if (!mapped && (ins->input_hotkey_block_counter != 0 || code == eh->key || no_enable_bind))
            return;
    }
    if (chs->key_event_cb)
        chs->key_event_cb(down, code, character, mod);
}

// ---- The text line
// -------------------------------------------------------------------------------

bool input_keyboard_line_event(input_keyboard_line_t *line, uint32_t character)
{
    input_state_t *ins = input_state_get_ptr();
    char c = character > 127 ? '?' : (char)character;
    bool complete = false;
    if (c == 8 || c == 127)
    {
        // The last character typed into a line is always one byte (characters above 127 go in
        // as "?").
        unsigned n = ins->keyboard_last_char_len ? ins->keyboard_last_char_len : 1;
        for (unsigned i = 0; i < n && line->ptr > 0; i++)
        {
            // The count includes the terminating zero: with "abc" and the cursor at 3, one byte
            // moves from index 3 to 2.
            std::memmove(line->buffer + line->ptr - 1, line->buffer + line->ptr,
                         line->size - line->ptr + 1);
            line->ptr--;
            line->size--;
        }
    }
    else if (c == 10 || c == 13)
    {
        // The buffer is freed by input_keyboard_event after this returns, so the callback must
        // copy text it wants to keep.
        if (line->cb)
            line->cb(line->userdata, line->buffer);
        complete = true;
    }
    else if (c >= 32 && c <= 126)
    {
        // Two extra bytes hold the new character and the terminator. If memory runs out the old
        // text stays intact and the line stays open.
        char *grown = (char *)std::realloc(line->buffer, line->size + 2);
        if (!grown)
            return false;
        line->buffer = grown;
        std::memmove(line->buffer + line->ptr + 1, line->buffer + line->ptr,
                     line->size - line->ptr + 1);
        line->buffer[line->ptr] = c;
        line->ptr++;
        line->size++;
    }
    else
        return false;
    ins->keyboard_last_char_len = 1;
    return complete;
}

// Inserts at the cursor, not at the end, and leaves the cursor behind the new text. The text must
// not point into the line's own buffer, which realloc may move.
void input_keyboard_line_append(input_keyboard_line_t *line, const char *text)
{
    if (!line || !text)
        return;
    size_t len = std::strlen(text);
    char *grown = (char *)std::realloc(line->buffer, line->size + len + 1);
    if (!grown)
        return;
    line->buffer = grown;
    std::memmove(line->buffer + line->ptr + len, line->buffer + line->ptr,
                 line->size - line->ptr + 1);
    std::memcpy(line->buffer + line->ptr, text, len);
    line->ptr += len;
    line->size += len;
}

// Starting a line discards the current one without calling its callback.
bool input_keyboard_start_line(void *userdata, input_keyboard_line_complete_t cb)
{
    input_state_t *ins = input_state_get_ptr();
    keyboard_line_free(ins);
    input_keyboard_line_t *line = (input_keyboard_line_t *)std::calloc(1, sizeof(*line));
    if (!line)
        return false;
    // One zero byte makes the text an empty string at once and gives the later moves a terminator
    // to carry along.
    line->buffer = (char *)std::calloc(1, 1);
    if (!line->buffer)
    {
        std::free(line);
        return false;
    }
    line->cb = cb;
    line->userdata = userdata;
    ins->keyboard_line = line;
    ins->keyboard_line_active = true;
    ins->keyboard_last_char_len = 0;
    ins->keyboard_mapping_blocked = true;
    return true;
}

// The pointer holds until the line is next edited or freed, since typing can move the buffer. Null
// means no line is open.
const char *input_keyboard_line_text(void)
{
    input_state_t *ins = input_state_get_ptr();
    return ins->keyboard_line ? ins->keyboard_line->buffer : nullptr;
}

// Replaces a capture already under way. Mapping stays blocked until a key is let go after the
// callback has finished, or until input_keyboard_wait_keys_cancel.
void input_keyboard_wait_keys(void *userdata, input_keyboard_press_t cb)
{
    input_state_t *ins = input_state_get_ptr();
    ins->keyboard_press_cb = cb;
    ins->keyboard_press_data = userdata;
    ins->keyboard_capture_done = false;
    ins->keyboard_mapping_blocked = true;
}

void input_keyboard_wait_keys_cancel(void)
{
    input_state_t *ins = input_state_get_ptr();
    ins->keyboard_press_cb = nullptr;
    ins->keyboard_press_data = nullptr;
    ins->keyboard_capture_done = false;
    ins->keyboard_mapping_blocked = false;
}
