// Build information, the language of a locale and the platform driver's small services.
#include "1_base/services/platform_info.h"

#include <cstdio>
#include <cstring>

#include <compat/strcasestr.h>
#include <features/features_cpu.h>

#include "1_base/messages/messages.h"
#include "1_base/services/core_records.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"

static void append(char *buf, size_t size, const char *text)
{
    size_t len = strnlen(buf, size);
    if (len + 1 < size)
        std::snprintf(buf + len, size - len, "%s", text);
}

int frontend_get_build_info_features(uint64_t f, char *buf, size_t size)
{
    static const struct
    {
        const char *text;
        unsigned bit;
    } features[] = {{" MMX", 8},    {" MMXEXT", 9}, {" SSE", 0},     {" SSE2", 1},   {" SSE3", 6},
                    {" SSSE3", 7},  {" SSE4", 10},  {" SSE4.2", 11}, {" AES", 15},   {" AVX", 4},
                    {" AVX2", 12},  {" NEON", 5},   {" VFPv3", 16},  {" VFPv4", 17}, {" VMX", 2},
                    {" VMX128", 3}, {" VFPU", 13},  {" PS", 14},     {" ASIMD", 21}};
    for (const auto &feat : features)
        if (f & (1ull << feat.bit))
            append(buf, size, feat.text);
    return 0;
}

int frontend_get_build_info(unsigned kind, char *buf, size_t size)
{
    if (!buf || !size)
        return 0;
    if (kind == 1)
        return frontend_get_build_info_features(cpu_features_get(), buf, size);
    if (kind == 2)
        std::snprintf(buf, size, "%s: GCC (%d.%d.%d) %u-bit", msg_text_get(MSG_ID_COMPILER),
                      __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__,
                      (unsigned)(sizeof(void *) * 8));
    return 0;
}

unsigned language_from_locale(const char *code)
{
    static const struct
    {
        const char *key;
        unsigned value;
    } table[] = {{"en", 0},     {"ja", 1},     {"fr", 2},     {"es", 3},     {"de", 4},  {"it", 5},
                 {"nl", 6},     {"pt_BR", 7},  {"pt_PT", 8},  {"pt", 8},     {"ru", 9},  {"ko", 10},
                 {"zh_CN", 12}, {"zh_SG", 12}, {"zh_HK", 11}, {"zh_TW", 11}, {"zh", 12}, {"eo", 13},
                 {"pl", 14},    {"vi", 15},    {"ar", 16},    {"el", 17}};
    if (!code || !*code)
        return 0;
    for (const auto &e : table)
        if (strcasestr_vexa__(code, e.key))
            return e.value;
    return 0;
}

const char *frontend_driver_arch_name(unsigned code)
{
    static const char *names[] = {"N/A",   "x86",   "x64",  "PPC",   "ARM",
                                  "ARMv7", "ARMv8", "MIPS", "Tilera"};
    return code < sizeof(names) / sizeof(names[0]) ? names[code] : "N/A";
}

bool frontend_driver_can_restart(void)
{
    return false;
}

bool frontend_driver_restart(void)
{
    // The platform driver of this host has no restart operation.
    return false;
}

const struct frontend_driver *frontend_driver_get_arch_name(char *buf, size_t size)
{
    const frontend_driver_t *drv = frontend_state_get_ptr()->frontend_driver;
    unsigned code = drv && drv->get_architecture ? drv->get_architecture() : 0;
    if (buf && size)
        std::snprintf(buf, size, "%s", frontend_driver_arch_name(code));
    return drv;
}

bool frontend_driver_can_set_brightness(void)
{
    const frontend_driver_t *drv = frontend_state_get_ptr()->frontend_driver;
    return drv && drv->set_screen_brightness;
}

int frontend_driver_parse_drive_list(void *list, bool load)
{
    const frontend_driver_t *drv = frontend_state_get_ptr()->frontend_driver;
    if (!drv || !drv->parse_drive_list)
        return -1;
    return drv->parse_drive_list(list, load);
}

static const char *non_empty(const char *text)
{
    return text && *text ? text : nullptr;
}

bool content_environment_fill(int *argc, char *argv[], void *args, void *params)
{
    (void)argc;
    (void)argv;
    (void)args;
    content_environment_params *p = (content_environment_params *)params;
    if (!p)
        return true;
    frontend_state_t *st = frontend_state_get_ptr();
    p->no_content = core_env_get()->supports_no_game;
    if (!st->has_set_verbosity)
        p->verbose = host_log_verbose();
    p->touched = true;
    p->config_path = non_empty(st->path_config);
    p->sram_dir = non_empty(host_config_dir_savefile());
    p->state_dir = non_empty(host_config_dir_savestate());
    p->content_path = non_empty(st->path_content);
    if (!st->core_path_override)
        p->core_path = non_empty(st->path_core);
    return true;
}
