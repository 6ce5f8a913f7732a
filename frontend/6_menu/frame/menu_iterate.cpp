// One menu frame: the dialogs (help texts, the information screen, bind capture), the action on
// the selected entry with its navigation, the rebuild of the current list and the mouse cursor's
// auto-hide.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <compat/strl.h>
#include <string/stdstring.h>

#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/core_info/core_updater_list.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/input/input_bits.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/commands/command.h"
#include "5_host/content/task_content.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/callbacks/menu_cbs_families.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_state.h"
#include "6_menu/settings/setting_entry.h"

// Runs the menu for one pass of the run loop. menu_frame_step turns the button bits into a single
// action and hands it to menu_iterate, which picks a dialog or the active driver's entry handler
// from the current menu label. menu_iterate draws nothing itself: it leaves text in menu->msg and
// flags in menu->state, and menu_frame_step then draws from them and clears them. Selection,
// refresh requests and scroll data live in the shared menu state, while the dialog record, welcome
// timer and cursor timer are statics here that menu_dialog_reset zeroes together.
static menu_dialog_t g_dialog;

// Hands out the shared record itself, not a copy, so a type or pending_push written through the
// pointer is what the next menu_iterate acts on.
menu_dialog_t *menu_dialog_get_ptr(void)
{
    return &g_dialog;
}

// menu_iterate pushes the help screen while pending_push is set but does not lower the flag
// itself; this call does, and without it the push would be repeated on each later frame that
// handles an ordinary list.
void menu_help_push_done(void)
{
    g_dialog.pending_push = false;
}

static const menu_driver_t *active_driver(void)
{
    return menu_state_get_ptr()->menu_driver_ctx;
}

static void *active_userdata(void)
{
    return menu_state_get_ptr()->menu_userdata;
}

// ---- Dialog kinds -------------------------------------------------------------------------

unsigned menu_dialog_kind_of_label(const char *label)
{
    if (!label || !*label)
        return 0;
    static const char *const help[] = {"help",
                                       "help_controls",
                                       "help_what_is_a_core",
                                       "help_loading_content",
                                       "help_scanning_content",
                                       "help_change_virtual_gamepad",
                                       "help_audio_video_troubleshooting",
                                       "help_send_debug_info",
                                       "cheevos_description"};
    for (const char *h : help)
        if (std::strcmp(label, h) == 0)
            return 1;
    if (std::strcmp(label, "info_screen") == 0)
        return 2;
    if (std::strcmp(label, "custom_bind") == 0 || std::strcmp(label, "custom_bind_all") == 0 ||
        std::strcmp(label, "custom_bind_defaults") == 0)
        return 3;
    return 0;
}

// ---- Help texts ---------------------------------------------------------------------------

static struct
{
    // False until the welcome text is first built and again once it has expired, so showing the
    // welcome dialog another time starts a fresh countdown.
    bool armed;
    bool finished;
    // Microseconds on the menu_time_usec clock. It is compared with the now passed to
    // menu_help_text_build, so callers must pass a time from that same clock.
    int64_t deadline;
} g_welcome;

// Set by the asset extraction's completion; the extract dialog waits for it.
static bool g_assets_extracted;

void menu_assets_extracted_set(bool done)
{
    g_assets_extracted = done;
}

static void help_text(uint32_t id, char *s, size_t len)
{
    s[0] = '\0';
    msg_help_get(id, s, len);
}

// The description of one bind of user 1, as the controls help lists it.
static void controls_bind_text(char *out, size_t len, unsigned bind_id)
{
    out[0] = '\0';
    settings_t *settings = host_settings();
    // 16 stands for no pad: only indexes 0 to 15 look up autoconfigured binds. Without settings,
    // or with a larger index, the description is made from the user's own bind alone.
    unsigned pad = settings ? settings->uints.input_joypad_index[0] : 16;
    input_bind_t *binds = input_binds_get(0);
    if (!binds || bind_id >= 79)
        return;
    const input_bind_t *auto_bind = nullptr;
    if (pad < 16)
    {
        input_bind_t *ab = input_autoconf_binds_get(pad);
        auto_bind = ab ? &ab[bind_id] : nullptr;
    }
    input_bind_get_description(out, &binds[bind_id], auto_bind, len);
}

