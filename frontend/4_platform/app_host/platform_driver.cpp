// The "uwp" platform driver over Linux: uname for the system's name, the power-supply classes for
// the battery, meminfo for memory, the locale variables for the language, cpuinfo for the
// processor.
#include "4_platform/app_host/platform_driver.h"
#include "4_platform/app_host/power_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <winrt/storage/app_dirs.h>
#include <winrt/storage/vfs_uwp.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/paths.h"
#include "1_base/services/platform_info.h"

// Appears at the end of the system name, and its value picks the menu driver in
// frontend_uwp_get_env and an extra entry in the drive list.
char uwp_device_family[128] = "Windows.Desktop";

namespace
{

// Appends src to dst (size bytes), cut to fit.
void append(char *dst, size_t size, const char *src)
{
    // dst must already hold a terminated string, as the new text starts at its terminator.
    size_t len = std::strlen(dst);
    if (len + 1 >= size)
        return;
    std::snprintf(dst + len, size - len, "%s", src);
}

// Reduces uname's machine name to a short word that frontend_uwp_get_arch compares again. An
// unknown machine or a failed uname gives an empty string, never null, so callers can use it
// unchecked.
const char *arch_word(void)
{
    struct utsname u;
    if (uname(&u) != 0)
        return "";
    if (!std::strcmp(u.machine, "x86_64"))
        return "x64";
    if (!std::strcmp(u.machine, "aarch64"))
        return "ARM64";
    // Skipping two characters accepts the whole family: "i386" and "i686" both leave "86".
    if (u.machine[0] == 'i' && std::strcmp(u.machine + 2, "86") == 0)
        return "x86";
    if (!std::strncmp(u.machine, "arm", 3))
        return "ARM";
    return "";
}

} // namespace

void frontend_uwp_get_env(void)
{
    // Has to run before the table is used, since the paths below are built from the folders it
    // prepares.
    uwp_app_dirs_init();
    config_platform_t *p = config_platform_get();
    // Each row pairs an index into the platform's dirs with a subfolder; install picks the install
    // folder as its root instead of the data folder. Only the cores row does so.
    static const struct
    {
        unsigned kind;
        bool install;
        const char *name;
    } dirs[] = {
        {CONFIG_DEFAULT_DIR_ASSETS, false, "assets/"},
        {CONFIG_DEFAULT_DIR_AUDIO_FILTER, false, "filters/audio/"},
        {CONFIG_DEFAULT_DIR_VIDEO_FILTER, false, "filters/video/"},
        {CONFIG_DEFAULT_DIR_CHEATS, false, "cheats/"},
        {CONFIG_DEFAULT_DIR_DATABASE, false, "database/vdb/"},
        {CONFIG_DEFAULT_DIR_CURSOR, false, "database/cursors/"},
        {CONFIG_DEFAULT_DIR_PLAYLIST, false, "playlists/"},
        {CONFIG_DEFAULT_DIR_RECORD_CONFIG, false, "config/record/"},
        {CONFIG_DEFAULT_DIR_RECORD_OUTPUT, false, "recordings/"},
        {CONFIG_DEFAULT_DIR_MENU_CONFIG, false, "config/"},
        {CONFIG_DEFAULT_DIR_INPUT_REMAPPING, false, "config/remaps/"},
        {CONFIG_DEFAULT_DIR_DYNAMIC_WALLPAPERS, false, "assets/wallpapers/"},
        {CONFIG_DEFAULT_DIR_THUMBNAILS, false, "thumbnails/"},
        {CONFIG_DEFAULT_DIR_OVERLAY, false, "overlays/"},
        {CONFIG_DEFAULT_DIR_CORE, true, "cores/"},
        {CONFIG_DEFAULT_DIR_CORE_INFO, false, "info/"},
        {CONFIG_DEFAULT_DIR_AUTOCONFIG, false, "autoconfig/"},
        {CONFIG_DEFAULT_DIR_SHADER, false, "shaders/"},
        {CONFIG_DEFAULT_DIR_CORE_ASSETS, false, "downloads/"},
        {CONFIG_DEFAULT_DIR_SCREENSHOT, false, "screenshots/"},
        {CONFIG_DEFAULT_DIR_SRAM, false, "saves/"},
        {CONFIG_DEFAULT_DIR_SAVESTATE, false, "states/"},
        {CONFIG_DEFAULT_DIR_SYSTEM, false, "system/"},
        {CONFIG_DEFAULT_DIR_LOGS, false, "logs/"},
    };
    // Root and subfolder are joined with no separator, so both root strings must end in a slash.
    for (const auto &d : dirs)
        std::snprintf(p->dirs[d.kind], sizeof(p->dirs[d.kind]), "%s%s",
                      d.install ? uwp_dir_install : uwp_dir_data, d.name);
    std::string config = std::string(uwp_dir_data) + "quorvane.cfg";
    std::snprintf(p->config_path, sizeof(p->config_path), "%s", config.c_str());
    // For any other family the menu driver is left as it was.
    if (!std::strcmp(uwp_device_family, "Windows.Mobile"))
        std::snprintf(p->menu_driver, sizeof(p->menu_driver), "%s", "ziva");
    char marker[UWP_SPECIAL_DIR_SIZE + 16];
    std::snprintf(marker, sizeof(marker), "%scustom.ini", uwp_dir_data);
    default_dirs_create(marker);
}

