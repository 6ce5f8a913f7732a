// The keyboard input dialog: a prompt, the input layer's keyboard line that collects the typed
// text and a completion callback; and the list search built on it, which jumps to an entry or
// adds a search term that filters the list.
#include <cstring>

#include <string/stdstring.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "4_platform/input/input_driver.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_driver.h"

static struct
{
    char label[256];
    char label_setting[256];
    unsigned type;
    unsigned idx;
    bool masked;
} g_dialog;

static bool dialog_open(const char *label, size_t label_max, input_keyboard_line_complete_t cb)
{
    frontend_state_t *st = frontend_state_get_ptr();
    menu_handle_t *menu = menu_handle_get();
    if (!menu)
        return false;
    st->menu_dialog_keyboard = true;
    menu_copy_text(g_dialog.label, label_max + 1, label);
    if (!input_keyboard_start_line(menu, cb))
    {
        st->menu_dialog_keyboard = false;
        return false;
    }
    return true;
}

bool menu_input_dialog_start(const menu_input_ctx_line_t *line)
{
    if (!line || !menu_handle_get())
        return false;
    if (line->label_setting)
        menu_copy_text(g_dialog.label_setting, sizeof(g_dialog.label_setting), line->label_setting);
    g_dialog.type = line->type;
    g_dialog.idx = line->idx;
    g_dialog.masked = line->masked;
    return dialog_open(line->label, sizeof(g_dialog.label) - 1, line->cb);
}

bool menu_search_start(void)
{
    if (!menu_handle_get())
        return false;
    g_dialog.masked = false;
    return dialog_open(msg_text_get(MSG_ID_SEARCH), 254, menu_search_input_done);
}

void menu_input_dialog_end(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    g_dialog.type = 0;
    g_dialog.idx = 0;
    g_dialog.masked = false;
    g_dialog.label[0] = '\0';
    g_dialog.label_setting[0] = '\0';
    st->menu_dialog_keyboard = false;
    st->flush_input_frames = 2;
}

void menu_search_input_done(void *, const char *text)
{
    if (text && *text)
    {
        menu_state_t *ms = menu_state_get_ptr();
        const char *label = nullptr;
        unsigned type = 107;
        file_list *stack = menu_entries_get_menu_stack_ptr();
        if (stack && stack->size)
        {
            label = stack->list[stack->size - 1].label;
            type = stack->list[stack->size - 1].type;
        }
        const menu_driver_t *driver = ms->menu_driver_ctx;
        void *ud = ms->menu_userdata;
        bool letter = text[1] == '\0' && char_is_alpha(text[0]);
        if (letter || !menu_list_supports_search(label, type))
        {
            size_t idx = 0;
            if (menu_entries_find(text, &idx))
            {
                ms->selection_ptr = idx;
                if (driver && driver->navigation_set)
                    driver->navigation_set(ud, true);
            }
        }
        else if (menu_search_terms_push(text))
        {
            ms->selection_ptr = 0;
            if (driver && driver->navigation_set)
                driver->navigation_set(ud, false);
            ms->entries_need_refresh = true;
            ms->prevent_populate = true;
        }
    }
    menu_input_dialog_end();
}

const char *menu_input_dialog_get_label_buffer(void)
{
    return g_dialog.label;
}

const char *menu_input_dialog_get_buffer(void)
{
    const char *text = input_keyboard_line_text();
    return text ? text : "";
}

const char *menu_input_dialog_get_label_setting_buffer(void)
{
    return g_dialog.label_setting;
}

unsigned menu_input_dialog_get_kb_type(void)
{
    return g_dialog.type;
}

unsigned menu_input_dialog_get_kb_idx(void)
{
    return g_dialog.idx;
}

bool menu_input_dialog_get_display_kb(void)
{
    return frontend_state_get_ptr()->menu_dialog_keyboard;
}

bool menu_input_dialog_is_masked(void)
{
    return menu_input_dialog_get_display_kb() && g_dialog.masked;
}

void menu_input_dialog_reset(void)
{
    std::memset(&g_dialog, 0, sizeof(g_dialog));
    frontend_state_get_ptr()->menu_dialog_keyboard = false;
}