// Writes the text for the dialog's current type into s and returns 1 when the dialog should close,
// otherwise 0. It is called every frame while a help label is current, so the timed and waiting
// dialogs check their end condition here. A type with no case leaves s untouched, which is why
// menu_iterate empties the message first.
int menu_help_text_build(menu_dialog_t *dialog, char *s, size_t len, int64_t now)
{
    if (!dialog || !s || !len)
        return 0;
    switch (dialog->current_type)
    {
        case MENU_HELP_WELCOME:
            if (!g_welcome.armed)
            {
                g_welcome.armed = true;
                g_welcome.finished = false;
                // The countdown starts when the text is first built, not when the dialog is
                // requested. Armed at 10,000,000, it ends on the first call whose now is
                // 13,000,000 or more, three seconds later.
                g_welcome.deadline = menu_time_usec() + 3000000;
            }
            help_text(MSG_ID_WELCOME_TO_QUORVANE_N, s, len);
            if (!g_welcome.finished && g_welcome.deadline - now <= 0)
            {
                g_welcome.armed = false;
                g_welcome.finished = true;
                g_welcome.deadline = 0;
                // Dropping the type to MENU_HELP_NONE keeps a further call from reaching this case
                // and arming the timer again before the dialog is popped.
                dialog->current_type = MENU_HELP_NONE;
                return 1;
            }
            break;
        case MENU_HELP_EXTRACT:
            menu_copy_text(s, len,
                           "Welcome to Quorvane\n\nExtracting assets, please wait.\nThis might "
                           "take a while...\n");
            if (g_assets_extracted)
            {
                if (settings_t *settings = host_settings())
                    settings->modified = true;
                // The flag is used up here, so a later extract dialog waits for its own completion
                // instead of closing at once on the old one.
                g_assets_extracted = false;
                dialog->current_type = MENU_HELP_NONE;
                return 1;
            }
            break;
        case MENU_HELP_CONTROLS:
        {
            // Each row pairs a caption with the bind described next to it. The row count is
            // repeated in the two arrays, the loop bound and the format string, which takes the
            // intro and then nine caption and description pairs, so all of them must change
            // together.
            static const struct
            {
                uint32_t caption; // catalogue id
                unsigned bind;
            } rows[9] = {{MSG_ID_CONTROLS_SCROLL_UP, BIND_UP},
                         {MSG_ID_CONTROLS_SCROLL_DOWN, BIND_DOWN},
                         {MSG_ID_CONFIRM, BIND_A},
                         {MSG_ID_BACK, BIND_B},
                         {MSG_ID_CONTROLS_INFO, BIND_SELECT},
                         {MSG_ID_CONTROLS_START, BIND_START},
                         {MSG_ID_CONTROLS_TOGGLE_MENU, 74},
                         {MSG_ID_CONTROLS_QUIT, 44},
                         {MSG_ID_CONTROLS_TOGGLE_KEYBOARD, BIND_X}};
            char desc[9][64];
            const char *caption[9];
            for (unsigned i = 0; i < 9; i++)
            {
                controls_bind_text(desc[i], sizeof(desc[i]), rows[i].bind);
                caption[i] = msg_text_get(rows[i].caption);
            }
            char intro[2048];
            help_text(2080, intro, sizeof(intro));
            std::snprintf(s, len,
                          "%s[%s]: %-20s\n[%s]: %-20s\n[%s]: %-20s\n[%s]: %-20s\n[%s]: "
                          "%-20s\n[%s]: %-20s\n[%s]: "
                          "%-20s\n[%s]: %-20s\n[%s]: %-20s\n",
                          intro, caption[0], desc[0], caption[1], desc[1], caption[2], desc[2],
                          caption[3], desc[3], caption[4], desc[4], caption[5], desc[5], caption[6],
                          desc[6], caption[7], desc[7], caption[8], desc[8]);
            break;
        }
        case MENU_HELP_CHEEVOS_DESCRIPTION:
            // With no sublabel available for the achievement there is nothing to show, so the
            // dialog asks to be closed.
            if (!cheevos_menu_get_sublabel(dialog->cheevo_index, s, len))
                return 1;
            break;
        case MENU_HELP_LOADING_CONTENT:
            help_text(MSG_ID_KEY_LOAD_CONTENT, s, len);
            break;
        case MENU_HELP_WHAT_IS_A_CORE:
            help_text(4375, s, len);
            break;
        case MENU_HELP_CHANGE_VIRTUAL_GAMEPAD:
            help_text(4381, s, len);
            break;
        case MENU_HELP_AUDIO_VIDEO_TROUBLESHOOTING:
            help_text(4385, s, len);
            break;
        case MENU_HELP_SEND_DEBUG_INFO:
            help_text(4927, s, len);
            break;
        case MENU_HELP_SCANNING_CONTENT:
            help_text(4389, s, len);
            break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            help_text(0, s, len);
            break;
        default:
            break;
    }
    return 0;
}

