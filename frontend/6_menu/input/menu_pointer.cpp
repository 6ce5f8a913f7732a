// Mouse and touch in the menu: the device readings, and after each frame's action the press
// tracking that turns presses, drags and releases into the driver's pointer calls with a gesture,
// the drag state and scroll speed the drivers read, the right button and the wheels.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <vantric.h>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_overlay.h"
#include "4_platform/input/input_state.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_driver.h"

// The density query of the video context's metrics.
static const unsigned k_metric_dpi = 3;

static menu_input_t g_input;
static menu_pointer_hw_state_t g_hw;

static struct
{
    int64_t start_time;
    int16_t start_x, start_y;
    int16_t last_x, last_y;
    int max_left, max_right, max_up, max_down;
    float accel0, accel1;
    int64_t last_direction_time;
    bool select_prev, cancel_prev, left_prev, right_prev;
    int64_t left_time, right_time;
} g_press;

static struct
{
    int16_t mouse_x, mouse_y;
    bool mouse_left, mouse_right;
    int16_t touch_x, touch_y;
    bool touch_select, touch_cancel;
} g_prev;

static struct
{
    float dpi;
    unsigned width, height;
    bool valid;
    float forced;
} g_dpi = {0.0f, 0, 0, false, -1.0f};

menu_input_t *menu_input_get_ptr(void)
{
    return &g_input;
}

void menu_input_get_pointer_state(menu_input_pointer_t *out)
{
    if (!out)
        return;
    *out = menu_input_pointer_t{};
    out->press_duration = g_input.press_duration;
    out->y_accel = g_input.y_accel;
    out->type = g_input.type;
    out->press_direction = g_input.press_direction;
    out->x = g_input.x;
    out->y = g_input.y;
    out->dy = g_input.dy;
    out->pressed = g_input.pressed;
    out->dragged = g_input.dragged;
}

size_t menu_input_get_pointer_item(void)
{
    return g_input.ptr;
}

void menu_input_set_pointer_item(size_t item)
{
    g_input.ptr = (unsigned)item;
}

menu_pointer_hw_state_t *menu_pointer_hw_get_ptr(void)
{
    return &g_hw;
}

void menu_input_reset(void)
{
    std::memset(&g_input, 0, sizeof(g_input));
    std::memset(&g_hw, 0, sizeof(g_hw));
    std::memset(&g_press, 0, sizeof(g_press));
    std::memset(&g_prev, 0, sizeof(g_prev));
}

static bool software_driver(void)
{
    const menu_driver_t *d = menu_state_get_ptr()->menu_driver_ctx;
    return d && d->set_texture;
}

static bool overlay_active(const settings_t *settings)
{
    return settings && settings->bools.input_overlay_enable && input_overlay_get_ptr();
}

static int16_t query(unsigned device, unsigned id)
{
    input_state_t *ins = input_state_get_ptr();
    if (!ins->current_input || !ins->current_input->input_state)
        return 0;
    joypad_info_t info;
    input_joypad_info_for_port(0, &info);
    return ins->current_input->input_state(ins->input_data, ins->joypad, nullptr, &info,
                                           input_binds_table(), ins->keyboard_mapping_blocked, 0,
                                           device, 0, id);
}

// The size the menu draws at: the frame buffer the display layer holds (a software menu publishes
// its own, smaller than the window), else the video size.
static void framebuffer_size(unsigned *w, unsigned *h)
{
    display_get_framebuffer_dims(w, h, nullptr);
    if (*w && *h)
        return;
    frontend_state_t *st = frontend_state_get_ptr();
    *w = st->video_width;
    *h = st->video_height;
}

