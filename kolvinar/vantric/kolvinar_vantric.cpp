// The core's side of the plug-in interface: the vexa_* entry points.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <streams/file_stream.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Lumenar64.h"
#include "api/callbacks.h"
#include "api/frontend.h"
#include "custom/audio/audio_backend_vantric.h"
#include "custom/frontend_callbacks.h"
#include "custom/input/input_plugin.h"
#include "custom/video/vi_framebuffer.h"
#include "device/cart/cart.h"
#include "device/controllers/game_controller.h"
#include "device/memory/memory.h"
#include "glsm/glsm.h"
#include "main/cheat.h"
#include "main/machine_assembly.h"
#include "main/main.h"
#include "main/rom.h"
#include "main/savestates.h"
#include "main/util.h"
#include "osal/osal_files.h"
#include "plugin/plugin.h"
#include "rsp_plugin.h"
#include "vantric/libco/co.h"
#include "vantric/options.h"
#include "vantric/vantric_glue.h"

vexa_environment_t environ_cb = nullptr;
vexa_video_refresh_t video_cb = nullptr;
vexa_audio_sample_batch_t audio_batch_cb = nullptr;
vexa_input_poll_t poll_cb = nullptr;
vexa_input_state_t input_cb = nullptr;
struct vexa_rumble_interface rumble = {nullptr};

uint32_t vexa_screen_width = 640;
uint32_t vexa_screen_height = 480;
float vexa_screen_aspect = 4.0f / 3.0f;
uint32_t EnableThreadedRenderer = 0;
uint32_t EnableFrameDuping = 0;

namespace
{

vexa_log_printf_t log_cb = nullptr;
struct vexa_perf_callback perf_cb;
bool perf_cb_valid = false;
vexa_clear_thread_waits_cb_t environ_clear_thread_waits_cb = nullptr;

cothread_t vexa_thread = nullptr;
cothread_t game_thread = nullptr;
// With the threaded renderer game_thread runs the GL command loop, on the frontend's thread
// where its context is current, and the machine runs on emu_thread; the renderer's GL calls
// reach GL only through the loop. Chosen at each load, fixed while the game runs.
bool threaded_renderer = false;
bool game_thread_runs_loop = false;
// The frontend took the hardware context with its frame buffer's top row first.
bool output_rows_top_first = false;
std::thread emu_thread;

// The frontend's audio callback. With the threaded renderer the machine makes its sound on the
// emulation thread, and the frontend's audio path is not made for a second thread: the samples
// are held here and handed on from the frontend's thread at the end of each run.
vexa_audio_sample_batch_t frontend_audio_batch = nullptr;
std::mutex audio_relay_mutex;
std::vector<int16_t> audio_relay;     // interleaved stereo, oldest first
std::vector<int16_t> audio_relay_out; // the frontend thread's copy being handed on
enum
{
    AUDIO_RELAY_MAX_FRAMES = 44100
}; // a second of sound: older frames are dropped

// The frontend's input callback. With the threaded renderer the machine reads its controllers on
// the emulation thread, and the frontend's callbacks are not made for a second thread: the input
// is read on the frontend's thread at each run, and the machine reads that copy.
vexa_input_state_t frontend_input_state = nullptr;
struct input_copy
{
    int16_t joypad[4][16];   // each port's buttons, by joypad id
    int16_t analog[4][2][2]; // each port's sticks: [index][axis]
};
std::mutex input_copy_mutex;
input_copy input_seen{};

// A rumble pak's rumble, made on the emulation thread with the threaded renderer: the latest
// strength of each port's effects is held here and handed on from the frontend's thread at the
// end of each run.
std::mutex rumble_relay_mutex;
struct rumble_setting
{
    uint16_t strength = 0;
    bool changed = false;
};
rumble_setting rumble_relay[4][2]; // [port][effect]

// While the threaded renderer's machine runs it is its thread's alone: a state job or a cheat
// change the frontend's thread asks for is handed over here, and the emulation thread takes it
// between two of its frames (vexa_return). A state job goes through a buffer of the glue's own,
// so that one the frontend stopped waiting for never writes into the frontend's memory.
enum class handover_stage
{
    idle,
    posted, // waits for the emulation thread
    taken,  // the machine has the job; it runs at its next interrupt check
    done,   // result holds its answer
};
std::mutex handover_mutex;
std::vector<std::function<void()>> machine_calls; // cheat changes, oldest first
handover_stage state_stage = handover_stage::idle;
savestates_job state_job = savestates_job_nothing;
bool state_abandoned = false; // the frontend stopped waiting for the taken job
int state_result = 0;
std::vector<uint8_t> state_buffer;
// How long the frontend's thread waits for a state job before it gives up on it.
constexpr std::chrono::seconds STATE_JOB_WAIT{10};

// The threaded renderer's machine runs only while the frontend's thread is in one of the core's
// calls, as the machine on the co-thread does: the frontend reads and writes the machine's memory
// (save RAM, system RAM) between its runs, through the pointers vexa_get_memory_data hands out.
// Each run lets the machine run one frame and waits until it is parked at the frame's end; a
// state job wakes the parked machine, which parks again once the job is done. All under
// handover_mutex.
std::condition_variable machine_wakes;
bool frame_granted = false;    // the machine may run its next frame
bool in_granted_frame = false; // the emulation thread's own: it runs a frame a run let it run
std::atomic<bool> machine_parked{false}; // waits for the frontend, queues no GL call
// A machine that did not end its frame within FRAME_WAIT (stuck in a wait) runs on by itself,
// and the runs do not wait for it again until it has parked.
std::atomic<bool> machine_adrift{false};
constexpr std::chrono::seconds FRAME_WAIT{2};

// Flags shared with the emulation (a thread of its own with the threaded renderer).
std::atomic<bool> initializing{true};
std::atomic<bool> emu_started{false};
std::atomic<bool> emu_finished{false};
std::atomic<bool> vexa_savestate_complete{false};
std::atomic<int> vexa_savestate_result{0};
std::atomic<bool> vantric_swap_buffer{false};
// A stop or a reset the frontend's thread asks of the threaded renderer's machine, which takes
// it on its own thread between two of its frames (the machine is its thread's alone).
std::atomic<bool> stop_requested{false};
std::atomic<bool> reset_requested{false};

bool first_context_reset = false;
bool emu_initialized = false;
bool game_loaded = false;
bool co_create_failed = false;
int GamesharkActive = 0;

char *vexa_dd_path_img = nullptr;
char *vexa_dd_path_rom = nullptr;
std::string system_directory;
bool system_directory_known = false;

kv64p_rom_header rom_header;

enum
{
    EMU_STACK_SIZE = 8 * 1024 * 1024,
    GL_LOOP_STACK_SIZE = 0x800000
};
// Entries into the command loop at unload before the emulation thread is given up: each one
// ends at a swap or after a few idle waits of the loop.
enum
{
    SHUTDOWN_ENTRIES = 1000
};

const struct vexa_subsystem_memory_info disk_memory[] = {{"srm", VEXA_MEMORY_SUBSYSTEM_FIRST + 1}};
const struct vexa_subsystem_rom_info dd_roms[] = {
    {"Disk", "ndd", true, false, true, disk_memory, 1},
    {"Cartridge", "n64|v64|z64|bin|u1", true, false, true, nullptr, 0},
};
const struct vexa_subsystem_info subsystems[] = {
    {"N64 Disk Drive", "ndd", dd_roms, 2, 1},
    {nullptr, nullptr, nullptr, 0, 0},
};

const struct vexa_controller_description port_types[] = {
    {"Controller", VEXA_DEVICE_JOYPAD},
    {"VexaPad", VEXA_DEVICE_JOYPAD},
};
const struct vexa_controller_info ports[] = {
    {port_types, 2}, {port_types, 2}, {port_types, 2}, {port_types, 2}, {nullptr, 0},
};

size_t relay_audio(const int16_t *data, size_t frames)
{
    const size_t taken = frames;
    if (data == nullptr)
    {
        return taken;
    }
    if (frames > AUDIO_RELAY_MAX_FRAMES)
    {
        data += 2 * (frames - AUDIO_RELAY_MAX_FRAMES);
        frames = AUDIO_RELAY_MAX_FRAMES;
    }
    std::lock_guard<std::mutex> lock(audio_relay_mutex);
    const size_t held = audio_relay.size() / 2;
    if (held + frames > AUDIO_RELAY_MAX_FRAMES)
    {
        audio_relay.erase(audio_relay.begin(),
                          audio_relay.begin() +
                              2 * std::ptrdiff_t(held + frames - AUDIO_RELAY_MAX_FRAMES));
    }
    audio_relay.insert(audio_relay.end(), data, data + 2 * frames);
    return taken;
}

void flush_audio_relay(void)
{
    {
        std::lock_guard<std::mutex> lock(audio_relay_mutex);
        audio_relay_out.swap(audio_relay);
        audio_relay.clear();
    }
    const size_t frames = audio_relay_out.size() / 2;
    size_t sent = 0;
    // A frontend that takes nothing must not hold the run.
    for (unsigned stalls = 0; sent < frames && frontend_audio_batch != nullptr && stalls <= 16;)
    {
        const size_t taken = frontend_audio_batch(audio_relay_out.data() + 2 * sent, frames - sent);
        stalls += taken == 0 ? 1 : 0;
        sent += taken;
    }
    audio_relay_out.clear();
}

// The audio path the machine uses: straight to the frontend, or through the relay.
void route_audio(void)
{
    audio_batch_cb = threaded_renderer ? relay_audio : frontend_audio_batch;
    std::lock_guard<std::mutex> lock(audio_relay_mutex);
    audio_relay.clear();
}

int16_t copied_input_state(unsigned port, unsigned device, unsigned index, unsigned id)
{
    if (port > 3)
    {
        return 0;
    }
    std::lock_guard<std::mutex> lock(input_copy_mutex);
    switch (device)
    {
        case VEXA_DEVICE_JOYPAD:
            if (id == VEXA_DEVICE_ID_JOYPAD_MASK)
            {
                uint16_t mask = 0;
                for (unsigned b = 0; b < 16; ++b)
                {
                    mask = uint16_t(mask | (input_seen.joypad[port][b] != 0 ? 1u << b : 0u));
                }
                return int16_t(mask);
            }
            return id < 16 ? input_seen.joypad[port][id] : 0;
        case VEXA_DEVICE_ANALOG:
            return index < 2 && id < 2 ? input_seen.analog[port][index][id] : 0;
        default:
            return 0;
    }
}

// The frontend's input as the machine reads it, taken on the frontend's thread.
void copy_input(void)
{
    if (poll_cb != nullptr)
    {
        poll_cb();
    }
    input_copy next{};
    if (frontend_input_state != nullptr)
    {
        for (unsigned port = 0; port < 4; ++port)
        {
            for (unsigned id = 0; id < 16; ++id)
            {
                next.joypad[port][id] = frontend_input_state(port, VEXA_DEVICE_JOYPAD, 0, id);
            }
            for (unsigned index = 0; index < 2; ++index)
            {
                for (unsigned axis = 0; axis < 2; ++axis)
                {
                    next.analog[port][index][axis] =
                        frontend_input_state(port, VEXA_DEVICE_ANALOG, index, axis);
                }
            }
        }
    }
    std::lock_guard<std::mutex> lock(input_copy_mutex);
    input_seen = next;
}

bool relay_rumble(unsigned port, enum vexa_rumble_effect effect, uint16_t strength)
{
    if (port > 3 || (effect != VEXA_RUMBLE_STRONG && effect != VEXA_RUMBLE_WEAK))
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(rumble_relay_mutex);
    rumble_relay[port][effect] = rumble_setting{strength, true};
    return true;
}

// Hands the frontend each rumble strength that changed since the last run, on its thread.
void flush_rumble_relay(void)
{
    rumble_setting settings[4][2];
    {
        std::lock_guard<std::mutex> lock(rumble_relay_mutex);
        std::copy(&rumble_relay[0][0], &rumble_relay[0][0] + 8, &settings[0][0]);
        for (auto &port : rumble_relay)
        {
            for (auto &effect : port)
            {
                effect.changed = false;
            }
        }
    }
    for (unsigned port = 0; port < 4; ++port)
    {
        for (unsigned effect = 0; effect < 2; ++effect)
        {
            if (settings[port][effect].changed && rumble.set_rumble_state != nullptr)
            {
                rumble.set_rumble_state(port, vexa_rumble_effect(effect),
                                        settings[port][effect].strength);
            }
        }
    }
}

void clear_rumble_relay(void)
{
    std::lock_guard<std::mutex> lock(rumble_relay_mutex);
    for (auto &port : rumble_relay)
    {
        for (auto &effect : port)
        {
            effect = rumble_setting{};
        }
    }
}

// The input callback the machine uses: the frontend's, or the copy. Set only while no emulation
// thread runs.
void route_input(void)
{
    const vexa_input_state_t wanted = threaded_renderer ? copied_input_state : frontend_input_state;
    if (input_cb != wanted)
    {
        input_cb = wanted;
    }
}

bool emulation_thread_runs(void);

// Runs the cheat changes still queued: on the emulation thread between two frames, or on the
// frontend's thread once no emulation thread runs any more.
void run_machine_calls(void)
{
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(handover_mutex);
        calls.swap(machine_calls);
    }
    for (const auto &call : calls)
    {
        call();
    }
}