// The text of the information screen for the selected entry.
static void info_screen_text(char *s, size_t len)
{
    s[0] = '\0';
    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t i = menu_state_get_ptr()->selection_ptr;
    // An index past the end of the list gives a null item, and the lookups below then run without
    // a path, callbacks or type.
    const file_list_item *item = list && i < list->size ? &list->list[i] : nullptr;
    const menu_entry_callbacks_t *cbs =
        item ? (const menu_entry_callbacks_t *)item->actiondata : nullptr;
    const char *none = msg_text_get(MSG_ID_NO_INFORMATION_AVAILABLE);
    if (cbs && cbs->label_msg_id)
    {
        if (cbs->label_msg_id == 702)
        {
            // The core updater's entry of this remote file name, with the description its
            // information file gave.
            const core_updater_list_t *updates = menu_core_updater_list_get();
            const char *text = nullptr;
            // Without an update list or a path on the entry the loop body never runs and text
            // stays null, which selects the no-information message below.
            for (size_t k = 0; updates && item->path && k < core_updater_list_size(updates); ++k)
            {
                const core_updater_list_entry_t *entry = nullptr;
                if (core_updater_list_get_index(updates, k, &entry) && entry &&
                    entry->remote_filename && std::strcmp(entry->remote_filename, item->path) == 0)
                {
                    text = entry->description;
                    break;
                }
            }
            menu_copy_text(s, len, text && *text ? text : none);
            return;
        }
        if (cbs->label_msg_id == 708)
        {
            core_info_list_t *cores = nullptr;
            core_info_t *info = core_info_get_list(&cores) && cores && item->path
                                    ? core_info_find(cores, item->path)
                                    : nullptr;
            menu_copy_text(
                s, len, info && info->description && *info->description ? info->description : none);
            return;
        }
        // A nonzero result is an ordinary message id that replaces the help text, so it is read
        // with msg_text_get. Zero means no replacement, and the label's own id is then looked up
        // as a help text.
        if (uint32_t text = menu_entry_help_text_id(cbs->label_msg_id, item->type))
        {
            menu_copy_text(s, len, msg_text_get(text));
            return;
        }
        msg_help_get(cbs->label_msg_id, s, len);
        return;
    }
    uint32_t id = 0;
    switch (item ? item->type : ENTRY_TYPE_NONE)
    {
        case 1:
        case 11:
        case 12:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 48:
        case 49:
            id = MSG_ID_KEY_FILE_BROWSER_PLAIN_FILE;
            break;
        case 2:
            id = MSG_ID_KEY_FILE_BROWSER_DIRECTORY;
            break;
        case 9:
            id = MSG_ID_KEY_FILE_BROWSER_SHADER_PRESET;
            break;
        case 10:
            id = MSG_ID_KEY_FILE_BROWSER_SHADER;
            break;
        case 23:
            id = MSG_ID_KEY_FILE_BROWSER_REMAP;
            break;
        case 13:
            menu_copy_text(s, len, "Cheat file.");
            return;
        case 14:
            menu_copy_text(s, len, "Overlay file.");
            return;
        case 15:
        case 105:
            menu_copy_text(s, len, "TrueType font file.");
            return;
        case 16:
            menu_copy_text(s, len, "Configuration file.");
            return;
        case 19:
            menu_copy_text(s, len, "Compressed archive file.");
            return;
        case 30:
            menu_copy_text(s, len, "Database file.");
            return;
        case 33:
            menu_copy_text(s, len, "Database cursor file.");
            return;
        case 36:
            menu_copy_text(s, len, "Recording configuration file.");
            return;
        default:
            menu_copy_text(s, len, none);
            return;
    }
    msg_help_get(id, s, len);
}

// ---- Refreshing the current list ----------------------------------------------------------

static bool build_tab(unsigned kind, menu_list_info_t *info)
{
    if (!menu_list_build(kind, info, host_settings()))
        return false;
    return menu_list_process(info);
}

// Frees the old string before copying the new one, so text must not point into the string the
// field already holds. A null text leaves the field null. The copy belongs to the info record and
// is released with it by menu_list_info_free.
static void set_owned(char **field, const char *text)
{
    std::free(*field);
    *field = text ? strdup(text) : nullptr;
}

