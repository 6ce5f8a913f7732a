// Run-ahead with one instance (save, run ahead hidden, restore) or a second instance of the core.
#include "5_host/state/runahead.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/host_sys.h"
#include "1_base/services/leftovers.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "3_core/core_impl.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_hw_instance.h"
#include "5_host/drivers/core_callbacks.h"
#include "5_host/drivers/drivers.h"
#include "5_host/state/task_save.h"

// Hides input lag by showing a frame the core would reach only later. runahead_frame runs the real
// frame, saves the state and runs on with the recorded input answers. With one instance the last
// of these frames is shown and the saved state loaded back. With two, the first instance gives the
// sound and the second the picture, and the state is copied across only when input changed or a
// refresh is forced. Hooks on the first instance's entry points record input, notice resets and
// loads, and end run-ahead when the game is unloaded or the core shut down.
struct runahead_state_t
{
    // Cleared when the core cannot give, save or load a state; runahead_frame then runs plain
    // frames.
    bool runahead_usable;
    bool secondary_usable;
    // Makes the next frame with a second instance copy the state over even when no input changed.
    bool input_refresh_forced;
    bool video_was_active;
    bool state_size_checked;
    size_t state_buffer_size;
    // The video frame count at the last call; a jump in it forces a refresh.
    uint64_t last_run_frame;
    // Set by the hooks below and cleared just before the state is saved for the second instance.
    bool input_changed;
    bool audio_suspended;
    bool fast_state_request;
    bool secondary_audio_off;
    // Set until the second instance has been told once that its options changed.
    bool secondary_option_update;
};

static runahead_state_t ra;
static std::vector<uint8_t> &ra_state_buffer(void)
{
    static std::vector<uint8_t> value;
    return value;
}
// True while a state buffer is set up; without it runahead_state_save returns false at once.
static bool ra_state_list;

// Input answers of the real frame, replayed to the frames run ahead.
typedef std::tuple<unsigned, unsigned, unsigned> input_key;
static std::map<input_key, std::vector<uint16_t>> &ra_input_record(void)
{
    static std::map<input_key, std::vector<uint16_t>> value;
    return value;
}

// Hooks.
static bool ra_hooks_core;
static bool ra_hooks_input;
// What the hooks replaced, kept so that the remove functions can put it back.
static void (*ra_orig_deinit)(void);
static void (*ra_orig_unload_game)(void);
static void (*ra_orig_reset)(void);
static bool (*ra_orig_unserialize)(const void *, size_t);
static vexa_input_state_t ra_orig_input_state;

// The second instance.
static core_entry_points ra_second;
static void *ra_second_lib;
static core_callbacks ra_second_cbs;
static bool ra_second_exists;
static bool (*ra_content_inited)(void);
static std::string &ra_second_path(void)
{
    static std::string value;
    return value;
}
static std::string &ra_second_dir(void)
{
    static std::string value;
    return value;
}
static bool ra_have_load_info;
static vexa_game_info ra_load_info;
static std::string &ra_load_path(void)
{
    static std::string value;
    return value;
}
static unsigned long ra_first_runs;
static unsigned long ra_second_runs;

// A second instance of a core that renders through the hardware context draws in a context and
// frame buffer of its own: its request (kept here, not handed to the frontend, whose record
// belongs to the first instance), and the context made for it once its game is loaded.
static bool ra_second_hw_requested;
static vexa_hw_render_callback ra_second_hw;
static video_hw_instance *ra_second_gl;

// The second instance's calls run in its context (nothing changes without one).
struct ra_second_context
{
    // The destructor leaves the context on every way out of the block. Copies are ruled out below,
    // as each would leave it once more.
    ra_second_context()
    {
        video_hw_instance_enter(ra_second_gl);
    }
    ~ra_second_context()
    {
        video_hw_instance_leave(ra_second_gl);
    }
    ra_second_context(const ra_second_context &) = delete;
    ra_second_context &operator=(const ra_second_context &) = delete;
};

static uintptr_t ra_second_hw_framebuffer(void)
{
    return video_hw_instance_framebuffer(ra_second_gl);
}