// A change of the machine's state asked for on the frontend's thread: handed over to the
// threaded renderer's emulation thread while it runs, else made at once (after any still queued).
void on_machine(std::function<void()> call)
{
    if (emulation_thread_runs())
    {
        std::lock_guard<std::mutex> lock(handover_mutex);
        machine_calls.push_back(std::move(call));
        return;
    }
    run_machine_calls();
    call();
}

// An option change a running game takes at once: read on the frontend's thread, set where the
// machine runs.
void hand_over_input_options(const input_option_values &values)
{
    on_machine([values] { apply_input_options(values); });
}

// The emulation thread's side of the hand-over, between two of its frames.
void take_handovers(void)
{
    run_machine_calls();
    std::lock_guard<std::mutex> lock(handover_mutex);
    if (state_stage == handover_stage::taken && state_abandoned &&
        savestates_get_job() != savestates_job_nothing)
    {
        // Nobody waits for it any more: it is not run after all.
        savestates_set_job(savestates_job_nothing, savestates_type_kv64p, nullptr, 0);
        state_stage = handover_stage::idle;
    }
    else if (state_stage == handover_stage::posted)
    {
        // Taken at the interrupt check that follows, on this thread.
        state_stage = handover_stage::taken;
        savestates_set_job(state_job, savestates_type_kv64p, state_buffer.data(),
                           state_buffer.size());
    }
}

// Once the emulation thread has ended: what it left of the hand-over is settled on this thread.
void settle_handovers(void)
{
    run_machine_calls();
    std::lock_guard<std::mutex> lock(handover_mutex);
    if (state_stage == handover_stage::taken)
    {
        savestates_set_job(savestates_job_nothing, savestates_type_kv64p, nullptr, 0);
    }
    state_stage = handover_stage::idle;
    state_abandoned = false;
    state_buffer = std::vector<uint8_t>();
}

