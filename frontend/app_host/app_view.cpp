// The application view: Initialize, SetWindow, Load, Run and Uninitialize of the frontend.
#include "app_host/app_view.h"
#include "app_host/uwp_input.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <log/log.h>
#include <queues/task_queue.h>
#include <winrt/storage/app_dirs.h>

#include "quorvane/frontend_driver.h"
#include "quorvane/host_config.h"
#include "quorvane/lifecycle.h"
#include "quorvane/paths.h"
#include "quorvane/runloop.h"

using namespace winrt_ui;

// The argument vector is kept by pointer, not copied, and uwp_environment_get hands out the same
// strings, so it has to outlive their use by the frontend.
static int launch_argc;
static char **launch_argv;
static App *current_app;
// Set by the signal handler and by the window's Closed event, and never cleared here: once a stop
// is asked for, it stays asked for. It is atomic because a signal can arrive in the middle of
// other code.
static std::atomic<bool> stop_requested;
// Load reports S_OK even when it fails, so this flag is what carries the failure to the exit code
// in uwp_main.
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

static void uwp_on_signal(int)
{
    stop_requested.store(true);
}

// On entry *argc is the room in argv, on return the number of entries filled. With room for 2 and
// 5 launch arguments, the first 2 are handed over and *argc becomes 2.
static bool uwp_environment_get(int *argc, char *argv[], void *, void *)
{
    host_config_platform_defaults();
    // The default folders are made once; the data folder's configuration file marks that.
    char marker[4096];
    std::snprintf(marker, sizeof(marker), "%s", config_platform_get()->config_path);
    default_dirs_create(marker);
    int max = *argc;
    int n = launch_argc < max ? launch_argc : max;
    for (int i = 0; i < n; i++)
        argv[i] = launch_argv[i];
    *argc = n;
    return true;
}

static void uwp_init(void)
{
    std::signal(SIGINT, uwp_on_signal);
    std::signal(SIGTERM, uwp_on_signal);
}

static void uwp_deinit(void)
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

static unsigned uwp_get_architecture(void)
{
    return 2;
}

static int uwp_signal_state(void)
{
    return stop_requested.load() ? 1 : 0;
}

// The "model name" line of the processor information.
static void uwp_get_cpu_model_name(char *name, size_t size)
{
    if (!name || !size)
        return;
    // Emptied first, so a missing file or a missing line leaves an empty string rather than old
    // contents.
    name[0] = '\0';
    FILE *f = std::fopen("/proc/cpuinfo", "r");
    if (!f)
        return;
    char line[512];
    while (std::fgets(line, sizeof(line), f))
    {
        if (std::strncmp(line, "model name", 10) != 0)
            continue;
        const char *colon = std::strchr(line, ':');
        if (!colon)
            continue;
        // Steps past the colon and the blanks after it: "model name : Foo 3" gives "Foo 3" once
        // the line ending is stripped below.
        colon++;
        while (*colon == ' ' || *colon == '\t')
            colon++;
        std::snprintf(name, size, "%s", colon);
        size_t len = std::strlen(name);
        while (len && (name[len - 1] == '\n' || name[len - 1] == '\r'))
            name[--len] = '\0';
        // The file repeats the line for each logical processor; the first one is enough.
        break;
    }
    std::fclose(f);
}

// The entries are matched by position, so their order must follow the fields of frontend_driver_t;
// the null ones are operations this driver does not provide.
static const frontend_driver_t frontend_uwp = {uwp_environment_get,  uwp_init,         uwp_deinit,
                                               nullptr,              nullptr,          nullptr,
                                               uwp_get_architecture, uwp_signal_state, uwp_get_cpu_model_name,
                                               "uwp"};

const frontend_driver_t *frontend_driver_get(void)
{
    return &frontend_uwp;
}

App::App() : initialized(false), window_closed(false), window_visible(true), window_active(true), window_resized(false)
{
    current_app = this;
}

App::~App()
{
    // Cleared only if this view is still the registered one, so destroying an older view does not
    // drop a newer one.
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
    CoreApplication_Suspending().push_back([]() { host_config_save_main(); });
    CoreApplication_Resuming().push_back([]() {});
    return S_OK;
}

HRESULT App::SetWindow(CoreWindow *window)
{
    // These handlers capture this, so the view must live as long as the window can raise events.
    window->SizeChanged.push_back([this](int, int) { window_resized = true; });
    window->VisibilityChanged.push_back([this](bool visible) { window_visible = visible; });
    window->Activated.push_back([this](bool active) { window_active = active; });
    window->Closed.push_back([this]() {
        window_closed = true;
        stop_requested.store(true);
    });
    // Input state is reset before the input handlers are attached, so the first event meets a
    // fresh state.
    uwp_input_reset();
    window->KeyDown.push_back(uwp_on_key);
    window->KeyUp.push_back(uwp_on_key);
    window->PointerPressed.push_back(uwp_on_pointer);
    window->PointerReleased.push_back(uwp_on_pointer);
    window->PointerMoved.push_back(uwp_on_pointer);
    window->PointerWheelChanged.push_back(uwp_on_pointer);
    return S_OK;
}

HRESULT App::Load(const char *)
{
    // On failure initialized stays false, which makes Run return at once.
    if (frontend_entry() != 0)
    {
        log_error("Init failed\n");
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
    // Each pass handles window events, then runs one frontend iteration, then the task queue. The
    // result is tested last, so tasks are also checked on the final pass. Only -1 ends the loop; a
    // stop request does not end it directly.
    for (;;)
    {
        CoreWindow *window = CoreWindow::GetForCurrentThread();
        if (window)
            window->Dispatcher()->ProcessEvents(CoreProcessEventsOption::ProcessAllIfPresent);
        int result = frontend_iterate();
        task_queue_check();
        if (first)
        {
            // Marks the window as resized after the first iteration, even if no size event has
            // arrived.
            window_resized = true;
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
    uwp_set_launch_arguments(argc, argv);
    // The folders are set up before their paths are logged and before the application starts.
    uwp_app_dirs_init();
    log_info("Data dir: %s\n", uwp_dir_data);
    log_info("Install dir: %s\n", uwp_dir_install);
    Direct3DApplicationSource source;
    CoreApplication_Run(&source);
    return load_failed ? 1 : 0;
}
