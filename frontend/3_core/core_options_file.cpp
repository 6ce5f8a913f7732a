// The files that keep a core's option values.
#include "3_core/core_options_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <file/config_file.h>
#include <lists/string_list.h>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"

#define OPT_PATH_MAX 4096

static void opt_append(char *out, const char *text)
{
    size_t len = std::strlen(out);
    if (len + 1 < OPT_PATH_MAX)
        std::snprintf(out + len, OPT_PATH_MAX - len, "%s", text);
}

static void opt_append_separator(char *out)
{
    size_t len = std::strlen(out);
    if (len && out[len - 1] != '/' && out[len - 1] != '\\')
        opt_append(out, "/");
}

// Names from a core or a content path become one path component: separators and a leading
// ".." cannot lead the file out of the configuration directory.
static std::string opt_safe_component(const char *name)
{
    std::string s(name ? name : "");
    for (char &c : s)
        if (c == '/' || c == '\\')
            c = '_';
    if (s == "." || s == "..")
        s = "_";
    return s;
}

bool core_options_build_path(char *out, bool create, const char *dir_name, const char *file_name)
{
    if (!out || !dir_name || !*dir_name || !file_name || !*file_name)
        return false;
    char config_dir[OPT_PATH_MAX] = "";
    fill_pathname_app_special(config_dir, sizeof(config_dir), 2);
    std::string dir_comp = opt_safe_component(dir_name);
    std::string file_comp = opt_safe_component(file_name);

    char dir[OPT_PATH_MAX];
    std::snprintf(dir, sizeof(dir), "%s", config_dir);
    if (*dir)
        opt_append_separator(dir);
    opt_append(dir, dir_comp.c_str());

    std::snprintf(out, OPT_PATH_MAX, "%s", dir);
    opt_append_separator(out);
    opt_append(out, file_comp.c_str());
    opt_append(out, ".opt");

    if (create && !host_path_exists(out) && !host_path_is_directory(dir))
        host_path_mkdir(dir);
    return true;
}

static const char *opt_library_name(void)
{
    return core_system_get()->info.library_name;
}

static bool opt_content_dir_name(char *out, size_t size)
{
    frontend_state_t *st = frontend_state_get_ptr();
    std::string base = st->path_content;
    if (base.empty())
        base = st->path_basename;
    size_t sep = base.find_last_of("/\\");
    if (sep == std::string::npos)
        return false;
    std::string dir = base.substr(0, sep);
    size_t sep2 = dir.find_last_of("/\\");
    std::string name = sep2 == std::string::npos ? dir : dir.substr(sep2 + 1);
    if (name.empty())
        return false;
    std::snprintf(out, size, "%s", name.c_str());
    return true;
}

bool core_options_find_game_file(char **out)
{
    frontend_state_t *st = frontend_state_get_ptr();
    char path[OPT_PATH_MAX];
    const char *game = host_path_basename(st->path_basename);
    if (!core_options_build_path(path, false, opt_library_name(), game) || !host_path_exists(path))
        return false;
    log_info("%s %s\n", host_msg(110, "[Core Options]: Game-specific core options found at"), path);
    if (out)
        *out = strdup(path);
    return true;
}

bool core_options_find_folder_file(char **out)
{
    frontend_state_t *st = frontend_state_get_ptr();
    char folder[OPT_PATH_MAX];
    char path[OPT_PATH_MAX];
    if (!*st->path_basename || !opt_content_dir_name(folder, sizeof(folder)))
        return false;
    if (!core_options_build_path(path, false, opt_library_name(), folder) ||
        !host_path_exists(path))
        return false;
    log_info("%s %s\n", host_msg(111, "[Core Options]: Folder-specific core options found at"),
             path);
    if (out)
        *out = strdup(path);
    return true;
}

