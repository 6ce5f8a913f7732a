// Least forms of menu-core services the settings call and the menu core does not have yet, bind
// capture and the keyboard dialog: they answer failure for what they cannot do. The keyboard dialog keeps its state (label, label key of
// the edited setting, completion); the text itself comes from the input layer's keyboard line.
#include <cstdlib>
#include <cstring>

#include "menu/menu_driver.h"
#include "quorvane/drivers.h"
#include "quorvane/frontend_state.h"

bool menu_bind_capture_start(unsigned, setting_entry_t *)
{
    // Capturing needs the menu's dialog list and the input layer's key callback.
    return false;
}

static struct
{
    char label[256];
    char label_setting[256];
    unsigned type;
    unsigned idx;
    menu_input_done_t cb;
    bool keyboard_shown;
    bool masked;
} g_dialog;

static void copy_text(char *dst, size_t size, const char *src)
{
    if (!src)
        src = "";
    size_t n = std::strlen(src);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

bool menu_input_dialog_start(const menu_input_ctx_line_t *line)
{
    if (!line || !menu_handle_get())
        return false;
    g_dialog.keyboard_shown = true;
    copy_text(g_dialog.label, sizeof(g_dialog.label), line->label);
    if (line->label_setting)
        copy_text(g_dialog.label_setting, sizeof(g_dialog.label_setting), line->label_setting);
    g_dialog.type = line->type;
    g_dialog.idx = line->idx;
    g_dialog.cb = line->cb;
    g_dialog.masked = line->masked;
    return true;
}

const char *menu_input_dialog_get_label_setting_buffer(void)
{
    return g_dialog.label_setting;
}

bool menu_input_dialog_get_display_kb(void)
{
    return g_dialog.keyboard_shown;
}

bool menu_input_dialog_is_masked(void)
{
    return g_dialog.keyboard_shown && g_dialog.masked;
}

void menu_input_dialog_end(void)
{
    g_dialog.type = 0;
    g_dialog.idx = 0;
    g_dialog.cb = nullptr;
    g_dialog.keyboard_shown = false;
    g_dialog.masked = false;
    g_dialog.label[0] = '\0';
    g_dialog.label_setting[0] = '\0';
    frontend_state_get_ptr()->flush_input_frames = 2;
}

char *menu_driver_options_list(void)
{
    return driver_options_join(DRIVER_LIST_MENU);
}
