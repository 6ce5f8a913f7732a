// The waits a player sees in a window at the default settings: quorvane_app with kolvinar_core on
// a test ROM, on an Xvfb of our own (640 x 480), the app pinned to four cores with Mesa's software
// rasteriser told to use four threads. The screen is read from the X server every few
// milliseconds, so each figure runs from the action to the first picture that shows its answer.
//
// Cases (seconds, the best and the worst of the runs):
//   start    `-L core rom` from the program's start to the first picture that is not black (the
//            loading notice or the game).
//   ok       OK on the ROM in Load Content's file browser (keys sent with xdotool) to the first
//            picture that shows the loading notice at the bottom left or a new screen.
//   close    OK on Close Content in the Quick Menu over the running game (opened with the command
//            interface's MENU_TOGGLE) to the first picture whose title bar is no longer the Quick
//            Menu's.
//   quit     QUIT over the command interface, the menu shown, to the program's exit.
//   shut     the window's close button over the running game (the request a window manager sends,
//            WM_DELETE_WINDOW) to the program's exit.
//   gone     the window's end (no longer shown on the screen, when the player sees nothing more of
//            the program) to the program's exit, the window closed over the running game: after
//            the close button ("gone"), and when the window's connection is dropped at once, as a
//            window manager's forced close or a killed client does ("killed").
// Target for each: within 0.5 s. QV_BENCH_APP and QV_BENCH_CORE name other builds to measure,
// QV_BENCH_CPUS the cores (e.g. "4-7"), QV_BENCH_RUNS the number of runs (3), QV_BENCH_STARTS a
// number of starts alone (each to its first picture, then quit) after the runs (0), which the
// start's figures take in: a start moves most from run to run, and its median is printed beside.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_target.h"
#include "support/app_process.h"
#include "support/xvfb.h"
#include "window_bench.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

namespace
{

const double goal_seconds = 0.5;

using window_bench::four_cores;
using window_bench::load;
using window_bench::program;

const std::string app_path = program("QV_BENCH_APP", QUORVANE_APP);
const std::string core_path = program("QV_BENCH_CORE", KOLVINAR_CORE);

double seconds_since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

// The X server's screen, read whole; regions are compared between two reads.
class Screen
{
public:
    bool open(const std::string &display)
    {
        dpy_ = XOpenDisplay(display.c_str());
        if (dpy_ == nullptr)
            return false;
        root_ = DefaultRootWindow(dpy_);
        width_ = (unsigned)DisplayWidth(dpy_, DefaultScreen(dpy_));
        height_ = (unsigned)DisplayHeight(dpy_, DefaultScreen(dpy_));
        return true;
    }
    ~Screen()
    {
        if (dpy_ != nullptr)
            XCloseDisplay(dpy_);
    }
    // The screen's pixels (0xRRGGBB), a row after another.
    std::vector<uint32_t> read()
    {
        std::vector<uint32_t> px((size_t)width_ * height_, 0);
        XImage *img = XGetImage(dpy_, root_, 0, 0, width_, height_, AllPlanes, ZPixmap);
        if (img == nullptr)
            return px;
        for (unsigned y = 0; y < height_; y++)
            for (unsigned x = 0; x < width_; x++)
                px[(size_t)y * width_ + x] = (uint32_t)XGetPixel(img, (int)x, (int)y) & 0xFFFFFF;
        XDestroyImage(img);
        return px;
    }
    // The program's window: the one shown top-level window of the screen larger than a tooltip
    // (the program is the X server's one client with a window), or none.
    Window shown_window()
    {
        Window root = 0, parent = 0, *children = nullptr, found = 0;
        unsigned n = 0;
        if (!XQueryTree(dpy_, root_, &root, &parent, &children, &n))
            return 0;
        for (unsigned i = 0; i < n; i++)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable &&
                a.width > 100)
                found = children[i];
        }
        if (children)
            XFree(children);
        return found;
    }
    // Drops the connection of the window's client, as a forced close does: its window ends at
    // once.
    void kill_client(Window w)
    {
        XKillClient(dpy_, w);
        XFlush(dpy_);
    }
    // Asks the window to close as a window manager does for its close button.
    void ask_to_close(Window w)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy_, w, False, NoEventMask, &e);
        XFlush(dpy_);
    }
    unsigned width() const
    {
        return width_;
    }
    unsigned height() const
    {
        return height_;
    }

private:
    Display *dpy_ = nullptr;
    Window root_ = 0;
    unsigned width_ = 0, height_ = 0;
};

// The X server's Screen of Xlib is another type of that name.
using Connection = Screen;

