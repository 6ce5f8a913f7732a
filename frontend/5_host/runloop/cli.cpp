// The command line.
#include "5_host/runloop/cli.h"
#include "5_host/commands/command_interface.h"
#include "5_host/netplay/netplay.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <compat/getopt.h>
#include <file/file_path.h>
#include <unistd.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/cli_overrides.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/paths.h"
#include "1_base/services/platform_info.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/recording.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"

enum
{
    QV_OPT_MENU = 256,
    QV_OPT_STATELESS,
    QV_OPT_CHECK_FRAMES,
    QV_OPT_PORT,
    QV_OPT_SPECTATE,
    QV_OPT_NICK,
    QV_OPT_COMMAND,
    QV_OPT_APPENDCONFIG,
    QV_OPT_BPS,
    QV_OPT_IPS,
    QV_OPT_NO_PATCH,
    QV_OPT_RECORDCONFIG,
    QV_OPT_SUBSYSTEM,
    QV_OPT_SIZE,
    QV_OPT_FEATURES,
    QV_OPT_VERSION,
    QV_OPT_EOF_EXIT,
    QV_OPT_LOG_FILE,
    QV_OPT_MAX_FRAMES,
    QV_OPT_MAX_FRAMES_SCREENSHOT,
    QV_OPT_MAX_FRAMES_SCREENSHOT_PATH,
    QV_OPT_SET_SHADER,
    QV_OPT_ACCESSIBILITY,
    QV_OPT_LOAD_MENU_ON_ERROR
};

static bool cli_first_call = true;

void cli_print_version(void)
{
    // The title goes to standard error and the rest to standard output: flushed in turn, the
    // lines keep their order when both streams go to one file or pipe.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s -- v%s", host_msg(122, "Quorvane"),
                 host_msg(53, "Frontend for vantric"), QUORVANE_VERSION);
    std::fflush(stderr);
    std::fprintf(stdout, "\n");
    char compiler[200] = "";
    frontend_get_build_info(2, compiler, sizeof(compiler));
    char line[255];
    std::snprintf(line, sizeof(line), "%s Built: %s", compiler, __DATE__);
    std::fprintf(stdout, "%s\n", line);
}

