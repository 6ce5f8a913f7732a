// Value texts: the short text an entry shows in the value column (a setting's value, a file tag,
// "..." for a submenu, a counter, a state) and the path the entry's label column shows.
#include <cstdio>
#include <cstring>

#include <compat/strl.h>
#include <file/file_path.h>
#include <lists/string_list.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/paths.h"
#include "1_base/services/perf_counters.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/content_aids/disk_control.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/core_info/core_updater_list.h"
#include "2_catalogues/database/manual_content_scan.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/cheevos/cheevos.h"
#include "6_menu/callbacks/menu_cbs_families.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_shader.h"
#include "6_menu/settings/setting_entry.h"

namespace
{
// Writes the value column, the path column and the value's width for one menu entry. The binders
// choose a callback from the label, the message id, the setting and the type; each callback is a
// template instance that carries its value kind. Calling it leads to value_text, which gathers the
// arguments and the host and video state in a value_cell and offers the cell to groups of kinds
// until one accepts it. The general order is special cases first, then label ids, then types, with
// the setting's own string as the last resort.
enum value_kind
{
    V_SETTING,
    V_SETTING_NARROW,
    V_SETTING_BOOL,
    V_SETTING_STRING,
    V_SETTING_PATH,
    V_TRUE_FALSE,
    V_LINEAR_NEAREST,
    V_SUBMENU,
    V_SUBMENU_NARROW,
    V_NONE,
    V_EMPTY,
    V_EMPTY_NARROW,
    V_ALT_PATH,
    V_CORE_FILE,
    V_TAG,
    V_CORE_OPTION,
    V_SHADER_PARAMETER,
    V_SHADER_PRESET_PARAMETER,
    V_SHADER_NUM_PASSES,
    V_SHADER_PASS_PATH,
    V_SHADER_PASS_FILTER,
    V_SHADER_PASS_SCALE,
    V_MIXER_STREAM_NAME,
    V_MIXER_STREAM_VOLUME,
    V_INPUT_DESC,
    V_INPUT_DESC_KBD,
    V_CHEAT,
    V_CHEAT_COUNT,
    V_CHEAT_MATCH,
    V_PERF_FRONTEND,
    V_PERF_CORE,
    V_ACHIEVEMENT_STATE,
    V_REMAP_FILE,
    V_CONFIG_FILE,
    V_CORE_OPTIONS_FILE,
    V_RELAY_SERVER,
    V_SCREEN_RESOLUTION,
    V_DISK_INDEX,
    V_CORE_UPDATER_ENTRY,
    V_CORE_MANAGER_ENTRY,
    V_CORE_LOCK,
    V_BLUETOOTH_DEVICE,
    V_WIFI_NETWORK,
    V_PLAYLIST_DEFAULT_CORE,
    V_PLAYLIST_LABEL_DISPLAY_MODE,
    V_PLAYLIST_RIGHT_THUMBNAIL_MODE,
    V_PLAYLIST_LEFT_THUMBNAIL_MODE,
    V_PLAYLIST_SORT_MODE,
    V_MANUAL_SCAN_DIR,
    V_MANUAL_SCAN_SYSTEM_NAME,
    V_MANUAL_SCAN_CORE_NAME
};

void put(char *s, size_t len, const char *text)
{
    menu_cbs_put(s, len, text);
}

// A null list or a row at or past the list's size gives null, so setting_of and display_path need
// no range check of their own.
const file_list_item *item_at(file_list *list, unsigned i)
{
    return list && i < list->size ? &list->list[i] : nullptr;
}

// The setting hangs on the callbacks stored in the row's actiondata. Null comes back if the row,
// its callbacks or the setting is missing, and the kinds that use a setting test for that.
setting_entry_t *setting_of(file_list *list, unsigned i)
{
    const file_list_item *item = item_at(list, i);
    const menu_entry_callbacks_t *cbs =
        item ? (const menu_entry_callbacks_t *)item->actiondata : nullptr;
    return cbs ? (setting_entry_t *)cbs->setting : nullptr;
}

const char *text(uint32_t id)
{
    return msg_text_get(id);
}

// A missing setting or a setting without a boolean target reads as false, so its entry shows the
// "off" text of its pair.
bool setting_bool(const setting_entry_t *s)
{
    return s && s->value.boolean && *s->value.boolean;
}

// The alternate label, else the stored path, else the argument.
const char *display_path(file_list *list, unsigned i, const char *path)
{
    const file_list_item *item = item_at(list, i);
    // An empty string counts as missing at both steps, so a blank alternate label does not hide
    // the path.
    if (item && item->alt && *item->alt)
        return item->alt;
    if (item && item->path && *item->path)
        return item->path;
    return path;
}

// Null for an empty path, for a core list that cannot be had and for a core that is not in it;
// callers treat the three alike, as an unknown core.
core_info_t *known_core(const char *path)
{
    core_info_list_t *cores = nullptr;
    if (!path || !*path || !core_info_get_list(&cores) || !cores)
        return nullptr;
    return core_info_find(cores, path);
}

// The first entry of the core updater list with that remote file name.
const core_updater_list_entry_t *updater_entry(const char *remote_name)
{
    const core_updater_list_t *updates = menu_core_updater_list_get();
    size_t n = core_updater_list_size(updates);
    // The name is tested in the loop condition, so a null or empty name runs no step and gives
    // null.
    for (size_t k = 0; remote_name && *remote_name && k < n; k++)
    {
        const core_updater_list_entry_t *e = nullptr;
        if (core_updater_list_get_index(updates, k, &e) && e && e->remote_filename &&
            std::strcmp(e->remote_filename, remote_name) == 0)
            return e;
    }
    return nullptr;
}

// Shared by the two parameter families, which differ in their base alone. A parameter at 0.5 with
// the range 0 to 1 shows as "0.50 [0.00 1.00]".
void shader_parameter_text(unsigned type, unsigned base, char *s, size_t len)
{
    const video_shader_t *shader = menu_cbs_current_shader();
    // Unsigned on purpose of the check below: a type under the base wraps to a huge number and is
    // turned away with the ones past the end. The array bound is tested besides the count, so a
    // count above the array's size cannot read beyond it.
    unsigned n = type - base;
    // Only a parameter the shader has is shown.
    if (!shader || n >= shader->num_parameters || n >= GFX_MAX_PARAMETERS || !s || !len)
        return;
    const video_shader_parameter_t &p = shader->parameters[n];
    std::snprintf(s, len, "%.2f [%.2f %.2f]", p.current, p.minimum, p.maximum);
}

// The type packs port and button: offset / stride is the port and offset % stride the button. With
// an offset of stride + 2 this is button 2 of port index 1. The remap table then tells which core
// input the button drives, and the core's description of that input is shown.
void input_desc_text(unsigned type, char *s, size_t len)
{
    const settings_t *settings = host_settings();
    unsigned offset = type - ENTRY_TYPE_INPUT_DESC_BEGIN;
    unsigned user = offset / ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    unsigned button = offset % ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    const core_system_t *sys = core_system_get();
    // Checked before either table is indexed by the port. The value keeps what the caller set up,
    // which is an empty text.
    if (!settings || user >= CONFIG_MAX_USERS || !sys)
        return;
    unsigned remap = settings->uints.input_remap_ids[user][button];
    // Descriptions exist for ids 0 to 35; a higher id, 1024 among them, has none and ends as
    // "---".
    const char *desc = remap < 36 ? sys->input_desc_text[user][remap] : nullptr;
    // Ids above 15 come in pairs that get a sign to tell them apart: 16 and 18 show "+", 17 and 19
    // show "-".
    if (remap == 1024 || !desc || !*desc)
        put(s, len, "---");
    else if (remap > 15)
        std::snprintf(s, len, "%s %c", desc, (remap % 2) ? '-' : '+');
    else
        put(s, len, desc);
}

// Splits the type like input_desc_text, then searches the key table for the mapped key code to get
// its name.
void input_desc_kbd_text(unsigned type, char *s, size_t len)
{
    const settings_t *settings = host_settings();
    unsigned offset = type - ENTRY_TYPE_INPUT_DESC_KBD_BEGIN;
    unsigned user = offset / ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    unsigned button = offset % ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    if (!settings || user >= CONFIG_MAX_USERS)
        return;
    unsigned key = (unsigned)settings->uints.input_keymapper_ids[user][button];
    unsigned code = 0;
    const char *name = nullptr;
    // The rows run until menu_input_key_row reports the end. Code 0 is not accepted as a match, so
    // a button mapped to 0 falls through to "---".
    for (size_t row = 0; menu_input_key_row(row, &code, &name); row++)
        if (code == key && code != 0)
        {
            std::snprintf(s, len, "Keyboard %s", name);
            return;
        }
    put(s, len, "---");
}

// Shows the state and either the address or the code. With a handler other than 0 the address is
// printed as eight hex digits, so 0x1F00 appears as 00001F00; with handler 0 it is the code text,
// or the not-available text if there is none.
void cheat_text(unsigned type, char *s, size_t len)
{
    const cheat_manager_t *cm = cheat_manager_get();
    unsigned n = type - ENTRY_TYPE_CHEAT_BEGIN;
    // The unsigned index also catches a type below the family's first one, which wraps above the
    // size.
    if (!cm || !cm->cheats || n >= cm->size)
        return;
    const cheat_t &c = cm->cheats[n];
    const char *state = text(c.state ? 3363 : 3366);
    if (c.handler != 0)
        std::snprintf(s, len, "(%s) : %08X", state, c.address);
    else
        std::snprintf(s, len, "(%s) : %s", state,
                      c.code && *c.code ? c.code : text(MSG_ID_NOT_AVAILABLE));
}

// Shows the average per call, not the total: 9000 ticks in 3 calls give "3000 ticks, 3 runs."
void perf_text(unsigned n, vexa_perf_counter **counters, unsigned count, char *s, size_t len)
{
    // A counter that has not run is left blank, which also keeps the division below from dividing
    // by 0.
    if (!counters || n >= count || !counters[n] || counters[n]->call_cnt == 0)
        return;
    const vexa_perf_counter *c = counters[n];
    std::snprintf(s, len, "%llu ticks, %llu runs.", (unsigned long long)(c->total / c->call_cnt),
                  (unsigned long long)c->call_cnt);
    // A side effect beyond the buffers: showing a counter clears these two flags in the shared
    // animation state. It happens only when a value was written.
    anim_state_t *anim = anim_get_ptr();
    anim->animation_is_active = false;
    anim->ticker_is_active = false;
}

// The ids do not follow the mode numbers (mode 4 is 4405, mode 2 is 4406), so they cannot be
// computed from the mode. Mode 0 and unknown modes share the default text.
const char *playlist_thumbnail_text(int mode)
{
    switch (mode)
    {
        case 1:
            return text(3366);
        case 2:
            return text(4406);
        case 3:
            return text(4407);
        case 4:
            return text(4405);
        default:
            return text(3944);
    }
}

// One entry's value: what it is (its kind, the list and row, the entry's type and path) and where
// its text goes (the value s, the path column s2, the value's width w). A group of kinds writes it.
struct value_cell
{
    // Order matters from here to the setting: value_text fills the cell by position. Neighbours of
    // the same type, such as type and i, would swap without a compile error.
    int kind;
    // Read by V_TAG alone; the other kinds get an empty string here.
    const char *tag;
    file_list *list;
    // May be null, so it is tested before each write.
    unsigned *w;
    unsigned type, i;
    char *s;
    size_t len;
    const char *path;
    char *s2;
    size_t len2;
    core_host_state_t *chs;
    video_driver_state_t *vst;
    setting_entry_t *setting;