void core_options_global_path(char *out, size_t size)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    out[0] = '\0';
    if (*settings->paths.core_options_path)
    {
        std::snprintf(out, size, "%s", settings->paths.core_options_path);
        return;
    }
    if (*st->path_config)
    {
        std::string dir = st->path_config;
        size_t sep = dir.find_last_of("/\\");
        dir = sep == std::string::npos ? std::string() : dir.substr(0, sep + 1);
        std::snprintf(out, size, "%s" CONFIG_CORE_OPTIONS_FILE, dir.c_str());
    }
}

void core_options_get_paths(char *options_path, char *src_path)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    if (settings->bools.game_specific_options)
    {
        char *found = nullptr;
        if (core_options_find_game_file(&found))
        {
            std::snprintf(st->path_core_options, sizeof(st->path_core_options), "%s", found);
            std::snprintf(options_path, OPT_PATH_MAX, "%s", found);
            std::free(found);
            chs->game_options_active = true;
            chs->folder_options_active = false;
            return;
        }
        if (core_options_find_folder_file(&found))
        {
            std::snprintf(st->path_core_options, sizeof(st->path_core_options), "%s", found);
            std::snprintf(options_path, OPT_PATH_MAX, "%s", found);
            std::free(found);
            chs->game_options_active = false;
            chs->folder_options_active = true;
            return;
        }
    }
    bool built = false;
    if (!settings->bools.global_core_options)
    {
        char per_core[OPT_PATH_MAX];
        if (core_options_build_path(per_core, true, opt_library_name(), opt_library_name()))
        {
            built = true;
            std::snprintf(options_path, OPT_PATH_MAX, "%s", per_core);
            if (!host_path_exists(per_core))
                core_options_global_path(src_path, OPT_PATH_MAX);
        }
    }
    if (!built)
        core_options_global_path(options_path, OPT_PATH_MAX);
    chs->game_options_active = false;
    chs->folder_options_active = false;
}

void core_options_init_from_variables(const vexa_variable *vars)
{
    char path[OPT_PATH_MAX] = "";
    char src[OPT_PATH_MAX] = "";
    core_options_get_paths(path, src);
    if (!*path)
        return;
    core_host_state_get_ptr()->core_options = core_option_manager_new_vars(path, src, vars);
}

void core_options_init_from_definitions(const vexa_core_option_definition *defs)
{
    char path[OPT_PATH_MAX] = "";
    char src[OPT_PATH_MAX] = "";
    core_options_get_paths(path, src);
    if (!*path)
        return;
    core_host_state_get_ptr()->core_options = core_option_manager_new(path, src, defs);
}

void core_options_deinit(const char *override_path)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    core_option_manager_t *opts = chs->core_options;
    if (!opts)
        return;
    if (override_path && *override_path)
    {
        config_file_t *conf = host_path_exists(override_path)
                                  ? config_file_new_from_path_to_string(override_path)
                                  : nullptr;
        if (!conf)
            conf = config_file_new_alloc();
        if (conf)
        {
            core_options_flush(conf, opts);
            // Said saved only once the file is in place.
            if (config_file_write(conf, override_path, true))
                log_info("[Core Options]: Saved %s-specific core options to \"%s\"\n",
                         chs->game_options_active ? "game" : "folder", override_path);
            else
                log_error("[Core Options]: Could not write \"%s\".\n", override_path);
            config_file_free(conf);
        }
        st->path_core_options[0] = '\0';
    }
    else
    {
        core_options_flush(opts->config, opts);
        if (config_file_write(opts->config, opts->config_path, true))
            log_info("[Core Options]: Saved core options file to \"%s\"\n", opts->config_path);
        else
            log_error("[Core Options]: Could not write \"%s\".\n", opts->config_path);
    }
    chs->game_options_active = false;
    chs->folder_options_active = false;
    core_option_manager_free(opts);
    chs->core_options = nullptr;
}

static config_file_t *opt_load_record(const char *path)
{
    config_file_t *conf =
        host_path_exists(path) ? config_file_new_from_path_to_string(path) : nullptr;
    if (!conf)
        conf = config_file_new_alloc();
    return conf;
}

static void opt_message(unsigned id, const char *text)
{
    osd_msg_push(host_msg(id, text), 1, 100, true, nullptr, 0, 0);
}

