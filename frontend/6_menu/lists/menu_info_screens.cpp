// The information screens: the Information menu, a core's information record, the system
// information and the information about a piece of content.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <file/file_path.h>
#include <lists/string_list.h>

#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "1_base/services/core_types.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/platform_info.h"
#include "2_catalogues/content_aids/runtime_log.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "5_host/cheevos/cheevos.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"

namespace
{
// The catalogue's text of the core information's "License" label (it has no name of its own).
constexpr uint32_t MSG_ID_CORE_INFO_LICENSE = 4153;

// Collects the text rows of one screen and counts those the list accepted, so the screen can
// return count as its result. It keeps a plain pointer to the list and does not own it.
struct lines
{
    file_list *list;
    // The message id given to rows that name none of their own.
    uint32_t id;
    int count = 0;
    // Adds one row of text. A label_id of 0 stands for "use the shared id", so a row cannot ask
    // for id 0 itself unless the shared id is 0 as well.
    void line(const std::string &text, const char *label = "", uint32_t label_id = 0,
              unsigned type = ENTRY_TYPE_INFO_LINE)
    {
        if (menu_entries_append(list, text.c_str(), label, label_id ? label_id : id, type, 0, 0))
            count++;
    }
    // "Text: value" under a size bound.
    void pair(const char *text, const std::string &value, size_t bound)
    {
        std::string out = std::string(text) + ": " + value;
        // The bound counts the terminating zero, as a C buffer size would: a bound of 255 keeps at
        // most 254 characters. Text that fits is left as it is.
        if (out.size() >= bound)
            out.resize(bound - 1);
        line(out);
    }
};

// Joins the list's elements with a comma and a space. A null list gives an empty string, and an
// element without data leaves an empty place between its separators instead of being dropped.
std::string joined(const string_list *l)
{
    std::string out;
    for (size_t i = 0; l && i < l->size; i++)
    {
        if (i)
            out += ", ";
        out += l->elems[i].data ? l->elems[i].data : "";
    }
    return out;
}

// True for a string that is neither null nor empty. The screens below use it before building a
// std::string or comparing text, since both need a real pointer.
bool set(const char *s)
{
    return s && *s;
}
} // namespace

// Writes the battery text: the percentage, then the state. A charge of 80 in state 2 gives "80%
// (Charging)". A null or zero-sized buffer is left untouched.
void menu_power_text(int state, int percent, char *out, size_t size)
{
    if (!out || !size)
        return;
    std::string text;
    // A percentage of zero is left out, so state 4 with 0 gives just " (Discharging)", with its
    // leading space.
    if (percent != 0)
        text = std::to_string(percent) + "%";
    static const char *const k_states[] = {"No Source", "Charging", "Charged", "Discharging"};
    // State 0 has its own text, which is why the table starts at state 1 and is read with state -
    // 1. A state outside 0 to 4 adds nothing after the percentage.
    if (state == 0)
        text += " N/A";
    else if (state >= 1 && state <= 4)
        text += std::string(" (") + k_states[state - 1] + ")";
    std::snprintf(out, size, "%s", text.c_str());
}

// Formats the unused and the total memory. It returns false and leaves the buffer alone when the
// total is zero or equals the used amount, so a caller must not print the buffer without checking
// the result. used must not exceed total, because the subtraction is unsigned.
bool menu_memory_line(uint64_t total, uint64_t used, char *out, size_t size)
{
    if (total == used || total == 0 || !out || !size)
        return false;
    // Shifting right by 20 turns bytes into units of 1048576 bytes, rounding down. With 8 GiB in
    // total and 3 GiB used, the line ends in "5120/8192 MB". The casts match the %llu format
    // whatever type uint64_t is on the platform.
    std::snprintf(out, size, "%s %s: %llu/%llu MB", "Memory", "in megabytes",
                  (unsigned long long)((total - used) >> 20), (unsigned long long)(total >> 20));
    return true;
}