// A part of the screen, in fractions of its size.
struct Region
{
    double left, top, right, bottom;
};

bool differs(const Screen &s, const std::vector<uint32_t> &a, const std::vector<uint32_t> &b,
             Region r)
{
    const unsigned x0 = (unsigned)(r.left * s.width()), x1 = (unsigned)(r.right * s.width());
    const unsigned y0 = (unsigned)(r.top * s.height()), y1 = (unsigned)(r.bottom * s.height());
    for (unsigned y = y0; y < y1; y++)
        for (unsigned x = x0; x < x1; x++)
            if (a[(size_t)y * s.width() + x] != b[(size_t)y * s.width() + x])
                return true;
    return false;
}

bool all_black(const std::vector<uint32_t> &px)
{
    return std::all_of(px.begin(), px.end(), [](uint32_t p) { return p == 0; });
}

// Where the screen that answered a case, or the last one read when none did, is kept (a PPM
// picture with "-shown" or "-missed" before its extension).
fs::path screen_path;

void write_ppm(const Screen &s, const std::vector<uint32_t> &px, const fs::path &path)
{
    std::string out =
        "P6\n" + std::to_string(s.width()) + " " + std::to_string(s.height()) + "\n255\n";
    for (uint32_t p : px)
        out += {(char)(p >> 16), (char)(p >> 8), (char)p};
    app_process::write_file(path.string(), out);
}

// Seconds until the predicate holds on a read of the screen, from `since`; NaN past the limit.
double until_screen(Screen &s, clock_type::time_point since,
                    const std::function<bool(const std::vector<uint32_t> &)> &shows,
                    std::chrono::seconds limit = 30s)
{
    std::vector<uint32_t> px;
    while (clock_type::now() - since < limit)
    {
        px = s.read();
        if (shows(px))
        {
            const double seconds = seconds_since(since);
            if (!screen_path.empty())
                write_ppm(s, px, screen_path.string() + "-shown.ppm");
            return seconds;
        }
        std::this_thread::sleep_for(2ms);
    }
    if (!screen_path.empty())
        write_ppm(s, px, screen_path.string() + "-missed.ppm");
    return NAN;
}

// The screen once it has not changed for `quiet` (menus animate their cursor a while).
std::vector<uint32_t> settled(Screen &s, std::chrono::milliseconds quiet = 600ms)
{
    std::vector<uint32_t> last = s.read();
    auto still_since = clock_type::now();
    const auto give_up = clock_type::now() + 20s;
    while (clock_type::now() - still_since < quiet && clock_type::now() < give_up)
    {
        std::this_thread::sleep_for(20ms);
        std::vector<uint32_t> now = s.read();
        if (now != last)
        {
            last = std::move(now);
            still_since = clock_type::now();
        }
    }
    return last;
}

void udp_send(int port, const std::string &command)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string line = command + "\n";
    sendto(fd, line.data(), line.size(), 0, (const sockaddr *)&to, sizeof(to));
    close(fd);
}

// One run of the app in the window: its folder, configuration and command port.
struct Run
{
    fs::path dir;
    std::string display, cpus;
    int port = 0;
    std::unique_ptr<app_process::Process> app;

    Run(const fs::path &d, const std::string &disp, const std::string &c, int p)
        : dir(d), display(disp), cpus(c), port(p)
    {
        fs::remove_all(dir / "data");
        fs::create_directories(dir / "data");
    }
    ~Run()
    {
        if (app && app->running())
        {
            app->signal(SIGTERM);
            app->wait_exit(20s);
        }
    }
    void start(const std::vector<std::string> &args)
    {
        const std::string cfg = (dir / "app.cfg").string();
        app_process::write_file(cfg,
                                // The X server's pointer stands over the window's middle: the
                                // menu's mouse, which selects the row under it, is off.
                                "config_save_on_exit = \"false\"\nquit_press_twice = \"false\"\n"
                                "menu_mouse_enable = \"false\"\n"
                                "network_cmd_enable = \"true\"\nnetwork_cmd_port = \"" +
                                    std::to_string(port) + "\"\nbitgui_browser_directory = \"" +
                                    (dir.parent_path() / "roms").string() + "\"\n");
        std::vector<std::string> argv = {"/usr/bin/taskset", "-c", cpus, app_path, "-v", "-c", cfg};
        argv.insert(argv.end(), args.begin(), args.end());
        app = std::make_unique<app_process::Process>(
            argv, (dir / "app.txt").string(),
            std::vector<std::string>{"XDG_DATA_HOME=" + (dir / "data").string(),
                                     "HOME=" + (dir / "data").string(), "DISPLAY=" + display,
                                     "WAYLAND_DISPLAY=", "LP_NUM_THREADS=4",
                                     "SDL_AUDIODRIVER=dummy"});
    }
    void key(const std::string &name)
    {
        std::system(("DISPLAY=" + display + " xdotool key " + name + " > /dev/null 2>&1").c_str());
    }
    // Seconds from the command to the program's exit; NaN when it did not end.
    double quit()
    {
        const auto t = clock_type::now();
        udp_send(port, "QUIT");
        if (!app->wait_exit(60s))
            return NAN;
        return seconds_since(t);
    }
};