// Builds the text piece by piece, cut to len. With release "6.1.0-13" on x86_64 Linux and the
// initial family, it reads "Linux 6.1 x64 Build 6.1.0-13 Windows.Desktop". A null or empty buffer,
// or a failed uname, leaves all outputs untouched.
void frontend_uwp_get_os(char *s, size_t len, int *major, int *minor)
{
    struct utsname u;
    if (!s || !len || uname(&u) != 0)
        return;
    // These stay 0 where the release does not start with numbers, so the outputs are defined even
    // then.
    int maj = 0, min = 0;
    std::sscanf(u.release, "%d.%d", &maj, &min);
    if (major)
        *major = maj;
    if (minor)
        *minor = min;
    std::snprintf(s, len, "%s %d.%d", u.sysname, maj, min);
    const char *arch = arch_word();
    if (*arch)
    {
        append(s, len, " ");
        append(s, len, arch);
    }
    append(s, len, " Build ");
    append(s, len, u.release);
    if (*uwp_device_family)
    {
        append(s, len, " ");
        append(s, len, uwp_device_family);
    }
}

// Maps the word from arch_word to a number; 0 covers both an unknown machine and a failed uname.
unsigned frontend_uwp_get_arch(void)
{
    const char *arch = arch_word();
    if (!std::strcmp(arch, "x86"))
        return 1;
    if (!std::strcmp(arch, "x64"))
        return 2;
    if (!std::strcmp(arch, "ARM"))
        return 4;
    if (!std::strcmp(arch, "ARM64"))
        return 6;
    return 0;
}

int frontend_uwp_power_state_read(const char *root, int *seconds, int *percent)
{
    // Starting at -1 marks a value the reader did not fill in. A negative time is passed on to the
    // caller, while a negative percentage becomes 0.
    int secs = -1, pct = -1;
    int state = power_state_read(root, &secs, &pct);
    // An unreadable class leaves the outputs as they were.
    if (state == FRONTEND_POWERSTATE_NONE)
        return 0;
    if (seconds)
        *seconds = secs;
    if (percent)
        *percent = pct < 0 ? 0 : pct;
    return state;
}

int frontend_uwp_get_powerstate(int *seconds, int *percent)
{
    return frontend_uwp_power_state_read("/sys/class/power_supply", seconds, percent);
}

// Scans for three labels and reports bytes; either output may be null. Without a MemTotal line the
// call fails and writes nothing.
bool frontend_uwp_memory_read(const char *path, uint64_t *total, uint64_t *available)
{
    FILE *f = path ? std::fopen(path, "r") : nullptr;
    if (!f)
        return false;
    uint64_t tot = 0, avail = 0, free_kb = 0;
    bool have_total = false, have_avail = false;
    char line[256];
    // meminfo holds a few dozen lines; the walk is bounded all the same.
    for (int n = 0; n < 4096 && std::fgets(line, sizeof(line), f); n++)
    {
        unsigned long long kb = 0;
        // The literal label must match before a number is converted, so a result of 1 both
        // identifies the line and yields its value.
        if (std::sscanf(line, "MemTotal: %llu", &kb) == 1)
        {
            tot = kb;
            have_total = true;
        }
        else if (std::sscanf(line, "MemAvailable: %llu", &kb) == 1)
        {
            avail = kb;
            have_avail = true;
        }
        else if (std::sscanf(line, "MemFree: %llu", &kb) == 1)
            free_kb = kb;
    }
    std::fclose(f);
    if (!have_total)
        return false;
    // meminfo counts in units of 1024 bytes: 16384 becomes 16777216.
    if (total)
        *total = tot * 1024;
    // Kernels that give no MemAvailable fall back to MemFree, which leaves out reclaimable caches
    // and so is usually lower.
    if (available)
        *available = (have_avail ? avail : free_kb) * 1024;
    return true;
}