// Builds the Information menu, where the rows are actions and not plain lines. The lines helper is
// used here just for its list and count; each row takes the id of its own key, so the shared id is
// 0.
int menu_list_parse_information_menu(file_list *list)
{
    lines l{list, 0};
    auto add = [&](const char *key, const char *text)
    {
        if (menu_entries_append(list, text, key, menu_msg_id_of_key(key), ENTRY_TYPE_ACTION, 0, 0))
            l.count++;
    };
    const core_system_t *sys = core_system_get();
    const char *name = sys ? sys->info.library_name : nullptr;
    const core_info_t *core = core_info_get_current_core();
    // The core row needs a library name other than the catalogue's "no core" text as well as a
    // loaded information record. The name is tested for null first because strcmp needs two valid
    // strings.
    if (set(name) && std::strcmp(name, msg_text_get(MSG_ID_NO_CORE)) != 0 && core && core->has_info)
        add("core_information", "Core Information");
    add("network_information", "Network Information");
    add("system_information", "System Information");
    add("database_manager_list", "Database Manager");
    add("cursor_manager_list", "Cursor Manager");
    // The counter lists are offered only while performance counting is on.
    if (frontend_state_get_ptr()->perfcnt_enabled)
    {
        add("frontend_counters", "Frontend Counters");
        add("core_counters", "Core Counters");
    }
    return l.count;
}

// Shows the record of one core. Rows opened from the updater or the core manager name the core by
// path; from elsewhere the current core is meant. Optional fields that are absent give no row, so
// the number of rows varies from core to core.
int menu_list_parse_core_info(menu_list_info_t *info)
{
    const core_info_t *core = nullptr;
    if (info->type == ENTRY_TYPE_CORE_UPDATER_ENTRY || info->type == ENTRY_TYPE_CORE_MANAGER_ENTRY)
    {
        core_info_list_t *cores = nullptr;
        // If the list is unavailable, the path is null or the lookup finds nothing, core stays
        // null and the screen falls back to the "no information" row below. It does not switch to
        // the current core, which would show the wrong record.
        if (core_info_get_list(&cores) && cores && info->path)
            core = core_info_find(cores, info->path);
    }
    else
        core = core_info_get_current_core();
    lines l{info->list, MSG_ID_KEY_CORE_INFO_ENTRY};
    if (!core || !core->has_info)
    {
        // The list gets a single placeholder row, and the function reports one row without going
        // through the counter.
        menu_list_append_fixed(info->list, "no_core_information_available",
                               "No Core Information Available", ENTRY_TYPE_NONE);
        return 1;
    }
    const size_t bound = 4096;
    if (set(core->core_name))
        l.pair("Core Name", core->core_name, bound);
    if (set(core->display_name))
        l.pair("Core Label", core->display_name, bound);
    if (set(core->systemname))
        l.pair("System Name", core->systemname, bound);
    if (set(core->system_manufacturer))
        l.pair(msg_text_get(MSG_ID_CORE_INFO_SYSTEM_MANUFACTURER), core->system_manufacturer,
               bound);
    // The list fields are tested for null only, so an existing but empty list still gives a row
    // with its label and no value.
    if (core->categories_list)
        l.pair(msg_text_get(MSG_ID_CORE_INFO_CATEGORIES), joined(core->categories_list), bound);
    if (core->authors_list)
        l.pair(msg_text_get(MSG_ID_CORE_INFO_AUTHOR), joined(core->authors_list), bound);
    if (core->permissions_list)
        l.pair(msg_text_get(MSG_ID_CORE_INFO_PERMISSIONS), joined(core->permissions_list), bound);
    if (core->licenses_list)
        l.pair(msg_text_get(MSG_ID_CORE_INFO_LICENSE), joined(core->licenses_list), bound);
    if (core->supported_extensions_list)
        l.pair(msg_text_get(MSG_ID_CORE_INFO_SUPPORTED_EXTENSIONS),
               joined(core->supported_extensions_list), bound);
    // The row is decided by the string field, but its text comes from the list of the same
    // setting, so that several APIs are shown separated by commas.
    if (set(core->required_hw_api))
        l.pair("Required Graphics API", joined(core->required_hw_api_list), bound);
    if (core->firmware_count > 0 && core->firmware)
    {
        frontend_state_t *st = frontend_state_get_ptr();
        // The shared flag is cleared before the check and set again only if the check succeeds, so
        // a result from a core viewed earlier does not linger.
        st->missing_firmware = false;
        core_info_list_t *cores = nullptr;
        bool missing = false;
        const char *system_dir = menu_setting_text("system_directory");
        // The check for missing files runs before the loop, which prints the missing flag of each
        // firmware entry. If it fails, the whole firmware section is left out, its heading
        // included.
        if (core_info_get_list(&cores) && cores &&
            core_info_list_update_missing_firmware(cores, core->path, system_dir, &missing))
        {
            st->missing_firmware = missing;
            l.line(std::string(msg_text_get(MSG_ID_CORE_INFO_FIRMWARE)) + ": ");
            // The loop is held by both the recorded count and the CORE_INFO_MAX_FIRMWARE limit, so
            // a larger count cannot carry it past that limit. Entries without a description are
            // skipped.
            for (size_t i = 0; i < core->firmware_count && i < CORE_INFO_MAX_FIRMWARE; i++)
            {
                const core_info_firmware_t &fw = core->firmware[i];
                if (!set(fw.desc))
                    continue;
                char text[4096];
                // The row gives the state first, then whether the file is optional, then its
                // description. The same "(!)" stands in front of missing and present files, so the
                // difference lies in the words that follow.
                std::snprintf(
                    text, sizeof(text), "(!) %s, %s: %s",
                    msg_text_get(fw.missing ? MSG_ID_FIRMWARE_MISSING : MSG_ID_FIRMWARE_PRESENT),
                    msg_text_get(fw.optional ? MSG_ID_FIRMWARE_OPTIONAL : MSG_ID_FIRMWARE_REQUIRED),
                    fw.desc);
                l.line(text);
            }
        }
    }
    // Both forms of the notes must be there: the string decides whether there are notes and the
    // list supplies the rows. An element without data becomes an empty row, which keeps the
    // spacing of the notes.
    if (set(core->notes) && core->notes_list)
        for (size_t i = 0; i < core->notes_list->size; i++)
            l.line(core->notes_list->elems[i].data ? core->notes_list->elems[i].data : "");
    return l.count;
}