    // What nearly every kind starts with: an empty value, the path in the path column.
    void common(unsigned width)
    {
        // Clearing first lets a kind return without a value and still leave an empty text instead
        // of the previous entry's.
        if (s && len)
            *s = '\0';
        // Written even when the path is empty. Kinds that show another path overwrite the column
        // afterwards, so they must call this first.
        put(s2, len2, path);
        if (w)
            *w = width;
    }
    // Each group method returns true when the kind is its own, even if it had nothing to show, and
    // false to pass the cell on. A new kind needs a case in one of them.
    bool setting_value(void);
    bool plain_value(void);
    bool option_file_value(void);
    bool shader_value(void);
    bool mixer_input_value(void);
    bool cheat_perf_value(void);
    bool device_value(void);
    bool core_list_value(void);
    bool playlist_value(void);
    bool manual_scan_value(void);
};

// A setting's own value.
bool value_cell::setting_value(void)
{
    switch (kind)
    {
        case V_SETTING:
        case V_SETTING_NARROW:
            common(kind == V_SETTING ? 19 : 2);
            // The length is checked here because the setting writes into the buffer itself.
            // Without a setting the value stays empty.
            if (setting && len)
                setting_get_string(setting, s, len);
            return true;
        case V_SETTING_BOOL:
            common(19);
            put(s, len, text(setting_bool(setting) ? 3363 : 3366));
            return true;
        case V_SETTING_STRING:
            common(19);
            // A secret never shows its text, only the settings' own mask.
            if (setting && setting_is_secret(setting))
                setting_get_string(setting, s, len);
            else if (setting && setting->value.string)
                put(s, len, setting->value.string);
            return true;
        case V_SETTING_PATH:
            common(19);
            // Shows the file name without its folders; an unset path gives an empty value.
            if (setting && setting->value.string && *setting->value.string)
                put(s, len, path_basename(setting->value.string));
            return true;
        case V_TRUE_FALSE:
            common(19);
            // Same test as V_SETTING_BOOL with another pair of texts.
            put(s, len, text(setting_bool(setting) ? 3373 : 3374));
            return true;
        case V_LINEAR_NEAREST:
            common(19);
            put(s, len, text(setting_bool(setting) ? 2290 : 2291));
            return true;
        case V_RELAY_SERVER:
            common(19);
            // The server's description is shown, not the stored string; a server without a
            // description leaves the value empty.
            if (setting && setting->value.string && *setting->value.string)
                if (const char *where = setting_relay_location_description(setting->value.string))
                    put(s, len, where);
            return true;
        default:
            return false;
    }
}

// The values every kind of list shows: a submenu's mark, none, the path, a tag.
bool value_cell::plain_value(void)
{
    switch (kind)
    {
        case V_SUBMENU:
        case V_SUBMENU_NARROW:
            // Does not use common(): an empty path leaves the path column as it was, where
            // common() would overwrite it.
            if (s && len)
                *s = '\0';
            if (path && *path)
                put(s2, len2, path);
            if (w)
                *w = kind == V_SUBMENU ? 19 : 10;
            // The mark comes from the catalogue, so it can differ by language while the width
            // stays fixed at 19 or 10.
            put(s, len, text(3282));
            return true;
        case V_NONE:
            common(0);
            return true;
        case V_EMPTY:
            common(19);
            return true;
        case V_EMPTY_NARROW:
            common(8);
            return true;
        case V_ALT_PATH:
            common(8);
            // Replaces the path common() has just written, so a row with an alternate label shows
            // that label.
            put(s2, len2, display_path(list, i, path));
            return true;
        case V_CORE_FILE:
            common(6);
            put(s, len, "(CORE)");
            put(s2, len2, display_path(list, i, path));
            return true;
        case V_TAG:
            // The width is the tag's own length, for example 6 for "(DIR)" plus one more letter as
            // in "(FILE)". The tag must not be null.
            common((unsigned)std::strlen(tag));
            put(s, len, tag);
            return true;
        default:
            return false;
    }
}

// A core option, and the files of the configuration, remaps and core options in use.
bool value_cell::option_file_value(void)
{
    switch (kind)
    {
        case V_CORE_OPTION:
        {
            common(19);
            const core_option_manager_t *opts = chs->core_options;
            // The option number is the distance from the family's first type. The test against the
            // count covers options that have gone since the list was built, and the value is then
            // empty.
            size_t n = type - ENTRY_TYPE_CORE_OPTION_BEGIN;
            if (opts && n < opts->count)
                put(s, len, core_options_get_value_label_text((core_option_manager_t *)opts, n));
            return true;
        }
        case V_REMAP_FILE:
        {
            common(19);
            // No remap file in use means an empty value, unlike the two kinds below, which show a
            // text in that case.
            const char *remap = config_frontend_get()->remap_file;
            if (remap && *remap)
                put(s, len, path_basename(remap));
            return true;
        }
        case V_CONFIG_FILE:
        {
            common(19);
            const char *config = path_get(PATH_CONFIG);
            put(s, len, config && *config ? path_basename(config) : text(2299));
            return true;
        }
        case V_CORE_OPTIONS_FILE:
        {
            common(19);
            const char *file = path_get(PATH_CORE_OPTIONS);
            const core_option_manager_t *opts = chs->core_options;
            // The path set for the session comes first; the option manager's own file is used if
            // that path is empty.
            if ((!file || !*file) && opts)
                file = opts->config_path;
            // The name is tested again after the folders are cut off, because a path that ends in
            // a slash can leave nothing to show.
            const char *name = file && *file ? path_basename(file) : nullptr;
            put(s, len, name && *name ? name : text(MSG_ID_NOT_AVAILABLE));
            return true;
        }
        default:
            return false;
    }
}

// The shader's passes and parameters.
bool value_cell::shader_value(void)
{
    switch (kind)
    {
        case V_SHADER_PARAMETER:
            common(19);
            shader_parameter_text(type, ENTRY_TYPE_SHADER_PARAMETER_BEGIN, s, len);
            return true;
        case V_SHADER_PRESET_PARAMETER:
            common(19);
            shader_parameter_text(type, ENTRY_TYPE_SHADER_PRESET_PARAMETER_BEGIN, s, len);
            return true;
        case V_SHADER_NUM_PASSES:
        {
            common(19);
            // The pass kinds read the menu's shader, while the parameter kinds go through
            // menu_cbs_current_shader; the two need not be the same object. Without a shader the
            // count shows as 0.
            const video_shader_t *shader = menu_shader_get();
            if (s && len)
                std::snprintf(s, len, "%u", shader ? shader->passes : 0u);
            return true;
        }
        case V_SHADER_PASS_PATH:
        {
            common(19);
            const video_shader_t *shader = menu_shader_get();
            // A type below the family's first one wraps to a huge number, fails the bound and
            // shows the not-available text.
            unsigned n = type - ENTRY_TYPE_SHADER_PASS_BEGIN;
            const char *src = shader && n < GFX_MAX_SHADERS ? shader->pass[n].path : nullptr;
            put(s, len, src && *src ? src : text(MSG_ID_NOT_AVAILABLE));
            return true;
        }
        case V_SHADER_PASS_FILTER:
        {
            common(19);
            const video_shader_t *shader = menu_shader_get();
            unsigned n = type - ENTRY_TYPE_SHADER_PASS_FILTER_BEGIN;
            if (!shader || n >= GFX_MAX_SHADERS)
                return true;
            unsigned f = (unsigned)shader->pass[n].filter;
            // Filters 0, 1 and 2 map to the texts 2289, 2290 and 2291, so these three must stay
            // next to each other in the catalogue. Another value shows nothing.
            if (f <= 2)
                put(s, len, text(2289 + f));
            return true;
        }
        case V_SHADER_PASS_SCALE:
        {
            common(19);
            const video_shader_t *shader = menu_shader_get();
            unsigned n = type - ENTRY_TYPE_SHADER_PASS_SCALE_BEGIN;
            if (!shader || n >= GFX_MAX_SHADERS)
                return true;
            // A scale of 3 shows as "3x". Scale 0 shows text 2289, the same one that filter 0
            // uses.
            unsigned scale = (unsigned)shader->pass[n].fbo.scale_x;
            if (scale)
                std::snprintf(s, len, "%ux", scale);
            else
                put(s, len, text(2289));
            return true;
        }
        default:
            return false;
    }
}

// The mixer's streams and the input descriptions.
bool value_cell::mixer_input_value(void)
{
    switch (kind)
    {
        case V_MIXER_STREAM_NAME:
        {
            common(19);
            audio_mixer_slot_info_t slot{};
            // The slot is the distance from the family's first type. A slot that cannot be read
            // and a slot without a name look the same to the user.
            if (audio_mixer_slot_info(type - ENTRY_TYPE_MIXER_STREAM_BEGIN, &slot) && slot.name[0])
                put(s, len, slot.name);
            else
                put(s, len, text(MSG_ID_NOT_AVAILABLE));
            return true;
        }
        case V_MIXER_STREAM_VOLUME:
        {
            common(19);
            audio_mixer_slot_info_t slot{};
            // The volume has its own type family over the same slots. A slot that cannot be read
            // leaves the value empty, as there is no number to show.
            if (audio_mixer_slot_info(type - ENTRY_TYPE_MIXER_STREAM_VOLUME_BEGIN, &slot) && s &&
                len)
                std::snprintf(s, len, "%.2f dB", slot.volume);
            return true;
        }
        case V_INPUT_DESC:
            common(19);
            input_desc_text(type, s, len);
            return true;
        case V_INPUT_DESC_KBD:
            common(19);
            input_desc_kbd_text(type, s, len);
            return true;
        default:
            return false;
    }
}

// The cheats, the performance counters and the achievements.
bool value_cell::cheat_perf_value(void)
{
    switch (kind)
    {
        case V_CHEAT:
            common(19);
            cheat_text(type, s, len);
            return true;
        case V_CHEAT_COUNT:
            common(19);
            // Shows how many cheats there are, 0 included.
            if (s && len)
                std::snprintf(s, len, "%u", cheat_manager_get_size());
            return true;
        case V_CHEAT_MATCH:
        {
            common(19);
            const cheat_manager_t *cm = cheat_manager_get();
            // Start at 0, so without a cheat manager the text reads "Prev: 0 Curr: 0". Address and
            // mask are filled by the same call but not shown.
            unsigned address = 0, mask = 0, prev = 0, curr = 0;
            if (cm)
                cheat_manager_match_action(0, cm->match_idx, &address, &mask, &prev, &curr);
            if (s && len)
                std::snprintf(s, len, "Prev: %u Curr: %u", prev, curr);
            return true;
        }
        case V_PERF_FRONTEND:
            common(19);
            // The frontend's and the core's counters are separate arrays with separate counts;
            // perf_text checks the index against the count given here, so the two must belong
            // together.
            perf_text(type - ENTRY_TYPE_FRONTEND_COUNTER_BEGIN, perf_counters_frontend_get(),
                      perf_counters_frontend_count(), s, len);
            return true;
        case V_PERF_CORE:
            common(19);
            perf_text(type - ENTRY_TYPE_CORE_COUNTER_BEGIN, perf_counters_core_get(),
                      perf_counters_core_count(), s, len);
            return true;
        case V_ACHIEVEMENT_STATE:
            common(19);
            // The text is written by the achievement code, which is why the buffer is checked
            // here.
            if (s && len)
                cheevos_menu_get_state(type - ENTRY_TYPE_ACHIEVEMENT_INFO_BEGIN, s, len);
            return true;
        default:
            return false;
    }
}

// The screen, the disk tray and the Bluetooth and Wi-Fi lists.
bool value_cell::device_value(void)
{
    switch (kind)
    {
        case V_SCREEN_RESOLUTION:
        {
            common(19);
            const video_poke_interface_t *poke = vst->poke;
            unsigned width = 0, height = 0;
            // The size can be asked for only with a running driver that offers the call; each
            // pointer in the chain is tested before it is used.
            if (vst->video_data && poke && poke->get_video_output_size)
            {
                poke->get_video_output_size(vst->video_data, &width, &height);
                if (s && len)
                    std::snprintf(s, len, "%ux%u", width, height);
            }
            else
                put(s, len, text(MSG_ID_NOT_AVAILABLE));
            return true;
        }
        case V_DISK_INDEX:
        {
            const disk_control_interface_t *dc = disk_control_get();
            // Returns before common(), so without a usable disk control the value, the path column
            // and the width stay as the caller left them. The kind still counts as handled.
            if (!dc || !disk_control_enabled(dc))
                return true;
            common(19);
            unsigned index = disk_control_get_image_index(dc);
            // Images count from 0 and show from 1: index 0 gives "1". An index at or past the
            // number of images shows text 3278 instead of a number.
            if (index < disk_control_get_num_images(dc))
                std::snprintf(s, len, "%u", index + 1);
            else
                put(s, len, text(3278));
            return true;
        }
        case V_BLUETOOTH_DEVICE:
        case V_WIFI_NETWORK:
            // The null Bluetooth and Wi-Fi drivers know no device and no network.
            common(19);
            return true;
        default:
            return false;
    }
}

// The core updater's and manager's entries and a core's lock.
bool value_cell::core_list_value(void)
{
    switch (kind)
    {
        case V_CORE_UPDATER_ENTRY:
        {
            // Width 0 is for a core without a mark; the marks below set their own width.
            common(0);
            put(s2, len2, display_path(list, i, path));
            // An installed core is marked, a locked one too.
            const core_updater_list_entry_t *e = updater_entry(path);
            // The entry's path is the remote file name, which the core list does not know. The
            // updater entry translates it to the local core path, and that is looked up.
            const core_info_t *core = e ? known_core(e->local_core_path) : nullptr;
            if (core)
            {
                put(s, len, core->is_locked ? "[#!]" : "[#]");
                // Matches the length of the mark: four characters for "[#!]", three for "[#]".
                // Change both together.
                if (w)
                    *w = core->is_locked ? 4 : 3;
            }
            return true;
        }
        case V_CORE_MANAGER_ENTRY:
        {
            common(0);
            put(s2, len2, display_path(list, i, path));
            // Here the path is looked up directly, without the updater list in between.
            const core_info_t *core = known_core(path);
            if (core && core->is_locked)
            {
                put(s, len, "[!]");
                if (w)
                    *w = 3;
            }
            return true;
        }
        case V_CORE_LOCK:
        {
            common(19);
            put(s2, len2, display_path(list, i, path));
            // The core information list puts the core library path into the entry's path.
            const core_info_t *core = known_core(path);
            const char *state = text(core && core->is_locked ? 3363 : 3366);
            put(s, len, state);
            // Replaces the 19 set by common() with the length in bytes of the state text, which
            // depends on the language. An unknown core shows as not locked.
            if (w)
                *w = (unsigned)std::strlen(state);
            return true;
        }
        default:
            return false;
    }
}

// The playlist being managed.
bool value_cell::playlist_value(void)
{
    switch (kind)
    {
        case V_PLAYLIST_DEFAULT_CORE:
        {
            common(19);
            const playlist_t *pl = menu_playlist_get_cached();
            const char *name = pl ? playlist_get_default_core_name(pl) : nullptr;
            // Without a cached playlist the value stays empty. "DETECT" is a placeholder in the
            // playlist for no fixed core, so it is shown as not available, like a missing name.
            if (pl)
                put(s, len,
                    !name || !*name || std::strcmp(name, "DETECT") == 0 ? text(MSG_ID_NOT_AVAILABLE)
                                                                        : name);
            return true;
        }
        case V_PLAYLIST_LABEL_DISPLAY_MODE:
        {
            const playlist_t *pl = menu_playlist_get_cached();
            // Tested before common(), so without a playlist nothing is touched, neither the path
            // column nor the width.
            if (!pl)
                return true;
            common(19);
            int mode = playlist_get_label_display_mode(pl);
            // Modes 1 to 6 use the texts 3932 to 3937, and 3931 covers 0 and values out of range.
            // The seven texts must stay in sequence.
            put(s, len, text(mode >= 1 && mode <= 6 ? 3931 + (uint32_t)mode : 3931));
            return true;
        }
        case V_PLAYLIST_RIGHT_THUMBNAIL_MODE:
        case V_PLAYLIST_LEFT_THUMBNAIL_MODE:
        {
            common(19);
            const playlist_t *pl = menu_playlist_get_cached();
            // Both sides use the same mode texts; the kind picks which of the playlist's two
            // fields is read.
            if (pl)
                put(s, len,
                    playlist_thumbnail_text(kind == V_PLAYLIST_RIGHT_THUMBNAIL_MODE
                                                ? pl->right_thumbnail_mode
                                                : pl->left_thumbnail_mode));
            return true;
        }
        case V_PLAYLIST_SORT_MODE:
        {
            const playlist_t *pl = menu_playlist_get_cached();
            if (!pl)
                return true;
            common(19);
            int mode = playlist_get_sort_mode(pl);
            // Modes 1 and 2 have a text each; 0 and unknown values get 3948.
            put(s, len, text(mode == 1 ? 3949 : mode == 2 ? 3950 : 3948));
            return true;
        }
        default:
            return false;
    }
}

// The manual content scan.
bool value_cell::manual_scan_value(void)
{
    switch (kind)
    {
        case V_MANUAL_SCAN_DIR:
        {
            common(19);
            const manual_content_scan_settings *scan = manual_content_scan_get_ptr();
            // An empty folder leaves the value blank instead of showing a text for it.
            if (scan && *scan->content_dir)
                put(s, len, scan->content_dir);
            return true;
        }
        case V_MANUAL_SCAN_SYSTEM_NAME:
        {
            common(19);
            const manual_content_scan_settings *scan = manual_content_scan_get_ptr();
            if (!scan)
                return true;
            // Types 0 and 1 are fixed choices with a catalogue text; type 2 shows the name taken
            // from the database. A type 2 without a name, or an unknown type, leaves the value
            // empty.
            if (scan->system_name_type == 0)
                put(s, len, text(4988));
            else if (scan->system_name_type == 1)
                put(s, len, text(4989));
            else if (scan->system_name_type == 2 && *scan->system_name_database)
                put(s, len, scan->system_name_database);
            return true;
        }
        case V_MANUAL_SCAN_CORE_NAME:
        {
            common(19);
            const manual_content_scan_settings *scan = manual_content_scan_get_ptr();
            if (!scan)
                return true;
            // Type 0 is a fixed choice with a catalogue text, type 1 shows the chosen core's name
            // if there is one.
            if (scan->core_type == 0)
                put(s, len, text(4990));
            else if (scan->core_type == 1 && *scan->core_name)
                put(s, len, scan->core_name);
            return true;
        }
        default:
            return false;
    }
}

// Builds the cell and runs the groups in order. A kind that no group knows writes nothing at all,
// not even an empty value.
void value_text(int kind, const char *tag, file_list *list, unsigned *w, unsigned type, unsigned i,
                char *s, size_t len, const char *path, char *s2, size_t len2)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    video_driver_state_t *vst = video_state_get_ptr();
    // Filled by position, so this list has to follow the order of the members in value_cell.
    value_cell cell{kind, tag,  list, w,    type, i,   s,
                    len,  path, s2,   len2, chs,  vst, setting_of(list, i)};
    using value_group = bool (value_cell::*)(void);
    static const value_group groups[] = {
        &value_cell::setting_value,     &value_cell::plain_value,
        &value_cell::option_file_value, &value_cell::shader_value,
        &value_cell::mixer_input_value, &value_cell::cheat_perf_value,
        &value_cell::device_value,      &value_cell::core_list_value,
        &value_cell::playlist_value,    &value_cell::manual_scan_value};
    // Stops at the first group that accepts the kind, so a kind listed in two groups would be
    // answered by the earlier one.
    for (value_group group : groups)
        if ((cell.*group)())
            return;
}