void cli_print_usage(const char *prog)
{
    char line[68];
    std::memset(line, '=', 67);
    line[67] = '\0';
    std::puts(line);
    cli_print_version();
    std::puts(line);
    std::printf("Usage: %s [OPTIONS]... [FILE]\n", prog ? prog : "quorvane_app");
    std::puts(
        "  -h, --help            Show this help message.\n"
        "  -v, --verbose         Verbose logging.\n"
        "      --log-file FILE   Log messages to FILE.\n"
        "      --version         Show version.\n"
        "      --features        Prints available features compiled into program.\n"
        "      --menu            Do not require content or vantric core to be loaded,\n"
        "                        starts directly in menu. If no arguments are passed to\n"
        "                        the program, it is equivalent to using --menu as only argument.\n"
        "  -s, --save=PATH       Path for save files (*.srm). (DEPRECATED, use --appendconfig and "
        "savefile_directory)\n"
        "  -S, --savestate=PATH  Path for the save state files (*.state). (DEPRECATED, use "
        "--appendconfig and savestate_directory)\n"
        "      --set-shader PATH Path to a shader (preset) that will be loaded each time content "
        "is loaded.\n"
        "                        Effectively overrides automatic shader presets.\n"
        "                        An empty argument \"\" will disable automatic shader presets.\n"
        "  -f, --fullscreen      Start the program in fullscreen regardless of config settings.\n"
        "  -c, --config=FILE     Path for config file.\n"
        "\t\tDefaults to $XDG_DATA_HOME/quorvane/quorvane.cfg\n"
        "\t\t(~/.local/share/quorvane/quorvane.cfg when XDG_DATA_HOME is not set).\n"
        "\t\tIf a default config is not found, the program will attempt to create one.\n"
        "      --appendconfig=FILE\n"
        "                        Extra config files are loaded in, and take priority over\n"
        "                        config selected in -c (or default). Multiple configs are\n"
        "                        delimited by '|'.\n"
        "  -L, --vantric=FILE   Path to vantric implementation. Overrides any config setting.\n"
        "      --subsystem=NAME  Use a subsystem of the vantric core. Multiple content\n"
        "                        files are loaded as multiple arguments. If a content\n"
        "                        file is skipped, use a blank (\"\") command line argument.\n"
        "                        Content must be loaded in an order which depends on the\n"
        "                        particular subsystem used. See verbose log output to learn\n"
        "                        how a particular subsystem wants content to be loaded.\n");
    std::printf(
        "  -N, --nodevice=PORT\n"
        "                        Disconnects controller device connected to PORT (1 to %d).\n",
        16);
    std::printf("  -A, --dualanalog=PORT\n"
                "                        Connect a DualAnalog controller to PORT (1 to %d).\n",
                16);
    std::printf(
        "  -d, --device=PORT:ID\n"
        "                        Connect a generic device into PORT of the device (1 to %d).\n",
        16);
    std::puts(
        "                        Format is PORT:ID, where ID is a number corresponding to the "
        "particular device.\n"
        "  -M, --sram-mode=MODE  SRAM handling mode. MODE can be 'noload-nosave',\n"
        "                        'noload-save', 'load-nosave' or 'load-save'.\n"
        "                        Note: 'noload-save' implies that save files *WILL BE "
        "OVERWRITTEN*.\n"
        "  -H, --host            Host netplay as user 1.\n"
        "  -C, --connect=HOST    Connect to netplay server as user 2.\n"
        "      --port=PORT       Port used to netplay. Default is 55435.\n"
        "      --stateless       Use \"stateless\" mode for netplay\n"
        "                        (requires a very fast network).\n"
        "      --check-frames=NUMBER\n"
        "                        Check frames when using netplay.\n"
        "      --command         Sends a command over UDP to an already running program process.\n"
        "      Available commands are listed if command is invalid.\n"
        "      --nick=NICK       Picks a username (for use with netplay). Not mandatory.\n"
        "  -r, --record=FILE     Path to record video file.\n"
        "        Using .mkv extension is recommended.\n"
        "      --recordconfig    Path to settings used during recording.\n"
        "      --size=WIDTHxHEIGHT\n"
        "                        Overrides output video size when recording.\n"
        "  -U, --ups=FILE        Specifies path for UPS patch that will be applied to content.\n"
        "      --bps=FILE        Specifies path for BPS patch that will be applied to content.\n"
        "      --ips=FILE        Specifies path for IPS patch that will be applied to content.\n"
        "      --no-patch        Disables all forms of content patching.\n"
        "  -D, --detach          Detach program from the running console. Not relevant for all "
        "platforms.\n"
        "      --max-frames=NUMBER\n"
        "                        Runs for the specified number of frames, then exits.\n"
        "      --max-frames-ss\n"
        "                        Takes a screenshot at the end of max-frames.\n"
        "      --max-frames-ss-path=FILE\n"
        "                        Path to save the screenshot to at the end of max-frames.\n"
        "      --load-menu-on-error\n"
        "                        Open menu instead of quitting if specified core or content fails "
        "to load.\n");
}