// The direct rebuilds of the horizontal tab lists: true when the label is one of them, with the
// result in *ok.
static bool refresh_tab(const char *label, menu_list_info_t *info, bool *ok)
{
    static const struct
    {
        const char *label;
        unsigned kind;
    } direct[] = {{"history_tab", MENU_LIST_LOAD_RECENT},
                  {"favorites_tab", MENU_LIST_FAVORITES},
                  {"settings_tab", MENU_LIST_SETTINGS},
                  {"Start or Continue Cheat Search", MENU_LIST_CHEAT_SEARCH_SETTINGS},
                  {"add_tab", MENU_LIST_ADD_TAB},
                  {"netplay_tab", MENU_LIST_NETPLAY},
                  {"explore_tab", MENU_LIST_EXPLORE},
                  {"horizontal_menu", MENU_LIST_HORIZONTAL_PLAYLIST}};
    for (const auto &d : direct)
        if (std::strcmp(label, d.label) == 0)
        {
            *ok = build_tab(d.kind, info);
            return true;
        }
    // Zero doubles as "not a media tab", so this test relies on none of the three media list kinds
    // having the value 0.
    unsigned media = std::strcmp(label, "music_tab") == 0    ? MENU_LIST_MUSIC_LIST
                     : std::strcmp(label, "video_tab") == 0  ? MENU_LIST_VIDEO
                     : std::strcmp(label, "images_tab") == 0 ? MENU_LIST_IMAGES
                                                             : 0;
    bool playlists = std::strcmp(label, "playlists_tab") == 0;
    if (!media && !playlists)
        return false;
    info->type = 42;
    set_owned(&info->extensions, "vpl");
    // menu_list_refresh_current passes info.label as the label argument, so this call frees the
    // very string that label points to. Every comparison against label has to stay above this
    // line.
    set_owned(&info->label, "playlists_tab");
    if (media)
    {
        // The media tabs empty the list themselves before building. They report success even if
        // the build fails, which leaves an empty list instead of a failed refresh.
        menu_entries_request(MENU_ENTRIES_LIST_DEINIT, info->list);
        if (menu_list_build(media, info, host_settings()))
            menu_list_process(info);
        *ok = true;
        return true;
    }
    settings_t *settings = host_settings();
    if (settings && settings->paths.playlist_directory[0])
    {
        set_owned(&info->path, settings->paths.playlist_directory);
        *ok = build_tab(MENU_LIST_PLAYLIST_COLLECTION, info);
        return true;
    }
    // With no playlist directory set there is nothing to scan, so the list is emptied and
    // processed with only the no-entries notice requested.
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, info->list);
    info->need_scroll_indices = true;
    info->need_push = true;
    info->push_no_entries_notice = true;
    *ok = menu_list_process(info);
    return true;
}

// Rebuilds the entry list for the screen on top of the menu stack. The tab labels are tried first
// because refresh_tab builds those lists directly; other screens go through their deferred-push
// callback, where 0 means success. An empty stack, or a screen with neither route, counts as
// success, while a missing entry list counts as failure.
bool menu_list_refresh_current(void)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    file_list *entries = menu_entries_get_selection_buf_ptr();
    if (!stack || !stack->size)
        return true;
    const file_list_item &top = stack->list[stack->size - 1];
    menu_entry_callbacks_t *cbs = (menu_entry_callbacks_t *)top.actiondata;
    menu_list_info_t info;
    std::memset(&info, 0, sizeof(info));
    // The strings are copied because the info record owns its fields: refresh_tab may free and
    // replace them, and menu_list_info_free releases what is left. Pointing at the stack's own
    // strings would free memory that the stack still uses.
    if (top.path && *top.path)
        info.path = strdup(top.path);
    if (top.label && *top.label)
        info.label = strdup(top.label);
    info.type = top.type;
    info.enum_idx = cbs ? cbs->label_msg_id : 0;
    info.list = entries;
    info.menu_stack = stack;
    bool ok = true;
    if (!entries)
        ok = false;
    else if (info.label && refresh_tab(info.label, &info, &ok))
        ;
    else if (cbs && cbs->cb_deferred_push)
        ok = cbs->cb_deferred_push(&info) == 0;
    menu_list_info_free(&info);
    return ok;
}

// ---- Actions on entries -------------------------------------------------------------------