// A frame the second instance shows: its picture goes into the frontend's frame buffer, and the
// frontend takes it there in its own context as it takes the first instance's.
static void ra_second_video_frame(const void *data, unsigned width, unsigned height, size_t pitch)
{
    if (!ra_second_gl)
    {
        ra_second_cbs.frame(data, width, height, pitch);
        return;
    }
    // The core calls this from inside vexa_run, within its own context. The frontend takes the
    // frame in the frontend's context, so this one is left for the call and entered again before
    // the core goes on.
    video_hw_instance_leave(ra_second_gl);
    if (data == VEXA_HW_FRAME_BUFFER_VALID && video_state_get_ptr()->video_active)
        video_hw_instance_copy_to_frontend(ra_second_gl);
    ra_second_cbs.frame(data, width, height, pitch);
    video_hw_instance_enter(ra_second_gl);
}

// Gives the loaded second instance its context and frame buffer, of the size of its largest
// frame, and lets it make its objects there.
static bool ra_second_hw_start(void)
{
    if (!ra_second_hw_requested)
        return true;
    if (ra_second_hw.context_type != VEXA_HW_CONTEXT_OPENGLES3 &&
        ra_second_hw.context_type != VEXA_HW_CONTEXT_OPENGLES2 &&
        ra_second_hw.context_type != VEXA_HW_CONTEXT_OPENGLES_VERSION)
    {
        log_warn("[Run-Ahead]: The second instance asks for a context of a kind it cannot have "
                 "(%u).\n",
                 (unsigned)ra_second_hw.context_type);
        return false;
    }
    vexa_system_av_info av{};
    if (ra_second.vexa_get_system_av_info)
        ra_second.vexa_get_system_av_info(&av);
    // A maximum of 0 falls back to the base size: a core that gives only a base of 320 by 240 gets
    // a buffer of 320 by 240.
    unsigned width = av.geometry.max_width ? av.geometry.max_width : av.geometry.base_width;
    unsigned height = av.geometry.max_height ? av.geometry.max_height : av.geometry.base_height;
    ra_second_gl = video_hw_instance_new(width, height, ra_second_hw.depth, ra_second_hw.stencil);
    if (!ra_second_gl)
        return false;
    // The core makes its objects in context_reset, so the second context has to be current while
    // it runs.
    if (ra_second_hw.context_reset)
    {
        ra_second_context in_context;
        ra_second_hw.context_reset();
    }
    return true;
}

static void ra_secondary_stop(void);

// Unlike runahead_flags_reset, this leaves the known state size and the last frame count alone.
void runahead_init_flags(void)
{
    ra.runahead_usable = true;
    ra.secondary_usable = true;
    ra.input_refresh_forced = true;
    ra.video_was_active = true;
}

bool runahead_audio_suspended(void)
{
    return ra.audio_suspended;
}

// The audio layer drops the core's audio of the frames run-ahead runs unseen.
void runahead_install(void)
{
    audio_driver_set_suspend_hook(runahead_audio_suspended);
}

bool runahead_fast_state_request(void)
{
    return ra.fast_state_request;
}

bool runahead_secondary_audio_off(void)
{
    return ra.secondary_audio_off;
}

void runahead_option_updated(void)
{
    ra.secondary_option_update = true;
}

void runahead_set_content_query(bool (*content_inited)(void))
{
    ra_content_inited = content_inited;
}

bool runahead_secondary_exists(void)
{
    return ra_second_exists;
}

// Does nothing while there is no second instance; ra_secondary_start sends it the recorded devices
// itself.
void runahead_secondary_set_port_device(unsigned port, unsigned device)
{
    if (ra_second_exists && ra_second.symbols_inited && ra_second.vexa_set_controller_port_device)
        ra_second.vexa_set_controller_port_device(port, device);
}

void runahead_run_counts(unsigned long *first, unsigned long *second)
{
    if (first)
        *first = ra_first_runs;
    if (second)
        *second = ra_second_runs;
}

