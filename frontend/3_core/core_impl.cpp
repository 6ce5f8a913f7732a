// Core binding, core calls and unloading.
#include "3_core/core_impl.h"
#include "1_base/services/perf_counters.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "1_base/services/frontend_fatal.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/host_sys.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "3_core/builtin_cores.h"

// Fills a core's entry-point table from a builtin core or a dynamic library, and later closes the
// library and clears what the core had registered. init_vantric_symbols binds either the main
// core, whose handle stays in core_lib_handle, or a second instance, whose handle goes to the
// caller. Beside this stand the frame limit that follows the fast-forward ratio, the paths noted
// when content starts, and a probe that opens a library just long enough to read its system info
// and subsystems. The state is static and used without locks.
static core_host_state_t core_host_st;

core_host_state_t *core_host_state_get_ptr(void)
{
    return &core_host_st;
}

// Null until the main route of init_vantric_symbols opens a library, and null again after
// core_library_close. The handle of a second instance is never stored here.
static void *core_lib_handle;
static char runtime_content_path[4096];
static char runtime_core_path[4096];
static int64_t runtime_start_time;
// These three buffers back the strings that core_get_system_info_from_path hands out. Each holds
// up to 255 characters; longer text is cut.
static char sysinfo_name[256];
static char sysinfo_version[256];
static char sysinfo_extensions[256];
static unsigned core_remembered_devices[16];

// The pointer is kept, not the struct's contents, so the struct must stay alive for as long as it
// is registered.
static const core_environment_callbacks *g_environment;

void core_set_environment_callbacks(const core_environment_callbacks *callbacks)
{
    g_environment = callbacks;
}

const core_environment_callbacks *core_environment_callbacks_get(void)
{
    return g_environment;
}

void *core_library_handle(void)
{
    return core_lib_handle;
}

const char *core_window_title(void)
{
    return core_env_get()->title_buf;
}

const char *core_runtime_content_path(void)
{
    return runtime_content_path;
}

const char *core_runtime_core_path(void)
{
    return runtime_core_path;
}

// Hands out the array itself, so callers can write through it; valid indices are 0 to 15.
unsigned *core_port_devices(void)
{
    return core_remembered_devices;
}

// Without a handle nothing happens, which covers builtin cores and repeated calls. The entry-point
// table is not touched here, so pointers bound from this library must not be called once it is
// closed.
void core_library_close(void)
{
    if (!core_lib_handle)
        return;
    host_dylib_close(core_lib_handle);
    core_lib_handle = nullptr;
    perf_counters_core_clear();
}

void core_system_clear(void)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    // The three arrays belong to the system state and have to be freed before the memset below
    // wipes their pointers. After that the pointers are null, so clearing twice does no harm.
    std::free(core_system_get()->subsystems);
    std::free(core_system_get()->controller_info);
    std::free(core_system_get()->memory_map.descriptors);
    std::memset(core_system_get(), 0, sizeof(core_system_t));
    std::memset(&core_env_get()->keyboard_callback, 0, sizeof(core_env_get()->keyboard_callback));
    core_env_get()->has_keyboard_callback = false;
    std::memset(&core_env_get()->audio_callback, 0, sizeof(core_env_get()->audio_callback));
    // The core's key callback goes with its library, also the copy the menu keeps to restore
    // when it closes; the menu's own hook stays while it is up.
    frontend_state_t *st = frontend_state_get_ptr();
    chs->key_event_cb_saved = nullptr;
    if (!st->menu_alive)
        chs->key_event_cb = nullptr;
}

// Paired by index with the slots in core_symbol_slot: entry 13 is vexa_run in both. A new entry
// point needs the same place in both lists, and the count of 25 changed in both arrays and in the
// loop of core_bind_symbols.
static const char *const core_symbol_names[25] = {"vexa_init",
                                                  "vexa_deinit",
                                                  "vexa_api_version",
                                                  "vexa_get_system_info",
                                                  "vexa_get_system_av_info",
                                                  "vexa_set_environment",
                                                  "vexa_set_video_refresh",
                                                  "vexa_set_audio_sample",
                                                  "vexa_set_audio_sample_batch",
                                                  "vexa_set_input_poll",
                                                  "vexa_set_input_state",
                                                  "vexa_set_controller_port_device",
                                                  "vexa_reset",
                                                  "vexa_run",
                                                  "vexa_serialize_size",
                                                  "vexa_serialize",
                                                  "vexa_unserialize",
                                                  "vexa_cheat_reset",
                                                  "vexa_cheat_set",
                                                  "vexa_load_game",
                                                  "vexa_load_game_special",
                                                  "vexa_unload_game",
                                                  "vexa_get_region",
                                                  "vexa_get_memory_data",
                                                  "vexa_get_memory_size"};