void cli_print_features(void)
{
    struct feature
    {
        const char *name;
        const char *desc;
        bool yes;
    };
    static const feature features[] = {
        {"VantricDB", "VantricDB support", true},
        {"Command", "Command interface support", true},
        {"Network Command", "Network Command interface support", true},
        {"SDL", "SDL input/audio/video drivers", false},
        {"SDL2", "SDL2 input/audio/video drivers", false},
        {"X11", "X11 input/video drivers", false},
        {"wayland", "Wayland input/video drivers", false},
        {"Threads", "Threading support", true},
        {"Vulkan", "Vulkan video driver", false},
        {"Metal", "Metal video driver", false},
        {"OpenGL", "OpenGL   video driver support", true},
        {"OpenGL ES", "OpenGLES video driver support", true},
        {"XVideo", "Video driver", false},
        {"UDEV", "UDEV/EVDEV input driver support", false},
        {"EGL", "Video context driver", true},
        {"KMS", "Video context driver", false},
        {"OpenVG", "Video context driver", false},
        {"CoreAudio", "Audio driver", false},
        {"CoreAudioV3", "Audio driver", false},
        {"ALSA", "Audio driver", false},
        {"OSS", "Audio driver", false},
        {"Jack", "Audio driver", false},
        {"RoarAudio", "Audio driver", false},
        {"PulseAudio", "Audio driver", false},
        {"DirectSound", "Audio driver", false},
        {"WASAPI", "Audio driver", false},
        {"XAudio2", "Audio driver", true},
        {"OpenAL", "Audio driver", false},
        {"OpenSL", "Audio driver", false},
        {"7zip", "7zip extraction support", false},
        {"zlib", ".zip extraction support", true},
        {"External", "External filter and plugin support", false},
        {"Cg", "Fragment/vertex shader driver", false},
        {"GLSL", "Fragment/vertex shader driver", true},
        {"HLSL", "Fragment/vertex shader driver", false},
        {"SDL_image", "SDL_image image loading", false},
        {"vpng", "PNG image loading/encoding", true},
        {"vjpeg", "JPEG image loading", true},
        {"Dynamic", "Dynamic run-time loading of vantric library", true},
        {"FFmpeg", "On-the-fly recording of gameplay with libavcodec", false},
        {"FreeType", "TTF font rendering driver", false},
        {"CoreText", "TTF font rendering driver ", false},
        {"Netplay", "Peer-to-peer netplay", true},
        {"Python", "Script support in shaders", false},
        {"Libusb", "Libusb support", false},
        {"Cocoa", "Cocoa UI companion support (for OSX and/or iOS)", false},
        {"Qt", "Qt UI companion support", false},
        {"Video4Linux2", "Camera driver", false},
    };
    char buf[2048];
    size_t len = (size_t)std::snprintf(buf, sizeof(buf), "\nFeatures:\n");
    for (const feature &f : features)
    {
        int n = std::snprintf(buf + len, sizeof(buf) - len, "  %s:\n\t\t%s: %s\n", f.name, f.desc,
                              f.yes ? "yes" : "no");
        if (n < 0 || (size_t)n >= sizeof(buf) - len)
            break;
        len += (size_t)n;
    }
    std::puts(buf);
}

// A signed number in any base ("0x" hexadecimal, leading 0 octal); false when it is not one.
static bool cli_parse_long(const char *text, long *out)
{
    if (!text || !*text)
        return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 0);
    if (errno || !end || *end)
        return false;
    *out = v;
    return true;
}

static bool cli_parse_ulong(const char *text, unsigned long *out, int base)
{
    if (!text || !*text)
        return false;
    char *end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text, &end, base);
    if (errno || !end || *end)
        return false;
    *out = v;
    return true;
}

static const struct option cli_options[] = {
    {"vantric", required_argument, nullptr, 'L'},
    {"menu", no_argument, nullptr, QV_OPT_MENU},
    {"help", no_argument, nullptr, 'h'},
    {"save", required_argument, nullptr, 's'},
    {"fullscreen", no_argument, nullptr, 'f'},
    {"record", required_argument, nullptr, 'r'},
    {"recordconfig", required_argument, nullptr, QV_OPT_RECORDCONFIG},
    {"size", required_argument, nullptr, QV_OPT_SIZE},
    {"verbose", no_argument, nullptr, 'v'},
    {"config", required_argument, nullptr, 'c'},
    {"appendconfig", required_argument, nullptr, QV_OPT_APPENDCONFIG},
    {"nodevice", required_argument, nullptr, 'N'},
    {"dualanalog", required_argument, nullptr, 'A'},
    {"device", required_argument, nullptr, 'd'},
    {"savestate", required_argument, nullptr, 'S'},
    {"set-shader", required_argument, nullptr, QV_OPT_SET_SHADER},
    {"sram-mode", required_argument, nullptr, 'M'},
    {"host", no_argument, nullptr, 'H'},
    {"connect", required_argument, nullptr, 'C'},
    {"stateless", no_argument, nullptr, QV_OPT_STATELESS},
    {"check-frames", required_argument, nullptr, QV_OPT_CHECK_FRAMES},
    {"port", required_argument, nullptr, QV_OPT_PORT},
    {"command", required_argument, nullptr, QV_OPT_COMMAND},
    {"nick", required_argument, nullptr, QV_OPT_NICK},
    {"ups", required_argument, nullptr, 'U'},
    {"bps", required_argument, nullptr, QV_OPT_BPS},
    {"ips", required_argument, nullptr, QV_OPT_IPS},
    {"no-patch", no_argument, nullptr, QV_OPT_NO_PATCH},
    {"detach", no_argument, nullptr, 'D'},
    {"features", no_argument, nullptr, QV_OPT_FEATURES},
    {"subsystem", required_argument, nullptr, QV_OPT_SUBSYSTEM},
    {"max-frames", required_argument, nullptr, QV_OPT_MAX_FRAMES},
    {"max-frames-ss", no_argument, nullptr, QV_OPT_MAX_FRAMES_SCREENSHOT},
    {"max-frames-ss-path", required_argument, nullptr, QV_OPT_MAX_FRAMES_SCREENSHOT_PATH},
    {"eof-exit", no_argument, nullptr, QV_OPT_EOF_EXIT},
    {"version", no_argument, nullptr, QV_OPT_VERSION},
    {"log-file", required_argument, nullptr, QV_OPT_LOG_FILE},
    {"accessibility", no_argument, nullptr, QV_OPT_ACCESSIBILITY},
    {"load-menu-on-error", no_argument, nullptr, QV_OPT_LOAD_MENU_ON_ERROR},
    {nullptr, 0, nullptr, 0}};

