// The core option manager: one list of options built from a core's variables or definitions.
#include "3_core/core_option_manager.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <compat/strl.h>
#include <file/config_file.h>
#include <lists/string_list.h>

#include "1_base/services/frontend_state.h"
#include "1_base/services/frontend_state_hooks.h"
#include "1_base/services/host_msg.h"
#include "3_core/core_impl.h"

#define CORE_OPTION_MAX_VALUES 128

static char *opt_strdup_nonempty(const char *s)
{
    if (!s || !*s)
        return nullptr;
    return strdup(s);
}

size_t core_option_value_count(const core_option_t *opt)
{
    return (opt && opt->values) ? opt->values->size : 0;
}

static void (*g_value_changed_hook)(void);

void core_options_set_value_changed_hook(void (*hook)(void))
{
    g_value_changed_hook = hook;
}

void core_option_check_disallowed(void)
{
    if (g_value_changed_hook)
        g_value_changed_hook();
}

const char *core_option_get_value_label(const char *value, const char *label)
{
    const char *text = (label && *label) ? label : value;
    if (!text || !*text)
        return nullptr;
    if (std::isdigit((unsigned char)text[0]) || text[0] == '+' || text[0] == '-')
        return text;

    const char *on = host_msg(3363, "ON");
    const char *off = host_msg(3366, "OFF");

    if (!strcasecmp(text, "enable") || !strcasecmp(text, "on") || !strcasecmp(text, "true") ||
        !strcasecmp(text, host_msg(3372, "Enabled")) || !strcasecmp(text, on) ||
        !strcasecmp(text, host_msg(3373, "True")) || !strcasecmp(text, host_msg(3370, "enabled")))
        return on;
    if (!strcasecmp(text, "disable") || !strcasecmp(text, "off") || !strcasecmp(text, "false") ||
        !strcasecmp(text, host_msg(3369, "Disabled")) || !strcasecmp(text, off) ||
        !strcasecmp(text, host_msg(3374, "False")) || !strcasecmp(text, host_msg(3367, "disabled")))
        return off;
    return text;
}

static void core_option_free_one(core_option_t *opt)
{
    std::free(opt->desc);
    std::free(opt->info);
    std::free(opt->key);
    string_list_free(opt->values);
    string_list_free(opt->value_labels);
    std::memset(opt, 0, sizeof(*opt));
}

void core_option_manager_free(core_option_manager_t *opt)
{
    if (!opt)
        return;
    for (size_t i = 0; i < opt->count; i++)
        core_option_free_one(&opt->options[i]);
    std::free(opt->options);
    if (opt->config)
        config_file_free(opt->config);
    std::free(opt);
}

// Looks the stored value of the option up and makes it the value in force when it is one of its
// values.
static void core_option_apply_stored(core_option_t *option, config_file_t *conf)
{
    if (!conf || !option->key)
        return;
    struct config_entry_list *entry = config_get_entry(conf, option->key);
    if (!entry || !entry->value || !*entry->value)
        return;
    for (size_t i = 0; i < option->values->size; i++)
    {
        if (std::strcmp(option->values->elems[i].data, entry->value) == 0)
        {
            option->index = i;
            return;
        }
    }
}

static bool core_option_append_value(core_option_t *option, const char *value, const char *label)
{
    union string_list_elem_attr attr;
    attr.i = 0;
    const char *shown = core_option_get_value_label(value, label);
    if (!shown || !*shown)
        shown = value;
    return string_list_append(option->values, value, attr) &&
           string_list_append(option->value_labels, shown, attr);
}

static bool core_option_parse_variable(core_option_t *option, const vexa_variable *var,
                                       config_file_t *conf)
{
    option->visible = true;
    option->key = opt_strdup_nonempty(var->key);
    if (!var->value || !*var->value)
        return false;
    const char *sep = std::strstr(var->value, "; ");
    if (!sep)
        return false;
    if (sep > var->value)
        option->desc = strndup(var->value, (size_t)(sep - var->value));

    option->values = string_split(sep + 2, "|");
    if (!option->values)
        return false;
    option->value_labels = string_list_new();
    if (!option->value_labels)
        return false;
    union string_list_elem_attr attr;
    attr.i = 0;
    for (size_t i = 0; i < option->values->size; i++)
    {
        const char *value = option->values->elems[i].data;
        const char *shown = core_option_get_value_label(value, nullptr);
        if (!string_list_append(option->value_labels, (shown && *shown) ? shown : value, attr))
            return false;
    }
    if (option->values->size == 0)
        return false;
    option->default_index = 0;
    option->index = 0;
    core_option_apply_stored(option, conf);
    return true;
}