// The slot of entry point i in the table (they follow serialization_quirks in binding order).
static void **core_symbol_slot(core_entry_points *core, size_t i)
{
    // Viewing the typed function pointers as void * slots lets one loop store them all. The index
    // is not checked, so it must be below 25.
    void **slots[25] = {(void **)&core->vexa_init,
                        (void **)&core->vexa_deinit,
                        (void **)&core->vexa_api_version,
                        (void **)&core->vexa_get_system_info,
                        (void **)&core->vexa_get_system_av_info,
                        (void **)&core->vexa_set_environment,
                        (void **)&core->vexa_set_video_refresh,
                        (void **)&core->vexa_set_audio_sample,
                        (void **)&core->vexa_set_audio_sample_batch,
                        (void **)&core->vexa_set_input_poll,
                        (void **)&core->vexa_set_input_state,
                        (void **)&core->vexa_set_controller_port_device,
                        (void **)&core->vexa_reset,
                        (void **)&core->vexa_run,
                        (void **)&core->vexa_serialize_size,
                        (void **)&core->vexa_serialize,
                        (void **)&core->vexa_unserialize,
                        (void **)&core->vexa_cheat_reset,
                        (void **)&core->vexa_cheat_set,
                        (void **)&core->vexa_load_game,
                        (void **)&core->vexa_load_game_special,
                        (void **)&core->vexa_unload_game,
                        (void **)&core->vexa_get_region,
                        (void **)&core->vexa_get_memory_data,
                        (void **)&core->vexa_get_memory_size};
    return slots[i];
}

// Binds every entry point; false at the first missing one (logged).
static bool core_bind_symbols(core_entry_points *core, void *lib)
{
    // The slot is written before the test, so a failure leaves the table half filled. If vexa_run
    // is missing, entries 0 to 12 are bound, 13 is null and the rest keep their old contents.
    for (size_t i = 0; i < 25; i++)
    {
        void *fn = host_dylib_proc(lib, core_symbol_names[i]);
        *core_symbol_slot(core, i) = fn;
        if (!fn)
        {
            log_error("Failed to load symbol: \"%s\"\n", core_symbol_names[i]);
            return false;
        }
    }
    return true;
}

// Builtin types are bound without a library, and lib_handle is left alone. For a library, giving
// both path and lib_handle asks for a second instance; if either is null, the main core is loaded
// from st->path_core. The two routes treat failure differently: the second instance just returns
// false, while the main core shows a message or ends in frontend_fatal.
bool init_vantric_symbols(frontend_state_t *st, enum core_type type, core_entry_points *core,
                          const char *path, void **lib_handle)
{
    if (type == CORE_TYPE_DUMMY || type == CORE_TYPE_IMAGE_VIEWER)
        return builtin_core_bind(type, core);
    if (type != CORE_TYPE_LIBRARY)
        return false;

    if (path && lib_handle)
    {
        // A second instance of the running core: failures come back to the caller, which runs
        // on without it; they never end the running game.
        void *lib = host_dylib_load(path);
        if (!lib)
            return false;
        *lib_handle = lib;
        if (!core_bind_symbols(core, lib))
        {
            host_dylib_close(lib);
            *lib_handle = nullptr;
            // Binding may have stored some pointers into the library just closed, so the whole
            // table is cleared.
            std::memset(core, 0, sizeof(*core));
            return false;
        }
        return true;
    }

    if (!*st->path_core)
    {
        log_error("[Core]: Frontend is built for dynamic vantric cores, but path is not set. "
                  "Cannot continue.\n");
        frontend_fatal("init_vantric_symbols()");
    }
    log_info("[Core]: Loading dynamic vantric core from: \"%s\"\n", st->path_core);
    // The path is rewritten in place before the load, so st->path_core names the file that is
    // really opened, and path_core_changed() is called after the new text is there.
    host_path_make_absolute(st->path_core, sizeof(st->path_core));
    path_core_changed();
    void *lib = host_dylib_load(st->path_core);
    if (!lib)
    {
        const char *msg = host_msg(156, "Failed to open vantric core");
        const char *err = host_dylib_error();
        log_error("%s: \"%s\"\nError(s): %s\n", msg, st->path_core, (err && *err) ? err : "(null)");
        osd_msg_push(msg, 1, 180, true, nullptr, 0, 0);
        return false;
    }
    // Stored before binding, so core_library_handle already returns it if a missing symbol leads
    // to frontend_fatal.
    core_lib_handle = lib;
    if (!core_bind_symbols(core, lib))
        frontend_fatal("init_vantric_symbols()");
    return true;
}