// Answers 0 for anything not asked about so far, since a frame run ahead may ask for input that
// the real one did not.
static uint16_t input_record_get_value(unsigned port, unsigned device, unsigned index, unsigned id)
{
    auto it = ra_input_record().find(input_key(port, device, index));
    if (it == ra_input_record().end() || id >= it->second.size())
        return 0;
    return it->second[id];
}

static void input_record_set(unsigned port, unsigned device, unsigned index, unsigned id,
                             uint16_t value)
{
    if (id >= 0x10000)
        return;
    auto &values = ra_input_record()[input_key(port, device, index)];
    if (values.empty())
        values.assign(256, 0);
    if (id >= values.size())
    {
        // Doubles until the id fits: id 300 in a vector of 256 gives 512.
        size_t cap = values.size() ? values.size() : 32;
        while (cap <= id)
            cap *= 2;
        values.resize(cap, 0);
    }
    values[id] = value;
}

static int16_t input_record_get(unsigned port, unsigned device, unsigned index, unsigned id)
{
    return (int16_t)input_record_get_value(port, device, index, id);
}

static void ra_poll_nothing(void) {}

// Stands between the core and the frontend's input: passes the answer on, records it for the
// frames run ahead and notes any difference from the last one. The comparison comes before the
// store, which would otherwise hide the change. A first answer of 0 counts as unchanged, since a
// missing entry reads as 0.
static int16_t runahead_input_state_hook(unsigned port, unsigned device, unsigned index,
                                         unsigned id)
{
    int16_t value = ra_orig_input_state ? ra_orig_input_state(port, device, index, id) : 0;
    if ((uint16_t)value != input_record_get_value(port, device, index, id))
        ra.input_changed = true;
    input_record_set(port, device, index, id, (uint16_t)value);
    return value;
}

static void runahead_reset_hook(void)
{
    // A reset takes the first instance to a state the second does not have, so the next frame must
    // copy it over.
    ra.input_changed = true;
    if (ra_orig_reset)
        ra_orig_reset();
}

static bool runahead_unserialize_hook(const void *data, size_t size)
{
    // A loaded state counts as a change for the same reason; runahead_state_load undoes the mark
    // for its own loads.
    ra.input_changed = true;
    return ra_orig_unserialize ? ra_orig_unserialize(data, size) : false;
}

static void ra_remove_input_hooks(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!ra_hooks_input)
        return;
    st->core_cb.state = ra_orig_input_state;
    if (st->core.vexa_set_input_state && ra_orig_input_state)
        st->core.vexa_set_input_state(ra_orig_input_state);
    // Answers from this game must not be replayed to the next one or compared with its input.
    ra_input_record().clear();
    st->core.vexa_reset = ra_orig_reset;
    st->core.vexa_unserialize = ra_orig_unserialize;
    ra_hooks_input = false;
}

static void ra_install_input_hooks(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // Installing twice would store the hook as its own original, and it would then call itself
    // without end.
    if (ra_hooks_input)
        return;
    ra_orig_input_state = st->core_cb.state;
    st->core_cb.state = runahead_input_state_hook;
    st->core.vexa_set_input_state(runahead_input_state_hook);
    ra_orig_reset = st->core.vexa_reset;
    st->core.vexa_reset = runahead_reset_hook;
    ra_orig_unserialize = st->core.vexa_unserialize;
    st->core.vexa_unserialize = runahead_unserialize_hook;
    ra_hooks_input = true;
}

static void ra_remove_core_hooks(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!ra_hooks_core)
        return;
    st->core.vexa_deinit = ra_orig_deinit;
    st->core.vexa_unload_game = ra_orig_unload_game;
    ra_hooks_core = false;
}

static void ra_remove_hooks(void)
{
    ra_remove_core_hooks();
    ra_remove_input_hooks();
}

static void ra_state_list_free(void)
{
    ra_state_buffer().clear();
    ra_state_buffer().shrink_to_fit();
    ra_state_list = false;
}

void runahead_flags_reset(void)
{
    ra.runahead_usable = true;
    ra.secondary_usable = true;
    ra.input_refresh_forced = true;
    ra.video_was_active = true;
    ra.state_size_checked = false;
    ra.state_buffer_size = 0;
    ra.last_run_frame = 0;
}

