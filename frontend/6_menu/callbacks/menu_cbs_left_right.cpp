// Left and right: one step of the value an entry shows, or a page or tab move where the entry has
// no value. Each left callback has a right twin that steps the other way.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <compat/strl.h>
#include <file/file_path.h>
#include <lists/string_list.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/manual_content_scan.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/commands/command.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/callbacks/menu_cbs_families.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_shader.h"
#include "6_menu/settings/setting_entry.h"

namespace
{
// Steps the value of a menu entry one way or the other, or moves the selection by a page or the
// view by a tab when the entry has no value. Most callbacks are templates over a direction flag,
// and two constant tables gather the left and the right set. The binders choose a table by
// direction and store one of its functions in the record: first a default that acts on the
// selected entry's setting, then whatever the label rules or, failing those, the type ranges pick.
// The callbacks work directly on shared settings, shaders, playlists and menu state.
typedef int (*step_fn)(unsigned type, const char *label, bool wraparound, size_t idx);

const unsigned *const k_remap_order = menu_cbs_remap_order;
// Stored for a button that is mapped to nothing. remap_step treats it as a stop between the last
// and the first button id.
const unsigned k_unmapped = 1024;

bool wraparound_setting(void)
{
    const settings_t *settings = host_settings();
    return settings && settings->bools.menu_navigation_wraparound_enable;
}

bool ends_with(const char *s, const char *suffix)
{
    if (!s)
        return false;
    size_t n = std::strlen(s);
    size_t m = std::strlen(suffix);
    // The length test comes first, so s + n - m is never formed for a string shorter than the
    // suffix.
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

// Compares with the catalogue text in the current language; a null string matches nothing.
bool is(const char *s, uint32_t id)
{
    return s && std::strcmp(s, msg_text_get(id)) == 0;
}

int setting_step(unsigned type, unsigned action)
{
    return menu_cbs_selected_setting_action(type, action);
}

// ---- Pages and tabs ------------------------------------------------------------------------

unsigned page_step(void)
{
    uint64_t accel = 0;
    menu_driver_request(MENU_REQ_GET_SCROLL_ACCELERATION, &accel);
    // Raising the value to at least 2 keeps the unsigned subtraction below from wrapping.
    // Accelerations up to 5 give a step of 8, 6 gives 4 * (4 / 4) + 8 = 12, and 10 gives 16.
    uint64_t a = std::max<uint64_t>(accel, 2);
    return (unsigned)(4 * ((a - 2) / 4) + 8);
}

int scroll(bool right)
{
    uint64_t accel = 0;
    // When the acceleration cannot be read, the selection stays where it is.
    if (!menu_driver_request(MENU_REQ_GET_SCROLL_ACCELERATION, &accel))
        return 0;
    unsigned step = page_step();
    menu_state_t *ms = menu_state_get_ptr();
    size_t size = menu_entries_get_size();
    if (!right)
    {
        // With a step of 8, position 9 moves to 1, while position 8 or less goes through the clear
        // request instead, so the unsigned selection cannot wrap.
        if (ms->selection_ptr > step)
        {
            ms->selection_ptr -= step;
            menu_driver_navigation_set(true);
        }
        else
        {
            bool pending_push = false;
            menu_driver_request(MENU_REQ_NAVIGATION_CLEAR, &pending_push);
        }
    }
    else if (ms->selection_ptr + step < size)
    {
        // With 20 entries and a step of 8, position 11 moves to 19. From 12 on the target would
        // lie past the end, so the last entry is requested instead. In an empty list nothing
        // happens.
        ms->selection_ptr += step;
        menu_driver_navigation_set(true);
    }
    else if (size)
        menu_driver_request(MENU_REQ_NAVIGATION_SET_LAST, nullptr);
    return 0;
}

// Changes the tab only for the driver named "vev", and only while its plain view has a size of 1.
// In every other case the key scrolls by a page. The return value is -1 only when the list could
// not be refreshed.
int tab(bool right)
{
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    const char *ident = menu_driver_ident_get();
    size_t selection =
        driver && driver->list_get_selection ? driver->list_get_selection(ms->menu_userdata) : 0;
    bool wrap = wraparound_setting();
    if (!driver || !driver->list_get_size ||
        driver->list_get_size(ms->menu_userdata, MENU_VIEW_PLAIN) != 1 || !ident ||
        std::strcmp(ident, "vev") != 0)
        return scroll(right);
    if (!right && selection == 0 && !wrap)
        return 0;
    if (right && !wrap)
    {
        // Positions count from 0 up to this sum inclusive, so the sum itself is the last one.
        // Without wraparound, right stops there just as left stops at 0.
        size_t last = driver->list_get_size(ms->menu_userdata, MENU_VIEW_HORIZONTAL) +
                      driver->list_get_size(ms->menu_userdata, MENU_VIEW_TABS);
        if (selection == last)
            return 0;
    }
    // The driver hears of the move while the old selection is still set. Only then does the
    // selection go to the top and the list get rebuilt.
    if (driver->list_cache)
        driver->list_cache(ms->menu_userdata, MENU_VIEW_HORIZONTAL,
                           right ? MENU_ACTION_RIGHT : MENU_ACTION_LEFT);
    ms->selection_ptr = 0;
    return menu_list_refresh_current() ? 0 : -1;
}

template <bool Right>
int entry_tab(unsigned, const char *, bool, size_t)
{
    return tab(Right);
}

// ---- Shaders -------------------------------------------------------------------------------

template <bool Right, unsigned Base>
int entry_shader_parameter(unsigned type, const char *, bool, size_t)
{
    video_shader_t *menu = menu_shader_get();
    video_shader_t *current = menu_cbs_current_shader();
    // A type below Base would wrap to a huge number and fail the range checks that follow.
    unsigned n = type - Base;
    // Only a parameter both shaders have is stepped.
    if (!menu || !current || n >= current->num_parameters || n >= menu->num_parameters ||
        n >= GFX_MAX_PARAMETERS)
        return -1;
    const video_shader_parameter_t &p = current->parameters[n];
    float value = Right ? p.current + p.step : p.current - p.step;
    // The value is held at the limits and does not wrap: 0.95 with a step of 0.1 and a maximum of
    // 1.0 gives 1.0. It is computed from the running shader and written to both records, so the
    // two agree afterwards.
    value = std::min(std::max(p.minimum, value), p.maximum);
    current->parameters[n].current = value;
    menu->parameters[n].current = value;
    menu->modified = true;
    return 0;
}

template <bool Right>
int entry_shader_default_filter(unsigned, const char *, bool, size_t)
{
    setting_entry_t *setting = setting_find_by_msg_id(1247);
    if (!setting || setting->type < 1 || setting->type > 12)
        return -1;
    setting_action_sel_t handler = Right ? setting->action_right : setting->action_left;
    if (!handler)
        return -1;
    // The handler's result is looked at only after the thumbnail requests, which therefore run
    // even when it fails. The change is announced only after a result of 0.
    int ret = handler(setting, menu_state_get_ptr()->selection_ptr, false);
    menu_driver_request(MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_PATH, nullptr);
    menu_driver_request(MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_IMAGE, nullptr);
    if (ret)
        return -1;
    return setting_notify_change(setting);
}

template <bool Right>
int entry_shader_filter_pass(unsigned type, const char *, bool, size_t)
{
    video_shader_t *shader = menu_shader_get();
    unsigned n = type - ENTRY_TYPE_SHADER_PASS_FILTER_BEGIN;
    if (!shader || n >= GFX_MAX_SHADERS)
        return -1;
    unsigned f = (unsigned)shader->pass[n].filter % 3;
    // Adding 2 modulo 3 is one step back without a negative number: 0 gives 2 and 2 gives 1. The
    // value was reduced modulo 3 before, so one outside the range comes back into it.
    shader->pass[n].filter = (shader_filter_t)(Right ? (f + 1) % 3 : (f + 2) % 3);
    shader->modified = true;
    return 0;
}

template <bool Right>
int entry_shader_scale_pass(unsigned type, const char *, bool, size_t)
{
    video_shader_t *shader = menu_shader_get();
    unsigned n = type - ENTRY_TYPE_SHADER_PASS_SCALE_BEGIN;
    if (!shader || n >= GFX_MAX_SHADERS)
        return -1;
    video_shader_fbo_scale_t &fbo = shader->pass[n].fbo;
    unsigned s = (unsigned)fbo.scale_x % 6;
    // The scales run from 0 to 5 in a ring: left from 0 gives 5, and right from 5 gives 0.
    s = Right ? (s + 1) % 6 : (s + 5) % 6;
    fbo.scale_x = fbo.scale_y = (float)s;
    // A scale of 0 marks the pass as having no scale of its own; any other value switches it on
    // for both axes.
    fbo.valid = s != 0;
    shader->modified = true;
    return 0;
}

// Asks for the list to be rebuilt but keeps the driver from populating its view anew. It is for
// steps that change the rows of the list the user is still in.
void refresh_in_place(void)
{
    bool nonblocking = false;
    menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
    menu_driver_request(MENU_REQ_SET_PREVENT_POPULATE, nullptr);
}

template <bool Right>
int entry_shader_num_passes(unsigned, const char *, bool, size_t)
{
    video_shader_t *shader = menu_shader_get();
    if (!shader)
        return -1;
    // The count stops at 0 and at GFX_MAX_SHADERS instead of wrapping. The refresh and the steps
    // after it run even when it did not change.
    if (Right && shader->passes < GFX_MAX_SHADERS)
        shader->passes++;
    else if (!Right && shader->passes > 0)
        shader->passes--;
    refresh_in_place();
    // The parameters come from the active passes, so they are resolved again once the count has
    // its new value.
    video_shader_resolve_parameters(shader);
    shader->modified = true;
    return 0;
}

// ---- Cheats, mixer, remaps, core options ---------------------------------------------------

// The highest cheat count the entry types can name.
const unsigned k_cheat_max = ENTRY_TYPE_CHEAT_WIDTH;

template <bool Right>
int entry_cheat_num_passes(unsigned, const char *, bool, size_t)
{
    unsigned count = cheat_manager_get_size();
    refresh_in_place();
    // Right stops at the highest count the types can name. Left at 0 asks for 0 again, because 0 -
    // 1 would wrap to a huge count.
    if (Right)
    {
        if (count < k_cheat_max)
            cheat_manager_realloc(count + 1, 0);
    }
    else
        cheat_manager_realloc(count ? count - 1 : 0, 0);
    return 0;
}

// Serves both directions, since an on/off state has no order to step through. An index outside the
// cheat list is ignored.
int entry_cheat_toggle(unsigned type, const char *, bool, size_t)
{
    cheat_manager_t *cm = cheat_manager_get();
    unsigned n = type - ENTRY_TYPE_CHEAT_BEGIN;
    if (!cm || !cm->cheats || n >= cm->size)
        return 0;
    cm->cheats[n].state = !cm->cheats[n].state;
    cheat_manager_update(n);
    // The toggled cheat is updated in any case, but the cheats are applied at once only when this
    // setting asks for it.
    const settings_t *settings = host_settings();
    if (settings && settings->bools.apply_cheats_after_toggle)
        cheat_manager_apply_cheats();
    return 0;
}

template <bool Right>
int entry_mixer_stream_volume(unsigned type, const char *, bool, size_t)
{
    unsigned slot = type - ENTRY_TYPE_MIXER_STREAM_VOLUME_BEGIN;
    audio_mixer_slot_info_t info{};
    // The slot number is checked before the mixer is asked. The current volume read here is the
    // base for the step of one unit.
    if (slot >= 16 || !audio_mixer_slot_info(slot, &info))
        return 0;
    audio_mixer_set_stream_volume(slot, info.volume + (Right ? 1.0f : -1.0f));
    return 0;
}

bool has_description(unsigned user, unsigned id)
{
    const core_system_t *sys = core_system_get();
    // The bounds are tested before the table is indexed, so k_unmapped and other large ids count
    // as having no description, just like an empty text.
    const char *d = sys && user < 16 && id < 36 ? sys->input_desc_text[user][id] : nullptr;
    return d && *d;
}

// The 24 ids and "unmapped" form a ring. Right from the last id gives unmapped, and right again
// gives the first; left runs the other way. An id that is not in the order is treated like
// unmapped.
unsigned remap_step(unsigned r, bool right)
{
    const unsigned *end = k_remap_order + 24;
    const unsigned *at = std::find(k_remap_order, end, r);
    if (at == end)
        return right ? k_remap_order[0] : k_remap_order[23];
    if (right)
        return at + 1 == end ? k_unmapped : at[1];
    return at == k_remap_order ? k_unmapped : at[-1];
}

template <bool Right>
int entry_input_desc(unsigned type, const char *, bool, size_t)
{
    settings_t *settings = host_settings();
    unsigned offset = type - ENTRY_TYPE_INPUT_DESC_BEGIN;
    // The type packs two numbers as port * stride + button, so the division gives the user and the
    // remainder the button.
    unsigned user = offset / ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    unsigned button = offset % ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    if (!settings || user >= CONFIG_MAX_USERS)
        return 0;
    // A reference, so each pass of the loop writes the setting itself. The ring has 25 stops, so
    // 26 tries are enough to come round from any starting id.
    uint32_t &r = settings->uints.input_remap_ids[user][button];
    // Ids the core gave no description are skipped; the walk ends on "unmapped" at the latest.
    for (unsigned guard = 0; guard < 26; guard++)
    {
        r = remap_step(r, Right);
        if (r == k_unmapped || has_description(user, r))
            break;
    }
    return 0;
}

template <bool Right>
int entry_input_desc_kbd(unsigned type, const char *, bool, size_t)
{
    settings_t *settings = host_settings();
    unsigned offset = type - ENTRY_TYPE_INPUT_DESC_KBD_BEGIN;
    unsigned user = offset / ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    unsigned button = offset % ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    if (!settings || user >= CONFIG_MAX_USERS)
        return 0;
    int32_t &key = settings->uints.input_keymapper_ids[user][button];
    size_t rows = 0;
    unsigned code = 0;
    size_t found = (size_t)-1;
    // The loop goes on after the match because the full number of rows is needed for wrapping. If
    // a code appears twice, its first row counts.
    for (; menu_input_key_row(rows, &code, nullptr); rows++)
        if (found == (size_t)-1 && code == (unsigned)key)
            found = rows;
    if (!rows)
        return 0;
    // The keys wrap whatever the wraparound setting says: with 3 rows, right from row 2 gives 0
    // and left from row 0 gives 2. A code that is in no row starts at the first row for right and
    // at the last for left.
    size_t next;
    if (found == (size_t)-1)
        next = Right ? 0 : rows - 1;
    else if (Right)
        next = found + 1 < rows ? found + 1 : 0;
    else
        next = found ? found - 1 : rows - 1;
    menu_input_key_row(next, &code, nullptr);
    key = (int32_t)code;
    return 0;
}

template <bool Right>
int entry_core_option(unsigned type, const char *, bool, size_t)
{
    core_option_manager_t *opts = core_host_state_get_ptr()->core_options;
    size_t n = type - ENTRY_TYPE_CORE_OPTION_BEGIN;
    if (!opts || n >= opts->count)
        return 0;
    core_option_t &opt = opts->options[n];
    size_t count = core_option_value_count(&opt);
    // An option without values has nothing to step to.
    if (!count)
        return 0;
    // Adding count - 1 steps back without going below zero in unsigned arithmetic: with 4 values,
    // index 0 gives 3. The ends wrap regardless of the wraparound setting.
    opt.index = Right ? (opt.index + 1) % count : (opt.index + count - 1) % count;
    opts->updated = true;
    // Runs after the new index is in place, so the check sees the value just chosen.
    cheevos_check_disallowed_settings();
    return 0;
}

// The core information list puts the core library path into the lock entry's path.
int entry_core_lock(unsigned, const char *, bool, size_t idx)
{
    // The path comes from the row at idx in the current list, and the bounds test covers an idx
    // the list no longer has. Left and right both flip the lock.
    file_list *list = menu_entries_get_selection_buf_ptr();
    const char *path = list && idx < list->size ? list->list[idx].path : nullptr;
    if (!path || !*path)
        return 0;
    core_info_set_core_lock(path, !core_info_get_core_lock(path, false));
    refresh_in_place();
    return 0;
}

template <bool Right>
int entry_disk_index(unsigned, const char *, bool, size_t)
{
    uint64_t zero = 0;
    command_dispatch(Right ? COMMAND_DISK_NEXT : COMMAND_DISK_PREV, &zero);
    return 0;
}

template <bool Right>
int entry_video_resolution(unsigned, const char *, bool, size_t)
{
    video_driver_state_t *vst = video_state_get_ptr();
    const video_poke_interface_t *poke = vst->poke;
    if (!poke || !vst->video_data)
        return 0;
    // These driver functions are called for their effect, not for a result, and a driver may lack
    // either of them.
    void (*step)(void *) = Right ? poke->get_video_output_next : poke->get_video_output_prev;
    if (step)
        step(vst->video_data);
    return 0;
}

template <bool Right>
int entry_video_gpu_index(unsigned, const char *, bool, size_t)
{
    settings_t *settings = host_settings();
    if (!settings)
        return 0;
    unsigned api = video_driver_get_api_id();
    // Each of the two graphics interfaces handled here keeps its own GPU index. Under any other
    // one the pointer is null and the key does nothing.
    int32_t *index = api == 6   ? &settings->ints.d3d11_gpu_index
                     : api == 7 ? &settings->ints.d3d12_gpu_index
                                : nullptr;
    if (!index)
        return 0;
    const string_list *gpus = nullptr;
    // The first list registered for the running interface is used, since the index counts
    // positions in that list.
    for (const video_gpu_list_entry_t &e : video_state_get_ptr()->gpu_list)
        if (e.list && e.api == api)
        {
            gpus = e.list;
            break;
        }
    // Without a GPU there is nothing to step to.
    if (!gpus || !gpus->size)
        return 0;
    int32_t count = (int32_t)gpus->size;
    if (Right)
    {
        // The index wraps at both ends regardless of the wraparound setting: with 2 GPUs, right
        // goes 0, 1, 0, and left from 0 gives 1.
        if (*index < count - 1)
            ++*index;
        else if (*index == count - 1)
            *index = 0;
    }
    else
        *index = *index < 1 ? count - 1 : *index - 1;
    settings->modified = true;
    return 0;
}

// ---- Playlists -----------------------------------------------------------------------------

int compare_core_path(const void *a, const void *b)
{
    const core_info_t *x = (const core_info_t *)a;
    const core_info_t *y = (const core_info_t *)b;
    // Case is ignored, and a missing path sorts first as an empty string.
    return strcasecmp(x->path ? x->path : "", y->path ? y->path : "");
}

void set_default_core(playlist_t *pl, const core_info_t *core)
{
    // Without a core, or with one that has no path, both fields become "DETECT", so path and name
    // cannot disagree.
    const char *path = core && core->path && *core->path ? core->path : "DETECT";
    const char *name = core && core->path && *core->path
                           ? (core->display_name ? core->display_name : "")
                           : "DETECT";
    playlist_set_default_core_path(pl, path);
    playlist_set_default_core_name(pl, name);
}

template <bool Right>
int entry_playlist_default_core(unsigned, const char *, bool, size_t)
{
    playlist_t *pl = menu_playlist_get_cached();
    core_info_list_t *cores = nullptr;
    if (!pl || !core_info_get_list(&cores) || !cores)
        return -1;
    const char *current = playlist_get_default_core_path(pl);
    // A null, empty or "DETECT" path means that no core is chosen, which leaves name null.
    const char *name = current && *current && std::strcmp(current, "DETECT") != 0
                           ? path_basename(current)
                           : nullptr;
    if (name && !*name)
        name = nullptr;
    // Sorting by path gives the steps a fixed order. It happens in place, in the list
    // core_info_get_list handed out, so positions found before it no longer hold.
    if (cores->count >= 2)
        std::qsort(cores->list, cores->count, sizeof(core_info_t), compare_core_path);
    bool wrap = wraparound_setting();
    // -1 stands for "DETECT", the stop before the first core. With 3 cores, left from 0 gives -1,
    // and right from 2 gives -1 with wraparound and 2 without. From "DETECT", right gives 0, and
    // left gives 2 with wraparound and -1 without.
    long pick = -1;
    if (name)
    {
        size_t c = 0;
        for (size_t i = 0; i < cores->count; i++)
        {
            const char *id = cores->list[i].core_file_id.str;
            // The id only has to match the start of the file name, so an ending after it does not
            // matter. The last match wins, and with no match the walk starts from position 0.
            if (id && *id && std::strncmp(name, id, std::strlen(id)) == 0)
                c = i;
        }
        if (!Right)
            pick = c > 0 ? (long)c - 1 : -1;
        else if (c + 1 < cores->count)
            pick = (long)c + 1;
        else if (wrap || !cores->count)
            pick = -1;
        else
            pick = (long)cores->count - 1;
    }
    else if (Right)
        pick = 0;
    else
        pick = wrap && cores->count > 1 ? (long)cores->count - 1 : -1;
    // The range check also covers an empty core list, where a pick of 0 ends as "DETECT".
    set_default_core(pl, pick >= 0 && (size_t)pick < cores->count ? &cores->list[pick] : nullptr);
    playlist_write_file(pl);
    return 0;
}

template <bool Right>
int entry_playlist_label_display_mode(unsigned, const char *, bool, size_t)
{
    playlist_t *pl = menu_playlist_get_cached();
    if (!pl)
        return -1;
    int mode = playlist_get_label_display_mode(pl);
    bool wrap = wraparound_setting();
    // The modes run from 0 to 6. With wraparound, left from 0 gives 6 and right from 6 gives 0;
    // without it the mode stays at the end, though the playlist file is still written.
    if (!Right && (mode != 0 || wrap))
        playlist_set_label_display_mode(pl, mode == 0 ? 6 : mode - 1);
    else if (Right && (mode != 6 || wrap))
        playlist_set_label_display_mode(pl, mode >= 6 ? 0 : mode + 1);
    playlist_write_file(pl);
    return 0;
}

template <bool Right, int Side>
int entry_playlist_thumbnail_mode(unsigned, const char *, bool, size_t)
{
    playlist_t *pl = menu_playlist_get_cached();
    if (!pl)
        return -1;
    int mode = playlist_get_thumbnail_mode(pl, Side);
    bool wrap = wraparound_setting();
    // The modes run from 0 to 4: left from 0 gives 4 and right from 4 gives 0 with wraparound,
    // else the mode stays. Side decides which of the two thumbnails is meant.
    if (!Right)
        mode = mode > 0 ? mode - 1 : wrap ? 4 : mode;
    else
        mode = mode <= 3 ? mode + 1 : wrap ? 0 : mode;
    // Marked modified even when the mode stays.
    playlist_set_thumbnail_mode(pl, Side, mode);
    playlist_write_file(pl);
    return 0;
}

template <bool Right>
int entry_playlist_sort_mode(unsigned, const char *, bool, size_t)
{
    playlist_t *pl = menu_playlist_get_cached();
    if (!pl)
        return -1;
    int mode = playlist_get_sort_mode(pl);
    bool wrap = wraparound_setting();
    // The modes run from 0 to 2, so with wraparound left from 0 gives 2 and right from 2 gives 0.
    // Without it the setter is not called at the ends.
    if (!Right && (mode > 0 || wrap))
        playlist_set_sort_mode(pl, mode == 0 ? 2 : mode - 1);
    else if (Right && (mode < 2 || wrap))
        playlist_set_sort_mode(pl, mode >= 2 ? 0 : mode + 1);
    playlist_write_file(pl);
    return 0;
}

// ---- Manual content scan -------------------------------------------------------------------

size_t position_in(const string_list *list, const char *text)
{
    // Position 0 is also the answer for a null or unknown text, so a stored name that has vanished
    // from the list is treated as its first item.
    for (size_t i = 0; text && i < list->size; i++)
        if (list->elems[i].data && std::strcmp(list->elems[i].data, text) == 0)
            return i;
    return 0;
}

template <bool Right>
int entry_manual_scan_system_name(unsigned, const char *, bool, size_t)
{
    const settings_t *settings = host_settings();
    manual_content_scan_settings *scan = manual_content_scan_get_ptr();
    string_list *names =
        settings && scan
            ? manual_content_scan_get_system_name_list(settings->paths.content_database_path,
                                                       settings->bools.show_hidden_files)
            : nullptr;
    if (!names)
        return -1;
    // Goes back to type 0, the first item of the list. Every choice that cannot be used ends here.
    auto reset = [&]()
    {
        scan->system_name_type = 0;
        scan->system_name_database[0] = '\0';
    };
    const char *current = nullptr;
    // Types 0 and 1 are the two fixed items at the front of the list, known by their catalogue
    // texts. Type 2 is one of the names after them, kept as text. A type 2 without a name leaves
    // current null and leads to the reset.
    if (scan->system_name_type == 0)
        current = msg_text_get(4988);
    else if (scan->system_name_type == 1)
        current = msg_text_get(4989);
    else if (scan->system_name_type == 2 && scan->system_name_database[0])
        current = scan->system_name_database;
    bool wrap = wraparound_setting();
    // -1 leads to the reset. With 5 names, right from 4 gives -1 with wraparound, which selects
    // the first item, and stays at 4 without it. Left from 0 gives 4 with wraparound, else -1 and
    // so the first item again.
    long next = -1;
    if (current)
    {
        size_t p = position_in(names, current);
        if (!Right)
            next = p > 0 ? (long)p - 1 : wrap && names->size > 1 ? (long)names->size - 1 : -1;
        else if (p + 1 < names->size)
            next = (long)p + 1;
        else
            next = wrap || !names->size ? -1 : (long)names->size - 1;
    }
    if (next < 0 || (size_t)next >= names->size)
        reset();
    else if (next < 2)
    {
        // For the two fixed items the position is also the type number, so it is stored directly
        // and the name is cleared.
        scan->system_name_type = (int)next;
        scan->system_name_database[0] = '\0';
    }
    else
    {
        const char *item = names->elems[next].data;
        if (!item || !*item)
            reset();
        else
        {
            scan->system_name_type = 2;
            // The name is copied because the list it belongs to is freed below.
            strlcpy(scan->system_name_database, item, sizeof(scan->system_name_database));
        }
    }
    string_list_free(names);
    return 0;
}

template <bool Right>
int entry_manual_scan_core_name(unsigned, const char *, bool, size_t)
{
    manual_content_scan_settings *scan = manual_content_scan_get_ptr();
    string_list *names = scan ? manual_content_scan_get_core_name_list() : nullptr;
    if (!names)
        return -1;
    const char *current = nullptr;
    if (scan->core_type == 0)
        current = msg_text_get(4990);
    else if (scan->core_type == 1 && scan->core_name[0])
        current = scan->core_name;
    // Position 0 is the fixed item of type 0 and also the fallback, so an unknown current state or
    // an empty list ends there. With 4 names, right from 3 gives 0 with wraparound and 3 without.
    size_t next = 0;
    if (current)
    {
        size_t p = position_in(names, current);
        bool wrap = wraparound_setting();
        if (!Right)
            next = p > 0 ? p - 1 : wrap && names->size > 1 ? names->size - 1 : 0;
        else if (p + 1 < names->size)
            next = p + 1;
        else
            next = wrap || !names->size ? 0 : names->size - 1;
    }
    // The setter runs before the list is freed, since the name it is given belongs to the list.
    if (next > 0 && next < names->size && names->elems[next].data)
        manual_content_scan_set_core_name(1, names->elems[next].data);
    else
        manual_content_scan_set_core_name(0, nullptr);
    string_list_free(names);
    return 0;
}

// ---- Binders -------------------------------------------------------------------------------

struct family
{
    // The callbacks of one direction. make_family fills the members by position and they share one
    // type, so a new member needs its initialiser at the same place there. A swapped pair would
    // compile and bind the wrong callback.
    step_fn tab, scroll, gpu_index, resolution, default_filter, filter_pass, scale_pass, num_passes,
        cheat_count, playlist_default_core, label_display_mode, right_thumbnail_mode,
        left_thumbnail_mode, sort_mode, scan_system_name, scan_core_name, shader_parameter,
        shader_preset_parameter, input_desc, input_desc_kbd, core_option, mixer_volume, disk_index;
};

// Takes the address of each callback for one direction, so the binders need no direction test
// beyond choosing a table. Scrolling uses the two functions declared in the header, which other
// code can bind as well.
template <bool Right>
constexpr family make_family()
{
    return {&entry_tab<Right>,
            Right ? &entry_right_scroll : &entry_left_scroll,
            &entry_video_gpu_index<Right>,
            &entry_video_resolution<Right>,
            &entry_shader_default_filter<Right>,
            &entry_shader_filter_pass<Right>,
            &entry_shader_scale_pass<Right>,
            &entry_shader_num_passes<Right>,
            &entry_cheat_num_passes<Right>,
            &entry_playlist_default_core<Right>,
            &entry_playlist_label_display_mode<Right>,
            &entry_playlist_thumbnail_mode<Right, PLAYLIST_THUMBNAIL_RIGHT>,
            &entry_playlist_thumbnail_mode<Right, PLAYLIST_THUMBNAIL_LEFT>,
            &entry_playlist_sort_mode<Right>,
            &entry_manual_scan_system_name<Right>,
            &entry_manual_scan_core_name<Right>,
            &entry_shader_parameter<Right, ENTRY_TYPE_SHADER_PARAMETER_BEGIN>,
            &entry_shader_parameter<Right, ENTRY_TYPE_SHADER_PRESET_PARAMETER_BEGIN>,
            &entry_input_desc<Right>,
            &entry_input_desc_kbd<Right>,
            &entry_core_option<Right>,
            &entry_mixer_stream_volume<Right>,
            &entry_disk_index<Right>};
}

const family k_left = make_family<false>();
const family k_right = make_family<true>();

// Returns a reference to the field, so one binder body can write either side of the record.
step_fn &field(menu_entry_callbacks_t *cbs, bool right)
{
    return right ? cbs->cb_right : cbs->cb_left;
}

// True for a parent label that ends in "_tab" or equals catalogue text 3292. In such a parent,
// entries without a value change the tab.
bool tab_context(const char *menu_label)
{
    return ends_with(menu_label, "_tab") || is(menu_label, 3292);
}

// Tries the setting's group, then the label text, the parent label and last the message id; the
// first match wins. 0 means the entry is settled, while -1 leaves the slot as it was and lets the
// caller go on to the type rules.
int bind_by_label(menu_entry_callbacks_t *cbs, const char *label, const char *menu_label,
                  bool right)
{
    const family &f = right ? k_right : k_left;
    step_fn &slot = field(cbs, right);
    const setting_entry_t *setting = (const setting_entry_t *)cbs->setting;
    if (setting && setting->type == SETTING_TYPE_GROUP && setting->parent_group &&
        std::strcmp(setting->parent_group, msg_text_get(3316)) == 0)
    {
        slot = right ? f.scroll : f.tab;
        return 0;
    }
    // Matches labels such as "input_player3_joypad_index" with a number from 1 to 16. The number
    // must be followed by exactly that ending, so "input_player3x_joypad_index" fails. The answer
    // is 0 with the slot untouched, which keeps the default bind has stored and stops the type
    // rules from replacing it.
    if (label && std::strncmp(label, "input_player", 12) == 0 && std::strlen(label) >= 13 &&
        ends_with(label, "_joypad_index"))
    {
        char *end = nullptr;
        long user = std::strtol(label + 12, &end, 10);
        if (end && std::strcmp(end, "_joypad_index") == 0 && user >= 1 && user <= 16)
            return 0;
    }
    if (is(menu_label, 3313))
    {
        slot = f.tab;
        return 0;
    }
    // "vdb_entry" may stand anywhere in the label, while "content_info" has to start it.
    if (label && (std::strstr(label, "vdb_entry") || std::strncmp(label, "content_info", 12) == 0))
    {
        slot = f.scroll;
        return 0;
    }
    switch (cbs->label_msg_id)
    {
        case 3510:
        case 3513:
        case 2004:
        case 2353:
        case 3305:
            slot = f.tab;
            return 0;
        case 710:
        case 4049:
            // These actions have no value: a page or tab move in a tab, else the type decides.
            if (!tab_context(menu_label))
                return -1;
            slot = f.tab;
            return 0;
        case 4940:
            slot = f.gpu_index;
            return 0;
        case 2412:
        case 3264:
            // The same entry changes tabs directly below a tab or the parent with text 3316, and
            // scrolls by pages elsewhere.
            slot = tab_context(menu_label) || is(menu_label, 3316) ? f.tab : f.scroll;
            return 0;
        case 2786:
            slot = f.resolution;
            return 0;
        case 3267:
            slot = f.default_filter;
            return 0;
        case 3268:
            slot = f.filter_pass;
            return 0;
        case 3269:
            slot = f.scale_pass;
            return 0;
        case 3270:
            slot = f.num_passes;
            return 0;
        case 3273:
            slot = f.cheat_count;
            return 0;
        case 3920:
            slot = f.playlist_default_core;
            return 0;
        case 3928:
            slot = f.label_display_mode;
            return 0;
        case 3938:
            slot = f.right_thumbnail_mode;
            return 0;
        case 3941:
            slot = f.left_thumbnail_mode;
            return 0;
        case 3945:
            slot = f.sort_mode;
            return 0;
        case 4373:
        case 4374:
            slot = f.scroll;
            return 0;
        case 4958:
            slot = f.scan_system_name;
            return 0;
        case 4964:
            slot = f.scan_core_name;
            return 0;
        default:
            return -1;
    }
}

// Lists the types whose left and right move through the menu, by tab or by page depending on the
// parent label.
bool in_browse_rule(unsigned type, bool right)
{
    switch (type)
    {
        case 1:
        case 2:
        case 6:
        case 7:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
        case 23:
        case 24:
        case 25:
        case 26:
        case 28:
        case 30:
        case 31:
        case 32:
        case 33:
        case 38:
        case 40:
        case 41:
        case 102:
        case 105:
        case 156:
        case 166:
        case 168:
        case 185:
        case 0xFFFF:
            return true;
        // For type 3 only right moves through the menu; left finds no rule here and keeps the
        // default.
        case 3:
            return right;
        default:
            return false;
    }
}

// Picks by type with the first matching range. The callbacks turn the type into an index by
// subtracting ENTRY_TYPE_ constants, while the bounds here are plain numbers, so the two must be
// changed together. With no match the slot stays as it was and the answer is -1.
int bind_by_type(menu_entry_callbacks_t *cbs, unsigned type, const char *menu_label, bool right)
{
    const family &f = right ? k_right : k_left;
    step_fn &slot = field(cbs, right);
    // Cheats are the one range with a single callback for both directions, so it comes from
    // outside the tables.
    if (type >= 1780 && type <= 7779)
        slot = entry_cheat_toggle;
    else if (type >= 1552 && type <= 1572)
        slot = f.mixer_volume;
    else if (type >= 186 && type <= 697)
        slot = f.shader_parameter;
    else if (type >= 698 && type <= 1209)
        slot = f.shader_preset_parameter;
    else if (type >= 7825 && type <= 8209)
        slot = f.input_desc;
    else if (type >= 8210 && type <= 10402)
        slot = f.input_desc_kbd;
    else if (type >= 0x10000 && type <= 0x3FFFF)
        slot = f.core_option;
    else if (in_browse_rule(type, right))
        slot = tab_context(menu_label) ? f.tab : f.scroll;
    else if (type == 134 || type == 135)
        slot = f.scroll;
    else if (type == 8 || type == 148)
        slot = f.tab;
    else if (type == 164)
        slot = entry_core_lock;
    else if (type == 1402)
        slot = f.disk_index;
    else
        return -1;
    return 0;
}

// Stores the default before any rule runs, so a record has a callback even when the answer is -1.
// Label rules come before type rules: an entry that matches both gets the callback of its label.
int bind(menu_entry_callbacks_t *cbs, const char *label, unsigned type, const char *menu_label,
         bool right)
{
    if (!cbs)
        return -1;
    field(cbs, right) = right ? entry_right_default : entry_left_default;
    // The row shown for an empty list still changes tabs in these parents, so the user can move on
    // from an empty tab.
    if (type == ENTRY_TYPE_NO_ITEMS &&
        (ends_with(menu_label, "_tab") || is(menu_label, 3316) || is(menu_label, 3292)))
    {
        field(cbs, right) = (right ? k_right : k_left).tab;
        return 0;
    }
    if (bind_by_label(cbs, label, menu_label, right) == 0)
        return 0;
    return bind_by_type(cbs, type, menu_label, right);
}
} // namespace

// The step goes to the setting of the menu's selected entry; the position passed in is ignored.
int entry_left_default(unsigned type, const char *, bool, size_t)
{
    return setting_step(type, MENU_ACTION_LEFT);
}

int entry_right_default(unsigned type, const char *, bool, size_t)
{
    return setting_step(type, MENU_ACTION_RIGHT);
}

int entry_left_scroll(unsigned, const char *, bool, size_t)
{
    return scroll(false);
}

int entry_right_scroll(unsigned, const char *, bool, size_t)
{
    return scroll(true);
}

// Sets no default, unlike menu_entry_bind_left: without a match, or with a null record, it answers
// -1 and changes nothing.
int menu_entry_bind_left_by_label(menu_entry_callbacks_t *cbs, const char *label,
                                  const char *menu_label)
{
    return cbs ? bind_by_label(cbs, label, menu_label, false) : -1;
}

int menu_entry_bind_right_by_label(menu_entry_callbacks_t *cbs, const char *label,
                                   const char *menu_label)
{
    return cbs ? bind_by_label(cbs, label, menu_label, true) : -1;
}

// Applies the type ranges alone, without the label rules or a default.
int menu_entry_bind_left_by_type(menu_entry_callbacks_t *cbs, unsigned type, const char *menu_label)
{
    return cbs ? bind_by_type(cbs, type, menu_label, false) : -1;
}

int menu_entry_bind_right_by_type(menu_entry_callbacks_t *cbs, unsigned type,
                                  const char *menu_label)
{
    return cbs ? bind_by_type(cbs, type, menu_label, true) : -1;
}

// The left and right binders differ only in the flag given to bind, so a rule changed there holds
// for both directions.
int menu_entry_bind_left(menu_entry_callbacks_t *cbs, const char *label, unsigned type, size_t,
                         const char *menu_label)
{
    return bind(cbs, label, type, menu_label, false);
}

int menu_entry_bind_right(menu_entry_callbacks_t *cbs, const char *label, unsigned type, size_t,
                          const char *menu_label)
{
    return bind(cbs, label, type, menu_label, true);
}