// The callback signature has no room for a kind, so it is compiled into the function. The unnamed
// argument is not used.
template <int Kind>
void entry_value(file_list *list, unsigned *w, unsigned type, unsigned i, const char *, char *s,
                 size_t len, const char *path, char *s2, size_t len2)
{
    value_text(Kind, "", list, w, type, i, s, len, path, s2, len2);
}

// The file tags, each its own callback.
template <const char *const *Tag>
void entry_value_tag(file_list *list, unsigned *w, unsigned type, unsigned i, const char *, char *s,
                     size_t len, const char *path, char *s2, size_t len2)
{
    value_text(V_TAG, *Tag, list, w, type, i, s, len, path, s2, len2);
}

// A string literal cannot be a template argument, but the address of a named constant can. The
// macro therefore makes the constant first and then an alias for the callback built on its
// address.
#define TAG(name, text_)                                                                           \
    const char *const k_tag_##name = text_;                                                        \
    constexpr auto entry_value_tag_##name = &entry_value_tag<&k_tag_##name>;
TAG(file, "(FILE)")
TAG(dir, "(DIR)")
TAG(comp, "(COMP)")
TAG(image, "(IMAGE)")
TAG(movie, "(MOVIE)")
TAG(music, "(MUSIC)")
TAG(shader, "(SHADER)")
TAG(preset, "(PRESET)")
TAG(cfile, "(CFILE)")
TAG(overlay, "(OVERLAY)")
TAG(config, "(CONFIG)")
TAG(font, "(FONT)")
TAG(filter, "(FILTER)")
TAG(vdb, "(VDB)")
TAG(cursor, "(CURSOR)")
TAG(cheat, "(CHEAT)")
#undef TAG