// An active override wins unless its ratio is negative. A ratio of 0 counts as a real choice, and
// core_set_frame_limit turns it into no limit. A null ff means the setting applies.
float core_get_fastforward_ratio(settings_t *settings, const vexa_fastforwarding_override *ff)
{
    if (ff && ff->fastforward && ff->ratio >= 0.0f)
        return ff->ratio;
    return settings->floats.fastforward_ratio;
}

void fastforward_override_reset(vexa_fastforwarding_override *ff)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    if (!ff)
        return;
    // Worked out before the fields are cleared, because it depends on them. An override of 4 over
    // a setting of 2 needs the limit set again; an override equal to the setting changes nothing.
    bool recompute =
        ff->fastforward && ff->ratio >= 0.0f && ff->ratio != settings->floats.fastforward_ratio;
    ff->ratio = 0.0f;
    ff->fastforward = false;
    ff->notification = false;
    ff->inhibit_toggle = false;
    if (recompute)
        core_set_frame_limit(st, settings->floats.fastforward_ratio);
}

// Stores the shortest time per frame in microseconds. At 60 fps, ratio 1 gives 16667 and ratio 2
// gives 8333.
void core_set_frame_limit(frontend_state_t *st, float ratio)
{
    double fps = st->av_info.timing.fps;
    // Written as a negated comparison so that a NaN rate is caught too; fps <= 0.0 would let it
    // through to the division.
    if (ratio < 1.0f || !(fps > 0.0))
    {
        // No limit below a ratio of 1, and none for a core that reports no frame rate.
        st->frame_limit_min_time = 0;
        return;
    }
    st->frame_limit_min_time = (int64_t)std::roundf((float)(1000000.0 / (fps * ratio)));
}

void content_runtime_start(frontend_state_t *st)
{
    runtime_start_time = host_time_usec();
    core_host_state_get_ptr()->core_runtime_usec = 0;
    // Both paths are copied, so they still name what was started if the paths in st change during
    // the run.
    std::snprintf(runtime_content_path, sizeof(runtime_content_path), "%s", st->path_content);
    std::snprintf(runtime_core_path, sizeof(runtime_core_path), "%s", st->path_core);
}

void content_runtime_clear(void)
{
    std::memset(runtime_content_path, 0, sizeof(runtime_content_path));
    std::memset(runtime_core_path, 0, sizeof(runtime_core_path));
}

unsigned core_poll_type_in_effect(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // The override is stored one higher than the poll type, which leaves 0 free to mean none: a
    // stored 1 selects type 0 and a stored 3 selects type 2.
    if (core_env_get()->poll_type_override > 0)
        return core_env_get()->poll_type_override - 1;
    return st->core.poll_type;
}

// True means only that the core was asked. A core without such memory may answer with size 0 and
// null data, as the dummy core does, so callers check both.
bool core_get_memory(core_memory_request *info)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!info || !st->core.vexa_get_memory_size)
        return false;
    info->size = st->core.vexa_get_memory_size(info->id);
    info->data = st->core.vexa_get_memory_data(info->id);
    return true;
}

static bool core_info_environment_callback(unsigned cmd, void *data);
// Where the probe callback writes its answer. The environment callback takes no context argument,
// so the target goes through this static, which is set just for the time the probe callback is
// installed.
static bool *core_info_no_game;