void menu_mouse_poll(menu_pointer_hw_state_t *out)
{
    video_driver_state_t *vst = video_state_get_ptr();
    std::memset(out, 0, sizeof(*out));
    settings_t *settings = host_settings();
    if (overlay_active(settings) || !settings || !settings->bools.menu_mouse_enable)
        return;
    const unsigned screen = VEXA_DEVICE_MOUSE | 0x10000u;
    int x = query(screen, VEXA_DEVICE_ID_MOUSE_X);
    int y = query(screen, VEXA_DEVICE_ID_MOUSE_Y);
    out->active = x != g_prev.mouse_x || y != g_prev.mouse_y;
    g_prev.mouse_x = (int16_t)x;
    g_prev.mouse_y = (int16_t)y;
    if (software_driver() && vst->current_video && vst->current_video->viewport_info)
    {
        video_viewport_t vp{};
        vst->current_video->viewport_info(vst->video_data, &vp);
        unsigned fw, fh;
        framebuffer_size(&fw, &fh);
        if (vp.width && vp.height && fw && fh)
        {
            x = (int)((double)(x - vp.x) / vp.width * fw);
            y = (int)((double)(y - vp.y) / vp.height * fh);
            x = x < 0 ? 0 : x >= (int)fw ? (int)fw - 1 : x;
            y = y < 0 ? 0 : y >= (int)fh ? (int)fh - 1 : y;
        }
    }
    out->x = (int16_t)x;
    out->y = (int16_t)y;
    out->select_pressed = query(VEXA_DEVICE_MOUSE, VEXA_DEVICE_ID_MOUSE_LEFT) != 0;
    out->cancel_pressed = query(VEXA_DEVICE_MOUSE, VEXA_DEVICE_ID_MOUSE_RIGHT) != 0;
    out->up_pressed = query(VEXA_DEVICE_MOUSE, VEXA_DEVICE_ID_MOUSE_WHEELUP) != 0;
    out->down_pressed = query(VEXA_DEVICE_MOUSE, VEXA_DEVICE_ID_MOUSE_WHEELDOWN) != 0;
    out->left_pressed = query(VEXA_DEVICE_MOUSE, VEXA_DEVICE_ID_MOUSE_HORIZ_WHEELDOWN) != 0;
    out->right_pressed = query(VEXA_DEVICE_MOUSE, VEXA_DEVICE_ID_MOUSE_HORIZ_WHEELUP) != 0;
    if (out->select_pressed || out->cancel_pressed || out->select_pressed != g_prev.mouse_left ||
        out->cancel_pressed != g_prev.mouse_right || out->up_pressed || out->down_pressed ||
        out->left_pressed || out->right_pressed)
        out->active = true;
    g_prev.mouse_left = out->select_pressed;
    g_prev.mouse_right = out->cancel_pressed;
}

void menu_pointer_poll(menu_pointer_hw_state_t *out)
{
    std::memset(out, 0, sizeof(*out));
    settings_t *settings = host_settings();
    if (overlay_active(settings) || !settings || !settings->bools.menu_pointer_enable)
        return;
    bool raw = software_driver();
    unsigned device = raw ? VEXA_DEVICE_POINTER : (VEXA_DEVICE_POINTER | 0x10000u);
    int rx = query(device, VEXA_DEVICE_ID_POINTER_X);
    int ry = query(device, VEXA_DEVICE_ID_POINTER_Y);
    unsigned fw, fh;
    framebuffer_size(&fw, &fh);
    unsigned scale = settings->uints.input_touch_scale;
    int x = (int)(scale * ((int64_t)fw * (rx + 32767) / 65535));
    int y = (int)(scale * ((int64_t)fh * (ry + 32767) / 65535));
    if (raw)
        out->active = rx != g_prev.touch_x || ry != g_prev.touch_y;
    else
        out->active = x != g_prev.touch_x || y != g_prev.touch_y;
    g_prev.touch_x = (int16_t)(raw ? rx : x);
    g_prev.touch_y = (int16_t)(raw ? ry : y);
    out->x = (int16_t)x;
    out->y = (int16_t)y;
    out->select_pressed = query(device, VEXA_DEVICE_ID_POINTER_PRESSED) != 0;
    out->cancel_pressed = query(device, 65538) != 0;
    if (out->select_pressed || g_prev.touch_select || out->cancel_pressed || g_prev.touch_cancel)
        out->active = true;
    g_prev.touch_select = out->select_pressed;
    g_prev.touch_cancel = out->cancel_pressed;
}