// The emulation thread between two frames, or after a state job outside a frame: parked until
// the frontend's thread lets it run a frame, asks it to stop, or hands it a state job (a job it
// took and has not done yet, one it could not take at once, keeps it running).
void park_machine(void)
{
    std::unique_lock<std::mutex> lock(handover_mutex);
    const auto woken = []
    {
        return frame_granted || stop_requested || state_stage == handover_stage::posted ||
               (state_stage == handover_stage::taken && !state_abandoned);
    };
    if (woken())
    {
        in_granted_frame = frame_granted;
        frame_granted = false;
        return;
    }
    machine_parked = true;
    machine_adrift = false;
    // The command loop hands back once it has run what the frame queued.
    opengl::FunctionWrapper::wakeCommandLoop();
    machine_wakes.wait(lock, woken);
    machine_parked = false;
    in_granted_frame = frame_granted;
    frame_granted = false;
}

// The frontend's thread wakes the parked machine for a frame, or for a stop.
void grant_frame(void)
{
    std::lock_guard<std::mutex> lock(handover_mutex);
    frame_granted = true;
    machine_parked = false; // parked again only at the end of this frame
    machine_wakes.notify_all();
}

void request_stop(void)
{
    std::lock_guard<std::mutex> lock(handover_mutex);
    stop_requested = true;
    machine_wakes.notify_all();
}

bool machine_waits(void)
{
    return machine_parked;
}

void glue_log(enum vexa_log_level level, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
void glue_log(enum vexa_log_level level, const char *fmt, ...)
{
    if (log_cb == nullptr)
    {
        return;
    }
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);
    log_cb(level, "%s", buffer);
}

// The machine's messages reach the frontend's log at their own level: its errors as errors.
void n64DebugCallback(void *, int level, const char *message)
{
    if (log_cb == nullptr)
    {
        return;
    }
    char buffer[1024];
    std::snprintf(buffer, sizeof(buffer), "kolvinar: %s\n", message);
    const vexa_log_level to = level == KV64MSG_ERROR     ? VEXA_LOG_ERROR
                              : level == KV64MSG_WARNING ? VEXA_LOG_WARN
                              : level == KV64MSG_VERBOSE ? VEXA_LOG_DEBUG
                                                         : VEXA_LOG_INFO;
    log_cb(to, "%s", buffer);
}

void n64StateCallback(void *, kv64p_core_param param, int value)
{
    if (param == KV64CORE_STATE_LOADCOMPLETE || param == KV64CORE_STATE_SAVECOMPLETE)
    {
        {
            std::lock_guard<std::mutex> lock(handover_mutex);
            if (state_stage == handover_stage::taken)
            {
                state_stage = state_abandoned ? handover_stage::idle : handover_stage::done;
                state_result = value;
            }
        }
        vexa_savestate_result = value;
        vexa_savestate_complete = true;
    }
}

bool hardware_renderer(void)
{
    return current_rdp_type == RDP_PLUGIN_LUMENAR64;
}

// Runs the machine until it stops: on the emulation co-thread, or on an OS thread of its own
// with the threaded renderer (the thread then simply ends).
void EmuThreadFunction(void)
{
    glue_log(VEXA_LOG_DEBUG, "kolvinar: [EmuThread] KV64CMD_EXECUTE\n");
    initializing = false;
    emu_started = true;
    CoreDoCommand(KV64CMD_EXECUTE, 0, nullptr);
    emu_finished = true;
}

void emu_cothread_entry(void)
{
    EmuThreadFunction();
    // The machine has stopped (or never started): this co-thread has nothing left to run and
    // must not return, so it keeps handing control back.
    for (;;)
    {
        co_switch(vexa_thread);
    }
}

bool savestate_done(void)
{
    return vexa_savestate_complete;
}

void drop_game_thread(void)
{
    if (game_thread != nullptr)
    {
        co_delete(game_thread); // never resumed again: its machine or its loop has finished
        game_thread = nullptr;
    }
    if (game_thread_runs_loop)
    {
        opengl::FunctionWrapper::detachCommandLoop();
        game_thread_runs_loop = false;
    }
}

bool create_game_thread(void)
{
    vexa_thread = co_active();
    if (game_thread != nullptr && !emu_started && !game_thread_runs_loop)
    {
        return true; // a fresh co-thread that has not run yet can be used as it is
    }
    drop_game_thread();
    initializing = true;
    emu_started = false;
    emu_finished = false;
    game_thread = co_create(EMU_STACK_SIZE, emu_cothread_entry);
    co_create_failed = game_thread == nullptr;
    if (co_create_failed)
    {
        glue_log(VEXA_LOG_ERROR, "kolvinar: failed to create the emulation co-thread\n");
    }
    return !co_create_failed;
}

// The threaded renderer's co-thread: the GL command loop, attached to the wrapper so that the
// renderer's window start turns threaded mode on. The machine's thread starts at the first run.
bool create_loop_thread(void)
{
    vexa_thread = co_active();
    drop_game_thread();
    initializing = true;
    emu_started = false;
    emu_finished = false;
    stop_requested = false;
    reset_requested = false;
    threaded_gl_safe_shutdown = false;
    game_thread = co_create(GL_LOOP_STACK_SIZE, lum64_thr_gl_invoke_command_loop);
    co_create_failed = game_thread == nullptr;
    if (co_create_failed)
    {
        glue_log(VEXA_LOG_ERROR, "kolvinar: failed to create the GL command loop's co-thread\n");
        return false;
    }
    game_thread_runs_loop = true;
    {
        std::lock_guard<std::mutex> lock(handover_mutex);
        frame_granted = false;
        in_granted_frame = false;
        machine_parked = false;
        machine_adrift = false;
    }
    opengl::FunctionWrapper::attachCommandLoop(vexa_thread, savestate_done, machine_waits);
    return true;
}

bool machine_running(void)
{
    return emu_started && !emu_finished;
}

// The threaded renderer's machine runs on its own thread, and may still take a hand-over.
bool emulation_thread_runs(void)
{
    return threaded_renderer && emu_thread.joinable() && !emu_finished;
}

// Runs the machine until it has stopped (the co-thread then hands control back for good).
void stop_machine(void)
{
    if (!machine_running() || game_thread == nullptr)
    {
        return;
    }
    CoreDoCommand(KV64CMD_STOP, 0, nullptr);
    for (int i = 0; i < 4 && !emu_finished; ++i)
    {
        co_switch(game_thread);
    }
}

void gl_bind(void);
void gl_unbind(void);

// One stretch of the command loop on this thread, with the core's GL state on the context.
void enter_command_loop(void)
{
    gl_bind();
    co_switch(game_thread);
    gl_unbind();
}

bool start_emu_thread(void)
{
    try
    {
        emu_thread = std::thread(EmuThreadFunction);
        glue_log(VEXA_LOG_INFO,
                 "kolvinar: threaded renderer: the emulation runs on a thread of its own\n");
        return true;
    }
    catch (const std::system_error &e)
    {
        glue_log(VEXA_LOG_ERROR, "kolvinar: failed to start the emulation thread: %s\n", e.what());
        emu_finished = true;
        return false;
    }
}

// One of the threaded renderer's runs: the machine runs its frame while the command loop runs its
// GL calls on this thread, and the run ends once the machine is parked at the frame's end. A
// machine that has just started runs its first frame without being let.
void run_threaded_frame(bool started)
{
    if (!started)
    {
        grant_frame();
    }
    const auto give_up = std::chrono::steady_clock::now() + FRAME_WAIT;
    do
    {
        enter_command_loop();
    } while (!machine_parked && !machine_adrift && emulation_thread_runs() &&
             !threaded_gl_safe_shutdown && std::chrono::steady_clock::now() < give_up);
    if (!machine_parked && !machine_adrift && emulation_thread_runs() && !threaded_gl_safe_shutdown)
    {
        glue_log(VEXA_LOG_WARN, "kolvinar: the emulation thread did not end its frame in time\n");
        machine_adrift = true;
    }
}

