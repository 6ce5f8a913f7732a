// The application view: Initialize, SetWindow, Load, Run and Uninitialize of the frontend.
#include "7_app/app_view.h"
#include "4_platform/app_host/platform_driver.h"
#include "4_platform/app_host/uwp_window.h"
#include "4_platform/input/drivers/uwp_input.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <semaphore.h>
#include <thread>
#include <time.h>

#include <log/log.h>
#include <queues/task_queue.h>
#include <winrt/storage/app_dirs.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "4_platform/app_host/path_watch.h"
#include "5_host/content/task_content.h"
#include "5_host/runloop/exit_guard.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"

using namespace winrt_ui;

static int launch_argc;
static char **launch_argv;
static App *current_app;
static std::atomic<bool> stop_requested;
static bool load_failed;

void uwp_set_launch_arguments(int argc, char **argv)
{
    launch_argc = argc;
    launch_argv = argv;
}

// A stop was asked for (window closed, interrupt or terminate signal).
bool uwp_stop_requested(void)
{
    return stop_requested.load();
}

// Interrupt, terminate and hang-up signals. The first asks the run loop to stop and wakes the
// watchdog; a second one ends the process at once. Only lock-free atomics, sem_post, signal and
// raise are used here: all of them may be called from a signal handler.
static std::atomic<int> stop_signals;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
static sem_t stop_wake;
static bool stop_wake_ready;
// Made once and never destroyed: a start can end the process without the driver's deinit (a
// "--command" run, a failed start), and a joinable thread must not be destroyed.
static std::thread *stop_watchdog;
static std::atomic<bool> stop_watchdog_quit;

// How long the main thread has to notice the request between two core frames before the watchdog
// takes the exit over from a frame that does not return.
static const unsigned STOP_GRACE_MS = 250;