static const char *const cli_optstring = "hs:fvS:A:U:DN:d:HC:F:L:r:c:";

[[noreturn]] static void cli_fail_usage(const char *prog)
{
    cli_print_usage(prog);
    frontend_fatal("quorvane_parse_input()");
}

static void cli_set_device(settings_t *settings, unsigned port, unsigned device)
{
    settings->uints.input_vantric_device[port] = device;
    settings->modified = true;
    cli_setting_override_set(CLI_OVERRIDE_DEVICE, &port);
}

static void cli_copy(char *dst, size_t size, const char *src)
{
    std::snprintf(dst, size, "%s", src ? src : "");
}

// Content named relative to the current folder is joined to it: an archive member
// ("game.zip#rom.bin", or the member an archive resolves to) is recognised only after a folder
// separator, and the content's folder names its overrides. A path stays as given when the current
// folder cannot be read.
static std::string absolute_content_path(const char *path)
{
    if (!*path || path_is_absolute(path) || path[0] == '~' || path[0] == ':')
        return path;
    char cwd[PATH_MAX_LENGTH];
    if (!getcwd(cwd, sizeof(cwd)))
        return path;
    std::string full = cwd;
    if (full.empty() || full.back() != '/')
        full += '/';
    while (path[0] == '.' && path[1] == '/')
        path += 2;
    return full + path;
}

static void cli_handle_core_path(frontend_state_t *st, settings_t *settings, const char *path)
{
    size_t len = path ? std::strlen(path) : 0;
    if (len >= 7 && std::strcmp(path + len - 7, "builtin") == 0)
    {
        log_info("--vantric argument \"%s\" is a built-in core. Ignoring.\n", path);
        return;
    }
    if (host_path_is_directory(path))
    {
        st->path_core[0] = '\0';
        cli_copy(settings->paths.vantric_directory, sizeof(settings->paths.vantric_directory),
                 path);
        settings->modified = true;
        cli_setting_override_set(CLI_OVERRIDE_CORE, nullptr);
        cli_setting_override_set(CLI_OVERRIDE_CORE_DIRECTORY, nullptr);
        config_outside_value_set("vantric_directory", settings->paths.vantric_directory);
        log_warn("Using old --vantric behavior. Setting vantric_directory to \"%s\" instead.\n",
                 path);
    }
    else if (host_path_exists(path))
    {
        path_set(PATH_CORE, path);
        cli_setting_override_set(CLI_OVERRIDE_CORE, nullptr);
        if (!content_state_get_ptr()->has_set_core)
            st->core_type = CORE_TYPE_LIBRARY;
    }
    else
        log_warn("--vantric argument \"%s\" is neither a file nor directory. Ignoring.\n",
                 path ? path : "");
}

// "--name=value" for a long option that takes an argument becomes "--name" "value", the form
// the option parser reads. The split texts live until the next start.
static std::vector<std::string> &cli_split_storage(void)
{
    static std::vector<std::string> value;
    return value;
}
static std::vector<char *> &cli_split_argv(void)
{
    static std::vector<char *> value;
    return value;
}