typedef void (*value_fn)(file_list *, unsigned *, unsigned, unsigned, const char *, char *, size_t,
                         const char *, char *, size_t);

// Both ends are included: a type equal to last still belongs to the range.
struct type_range
{
    unsigned first;
    unsigned last;
    value_fn fn;
};

// The ranges do not overlap, so their order has no effect on the result. A new range must keep
// clear of these and of the single types in value_by_type, since ranges are tried first.
const type_range k_ranges[] = {
    {1405, 1425, &entry_value<V_MIXER_STREAM_NAME>},
    {1552, 1572, &entry_value<V_MIXER_STREAM_VOLUME>},
    {7825, 8209, &entry_value<V_INPUT_DESC>},
    {1780, 7779, &entry_value<V_CHEAT>},
    {1716, 1779, &entry_value<V_PERF_FRONTEND>},
    {1652, 1715, &entry_value<V_PERF_CORE>},
    {8210, 10402, &entry_value<V_INPUT_DESC_KBD>},
};

// Does not return null: a type without a range or a case shows its setting's own string, and that
// is empty for an entry without a setting.
value_fn value_by_type(unsigned type)
{
    for (const type_range &r : k_ranges)
        if (type >= r.first && type <= r.last)
            return r.fn;
    switch (type)
    {
        case 1:
            return entry_value_tag_file;
        case 2:
            return entry_value_tag_dir;
        case 3:
        case 17:
            return &entry_value<V_NONE>;
        case 6:
        case 99:
            return &entry_value<V_CORE_FILE>;
        case 7:
        case 116:
        case 148:
        case 157:
        case 160:
        case 162:
        case 169:
        case 1650:
        case 1651:
            return &entry_value<V_SUBMENU>;
        case 9:
            return entry_value_tag_preset;
        case 10:
            return entry_value_tag_shader;
        case 11:
        case 12:
            return entry_value_tag_filter;
        case 13:
            return entry_value_tag_cheat;
        case 14:
            return entry_value_tag_overlay;
        case 15:
        case 105:
            return entry_value_tag_font;
        case 16:
            return entry_value_tag_config;
        case 19:
            return entry_value_tag_comp;
        case 20:
            return entry_value_tag_cfile;
        case 21:
        case 22:
            return entry_value_tag_image;
        case 25:
        case 26:
            return &entry_value<V_ALT_PATH>;
        case 30:
            return entry_value_tag_vdb;
        case 31:
            return &entry_value<V_SUBMENU_NARROW>;
        case 32:
        case 0xFFFF:
            return &entry_value<V_EMPTY_NARROW>;
        case 33:
            return entry_value_tag_cursor;
        case 40:
            return entry_value_tag_movie;
        case 41:
            return entry_value_tag_music;
        case 119:
        case 138:
        case 139:
        case 140:
        case 146:
            return &entry_value<V_EMPTY>;
        case 164:
            return &entry_value<V_CORE_LOCK>;
        case 1402:
            return &entry_value<V_DISK_INDEX>;
        case 10432:
            return &entry_value<V_CHEAT_MATCH>;
        default:
            return &entry_value<V_SETTING>;
    }
}