// Stops the machine on its own thread: its run loop ends with the renderer's shutdown, which
// queues the loop's last commands. The loop is entered until it has run them, so that the
// emulation thread's waits on it end, then the thread is joined.
void stop_threaded_machine(void)
{
    if (!emu_thread.joinable())
    {
        return;
    }
    // The machine takes the stop between two of its frames, once it runs (its renderer may still
    // be starting, its GL calls waiting for the loop): the loop is entered until then.
    request_stop();
    for (int i = 0; i < SHUTDOWN_ENTRIES && !threaded_gl_safe_shutdown; ++i)
    {
        // A machine that ended before its renderer turned threaded mode on queues nothing more.
        if (emu_finished && !opengl::FunctionWrapper::isThreaded())
        {
            break;
        }
        enter_command_loop();
    }
    if (emu_finished || threaded_gl_safe_shutdown)
    {
        emu_thread.join();
        threaded_renderer = false;
        settle_handovers();
        flush_rumble_relay();
    }
    else
    {
        // Joining would hang the frontend: the thread is left to itself (and never switches
        // co-threads, which belong to this thread).
        glue_log(VEXA_LOG_ERROR, "kolvinar: the emulation thread did not stop\n");
        emu_thread.detach();
    }
    drop_game_thread();
    route_audio();
    route_input();
    clear_rumble_relay();
}

// The renderer's objects live in the frontend's context, which the frontend may replace while a
// game runs (a change between window and full screen re-creates its video driver). They are
// released with the old context and made again in the new one; the threaded renderer keeps its
// objects as they are.
bool renderer_follows_context(void)
{
    return hardware_renderer() && !threaded_renderer;
}

void context_reset(void)
{
    glue_log(VEXA_LOG_DEBUG, "kolvinar: context_reset()\n");
    glsm_ctl(GLSM_CTL_STATE_CONTEXT_RESET, nullptr);
    if (!first_context_reset && renderer_follows_context())
    {
        glue_log(VEXA_LOG_DEBUG, "kolvinar: the renderer's objects are made in the new context\n");
        gl_bind();
        lum64ContextRestored();
        gl_unbind();
    }
    if (first_context_reset)
    {
        first_context_reset = false;
        glsm_ctl(GLSM_CTL_STATE_SETUP, nullptr);
        if (!emu_initialized)
        {
            emu_initialized = true;
            plugin_connect_all();
        }
    }
}

void context_destroy(void)
{
    if (renderer_follows_context())
    {
        glue_log(VEXA_LOG_DEBUG, "kolvinar: the renderer's objects go with the context\n");
        gl_bind();
        lum64ContextLost();
        gl_unbind();
    }
    glsm_ctl(GLSM_CTL_STATE_CONTEXT_DESTROY, nullptr);
}

// The core's GL state goes onto the shared context for a stretch of core work, and off again.
void gl_bind(void)
{
    if (hardware_renderer())
    {
        glsm_ctl(GLSM_CTL_STATE_BIND, nullptr);
    }
}

void gl_unbind(void)
{
    if (hardware_renderer())
    {
        glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr);
    }
}

// Every run of the frontend's frame shows something: the VI's picture, else the last frame
// again (frame duping on) or black, as a television shows a blanked VI.
void present_vi_frame(void)
{
    static vi_frame frame;
    // The black picture is never written: calloc hands over memory the system zeroes only where
    // the frontend reads it (a screen's worth of fresh pages, written, cost a first frame several
    // milliseconds).
    static std::unique_ptr<uint32_t, decltype(&std::free)> black(nullptr, &std::free);
    static size_t black_pixels = 0;
    if (video_cb == nullptr)
    {
        return;
    }
    if (vi_read_frame(&g_dev, &frame))
    {
        video_cb(frame.pixels.data(), frame.width, frame.height, size_t(frame.width) * 4);
    }
    else if (EnableFrameDuping)
    {
        video_cb(nullptr, vexa_screen_width, vexa_screen_height, 0);
    }
    else
    {
        const size_t pixels = size_t(vexa_screen_width) * vexa_screen_height;
        if (black_pixels != pixels || black == nullptr)
        {
            black.reset(static_cast<uint32_t *>(std::calloc(pixels, sizeof(uint32_t))));
            black_pixels = black != nullptr ? pixels : 0;
        }
        if (black == nullptr)
        {
            video_cb(nullptr, vexa_screen_width, vexa_screen_height, 0);
            return;
        }
        video_cb(black.get(), vexa_screen_width, vexa_screen_height, size_t(vexa_screen_width) * 4);
    }
}

void free_dd_paths(void)
{
    std::free(vexa_dd_path_img);
    std::free(vexa_dd_path_rom);
    vexa_dd_path_img = nullptr;
    vexa_dd_path_rom = nullptr;
}

// The threaded renderer's state job: handed over to the emulation thread, which takes it at its
// next frame. The command loop runs meanwhile, as the machine's renderer may wait for it.
bool run_threaded_job(savestates_job job, void *buffer, size_t size)
{
    vexa_savestate_complete = false;
    {
        std::lock_guard<std::mutex> lock(handover_mutex);
        if (state_stage != handover_stage::idle)
        {
            glue_log(VEXA_LOG_ERROR,
                     "kolvinar: an earlier state job is still with the emulation thread\n");
            vexa_savestate_complete = true;
            return false;
        }
        try
        {
            if (job == savestates_job_load)
            {
                const uint8_t *in = static_cast<const uint8_t *>(buffer);
                state_buffer.assign(in, in + size);
            }
            else
            {
                state_buffer.resize(SAVESTATE_SIZE);
            }
        }
        catch (const std::bad_alloc &)
        {
            glue_log(VEXA_LOG_ERROR, "kolvinar: no memory for the state job\n");
            vexa_savestate_complete = true;
            return false;
        }
        state_job = job;
        state_abandoned = false;
        state_result = 0;
        state_stage = handover_stage::posted;
        machine_wakes.notify_all();
    }
    // The job is taken within a frame; a machine that gets nowhere (its thread stuck in a wait)
    // is given up on after a while.
    const auto give_up = std::chrono::steady_clock::now() + STATE_JOB_WAIT;
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(handover_mutex);
            if (state_stage == handover_stage::done)
            {
                break;
            }
        }
        if (!emulation_thread_runs() || threaded_gl_safe_shutdown ||
            std::chrono::steady_clock::now() >= give_up)
        {
            break;
        }
        // The loop hands back after each command while the job is pending.
        enter_command_loop();
    }
    bool ok = false;
    bool answered = false;
    {
        std::lock_guard<std::mutex> lock(handover_mutex);
        if (state_stage == handover_stage::done)
        {
            answered = true;
            ok = state_result != 0;
            if (ok && job == savestates_job_save)
            {
                std::memcpy(buffer, state_buffer.data(), std::min(size, state_buffer.size()));
            }
            state_stage = handover_stage::idle;
        }
        else if (state_stage == handover_stage::posted)
        {
            state_stage = handover_stage::idle;
        }
        else if (state_stage == handover_stage::taken)
        {
            state_abandoned = true;
        }
    }
    if (!answered)
    {
        glue_log(VEXA_LOG_ERROR,
                 "kolvinar: the emulation thread did not carry out the state job\n");
    }
    vexa_savestate_complete = true;
    return ok;
}