static char **cli_split_long_values(int *argc, char *argv[])
{
    cli_split_storage().clear();
    cli_split_argv().clear();
    bool any = false;
    for (int i = 0; i < *argc && argv[i]; i++)
    {
        const char *arg = argv[i];
        const char *eq = std::strncmp(arg, "--", 2) == 0 ? std::strchr(arg, '=') : nullptr;
        bool split = false;
        if (eq)
        {
            std::string name(arg + 2, (size_t)(eq - arg - 2));
            for (const struct option *o = cli_options; o->name; o++)
                if (o->has_arg && name == o->name)
                    split = true;
        }
        if (split)
        {
            cli_split_storage().emplace_back(arg, (size_t)(eq - arg));
            cli_split_storage().emplace_back(eq + 1);
            any = true;
        }
        else
            cli_split_storage().emplace_back(arg);
    }
    if (!any)
        return argv;
    for (std::string &s : cli_split_storage())
        cli_split_argv().push_back(s.data());
    cli_split_argv().push_back(nullptr);
    *argc = (int)cli_split_argv().size() - 1;
    return cli_split_argv().data();
}

// The command line as one line, for the core information screen.
static void cli_record_launch_arguments(int argc, char **argv)
{
    runloop_state_t *rls = runloop_state_get_ptr();
    size_t pos = 0;
    for (int i = 0; i < argc && argv[i]; i++)
    {
        int n = std::snprintf(rls->launch_arguments + pos, sizeof(rls->launch_arguments) - pos,
                              "%s ", argv[i]);
        if (n < 0 || (size_t)n >= sizeof(rls->launch_arguments) - pos)
        {
            pos = sizeof(rls->launch_arguments) - 1;
            break;
        }
        pos += (size_t)n;
    }
    char *s = rls->launch_arguments;
    size_t l = std::strlen(s);
    while (l && std::strchr(" \t\r\n", s[l - 1]))
        s[--l] = '\0';
    size_t lead = std::strspn(s, " \t\r\n");
    std::memmove(s, s + lead, std::strlen(s + lead) + 1);
}

// Forgets what the last parse asked for.
static void cli_clear_choices(frontend_state_t *st, frontend_globals_t *globals)
{
    runloop_state_t *rls = runloop_state_get_ptr();
    content_state_t *cst = content_state_get_ptr();
    if (!cst->has_set_core)
        st->core_type = CORE_TYPE_DUMMY;

    st->path_subsystem[0] = '\0';
    cli_setting_override_unset_all();
    config_outside_values_clear();
    rls->has_set_netplay_nickname = false;
    cst->ups_pref = cst->bps_pref = cst->ips_pref = false;
    globals->name_ups[0] = globals->name_bps[0] = globals->name_ips[0] = '\0';
    st->overrides_active = false;
    globals->cli_load_menu_on_error = false;
}

// The first pass, before the configuration is read: the configuration files, verbosity, the
// save paths, usage.
static void cli_first_pass(int argc, char **argv, frontend_globals_t *globals, const char *prog)
{
    optind = 0;
    int c;
    while ((c = compat_getopt_long(argc, argv, cli_optstring, cli_options)) != -1)
    {
        switch (c)
        {
            case 'c':
                if (optarg)
                    path_set(PATH_CONFIG, optarg);
                break;
            case QV_OPT_APPENDCONFIG:
                if (optarg)
                    path_set(PATH_CONFIG_APPEND, optarg);
                break;
            case 'v':
                // Already on while the configuration is read, so that a file given with -c or
                // --appendconfig that cannot be read is named in the log.
                verbosity_enable();
                config_log_set_verbose(true);
                break;
            case 's':
                cli_copy(globals->name_savefile, sizeof(globals->name_savefile), optarg);
                cli_setting_override_set(CLI_OVERRIDE_SAVE_PATH, nullptr);
                break;
            case 'S':
                cli_copy(globals->name_savestate, sizeof(globals->name_savestate), optarg);
                cli_setting_override_set(CLI_OVERRIDE_STATE_PATH, nullptr);
                break;
            case 'h':
                cli_print_usage(prog);
                std::exit(0);
            case '?':
                cli_fail_usage(prog);
            default:
                break;
        }
    }
}