// Lists the build, processor, controllers, platform driver, video context and built-in features,
// in that order. The driver's functions are optional pointers and are tested before each call;
// where one is missing, its row is either left out or shows "N/A".
int menu_list_parse_system_info(file_list *list)
{
    lines l{list, MSG_ID_KEY_SYSTEM_INFO_ENTRY};
    const size_t bound = 8192;
    l.pair(msg_text_get(MSG_ID_BUILD_DATE), __DATE__, bound);
    // The buffer starts out empty, so if the call writes nothing the test below finds no text and
    // no row is added.
    char buf[1024] = "";
    frontend_get_build_info(2, buf, sizeof(buf));
    if (*buf)
        l.line(buf);
    const frontend_state_t *st = frontend_state_get_ptr();
    const frontend_driver_t *drv = st->frontend_driver;
    char model[255] = "";
    if (drv && drv->get_cpu_model_name)
        drv->get_cpu_model_name(model, sizeof(model));
    l.pair(msg_text_get(MSG_ID_CPU_MODEL), *model ? model : "N/A", 255);
    char features[255] = "";
    frontend_get_build_info(1, features, sizeof(features));
    l.pair("CPU Features", features, 255);
    char arch[64] = "";
    frontend_driver_get_arch_name(arch, sizeof(arch));
    // bound is a constant known at compile time, so it can size this array. The buffer is reused
    // for the rows below, which works because each row is handed to line, and copied into a
    // std::string there, before the next one is formatted.
    char text[bound];
    std::snprintf(text, sizeof(text), "%s %s", "CPU Architecture:", arch);
    // This row and the next bring a label and an id of their own, which replace the shared system
    // information id.
    l.line(text, "system_information_cpu_architecture", 723);
    // sysconf reports the processors that are online now, which can be fewer than the machine has.
    // It returns a long, so the cast is needed to match %d.
    std::snprintf(text, sizeof(text), "%s %d\n", "CPU Cores:", (int)sysconf(_SC_NPROCESSORS_ONLN));
    l.line(text, "system_information_cpu_cores", 720);

    const char *ident = menu_driver_ident_get();
    bool bitgui = ident && std::strcmp(ident, "bitgui") == 0;
    for (unsigned port = 0; port < 16; port++)
    {
        const input_device_info_t *dev = input_device_info_get(port);
        // Ports without a device, or with one that was not configured automatically, give no row.
        // The numbers shown can therefore have gaps; they are the zero-based port numbers and not
        // a running count.
        if (!dev || !dev->autoconfigured)
            continue;
        std::snprintf(text, sizeof(text), "%s #%u device name: %s (#%d)", "Port", port, dev->name,
                      dev->name_index);
        l.line(text, "", 706);
        if (bitgui)
        {
            // One test decides both names: a device without a display name shows "N/A" for the
            // config name as well.
            bool named = dev->display_name[0] != '\0';
            std::snprintf(text, sizeof(text), " Device display name: %s",
                          named ? dev->display_name : "N/A");
            l.line(text, "", 706);
            std::snprintf(text, sizeof(text), " Device config name: %s",
                          named ? dev->config_name : "N/A");
            l.line(text, "", 706);
            std::snprintf(text, sizeof(text), " Device VID/PID: %d/%d", dev->vid, dev->pid);
            l.line(text, "", 706);
        }
    }

    if (drv)
    {
        l.pair("Frontend Identifier", drv->ident ? drv->ident : "", bound);
        if (drv->get_os)
        {
            char os[256] = "";
            int major = 0, minor = 0;
            drv->get_os(os, sizeof(os), &major, &minor);
            std::snprintf(text, sizeof(text), "%s : %s (v%d.%d)", "Frontend OS", os, major, minor);
            l.line(text);
        }
        // A missing function counts as zero. A total of zero makes menu_memory_line return false,
        // so a driver that cannot tell its memory gives no row.
        uint64_t total = drv->get_total_memory ? drv->get_total_memory() : 0;
        uint64_t used = drv->get_used_memory ? drv->get_used_memory() : 0;
        if (menu_memory_line(total, used, text, sizeof(text)))
            l.line(text);
        if (drv->get_powerstate)
        {
            // The driver fills in the remaining seconds too, but the row shows only the state and
            // the percentage.
            int seconds = 0, percent = 0;
            int state = drv->get_powerstate(&seconds, &percent);
            // The longest text, a ten-digit negative percentage followed by " (Discharging)",
            // stays well under 64 characters.
            char power[64];
            menu_power_text(state, percent, power, sizeof(power));
            l.pair("Power Source", power, bound);
        }
    }
    const video_context_driver_t *ctx = video_context_driver_get_ptr();
    l.pair("Video Context Driver", ctx && ctx->ident ? ctx->ident : "N/A", bound);

    l.pair(msg_text_get(MSG_ID_VANTRICDB_SUPPORT), "Yes", 255);
    // The answers are fixed in this table and not probed while running, so a change in what the
    // build contains has to be entered here by hand. The rows appear in table order.
    static const struct
    {
        const char *text;
        bool yes;
    } k_features[] = {{"Overlay Support", true},
                      {"Command Interface Support", true},
                      {"Network Command Interface Support", true},
                      {"Network Controller Support", false},
                      {"Cocoa Support", false},
                      {"PNG (VPNG) Support", true},
                      {"JPEG (VJPEG) Support", true},
                      {"BMP (VBMP) Support", true},
                      {"TGA (VTGA) Support", true},
                      {"SDL 1.2 Support", false},
                      {"SDL 2 Support", false},
                      {"Vulkan Support", false},
                      {"Metal Support", false},
                      {"OpenGL Support", true},
                      {"OpenGL ES Support", true},
                      {"Threading Support", true},
                      {"KMS/EGL Support", false},
                      {"udev Support", false},
                      {"OpenVG Support", false},
                      {"EGL Support", true},
                      {"X11 Support", false},
                      {"Wayland Support", false},
                      {"XVideo Support", false},
                      {"ALSA Support", false},
                      {"OSS Support", false},
                      {"OpenAL Support", false},
                      {"OpenSL Support", false},
                      {"Audio Server Support", false},
                      {"RoarAudio Support", false},
                      {"JACK Support", false},
                      {"PulseAudio Support", false},
                      {"CoreAudio Support", false},
                      {"CoreAudio V3 Support", false},
                      {"DirectSound Support", false},
                      {"WASAPI Support", false},
                      {"XAudio2 Support", true},
                      {"zlib Support", true},
                      {"7zip Support", false},
                      {"Dynamic Library Support", false},
                      {"Dynamic Runtime Loading of vantric Library", true},
                      {"Cg Support", false},
                      {"GLSL Support", true},
                      {"HLSL Support", false},
                      {"SDL Image Support", false},
                      {"FFmpeg Support", false},
                      {"mpv Support", false},
                      {"CoreText Support", false},
                      {"FreeType Support", false},
                      {"STB TrueType Support", true},
                      {"Netplay (Peer-to-Peer) Support", true},
                      {"Python (Script Support in Shaders) Support", false},
                      {"Video4Linux2 Support", false},
                      {"libusb Support", false}};
    for (const auto &f : k_features)
        l.pair(f.text, f.yes ? "Yes" : "No", 255);
    return l.count;
}

