// The drop-downs: every value of a setting, core option, shader property or playlist property,
// with the value in force checked and selected.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <lists/string_list.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/manual_content_scan.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_display_server.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_shader.h"
#include "6_menu/settings/setting_entry.h"

namespace
{
// Every drop-down entry carries this neutral label id.
const unsigned k_dropdown_id = MSG_ID_KEY_NO_ITEMS;

struct dropdown
{
    file_list *list;
    int count = 0;
    bool checked = false;

    void add(const char *path, const char *label, unsigned type, size_t value, bool current,
             size_t entry_idx = 0)
    {
        if (!menu_entries_append(list, path, label, k_dropdown_id, type, value, entry_idx))
            return;
        if (current && !checked)
        {
            // The first match is the one in force.
            checked = true;
            auto *cbs = (menu_entry_callbacks_t *)list->list[list->size - 1].actiondata;
            if (cbs)
                cbs->check_mark = true;
            menu_selection_set(list->size - 1);
        }
        count++;
    }
};

int core_option_dropdown(dropdown &d, const char *path, bool special, const settings_t *settings)
{
    core_option_manager_t *opts = core_host_state_get_ptr()->core_options;
    if (!opts)
        return 0;
    const char *last = std::strrchr(path, '_');
    long v = last ? std::strtol(last + 1, nullptr, 10) : -1;
    long g = settings->bools.game_specific_options ? 1 : 0;
    size_t visible = 0;
    const char *enabled = msg_text_get(MSG_ID_KEY_ENABLED);
    const char *disabled = msg_text_get(MSG_ID_KEY_DISABLED);
    for (size_t i = 0; i < opts->count; i++)
    {
        core_option_t &o = opts->options[i];
        if (!o.visible)
            continue;
        bool match = special ? v == (long)visible + 1 : v - g == (long)visible;
        visible++;
        if (!match)
            continue;
        char label[24];
        std::snprintf(label, sizeof(label), "%zu", i);
        const char *current = core_options_get_value_text(opts, i);
        size_t n = core_option_value_count(&o);
        for (size_t k = 0; k < n; k++)
        {
            const char *value = o.values && k < o.values->size ? o.values->elems[k].data : "";
            const char *text =
                o.value_labels && k < o.value_labels->size ? o.value_labels->elems[k].data : value;
            if (!text || !*text)
                continue;
            if (std::strcmp(text, enabled) == 0)
                text = msg_text_get(MSG_ID_TEXT_ON);
            else if (std::strcmp(text, disabled) == 0)
                text = msg_text_get(MSG_ID_TEXT_OFF);
            d.add(text, label,
                  special ? ENTRY_TYPE_DROPDOWN_SPECIAL_CORE_OPTION
                          : ENTRY_TYPE_DROPDOWN_CORE_OPTION,
                  k, current && value && std::strcmp(value, current) == 0);
        }
        break;
    }
    return d.count;
}

// The value text of a setting for one value, through its own handler.
std::string value_text(setting_entry_t *s, const char *fallback)
{
    if (!s->get_string_representation)
        return fallback;
    char buf[256] = "";
    s->get_string_representation(s, buf, sizeof(buf));
    return buf;
}

int setting_dropdown(dropdown &d, setting_entry_t *s, bool special)
{
    double min = s->enforce_min ? s->min : 0.0;
    double max =
        s->enforce_max ? s->max : (s->type == SETTING_TYPE_INT && !special ? 99999.0 : 9999.0);
    float step = s->step;
    char label[16];
    std::snprintf(label, sizeof(label), "%u", s->label_msg);
    switch (s->type)
    {
        case SETTING_TYPE_INT:
        case SETTING_TYPE_UINT:
        {
            bool is_int = s->type == SETTING_TYPE_INT;
            unsigned type =
                is_int ? (special ? ENTRY_TYPE_DROPDOWN_SPECIAL_INT : ENTRY_TYPE_DROPDOWN_INT)
                       : (special ? ENTRY_TYPE_DROPDOWN_SPECIAL_UINT : ENTRY_TYPE_DROPDOWN_UINT);
            if (!(step > 0.0f) || !s->value.ptr)
                return 0;
            int32_t current = is_int ? *s->value.integer : (int32_t)*s->value.unsigned_integer;
            for (float t = (float)min; t <= max; t += step)
            {
                int32_t n = (int32_t)t;
                char num[32];
                std::snprintf(num, sizeof(num), "%d", n);
                std::string text = num;
                if (s->get_string_representation)
                {
                    int32_t saved = current;
                    if (is_int)
                        *s->value.integer = n;
                    else
                        *s->value.unsigned_integer = (uint32_t)n;
                    text = value_text(s, num);
                    if (is_int)
                        *s->value.integer = saved;
                    else
                        *s->value.unsigned_integer = (uint32_t)saved;
                }
                d.add(text.c_str(), label, type, (size_t)(uint32_t)n, n == current);
            }
            return d.count;
        }
        case SETTING_TYPE_FLOAT:
        {
            unsigned type = special ? ENTRY_TYPE_DROPDOWN_SPECIAL_FLOAT : ENTRY_TYPE_DROPDOWN_FLOAT;
            if (!(step > 0.0f) || !s->value.fraction)
                return 0;
            float current = *s->value.fraction;
            // The single-precision sum overshoots a bound the step divides (0.1 ten times is just
            // above 1), which would lose the last value; a thousandth of a step absorbs that.
            double last = max + step * 0.001;
            for (float t = (float)min; t <= last; t += step)
            {
                char num[32];
                std::snprintf(num, sizeof(num), "%.2f", t);
                std::string text = num;
                if (s->get_string_representation)
                {
                    *s->value.fraction = t;
                    text = value_text(s, num);
                    *s->value.fraction = current;
                }
                d.add(text.c_str(), label, type, 0, std::fabs(t - current) < step / 2.0f);
            }
            return d.count;
        }
        case SETTING_TYPE_STRING_OPTIONS:
        {
            unsigned type =
                special ? ENTRY_TYPE_DROPDOWN_SPECIAL_STRING : ENTRY_TYPE_DROPDOWN_STRING;
            if (!s->values || !s->value.string || !s->size)
                return 0;
            string_list *options = string_split(s->values, "|");
            if (!options)
                return 0;
            std::string saved = s->value.string;
            for (size_t i = 0; i < options->size; i++)
            {
                const char *option = options->elems[i].data;
                std::string text = option;
                if (s->get_string_representation)
                {
                    std::snprintf(s->value.string, s->size, "%s", option);
                    text = value_text(s, option);
                    std::snprintf(s->value.string, s->size, "%s", saved.c_str());
                }
                d.add(text.c_str(), label, type, i, saved == option);
            }
            string_list_free(options);
            return d.count;
        }
        default:
            return 0;
    }
}

int shader_parameter_dropdown(dropdown &d, const menu_list_info_t *info, unsigned base,
                              unsigned type)
{
    video_shader_t *shader = menu_shader_get();
    uint32_t index = 0;
    if (!shader ||
        !menu_entry_type_in_family(info->type, base, ENTRY_TYPE_SHADER_PARAMETER_WIDTH, &index) ||
        index >= shader->num_parameters)
        return 0;
    const auto &p = shader->parameters[index];
    if (!(p.step > 0.0f))
        return 0;
    unsigned i = 0;
    for (float c = p.minimum; c < p.maximum + 0.0001f; c += p.step, i++)
    {
        char path[32], label[16];
        std::snprintf(path, sizeof(path), "%.2f", c);
        std::snprintf(label, sizeof(label), "%u", i);
        d.add(path, label, type, i, false, info->type);
    }
    return d.count;
}

int fixed_choices(dropdown &d, unsigned type, std::initializer_list<const char *> texts,
                  unsigned current)
{
    unsigned v = 0;
    for (const char *t : texts)
    {
        d.add(t, "", type, v, v == current);
        v++;
    }
    return d.count;
}
// The manual scan's system names (the content folder's name, a name of one's own, then the
// databases) or its cores (unspecified, then every installed core); the current choice is checked.
int manual_scan_dropdown(dropdown &d, unsigned kind)
{
    bool systems = kind == MENU_LIST_DROPDOWN_MANUAL_CONTENT_SCAN_SYSTEM_NAME;
    const settings_t *settings = host_settings();
    string_list *names =
        systems ? manual_content_scan_get_system_name_list(settings->paths.content_database_path,
                                                           settings->bools.show_hidden_files)
                : manual_content_scan_get_core_name_list();
    if (!names)
        return 0;
    const char *current = nullptr;
    bool known = systems ? manual_content_scan_get_system_name(&current)
                         : manual_content_scan_get_core_name(&current);
    unsigned type = systems ? ENTRY_TYPE_DROPDOWN_MANUAL_SCAN_SYSTEM_NAME
                            : ENTRY_TYPE_DROPDOWN_MANUAL_SCAN_CORE_NAME;
    for (size_t i = 0; i < names->size; i++)
    {
        const char *name = names->elems[i].data ? names->elems[i].data : "";
        d.add(name, "", type, i, known && current && std::strcmp(name, current) == 0);
    }
    string_list_free(names);
    return d.count;
}

int playlist_dropdown(dropdown &d, unsigned kind, playlist_t *playlist)
{
    switch (kind)
    {
        case MENU_LIST_DROPDOWN_PLAYLIST_DEFAULT_CORE:
        {
            core_info_list_t *cores = nullptr;
            if (!core_info_get_list(&cores) || !cores)
                return 0;
            core_info_qsort(cores);
            const char *current = playlist_get_default_core_name(playlist);
            bool none = !current || !*current || std::strcmp(current, "DETECT") == 0;
            d.add(msg_text_get(MSG_ID_NOT_AVAILABLE), "", ENTRY_TYPE_DROPDOWN_PLAYLIST_DEFAULT_CORE,
                  0, none);
            for (size_t i = 0; i < cores->count; i++)
            {
                const char *name = cores->list[i].display_name ? cores->list[i].display_name : "";
                d.add(name, "", ENTRY_TYPE_DROPDOWN_PLAYLIST_DEFAULT_CORE, i + 1,
                      !none && std::strcmp(name, current) == 0);
            }
            return d.count;
        }
        case MENU_LIST_DROPDOWN_PLAYLIST_LABEL_DISPLAY_MODE:
            return fixed_choices(d, ENTRY_TYPE_DROPDOWN_PLAYLIST_LABEL_DISPLAY_MODE,
                                 {"Show Full Labels", "Remove () Content", "Remove [] Content",
                                  "Remove () and []", "Keep Region", "Keep Disc Index",
                                  "Keep Region and Disc Index"},
                                 (unsigned)playlist_get_label_display_mode(playlist));
        case MENU_LIST_DROPDOWN_PLAYLIST_RIGHT_THUMBNAIL_MODE:
        case MENU_LIST_DROPDOWN_PLAYLIST_LEFT_THUMBNAIL_MODE:
        {
            bool right = kind == MENU_LIST_DROPDOWN_PLAYLIST_RIGHT_THUMBNAIL_MODE;
            return fixed_choices(
                d,
                right ? ENTRY_TYPE_DROPDOWN_PLAYLIST_RIGHT_THUMBNAIL_MODE
                      : ENTRY_TYPE_DROPDOWN_PLAYLIST_LEFT_THUMBNAIL_MODE,
                {"System Default", "OFF", "Screenshot", "Title Screen", "Boxart"},
                (unsigned)playlist_get_thumbnail_mode(playlist, right ? PLAYLIST_THUMBNAIL_RIGHT
                                                                      : PLAYLIST_THUMBNAIL_LEFT));
        }
        case MENU_LIST_DROPDOWN_PLAYLIST_SORT_MODE:
            return fixed_choices(d, ENTRY_TYPE_DROPDOWN_PLAYLIST_SORT_MODE,
                                 {"System Default", "Alphabetical", "None"},
                                 (unsigned)playlist_get_sort_mode(playlist));
        default:
            return 0;
    }
}
} // namespace