int menu_entry_action(menu_entry_t *entry, size_t i, unsigned action)
{
    menu_state_t *ms = menu_state_get_ptr();
    settings_t *settings = host_settings();
    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t size = list ? list->size : 0;
    // Stays null for an index past the end, which is also how the cancel case recognises an empty
    // list.
    menu_entry_callbacks_t *cbs =
        list && i < size ? (menu_entry_callbacks_t *)list->list[i].actiondata : nullptr;
    bool wrap = settings && settings->bools.menu_navigation_wraparound_enable;
    unsigned accel = ms->scroll.acceleration;
    // Entries moved per press, growing with scroll acceleration. Values up to 5 give a step of 1,
    // 6 gives 2 and 10 gives 3. Raising small values to 2 first keeps the unsigned subtraction
    // from wrapping round.
    size_t step = 1 + ((accel > 2 ? accel : 2) - 2) / 4;
    const menu_driver_t *driver = active_driver();
    void *ud = active_userdata();
    // A reference, not a copy: each assignment below moves the real selection, so the driver's
    // navigation hooks already see the new position when they run.
    size_t &sel = ms->selection_ptr;
    int ret = 0;

    switch (action)
    {
        case MENU_ACTION_UP:
            if (size == 0 || (sel == 0 && !wrap))
                break;
            // A step that would pass the top lands on the last entry when wrapping and on the
            // first otherwise. With 10 entries, a step of 3 and selection 1, that is entry 9 or
            // entry 0; the remainder of the step is not carried over.
            sel = sel >= step ? sel - step : (wrap ? size - 1 : 0);
            if (driver && driver->navigation_set)
                driver->navigation_set(ud, true);
            if (driver && driver->navigation_decrement)
                driver->navigation_decrement(ud);
            break;
        case MENU_ACTION_DOWN:
            if (size == 0 || (sel >= size - 1 && !wrap))
                break;
            // The full step is taken only if it stays inside the list. With 10 entries and a step
            // of 3, selection 5 moves to 8, while 8 goes to 0 when wrapping or stops at 9.
            if (sel + step < size)
            {
                sel += step;
                if (driver && driver->navigation_set)
                    driver->navigation_set(ud, true);
            }
            else if (wrap)
            {
                sel = 0;
                if (driver && driver->navigation_set)
                    driver->navigation_set(ud, true);
                if (driver && driver->navigation_clear)
                    driver->navigation_clear(ud, false);
            }
            else
            {
                sel = size - 1;
                if (driver && driver->navigation_set_last)
                    driver->navigation_set_last(ud);
            }
            if (driver && driver->navigation_increment)
                driver->navigation_increment(ud);
            break;
        case MENU_ACTION_SCROLL_DOWN:
        {
            unsigned k = ms->scroll.index_size;
            if (!k || !size)
                break;
            // From the last index mark the jump goes to the end of the list; otherwise it goes to
            // the first mark beyond the selection. With marks 0, 5 and 12 in a list of 20,
            // selection 3 moves to 5 and 12 moves to 19.
            if (sel == ms->scroll.index_list[k - 1])
                sel = size - 1;
            else
            {
                size_t next = size - 1;
                for (unsigned p = 1; p < k; p++)
                    if (ms->scroll.index_list[p] > sel)
                    {
                        next = ms->scroll.index_list[p];
                        break;
                    }
                // The marks are stored apart from the list, so one that lies beyond the current
                // size is pulled back to the last entry.
                sel = next < size ? next : size - 1;
            }
            if (driver && driver->navigation_ascend_alphabet)
                driver->navigation_ascend_alphabet(ud, &sel);
            break;
        }
        case MENU_ACTION_SCROLL_UP:
        {
            unsigned k = ms->scroll.index_size;
            if (!k || sel == 0)
                break;
            for (unsigned p = k - 1; p-- > 0;)
                if (ms->scroll.index_list[p] < sel)
                {
                    sel = ms->scroll.index_list[p];
                    break;
                }
            if (driver && driver->navigation_descend_alphabet)
                driver->navigation_descend_alphabet(ud, &sel);
            break;
        }
        case MENU_ACTION_LEFT:
            if (cbs && cbs->cb_left)
                ret = cbs->cb_left(entry->type, entry->label, false, i);
            break;
        case MENU_ACTION_RIGHT:
            if (cbs && cbs->cb_right)
                ret = cbs->cb_right(entry->type, entry->label, false, i);
            break;
        case MENU_ACTION_OK:
            if (cbs && cbs->cb_ok)
                ret = cbs->cb_ok(entry->path, entry->label, entry->type, i, entry->entry_idx);
            break;
        case MENU_ACTION_SEARCH:
            menu_search_start();
            break;
        case MENU_ACTION_SCAN:
            if (cbs && cbs->cb_scan)
                ret = cbs->cb_scan(entry->path, entry->label, entry->type, i);
            break;
        case MENU_ACTION_CANCEL:
            if (cbs && cbs->cb_cancel)
                ret = cbs->cb_cancel(entry->path, entry->label, entry->type, i);
            else if (!cbs)
                // An empty list still goes back (the default cancel of an entry).
                ret = menu_entries_get_stack_size() > 1 ? (menu_entries_pop_stack(&sel, true), 0)
                                                        : -1;
            break;
        case MENU_ACTION_INFO:
            if (cbs && cbs->cb_info)
                ret = cbs->cb_info(entry->type, entry->label);
            break;
        case MENU_ACTION_SELECT:
            if (cbs && cbs->cb_select)
                ret = cbs->cb_select(entry->path, entry->label, entry->type, i, entry->entry_idx);
            break;
        case MENU_ACTION_START:
            if (cbs && cbs->cb_start)
                ret = cbs->cb_start(entry->path, entry->label, entry->type, i, entry->entry_idx);
            break;
        default:
            break;
    }

    // A callback only asks for a rebuild; it happens here, after the callback has returned, so the
    // list is not replaced while the action is still using its entries. While the nonblocking flag
    // is set the request stays pending for a later call.
    if (!ms->entries_nonblocking_refresh && ms->entries_need_refresh)
    {
        menu_list_refresh_current();
        ms->entries_need_refresh = false;
    }
    frontend_state_t *st = frontend_state_get_ptr();
    if (command_state_get_ptr()->close_content_pending)
    {
        // The host's close request and the menu's own flag mean the same.
        ms->pending_close_content = true;
        command_state_get_ptr()->close_content_pending = false;
    }
    if (ms->pending_close_content)
    {
        menu_handle_t *menu = menu_handle_get();
        // The target is chosen before the close command is dispatched, while path_content can
        // still be compared with the pending load path. If they match, the stack unwinds only to
        // the entry actions screen instead of the main menu.
        const char *flush_to = "main_menu";
        if (menu && menu->pending_load_path[0] &&
            std::strcmp(menu->pending_load_path, st->path_content) == 0)
            flush_to = "deferred_rpl_entry_actions";
        command_dispatch(COMMAND_CLOSE_CONTENT, nullptr);
        menu_list_flush_stack(driver, ud, ms, ms->menu_list, flush_to, 0);
        // The stack's own list is rebuilt on the flush's refresh request.
        if (ms->entries_need_refresh && !ms->entries_nonblocking_refresh)
        {
            menu_list_refresh_current();
            ms->entries_need_refresh = false;
        }
        ms->prevent_populate = false;
        // The old index belonged to the list that was just flushed, so the selection restarts at
        // the top of the new one.
        ms->selection_ptr = 0;
        ms->pending_close_content = false;
    }
    return ret;
}