static void ra_reset_state(void)
{
    ra_state_list_free();
    runahead_flags_reset();
}

static void ra_unhook_and_reset(void)
{
    ra_remove_core_hooks();
    ra_remove_input_hooks();
    ra_reset_state();
    ra_secondary_stop();
}

static void runahead_unload_game_hook(void)
{
    void (*orig)(void) = ra_orig_unload_game;
    ra_unhook_and_reset();
    if (orig)
        orig();
    core_env_get()->poll_type_override = 0;
}

static void runahead_deinit_hook(void)
{
    void (*orig)(void) = ra_orig_deinit;
    ra_unhook_and_reset();
    if (orig)
        orig();
}

// Run-ahead is off for this game: nothing of it stays, the second instance included (the hooks
// that would end it with the first instance go here).
static void ra_switch_off(void)
{
    // Stays false until runahead_init_flags or runahead_flags_reset is called from elsewhere, as
    // the hooks that would reset it are removed below.
    ra.runahead_usable = false;
    ra_state_list_free();
    ra_remove_hooks();
    ra.state_buffer_size = 0;
    ra_secondary_stop();
}

// Prepares run-ahead on the first frame that wants it: asks the core for its state size, puts the
// hooks in and sizes the buffer. A size of 0 means the core has no save states, so run-ahead is
// turned off and false returned. state_size_checked keeps this from being repeated on each frame.
static bool runahead_setup(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    ra.fast_state_request = true;
    size_t size = st->core.vexa_serialize_size ? st->core.vexa_serialize_size() : 0;
    ra.fast_state_request = false;
    ra_state_list_free();
    ra_state_list = true;
    ra.state_buffer_size = size;
    ra.state_size_checked = true;
    ra.video_was_active = video_state_get_ptr()->video_active;
    if (size == 0)
    {
        ra.runahead_usable = false;
        ra_state_list_free();
        ra_remove_hooks();
        ra.state_buffer_size = 0;
        return false;
    }
    if (!ra_hooks_core)
    {
        ra_orig_deinit = st->core.vexa_deinit;
        ra_orig_unload_game = st->core.vexa_unload_game;
        st->core.vexa_deinit = runahead_deinit_hook;
        st->core.vexa_unload_game = runahead_unload_game_hook;
        ra_hooks_core = true;
    }
    ra_install_input_hooks();
    ra.input_refresh_forced = true;
    ra_state_buffer().assign(size, 0);
    return true;
}

// Saves into a buffer of the size that runahead_setup asked for once. If the core refuses,
// run-ahead is switched off, which also frees the buffer.
static bool runahead_state_save(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!ra_state_list)
        return false;
    ra.fast_state_request = true;
    bool ok = !ra_state_buffer().empty() &&
              st->core.vexa_serialize(ra_state_buffer().data(), ra_state_buffer().size());
    ra.fast_state_request = false;
    if (!ok)
        ra_switch_off();
    return ok;
}

static bool runahead_state_load(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // The load goes through runahead_unserialize_hook, which marks input as changed. The old mark
    // is put back afterwards, or returning to the real frame would look like new input.
    bool changed = ra.input_changed;
    ra.fast_state_request = true;
    bool ok = !ra_state_buffer().empty() &&
              st->core.vexa_unserialize(ra_state_buffer().data(), ra_state_buffer().size());
    ra.fast_state_request = false;
    ra.input_changed = changed;
    if (!ok)
        ra_switch_off();
    return ok;
}

static void ra_run_first(void)
{
    ra_first_runs++;
    core_run();
}

// Runs one frame without polling and with the recorded answers, so the player's input is read only
// in the real frame. The callbacks are put back afterwards because the next real frame must go
// through the recording hook again.
static void runahead_run_replayed_input(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    vexa_input_poll_t old_poll = st->core_cb.poll;
    vexa_input_state_t old_state = st->core_cb.state;
    st->core_cb.poll = ra_poll_nothing;
    st->core_cb.state = input_record_get;
    st->core.vexa_set_input_poll(ra_poll_nothing);
    st->core.vexa_set_input_state(input_record_get);
    ra_first_runs++;
    st->core.vexa_run();
    st->core_cb.poll = old_poll;
    st->core_cb.state = old_state;
    st->core.vexa_set_input_poll(core_input_poll_cb);
    st->core.vexa_set_input_state(old_state);
}

