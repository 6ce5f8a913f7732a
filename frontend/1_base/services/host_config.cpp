// The core host's side of the settings and the configuration files.
#include "1_base/services/host_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "1_base/configuration/config_paths.h"

#include "1_base/messages/messages.h"
#include "1_base/services/core_records.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_sys.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"

settings_t *host_settings(void)
{
    return config_get_ptr();
}

unsigned host_input_max_users(void)
{
    unsigned n = config_outside_get()->input_max_users;
    return n > 16 ? 16 : n;
}

unsigned host_user_language(void)
{
    return *msg_language_get_ptr();
}

bool host_audio_muted(void)
{
    return config_outside_get()->audio_mute_enable;
}

void host_audio_mute_toggle(void)
{
    config_outside_t *o = config_outside_get();
    o->audio_mute_enable = !o->audio_mute_enable;
}

void host_config_path_mirror(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    config_path_set(CONFIG_PATH_CONFIG, st->path_config);
    config_path_set(CONFIG_PATH_CONFIG_APPEND, st->path_config_append);
    config_path_set(CONFIG_PATH_CORE, st->path_core);
    config_path_set(CONFIG_PATH_BASENAME, st->path_basename);
    std::snprintf(config_frontend_get()->content_path, sizeof(config_frontend_get()->content_path),
                  "%s", st->path_content);
}

char *host_config_dir_savefile(void)
{
    return config_frontend_get()->dir_savefile;
}

char *host_config_dir_savestate(void)
{
    return config_frontend_get()->dir_savestate;
}

static void host_config_osd(const char *msg, unsigned priority, unsigned frames, bool flush)
{
    osd_msg_push(msg, priority, frames, flush, nullptr, 0, 0);
}

static bool host_config_overrides_active(void)
{
    return frontend_state_get_ptr()->overrides_active;
}

void host_config_set_defaults(void)
{
    config_set_osd_handler(host_config_osd);
    config_set_overrides_query(host_config_overrides_active);
    config_set_defaults(config_frontend_get());
}

void host_config_load(void)
{
    host_config_path_mirror();
    config_load(config_frontend_get());
    // The configuration file may name another configuration path; keep ours in step.
    frontend_state_t *st = frontend_state_get_ptr();
    const char *cfg = config_path_get(CONFIG_PATH_CONFIG);
    if (cfg && !*st->path_config)
        std::snprintf(st->path_config, sizeof(st->path_config), "%s", cfg);
    // QUORVANE_ASSETS_BESIDE_PROGRAM=0 keeps the data folder's own (the test suite's programs run
    // without the menus' assets unless a test names them).
    const char *beside = std::getenv("QUORVANE_ASSETS_BESIDE_PROGRAM");
    if (!beside || std::strcmp(beside, "0") != 0)
    {
        host_config_assets_resolve(config_program_dir().c_str());
        host_config_shaders_seed(config_program_dir().c_str());
    }
}

void host_config_shaders_seed(const char *program_dir)
{
    settings_t *s = host_settings();
    const char *data_default = config_platform_get()->dirs[CONFIG_DEFAULT_DIR_SHADER];
    unsigned copied = app_seed_beside_program(s->paths.video_shader_dir, data_default, program_dir,
                                              "assets/shaders");
    if (copied)
        log_info("[Config]: Copied %u shader preset file(s) that ship into \"%s\".\n", copied,
                 data_default);
}

void host_config_assets_resolve(const char *program_dir)
{
    settings_t *s = host_settings();
    const char *data_default = config_platform_get()->dirs[CONFIG_DEFAULT_DIR_ASSETS];
    std::string dir;
    if (!app_assets_dir_beside_program(dir, s->paths.assets_directory, data_default, program_dir))
        return;
    log_info("[Config]: No assets in \"%s\"; using those beside the program in \"%s\".\n",
             data_default, dir.c_str());
    std::snprintf(s->paths.assets_directory, sizeof(s->paths.assets_directory), "%s", dir.c_str());
}

static config_core_system_t host_core_system(void)
{
    config_core_system_t sys;
    sys.library_name = core_system_get()->info.library_name;
    return sys;
}

bool host_config_load_override(void)
{
    host_config_path_mirror();
    config_core_system_t sys = host_core_system();
    return config_load_override(&sys);
}

bool host_config_unload_override(void)
{
    return config_unload_override();
}

bool host_config_load_remap(void)
{
    config_core_system_t sys = host_core_system();
    if (!config_load_remap(host_settings()->paths.input_remapping_directory, &sys))
        return false;
    // The host keeps which remap file is in force, so that closing the content, quitting and the
    // menu's remove entries put the user's own device types and remaps back.
    frontend_state_t *st = frontend_state_get_ptr();
    const config_frontend_t *cf = config_frontend_get();
    st->remaps_core_active = cf->remaps_core_active;
    st->remaps_content_dir_active = cf->remaps_content_dir_active;
    st->remaps_game_active = cf->remaps_game_active;
    std::free(st->globals.remapfile);
    st->globals.remapfile = strdup(cf->remap_file);
    return true;
}

void host_config_remaps_reset(void)
{
    // The name of the file shown in the menu goes with it.
    config_frontend_t *cf = config_frontend_get();
    cf->remap_file[0] = '\0';
    cf->remaps_core_active = cf->remaps_content_dir_active = cf->remaps_game_active = false;
    input_remapping_set_defaults();
}

void host_config_default_dirs_create(void)
{
    config_platform_t *p = config_platform_get();
    for (unsigned i = 0; i < CONFIG_DEFAULT_DIR_COUNT; i++)
        if (*p->dirs[i] && !host_path_is_directory(p->dirs[i]))
            host_path_mkdir(p->dirs[i]);
}