bool run_job(savestates_job job, void *buffer, size_t size)
{
    // A state handed over before the first frame (the second instance a frontend runs ahead
    // with loads one at once) needs a machine to take it: the machine is started here, on the
    // co-thread or on its own thread, and runs up to the end of its first frame, as the first run
    // would.
    if (job == savestates_job_load && buffer != nullptr && size >= SAVESTATE_SIZE && game_loaded &&
        initializing && !emu_started && !first_context_reset && game_thread != nullptr)
    {
        if (!threaded_renderer)
        {
            co_switch(game_thread);
        }
        else if (!emu_thread.joinable() && !emu_finished && !threaded_gl_safe_shutdown &&
                 start_emu_thread())
        {
            run_threaded_frame(true);
        }
    }
    if (initializing || !machine_running() || buffer == nullptr || size < SAVESTATE_SIZE)
    {
        return false;
    }
    if (threaded_renderer)
    {
        return emulation_thread_runs() && run_threaded_job(job, buffer, size);
    }
    vexa_savestate_complete = false;
    vexa_savestate_result = 0;
    savestates_set_job(job, savestates_type_kv64p, buffer, size);
    // The job runs at the machine's next interrupt check, normally within one frame; a machine
    // that never gets there (an RSP task that stays locked) gives up after a while.
    for (int frames = 0; frames < 600 && !vexa_savestate_complete && machine_running(); ++frames)
    {
        co_switch(game_thread);
    }
    if (!vexa_savestate_complete)
    {
        savestates_set_job(savestates_job_nothing, savestates_type_kv64p, nullptr, 0);
        return false;
    }
    return vexa_savestate_result != 0;
}

} // namespace

// ---- services to the rest of the core ----

const char *vexa_system_directory(void)
{
    if (environ_cb == nullptr)
    {
        return nullptr;
    }
    const char *dir = nullptr;
    if (!environ_cb(VEXA_ENVIRONMENT_SYSTEM_DIRECTORY, &dir) || dir == nullptr)
    {
        return nullptr;
    }
    system_directory = dir;
    system_directory_known = true;
    return system_directory.c_str();
}

const char *vexa_dd_disk_path(void)
{
    return vexa_dd_path_img;
}

// The disk's written sectors are kept in the frontend's save folder, named after the disk image:
// the image itself may be a copy the frontend removes when the game closes. Without a save folder
// the save lies beside the image.
void vexa_dd_save_path(const char *image_path, char *out, size_t size)
{
    const char *dir = nullptr;
    if (environ_cb != nullptr && environ_cb(VEXA_ENVIRONMENT_GET_SAVE_DIRECTORY, &dir) &&
        dir != nullptr && dir[0] != '\0')
    {
        const char *name = image_path;
        for (const char *p = image_path; *p != '\0'; ++p)
        {
            if (*p == '/' || *p == '\\')
            {
                name = p + 1;
            }
        }
        const size_t n = std::strlen(dir);
        const bool slash = dir[n - 1] == '/' || dir[n - 1] == '\\';
        std::snprintf(out, size, "%s%s%s.save", dir, slash ? "" : "/", name);
        return;
    }
    std::snprintf(out, size, "%s.save", image_path);
}

int vexa_dd_open_disk(file_storage *fstorage, const char *path)
{
    char save[4096];
    char beside[4096];
    vexa_dd_save_path(path, save, sizeof(save));
    // An earlier save beside the image is still taken when the save folder holds none.
    std::snprintf(beside, sizeof(beside), "%s.save", path);
    // Only a save of a whole disk's size is taken, the size of the file read.
    for (const char *candidate : {save, beside})
    {
        if (open_rom_file_storage(fstorage, candidate, MAME_FORMAT_DUMP_SIZE) == 0)
        {
            std::free(fstorage->filename);
            fstorage->filename = strdup(path);
            return 0;
        }
    }
    return open_rom_file_storage(fstorage, path);
}

// Writes the whole disk image to the disk's save file, through a temporary name.
static void dd_disk_save(void *storage)
{
    file_storage *fs = static_cast<file_storage *>(storage);
    if (fs->filename == nullptr || fs->data == nullptr)
    {
        return;
    }
    char save[4096];
    vexa_dd_save_path(fs->filename, save, sizeof(save));
    // A name of this write's own, so that another instance or an earlier write still in flight
    // never shares the temporary file.
    char tmp[sizeof(save) + 64];
    if (!filestream_temp_path(save, tmp, sizeof(tmp)))
    {
        DebugMessage(KV64MSG_ERROR, "Failed to write the 64DD disk save file %s", save);
        return;
    }
    FILE *f = std::fopen(tmp, "wb");
    bool ok = f != nullptr && std::fwrite(fs->data, 1, fs->size, f) == fs->size;
    if (f != nullptr && std::fclose(f) != 0)
    {
        ok = false;
    }
    if (!ok || std::rename(tmp, save) != 0)
    {
        std::remove(tmp);
        DebugMessage(KV64MSG_ERROR, "Failed to write the 64DD disk save file %s", save);
    }
}

const storage_backend_interface g_idd_disk_storage = {file_storage_data, file_storage_size,
                                                      dd_disk_save};

void vantric_swap_buffers(void)
{
    vantric_swap_buffer = true;
}

uint32_t get_vexa_screen_width(void)
{
    return vexa_screen_width;
}

uint32_t get_vexa_screen_height(void)
{
    return vexa_screen_height;
}

static int event_gameshark_active(void)
{
    return GamesharkActive;
}

static void event_set_gameshark(int active)
{
    int state = active ? 1 : 0;
    if (state == GamesharkActive)
    {
        return;
    }
    GamesharkActive = state;
    StateChanged(KV64CORE_INPUT_GAMESHARK, state);
}

// The emulation co-thread hands control back at each vertical interrupt. On the threaded
// renderer's emulation thread there is nothing to switch to: that thread is paced by the frames
// the command loop has not presented yet, and takes here what the frontend's thread handed over.
static void vexa_return(void)
{
    if (!threaded_renderer)
    {
        co_switch(vexa_thread);
        return;
    }
    in_granted_frame = false;
    park_machine();
    take_handovers();
    if (stop_requested.exchange(false))
    {
        CoreDoCommand(KV64CMD_STOP, 0, nullptr);
    }
    else if (reset_requested.exchange(false))
    {
        CoreDoCommand(KV64CMD_RESET, 0, nullptr);
    }
}

// A state job runs at the machine's next interrupt check; the frontend's run_job waits for it on
// the emulation co-thread, which hands back right after it instead of running on to the end of
// the next frame (a save would otherwise move the game on by a frame the frontend never shows).
// The threaded renderer's emulation thread goes on in a frame a run let it run; a job it took while
// parked between two runs parks it again, and it takes a job handed over meanwhile at once.
static bool vexa_state_job_return(void)
{
    if (threaded_renderer)
    {
        if (in_granted_frame)
        {
            return false;
        }
        park_machine();
        take_handovers();
        return true;
    }
    co_switch(vexa_thread);
    return true;
}

// With the threaded renderer the frontend polls before each of its frames (asked for at load) and
// the input is copied at each run: its poll must not run on the emulation thread.
static void vexa_poll_input(void)
{
    if (poll_cb != nullptr && !threaded_renderer)
    {
        poll_cb();
    }
}

static void main_run_finished(void)
{
    emu_finished = true;
    if (!threaded_renderer)
    {
        co_switch(vexa_thread);
    }
}

const machine_host *kolvinar_glue_host(void)
{
    static const machine_host host = {
        vexa_system_directory,
        vexa_dd_disk_path,
        vexa_dd_open_disk,
        &g_idd_disk_storage,
        g_input_plugin_functions,
        &g_icontroller_input_backend_plugin_compat,
        &g_irumble_backend_plugin_compat,
        &g_ijoybus_device_plugin_compat,
        audio_out_backend_interface{set_audio_format_via_vantric, push_audio_samples_via_vantric},
        vexa_poll_input,
        vexa_return,
        vexa_state_job_return,
        main_run_finished,
        event_gameshark_active,
        event_set_gameshark,
        lum64_plugin_functions(),
        hle_plugin_functions(),
        hleSetRdramSize,
    };
    return &host;
}