// ---- One frame ----------------------------------------------------------------------------

static struct
{
    int64_t deadline;
    // Two flags instead of one give a third state after a reset, when neither request has been
    // sent. The first idle frame then sends an explicit hide, whatever the cursor's state was
    // before.
    bool shown;
    bool hidden;
} g_cursor;

// Sends show or hide only on a change and pushes the deadline four seconds ahead on each active
// mouse frame. Movement at 10 s shows the cursor and sets the deadline to 14 s; the first idle
// frame after that hides it, and movement at 16 s shows it again.
void menu_cursor_autohide(int64_t now)
{
    const menu_driver_t *driver = active_driver();
    const menu_input_t *in = menu_input_get_ptr();
    auto send = [&](unsigned type)
    {
        if (driver && driver->environ)
            driver->environ(type, nullptr, active_userdata());
    };
    if (in->type == MENU_POINTER_MOUSE && in->active)
    {
        if (now > g_cursor.deadline && !g_cursor.shown)
        {
            send(MENU_ENV_MOUSE_CURSOR_SHOW);
            g_cursor.shown = true;
            g_cursor.hidden = false;
        }
        g_cursor.deadline = now + 4000000;
    }
    else if (now > g_cursor.deadline && !g_cursor.hidden)
    {
        send(MENU_ENV_MOUSE_CURSOR_HIDE);
        g_cursor.hidden = true;
        g_cursor.shown = false;
    }
}