// The netplay options of the second pass: true when c was one.
static bool cli_apply_netplay_option(int c, settings_t *settings)
{
    runloop_state_t *rls = runloop_state_get_ptr();
    switch (c)
    {
        case 'H':
            cli_setting_override_set(CLI_OVERRIDE_NETPLAY_MODE, nullptr);
            netplay_ctl(NETPLAY_CTL_ENABLE_SERVER, nullptr);
            return true;
        case 'C':
            cli_setting_override_set(CLI_OVERRIDE_NETPLAY_MODE, nullptr);
            cli_setting_override_set(CLI_OVERRIDE_NETPLAY_IP_ADDRESS, nullptr);
            netplay_ctl(NETPLAY_CTL_ENABLE_CLIENT, nullptr);
            cli_copy(settings->paths.netplay_ip_address, sizeof(settings->paths.netplay_ip_address),
                     optarg);
            settings->modified = true;
            config_outside_value_set("netplay_ip_address", settings->paths.netplay_ip_address);
            return true;
        case QV_OPT_PORT:
        {
            unsigned long port = 0;
            cli_parse_ulong(optarg, &port, 0);
            settings->uints.netplay_ip_port = (unsigned)port;
            settings->modified = true;
            config_outside_value_set("netplay_ip_port", std::to_string((unsigned)port).c_str());
            cli_setting_override_set(CLI_OVERRIDE_NETPLAY_IP_PORT, nullptr);
            return true;
        }
        case QV_OPT_STATELESS:
            settings->bools.netplay_stateless_mode = true;
            settings->modified = true;
            config_outside_value_set("netplay_stateless_mode", "true");
            cli_setting_override_set(CLI_OVERRIDE_NETPLAY_STATELESS_MODE, nullptr);
            return true;
        case QV_OPT_CHECK_FRAMES:
        {
            unsigned long frames = 0;
            cli_parse_ulong(optarg, &frames, 0);
            settings->ints.netplay_check_frames = (int)frames;
            settings->modified = true;
            cli_setting_override_set(CLI_OVERRIDE_NETPLAY_CHECK_FRAMES, nullptr);
            return true;
        }
        case QV_OPT_NICK:
            cli_copy(settings->paths.netplay_nickname, sizeof(settings->paths.netplay_nickname),
                     optarg);
            settings->modified = true;
            rls->has_set_netplay_nickname = true;
            config_cli_override_set(CONFIG_CLI_NETPLAY_NICKNAME, true);
            return true;
        default:
            return false;
    }
}

// The port device options of the second pass: true when c was one.
static bool cli_apply_device_option(int c, settings_t *settings, const char *prog)
{
    switch (c)
    {
        case 'A':
        case 'N':
        {
            long port = 0;
            if (!cli_parse_long(optarg, &port) || port < 1 || port > 16)
            {
                if (c == 'A')
                    log_error("Connect dualanalog to a valid port.\n");
                else
                    log_error("%s\n", host_msg(94, "Disconnect device from a valid port."));
                cli_fail_usage(prog);
            }
            cli_set_device(settings, (unsigned)(port - 1),
                           c == 'A' ? VEXA_DEVICE_ANALOG : VEXA_DEVICE_NONE);
            return true;
        }
        case 'd':
        {
            long port = 0;
            unsigned long id = 0;
            const char *colon = optarg ? std::strchr(optarg, ':') : nullptr;
            bool ok = false;
            if (colon && !std::strchr(colon + 1, ':'))
            {
                char port_text[64];
                size_t n = (size_t)(colon - optarg);
                if (n < sizeof(port_text))
                {
                    std::memcpy(port_text, optarg, n);
                    port_text[n] = '\0';
                    ok = cli_parse_long(port_text, &port) && cli_parse_ulong(colon + 1, &id, 0);
                }
            }
            if (!ok || port < 1 || port > 16)
            {
                log_error("%s\n", host_msg(93, "Connect device from a valid port."));
                cli_fail_usage(prog);
            }
            cli_set_device(settings, (unsigned)(port - 1), (unsigned)id);
            return true;
        }
        default:
            return false;
    }
}