namespace
{

// The frontend's system folder as the renderer asks for it: the frontend's answer each time.
const char *renderer_system_directory(void)
{
    const char *sys = nullptr;
    if (environ_cb == nullptr || !environ_cb(VEXA_ENVIRONMENT_SYSTEM_DIRECTORY, &sys))
    {
        return nullptr;
    }
    return sys;
}

uint32_t threaded_renderer_option(void)
{
    return EnableThreadedRenderer;
}

uint32_t output_top_first_answer(void)
{
    return output_rows_top_first ? 1 : 0;
}

// The renderer's line for the frontend's screen: kept until the run ends, and handed over on the
// frontend's thread then (the threaded renderer's machine has a thread of its own).
std::mutex renderer_message_mutex;
std::string renderer_message_text;
unsigned renderer_message_frames = 0;

void renderer_message(const char *text, unsigned frames)
{
    std::lock_guard<std::mutex> lock(renderer_message_mutex);
    renderer_message_text = text != nullptr ? text : "";
    renderer_message_frames = frames;
}

void flush_renderer_message(void)
{
    std::string text;
    unsigned frames = 0;
    {
        std::lock_guard<std::mutex> lock(renderer_message_mutex);
        text.swap(renderer_message_text);
        frames = renderer_message_frames;
    }
    if (!text.empty() && environ_cb != nullptr)
    {
        vexa_message msg = {text.c_str(), frames};
        environ_cb(VEXA_ENVIRONMENT_SET_MESSAGE, &msg);
    }
}

// A task whose microcode the core does not know reached the RSP: the RSP emulation or the renderer
// ended it without running it. The player is told once a game run, in the log and on the screen
// (the machine may be on its own thread: the line waits for the frontend's thread at the run's
// end).
std::atomic<bool> unknown_rsp_program_told{false};

void unknown_rsp_program(const char *what)
{
    if (unknown_rsp_program_told.exchange(true))
    {
        return;
    }
    glue_log(VEXA_LOG_WARN,
             "kolvinar: the RSP was handed %s; the core emulates the RSP at a high level and "
             "cannot run a program's own RSP code\n",
             what != nullptr ? what : "a task it does not know");
    renderer_message("This core emulates the RSP at a high level and cannot run this program's "
                     "own RSP code: its picture or sound may be missing.",
                     600);
}

vexa_environment_t frontend_environment(void)
{
    return environ_cb;
}
vexa_input_state_t frontend_input(void)
{
    return input_cb;
}
vexa_audio_sample_batch_t frontend_audio(void)
{
    return audio_batch_cb;
}
// The frontend's rumble, or the relay while the threaded renderer's machine runs on its thread.
const struct vexa_rumble_interface *frontend_rumble(void)
{
    static const struct vexa_rumble_interface relayed = {relay_rumble};
    return threaded_renderer && rumble.set_rumble_state != nullptr ? &relayed : &rumble;
}

} // namespace

const renderer_host *kolvinar_glue_renderer_host(void)
{
    static const renderer_host host = {
        read_renderer_options,
        renderer_system_directory,
        get_vexa_screen_width,
        get_vexa_screen_height,
        threaded_renderer_option,
        vantric_swap_buffers,
        co_switch,
        renderer_message,
        output_top_first_answer,
        unknown_rsp_program,
    };
    return &host;
}

const backends_frontend *kolvinar_glue_backends_frontend(void)
{
    static const backends_frontend frontend = {frontend_environment, frontend_input, frontend_audio,
                                               frontend_rumble};
    return &frontend;
}

// ---- entry points ----

VEXA_API unsigned vexa_api_version(void)
{
    return VEXA_API_VERSION;
}

VEXA_API void vexa_set_environment(vexa_environment_t cb)
{
    environ_cb = cb;
    environ_cb(VEXA_ENVIRONMENT_SET_SUBSYSTEM_INFO, const_cast<vexa_subsystem_info *>(subsystems));
    environ_cb(VEXA_ENVIRONMENT_GET_CLEAR_ALL_THREAD_WAITS_CB, &environ_clear_thread_waits_cb);
    unsigned version = 0;
    if (environ_cb(VEXA_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) && version != 0)
    {
        environ_cb(VEXA_ENVIRONMENT_SET_CORE_OPTIONS,
                   const_cast<vexa_core_option_definition *>(option_defs_for_frontend()));
    }
    else
    {
        vexa_variable *vars = build_legacy_variables(option_defs_us);
        if (vars != nullptr)
        {
            environ_cb(VEXA_ENVIRONMENT_SET_VARIABLES, vars);
            free_legacy_variables(vars);
        }
    }
    environ_cb(VEXA_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<vexa_controller_info *>(ports));
}

VEXA_API void vexa_set_video_refresh(vexa_video_refresh_t cb)
{
    video_cb = cb;
}

VEXA_API void vexa_set_audio_sample(vexa_audio_sample_t) {}

VEXA_API void vexa_set_audio_sample_batch(vexa_audio_sample_batch_t cb)
{
    frontend_audio_batch = cb;
    route_audio();
}

VEXA_API void vexa_set_input_poll(vexa_input_poll_t cb)
{
    poll_cb = cb;
}

VEXA_API void vexa_set_input_state(vexa_input_state_t cb)
{
    frontend_input_state = cb;
    route_input();
}

VEXA_API void vexa_init(void)
{
    machine_set_host(kolvinar_glue_host());
    renderer_set_host(kolvinar_glue_renderer_host());
    hle_set_unknown_task_report(unknown_rsp_program);
    backends_set_frontend(kolvinar_glue_backends_frontend());
    if (environ_cb != nullptr)
    {
        if (const char *dir = vexa_system_directory())
        {
            std::string path = dir;
            if (!path.empty() && path.back() != '/' && path.back() != '\\')
            {
                path += "/";
            }
            path += "Kolvinar";
            if (path.size() < 2048)
            {
                osal_mkdirp(osal_from_utf8(path).c_str());
            }
        }
        struct vexa_log_callback logging = {nullptr};
        log_cb = environ_cb(VEXA_ENVIRONMENT_GET_LOG_INTERFACE, &logging) ? logging.log : nullptr;
        std::memset(&perf_cb, 0, sizeof(perf_cb));
        perf_cb_valid = environ_cb(VEXA_ENVIRONMENT_GET_PERF_INTERFACE, &perf_cb);
        enum vexa_pixel_format fmt = VEXA_PIXEL_FORMAT_XRGB8888;
        environ_cb(VEXA_ENVIRONMENT_SET_PIXEL_FORMAT, &fmt);
        environ_cb(VEXA_ENVIRONMENT_GET_RUMBLE_INTERFACE, &rumble);
    }
    // The threaded renderer's loop co-thread is made at load, once the option is known.
    create_game_thread();
}

VEXA_API void vexa_deinit(void)
{
    // A machine that never started is not entered: its co-thread has nothing to finish.
    stop_threaded_machine();
    stop_machine();
    if (game_loaded && !machine_running())
    {
        CoreDoCommand(KV64CMD_ROM_CLOSE, 0, nullptr);
        game_loaded = false;
    }
    // Nothing runs on the emulation co-thread any more: its stack, the memory block and the
    // catalogue are released, so that unloading the library leaves nothing behind.
    if (!machine_running())
    {
        drop_game_thread();
        threaded_renderer = false;
        output_rows_top_first = false;
        emu_started = false;
        emu_finished = false;
        initializing = true;
        CoreShutdown();
    }
    deinit_audio_vantric();
    if (perf_cb_valid && perf_cb.perf_log != nullptr)
    {
        perf_cb.perf_log();
    }
}

VEXA_API void vexa_get_system_info(struct vexa_system_info *info)
{
    info->library_name = "Kolvinar-Next";
    info->library_version = "2.1-GLES3 88271970";
    info->valid_extensions = "n64|v64|z64|bin|u1";
    info->need_fullpath = false;
    info->block_extract = false;
}

VEXA_API void vexa_get_system_av_info(struct vexa_system_av_info *info)
{
    info->geometry.base_width = vexa_screen_width;
    info->geometry.base_height = vexa_screen_height;
    info->geometry.max_width = vexa_screen_width;
    info->geometry.max_height = vexa_screen_height;
    info->geometry.aspect_ratio = vexa_screen_aspect;
    info->timing.fps = ROM_PARAMS.systemtype == SYSTEM_PAL ? 50.0 : 60.0;
    info->timing.sample_rate = 44100.0;
}