bool core_options_create_override_file(bool game)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    core_option_manager_t *opts = chs->core_options;
    char name[OPT_PATH_MAX];
    char path[OPT_PATH_MAX];
    bool ok = opts != nullptr;
    if (ok)
    {
        if (game)
            std::snprintf(name, sizeof(name), "%s", host_path_basename(st->path_basename));
        else
            ok = !chs->game_options_active && *st->path_basename &&
                 opt_content_dir_name(name, sizeof(name));
    }
    ok = ok && *name && core_options_build_path(path, true, opt_library_name(), name);
    config_file_t *conf = ok ? opt_load_record(path) : nullptr;
    if (conf)
    {
        core_options_flush(conf, opts);
        ok = config_file_write(conf, path, true);
        config_file_free(conf);
    }
    else
        ok = false;
    if (!ok)
    {
        opt_message(187, "Error saving core options file.");
        return false;
    }
    opt_message(189, "Core options file created successfully.");
    std::snprintf(st->path_core_options, sizeof(st->path_core_options), "%s", path);
    chs->game_options_active = game;
    chs->folder_options_active = !game;
    return true;
}

bool core_options_remove_override_file(bool game)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    core_option_manager_t *opts = chs->core_options;
    if (!opts || (!chs->game_options_active && !chs->folder_options_active))
        return true;
    if ((game && !chs->game_options_active) || (!game && !chs->folder_options_active) ||
        !*st->path_core_options)
    {
        opt_message(188, "Error deleting core options file.");
        return false;
    }
    if (host_path_exists(st->path_core_options))
        std::remove(st->path_core_options);

    char fallback[OPT_PATH_MAX] = "";
    bool fallback_folder = false;
    char *found = nullptr;
    if (game && *st->path_basename && core_options_find_folder_file(&found))
    {
        std::snprintf(fallback, sizeof(fallback), "%s", found);
        std::free(found);
        fallback_folder = true;
    }
    else if (!settings->bools.global_core_options)
        core_options_build_path(fallback, true, opt_library_name(), opt_library_name());
    else
        core_options_global_path(fallback, sizeof(fallback));
    if (!*fallback)
    {
        opt_message(188, "Error deleting core options file.");
        return false;
    }
    if (fallback_folder || host_path_exists(fallback))
    {
        config_file_t *conf = config_file_new_from_path_to_string(fallback);
        if (!conf)
        {
            opt_message(188, "Error deleting core options file.");
            return false;
        }
        for (size_t i = 0; i < opts->count; i++)
        {
            core_option_t *opt = &opts->options[i];
            struct config_entry_list *e = opt->key ? config_get_entry(conf, opt->key) : nullptr;
            if (!e || !e->value || !*e->value)
                continue;
            for (size_t v = 0; v < core_option_value_count(opt); v++)
            {
                if (std::strcmp(opt->values->elems[v].data, e->value) == 0)
                {
                    opt->index = v;
                    break;
                }
            }
        }
        config_file_free(conf);
        opts->updated = true;
        core_option_check_disallowed();
    }
    if (fallback_folder)
    {
        std::snprintf(st->path_core_options, sizeof(st->path_core_options), "%s", fallback);
        chs->folder_options_active = true;
        chs->game_options_active = false;
    }
    else
    {
        st->path_core_options[0] = '\0';
        chs->game_options_active = chs->folder_options_active = false;
        std::snprintf(opts->config_path, sizeof(opts->config_path), "%s", fallback);
    }
    opt_message(190, "Core options file removed successfully.");
    return true;
}

void core_options_reset_to_defaults(void)
{
    core_option_manager_t *opts = core_host_state_get_ptr()->core_options;
    if (!opts || opts->count == 0)
        return;
    for (size_t i = 0; i < opts->count; i++)
        opts->options[i].index = opts->options[i].default_index;
    opts->updated = true;
    core_option_check_disallowed();
    opt_message(191, "All core options reset to default.");
}