static bool core_option_parse_definition(core_option_t *option,
                                         const vexa_core_option_definition *def,
                                         config_file_t *conf)
{
    option->visible = true;
    option->key = opt_strdup_nonempty(def->key);
    option->desc = opt_strdup_nonempty(def->desc);
    option->info = opt_strdup_nonempty(def->info);

    size_t num = 0;
    while (num < CORE_OPTION_MAX_VALUES && def->values[num].value && *def->values[num].value)
        num++;
    if (num == 0)
        return false;

    option->values = string_list_new();
    option->value_labels = string_list_new();
    if (!option->values || !option->value_labels)
        return false;

    for (size_t i = 0; i < num; i++)
    {
        const char *value = def->values[i].value;
        if (!core_option_append_value(option, value, def->values[i].label))
            return false;
        if (def->default_value && *def->default_value &&
            std::strcmp(def->default_value, value) == 0)
        {
            option->default_index = i;
            option->index = i;
        }
    }
    core_option_apply_stored(option, conf);
    return true;
}

static core_option_manager_t *core_option_manager_begin(const char *path, const char *src_path,
                                                        config_file_t **src_conf)
{
    core_option_manager_t *opt = (core_option_manager_t *)std::calloc(1, sizeof(*opt));
    if (!opt)
        return nullptr;
    if (path && *path)
        opt->config = config_file_new_from_path_to_string(path);
    if (!opt->config)
        opt->config = config_file_new_alloc();
    if (!opt->config)
    {
        std::free(opt);
        return nullptr;
    }
    strlcpy(opt->config_path, path ? path : "", sizeof(opt->config_path));
    *src_conf = nullptr;
    if (src_path && *src_path)
        *src_conf = config_file_new_from_path_to_string(src_path);
    return opt;
}

core_option_manager_t *core_option_manager_new_vars(const char *path, const char *src_path,
                                                    const vexa_variable *vars)
{
    if (!vars)
        return nullptr;
    config_file_t *src = nullptr;
    core_option_manager_t *opt = core_option_manager_begin(path, src_path, &src);
    if (!opt)
        return nullptr;

    size_t count = 0;
    while (vars[count].key && vars[count].value)
        count++;
    bool ok = count > 0;
    if (ok)
    {
        opt->options = (core_option_t *)std::calloc(count, sizeof(core_option_t));
        ok = opt->options != nullptr;
    }
    if (ok)
    {
        opt->count = count;
        for (size_t i = 0; i < count && ok; i++)
            ok = core_option_parse_variable(&opt->options[i], &vars[i], src ? src : opt->config);
    }
    if (src)
        config_file_free(src);
    if (!ok)
    {
        core_option_manager_free(opt);
        return nullptr;
    }
    opt->updated = false;
    return opt;
}

core_option_manager_t *core_option_manager_new(const char *path, const char *src_path,
                                               const vexa_core_option_definition *defs)
{
    if (!defs)
        return nullptr;
    config_file_t *src = nullptr;
    core_option_manager_t *opt = core_option_manager_begin(path, src_path, &src);
    if (!opt)
        return nullptr;

    size_t count = 0;
    while (defs[count].key && defs[count].desc && defs[count].values[0].value)
        count++;
    bool ok = count > 0;
    if (ok)
    {
        opt->options = (core_option_t *)std::calloc(count, sizeof(core_option_t));
        ok = opt->options != nullptr;
    }
    if (ok)
    {
        opt->count = count;
        for (size_t i = 0; i < count && ok; i++)
            ok = core_option_parse_definition(&opt->options[i], &defs[i], src ? src : opt->config);
    }
    if (src)
        config_file_free(src);
    if (!ok)
    {
        core_option_manager_free(opt);
        return nullptr;
    }
    opt->updated = false;
    return opt;
}

void core_options_flush(config_file_t *conf, core_option_manager_t *opt)
{
    if (!conf || !opt)
        return;
    for (size_t i = 0; i < opt->count; i++)
    {
        core_option_t *option = &opt->options[i];
        const char *value = core_options_get_value_text(opt, i);
        if (option->key && value)
            config_set_string(conf, option->key, value);
    }
}

const char *core_options_get_label(core_option_manager_t *opt, size_t i)
{
    if (!opt || i >= opt->count)
        return nullptr;
    return opt->options[i].desc;
}