// Handles one action for the current screen and returns -1 when the menu should be left: no
// handle, no usable driver, or a nonzero result from the entry handler or the pointer update. The
// early -1 returns skip the blit flag, the pop and the pointer work below.
int menu_iterate(settings_t *settings, menu_handle_t *menu, unsigned action, int64_t now)
{
    frontend_state_t *st = frontend_state_get_ptr();
    menu_state_t *ms = menu_state_get_ptr();
    if (!menu)
        return -1;
    menu->msg[0] = '\0';
    unsigned kind = menu_dialog_kind_of_label(menu_entries_get_label());
    // Cleared on every frame and raised again only by the bind capture case, so it cannot stay set
    // after the capture screen has gone.
    st->menu_binding = false;
    if (action != MENU_ACTION_NONE || menu_entries_request(MENU_ENTRIES_NEEDS_REFRESH, nullptr) ||
        ms->framebuffer_dirty)
        menu->state |= MENU_STATE_RENDER;

    int ret = 0;
    size_t size = menu_entries_get_size();
    size_t i = ms->selection_ptr;
    // Only the local index is clamped; the stored selection is left alone. With an empty list it
    // keeps its old value, since size - 1 would wrap round.
    if (size && i > size - 1)
        i = size - 1;
    menu_entry_t entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.path_enabled = true;
    entry.label_enabled = true;

    switch (kind)
    {
        case 1:
            // The text builder must stay first in this condition. It then runs on every frame,
            // filling the message and advancing its timers even when OK or Cancel closes the
            // dialog.
            if (menu_help_text_build(&g_dialog, menu->msg, sizeof(menu->msg), now) == 1 ||
                action == MENU_ACTION_OK || action == MENU_ACTION_CANCEL)
                menu->state |= MENU_STATE_POP_STACK;
            menu->state |= MENU_STATE_MESSAGE | MENU_STATE_POST_ITERATE;
            break;
        case 2:
            info_screen_text(menu->msg, sizeof(menu->msg));
            menu->state |= MENU_STATE_MESSAGE | MENU_STATE_POST_ITERATE;
            if (action == MENU_ACTION_OK || action == MENU_ACTION_CANCEL)
                menu->state |= MENU_STATE_POP_STACK;
            break;
        case 3:
            st->menu_binding = true;
            if (menu_bind_capture_iterate(settings, menu->msg, sizeof(menu->msg), now))
            {
                if (menu_entries_get_stack_size() > 1)
                {
                    // The capture screen adopts the selection that the pop hands back, unlike the
                    // shared pop further down, which restores the previous one. This case also
                    // sets no post-iterate flag, so the pointer update and cursor timer pause
                    // during capture.
                    size_t selection = ms->selection_ptr;
                    menu_entries_pop_stack(&selection, false);
                    ms->selection_ptr = selection;
                }
            }
            else
                menu->state |= MENU_STATE_MESSAGE;
            break;
        default:
        {
            menu_entry_get(&entry, 0, i, nullptr, false);
            const menu_driver_t *driver = menu->driver_ctx;
            if (!driver || !driver->entry_action)
                return -1;
            if (driver->entry_action(menu->userdata, &entry, i, action) != 0)
                return -1;
            menu->state |= MENU_STATE_POST_ITERATE;
            // The help screen is pushed after the entry action, and its label makes later frames
            // take the help case. The record is zeroed first so that menu_list_info_free meets
            // only null pointers or strings allocated for it.
            if (g_dialog.pending_push)
            {
                menu_list_info_t info;
                std::memset(&info, 0, sizeof(info));
                info.list = menu_entries_get_menu_stack_ptr();
                info.label = strdup("help");
                info.enum_idx = MSG_ID_KEY_HELP;
                if (menu_list_build(MENU_LIST_INFO_SCREEN, &info, settings))
                    menu_list_process(&info);
                menu_list_info_free(&info);
            }
            break;
        }
    }

    menu->state |= MENU_STATE_BLIT;
    if (menu->state & MENU_STATE_POP_STACK)
    {
        // Closing a help or information screen should return to the entry it was opened from, so
        // the pop writes to a throwaway variable and the saved selection is put back.
        size_t keep = ms->selection_ptr;
        size_t selection = 0;
        menu_entries_pop_stack(&selection, false);
        ms->selection_ptr = keep;
    }
    if (menu->state & MENU_STATE_POST_ITERATE)
    {
        if (menu_input_get_ptr()->type != MENU_POINTER_NONE)
            ret = menu_pointer_update(action, now);
        menu_cursor_autohide(now);
    }
    return ret != 0 ? -1 : 0;
}

// Teardown clears the dialog record and the welcome timers.
void menu_dialog_reset(void)
{
    std::memset(&g_dialog, 0, sizeof(g_dialog));
    std::memset(&g_welcome, 0, sizeof(g_welcome));
    std::memset(&g_cursor, 0, sizeof(g_cursor));
}

// The run loop's menu frame (run_loop_menu_hooks): the menu's input, its timers and screensaver,
// one menu_iterate and the drawing; false when the check must end with polled-and-sleep.
static input_bits_t prev_menu_bits;
// Starting from an action other than MENU_ACTION_NONE makes a first idle frame count as a change,
// which stamps the idle start time instead of measuring from an unset one.
static unsigned prev_menu_action = MENU_ACTION_CANCEL;