struct Figures
{
    std::map<std::string, std::vector<double>> of;
    void add(const std::string &what, double s)
    {
        of[what].push_back(s);
        std::printf("  %-6s %s s\n", what.c_str(), bench::figure(s).c_str());
        std::fflush(stdout);
    }
};

const Region title_bar{0, 0, 1, 0.1};
// Where an on-screen notice's text stands: the bottom left, below the file browser's short list,
// above the footer (whose core name changes as soon as OK picks the core) and right of its start.
const Region notices{0.2, 0.86, 0.5, 0.945};

// -L core rom, the first picture; then Close Content from the Quick Menu and quit (or quit at once
// for a start alone).
void run_game(const fs::path &dir, const std::string &display, const std::string &cpus, int port,
              const fs::path &rom, Figures &f, bool start_alone = false)
{
    Screen s;
    if (!s.open(display))
        return;
    Run r(dir, display, cpus, port);
    const auto t = clock_type::now();
    r.start({"-L", core_path, rom.string()});
    f.add("start",
          until_screen(s, t, [](const std::vector<uint32_t> &px) { return !all_black(px); }));
    if (start_alone)
    {
        r.quit();
        return;
    }
    // The game's picture moves: the Quick Menu, which pauses it, is waited for instead.
    std::this_thread::sleep_for(2s);
    udp_send(port, "MENU_TOGGLE");
    settled(s);
    // Resume, Restart, Close Content.
    for (const char *k : {"Down", "Down"})
    {
        r.key(k);
        settled(s);
    }
    const std::vector<uint32_t> quick = settled(s);
    const auto c = clock_type::now();
    r.key("Return");
    screen_path = dir / "close";
    f.add("close", until_screen(s, c,
                                [&](const std::vector<uint32_t> &px)
                                { return differs(s, quick, px, title_bar); }));
    settled(s);
    f.add("quit", r.quit());
}

// -L core rom, the game running two seconds, then the window's close button (or its connection
// dropped, `killed`): the seconds to the program's exit, and from the window's end to the exit.
void run_close(const fs::path &dir, const std::string &display, const std::string &cpus, int port,
               const fs::path &rom, Figures &f, bool killed)
{
    Screen s;
    if (!s.open(display))
        return;
    // A window that goes while it is asked about is no error of the bench's.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    Run r(dir, display, cpus, port);
    r.start({"-L", core_path, rom.string()});
    if (std::isnan(until_screen(s, clock_type::now(),
                                [](const std::vector<uint32_t> &px) { return !all_black(px); })))
        return;
    std::this_thread::sleep_for(2s);
    const Window w = s.shown_window();
    if (w == 0)
        return;
    const auto t = clock_type::now();
    if (killed)
        s.kill_client(w);
    else
        s.ask_to_close(w);
    auto gone = t;
    bool shown = true;
    while (r.app->running() && !r.app->ended() && clock_type::now() - t < 60s)
    {
        if (shown && s.shown_window() != w)
        {
            shown = false;
            gone = clock_type::now();
        }
        std::this_thread::sleep_for(1ms);
    }
    if (r.app->running())
    {
        f.add(killed ? "killed" : "shut", NAN);
        return;
    }
    const double exit = seconds_since(t);
    if (!killed)
        f.add("shut", exit);
    f.add(killed ? "killed" : "gone",
          shown ? 0.0 : exit - std::chrono::duration<double>(gone - t).count());
}

// The menu, Load Content, the ROM's folder, OK on the ROM.
void run_menu(const fs::path &dir, const std::string &display, const std::string &cpus, int port,
              Figures &f)
{
    Screen s;
    if (!s.open(display))
        return;
    Run r(dir, display, cpus, port);
    r.start({});
    until_screen(s, clock_type::now(),
                 [](const std::vector<uint32_t> &px) { return !all_black(px); });
    settled(s);
    // Load Content below Load Core, the start folder (our ROM folder) and the ROM below Parent
    // Directory.
    for (const char *k : {"Down", "Return", "Return", "Down"})
    {
        r.key(k);
        settled(s);
    }
    const std::vector<uint32_t> before = settled(s);
    const auto t = clock_type::now();
    r.key("Return");
    screen_path = dir / "ok";
    f.add("ok", until_screen(s, t,
                             [&](const std::vector<uint32_t> &px)
                             { return differs(s, before, px, notices); }));
    settled(s);
    r.quit();
}

} // namespace