// A private folder for the copy of the core: made with mkdtemp (mode 0700) so that no other user
// can place or swap the library that is loaded from it. Its name carries this run's process id,
// so that a later start removes it when this run was killed.
static bool ra_make_private_dir(const char *base, std::string &out)
{
    if (!base || !*base || !host_path_mkdir_private(base))
        return false;
    std::string tmpl = leftovers_core_copy_template(base);
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        return false;
    out = buf.data();
    return true;
}

static bool ra_write_private_file(const std::string &path, const void *data, size_t size)
{
    // O_EXCL makes the open fail when something of that name exists, a link included, instead of
    // writing into it.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0)
        return false;
    const uint8_t *p = (const uint8_t *)data;
    size_t left = size;
    while (left)
    {
        // write may take fewer bytes than asked; the rest follows in the next turn. An interrupted
        // call is repeated, and any other failure removes the partial file.
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            close(fd);
            unlink(path.c_str());
            return false;
        }
        p += n;
        left -= (size_t)n;
    }
    // Some file systems report a failed write only on close, so the copy counts as complete only
    // after it.
    if (close(fd) != 0)
    {
        unlink(path.c_str());
        return false;
    }
    return true;
}

// rmdir needs an empty folder, so the file goes first. Clearing the paths makes a second call do
// nothing.
static void ra_remove_copy(void)
{
    if (!ra_second_path().empty())
        unlink(ra_second_path().c_str());
    if (!ra_second_dir().empty())
        rmdir(ra_second_dir().c_str());
    ra_second_path().clear();
    ra_second_dir().clear();
}

// Copies the core library into a private folder and binds the copy.
static bool ra_copy_and_bind(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    const char *name = host_path_basename(st->path_core);
    if (!name || !*name)
        return false;
    // Asked for the same file again, the dynamic loader returns the library already loaded, and
    // both instances would share its static data. A second file gives the second instance data of
    // its own.
    std::vector<uint8_t> lib;
    if (!host_read_file(st->path_core, lib))
        return false;

    const char *bases[2] = {std::getenv("XDG_RUNTIME_DIR"), host_data_dir()};
    // A folder that cannot be made or written, or from which the copy does not load, sends the
    // loop on to the next base. An unset XDG_RUNTIME_DIR is passed over by ra_make_private_dir.
    for (const char *base : bases)
    {
        std::string dir;
        if (!ra_make_private_dir(base, dir))
            continue;
        std::string path = dir + "/" + name;
        if (!ra_write_private_file(path, lib.data(), lib.size()))
        {
            rmdir(dir.c_str());
            continue;
        }
        ra_second_dir() = dir;
        ra_second_path() = path;
        if (init_vantric_symbols(st, CORE_TYPE_LIBRARY, &ra_second, path.c_str(), &ra_second_lib))
        {
            // The loaded library stays mapped without its file: the copy goes at once, so that
            // no way out of the program (a crash or a kill included) leaves it behind.
            ra_remove_copy();
            return true;
        }
        log_warn("[Run-Ahead]: Could not load the core copy \"%s\".\n", path.c_str());
        ra_remove_copy();
    }
    return false;
}

