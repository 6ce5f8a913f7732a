// Typed text into every entry of the settings list: the value is parsed into a heap copy exactly
// as large as the entry says, so that a write past its size is caught, and a number that the entry
// bounds must end within its enforced range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "1_base/configuration/configuration.h"
#include "6_menu/settings/setting_entry.h"

namespace
{
setting_entry_t *settings_for_fuzzing()
{
    static setting_entry_t *list = []
    {
        config_set_defaults(config_frontend_get());
        settings_list_info_t info = {0, 32};
        return settings_list_new(&info);
    }();
    return list;
}

bool within(const setting_entry_t &e, double v)
{
    if (!(e.flags & SETTING_FLAG_HAS_RANGE))
        return true;
    if (e.enforce_min && v < e.min)
        return false;
    if (e.enforce_max && v > e.max)
        return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setting_entry_t *list = settings_for_fuzzing();
    if (!list)
        std::abort();
    std::string text(reinterpret_cast<const char *>(data), size);
    for (setting_entry_t *e = list; e->type != SETTING_TYPE_NONE; e++)
    {
        if (e->type < SETTING_TYPE_ACTION || e->type > SETTING_TYPE_STRING_OPTIONS || !e->value.ptr)
            continue;
        setting_entry_t copy = *e;
        // Only the handlers that rework the text in place run; the others would act on the
        // frontend.
        if (std::strncmp(e->name, "manual_content_scan_", 20) != 0)
            copy.change_handler = nullptr;
        size_t bytes = copy.type >= SETTING_TYPE_PATH || copy.type == SETTING_TYPE_ACTION
                           ? copy.size
                       : copy.type == SETTING_TYPE_SIZE ? 8
                       : copy.type == SETTING_TYPE_BOOL ? 1
                                                        : 4;
        if (bytes == 0)
            continue;
        void *value = std::malloc(bytes);
        std::memcpy(value, e->value.ptr, bytes);
        copy.value.ptr = value;
        setting_set_from_string(&copy, text.c_str());
        // A value the text did not change may lie outside the range the entry enforces (some
        // defaults of the file do); a changed one may not.
        bool changed = std::memcmp(value, e->value.ptr, bytes) != 0;
        if (!changed && copy.type >= SETTING_TYPE_BOOL && copy.type <= SETTING_TYPE_FLOAT)
        {
            std::free(value);
            continue;
        }
        switch (copy.type)
        {
            case SETTING_TYPE_INT:
                if (!within(copy, *copy.value.integer))
                    std::abort();
                break;
            case SETTING_TYPE_UINT:
                if (!within(copy, *copy.value.unsigned_integer))
                    std::abort();
                break;
            case SETTING_TYPE_SIZE:
                if (!within(copy, static_cast<double>(*copy.value.sizet)))
                    std::abort();
                break;
            case SETTING_TYPE_FLOAT:
                if (!std::isfinite(*copy.value.fraction) || !within(copy, *copy.value.fraction))
                    std::abort();
                break;
            case SETTING_TYPE_BOOL:
                break;
            default:
                if (std::memchr(copy.value.string, '\0', bytes) == nullptr)
                    std::abort();
                break;
        }
        std::free(value);
    }
    return 0;
}
