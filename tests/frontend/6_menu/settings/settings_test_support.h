// Helpers of the settings tests: a default settings record, the whole list built and handed to the
// menu (so that lookups see it), and single entries made in a small array.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "6_menu/menu_driver.h"
#include "6_menu/settings/setting_entry.h"
#include "6_menu/settings/settings_catalogue.h"

namespace settings_test
{
// The configuration's defaults, as the command line leaves them before loading.
inline void fresh_settings()
{
    config_settings_reset();
    config_cli_override_clear_all();
    std::memset(config_platform_get(), 0, sizeof(config_platform_t));
    std::memset(config_frontend_get(), 0, sizeof(config_frontend_t));
    config_set_defaults(config_frontend_get());
    *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
}

// The whole settings list, owned and handed to the menu state while it lives.
class built_list
{
public:
    built_list()
    {
        settings_list_info_t info = {0, 32};
        list_ = settings_list_new(&info);
        count_ = info.count;
        menu_state_get_ptr()->settings_list = list_;
    }
    ~built_list()
    {
        if (menu_state_get_ptr()->settings_list == list_)
            menu_state_get_ptr()->settings_list = nullptr;
        settings_list_free(list_);
        std::free(list_);
    }
    built_list(const built_list &) = delete;
    built_list &operator=(const built_list &) = delete;

    setting_entry_t *entries() const
    {
        return list_;
    }
    int count() const
    {
        return count_;
    }
    setting_entry_t *find(const char *name) const
    {
        return settings_list_find_name(list_, name);
    }

private:
    setting_entry_t *list_ = nullptr;
    int count_ = 0;
};

// A small array that creators append to, freed with its owned strings.
struct scratch_list
{
    setting_entry_t *list = nullptr;
    settings_list_info_t info = {0, 0};
    explicit scratch_list(uint32_t capacity)
    {
        info.capacity = capacity;
        list = static_cast<setting_entry_t *>(std::calloc(capacity + 1, sizeof(setting_entry_t)));
    }
    ~scratch_list()
    {
        for (int i = 0; i < info.count; i++)
        {
            setting_entry_t &e = list[i];
            if (e.free_flags & SETTING_FREE_VALUES)
                std::free(const_cast<char *>(e.values));
            if (e.free_flags & SETTING_FREE_NAME)
                std::free(const_cast<char *>(e.name));
            if (e.free_flags & SETTING_FREE_SHORT_DESCRIPTION)
                std::free(const_cast<char *>(e.short_description));
        }
        std::free(list);
    }
    scratch_list(const scratch_list &) = delete;
    scratch_list &operator=(const scratch_list &) = delete;
    setting_entry_t &last()
    {
        return list[info.count - 1];
    }
};

inline std::string value_text(setting_entry_t *e, size_t len = 256)
{
    std::vector<char> buf(len + 1, '\0');
    setting_get_string(e, buf.data(), len);
    return std::string(buf.data());
}
} // namespace settings_test