// One option of the second pass, after the configuration was read.
static void cli_apply_option(int c, frontend_state_t *st, frontend_globals_t *globals,
                             settings_t *settings, const char *prog, bool *explicit_menu)
{
    recording_state_t *rec = recording_state_get_ptr();
    runloop_state_t *rls = runloop_state_get_ptr();
    content_state_t *cst = content_state_get_ptr();
    video_driver_state_t *vst = video_state_get_ptr();
    if (cli_apply_netplay_option(c, settings) || cli_apply_device_option(c, settings, prog))
        return;
    switch (c)
    {
        case 'c':
        case 'h':
        case 's':
        case 'S':
        case QV_OPT_APPENDCONFIG:
        case QV_OPT_EOF_EXIT:
        case QV_OPT_ACCESSIBILITY:
            break;
        case 'v':
            verbosity_enable();
            config_log_set_verbose(true);
            cli_setting_override_set(CLI_OVERRIDE_VERBOSITY, nullptr);
            config_outside_value_set("log_verbosity", "true");
            break;
        case 'f':
            vst->fullscreen_forced = true;
            break;
        case 'L':
            cli_handle_core_path(st, settings, optarg);
            break;
        case QV_OPT_MENU:
            *explicit_menu = true;
            break;
        case 'r':
            cli_copy(globals->record_path, sizeof(globals->record_path), optarg);
            break;
        case QV_OPT_RECORDCONFIG:
            cli_copy(globals->record_config, sizeof(globals->record_config), optarg);
            break;
        case QV_OPT_SIZE:
        {
            unsigned w = 0, h = 0;
            char extra;
            if (!optarg || std::sscanf(optarg, "%ux%u%c", &w, &h, &extra) != 2)
            {
                log_error("Wrong format for --size.\n");
                cli_fail_usage(prog);
            }
            rec->record_width = w;
            rec->record_height = h;
            break;
        }
        case 'M':
            if (optarg && !std::strcmp(optarg, "noload-nosave"))
                cst->sram_load_disabled = rls->sram_save_disabled = true;
            else if (optarg && !std::strcmp(optarg, "noload-save"))
                cst->sram_load_disabled = true;
            else if (optarg && !std::strcmp(optarg, "load-nosave"))
                rls->sram_save_disabled = true;
            else if (!optarg || std::strcmp(optarg, "load-save") != 0)
            {
                log_error("Invalid argument in --sram-mode.\n");
                cli_fail_usage(prog);
            }
            break;
        case QV_OPT_SET_SHADER:
            if (!optarg || !*optarg)
                vst->cli_shader_disable = true;
            else if (optarg[0] == '/' || !std::strncmp(optarg, "\\\\", 2) ||
                     (optarg[1] == ':' && (optarg[2] == '/' || optarg[2] == '\\')))
                cli_copy(vst->cli_shader_path, sizeof(vst->cli_shader_path), optarg);
            else
            {
                char buf[QV_PATH_MAX];
                std::snprintf(buf, sizeof(buf), "%s", settings->paths.video_shader_dir);
                size_t l = std::strlen(buf);
                if (l && buf[l - 1] != '/' && buf[l - 1] != '\\')
                    std::snprintf(buf + l, sizeof(buf) - l, "/");
                l = std::strlen(buf);
                std::snprintf(buf + l, sizeof(buf) - l, "%s", optarg);
                cli_copy(vst->cli_shader_path, sizeof(vst->cli_shader_path), buf);
            }
            break;
        case QV_OPT_COMMAND:
            if (network_cmd_send(optarg))
                std::exit(0);
            frontend_fatal("network_cmd_send()");
        case 'U':
            cli_copy(globals->name_ups, sizeof(globals->name_ups), optarg);
            cst->ups_pref = true;
            cli_setting_override_set(CLI_OVERRIDE_UPS_PREF, nullptr);
            break;
        case QV_OPT_BPS:
            cli_copy(globals->name_bps, sizeof(globals->name_bps), optarg);
            cst->bps_pref = true;
            cli_setting_override_set(CLI_OVERRIDE_BPS_PREF, nullptr);
            break;
        case QV_OPT_IPS:
            cli_copy(globals->name_ips, sizeof(globals->name_ips), optarg);
            cst->ips_pref = true;
            cli_setting_override_set(CLI_OVERRIDE_IPS_PREF, nullptr);
            break;
        case QV_OPT_NO_PATCH:
            cst->patch_blocked = true;
            break;
        case 'D':
            break;
        case QV_OPT_SUBSYSTEM:
            if (optarg)
                path_set(PATH_SUBSYSTEM, optarg);
            break;
        case QV_OPT_FEATURES:
            cli_print_features();
            std::exit(0);
        case QV_OPT_VERSION:
            cli_print_version();
            std::exit(0);
        case QV_OPT_LOG_FILE:
            settings->bools.log_to_file = true;
            settings->modified = true;
            cli_setting_override_set(CLI_OVERRIDE_LOG_TO_FILE, nullptr);
            log_file_set_override(optarg);
            break;
        case QV_OPT_MAX_FRAMES:
        {
            unsigned long n = 0;
            if (!cli_parse_ulong(optarg, &n, 10))
            {
                log_error("%s\n", host_msg(163, "Error parsing arguments."));
                frontend_fatal("quorvane_parse_input()");
            }
            st->max_frames = (uint32_t)n;
            break;
        }
        case QV_OPT_MAX_FRAMES_SCREENSHOT:
            rls->max_frames_screenshot = true;
            break;
        case QV_OPT_MAX_FRAMES_SCREENSHOT_PATH:
            cli_copy(rls->max_frames_screenshot_path, sizeof(rls->max_frames_screenshot_path),
                     optarg);
            break;
        case QV_OPT_LOAD_MENU_ON_ERROR:
            globals->cli_load_menu_on_error = true;
            break;
        case '?':
            cli_fail_usage(prog);
        default:
            log_error("%s\n", host_msg(163, "Error parsing arguments."));
            frontend_fatal("quorvane_parse_input()");
    }
}