bool menu_frame_step(frontend_state_t *st, settings_t *settings, input_bits_t *bits, bool focused,
                     int64_t now)
{
    menu_state_t *ms = menu_state_get_ptr();
    frontend_globals_t *g = &st->globals;
    input_bits_t trigger;
    input_bits_clear(&trigger);
    // Keeps only the bits that are down now and were up in the previous frame, so a held button
    // triggers once. Bits 0110 after 0010 give 0100.
    for (unsigned w = 0; w < 8; w++)
        trigger.data[w] = bits->data[w] & ~prev_menu_bits.data[w];

    ms->current_time = now;
    if (st->core_cb.poll)
        st->core_cb.poll();

    unsigned action = menu_input_frame(st, settings, bits, &trigger, st->menu_dialog_keyboard);
    // If losing focus does not pause the run loop, the menu counts as focused whatever the window
    // reports. A companion window in the foreground overrides that and always counts as unfocused.
    focused =
        (run_loop_focus_loss_pauses(st, settings) ? focused : true) && !ms->ui_companion_foreground;

    // Tracks how long the current action, or idleness, has lasted, in microseconds. Pressed at
    // 1.00 s, released at 1.05 s and pressed again at 1.15 s, the same action has been idle for
    // under 0.2 s, so it resumes with a press time of 150,000 instead of 0.
    if (action == prev_menu_action)
    {
        if (action == MENU_ACTION_NONE)
            g->menu_noop_press_time = now - g->menu_noop_start_time;
        else
            g->menu_action_press_time = now - g->menu_action_start_time;
    }
    else if (action == MENU_ACTION_NONE)
    {
        g->menu_noop_start_time = now;
        g->menu_action_start_time =
            g->menu_prev_action == prev_menu_action ? g->menu_prev_start_time : now;
        g->menu_noop_press_time = 0;
    }
    else if (g->menu_prev_action == action && g->menu_noop_press_time < 200000)
    {
        // A quick re-press of the same action keeps counting from its first press.
        g->menu_action_start_time = g->menu_prev_start_time;
        g->menu_action_press_time = now - g->menu_prev_start_time;
    }
    else
    {
        g->menu_prev_start_time = now;
        g->menu_prev_action = action;
        g->menu_action_press_time = 0;
    }

    unsigned timeout = settings->uints.menu_screensaver_timeout;
    // The timeout is in seconds, and 0 turns the screensaver off. Widening to 64 bits before
    // multiplying matters, since 5,000 seconds is already more microseconds than 32 bits can hold.
    // The active flag makes the request go out once instead of every frame.
    if (timeout > 0 && ms->screensaver_supported && !ms->screensaver_active &&
        now - ms->input_last_time > (int64_t)timeout * 1000000)
    {
        ms->screensaver_active = true;
        menu_env_request_t req = {nullptr, MENU_ENV_SCREENSAVER_ON};
        menu_driver_request(MENU_REQ_ENVIRONMENT, &req);
    }

    menu_handle_t *menu = menu_handle_get();
    // The quick menu request takes the place of menu_iterate for this frame, so the action just
    // read is not applied to a list that is being replaced.
    if (ms->pending_quick_menu)
    {
        if (ms->menu_list)
            menu_list_flush_stack(ms->menu_driver_ctx, ms->menu_userdata, ms, ms->menu_list,
                                  nullptr, 108);
        ms->msg_force = true;
        entry_ok_push_list(nullptr, nullptr, "", 0, 0, 0, ACTION_OK_DL_CONTENT_SETTINGS);
        ms->selection_ptr = 0;
        ms->pending_quick_menu = false;
    }
    else if (menu_iterate(settings, menu, action, now) == -1)
    {
        // Leaving the menu is not possible in the usual way when start-up failed, so the program
        // restarts without content instead of calling menu_state_leave.
        if (st->error_on_init)
        {
            content_load_info empty;
            std::memset(&empty, 0, sizeof(empty));
            content_restart_without_content(&empty);
        }
        else
            menu_state_leave(false);
    }

    if (focused || !st->idle)
    {
        // True when the core keeps running behind the menu. It is passed to menu_run_core_frame,
        // and it also suppresses the silence below, which is written only when no core is running.
        bool running = !settings->bools.menu_pause_vantric && st->is_inited &&
                       st->core_type != CORE_TYPE_DUMMY;
        // Fetched again because the action may have closed or replaced the menu since the handle
        // was read above.
        menu = menu_handle_get();
        // A menu that this frame's action closed (Resume, a state load that resumes, cancel at
        // the top) draws nothing more: a frame-buffer menu would hand the driver its picture
        // again and leave it over the content.
        if (menu && !st->menu_alive)
        {
            ms->framebuffer_dirty = false;
            menu->state = 0;
        }
        else if (menu)
        {
            const menu_driver_t *driver = menu->driver_ctx;
            // A message is redrawn on every frame it is shown, even when no input or list change
            // asked for a render.
            if (menu->state & MENU_STATE_MESSAGE)
                menu->state |= MENU_STATE_RENDER;
            if (menu->state & MENU_STATE_RENDER)
            {
                ms->framebuffer_dirty = true;
                ms->render_count++;
            }
            if ((menu->state & MENU_STATE_MESSAGE) && menu->msg[0] && driver &&
                driver->render_messagebox)
                driver->render_messagebox(menu->userdata, menu->msg);
            if ((menu->state & MENU_STATE_BLIT) && driver && driver->render)
            {
                driver->render(menu->userdata, st->video_width, st->video_height, st->idle);
            }
            // A frame-buffer menu's set_texture uploads while the flag is raised and clears it. It
            // comes before the frame is presented, so that the frame shows the menu as drawn now:
            // a video driver started during this frame (content closed) has no older picture.
            if (driver && driver->set_texture)
                driver->set_texture(menu->userdata);
            else
                ms->framebuffer_dirty = false;
            if (st->menu_alive && !st->idle &&
                menu_run_core_frame(settings->floats.slowmotion_ratio, running, now))
                video_driver_redraw_cached_frame();
            menu->state = 0;
        }
        if (settings->bools.audio_enable_menu && !running)
            audio_driver_write_silence();
    }

    // Saved last because the trigger bits and the press timing above compare against the previous
    // frame. An early return added to this function would have to save both as well, or a held
    // button would look newly pressed.
    prev_menu_bits = *bits;
    prev_menu_action = action;
    return focused && !st->idle;
}
