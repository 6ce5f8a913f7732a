// The cheat list of the running content: cheat files (".cht"), core cheats, the memory search
// and memory cheats with rumble.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vantric.h>

#define CHEAT_MAX_COUNT 10000

enum cheat_handler_type
{
    CHEAT_HANDLER_TYPE_EMU = 0,
    CHEAT_HANDLER_TYPE_QUORVANE = 1
};

// Values after the first are implicit and run on from 0, so CHEAT_TYPE_RUN_NEXT_IF_EQ is 4. Adding
// an entry in the middle would renumber every entry after it, so new ones belong at the end.
enum cheat_type
{
    CHEAT_TYPE_DISABLED = 0,
    CHEAT_TYPE_SET_TO_VALUE,
    CHEAT_TYPE_INCREASE_VALUE,
    CHEAT_TYPE_DECREASE_VALUE,
    CHEAT_TYPE_RUN_NEXT_IF_EQ,
    CHEAT_TYPE_RUN_NEXT_IF_NEQ,
    CHEAT_TYPE_RUN_NEXT_IF_LT,
    CHEAT_TYPE_RUN_NEXT_IF_GT
};

// One cheat entry, together with the running state of its rumble. Assigning one cheat_t to another
// copies the desc and code pointers, not the text, so both would then refer to the same strings.
struct cheat_t
{
    int64_t rumble_primary_end_time;
    int64_t rumble_secondary_end_time;
    char *desc;
    char *code;
    unsigned idx;
    // Plain unsigned rather than the enum types, as with cheat_type below, so the compiler does
    // not reject a number outside the enums.
    unsigned handler;
    unsigned memory_search_size;
    unsigned cheat_type;
    unsigned value;
    unsigned address;
    unsigned address_mask; // address_bit_position
    unsigned rumble_type;
    unsigned rumble_value;
    unsigned rumble_prev_value;
    unsigned rumble_initialized;
    unsigned rumble_port;
    unsigned rumble_primary_strength;
    unsigned rumble_primary_duration;
    unsigned rumble_secondary_strength;
    unsigned rumble_secondary_duration;
    unsigned repeat_count;
    unsigned repeat_add_to_value;
    unsigned repeat_add_to_address;
    bool state; // enable
    // Byte order of values wider than one byte: the bytes 12 34 (hex) are 0x1234 in big endian and
    // 0x3412 in little endian.
    bool big_endian;
};

// What the cheat manager needs of the running core and the frontend; set by the core host.
struct cheat_core_iface_t
{
    // The callbacks are bare function pointers without a context argument, so whatever implements
    // them has to reach its own state by other means, such as statics.
    void (*cheat_reset)(void);
    void (*cheat_set)(unsigned index, bool enabled, const char *code);
    const vexa_memory_map *memory_map;
    size_t (*get_memory_size)(unsigned id);
    void *(*get_memory_data)(unsigned id);
    bool (*set_rumble)(unsigned joypad, unsigned effect, uint16_t strength);
    bool (*hardcore_active)(void);
    void (*pause_hardcore)(void);
    void (*menu_refresh)(void);
    int64_t (*time_usec)(void);
    // Only the pointers are held here, so the strings behind library_name and content_name must
    // stay alive for as long as they can be read.
    const char *library_name;
    const char *content_name; // content file name without extension
};

// The working text buffers are stored inline, which makes this struct larger than 16 KB. Pass it
// by pointer and keep it off small stacks.
struct cheat_manager_t
{
    cheat_t *cheats;
    unsigned size;
    unsigned buf_size;
    unsigned ptr; // current index
    cheat_t working_cheat;
    // Room for 254 characters and the terminator. working_code below holds 16383 in the same way.
    char working_desc[255];
    char working_code[16384];
    // Memory search.
    uint8_t **memory_buf_list;
    unsigned *memory_size_list;
    unsigned num_memory_buffers;
    unsigned total_memory_size;
    uint8_t *curr_memory_buf;
    uint8_t *prev_memory_buf;
    uint8_t *matches;
    // Separate from search_started_size, so the two can differ while an existing match map still
    // has its old element size.
    unsigned search_bit_size;
    unsigned search_started_size; // element size of the match map and snapshot
    unsigned search_exact_value;
    unsigned search_eqplus_value;
    unsigned search_eqminus_value;
    unsigned num_matches;
    unsigned match_idx;
    unsigned browse_address;
    bool big_endian;
    bool memory_initialized;
    bool memory_search_initialized;
};

cheat_manager_t *cheat_manager_get(void);
cheat_core_iface_t *cheat_manager_core(void);

void cheat_manager_new(unsigned size);
void cheat_manager_free(void);
bool cheat_manager_alloc_if_empty(void);
// Resizing may move the array, so don't keep a cheat_t pointer into cheats across this call. Check
// the result before using the new entries.
bool cheat_manager_realloc(unsigned new_size, unsigned default_handler);
unsigned cheat_manager_get_size(void);
const char *cheat_manager_get_desc(unsigned i);
bool cheat_manager_copy_to_working(unsigned i);
bool cheat_manager_copy_from_working(unsigned i);
bool cheat_manager_load(const char *path, bool append);
// Parses cheat-file text (the loader's reader, also used by the fuzz target).
bool cheat_manager_load_text(const char *text, size_t len, bool append);
bool cheat_manager_save(const char *path, const char *cheat_database, bool overwrite);
bool cheat_manager_get_game_specific_filename(char *path, size_t len, const char *cheat_dir,
                                              bool create_dir);
void cheat_manager_load_game_specific_cheats(const char *cheat_dir);
void cheat_manager_save_game_specific_cheats(const char *cheat_dir);
void cheat_manager_apply_cheats(void);
void cheat_manager_update(unsigned i);
void cheat_manager_index_next(void);
void cheat_manager_index_prev(void);
void cheat_manager_toggle(void);

// Memory search.
unsigned cheat_manager_search_size_mask(unsigned size);
bool cheat_manager_search_init(bool want_buffers, bool quiet);
bool cheat_manager_search(unsigned mode);
bool cheat_manager_add_matches(void);
bool cheat_manager_add_new_code(unsigned size, unsigned address, unsigned mask, bool big_endian,
                                unsigned value);
void cheat_manager_match_action(unsigned action, unsigned match_idx, unsigned *address,
                                unsigned *mask, unsigned *prev_value, unsigned *curr_value);

// Memory cheats, once after every core frame.
void cheat_manager_apply_memory_cheats(void);
// The cheat is not const because its rumble state, such as rumble_prev_value and the end times,
// lives in the entry itself.
void cheat_manager_apply_rumble(cheat_t *cheat, unsigned curr_value);
