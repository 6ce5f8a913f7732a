// The common frame of the list tests: default settings, the whole settings list, a recording
// menu driver and menu handle, the menu's lists, and a fresh folder per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../settings/settings_test_support.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/menu_driver.h"

namespace lists_test
{
using strings = std::vector<std::string>;

class ListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings_test::fresh_settings();
        driver_.ident = "recorder";
        menu_state_get_ptr()->menu_driver_ctx = &driver_;
        menu_state_get_ptr()->menu_handle = &handle_;
        st()->menu_alive = true;
        handle_.driver_ctx = &driver_;
        menu_state_get_ptr()->menu_list = menu_list_new(&driver_);
        menu_state_get_ptr()->selection_ptr = 0;
        settings_ = new settings_test::built_list();
        const char *home = std::getenv("QV_TEST_HOME");
        dir_ = std::filesystem::path(home ? home : "/tmp") /
               ("lists_" +
                std::string(
                    ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        menu_list_free(&driver_, menu_state_get_ptr()->menu_list);
        menu_state_get_ptr()->menu_list = nullptr;
        delete settings_;
        settings_ = nullptr;
        menu_state_get_ptr()->menu_driver_ctx = nullptr;
        menu_state_get_ptr()->menu_handle = nullptr;
        st()->menu_alive = false;
        std::filesystem::remove_all(dir_);
    }
    static frontend_state_t *st()
    {
        return frontend_state_get_ptr();
    }
    static file_list *entries()
    {
        return menu_entries_get_selection_buf_ptr();
    }
    static file_list *stack()
    {
        return menu_entries_get_menu_stack_ptr();
    }
    static std::string path(size_t i)
    {
        return entries()->list[i].path ? entries()->list[i].path : "";
    }
    static strings paths()
    {
        strings out;
        for (size_t i = 0; i < entries()->size; i++)
            out.push_back(path(i));
        return out;
    }
    static strings label_keys()
    {
        strings out;
        for (size_t i = 0; i < entries()->size; i++)
            out.push_back(entries()->list[i].label ? entries()->list[i].label : "");
        return out;
    }
    static std::vector<unsigned> types()
    {
        std::vector<unsigned> out;
        for (size_t i = 0; i < entries()->size; i++)
            out.push_back(entries()->list[i].type);
        return out;
    }
    // Builds a kind into the entry list as a deferred push does; the result of menu_list_build.
    static bool build(unsigned kind, const char *path = nullptr, unsigned type = 0,
                      const char *label = "test_list")
    {
        menu_list_info_t info{};
        info.list = entries();
        if (path)
            info.path = strdup(path);
        info.label = strdup(label);
        info.type = type;
        bool ok = menu_list_build(kind, &info, host_settings());
        if (ok)
            menu_list_process(&info);
        menu_list_info_free(&info);
        return ok;
    }

    menu_driver_t driver_{};
    menu_handle_t handle_{};
    settings_test::built_list *settings_ = nullptr;
    std::filesystem::path dir_;
};
} // namespace lists_test
