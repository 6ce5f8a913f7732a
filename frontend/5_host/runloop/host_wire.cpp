#include "5_host/runloop/host_wire.h"

#include "1_base/configuration/configuration.h"
#include "3_core/core_option_manager.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_viewport.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/commands/command.h"
#include "5_host/content/screenshot.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/recording.h"
#include "5_host/netplay/netplay.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/session/environment.h"
#include "5_host/state/runahead.h"

// Lowest layer first. Each line names the hooks it sets (the lower layer's setter) and what the
// higher layer answers through them. Installing twice sets the same hooks again.
void host_wire(void)
{
    // configuration: msg_help_set_drivers_source (the help texts name the drivers in use).
    config_install();
    // core: frontend_state_set_core_options_ctl (frontend_state_ctl's core option requests).
    core_options_install();
    // video: core_environment_set_video_context_query (which driver renders a core's hardware
    // context), input_overlay_set_video_hooks (the overlays drawn through the running driver).
    video_driver_install();
    // video: input_driver_set_pointer_place (pointer positions placed in the viewport).
    video_viewport_install();
    // driverset: audio_driver_set_record_hook, video_driver_set_record_hook (the frames played
    // and shown go to the running recording).
    recording_install();
    // state: audio_driver_set_suspend_hook (run-ahead drops the audio of its unseen frames).
    runahead_install();
    // features: task_save_state_set_thumbnail_hook (the screenshots take a state's thumbnail).
    screenshot_install();
    // features: runahead_set_content_query (whether content is loaded), config_set_restart_handler
    // (content loading restarts the frontend on another configuration file).
    content_install();
    // features: core_options_set_value_changed_hook (hardcore mode checks the settings it
    // disallows), savestate_set_achievement_hooks (hardcore mode forbids loading states and
    // rewinding; the progress travels in a state).
    cheevos_install();
    // features: widgets_set_badge_source (the achievements' badge textures).
    cheevos_menu_install();
    // features: core_run_set_frame_hooks (netplay before and after each frame of the core),
    // savestate_set_netplay_hooks (an enabled netplay or a session blocks the automatic load and
    // the autosave, a session takes every loaded state and pauses its agreement check while
    // rewinding).
    netplay_install();
    // session: core_set_environment_callbacks (the environment callback a probed core and
    // run-ahead's second instance hear).
    core_environment_install();
    // commands: video_driver_set_command_hooks (restart the driver set, save the configuration),
    // core_session_set_command_hooks (what the core's requests and its teardown have the commands
    // do), drivers_set_command_hooks (the core's information after a bring-up without the menu),
    // cheevos_set_command_hooks (reset, rewind on and off as hardcore mode changes),
    // netplay_set_command_hooks (load the room's core, connect, start, stop, resume).
    command_install();
    // runloop: frontend_state_set_lifecycle_hooks (the main deinit, the runtime flags' reset),
    // content_set_lifecycle_hooks (a content load restarts the frontend on the new core and
    // content, readies the task queue, loads the core and starts netplay).
    frontend_lifecycle_install();
}