// Brings up the second instance step by step: bind the copy, set the environment callback,
// initialize, load the game, make the context, then set callbacks and controllers. It needs a core
// that came from a library and the record kept by runahead_keep_load_info.
static bool ra_secondary_start(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (st->core_type != CORE_TYPE_LIBRARY || !ra_have_load_info)
        return false;
    if (!ra_copy_and_bind())
        return false;
    ra_second_hw_requested = false;
    ra_second.symbols_inited = true;
    // Set before vexa_init, so that ra_secondary_stop also takes down an instance that fails
    // halfway.
    ra_second_exists = true;
    ra_second.vexa_set_environment(runahead_environment_callback);
    ra.secondary_option_update = true;
    ra_second.vexa_init();
    ra_second.inited = ra_content_inited && ra_content_inited();

    bool loaded = false;
    if (!ra_load_path().empty())
    {
        vexa_game_info info = ra_load_info;
        info.path = ra_load_path().c_str();
        loaded = ra_second.vexa_load_game(&info);
    }
    else if (core_env_get()->supports_no_game)
        loaded = ra_second.vexa_load_game(nullptr);
    ra_second.game_loaded = loaded;
    // A core that renders through the hardware context asked for one while it loaded: the
    // second instance draws in a context of its own, or not at all.
    if (!loaded || !(ra_content_inited && ra_content_inited()) || !ra_second_hw_start())
    {
        ra_secondary_stop();
        return false;
    }
    core_callbacks_init(&ra_second_cbs);
    ra_second.vexa_set_video_refresh(ra_second_video_frame);
    ra_second.vexa_set_audio_sample(ra_second_cbs.sample);
    ra_second.vexa_set_audio_sample_batch(ra_second_cbs.sample_batch);
    ra_second.vexa_set_input_state(ra_second_cbs.state);
    ra_second.vexa_set_input_poll(ra_second_cbs.poll);

    core_system_t *sys = core_system_get();
    unsigned *devices = core_port_devices();
    unsigned users = host_input_max_users();
    for (unsigned port = 0; port < 16 && port < sys->num_controller_info; port++)
    {
        // Ports past the number of users get device 0: with 2 users, that is port 2 and up.
        unsigned dev = port < users ? devices[port] : 0;
        ra_second.vexa_set_controller_port_device(port, dev);
    }
    for (unsigned i = 0; i < 16; i++)
        devices[i] = UINT_MAX;
    return true;
}

// Ends the second instance, even one only partly started: inited and game_loaded tell what there
// is to undo. With no instance it only clears what is recorded about it.
static void ra_secondary_stop(void)
{
    if (ra_second_exists)
    {
        ra_second_context in_context;
        // context_destroy runs while the core's objects and their context still exist, before the
        // game is unloaded.
        if (ra_second_gl && ra_second_hw.context_destroy)
            ra_second_hw.context_destroy();
        if (ra_second.game_loaded && ra_second.vexa_unload_game)
            ra_second.vexa_unload_game();
        core_env_get()->poll_type_override = 0;
        if (ra_second.inited && ra_second.vexa_deinit)
            ra_second.vexa_deinit();
    }
    // The guard's block has ended, so the context has been left before it is freed.
    video_hw_instance_free(ra_second_gl);
    ra_second_gl = nullptr;
    ra_second_hw_requested = false;
    std::memset(&ra_second_hw, 0, sizeof(ra_second_hw));
    std::memset(&ra_second, 0, sizeof(ra_second));
    if (ra_second_lib)
        host_dylib_close(ra_second_lib);
    ra_second_lib = nullptr;
    ra_second_exists = false;
    ra_remove_copy();
}

// A second instance whose context was made beside a frontend context that has since been made
// anew (the video driver started again) shares nothing with the new one: it starts again.
static void ra_second_drop_stale_context(void)
{
    if (ra_second_exists && ra_second_gl && !video_hw_instance_beside_current(ra_second_gl))
    {
        log_info("[Run-Ahead]: The video context was made anew: the second instance starts "
                 "again.\n");
        ra_secondary_stop();
    }
}

static bool ra_secondary_frame(void)
{
    ra_second_drop_stale_context();
    if (!ra_second_exists && !ra_secondary_start())
    {
        ra_secondary_stop();
        return false;
    }
    // The second instance gets the answers the first one recorded, and its poll does nothing, so
    // running it reads no new input.
    ra_second.vexa_set_input_poll(ra_poll_nothing);
    ra_second.vexa_set_input_state(input_record_get);
    ra_second_runs++;
    ra_second_context in_context;
    ra_second.vexa_run();
    ra_second.vexa_set_input_poll(ra_second_cbs.poll);
    ra_second.vexa_set_input_state(ra_second_cbs.state);
    return true;
}