uint64_t frontend_uwp_get_total_memory(void)
{
    uint64_t total = 0;
    if (frontend_uwp_memory_read("/proc/meminfo", &total, nullptr))
        return total;
    struct sysinfo si;
    // totalram counts blocks of mem_unit bytes. It is widened before multiplying so that the
    // product does not overflow where long has 32 bits.
    return sysinfo(&si) == 0 ? (uint64_t)si.totalram * si.mem_unit : 0;
}

uint64_t frontend_uwp_get_used_memory(void)
{
    uint64_t total = 0, available = 0;
    // The comparison keeps the unsigned subtraction from wrapping to a huge number if available
    // exceeds total.
    if (frontend_uwp_memory_read("/proc/meminfo", &total, &available))
        return total > available ? total - available : 0;
    struct sysinfo si;
    if (sysinfo(&si) != 0)
        return 0;
    // This fallback subtracts free memory only, so caches count as used and the figure can be
    // higher than the one from meminfo.
    return ((uint64_t)si.totalram - (uint64_t)si.freeram) * si.mem_unit;
}

// Adds the roots that exist as folders, then the data folder in every case. The message entries
// follow only when no root qualified; the data folder does not count towards that. load merely
// selects the label id.
void frontend_uwp_drive_list_fill(void *list, bool load, const char *const *roots, size_t count,
                                  uwp_drive_entry_add_t add)
{
    if (!list || !add)
        return;
    unsigned label_id = load ? 2252u : 1824u;
    bool any = false;
    for (size_t i = 0; i < count; i++)
    {
        struct stat st;
        // stat follows symbolic links, so a link to a folder qualifies too.
        if (roots[i] && ::stat(roots[i], &st) == 0 && S_ISDIR(st.st_mode))
        {
            add(list, roots[i], label_id, true);
            any = true;
        }
    }
    uwp_app_dirs_init();
    add(list, uwp_dir_data, label_id, true);
    if (any)
        return;
    add(list, msg_text_get(1327), 1325, false);
    if (!std::strcmp(uwp_device_family, "Windows.Desktop"))
        add(list, msg_text_get(1324), 1322, false);
}

void frontend_uwp_drive_list(void *list, bool load, uwp_drive_entry_add_t add)
{
    static const char *const roots[] = {"/"};
    frontend_uwp_drive_list_fill(list, load, roots, 1, add);
}

// Takes the first variable that names a real language and writes it with dashes. "de_DE.UTF-8"
// becomes "de-DE", and a LANGUAGE of "pt_BR:en" becomes "pt-BR".
void uwp_user_language_tag(char *tag, size_t size)
{
    if (!tag || !size)
        return;
    static const char *const vars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::string value;
    for (const char *v : vars)
    {
        const char *e = std::getenv(v);
        if (!e || !*e)
            continue;
        value = e;
        // LANGUAGE is a list of languages in order of preference.
        size_t colon = value.find(':');
        if (colon != std::string::npos)
            value.resize(colon);
        size_t cut = value.find_first_of(".@");
        if (cut != std::string::npos)
            value.resize(cut);
        // "C" and "POSIX" name no language, so the search goes on to the next variable. The
        // encoding is already cut off here, so "C.UTF-8" is passed over as well.
        if (!value.empty() && value != "C" && value != "POSIX")
            break;
        // Clearing matters after the last variable: a leftover "C" would otherwise keep the en-US
        // default from applying.
        value.clear();
    }
    if (value.empty())
        value = "en-US";
    for (char &c : value)
        if (c == '_')
            c = '-';
    std::snprintf(tag, size, "%s", value.c_str());
}