// --menu, or the content named after the options: true when content was named.
static bool cli_take_content(frontend_state_t *st, int argc, char **argv, bool explicit_menu)
{
    content_state_t *cst = content_state_get_ptr();
    if (explicit_menu)
    {
        if (optind < argc)
        {
            log_error("--menu was used, but content file was passed as well.\n");
            frontend_fatal("quorvane_parse_input()");
        }
        if (!cst->has_set_core)
            st->core_type = CORE_TYPE_DUMMY;
    }

    if (argc && optind < argc)
    {
        if (!cst->has_set_core)
            st->core_type = CORE_TYPE_LIBRARY;
        // An archive member named relative to the current folder is taken as an absolute path.
        std::vector<std::string> given;
        for (int i = optind; i < argc; i++)
            given.push_back(argv[i] ? absolute_content_path(argv[i]) : std::string());
        if (!*st->path_subsystem)
        {
            if (argv[optind])
                path_set(PATH_NAMES, given[0].c_str());
        }
        else
        {
            std::vector<char *> names;
            for (int i = optind; i < argc; i++)
                names.push_back(argv[i] ? (char *)given[(size_t)(i - optind)].c_str() : nullptr);
            path_set_subsystem_names(names.data(), names.size());
        }
    }
    return argc && optind < argc;
}

bool quorvane_parse_input(frontend_state_t *st, frontend_globals_t *globals, int argc, char *argv[])
{
    argv = cli_split_long_values(&argc, argv);
    settings_t *settings = host_settings();
    content_state_t *cst = content_state_get_ptr();
    bool first_call = cli_first_call;
    bool explicit_menu = false;
    const char *prog = argc > 0 && argv ? argv[0] : "quorvane_app";

    if (first_call)
        cli_record_launch_arguments(argc, argv);
    cli_clear_choices(st, globals);
    if (argc)
        cli_first_pass(argc, argv, globals, prog);

    st->core.has_subsystems = false;
    st->core.has_input_descriptors = false;

    if (!cst->block_config_read)
    {
        host_config_set_defaults();
        cst->block_config_read = true;
        host_config_load();
    }

    if (argc)
    {
        optind = 1;
        int c;
        while ((c = compat_getopt_long(argc, argv, cli_optstring, cli_options)) != -1)
            cli_apply_option(c, st, globals, settings, prog, &explicit_menu);
    }

    if (verbosity_is_enabled())
        log_file_init(settings->bools.log_to_file, settings->bools.log_to_file_timestamp,
                      settings->paths.log_dir);

    bool content_given = cli_take_content(st, argc, argv, explicit_menu);

    globals->launched_from_cli = first_call && (st->core_type != CORE_TYPE_DUMMY || content_given);
    cli_first_call = false;

    if (cli_setting_override_is_set(CLI_OVERRIDE_SAVE_PATH) &&
        host_path_is_directory(globals->name_savefile))
        std::snprintf(runtime_dir_get_buffer(RUNTIME_DIR_SAVEFILE), QV_PATH_MAX, "%.4095s",
                      globals->name_savefile);
    if (cli_setting_override_is_set(CLI_OVERRIDE_STATE_PATH) &&
        host_path_is_directory(globals->name_savestate))
        std::snprintf(runtime_dir_get_buffer(RUNTIME_DIR_SAVESTATE), QV_PATH_MAX, "%.4095s",
                      globals->name_savestate);

    return verbosity_is_enabled();
}