static bool ra_state_load_secondary(void)
{
    ra_second_drop_stale_context();
    if (!ra_second_exists && !ra_secondary_start())
    {
        ra_secondary_stop();
        return false;
    }
    ra.fast_state_request = true;
    bool ok = false;
    {
        // The block leaves the context before ra_switch_off can free it. The call uses the second
        // instance's own entry point, not the hook, so input_changed stays as it is.
        ra_second_context in_context;
        ok = ra_second.vexa_unserialize(ra_state_buffer().data(), ra_state_buffer().size());
    }
    ra.fast_state_request = false;
    if (!ok)
    {
        ra.runahead_usable = false;
        ra.secondary_usable = false;
        ra_switch_off();
    }
    return ok;
}

// Keeps what the second instance needs to load the same game later. The path is copied and the
// record's pointer nulled, as the caller's string may be gone by then. For special content, or a
// load without info, nothing is kept and ra_secondary_start gives up.
void runahead_keep_load_info(const core_load_game_info *info)
{
    ra_have_load_info = false;
    ra_load_path().clear();
    std::memset(&ra_load_info, 0, sizeof(ra_load_info));
    if (!info || info->special || !info->info)
        return;
    ra_load_info = info->info[0];
    ra_load_path() = info->info[0].path ? info->info[0].path : "";
    ra_load_info.path = nullptr;
    ra_have_load_info = true;
}

bool runahead_environment_callback(unsigned cmd, void *data)
{
    // The second instance's request for a hardware context is its own: the frontend's record
    // and context stay the first instance's, and the second gets a context of its own after its
    // load (a kind other than the first instance's is refused).
    const bool old_record = cmd == VEXA_ENVIRONMENT_SET_HW_RENDER_OLD;
    if ((cmd == VEXA_ENVIRONMENT_SET_HW_RENDER || old_record ||
         cmd == (VEXA_ENVIRONMENT_SET_HW_RENDER | VEXA_ENVIRONMENT_EXPERIMENTAL)) &&
        data)
    {
        vexa_hw_render_callback *cb = (vexa_hw_render_callback *)data;
        if (cb->context_type != core_env_get()->hw_render.context_type)
            return false;
        std::memset(&ra_second_hw, 0, sizeof(ra_second_hw));
        // The older, shorter request is copied only as far as it reaches; the fields behind it
        // keep their zeros.
        std::memcpy(&ra_second_hw, cb,
                    old_record ? VEXA_HW_RENDER_CALLBACK_OLD_SIZE : sizeof(ra_second_hw));
        cb->get_current_framebuffer = ra_second_hw_framebuffer;
        cb->get_proc_address = video_driver_get_proc_address;
        ra_second_hw.get_current_framebuffer = cb->get_current_framebuffer;
        ra_second_hw.get_proc_address = cb->get_proc_address;
        ra_second_hw_requested = true;
        return true;
    }
    if (cmd == VEXA_ENVIRONMENT_SET_HW_SHARED_CONTEXT)
        return false;
    const core_environment_callbacks *env = core_environment_callbacks_get();
    bool result = env && env->second ? env->second(cmd, data) : false;
    // The next GET_VARIABLE_UPDATE is answered with true whatever the frontend said, and then the
    // mark is gone. A core that reads a variable first clears it too.
    if (ra.secondary_option_update)
    {
        if (cmd == VEXA_ENVIRONMENT_GET_VARIABLE_UPDATE)
        {
            if (data)
                *(bool *)data = true;
            ra.secondary_option_update = false;
            return true;
        }
        if (cmd == VEXA_ENVIRONMENT_GET_VARIABLE)
            ra.secondary_option_update = false;
    }
    return result;
}

static void ra_plain_frame(void)
{
    ra_run_first();
    // The second instance did not follow this frame, so it needs a fresh state before it runs
    // ahead again.
    ra.input_refresh_forced = true;
}