// Keeps the language and the region and drops a script between them: "en-US" gives "en_US",
// "zh-Hant-TW" gives "zh_TW" and "de" stays "de". A null or empty tag gives an empty locale.
void uwp_locale_from_tag(const char *tag, char *locale, size_t size)
{
    if (!locale || !size)
        return;
    locale[0] = '\0';
    if (!tag)
        return;
    // Only the first 15 characters of the tag take part; anything longer is cut before splitting.
    char narrow[16];
    std::snprintf(narrow, sizeof(narrow), "%s", tag);
    std::string parts[3];
    size_t n = 0;
    // Up to four parts are counted but only three stored, so the index into parts stays in range.
    for (const char *p = narrow; *p && n < 4;)
    {
        const char *dash = std::strchr(p, '-');
        size_t l = dash ? (size_t)(dash - p) : std::strlen(p);
        // Empty parts are not counted, so "en--US" still gives "en_US".
        if (l)
        {
            if (n < 3)
                parts[n] = std::string(p, l);
            n++;
        }
        // The extra step is taken only over a dash; at the last part it would carry p past the
        // terminator.
        p += l + (dash ? 1 : 0);
    }
    if (n == 0)
        return;
    char out[16];
    std::snprintf(out, sizeof(out), "%.15s", parts[0].c_str());
    if (n >= 2)
    {
        append(out, sizeof(out), "_");
        // With three or more parts the third is used as the region and the second is dropped.
        append(out, sizeof(out), n == 2 ? parts[1].c_str() : parts[2].c_str());
    }
    std::snprintf(locale, size, "%s", out);
}

unsigned uwp_get_user_language(void)
{
    // The locale buffer has the same 16 bytes as the one uwp_locale_from_tag builds in, so nothing
    // more is cut on the way.
    char tag[64], locale[16];
    uwp_user_language_tag(tag, sizeof(tag));
    uwp_locale_from_tag(tag, locale, sizeof(locale));
    return language_from_locale(locale);
}

unsigned frontend_uwp_get_user_language(void)
{
    return uwp_get_user_language();
}

// Returns a static buffer that the next call overwrites, so a caller that keeps the name must copy
// it. It is reset to "Unknown" first, which is what a missing file or a file without a usable name
// yields.
const char *uwp_cpu_model_name_read(const char *path)
{
    static char name[128];
    std::snprintf(name, sizeof(name), "%s", "Unknown");
    FILE *f = path ? std::fopen(path, "r") : nullptr;
    if (!f)
        return name;
    char line[512];
    for (int n = 0; n < 100000 && std::fgets(line, sizeof(line), f); n++)
    {
        if (std::strncmp(line, "model name", 10) != 0)
            continue;
        const char *colon = std::strchr(line, ':');
        if (!colon)
            continue;
        colon++;
        // Skips the padding after the colon, so "model name : Foo" yields "Foo".
        while (*colon == ' ' || *colon == '\t')
            colon++;
        char found[128];
        std::snprintf(found, sizeof(found), "%s", colon);
        size_t len = std::strlen(found);
        while (len && (found[len - 1] == '\n' || found[len - 1] == '\r'))
            found[--len] = '\0';
        // An empty name leaves "Unknown" in place. The search ends at the first such line with a
        // colon either way, as further processors repeat it.
        if (len)
            std::memcpy(name, found, len + 1);
        break;
    }
    std::fclose(f);
    return name;
}

const char *uwp_get_cpu_model_name(void)
{
    return uwp_cpu_model_name_read("/proc/cpuinfo");
}

void frontend_uwp_get_cpu_model_name(char *name, size_t size)
{
    if (name && size)
        std::snprintf(name, size, "%s", uwp_get_cpu_model_name());
}

// Metrics 1 and 2 are the width and height in millimetres, 3 is the horizontal dpi, and 4 and 5
// are the size in pixels. The output is zeroed first, so an unknown metric or an unusable dpi
// returns false with 0 stored.
bool uwp_display_metric(unsigned metric, int width_px, int height_px, int dpi_x, int dpi_y,
                        float *value)
{
    if (!value)
        return false;
    *value = 0.0f;
    switch (metric)
    {
        case 1:
            // Guards the division below. That arithmetic is in integers: 1920 pixels at 96 dpi are
            // 20 inches, times 254 is 5080, over 10 is 508 mm.
            if (dpi_x <= 0)
                return false;
            *value = (float)(width_px / dpi_x * 254 / 10);
            return true;
        case 2:
            if (dpi_y <= 0)
                return false;
            *value = (float)(height_px / dpi_y * 254 / 10);
            return true;
        case 3:
            *value = (float)dpi_x;
            return true;
        case 4:
            *value = (float)width_px;
            return true;
        case 5:
            *value = (float)height_px;
            return true;
        default:
            return false;
    }
}