int menu_dropdown_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings)
{
    dropdown d{info->list};
    const char *path = info->path ? info->path : "";
    switch (kind)
    {
        case MENU_LIST_DROPDOWN:
        case MENU_LIST_DROPDOWN_SPECIAL:
        {
            bool special = kind == MENU_LIST_DROPDOWN_SPECIAL;
            if (std::strncmp(path, "core_option_", 12) == 0)
                return core_option_dropdown(d, path, special, settings);
            setting_entry_t *s = setting_find_by_msg_id((uint32_t)std::strtoul(path, nullptr, 10));
            return s ? setting_dropdown(d, s, special) : 0;
        }
        case MENU_LIST_DROPDOWN_RESOLUTION:
        {
            unsigned size = 0;
            video_display_config *modes = video_display_server_get_resolution_list(&size);
            for (unsigned i = 0; modes && i < size; i++)
            {
                char text[64], label[16];
                std::snprintf(text, sizeof(text), "%ux%u (%u Hz)", modes[i].width, modes[i].height,
                              modes[i].refreshrate);
                std::snprintf(label, sizeof(label), "%u", i);
                d.add(text, label, ENTRY_TYPE_DROPDOWN_RESOLUTION, modes[i].idx, modes[i].current);
            }
            std::free(modes);
            return d.count;
        }
        case MENU_LIST_DROPDOWN_VIDEO_SHADER_PARAMETER:
            return shader_parameter_dropdown(d, info, ENTRY_TYPE_SHADER_PARAMETER_BEGIN,
                                             ENTRY_TYPE_DROPDOWN_SHADER_PARAM);
        case MENU_LIST_DROPDOWN_VIDEO_SHADER_PRESET_PARAMETER:
            return shader_parameter_dropdown(d, info, ENTRY_TYPE_SHADER_PRESET_PARAMETER_BEGIN,
                                             ENTRY_TYPE_DROPDOWN_SHADER_PRESET_PARAM);
        case MENU_LIST_DROPDOWN_VIDEO_SHADER_NUM_PASSES:
        {
            const video_shader_t *shader = menu_shader_get();
            unsigned passes = shader ? shader->passes : 0;
            for (unsigned n = 0; n <= 64; n++)
            {
                char text[16];
                std::snprintf(text, sizeof(text), "%u", n);
                d.add(text, text, ENTRY_TYPE_DROPDOWN_SHADER_NUM_PASSES, n, n == passes);
            }
            return d.count;
        }
        case MENU_LIST_DROPDOWN_PLAYLIST_DEFAULT_CORE:
        case MENU_LIST_DROPDOWN_PLAYLIST_LABEL_DISPLAY_MODE:
        case MENU_LIST_DROPDOWN_PLAYLIST_RIGHT_THUMBNAIL_MODE:
        case MENU_LIST_DROPDOWN_PLAYLIST_LEFT_THUMBNAIL_MODE:
        case MENU_LIST_DROPDOWN_PLAYLIST_SORT_MODE:
        {
            // These read the current menu playlist.
            playlist_t *playlist = menu_playlist_get_cached();
            return playlist ? playlist_dropdown(d, kind, playlist) : 0;
        }
        case MENU_LIST_DROPDOWN_MANUAL_CONTENT_SCAN_SYSTEM_NAME:
        case MENU_LIST_DROPDOWN_MANUAL_CONTENT_SCAN_CORE_NAME:
            return manual_scan_dropdown(d, kind);
        default:
            // Disk images: their source is not reachable from the menu yet.
            return 0;
    }
}
