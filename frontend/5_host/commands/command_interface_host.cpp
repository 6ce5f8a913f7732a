// The command interface's view of the running frontend, and its start and stop.
#include "5_host/commands/command_interface.h"

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "2_catalogues/core_info/core_info.h"
#include "3_core/core_impl.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/commands/command.h"
#include "5_host/content/task_content.h"
#include "5_host/state/task_save.h"

#include <log/log.h>
#include <streams/file_stream.h>

#include <cstring>
#include <string>

namespace
{

const char *host_version(void)
{
    return QUORVANE_VERSION;
}

bool host_content_loaded(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    return content_is_inited() && st->core_type != CORE_TYPE_DUMMY && *st->path_content;
}

bool host_paused(void)
{
    return frontend_state_get_ptr()->paused;
}

const char *host_system_id(void)
{
    core_info_t *info = core_info_get_current_core();
    if (info && info->system_id && *info->system_id)
        return info->system_id;
    const char *name = core_system_get()->info.library_name;
    return name ? name : "";
}

const char *host_content_basename(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    return host_path_basename(*st->path_basename ? st->path_basename : st->path_content);
}

const char *host_config_param(const char *name)
{
    settings_t *s = config_get_ptr();
    if (std::strcmp(name, "video_fullscreen") == 0)
        return s->bools.video_fullscreen ? "true" : "false";
    if (std::strcmp(name, "savefile_directory") == 0)
        return runtime_dir_get_buffer(RUNTIME_DIR_SAVEFILE);
    if (std::strcmp(name, "savestate_directory") == 0)
        return runtime_dir_get_buffer(RUNTIME_DIR_SAVESTATE);
    if (std::strcmp(name, "runtime_log_directory") == 0)
        return s->paths.runtime_log_directory;
    if (std::strcmp(name, "log_dir") == 0)
        return s->paths.log_dir;
    if (std::strcmp(name, "cache_directory") == 0)
        return s->paths.cache_directory;
    if (std::strcmp(name, "system_directory") == 0)
        return s->paths.system_directory;
    if (std::strcmp(name, "netplay_nickname") == 0)
        return s->paths.netplay_nickname;
    return nullptr;
}

void host_show_msg(const char *msg)
{
    osd_msg_push(msg, 1, 180, false, nullptr, 0, 0);
}

const vexa_memory_descriptor *host_memory_map(unsigned *count)
{
    core_system_t *sys = core_system_get();
    *count = sys->memory_map.num_descriptors;
    return sys->memory_map.descriptors;
}

uint8_t *host_ram_pointer(uint32_t address, size_t *avail, bool for_write)
{
    uint8_t *p = cheevos_address_to_pointer(address, avail);
    if (!p || !for_write)
        return p;
    // A region the core declared constant is never written (it may be mapped read-only).
    const core_system_t *sys = core_system_get();
    for (unsigned i = 0; i < sys->memory_map.num_descriptors; i++)
    {
        const vexa_memory_descriptor *d = &sys->memory_map.descriptors[i];
        const uint8_t *base = d->ptr ? (const uint8_t *)d->ptr + d->offset : nullptr;
        if (base && (d->flags & VEXA_MEMDESC_CONST) && p >= base && p < base + d->len)
        {
            *avail = 0;
            return nullptr;
        }
    }
    return p;
}

void host_memory_written(const char *command)
{
    if (!cheevos_hardcore_active())
        return;
    log_info("Achievements hardcore mode disabled by %s\n", command);
    cheevos_state_t *state = cheevos_state_get();
    if (config_get_ptr()->bools.cheevos_hardcore_mode_enable && !state->hardcore_paused)
        cheevos_toggle_hardcore(state);
}

const cmd_iface_host frontend_hooks = {
    host_version,    host_content_loaded,   host_paused,         content_get_crc,
    host_system_id,  host_content_basename, host_config_param,   host_show_msg,
    host_memory_map, host_ram_pointer,      host_memory_written,
};

} // namespace

void cmd_iface_frontend_init(void)
{
    settings_t *s = config_get_ptr();
    cmd_iface_set_host(&frontend_hooks);
    cmd_iface_init(command_state_get_ptr()->command_handles, s->bools.stdin_cmd_enable,
                   s->bools.network_cmd_enable, (uint16_t)s->uints.network_cmd_port,
                   s->arrays.network_cmd_address);
}