void menu_display_dpi_override(float dpi)
{
    g_dpi.forced = dpi;
    g_dpi.valid = false;
}

float menu_display_dpi_get(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    unsigned w = st->video_width, h = st->video_height;
    if (!g_dpi.valid || w != g_dpi.width || h != g_dpi.height)
    {
        float dpi = 0.0f;
        if (g_dpi.forced >= 0.0f)
            dpi = g_dpi.forced;
        else
        {
            video_context_driver_t *ctx = video_context_driver_get_ptr();
            if (!ctx || !ctx->get_metrics ||
                !ctx->get_metrics(video_context_driver_get_data(), k_metric_dpi, &dpi))
                dpi = 0.0f;
        }
        g_dpi.dpi = dpi;
        g_dpi.width = w;
        g_dpi.height = h;
        g_dpi.valid = true;
    }
    float dpi = g_dpi.dpi;
    if (dpi > 0.0f && software_driver() && h)
    {
        unsigned fw, fh;
        framebuffer_size(&fw, &fh);
        dpi *= (float)fh / (float)h;
    }
    return dpi;
}

// ---- Dialogs ------------------------------------------------------------------------------

bool menu_label_is_dialog(const char *label)
{
    // The help screens (kind 1) and the information screen (kind 2).
    unsigned kind = menu_dialog_kind_of_label(label);
    return kind == 1 || kind == 2;
}

void menu_dialog_close(void)
{
    if (menu_entries_get_stack_size() <= 1 || !menu_label_is_dialog(menu_entries_get_label()))
        return;
    menu_state_t *ms = menu_state_get_ptr();
    size_t keep = ms->selection_ptr;
    size_t selection = 0;
    menu_entries_pop_stack(&selection, false);
    ms->selection_ptr = keep;
}

// ---- Post-processing ----------------------------------------------------------------------

static int round_int(float v)
{
    return (int)(v + 0.5f);
}

static int entry_action(menu_entry_t *entry, unsigned action)
{
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    if (!driver || !driver->entry_action)
        return -1;
    return driver->entry_action(ms->menu_userdata, entry, ms->selection_ptr, action);
}

static void press_key_at(int16_t x, int16_t y)
{
    menu_state_t *ms = menu_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    int key =
        driver && driver->osk_ptr_at_pos
            ? driver->osk_ptr_at_pos(ms->menu_userdata, x, y, st->video_width, st->video_height)
            : 0;
    if (key < 0)
        return;
    menu_osk_ptr_set(key);
    unsigned layout = st->osk_layout > 0 ? (unsigned)st->osk_layout : 1;
    menu_osk_key_press(&layout, menu_osk_extended_layouts(), menu_osk_key_get(key));
    st->osk_layout = (int)layout;
}

static unsigned release_gesture(float dpi)
{
    menu_input_t *in = &g_input;
    if (!in->dragged)
    {
        if (in->press_duration < 200000)
            return MENU_POINTER_GESTURE_TAP;
        if (in->press_duration < 1000000)
            return MENU_POINTER_GESTURE_SHORT_PRESS;
        return MENU_POINTER_GESTURE_LONG_PRESS;
    }
    if (!menu_handle_get() || dpi <= 0.0f || in->press_duration >= 500000)
        return MENU_POINTER_GESTURE_NONE;
    int s = round_int(dpi * 0.55f), q = round_int(dpi * 0.45f);
    int ox = g_press.last_x - g_press.start_x, oy = g_press.last_y - g_press.start_y;
    int right = ox > 0 ? ox : 0, left = ox < 0 ? -ox : 0;
    int down = oy > 0 ? oy : 0, up = oy < 0 ? -oy : 0;
    if (right > s && g_press.max_left < q && g_press.max_up < q && g_press.max_down < q)
        return MENU_POINTER_GESTURE_SWIPE_RIGHT;
    if (g_press.max_right < q)
    {
        if (left > s && g_press.max_up < q && g_press.max_down < q)
            return MENU_POINTER_GESTURE_SWIPE_LEFT;
        if (g_press.max_left < q)
        {
            if (up > s && g_press.max_down < q)
                return MENU_POINTER_GESTURE_SWIPE_UP;
            if (g_press.max_up < q && down > s)
                return MENU_POINTER_GESTURE_SWIPE_DOWN;
        }
    }
    return MENU_POINTER_GESTURE_NONE;
}

