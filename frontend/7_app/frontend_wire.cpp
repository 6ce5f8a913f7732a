#include "7_app/frontend_wire.h"

#include "5_host/runloop/host_wire.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_shader.h"
#include "6_menu/settings/setting_entry.h"
#include "7_app/app_view.h"

void frontend_wire(void)
{
    // Every layer from the configuration up to the run loop (5_host/runloop/host_wire.cpp).
    host_wire();
    // menu: ui_notice_set_handler (the notices to the user interface), video_driver_set_menu_hooks
    // (the screensaver, the menu's frame step), widgets_set_menu_playlist_source (the playlist the
    // content came from), drivers_set_menu_hooks (the menu drivers' list, bring-up and teardown,
    // the explore view's icons), pl_thumb_set_menu_hooks (a downloaded thumbnail's entry),
    // run_loop_set_menu_hooks (the menu's frame, its driver at start-up, whether it is idle).
    menu_driver_install();
    // menu: input_keyboard_set_menu_hooks (the screensaver wakes on a key).
    menu_stack_install();
    // menu: menu_stack_set_setting_hooks (the setting a new entry edits, the text it shows).
    menu_settings_install();
    // menu: menu_list_set_builder_hooks (the lists the settings and the menu input ask for).
    menu_list_builder_install();
    // menu: video_shader_set_menu_hooks (the menu's copy of the running preset).
    menu_shader_install();
    // menu: app_special_set_provider (the folders each menu driver owns),
    // runtime_log_set_shown_always_query (how its entries show play time),
    // builtin_core_set_frame_width_query (the width of the dummy core's frame under it).
    menu_drivers_install();
    // shell: frontend_driver_set (the platform driver), uwp_window_set_view_hooks (whether the
    // view is loading, whether a stop was asked for).
    app_view_install();
}
