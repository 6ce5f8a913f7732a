// What the save states and the rewind ask of the achievements and of netplay, which install it at
// start. Without the achievements no hardcore mode forbids anything and no progress travels in a
// state; without netplay no session is told of a loaded or rewound state.
#ifndef QUORVANE_STATE_FEATURES_H
#define QUORVANE_STATE_FEATURES_H

#include <cstddef>
#include <cstdint>

struct savestate_achievement_hooks
{
    // Hardcore mode forbids loading states and rewinding.
    bool (*hardcore_active)(void);
    // The progress of the loaded game's achievements, which travels in a state (size 0: none).
    size_t (*progress_size)(void);
    bool (*progress_serialize)(uint8_t *buffer, size_t size);
    bool (*progress_deserialize)(const uint8_t *data, size_t size);
    // A state without progress the achievements could take was loaded: they start over.
    void (*progress_reset)(void);
};
void savestate_set_achievement_hooks(const savestate_achievement_hooks *hooks);

struct savestate_netplay_hooks
{
    // A session runs, or netplay is inside a call of its own: no state is loaded automatically.
    bool (*session_active)(void);
    // Netplay is enabled (a session was asked for and has not ended): no state is loaded
    // automatically and save RAM is not autosaved.
    bool (*enabled)(void);
    // The core took a state: the session hands it on.
    void (*state_loaded)(const void *data, size_t size);
    // Rewinding begins and ends: the session stops checking that the peers agree meanwhile.
    void (*rewind_begin)(void);
    void (*rewind_end)(void);
};
void savestate_set_netplay_hooks(const savestate_netplay_hooks *hooks);

// The state code's view of both.
bool state_hardcore_active(void);
size_t state_achievements_size(void);
bool state_achievements_serialize(uint8_t *buffer, size_t size);
bool state_achievements_deserialize(const uint8_t *data, size_t size);
void state_achievements_reset(void);
bool state_netplay_session_active(void);
bool state_netplay_enabled(void);
void state_netplay_loaded(const void *data, size_t size);
void state_netplay_rewind_begin(void);
void state_netplay_rewind_end(void);

#endif