int main()
{
    const fs::path dir = fs::path(QV_BINARY_DIR) / "bench_waits";
    fs::remove_all(dir);
    fs::create_directories(dir / "roms");
    const fs::path rom = dir / "roms" / "FillRectangle16BPP320X240.N64";
    fs::copy_file(fs::path(QV_TESTROMS_DIR) / rom.filename(), rom);
    const std::string cpus = four_cores();
    const char *runs_text = std::getenv("QV_BENCH_RUNS");
    const int runs = runs_text != nullptr && std::atoi(runs_text) >= 0 ? std::atoi(runs_text) : 3;
    const char *starts_text = std::getenv("QV_BENCH_STARTS");
    const int starts =
        starts_text != nullptr && std::atoi(starts_text) > 0 ? std::atoi(starts_text) : 0;
    const std::map<std::string, std::string> goals = {
        {"start", "start with -L core rom to the first picture"},
        {"ok", "OK on a game in the menu to the loading notice"},
        {"close", "Close Content from the Quick Menu to the menu"},
        {"quit", "quit to the program's exit"},
        {"shut", "the window's close button over a game to the program's exit"},
        {"gone", "the window's end to the program's exit, the window closed over a game"},
        {"killed", "the window's end to the program's exit, its connection dropped over a game"}};

    testsupport::Xvfb x;
    bool has_xdotool = false;
    for (const char *d : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        has_xdotool |= access((std::string(d) + "xdotool").c_str(), X_OK) == 0;
    if (!x.start())
    {
        for (const auto &[key, what] : goals)
            bench::not_measured("bench_waits", what + ", 640 x 480 window", "Xvfb did not start",
                                "s", bench::Better::Lower, goal_seconds);
        return 1;
    }
    std::printf("bench_waits: cores %s, %s\n", cpus.c_str(), load().c_str());
    // A connection held for the whole bench: the X server resets when its last client goes, and a
    // case that opened its connection during the reset gave no figure at all.
    Connection held;
    if (!held.open(x.display()))
        std::printf("bench_waits: the X server did not take a connection\n");
    Figures f;
    const int port = 56000 + (int)(getpid() % 4000);
    for (int i = 0; i < runs; i++)
    {
        std::printf("-- run %d (%s)\n", i + 1, load().c_str());
        if (!has_xdotool)
            break;
        run_game(dir / "game", x.display(), cpus, port, rom, f);
        run_menu(dir / "menu", x.display(), cpus, port, f);
        run_close(dir / "shut", x.display(), cpus, port, rom, f, false);
        run_close(dir / "killed", x.display(), cpus, port, rom, f, true);
    }
    if (starts > 0)
        std::printf("-- %d starts alone (%s)\n", starts, load().c_str());
    for (int i = 0; i < starts; i++)
        run_game(dir / "game", x.display(), cpus, port, rom, f, true);
    int status = 0;
    for (const auto &[key, what] : goals)
    {
        const std::string target = what + ", 640 x 480 window";
        auto found = f.of.find(key);
        if (found == f.of.end())
        {
            bench::not_measured("bench_waits", target,
                                has_xdotool ? "the app did not run" : "xdotool is not installed",
                                "s", bench::Better::Lower, goal_seconds);
            continue;
        }
        const std::vector<double> &v = found->second;
        // A run that never showed its answer makes the worst a NaN, which misses.
        double worst = 0, best = INFINITY;
        for (double x : v)
        {
            worst = std::isnan(x) || std::isnan(worst) ? NAN : std::max(worst, x);
            best = std::min(best, x);
        }
        std::vector<double> sorted = v;
        std::sort(sorted.begin(), sorted.end(),
                  [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
        std::printf("%s: %s-%s s (median %s s of %zu)\n", key.c_str(), bench::figure(best).c_str(),
                    bench::figure(worst).c_str(), bench::figure(sorted[sorted.size() / 2]).c_str(),
                    sorted.size());
        bench::target("bench_waits", target + " (worst of " + std::to_string(v.size()) + ")", worst,
                      "s", bench::Better::Lower, goal_seconds);
        status |= std::isnan(worst);
    }
    std::printf("bench_waits: done, %s\n", load().c_str());
    return status;
}