// Opens the library, reads its info and closes it again. On failure neither info nor
// supports_no_game is written. The strings in info point to static buffers and hold until the next
// successful call. With a null supports_no_game the library's environment is not touched, and so
// no subsystems are collected.
bool core_get_system_info_from_path(const char *path, vexa_system_info *info,
                                    bool *supports_no_game)
{
    if (!path || !info)
        return false;
    size_t len = std::strlen(path);
    // The length test keeps the pointer from starting before the text. A path with this ending is
    // turned down without a load attempt and without a message.
    if (len >= 7 && std::strcmp(path + len - 7, "builtin") == 0)
        return false;

    void *lib = host_dylib_load(path);
    typedef void (*get_info_t)(vexa_system_info *);
    typedef void (*set_env_t)(vexa_environment_t);
    get_info_t get_info = lib ? (get_info_t)host_dylib_proc(lib, "vexa_get_system_info") : nullptr;
    // A library that did not open and one that lacks the entry point both end up here, which is
    // why lib is tested before it is closed.
    if (!get_info)
    {
        // Closing the library clears the loader's text, so it is kept first.
        const char *loader_err = host_dylib_error();
        std::string err = loader_err ? loader_err : "";
        if (lib)
            host_dylib_close(lib);
        const char *msg = host_msg(156, "Failed to open vantric core");
        log_error("%s: \"%s\"\n", msg, path);
        log_error("Error(s): %s\n", !err.empty() ? err.c_str() : "(null)");
        // A core chosen from the menu is probed here first, so the player sees the refusal too.
        osd_msg_push(msg, 1, 180, true, nullptr, 0, 0);
        return false;
    }
    vexa_system_info tmp;
    // Zeroed first, so a string the core leaves unset reads as null and becomes empty text below.
    std::memset(&tmp, 0, sizeof(tmp));
    get_info(&tmp);
    if (supports_no_game)
    {
        *supports_no_game = false;
        // If this address equals the one in the running core's table, the probe has reached the
        // library already in use, and the flag is taken from the running core's state.
        set_env_t set_env = (set_env_t)host_dylib_proc(lib, "vexa_set_environment");
        // The running core's own library is not probed again: handing it the probe callbacks would
        // take its environment (log interface and every other answer) away from it.
        if (set_env && set_env == frontend_state_get_ptr()->core.vexa_set_environment)
            *supports_no_game = core_system_get()->supports_no_game;
        else if (set_env)
        {
            core_info_no_game = supports_no_game;
            set_env(core_info_environment_callback);
            // The probe's answers end with the probe: the frontend's own callback goes back, and
            // what the library says to it on the way is not heard.
            if (g_environment && g_environment->main)
            {
                core_env_get()->ignore_environment = true;
                set_env(g_environment->main);
                core_env_get()->ignore_environment = false;
            }
            core_info_no_game = nullptr;
        }
    }
    *info = tmp;
    // The strings in tmp belong to the library, so they must be copied before host_dylib_close;
    // info is then pointed at the copies.
    std::snprintf(sysinfo_name, sizeof(sysinfo_name), "%s",
                  tmp.library_name ? tmp.library_name : "");
    std::snprintf(sysinfo_version, sizeof(sysinfo_version), "%s",
                  tmp.library_version ? tmp.library_version : "");
    std::snprintf(sysinfo_extensions, sizeof(sysinfo_extensions), "%s",
                  tmp.valid_extensions ? tmp.valid_extensions : "");
    info->library_name = sysinfo_name;
    info->library_version = sysinfo_version;
    info->valid_extensions = sysinfo_extensions;
    host_dylib_close(lib);
    return true;
}

// Deep copies of a queried core's subsystems: its own tables go with its library.
enum
{
    CORE_INFO_SUBSYSTEM_MAX = 20,
    CORE_INFO_SUBSYSTEM_ROMS_MAX = 10
};
// Owns the text and the content table of one subsystem. The entries in roms point into rom_desc
// and rom_ext of the same element, so those strings must not move once roms is filled.
struct core_info_subsystem_copy
{
    std::string desc, ident;
    std::vector<std::string> rom_desc, rom_ext;
    std::vector<vexa_subsystem_rom_info> roms;
};
static std::vector<core_info_subsystem_copy> &core_info_subsystem_copies(void)
{
    static std::vector<core_info_subsystem_copy> value;
    return value;
}
// Its entries point into core_info_subsystem_copies, so the two are always cleared and rebuilt
// together.
static std::vector<vexa_subsystem_info> &core_info_subsystem_table(void)
{
    static std::vector<vexa_subsystem_info> value;
    return value;
}

// Gives null and a count of 0 when nothing is held. The pointer holds until a probed core sends
// its subsystem info again.
const vexa_subsystem_info *core_info_subsystems(unsigned *count)
{
    if (count)
        *count = (unsigned)core_info_subsystem_table().size();
    return core_info_subsystem_table().empty() ? nullptr : core_info_subsystem_table().data();
}