VEXA_API unsigned vexa_get_region(void)
{
    return ROM_PARAMS.systemtype == SYSTEM_PAL ? VEXA_REGION_PAL : VEXA_REGION_NTSC;
}

// Tells the frontend which parts of the save-RAM block a save file of one of the game's save
// memories alone fills (a save of a part's size goes there, not to the block's start).
static void declare_save_ram_parts(void)
{
    if (environ_cb == nullptr)
    {
        return;
    }
    save_memory_part found[4];
    size_t n = save_memory_raw_parts(ROM_SETTINGS.savetype, ROM_PARAMS.sram_bytes, found, 4);
    static vexa_save_ram_part parts[4];
    for (size_t i = 0; i < n; ++i)
    {
        parts[i] = {found[i].offset, found[i].size, found[i].name};
    }
    vexa_save_ram_parts list = {parts, static_cast<unsigned>(n)};
    environ_cb(VEXA_ENVIRONMENT_SET_SAVE_RAM_PARTS, &list);
}

VEXA_API bool vexa_load_game(const struct vexa_game_info *game)
{
    if (game == nullptr || game->data == nullptr || game->size == 0)
    {
        glue_log(VEXA_LOG_ERROR, game != nullptr && game->size == 0
                                     ? "kolvinar: failed to load ROM: the file is empty\n"
                                     : "kolvinar: failed to load ROM\n");
        return false;
    }
    // The cartridge window holds 64 MiB: a larger image is refused before anything of the machine
    // is touched, with its size (a file of gigabytes is no ROM at all).
    if (game->size > CART_ROM_MAX_SIZE)
    {
        glue_log(VEXA_LOG_ERROR,
                 "kolvinar: failed to load ROM: the image of %zu bytes is larger than the %u bytes "
                 "of the cartridge\n",
                 game->size, CART_ROM_MAX_SIZE);
        return false;
    }
    if (vexa_dd_path_img == nullptr && game->path != nullptr)
    {
        std::string dd = std::string(game->path) + ".ndd";
        if (FILE *f = fopen_regular(dd.c_str()))
        {
            std::fclose(f);
            vexa_dd_path_img = strdup(dd.c_str());
        }
    }
    vexa_savestate_complete = true;

    format_sram(saved_memory.sram);
    format_eeprom(saved_memory.eeprom, sizeof(saved_memory.eeprom));
    format_flashram(saved_memory.flashram);
    for (auto &pak : saved_memory.mempack)
    {
        format_mempak(pak);
    }

    update_variables(true, hand_over_input_options);
    unknown_rsp_program_told = false;

    // A machine still running from an earlier game is stopped and its ROM closed first.
    stop_threaded_machine();
    stop_machine();
    if (game_loaded && !machine_running())
    {
        CoreDoCommand(KV64CMD_ROM_CLOSE, 0, nullptr);
        game_loaded = false;
    }

    init_audio_vantric(2048);

    output_rows_top_first = false;
    if (hardware_renderer())
    {
        glsm_ctx_params_t params;
        std::memset(&params, 0, sizeof(params));
        params.context_reset = context_reset;
        params.context_destroy = context_destroy;
        params.environ_cb = environ_cb;
        params.stencil = false;
        // The renderer's frame buffers hold the N64's lines top first: a frontend framebuffer
        // in that order takes the shown frame's rows as they are, a plain copy.
        params.top_left_origin = true;
        output_rows_top_first = glsm_ctl(GLSM_CTL_STATE_CONTEXT_INIT, &params);
        if (!output_rows_top_first)
        {
            // Without a hardware context no renderer draws: the frame the VI scans out of RDRAM
            // is shown instead.
            glue_log(VEXA_LOG_WARN, "kolvinar: vantric frontend doesn't have OpenGL support, "
                                    "showing the VI frame buffer\n");
            current_rdp_type = RDP_PLUGIN_NONE;
            gfx = gfx_plugin_functions{};
        }
    }

    // The threaded renderer needs the hardware context: without one the machine runs on the
    // emulation co-thread as always.
    threaded_renderer = hardware_renderer() && EnableThreadedRenderer == 1;
    if (!(threaded_renderer ? create_loop_thread() : create_game_thread()))
    {
        threaded_renderer = false;
        route_audio();
        route_input();
        return false;
    }
    route_audio();
    route_input();

    int err =
        CoreStartup(0x20102, ".", nullptr, nullptr, n64DebugCallback, nullptr, n64StateCallback);
    if (err != KV64ERR_SUCCESS && err != KV64ERR_ALREADY_INIT)
    {
        // Without the core API (no memory block, no ROM catalogue) there is no machine to load.
        glue_log(VEXA_LOG_ERROR, "kolvinar: failed to initialize core (err=%i)\n", err);
        return false;
    }

    glue_log(VEXA_LOG_DEBUG, "kolvinar: [EmuThread] KV64CMD_ROM_OPEN\n");
    if (game->size > 0x7FFFFFFF || CoreDoCommand(KV64CMD_ROM_OPEN, static_cast<int>(game->size),
                                                 const_cast<void *>(game->data)) != KV64ERR_SUCCESS)
    {
        glue_log(VEXA_LOG_ERROR, "kolvinar: failed to load ROM\n");
        return false;
    }
    game_loaded = true;
    declare_save_ram_parts();

    glue_log(VEXA_LOG_DEBUG, "kolvinar: [EmuThread] KV64CMD_ROM_GET_HEADER\n");
    if (CoreDoCommand(KV64CMD_ROM_GET_HEADER, sizeof(rom_header), &rom_header) != KV64ERR_SUCCESS)
    {
        glue_log(VEXA_LOG_ERROR, "kolvinar: failed to query ROM header information\n");
        return false;
    }

    if (hardware_renderer())
    {
        first_context_reset = true;
    }
    else
    {
        first_context_reset = false;
        if (!emu_initialized)
        {
            emu_initialized = true;
            plugin_connect_all();
        }
    }
    update_variables(false, hand_over_input_options);
    return true;
}

VEXA_API bool vexa_load_game_special(unsigned game_type, const struct vexa_game_info *info,
                                     size_t num_info)
{
    free_dd_paths();
    if (game_type != 1 || info == nullptr)
    {
        return false;
    }
    if (num_info != 2 || info[0].path == nullptr || info[1].path == nullptr)
    {
        // Both the disk and the cartridge are required.
        return false;
    }
    vexa_dd_path_img = strdup(info[0].path);
    vexa_dd_path_rom = strdup(info[1].path);
    std::printf("Loading %s...\n", vexa_dd_path_img);
    void *data = nullptr;
    size_t size = 0;
    if (load_file(vexa_dd_path_rom, &data, &size) != file_ok)
    {
        free_dd_paths();
        return false;
    }
    struct vexa_game_info cart = {vexa_dd_path_rom, data, size, nullptr};
    bool ok = vexa_load_game(&cart);
    std::free(data);
    if (!ok)
    {
        // No game, so no disk for the next one either.
        free_dd_paths();
    }
    return ok;
}

