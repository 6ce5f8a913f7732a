// Info callbacks: the help screen of the selected entry, or an achievement's description.
#include "1_base/services/host_config.h"
#include "4_platform/audio/audio_mixer.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/menu_entry_types.h"

// Opens the information of an entry: the default plays the notice sound and pushes the help screen
// for the menu's current selection, while an achievement stores its index in the dialog and pushes
// a description list.
static void play_notice_sound(void)
{
    settings_t *s = host_settings();
    if (s && s->bools.audio_enable_menu && s->bools.audio_enable_menu_notice)
        audio_mixer_play_stream(18, 2);
}

int entry_info_default(unsigned type, const char *)
{
    size_t sel = menu_state_get_ptr()->selection_ptr;
    play_notice_sound();
    return menu_cbs_push_info_screen("info_screen", type, sel);
}

int entry_info_achievement(unsigned type, const char *)
{
    // The index is stored before the push, whose arguments do not carry it. A type 5 above the
    // first one gives index 5.
    if (menu_dialog_t *dialog = menu_dialog_get_ptr())
        dialog->cheevo_index = type - ENTRY_TYPE_ACHIEVEMENT_INFO_BEGIN;
    return entry_ok_push_list(nullptr, nullptr, "cheevos_description", 4, 0, 0, 25);
}