static void core_info_keep_subsystems(const vexa_subsystem_info *info)
{
    settings_t *settings = host_settings();
    bool detail = settings->uints.vantric_log_level == 0;
    core_info_subsystem_copies().clear();
    core_info_subsystem_table().clear();
    unsigned count = 0;
    // The list ends at the first entry with a null ident. A null info counts as 0 and leaves both
    // vectors empty.
    while (info && info[count].ident)
        count++;
    for (unsigned i = 0; i < count; i++)
    {
        if (detail)
        {
            log_info("Subsystem ID: %d\nSpecial game type: %s\n  Ident: %s\n  ID: %u\n  Content:\n",
                     (int)i, info[i].desc ? info[i].desc : "", info[i].ident, info[i].id);
            for (unsigned j = 0; j < info[i].num_roms && info[i].roms; j++)
                log_info("    %s (%s)\n", info[i].roms[j].desc ? info[i].roms[j].desc : "",
                         info[i].roms[j].required ? "required" : "optional");
        }
    }
    if (detail)
        log_info("Subsystems: %d\n", (int)count);
    // The log above gives the full number, and only the copy is cut: of 25 subsystems the first 20
    // are kept.
    if (count > CORE_INFO_SUBSYSTEM_MAX)
    {
        log_warn("Subsystems exceed subsystem max, clamping to %d\n", (int)CORE_INFO_SUBSYSTEM_MAX);
        count = CORE_INFO_SUBSYSTEM_MAX;
    }
    // Sized in one step before any pointer is taken, so no element moves afterwards.
    core_info_subsystem_copies().resize(count);
    for (unsigned i = 0; i < count; i++)
    {
        core_info_subsystem_copy &c = core_info_subsystem_copies()[i];
        c.desc = info[i].desc ? info[i].desc : "";
        c.ident = info[i].ident;
        // A null content table counts as empty, whatever num_roms says.
        unsigned roms = info[i].roms ? info[i].num_roms : 0;
        if (roms > CORE_INFO_SUBSYSTEM_ROMS_MAX)
        {
            log_warn("Subsystems exceed subsystem max roms, clamping to %d\n",
                     (int)CORE_INFO_SUBSYSTEM_ROMS_MAX);
            roms = CORE_INFO_SUBSYSTEM_ROMS_MAX;
        }
        // All strings are added before the first c_str() is taken below. A push_back may move the
        // vector, and short strings keep their characters inside the object, so pointers taken
        // earlier could be left dangling.
        for (unsigned j = 0; j < roms; j++)
        {
            c.rom_desc.push_back(info[i].roms[j].desc ? info[i].roms[j].desc : "");
            c.rom_ext.push_back(info[i].roms[j].valid_extensions ? info[i].roms[j].valid_extensions
                                                                 : "");
        }
        c.roms.resize(roms);
        for (unsigned j = 0; j < roms; j++)
        {
            vexa_subsystem_rom_info &r = c.roms[j];
            std::memset(&r, 0, sizeof(r));
            r.desc = c.rom_desc[j].c_str();
            r.valid_extensions = c.rom_ext[j].c_str();
            r.need_fullpath = info[i].roms[j].need_fullpath;
            r.block_extract = info[i].roms[j].block_extract;
            r.required = info[i].roms[j].required;
        }
    }
    // Runs after all copies are complete. The table holds pointers into them and takes just the id
    // directly from the core's data.
    for (unsigned i = 0; i < count; i++)
    {
        core_info_subsystem_copy &c = core_info_subsystem_copies()[i];
        vexa_subsystem_info e;
        std::memset(&e, 0, sizeof(e));
        e.desc = c.desc.c_str();
        e.ident = c.ident.c_str();
        e.roms = c.roms.empty() ? nullptr : c.roms.data();
        e.num_roms = (unsigned)c.roms.size();
        e.id = info[i].id;
        core_info_subsystem_table().push_back(e);
    }
}

// Takes the place of the frontend's environment callback while a library is probed. It answers two
// commands and returns false for the rest, so the probed core gets no log interface or other
// service.
static bool core_info_environment_callback(unsigned cmd, void *data)
{
    if (cmd == VEXA_ENVIRONMENT_SET_SUPPORT_NO_GAME)
    {
        if (core_info_no_game && data)
            *core_info_no_game = *(const bool *)data;
        return true;
    }
    if (cmd == VEXA_ENVIRONMENT_SET_SUBSYSTEM_INFO)
    {
        log_info("[Environ]: SET_SUBSYSTEM_INFO.\n");
        // The data is copied during the call, because the library that owns it is closed at the
        // end of the probe.
        core_info_keep_subsystems((const vexa_subsystem_info *)data);
        return true;
    }
    return false;
}