VEXA_API void vexa_run(void)
{
    vantric_swap_buffer = false;
    bool updated = false;
    if (environ_cb != nullptr && environ_cb(VEXA_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) &&
        updated)
    {
        update_variables(false, hand_over_input_options);
    }
    if (!game_loaded || game_thread == nullptr)
    {
        return;
    }
    if (threaded_renderer)
    {
        copy_input();
        // The machine starts on its own thread once the frontend has handed over its context;
        // each run then lets it run a frame and executes the renderer's queued GL calls until
        // it has ended it. The loop is never entered after its last hand-back.
        const bool started =
            !emu_thread.joinable() && !emu_finished && !first_context_reset && start_emu_thread();
        if (emu_thread.joinable() && !threaded_gl_safe_shutdown)
        {
            run_threaded_frame(started);
        }
        flush_audio_relay();
        flush_rumble_relay();
    }
    // The machine ends its frame at a vertical interrupt, or after a frame's worth of time
    // without one. A machine that has stopped is not entered again.
    else if (!emu_finished)
    {
        enter_command_loop();
    }
    flush_renderer_message();
    // The renderer draws only once the frontend has handed over its context; until then (a
    // frontend that accepted the request but never resets a context) the VI's picture shows.
    if (hardware_renderer() && !first_context_reset)
    {
        if (vantric_swap_buffer && video_cb != nullptr)
        {
            video_cb(VEXA_HW_FRAME_BUFFER_VALID, vexa_screen_width, vexa_screen_height, 0);
            return;
        }
        // No new picture this frame (a game that has not programmed the VI yet, or a stuck
        // one): the frontend shows the last one again, so every run still ends in a frame.
        if (video_cb != nullptr)
        {
            video_cb(nullptr, vexa_screen_width, vexa_screen_height, 0);
        }
        return;
    }
    // No renderer is linked into this build: show the frame buffer that the VI scans out.
    present_vi_frame();
}

VEXA_API void vexa_reset(void)
{
    if (threaded_renderer && emu_thread.joinable())
    {
        reset_requested = true;
        return;
    }
    CoreDoCommand(KV64CMD_RESET, 0, nullptr);
}

VEXA_API void vexa_unload_game(void)
{
    // The threaded renderer's machine is stopped and its thread joined here, so that nothing of
    // it outlives the game (the co-thread's machine stops at deinit or at the next load).
    if (threaded_renderer && emu_thread.joinable())
    {
        stop_threaded_machine();
        game_loaded = false;
    }
    CoreDoCommand(KV64CMD_ROM_CLOSE, 0, nullptr);
    emu_initialized = false;
    vexa_savestate_complete = false;
    // The disk image belongs to this game: the next load names its own, or finds one beside it.
    free_dd_paths();
}

VEXA_API size_t vexa_serialize_size(void)
{
    return SAVESTATE_SIZE;
}

VEXA_API bool vexa_serialize(void *data, size_t size)
{
    gl_bind();
    bool ok = run_job(savestates_job_save, data, size);
    gl_unbind();
    return ok;
}

VEXA_API bool vexa_unserialize(const void *data, size_t size)
{
    gl_bind();
    bool ok = run_job(savestates_job_load, const_cast<void *>(data), size);
    gl_unbind();
    return ok;
}

VEXA_API void *vexa_get_memory_data(unsigned id)
{
    switch (id)
    {
        case VEXA_MEMORY_SYSTEM_RAM:
            return g_mem_base != nullptr ? mem_base_u32(g_mem_base, 0) : nullptr;
        case VEXA_MEMORY_SAVE_RAM:
        case VEXA_MEMORY_SUBSYSTEM_FIRST + 1:
            return &saved_memory;
        default:
            return nullptr;
    }
}

VEXA_API size_t vexa_get_memory_size(unsigned id)
{
    switch (id)
    {
        case VEXA_MEMORY_SYSTEM_RAM:
            return RDRAM_MAX_SIZE;
        case VEXA_MEMORY_SAVE_RAM:
        case VEXA_MEMORY_SUBSYSTEM_FIRST + 1:
            return sizeof(saved_memory);
        default:
            return 0;
    }
}

VEXA_API void vexa_cheat_reset(void)
{
    on_machine([] { cheat_delete_all(&g_cheat_ctx); });
}

// Whether the machine's cheat engine acts on codes of this type (the address's top byte).
static bool cheat_type_known(uint32_t address)
{
    switch (address >> 24)
    {
        case 0x80:
        case 0x81:
        case 0x88:
        case 0x89:
        case 0xA0:
        case 0xA1:
        case 0xA8:
        case 0xA9:
        case 0xD0:
        case 0xD1:
        case 0xD2:
        case 0xD3:
        case 0xD8:
        case 0xD9:
        case 0xDA:
        case 0xDB:
        case 0xEE:
        case 0xF0:
        case 0xF1:
            return true;
        default:
            return (address & 0xFFFF0000u) == 0x50000000u;
    }
}

VEXA_API void vexa_cheat_set(unsigned index, bool enabled, const char *codeLine)
{
    if (codeLine == nullptr)
    {
        return;
    }
    char name[256];
    std::snprintf(name, sizeof(name), "cheat_%u", index);
    // At most 256 parts are read; hexadecimal runs after them are ignored.
    enum
    {
        MAX_PARTS = 256
    };
    uint32_t parts[MAX_PARTS];
    int count = 0;
    bool too_long = false;
    const char *p = codeLine;
    while (*p != '\0' && count < MAX_PARTS)
    {
        if (!std::isxdigit(static_cast<unsigned char>(*p)))
        {
            ++p;
            continue;
        }
        const char *start = p;
        while (std::isxdigit(static_cast<unsigned char>(*p)))
        {
            ++p;
        }
        size_t len = static_cast<size_t>(p - start);
        uint32_t v = 0;
        if (len > 8)
        {
            v = 0xFFFFFFFF;
            too_long = true;
        }
        else
        {
            for (const char *c = start; c < p; ++c)
            {
                v = (v << 4) | static_cast<uint32_t>(
                                   std::isdigit(static_cast<unsigned char>(*c))
                                       ? *c - '0'
                                       : (std::tolower(static_cast<unsigned char>(*c)) - 'a' + 10));
            }
        }
        parts[count++] = v;
    }
    kv64p_cheat_code codes[MAX_PARTS / 2];
    int num = count / 2;
    for (int i = 0; i < num; ++i)
    {
        codes[i].address = parts[2 * i];
        codes[i].value = static_cast<int>(parts[2 * i + 1]);
    }
    // A code text the engine cannot act on in full is named in the log: the interface has no
    // answer for the frontend, and such a cheat would otherwise do nothing without a word.
    if (num == 0)
    {
        glue_log(VEXA_LOG_WARN,
                 "kolvinar: cheat %u: \"%.64s\" holds no code (an address and a value)\n", index,
                 codeLine);
    }
    if (count % 2 != 0 && num > 0)
    {
        glue_log(VEXA_LOG_WARN,
                 "kolvinar: cheat %u: the last number of \"%.64s\" has no value and is ignored\n",
                 index, codeLine);
    }
    if (too_long)
    {
        glue_log(VEXA_LOG_WARN,
                 "kolvinar: cheat %u: \"%.64s\" has a number of more than eight digits\n", index,
                 codeLine);
    }
    for (int i = 0; i < num; ++i)
    {
        if (!cheat_type_known(codes[i].address))
        {
            glue_log(VEXA_LOG_WARN,
                     "kolvinar: cheat %u: code %08X %04X is of no known type and does nothing\n",
                     index, codes[i].address, static_cast<unsigned>(codes[i].value) & 0xFFFFu);
        }
        // The code after a repeater is its first address and value, whatever its type.
        if ((codes[i].address & 0xFFFF0000u) == 0x50000000u)
        {
            ++i;
        }
    }
    on_machine(
        [name = std::string(name), list = std::vector<kv64p_cheat_code>(codes, codes + num),
         enabled]
        {
            cheat_add_new(&g_cheat_ctx, name.c_str(), list.data(), int(list.size()));
            cheat_set_enabled(&g_cheat_ctx, name.c_str(), enabled);
        });
}

VEXA_API void vexa_set_controller_port_device(unsigned in_port, unsigned device)
{
    if (in_port > 3)
    {
        return;
    }
    int present = device != VEXA_DEVICE_NONE ? 1 : 0;
    on_machine(
        [in_port, present]
        {
            if (controller[in_port] != nullptr)
            {
                controller[in_port]->Present = present;
            }
            else
            {
                pad_present[in_port] = present;
            }
        });
}