// Null means the id has no value text of its own and lets the caller go on to the type. A default
// callback here would keep the type rules from being reached.
value_fn value_by_label_id(uint32_t id)
{
    switch (id)
    {
        case 702:
            return &entry_value<V_CORE_UPDATER_ENTRY>;
        case 708:
            return &entry_value<V_CORE_MANAGER_ENTRY>;
        case 2002:
            return &entry_value<V_BLUETOOTH_DEVICE>;
        case 2003:
            return &entry_value<V_WIFI_NETWORK>;
        case 2255:
        case 2427:
        case 2433:
        case 2508:
        case 2511:
        case 2573:
        case 3313:
        case 3455:
        case 3488:
        case 3549:
        case 3552:
        case 3555:
        case 3567:
        // 3570 and 3573 give a submenu mark here, but menu_entry_bind_value_text catches them
        // earlier and binds the narrow setting value. This answer is seen by callers of the label
        // binder itself.
        case 3570:
        case 3573:
        case 3591:
        case 3657:
        case 3660:
        case 3681:
        case 3684:
        case 3693:
        case 3694:
        case 4031:
        case 4037:
        case 4040:
        case 4049:
        case 4068:
        case 4074:
            return &entry_value<V_SUBMENU>;
        case 2588:
            return &entry_value<V_CORE_OPTIONS_FILE>;
        case 2786:
            return &entry_value<V_SCREEN_RESOLUTION>;
        // These twelve ids are named although the value is the common default: a hit here keeps
        // the entry's type from choosing something else, such as a tag.
        case 3040:
        case 3043:
        case 3046:
        case 3049:
        case 3052:
        case 3055:
        case 3058:
        case 3061:
        case 3064:
        case 3067:
        case 3070:
        case 3073:
            return &entry_value<V_SETTING>;
        case 3267:
            return &entry_value<V_LINEAR_NEAREST>;
        case 3268:
            return &entry_value<V_SHADER_PASS_FILTER>;
        case 3269:
            return &entry_value<V_SHADER_PASS_SCALE>;
        case 3270:
            return &entry_value<V_SHADER_NUM_PASSES>;
        case 3273:
            return &entry_value<V_CHEAT_COUNT>;
        case 3696:
            return &entry_value<V_SHADER_PASS_PATH>;
        case 3707:
            return &entry_value<V_REMAP_FILE>;
        case 3920:
            return &entry_value<V_PLAYLIST_DEFAULT_CORE>;
        case 3928:
            return &entry_value<V_PLAYLIST_LABEL_DISPLAY_MODE>;
        case 3938:
            return &entry_value<V_PLAYLIST_RIGHT_THUMBNAIL_MODE>;
        case 3941:
            return &entry_value<V_PLAYLIST_LEFT_THUMBNAIL_MODE>;
        case 3945:
            return &entry_value<V_PLAYLIST_SORT_MODE>;
        case 3965:
            return &entry_value<V_TRUE_FALSE>;
        case 4002:
            return &entry_value<V_CONFIG_FILE>;
        case 4955:
            return &entry_value<V_MANUAL_SCAN_DIR>;
        case 4958:
            return &entry_value<V_MANUAL_SCAN_SYSTEM_NAME>;
        case 4964:
            return &entry_value<V_MANUAL_SCAN_CORE_NAME>;
        default:
            return nullptr;
    }
}

