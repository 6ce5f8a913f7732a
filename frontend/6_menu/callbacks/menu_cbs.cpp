// Filling an entry's callbacks record: every family's default first, then the family's binder,
// last the menu driver's own bind_init.
#include <cstring>

#include "4_platform/audio/audio_mixer.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/callbacks/menu_cbs_families.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"

// Splits bar-separated text into fixed-size fields, fills the callbacks record of a menu entry,
// and runs an action on the setting behind the selected entry. Binding picks handlers from the
// entry's label, its type and the label of the current menu. The selection helper later reads such
// a record back from the list's actiondata and does nothing when the record has no setting.
size_t menu_cbs_split_bar(const char *text, char fields[][4096], size_t max)
{
    if (!text || !max)
        return 0;
    size_t n = 0;
    const char *p = text;
    for (;;)
    {
        // The last free field takes the rest of the text, bars included: with max 3, "a|b|c|d"
        // gives "a", "b" and "c|d". Empty text still yields one empty field.
        const char *bar = n + 1 < max ? std::strchr(p, '|') : nullptr;
        size_t len = bar ? (size_t)(bar - p) : std::strlen(p);
        // A longer field is cut to leave room for the terminator; the next one still starts after
        // the bar, as p moves by bar and not by len.
        if (len > 4095)
            len = 4095;
        std::memcpy(fields[n], p, len);
        fields[n][len] = '\0';
        n++;
        if (!bar)
            return n;
        p = bar + 1;
    }
}

static int entry_start_mixer_stream_volume(const char *, const char *, unsigned type, size_t,
                                           size_t);
int entry_select_path_entry(const char *path, const char *label, unsigned type, size_t idx,
                            size_t entry_idx);
int entry_select_core_option(const char *path, const char *label, unsigned type, size_t idx,
                             size_t entry_idx);
int entry_info_achievement(unsigned type, const char *label);

void menu_entry_bind_callbacks(menu_state_t *, const menu_driver_t *driver, file_list *,
                               menu_entry_callbacks_t *cbs, const char *path, const char *label,
                               unsigned type, size_t idx)
{
    const char *menu_label = menu_entries_get_label();
    // The record stays untouched on this return, defaults included. A null path is not caught here
    // and reaches the sublabel binder and the driver.
    if (!cbs || !label || !menu_label)
        return;

    cbs->cb_ok = entry_ok_default;
    // Nonzero from a binder means no match, so the type is consulted only after both label lookups
    // have failed.
    if (menu_entry_bind_ok_by_label(cbs, label) != 0 &&
        menu_entry_bind_ok_more(cbs, label, menu_label, type) != 0)
        menu_entry_bind_ok_by_type(cbs, label, menu_label, type);

    cbs->cb_cancel = entry_cancel_default;
    menu_entry_bind_cancel(cbs, type);
    menu_entry_bind_scan(cbs, type);

    if (type >= ENTRY_TYPE_MIXER_STREAM_VOLUME_BEGIN &&
        type < ENTRY_TYPE_MIXER_STREAM_VOLUME_BEGIN + ENTRY_TYPE_MIXER_STREAM_WIDTH)
        cbs->cb_start = entry_start_mixer_stream_volume;
    else
    {
        cbs->cb_start = entry_start_default;
        if (menu_entry_bind_start_by_label(cbs) != 0)
            menu_entry_bind_start_by_type(cbs, type);
    }

    cbs->cb_select = entry_select_default;
    if (menu_entry_type_in_family(type, ENTRY_TYPE_CORE_OPTION_BEGIN, ENTRY_TYPE_CORE_OPTION_WIDTH))
        cbs->cb_select = entry_select_core_option;
    else if (type == ENTRY_TYPE_USE_DIRECTORY)
        cbs->cb_select = entry_select_path_entry;

    if (menu_entry_type_in_family(type, ENTRY_TYPE_ACHIEVEMENT_INFO_BEGIN,
                                  ENTRY_TYPE_ACHIEVEMENT_INFO_WIDTH))
        cbs->cb_info = entry_info_achievement;
    else
        cbs->cb_info = entry_info_default;

    menu_entry_bind_left(cbs, label, type, idx, menu_label);
    menu_entry_bind_right(cbs, label, type, idx, menu_label);
    menu_entry_bind_deferred_push(cbs, label, type);
    menu_entry_bind_value_text(cbs, label, type);
    menu_entry_bind_title(cbs, label, type);
    menu_entry_bind_label(cbs);
    menu_entry_bind_sublabel(cbs, path, label, type, idx);

    // Runs after all the binders so that the driver sees the finished record and can replace any
    // callback in it.
    if (driver && driver->bind_init)
        driver->bind_init(cbs, path, label, type, idx);
}

// Start on a mixer stream's volume entry: the stream's volume back to 1.0 (slots 0-15 only).
static int entry_start_mixer_stream_volume(const char *, const char *, unsigned type, size_t,
                                           size_t)
{
    unsigned n = type - ENTRY_TYPE_MIXER_STREAM_VOLUME_BEGIN;
    // The type range may be wider than the slots, so a higher n is ignored and the call still
    // returns 0.
    if (n < 16)
        audio_mixer_set_stream_volume(n, 1.0f);
    return 0;
}

int menu_cbs_selected_setting_action(unsigned type, unsigned action)
{
    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t sel = menu_state_get_ptr()->selection_ptr;
    // The bounds test also covers an empty list, where even selection 0 is out of range.
    if (!list || sel >= list->size)
        return 0;
    const menu_entry_callbacks_t *cbs = (const menu_entry_callbacks_t *)list->list[sel].actiondata;
    if (!cbs || !cbs->setting)
        return 0;
    int ret = setting_action_dispatch((setting_entry_t *)cbs->setting, type, action);
    // Only -1 is turned into 0; any other result reaches the caller unchanged.
    return ret == -1 ? 0 : ret;
}