// Describes one piece of content, taking its details from a playlist entry where one applies and
// from the running state otherwise. Play time, achievements hash and database rows follow when
// their data is there. The result counts the rows that were accepted.
int menu_list_parse_content_info(menu_handle_t *menu, menu_list_info_t *info)
{
    const frontend_state_t *st = frontend_state_get_ptr();
    playlist_t *playlist = menu_playlist_get_cached();
    size_t idx = menu ? menu->playlist_entry_index : 0;
    // True when the content about to be loaded is the one already running under a real core.
    // Without a menu handle this is false and the index above falls back to 0.
    bool running = st->core_type != CORE_TYPE_DUMMY && menu && menu->pending_load_path[0] &&
                   std::strcmp(menu->pending_load_path, st->path_content) == 0;
    const playlist_entry *entry = nullptr;
    if (running)
    {
        // While content runs, the entry at the index is used only if its content and core both
        // match the running ones. The cached playlist may be a different one from the list the
        // content was started from, and its entry would then describe another game. Otherwise the
        // entry at the index is what the user picked, so it is taken without comparison.
        if (*st->path_content && *st->path_core && playlist &&
            playlist_entry_matches(playlist, idx, st->path_content, st->path_core))
            entry = playlist_get_index(playlist, idx);
    }
    else if (playlist)
        entry = playlist_get_index(playlist, idx);

    std::string core_name, content_path, core_path;
    if (entry)
    {
        // An entry whose core path reads DETECT has no fixed core yet, so its name is left empty
        // and the core row disappears. The path is still copied further down, because the runtime
        // log lookup uses it.
        if (set(entry->core_name) && set(entry->core_path) &&
            std::strcmp(entry->core_path, "DETECT") != 0)
            core_name = entry->core_name;
        content_path = entry->path ? entry->path : "";
        core_path = entry->core_path ? entry->core_path : "";
    }
    else
    {
        // With no usable entry, the name comes from the current core's record and both paths from
        // the frontend state.
        const core_info_t *core = core_info_get_current_core();
        if (core && core->display_name)
            core_name = core->display_name;
        content_path = st->path_content;
        core_path = st->path_core;
    }
    int n = 0;
    // Does the same as the pair helper above, but gives each row its own key and id so that the
    // rows can be told apart. Text over 8191 characters is cut.
    auto line = [&](const char *key, const char *text, const std::string &value)
    {
        std::string out = std::string(text) + ": " + value;
        if (out.size() >= 8192)
            out.resize(8191);
        if (menu_entries_append(info->list, out.c_str(), key, menu_msg_id_of_key(key),
                                ENTRY_TYPE_NONE, 0, 0))
            n++;
    };
    if (entry && set(entry->label))
        line("content_info_label", "Name", entry->label);
    if (!content_path.empty())
        line("content_info_path", "File Path", content_path);
    // The name itself can also be the DETECT placeholder, which the check on the core path does
    // not cover.
    if (!core_name.empty() && core_name != "DETECT")
        line("content_info_core_name", "Core", core_name);
    // The play time, from the runtime log the settings choose.
    settings_t *settings = host_settings();
    // Without settings the type becomes 2, which matches neither test below. Each test compares
    // the type first, so the settings pointer is not read when it is null.
    unsigned runtime_type = settings ? settings->uints.playlist_sublabel_runtime_type : 2;
    bool per_core = runtime_type == 0 && settings->bools.content_runtime_log;
    bool aggregate = runtime_type == 1 && settings->bools.content_runtime_log_aggregate;
    if ((per_core || aggregate) && !content_path.empty())
    {
        // per_core tells the log code which of the two logs to open. Since the tests ask for types
        // 0 and 1, they cannot both hold, and false here means the log shared by the cores. The
        // returned log belongs to this function and is released at the end of the block.
        if (runtime_log_t *log = runtime_log_init(content_path.c_str(), core_path.c_str(),
                                                  settings->paths.runtime_log_directory,
                                                  settings->paths.playlist_directory, per_core))
        {
            // A log with no time in it means the content has not been played, so neither the play
            // time nor the last played row is shown.
            if (log->hours || log->minutes || log->seconds)
            {
                char text[128];
                // The hours take at least two digits and can grow wider: 1 hour, 5 minutes and 9
                // seconds read "Runtime: 01:05:09", and 120 hours are printed in full.
                std::snprintf(text, sizeof(text), "%s %02u:%02u:%02u", "Runtime:", log->hours,
                              log->minutes, log->seconds);
                if (menu_entries_append(info->list, text, "content_info_runtime",
                                        menu_msg_id_of_key("content_info_runtime"), ENTRY_TYPE_NONE,
                                        0, 0))
                    n++;
                char played[256] = "";
                runtime_log_get_last_played_str(log, played, sizeof(played),
                                                settings->uints.playlist_sublabel_last_played_style,
                                                settings->uints.menu_timedate_date_separator);
                // The text is tested before the append, so a log without a usable date adds no
                // empty row.
                if (*played && menu_entries_append(info->list, played, "content_info_last_played",
                                                   menu_msg_id_of_key("content_info_last_played"),
                                                   ENTRY_TYPE_NONE, 0, 0))
                    n++;
            }
            // Reached for every log that was opened, including one with no time in it, so the zero
            // case above must not return early.
            std::free(log);
        }
    }
    // The achievements hash of the running game ("N/A" until the game is identified), while the
    // achievements are on, logged in and content runs.
    if (settings && settings->bools.cheevos_enable && settings->arrays.cheevos_token[0] &&
        st->is_inited && st->core_type != CORE_TYPE_DUMMY)
    {
        // This row starts from a fixed message id and looks up its key from that, the reverse of
        // the rows above, which start from the key.
        const uint32_t hash_id = 3263;
        const char *hash = cheevos_state_get()->hash;
        std::string out = std::string("DedozAchievements Hash") + ": " + (*hash ? hash : "N/A");
        if (menu_entries_append(info->list, out.c_str(), msg_label_key_get(hash_id), hash_id,
                                ENTRY_TYPE_NONE, 0, 0))
            n++;
    }
    if (entry && set(entry->db_name))
    {
        // The database name is a file name of its own: any folder part is dropped.
        std::string db = path_basename(entry->db_name);
        // What is left can still be the parent folder, and this name goes into a file path below.
        // It is cleared before the dot is searched for, so that the position found belongs to the
        // final text.
        if (db == "..")
            db.clear();
        // Only the last extension is dropped: "games/Nova.One.vdb" is shown as "Nova.One". A name
        // without a dot is used whole.
        size_t dot = db.rfind('.');
        line("content_info_database", "Database",
             dot == std::string::npos ? db : db.substr(0, dot));
        // The detail row needs a label to display and a database name that was not cleared above;
        // without a name the path would be a bare extension.
        if (set(entry->label) && !db.empty())
        {
            std::string vdb = (dot == std::string::npos ? db : db.substr(0, dot)) + ".vdb";
            std::string file = std::string(menu_setting_text("content_database_path"));
            // A slash is added only to a non-empty folder that lacks one, so "/db" and "/db/" lead
            // to the same path. With an empty folder the name stays relative instead of pointing
            // at the root.
            if (!file.empty() && file.back() != '/')
                file += '/';
            file += vdb;
            // The row is offered only if the database file is there. It shows the content's label
            // and carries the file path in the label field, which is where the code that opens the
            // detail can find it.
            if (path_is_valid(file.c_str()) &&
                menu_entries_append(info->list, entry->label, file.c_str(),
                                    menu_msg_id_of_key("vdb_entry_detail"), ENTRY_TYPE_VDB_ENTRY, 0,
                                    0))
                n++;
        }
    }
    return n;
}