bool ends_with(const char *s, const char *suffix)
{
    size_t n = std::strlen(s);
    size_t m = std::strlen(suffix);
    // The length test comes first, so the pointer cannot fall before the start of a short string.
    // Neither argument may be null.
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}
} // namespace

// Returns -1 and leaves the callback as it was when the id has no value text, so it can be tried
// before the type.
int menu_entry_bind_value_text_by_label(menu_entry_callbacks_t *cbs)
{
    if (!cbs)
        return -1;
    value_fn fn = value_by_label_id(cbs->label_msg_id);
    if (!fn)
        return -1;
    cbs->cb_value_text = fn;
    return 0;
}

// Succeeds for non-null callbacks, because value_by_type has an answer for each type. That makes
// it fit to be the last step.
int menu_entry_bind_value_text_by_type(menu_entry_callbacks_t *cbs, unsigned type)
{
    if (!cbs)
        return -1;
    cbs->cb_value_text = value_by_type(type);
    return 0;
}

// The first rule that matches wins: label pattern, special ids, the setting's type, the option and
// shader families, the label ids, and at last the type. Moving a step changes what entries show
// that match more than one rule.
int menu_entry_bind_value_text(menu_entry_callbacks_t *cbs, const char *label, unsigned type)
{
    if (!cbs)
        return -1;
    // Matches labels such as "input_player1_joypad_index", whatever stands between the two parts,
    // so one rule covers the different player numbers.
    if (label && std::strncmp(label, "input_player", 12) == 0 && ends_with(label, "joypad_index"))
    {
        cbs->cb_value_text = &entry_value<V_SETTING>;
        return 0;
    }
    // Ids that must win over the setting rules below. Left to those, a string setting such as the
    // relay server would be shown as its raw text.
    switch (cbs->label_msg_id)
    {
        case 685:
            cbs->cb_value_text = &entry_value<V_ACHIEVEMENT_STATE>;
            return 0;
        case 3555:
        case 3567:
            cbs->cb_value_text = &entry_value<V_SUBMENU>;
            return 0;
        case 3570:
        case 3573:
            cbs->cb_value_text = &entry_value<V_SETTING_NARROW>;
            return 0;
        case 4545:
            cbs->cb_value_text = &entry_value<V_RELAY_SERVER>;
            return 0;
        default:
            break;
    }
    const setting_entry_t *setting = (const setting_entry_t *)cbs->setting;
    // A setting with its own string function is passed over here; if no later rule claims it, it
    // ends at V_SETTING, which asks the setting for its text. Types not named in the switch go on
    // to the later rules as well.
    if (setting && !setting->get_string_representation)
    {
        switch (setting->type)
        {
            case SETTING_TYPE_BOOL:
                cbs->cb_value_text = &entry_value<V_SETTING_BOOL>;
                return 0;
            case SETTING_TYPE_PATH:
                cbs->cb_value_text = &entry_value<V_SETTING_PATH>;
                return 0;
            case SETTING_TYPE_STRING:
                cbs->cb_value_text = &entry_value<V_SETTING_STRING>;
                return 0;
            default:
                break;
        }
    }
    // These families are tested by their first type and width, and before the label ids, so an
    // entry of a family keeps its value whatever its message id is.
    if (menu_entry_type_in_family(type, ENTRY_TYPE_CORE_OPTION_BEGIN, ENTRY_TYPE_CORE_OPTION_WIDTH))
    {
        cbs->cb_value_text = &entry_value<V_CORE_OPTION>;
        return 0;
    }
    if (menu_entry_type_in_family(type, ENTRY_TYPE_SHADER_PARAMETER_BEGIN,
                                  ENTRY_TYPE_SHADER_PARAMETER_WIDTH))
    {
        cbs->cb_value_text = &entry_value<V_SHADER_PARAMETER>;
        return 0;
    }
    if (menu_entry_type_in_family(type, ENTRY_TYPE_SHADER_PRESET_PARAMETER_BEGIN,
                                  ENTRY_TYPE_SHADER_PRESET_PARAMETER_WIDTH))
    {
        cbs->cb_value_text = &entry_value<V_SHADER_PRESET_PARAMETER>;
        return 0;
    }
    // The type is asked only when the label id gave no answer.
    if (menu_entry_bind_value_text_by_label(cbs) == 0)
        return 0;
    return menu_entry_bind_value_text_by_type(cbs, type);
}