const char *core_options_get_value_text(core_option_manager_t *opt, size_t i)
{
    if (!opt || i >= opt->count)
        return nullptr;
    core_option_t *option = &opt->options[i];
    if (!option->values || option->index >= option->values->size)
        return nullptr;
    return option->values->elems[option->index].data;
}

const char *core_options_get_value_label_text(core_option_manager_t *opt, size_t i)
{
    const char *value = core_options_get_value_text(opt, i);
    if (!value)
        return nullptr;
    const core_option_t *option = &opt->options[i];
    if (option->value_labels && option->index < option->value_labels->size &&
        option->value_labels->elems[option->index].data &&
        *option->value_labels->elems[option->index].data)
        return option->value_labels->elems[option->index].data;
    return value;
}

bool core_options_is_visible(core_option_manager_t *opt, size_t i)
{
    if (!opt || i >= opt->count)
        return false;
    return opt->options[i].visible;
}

vexa_core_option_definition *core_option_definitions_merge_intl(const vexa_core_options_intl *intl)
{
    if (!intl || !intl->us)
        return nullptr;
    const vexa_core_option_definition *us = intl->us;
    const vexa_core_option_definition *local = intl->local;
    size_t count = 0;
    while (us[count].key && *us[count].key)
        count++;
    if (count == 0)
        return nullptr;

    vexa_core_option_definition *merged =
        (vexa_core_option_definition *)std::calloc(count + 1, sizeof(vexa_core_option_definition));
    if (!merged)
        return nullptr;

    for (size_t i = 0; i < count; i++)
    {
        const vexa_core_option_definition *src = &us[i];
        const vexa_core_option_definition *loc = nullptr;
        if (local)
        {
            for (size_t j = 0; local[j].key && *local[j].key; j++)
            {
                if (std::strcmp(local[j].key, src->key) == 0)
                {
                    loc = &local[j];
                    break;
                }
            }
        }
        vexa_core_option_definition *dst = &merged[i];
        dst->key = src->key;
        dst->default_value = src->default_value;
        dst->desc = (loc && loc->desc && *loc->desc) ? loc->desc : src->desc;
        dst->info = (loc && loc->info && *loc->info) ? loc->info : src->info;
        for (size_t v = 0; v < CORE_OPTION_MAX_VALUES; v++)
        {
            const char *value = src->values[v].value;
            if (!value || !*value)
                break;
            const char *label = src->values[v].label;
            if (loc)
            {
                for (size_t w = 0; w < CORE_OPTION_MAX_VALUES && loc->values[w].value; w++)
                {
                    if (std::strcmp(loc->values[w].value, value) == 0)
                    {
                        if (loc->values[w].label && *loc->values[w].label)
                            label = loc->values[w].label;
                        break;
                    }
                }
            }
            dst->values[v].value = value;
            dst->values[v].label = label;
        }
    }
    return merged;
}

// frontend_state_ctl's requests about the options of the loaded core.
static bool core_option_step(frontend_state_t *st, void *data, bool next)
{
    core_option_manager_t *opts = core_host_state_get_ptr()->core_options;
    if (!opts || !data)
        return false;
    size_t idx = *(size_t *)data;
    if (idx < opts->count)
    {
        core_option_t *opt = &opts->options[idx];
        size_t n = core_option_value_count(opt);
        if (n > 0)
        {
            if (next)
                opt->index = (opt->index + 1 + n) % n;
            else
                opt->index = (opt->index - 1 + n) % n;
        }
        opts->updated = true;
        core_option_check_disallowed();
    }
    return true;
}

static bool core_options_ctl(frontend_state_t *st, unsigned request, void *data)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    switch (request)
    {
        case STATE_CTL_CORE_OPTIONS_COUNT:
            if (!data)
                return false;
            *(unsigned *)data = chs->core_options ? (unsigned)chs->core_options->count : 0;
            return true;
        case STATE_CTL_GET_CORE_OPTIONS:
            if (!data || !chs->core_options)
                return false;
            *(core_option_manager_t **)data = chs->core_options;
            return true;
        case STATE_CTL_CORE_OPTION_PREV:
            return core_option_step(st, data, false);
        case STATE_CTL_CORE_OPTION_NEXT:
            return core_option_step(st, data, true);
        default:
            return false;
    }
}
void core_options_install(void)
{
    frontend_state_set_core_options_ctl(core_options_ctl);
}