static void uwp_on_signal(int sig)
{
    if (stop_signals.fetch_add(1) > 0)
    {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    stop_requested.store(true);
    // A terminate signal is the system's request to suspend: the configuration is saved on the
    // main thread at its next look at the window's events. A hang-up (the terminal or session that
    // started the program went away) ends it the same way, with its exit saves.
    if (sig == SIGTERM || sig == SIGHUP)
        CoreApplication_RequestSuspending();
    sem_post(&stop_wake);
}

static void uwp_stop_watchdog_run(void)
{
    for (;;)
    {
        while (sem_wait(&stop_wake) != 0 && errno == EINTR)
            ;
        if (stop_watchdog_quit.load())
            return;
        for (unsigned waited = 0; waited < STOP_GRACE_MS; waited += 10)
        {
            if (stop_watchdog_quit.load())
                return;
            struct timespec ts = {0, 10 * 1000 * 1000};
            nanosleep(&ts, nullptr);
        }
        if (exit_guard_take_over())
            exit_guard_emergency_exit();
    }
}

static bool uwp_environment_get(int *argc, char *argv[], void *, void *)
{
    frontend_uwp_get_env();
    int max = *argc;
    int n = launch_argc < max ? launch_argc : max;
    for (int i = 0; i < n; i++)
        argv[i] = launch_argv[i];
    *argc = n;
    return true;
}

static void uwp_init(void)
{
    if (!stop_wake_ready)
        stop_wake_ready = sem_init(&stop_wake, 0, 0) == 0;
    if (stop_wake_ready && !stop_watchdog)
    {
        // A wake-up left from an earlier start is not a new request.
        while (sem_trywait(&stop_wake) == 0)
            ;
        stop_watchdog_quit.store(false);
        stop_watchdog = new std::thread(uwp_stop_watchdog_run);
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = uwp_on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A write past the file-size limit fails with EFBIG and is reported as a failed write (the old
    // file stays): it must not end the program before its exit work.
    std::signal(SIGXFSZ, SIG_IGN);
}

static void uwp_deinit(void)
{
    path_watch_cancel();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    if (stop_watchdog)
    {
        stop_watchdog_quit.store(true);
        sem_post(&stop_wake);
        stop_watchdog->join();
        delete stop_watchdog;
        stop_watchdog = nullptr;
    }
}

// The suspension save. It runs on the main thread between two passes of the run loop, so the
// settings it writes are not changing under it.
static void uwp_on_suspending(void)
{
    if (!host_settings()->bools.config_save_on_exit)
        return;
    frontend_state_t *st = frontend_state_get_ptr();
    const char *path = *st->path_config ? st->path_config : config_path_get(CONFIG_PATH_CONFIG);
    // A file that could not be read at start is not saved over (the log said so then).
    if (!path || !*path || config_save_is_withheld(path))
        return;
    if (config_save_file(path))
        log_info("[config] %s \"%s\".\n", msg_text_get(MSG_ID_SAVED_NEW_CONFIG_TO), path);
    else
        log_error("[config] %s \"%s\".\n", msg_text_get(MSG_ID_FAILED_SAVING_CONFIG_TO), path);
}

static int uwp_signal_state(void)
{
    return stop_requested.load() ? 1 : 0;
}

// The drive list as entries of the file browser.
static void drive_entry_add(void *list, const char *path, unsigned label_id, bool folder)
{
    menu_entries_append((file_list *)list, path, msg_text_get(label_id), label_id,
                        folder ? ENTRY_TYPE_DIRECTORY : ENTRY_TYPE_ACTION, 0, 0);
}

static int uwp_parse_drive_list(void *list, bool load)
{
    frontend_uwp_drive_list(list, load, drive_entry_add);
    return 0;
}

static const frontend_driver_t frontend_uwp = {
    .environment_get = uwp_environment_get,
    .init = uwp_init,
    .deinit = uwp_deinit,
    .exitspawn = nullptr,
    .shutdown = nullptr,
    .set_screen_brightness = nullptr,
    .get_architecture = frontend_uwp_get_arch,
    .get_signal_handler_state = uwp_signal_state,
    .get_cpu_model_name = frontend_uwp_get_cpu_model_name,
    .get_powerstate = frontend_uwp_get_powerstate,
    .get_os = frontend_uwp_get_os,
    .parse_drive_list = uwp_parse_drive_list,
    .get_total_memory = frontend_uwp_get_total_memory,
    .get_used_memory = frontend_uwp_get_used_memory,
    .get_user_language = frontend_uwp_get_user_language,
    .watch_path_for_changes = path_watch_set,
    .watch_path_poll = path_watch_poll,
    .ident = "uwp",
};

// The window asks whether the view is still loading (made, not yet loaded) and whether a stop was
// asked for.
static bool uwp_view_loading(void)
{
    return current_app && !current_app->initialized;
}

static const uwp_window_view_hooks view_hooks = {uwp_view_loading, uwp_stop_requested};
void app_view_install(void)
{
    frontend_driver_set(&frontend_uwp);
    uwp_window_set_view_hooks(&view_hooks);
}

App::App()
    : initialized(false), window_closed(false), window_visible(true), window_active(true),
      window_resized(false)
{
    current_app = this;
}

App::~App()
{
    if (current_app == this)
        current_app = nullptr;
}

App *App::GetInstance()
{
    return current_app;
}

HRESULT App::Initialize(CoreApplicationView *view)
{
    view->Activated.push_back([]() {});
    CoreApplication_Suspending().push_back(uwp_on_suspending);
    CoreApplication_Resuming().push_back([]() {});
    CoreApplication_PackageInstalling().push_back(
        [](const std::string &name, bool complete)
        {
            if (!complete)
                return;
            char msg[512];
            std::snprintf(msg, sizeof(msg), "Package \"%s\" installed, a restart may be necessary",
                          name.c_str());
            osd_msg_push(msg, 1, 300, false, nullptr, 0, 0);
        });
    return S_OK;
}

HRESULT App::SetWindow(CoreWindow *window)
{
    window->SizeChanged.push_back(
        [this](int, int)
        {
            window_resized = true;
            uwp_window_mark_resized();
            uwp_window_remember_placement();
        });
    window->Moved.push_back([](int, int) { uwp_window_remember_placement(); });
    window->DpiChanged.push_back(
        [this]()
        {
            window_resized = true;
            uwp_window_mark_resized();
        });
    window->OrientationChanged.push_back(
        [this]()
        {
            window_resized = true;
            uwp_window_mark_resized();
        });
    window->VisibilityChanged.push_back([this](bool visible) { window_visible = visible; });
    window->Activated.push_back(
        [this](bool active)
        {
            window_active = active;
            uwp_window_set_focus(active);
        });
    window->Closed.push_back(
        [this]()
        {
            window_closed = true;
            uwp_window_set_closed(true);
            stop_requested.store(true);
        });
    uwp_input_reset();
    window->KeyDown.push_back(uwp_on_key);
    window->KeyUp.push_back(uwp_on_key);
    window->CharacterReceived.push_back(uwp_on_character);
    window->PointerPressed.push_back(uwp_on_pointer);
    window->PointerReleased.push_back(uwp_on_pointer);
    window->PointerMoved.push_back(uwp_on_pointer);
    window->PointerWheelChanged.push_back(uwp_on_pointer);
    return S_OK;
}

HRESULT App::Load(const char *)
{
    if (frontend_entry() != 0)
    {
        // Said whatever the verbosity: without it a start from the command line that ends here
        // would end without a word.
        const char *why = content_last_error();
        if (*why)
            log_output("Init failed: %s\n", why);
        else
            log_output("Init failed\n");
        load_failed = true;
        CoreApplication_Exit();
        return S_OK;
    }
    initialized = true;
    return S_OK;
}

HRESULT App::Run()
{
    if (!initialized)
    {
        log_warn("Initialization failed, so not running\n");
        return S_OK;
    }
    bool first = true;
    for (;;)
    {
        CoreWindow *window = CoreWindow::GetForCurrentThread();
        if (window)
            window->Dispatcher()->ProcessEvents(CoreProcessEventsOption::ProcessAllIfPresent);
        int result = frontend_iterate();
        task_queue_check();
        if (first)
        {
            window_resized = true;
            uwp_window_mark_resized();
            first = false;
        }
        if (result == -1)
            return S_OK;
    }
}

HRESULT App::Uninitialize()
{
    frontend_exit();
    return S_OK;
}

class Direct3DApplicationSource : public IFrameworkViewSource
{
public:
    IFrameworkView *CreateView() override
    {
        return new App();
    }
};

int uwp_main(int argc, char **argv)
{
    // A write to a pipe or socket whose reader is gone (the log on a pipe, a peer that closed)
    // fails with EPIPE, which the writer handles: it must not end the program, from its first log
    // line on.
    std::signal(SIGPIPE, SIG_IGN);
    uwp_set_launch_arguments(argc, argv);
    uwp_app_dirs_init();
    log_info("Data dir: %s\n", uwp_dir_data);
    log_info("Install dir: %s\n", uwp_dir_install);
    Direct3DApplicationSource source;
    CoreApplication_Run(&source);
    return load_failed ? 1 : 0;
}
