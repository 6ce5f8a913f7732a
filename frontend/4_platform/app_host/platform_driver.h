// The "uwp" platform driver: default directories, the system's description (name and version,
// architecture, power, memory, language, processor) and the file browser's drive list. The
// readers take the folder they read from, so that a fake /proc or /sys can stand in.
#ifndef APP_HOST_PLATFORM_DRIVER_H
#define APP_HOST_PLATFORM_DRIVER_H

#include <cstddef>
#include <cstdint>

// The device family of the running system ("Windows.Desktop" on this host; "Windows.Mobile" makes
// the touch menu the default).
extern char uwp_device_family[128];

// Fills the default directories (everything under the data folder, the cores under the install
// folder) and the default menu driver, then creates the missing directories unless the data
// folder holds the marker "custom.ini".
void frontend_uwp_get_env(void);
// "<name> <architecture> Build <release> <device family>", each part cut to size.
void frontend_uwp_get_os(char *s, size_t len, int *major, int *minor);
// 1 x86, 2 x64, 4 ARM, 6 ARM64, 0 anything else.
unsigned frontend_uwp_get_arch(void);
// 0 unknown, 1 no battery, 2 charging, 3 charged on mains, 4 on battery.
int frontend_uwp_get_powerstate(int *seconds, int *percent);
int frontend_uwp_power_state_read(const char *power_supply_root, int *seconds, int *percent);
uint64_t frontend_uwp_get_total_memory(void);
uint64_t frontend_uwp_get_used_memory(void);
// From a meminfo file: false when it cannot be read or lacks the total.
bool frontend_uwp_memory_read(const char *meminfo_path, uint64_t *total, uint64_t *available);
// The file browser's drive list: the drive roots that can be opened and the data folder as
// folders; when no root is reachable, the "Open..." action and, on the desktop family, the
// file-access settings action. Each entry goes to add with its label's message id: a folder by its
// path, an action by its name.
typedef void (*uwp_drive_entry_add_t)(void *list, const char *path, unsigned label_id, bool folder);
void frontend_uwp_drive_list_fill(void *list, bool load, const char *const *roots, size_t count,
                                  uwp_drive_entry_add_t add);
// This system's drive list: its one drive is the root folder.
void frontend_uwp_drive_list(void *list, bool load, uwp_drive_entry_add_t add);
unsigned frontend_uwp_get_user_language(void);
void frontend_uwp_get_cpu_model_name(char *name, size_t size);

// The first of the user's languages as a tag ("pt-BR", "zh-Hans-CN"; "en-US" when none is set).
void uwp_user_language_tag(char *tag, size_t size);
// The locale text of a tag: "pt-BR" gives "pt_BR", "zh-Hans-CN" gives "zh_CN", "fr" gives "fr".
void uwp_locale_from_tag(const char *tag, char *locale, size_t size);
unsigned uwp_get_user_language(void);
// The processor's model name from a cpuinfo file, in one buffer of 128 bytes ("Unknown" when the
// file has none).
const char *uwp_cpu_model_name_read(const char *cpuinfo_path);
const char *uwp_get_cpu_model_name(void);
// Display metrics from a screen size in raw pixels and its raw DPI: 1 and 2 width and height in
// millimetres (whole inches first), 3 DPI, 4 and 5 the pixels; false for other metrics and for
// millimetres at a DPI of 0.
bool uwp_display_metric(unsigned metric, int width_px, int height_px, int dpi_x, int dpi_y,
                        float *value);

#endif