static void zero_drag(menu_input_t *in)
{
    in->dx = in->dy = 0;
    in->press_direction = 0;
    in->y_accel = 0.0f;
    g_press.accel0 = g_press.accel1 = 0.0f;
}

int menu_pointer_post_iterate(int64_t now, menu_entry_callbacks_t *cbs, menu_entry_t *entry,
                              unsigned action)
{
    menu_state_t *ms = menu_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    menu_input_t *in = &g_input;
    const menu_pointer_hw_state_t *hw = &g_hw;
    const menu_driver_t *driver = ms->menu_driver_ctx;
    menu_handle_t *menu = menu_handle_get();
    bool msgbox = menu && (menu->state & MENU_STATE_MESSAGE) && menu->msg[0];
    bool keyboard = menu_input_dialog_get_display_kb();
    bool select = hw->select_pressed;
    bool decayed = false;
    int ret = 0;

    if (keyboard && in->type == MENU_POINTER_MOUSE && hw->active)
    {
        int key = driver && driver->osk_ptr_at_pos
                      ? driver->osk_ptr_at_pos(ms->menu_userdata, hw->x, hw->y, st->video_width,
                                               st->video_height)
                      : 0;
        if (key >= 0)
            menu_osk_ptr_set(key);
    }

    if (!ms->select_inhibit)
    {
        if (select && !g_press.select_prev)
        {
            g_press.start_time = now;
            g_press.start_x = g_press.last_x = hw->x;
            g_press.start_y = g_press.last_y = hw->y;
            g_press.max_left = g_press.max_right = g_press.max_up = g_press.max_down = 0;
            g_press.accel0 = g_press.accel1 = 0.0f;
            g_press.last_direction_time = 0;
            if (!keyboard && !msgbox && driver && driver->pointer_down)
                ret = driver->pointer_down(ms->menu_userdata, (unsigned)hw->x, (unsigned)hw->y,
                                           in->ptr, cbs, entry, action);
        }
        else if (select)
        {
            float dpi = menu ? menu_display_dpi_get() : 0.0f;
            int ox = hw->x - g_press.start_x, oy = hw->y - g_press.start_y;
            if (dpi <= 0.0f)
                zero_drag(in);
            else
            {
                int t = round_int(dpi * 0.1f);
                if (std::abs(ox) <= t && std::abs(oy) <= t)
                {
                    in->dx = in->dy = 0;
                    in->press_direction = 0;
                    if ((!in->dragged && now - g_press.start_time > 50000) || keyboard || msgbox)
                    {
                        in->y_accel = 0.0f;
                        g_press.accel0 = g_press.accel1 = 0.0f;
                        decayed = true;
                    }
                }
                else
                {
                    in->dragged = true;
                    if (keyboard || msgbox)
                    {
                        zero_drag(in);
                        decayed = true;
                    }
                    else
                    {
                        in->dx = (int16_t)(hw->x - g_press.last_x);
                        in->dy = (int16_t)(hw->y - g_press.last_y);
                        if (ox < 0 && -ox > g_press.max_left)
                            g_press.max_left = -ox;
                        if (ox > 0 && ox > g_press.max_right)
                            g_press.max_right = ox;
                        if (oy < 0 && -oy > g_press.max_up)
                            g_press.max_up = -oy;
                        if (oy > 0 && oy > g_press.max_down)
                            g_press.max_down = oy;
                        in->y_accel = (g_press.accel0 + g_press.accel1 + (float)in->dy) / 3.0f;
                        g_press.accel1 = g_press.accel0;
                        g_press.accel0 = in->y_accel;
                        decayed = true;
                        in->press_direction = 0;
                        int s = round_int(dpi * 0.5f), l = round_int(dpi * 1.4f),
                            q = round_int(dpi * 0.35f);
                        int ax = std::abs(ox), ay = std::abs(oy);
                        unsigned dir = 0;
                        int dist = 0;
                        if (ax >= s && ay < q)
                        {
                            dir = ox > 0 ? 4 : 3;
                            dist = ax;
                        }
                        else if (ay >= s && ax < q)
                        {
                            dir = oy > 0 ? 2 : 1;
                            dist = ay;
                        }
                        if (dir)
                        {
                            float r = l > s ? (float)(dist - s) / (float)(l - s) : 2.0f;
                            int64_t interval =
                                r > 1.0f ? 100000 : (int64_t)((1.0f - r) * 400000.0f + 100000.0f);
                            if (now - g_press.last_direction_time > interval)
                            {
                                in->press_direction = dir;
                                g_press.last_direction_time = now;
                            }
                        }
                    }
                }
            }
            in->press_duration = now - g_press.start_time;
            g_press.last_x = hw->x;
            g_press.last_y = hw->y;
        }
        else if (g_press.select_prev)
        {
            int16_t x = in->dragged ? g_press.last_x : g_press.start_x;
            int16_t y = in->dragged ? g_press.last_y : g_press.start_y;
            if (keyboard)
            {
                if (!in->dragged)
                    press_key_at(x, y);
            }
            else if (msgbox)
                menu_dialog_close();
            else
            {
                unsigned gesture = release_gesture(menu ? menu_display_dpi_get() : 0.0f);
                if (driver && driver->pointer_up)
                    ret = driver->pointer_up(ms->menu_userdata, (unsigned)x, (unsigned)y, in->ptr,
                                             (menu_pointer_gesture_t)gesture, cbs, entry, action);
            }
            g_press.start_time = 0;
            g_press.start_x = g_press.start_y = g_press.last_x = g_press.last_y = 0;
            g_press.max_left = g_press.max_right = g_press.max_up = g_press.max_down = 0;
            in->press_duration = 0;
            in->press_direction = 0;
            in->dx = in->dy = 0;
            in->dragged = false;
        }
    }
    if (!decayed)
        in->y_accel *= 0.96f;
    if (!select)
        ms->select_inhibit = false;

    bool cancel = hw->cancel_pressed;
    if (!ms->cancel_inhibit && cancel && !g_press.cancel_prev)
    {
        if (msgbox)
            menu_dialog_close();
        else
            ret = entry_action(entry, MENU_ACTION_CANCEL);
    }
    if (!cancel)
        ms->cancel_inhibit = false;

    if (!msgbox)
    {
        if (hw->up_pressed)
            ret = entry_action(entry, MENU_ACTION_UP);
        if (hw->down_pressed)
            ret = entry_action(entry, MENU_ACTION_DOWN);
        if (hw->left_pressed && !g_press.left_prev && now - g_press.left_time > 250000)
        {
            ret = entry_action(entry, MENU_ACTION_LEFT);
            g_press.left_time = now;
        }
        if (hw->right_pressed && !g_press.right_prev && now - g_press.right_time > 250000)
        {
            ret = entry_action(entry, MENU_ACTION_RIGHT);
            g_press.right_time = now;
        }
    }
    g_press.select_prev = select;
    g_press.cancel_prev = cancel;
    g_press.left_prev = hw->left_pressed;
    g_press.right_prev = hw->right_pressed;
    in->select_inhibit = ms->select_inhibit;
    in->cancel_inhibit = ms->cancel_inhibit;
    return ret;
}

int menu_pointer_update(unsigned action, int64_t now)
{
    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t i = menu_state_get_ptr()->selection_ptr;
    menu_entry_t entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.path_enabled = true;
    entry.label_enabled = true;
    menu_entry_get(&entry, 0, i, nullptr, false);
    menu_entry_callbacks_t *cbs =
        list && i < list->size ? (menu_entry_callbacks_t *)list->list[i].actiondata : nullptr;
    return menu_pointer_post_iterate(now, cbs, &entry, action);
}