// What run-ahead gave up goes on screen and into the log.
static void ra_message(unsigned id, const char *text, unsigned frames)
{
    const char *msg = host_msg(id, text);
    log_warn("[Run-Ahead]: %s\n", msg);
    osd_msg_push(msg, 0, frames, true, nullptr, 0, 0);
}

void runahead_frame(unsigned frames, bool hide_warnings, bool use_secondary)
{
    video_driver_state_t *vst = video_state_get_ptr();
    if (frames == 0 || !ra.runahead_usable)
    {
        ra_plain_frame();
        return;
    }
    // A failed setup has cleared runahead_usable, so the next frame takes the plain way above
    // without a further message.
    if (!ra.state_size_checked && !runahead_setup())
    {
        if (!hide_warnings)
            ra_message(
                308, "Run-Ahead has been disabled because this core does not support save states.",
                120);
        ra_plain_frame();
        return;
    }
    // After 100 at the last call, 101 goes on as usual; 105 means that frames passed without
    // run-ahead and the second instance no longer matches.
    if (vst->video_frame_count != ra.last_run_frame + 1)
        ra.input_refresh_forced = true;
    ra.last_run_frame = vst->video_frame_count;

    if (use_secondary && ra.secondary_usable)
    {
        if (!ra_second_exists && !ra_secondary_start())
        {
            ra_secondary_stop();
            // Only the second instance is given up; the next frame takes the way with one instance
            // below.
            ra.secondary_usable = false;
            ra_message(
                311, "Failed to create second instance.  Run-Ahead will now use only one instance.",
                180);
            ra_plain_frame();
            return;
        }
        // The first instance runs unseen but heard; further down the second is muted, and its last
        // frame is shown.
        vst->video_active = false;
        ra_run_first();
        vst->video_active = ra.video_was_active;
        // Without a change the second instance is still ahead by the right distance and needs just
        // one more run. With frames at 2 and the first instance at frame 10, it stands at 12; when
        // the first reaches 11, one run takes it to 13.
        if (ra.input_changed || ra.input_refresh_forced)
        {
            ra.input_changed = false;
            if (!runahead_state_save())
            {
                ra_message(309, "Failed to save state.  Run-Ahead has been disabled.", 180);
                return;
            }
            if (!ra_state_load_secondary())
            {
                ra_message(310, "Failed to load state.  Run-Ahead has been disabled.", 180);
                return;
            }
            // Runs frames - 1 hidden frames, and the shown one follows below: for 3, two are
            // hidden and one is shown.
            for (unsigned i = 0; i + 1 < frames; i++)
            {
                vst->video_active = false;
                ra.audio_suspended = true;
                ra.secondary_audio_off = true;
                if (!ra_secondary_frame())
                    ra.secondary_usable = false;
                vst->video_active = ra.video_was_active;
            }
        }
        ra.audio_suspended = true;
        ra.secondary_audio_off = true;
        if (!ra_secondary_frame())
            ra.secondary_usable = false;
        ra.audio_suspended = false;
        ra.secondary_audio_off = false;
        ra.input_refresh_forced = false;
        return;
    }

    // With frames at 2, turn 0 runs the real frame unseen and silent and saves the state, turn 1
    // replays the input unseen, and turn 2 replays it with picture and sound and then loads the
    // state of turn 0. The game has moved on by one frame, while the picture came from two frames
    // further on.
    for (unsigned i = 0; i <= frames; i++)
    {
        bool last = i == frames;
        if (!last)
        {
            ra.audio_suspended = true;
            vst->video_active = false;
        }
        if (i == 0)
            ra_run_first();
        else
            runahead_run_replayed_input();
        if (!last)
        {
            vst->video_active = ra.video_was_active;
            ra.audio_suspended = false;
            // Saved after the real frame, not before it, so that its input is part of the state
            // loaded back at the end.
            if (i == 0 && !runahead_state_save())
            {
                ra_message(309, "Failed to save state.  Run-Ahead has been disabled.", 180);
                return;
            }
        }
        else if (!runahead_state_load())
        {
            ra_message(310, "Failed to load state.  Run-Ahead has been disabled.", 180);
            return;
        }
    }
    ra.input_refresh_forced = false;
}
