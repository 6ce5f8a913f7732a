// Saving the configuration and its override layers, and the play-time accounting of content.
#include "5_host/commands/config_commands.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <file/file_path.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "2_catalogues/content_aids/runtime_log.h"
#include "3_core/core_impl.h"

static void config_msg(const char *msg)
{
    osd_msg_push(msg, 1, 180, true, nullptr, 0, 0);
}

bool command_config_save(unsigned type)
{
    frontend_state_t *st = frontend_state_get_ptr();
    char msg[128];
    if (type == 0)
    {
        if (!*st->path_config)
        {
            config_msg("[Config]: Config directory not set, cannot save configuration.");
            return false;
        }
        // A file that could not be read at start is not saved over (the log said so then).
        if (config_save_is_withheld(st->path_config))
            return false;
        bool ok = config_save_file(st->path_config);
        std::snprintf(
            msg, sizeof(msg), "%s \"%.100s\".",
            msg_text_get(ok ? MSG_ID_SAVED_NEW_CONFIG_TO : MSG_ID_FAILED_SAVING_CONFIG_TO),
            st->path_config);
        if (ok)
            log_info("[Config]: %s\n", msg);
        else
            log_error("[Config]: %s\n", msg);
        config_msg(msg);
        return ok;
    }
    if (type > 3)
        return false;
    config_core_system_t sys;
    sys.library_name = core_system_get()->info.library_name;
    bool ok = config_save_overrides((config_override_type)type, &sys);
    std::snprintf(
        msg, sizeof(msg), "%s",
        msg_text_get(ok ? MSG_ID_OVERRIDES_SAVED_SUCCESSFULLY : MSG_ID_ERROR_SAVING_OVERRIDES));
    if (ok)
    {
        log_info("[Config - Overrides]: %s\n", msg);
        st->overrides_active = true;
    }
    else
        log_error("[Config - Overrides]: %s\n", msg);
    config_msg(msg);
    return ok;
}

bool config_save_new(const char *dir, const char *current_path)
{
    frontend_state_t *st = frontend_state_get_ptr();
    std::string base = dir ? dir : "";
    if (base.empty() && current_path && *current_path)
    {
        std::string p(current_path);
        size_t sep = p.find_last_of("/\\");
        if (sep != std::string::npos)
            base = p.substr(0, sep + 1);
    }
    if (base.empty())
    {
        const char *text = msg_text_get(MSG_ID_CONFIG_DIRECTORY_NOT_SET_CANNOT_SAVE);
        config_msg(text);
        log_error("[Config]: %s\n", text);
        return false;
    }
    if (base.back() != '/' && base.back() != '\\')
        base += '/';

    // Named after the core when its file exists: "<core>.cfg", then "<core>-1.cfg" ..
    // "<core>-15.cfg".
    std::string path;
    if (host_path_exists(st->path_core) && !host_path_is_directory(st->path_core))
    {
        log_info("%s\n", msg_text_get(MSG_ID_USING_CORE_NAME_FOR_NEW_CONFIG));
        std::string name = host_path_basename(st->path_core);
        size_t dot = name.find_last_of('.');
        if (dot != std::string::npos)
            name.erase(dot);
        for (unsigned i = 0; i < 16 && !name.empty(); i++)
        {
            std::string candidate =
                base + name + (i ? "-" + std::to_string(i) : std::string()) + ".cfg";
            if (!host_path_exists(candidate.c_str()))
            {
                path = candidate;
                break;
            }
        }
    }
    if (path.empty())
    {
        log_warn("[Config]: %s\n", msg_text_get(MSG_ID_CANNOT_INFER_NEW_CONFIG_PATH_USE));
        char name[64];
        fill_dated_filename(name, ".cfg", sizeof(name));
        path = base + name;
    }
    bool was_active = st->overrides_active;
    st->overrides_active = false;
    bool ok = config_save_file_whole(path.c_str());
    st->overrides_active = was_active;
    char msg[4200];
    std::snprintf(msg, sizeof(msg), "%s \"%s\".",
                  msg_text_get(ok ? MSG_ID_SAVED_NEW_CONFIG_TO : MSG_ID_FAILED_SAVING_CONFIG_TO),
                  path.c_str());
    if (ok)
        log_info("[Config]: %s\n", msg);
    else
        log_error("[Config]: %s\n", msg);
    config_msg(msg);
    return true;
}

void runtime_split(unsigned long long usec, unsigned *hours, unsigned *minutes, unsigned *seconds)
{
    unsigned long long s = usec / 1000000ull;
    *hours = (unsigned)(s / 3600);
    *minutes = (unsigned)((s / 60) % 60);
    *seconds = (unsigned)(s % 60);
}

void runtime_log_add_session(const char *content, const char *core, const char *runtime_dir,
                             const char *playlist_dir, bool per_core)
{
    runtime_log_t *log = runtime_log_init(content, core, runtime_dir, playlist_dir, per_core);
    if (!log)
        return;
    uint64_t total =
        ((uint64_t)log->hours * 3600 + (uint64_t)log->minutes * 60 + log->seconds) * 1000000ull +
        (uint64_t)core_host_state_get_ptr()->core_runtime_usec;
    unsigned h, m, s;
    runtime_split(total, &h, &m, &s);
    log->hours = h;
    log->minutes = m;
    log->seconds = s;
    runtime_log_set_last_played_now(log);
    runtime_log_save(log);
    std::free(log);
}

void runtime_log_flush(bool per_core, bool aggregate, const char *runtime_dir,
                       const char *playlist_dir)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    // Said once a session: a second flush (the core's unload after the content's) has nothing to
    // tell.
    if (host_log_verbose() && (chs->core_runtime_usec > 0 || *core_runtime_content_path()))
    {
        unsigned h, m, s;
        runtime_split((unsigned long long)chs->core_runtime_usec, &h, &m, &s);
        char line[160];
        std::snprintf(line, sizeof(line),
                      "[Core]: Content ran for a total of: %02u hours, %02u minutes, %02u seconds.",
                      h, m, s);
        log_info("%s\n", line);
    }
    if (chs->core_runtime_usec > 0)
    {
        if (per_core)
            runtime_log_add_session(core_runtime_content_path(), core_runtime_core_path(),
                                    runtime_dir, playlist_dir, true);
        if (aggregate)
            runtime_log_add_session(core_runtime_content_path(), core_runtime_core_path(),
                                    runtime_dir, playlist_dir, false);
    }
    chs->core_runtime_usec = 0;
    content_runtime_clear();
}

void runtime_log_flush_current(void)
{
    settings_t *s = host_settings();
    runtime_log_flush(s->bools.content_runtime_log, s->bools.content_runtime_log_aggregate,
                      s->paths.runtime_log_directory, s->paths.playlist_directory);
}
