/* The achievements condition runtime: the definition language of the achievements service
 * (memory operands, conditions, triggers, values, leaderboards, rich presence), evaluated on
 * game memory once per frame, with the progress block saved in save states.
 *
 * Self-contained: it depends on nothing of the frontend. Game memory is read only through the
 * read function the caller passes (achievement address, byte count 1, 2 or 4, user data). */
#ifndef ACH_RUNTIME_H
#define ACH_RUNTIME_H

#include <stddef.h>
#include <stdint.h>

enum ach_memsize
{
    ACH_MEMSIZE_8_BITS = 0,
    ACH_MEMSIZE_16_BITS,
    ACH_MEMSIZE_24_BITS,
    ACH_MEMSIZE_32_BITS,
    ACH_MEMSIZE_LOW,
    ACH_MEMSIZE_HIGH,
    ACH_MEMSIZE_BIT_0,
    ACH_MEMSIZE_BIT_1,
    ACH_MEMSIZE_BIT_2,
    ACH_MEMSIZE_BIT_3,
    ACH_MEMSIZE_BIT_4,
    ACH_MEMSIZE_BIT_5,
    ACH_MEMSIZE_BIT_6,
    ACH_MEMSIZE_BIT_7,
    ACH_MEMSIZE_BITCOUNT,
    ACH_MEMSIZE_VARIABLE
};

enum ach_operand_kind
{
    ACH_OPERAND_ADDRESS = 0,
    ACH_OPERAND_DELTA,
    ACH_OPERAND_CONST,
    ACH_OPERAND_FP,
    ACH_OPERAND_LUA,
    ACH_OPERAND_PRIOR,
    ACH_OPERAND_BCD,
    ACH_OPERAND_INVERTED
};

enum ach_error
{
    ACH_OK = 0,
    ACH_INVALID_LUA_OPERAND = -1,
    ACH_INVALID_MEMORY_OPERAND = -2,
    ACH_INVALID_CONST_OPERAND = -3,
    ACH_INVALID_FP_OPERAND = -4,
    ACH_INVALID_CONDITION_TYPE = -5,
    ACH_INVALID_OPERATOR = -6,
    ACH_INVALID_REQUIRED_HITS = -7,
    ACH_DUPLICATED_START = -8,
    ACH_DUPLICATED_CANCEL = -9,
    ACH_DUPLICATED_SUBMIT = -10,
    ACH_DUPLICATED_VALUE = -11,
    ACH_DUPLICATED_PROGRESS = -12,
    ACH_MISSING_START = -13,
    ACH_MISSING_CANCEL = -14,
    ACH_MISSING_SUBMIT = -15,
    ACH_MISSING_VALUE = -16,
    ACH_INVALID_LBOARD_FIELD = -17,
    ACH_MISSING_DISPLAY_STRING = -18,
    ACH_OUT_OF_MEMORY = -19,
    ACH_INVALID_VALUE_FLAG = -20,
    ACH_MISSING_VALUE_MEASURED = -21,
    ACH_MULTIPLE_MEASURED = -22,
    ACH_INVALID_MEASURED_TARGET = -23,
    ACH_INVALID_COMPARISON = -24,
    ACH_INVALID_STATE = -25,
    ACH_INVALID_JSON = -26
};

const char *ach_error_str(int code);

typedef uint32_t (*ach_peek_t)(uint32_t address, uint32_t num_bytes, void *ud);

/* ---- memory references and operands ---- */

typedef struct ach_memref_t
{
    uint32_t value;
    uint32_t prior;
    uint8_t size;
    uint8_t changed;
    uint8_t is_indirect;
    uint32_t address;
    struct ach_memref_t *next;
} ach_memref_t;

typedef struct ach_operand_t
{
    union
    {
        ach_memref_t *memref;
        uint32_t num;
        double dbl;
    } value;
    uint8_t type;
    uint8_t size;
} ach_operand_t;

typedef struct ach_scratch_buffer_t ach_scratch_buffer_t;

typedef struct ach_value_t ach_value_t;

typedef struct ach_parse_state_t
{
    int32_t offset;    /* bytes needed so far, or a negative error */
    void *buffer;      /* null in the sizing pass */
    uint32_t capacity; /* size of buffer in the output pass */
    ach_scratch_buffer_t *scratch;
    void *strings; /* interned strings of this parse */
    ach_memref_t **first_memref;
    ach_value_t **variables;
    uint32_t measured_target;
    int lines_read;
    uint8_t has_required_hits;
    uint8_t measured_as_percent;
} ach_parse_state_t;

void ach_init_parse_state(ach_parse_state_t *parse, void *buffer, uint32_t capacity);
void ach_init_parse_state_memrefs(ach_parse_state_t *parse, ach_memref_t **memrefs);
void ach_destroy_parse_state(ach_parse_state_t *parse);

void *ach_alloc(ach_parse_state_t *parse, size_t size, size_t alignment);
const char *ach_alloc_str(ach_parse_state_t *parse, const char *text, size_t length);

uint32_t ach_read_memory(uint32_t address, uint8_t size, ach_peek_t peek, void *ud);
uint32_t ach_extract_by_size(uint32_t value, uint8_t size);
ach_memref_t *ach_memref_alloc(ach_parse_state_t *parse, uint32_t address, uint8_t size,
                               uint8_t is_indirect);
int ach_parse_memref(const char **memaddr, uint8_t *size, uint32_t *address);
void ach_update_memref_value(ach_memref_t *memref, uint32_t value);
void ach_update_memref_values(ach_memref_t *memref, ach_peek_t peek, void *ud);

typedef struct ach_eval_state_t
{
    uint32_t add_value;
    int32_t add_hits;
    uint32_t add_address;
    ach_peek_t peek;
    void *peek_userdata;
    uint32_t measured_value;
    uint8_t was_reset;
    uint8_t has_hits;
    uint8_t primed;
    uint8_t measured_from_hits;
    uint8_t was_cond_reset;
} ach_eval_state_t;

int ach_operand_parse(ach_operand_t *self, const char **memaddr, uint8_t is_indirect,
                      ach_parse_state_t *parse);
uint32_t ach_operand_value(const ach_operand_t *self, ach_eval_state_t *eval);
int ach_operand_is_memref(const ach_operand_t *self);

/* ---- conditions, groups and triggers ---- */

enum ach_condition_type
{
    ACH_CONDITION_STANDARD = 0,
    ACH_CONDITION_PAUSE_IF,
    ACH_CONDITION_RESET_IF,
    ACH_CONDITION_MEASURED_IF,
    ACH_CONDITION_TRIGGER,
    ACH_CONDITION_MEASURED,
    ACH_CONDITION_ADD_SOURCE,
    ACH_CONDITION_SUB_SOURCE,
    ACH_CONDITION_ADD_ADDRESS,
    ACH_CONDITION_ADD_HITS,
    ACH_CONDITION_SUB_HITS,
    ACH_CONDITION_RESET_NEXT_IF,
    ACH_CONDITION_AND_NEXT,
    ACH_CONDITION_OR_NEXT
};

enum ach_operator
{
    ACH_OPERATOR_EQ = 0,
    ACH_OPERATOR_LT,
    ACH_OPERATOR_LE,
    ACH_OPERATOR_GT,
    ACH_OPERATOR_GE,
    ACH_OPERATOR_NE,
    ACH_OPERATOR_NONE,
    ACH_OPERATOR_MULT,
    ACH_OPERATOR_DIV,
    ACH_OPERATOR_AND
};

typedef struct ach_condition_t
{
    ach_operand_t operand1;
    ach_operand_t operand2;
    uint32_t required_hits;
    uint32_t current_hits;
    struct ach_condition_t *next;
    uint8_t type;
    uint8_t oper;
    uint8_t pause;
    uint8_t is_true;
} ach_condition_t;

typedef struct ach_condset_t
{
    struct ach_condset_t *next;
    ach_condition_t *conditions;
    uint8_t has_pause;
    uint8_t is_paused;
    uint8_t has_indirect_memrefs;
} ach_condset_t;

enum ach_trigger_state
{
    ACH_TRIGGER_STATE_INACTIVE = 0,
    ACH_TRIGGER_STATE_WAITING,
    ACH_TRIGGER_STATE_ACTIVE,
    ACH_TRIGGER_STATE_PAUSED,
    ACH_TRIGGER_STATE_RESET,
    ACH_TRIGGER_STATE_TRIGGERED,
    ACH_TRIGGER_STATE_PRIMED,
    ACH_TRIGGER_STATE_DISABLED
};

typedef struct ach_trigger_t
{
    ach_condset_t *requirement;
    ach_condset_t *alternative;
    ach_memref_t *memrefs;
    uint32_t measured_value;
    uint32_t measured_target;
    uint8_t state;
    uint8_t has_hits;
    uint8_t has_required_hits;
} ach_trigger_t;

int ach_parse_operator(const char **memaddr);
ach_condition_t *ach_condition_parse(const char **memaddr, ach_parse_state_t *parse,
                                     uint8_t is_indirect);
int ach_condition_test(ach_condition_t *self, ach_eval_state_t *eval);
uint32_t ach_condition_value(ach_condition_t *self, ach_eval_state_t *eval);

int ach_condset_test(ach_condset_t *self, ach_eval_state_t *eval);
void ach_reset_condset(ach_condset_t *self);

/* value_mode selects the rules of a value group (operator none allowed on measured, ...). */
ach_condset_t *ach_parse_condset(const char **memaddr, ach_parse_state_t *parse, int value_mode);

int ach_trigger_size(const char *memaddr);
ach_trigger_t *ach_parse_trigger(void *buffer, uint32_t capacity, const char *memaddr);
void ach_trigger_parse(ach_trigger_t *self, const char **memaddr, ach_parse_state_t *parse);
int ach_trigger_test(ach_trigger_t *self, ach_peek_t peek, void *ud);
void ach_trigger_reset(ach_trigger_t *self);

/* ---- values, leaderboards and formats ---- */

struct ach_value_t
{
    ach_memref_t value; /* current, prior, size (variable), changed */
    ach_condset_t *conditions;
    ach_memref_t *memrefs;
    const char *name;
    struct ach_value_t *next;
};

enum ach_lboard_state
{
    ACH_LBOARD_STATE_INACTIVE = 0,
    ACH_LBOARD_STATE_WAITING,
    ACH_LBOARD_STATE_ACTIVE,
    ACH_LBOARD_STATE_STARTED,
    ACH_LBOARD_STATE_CANCELED,
    ACH_LBOARD_STATE_TRIGGERED,
    ACH_LBOARD_STATE_DISABLED
};

typedef struct ach_lboard_t
{
    ach_trigger_t start;
    ach_trigger_t submit;
    ach_trigger_t cancel;
    ach_value_t value;
    ach_value_t *progress;
    ach_memref_t *memrefs;
    uint8_t state;
} ach_lboard_t;

enum ach_format
{
    ACH_FORMAT_FRAMES = 0,
    ACH_FORMAT_SECONDS,
    ACH_FORMAT_CENTISECS,
    ACH_FORMAT_SCORE,
    ACH_FORMAT_VALUE,
    ACH_FORMAT_MINUTES,
    ACH_FORMAT_SECONDS_AS_MINUTES
};

void ach_value_parse(ach_value_t *self, const char **memaddr, ach_parse_state_t *parse);
void ach_value_parse_legacy(ach_value_t *self, const char **memaddr, ach_parse_state_t *parse);
/* Either syntax, chosen by the text (current syntax when the second character is ':'). */
void ach_value_parse_any(ach_value_t *self, const char **memaddr, ach_parse_state_t *parse);
int ach_value_size(const char *memaddr);
ach_value_t *ach_parse_value(void *buffer, uint32_t capacity, const char *memaddr);
int32_t ach_value_evaluate(ach_value_t *self, ach_peek_t peek, void *ud);
void ach_value_reset(ach_value_t *self);

void ach_lboard_parse(ach_lboard_t *self, const char *memaddr, ach_parse_state_t *parse);
int ach_lboard_size(const char *memaddr);
ach_lboard_t *ach_parse_lboard(void *buffer, uint32_t capacity, const char *memaddr);
int ach_lboard_evaluate(ach_lboard_t *self, int32_t *value, ach_peek_t peek, void *ud);
void ach_lboard_reset(ach_lboard_t *self);

int ach_parse_format(const char *format_str);
int ach_format_value(char *buffer, int size, int32_t value, int format);
int ach_format_centiseconds(char *buffer, int size, uint32_t centiseconds);

/* ---- rich presence ---- */

enum
{
    ACH_DISPLAY_LITERAL = 101,
    ACH_DISPLAY_LOOKUP = 102,
    ACH_DISPLAY_UNKNOWN_MACRO = 103
};

typedef struct ach_richpresence_lookup_item_t
{
    uint32_t first;
    uint32_t last;
    struct ach_richpresence_lookup_item_t *left;
    struct ach_richpresence_lookup_item_t *right;
    const char *label;
} ach_richpresence_lookup_item_t;

typedef struct ach_richpresence_lookup_t
{
    ach_richpresence_lookup_item_t *root;
    struct ach_richpresence_lookup_t *next;
    const char *name;
    const char *default_label;
    uint16_t format;
} ach_richpresence_lookup_t;

typedef struct ach_richpresence_display_part_t
{
    struct ach_richpresence_display_part_t *next;
    const char *text;
    ach_richpresence_lookup_t *lookup;
    const ach_memref_t *value; /* a memory reference or the record at the start of a value */
    uint16_t display_type;
} ach_richpresence_display_part_t;

typedef struct ach_richpresence_display_t
{
    ach_trigger_t trigger;
    struct ach_richpresence_display_t *next;
    ach_richpresence_display_part_t *display;
} ach_richpresence_display_t;

typedef struct ach_richpresence_t
{
    ach_richpresence_display_t *first_display;
    ach_richpresence_lookup_t *first_lookup;
    ach_memref_t *memrefs;
    ach_value_t *variables;
} ach_richpresence_t;

enum
{
    ACH_RICHPRESENCE_BUFFER_SIZE = 256
};

const char *ach_richpresence_next_line(const char *line, const char **content_end,
                                       ach_parse_state_t *parse);
void ach_richpresence_parse(ach_richpresence_t *self, const char *script, ach_parse_state_t *parse);
int ach_richpresence_size(const char *script);
/* Output pass into a block of the size above; references and values go to lists of its own. */
ach_richpresence_t *ach_parse_richpresence(void *buffer, uint32_t capacity, const char *script);
void ach_richpresence_update(ach_richpresence_t *self, ach_peek_t peek, void *ud);
int ach_richpresence_render(const ach_richpresence_display_part_t *part, char *buffer, size_t size);
/* Writes the current text of the displays starting at first into buffer (of size bytes, at
 * most 256 used), returns the untruncated length. */
int ach_richpresence_get(ach_richpresence_display_t *first, char *buffer, size_t size,
                         ach_peek_t peek, void *ud);

/* ---- the runtime ---- */

typedef struct ach_runtime_trigger_t
{
    uint32_t id;
    ach_trigger_t *trigger;
    void *buffer;
    ach_memref_t *invalid_memref;
    uint8_t md5[16];
    uint32_t serialized_size;
    uint8_t owns_memrefs;
} ach_runtime_trigger_t;

typedef struct ach_runtime_lboard_t
{
    uint32_t id;
    int32_t value;
    ach_lboard_t *lboard;
    void *buffer;
    ach_memref_t *invalid_memref;
    uint8_t md5[16];
    uint8_t owns_memrefs;
} ach_runtime_lboard_t;

typedef struct ach_runtime_richpresence_t
{
    ach_richpresence_t *richpresence;
    void *buffer;
    struct ach_runtime_richpresence_t *previous;
    uint8_t owns_memrefs;
} ach_runtime_richpresence_t;

typedef struct ach_runtime_t
{
    ach_runtime_trigger_t *triggers;
    uint32_t trigger_count;
    uint32_t trigger_capacity;
    ach_runtime_lboard_t *lboards;
    uint32_t lboard_count;
    uint32_t lboard_capacity;
    ach_runtime_richpresence_t *richpresence;
    ach_memref_t *memrefs;
    ach_memref_t **next_memref;
    ach_value_t *variables;
    ach_value_t **next_variable;
} ach_runtime_t;

enum ach_runtime_event
{
    ACH_RUNTIME_EVENT_ACHIEVEMENT_ACTIVATED = 0,
    ACH_RUNTIME_EVENT_ACHIEVEMENT_PAUSED,
    ACH_RUNTIME_EVENT_ACHIEVEMENT_RESET,
    ACH_RUNTIME_EVENT_ACHIEVEMENT_TRIGGERED,
    ACH_RUNTIME_EVENT_ACHIEVEMENT_PRIMED,
    ACH_RUNTIME_EVENT_LBOARD_STARTED,
    ACH_RUNTIME_EVENT_LBOARD_CANCELED,
    ACH_RUNTIME_EVENT_LBOARD_UPDATED,
    ACH_RUNTIME_EVENT_LBOARD_TRIGGERED,
    ACH_RUNTIME_EVENT_ACHIEVEMENT_DISABLED,
    ACH_RUNTIME_EVENT_LBOARD_DISABLED,
    ACH_RUNTIME_EVENT_ACHIEVEMENT_UNPRIMED
};

typedef struct ach_runtime_event_t
{
    uint32_t id;
    int32_t value;
    uint8_t type;
} ach_runtime_event_t;

typedef void (*ach_runtime_event_handler_t)(const ach_runtime_event_t *event, void *ud);

void ach_runtime_init(ach_runtime_t *self);
void ach_runtime_destroy(ach_runtime_t *self);
int ach_runtime_activate_achievement(ach_runtime_t *self, uint32_t id, const char *memaddr);
void ach_runtime_deactivate_achievement(ach_runtime_t *self, uint32_t index);
int ach_runtime_activate_lboard(ach_runtime_t *self, uint32_t id, const char *memaddr);
void ach_runtime_deactivate_lboard(ach_runtime_t *self, uint32_t index);
int ach_runtime_activate_richpresence(ach_runtime_t *self, const char *script);
int ach_runtime_get_richpresence(ach_runtime_t *self, char *buffer, size_t size, ach_peek_t peek,
                                 void *ud);
void ach_runtime_do_frame(ach_runtime_t *self, ach_runtime_event_handler_t handler,
                          void *handler_ud, ach_peek_t peek, void *ud);
void ach_runtime_reset(ach_runtime_t *self);
/* Drops shared references whose address has no memory (valid answers 0) and marks what uses
 * them; the next frame raises their disabled events. */
typedef int (*ach_address_valid_t)(uint32_t address, void *ud);
void ach_runtime_invalidate_addresses(ach_runtime_t *self, ach_address_valid_t valid, void *ud);

/* The progress block carried in save states (hit counts, trigger states, reference values). */
int ach_runtime_progress_size(ach_runtime_t *self);
int ach_runtime_progress_serialize(ach_runtime_t *self, uint8_t *buffer);
int ach_runtime_progress_deserialize(ach_runtime_t *self, const uint8_t *block, size_t length);

/* ---- MD5 (RFC 1321) ---- */

typedef struct ach_md5_t
{
    uint32_t state[4];
    uint64_t length;
    uint8_t block[64];
    uint32_t used;
} ach_md5_t;

void ach_md5_init(ach_md5_t *md5);
void ach_md5_append(ach_md5_t *md5, const void *data, size_t size);
void ach_md5_finish(ach_md5_t *md5, uint8_t digest[16]);
void ach_md5(const void *data, size_t size, uint8_t digest[16]);

/* ---- the achievement address space over the core's memory ---- */

enum ach_memtype
{
    ACH_MEMTYPE_SYSTEM_RAM = 0,
    ACH_MEMTYPE_SAVE_RAM,
    ACH_MEMTYPE_VIDEO_RAM,
    ACH_MEMTYPE_READONLY,
    ACH_MEMTYPE_HARDWARE_CONTROLLER,
    ACH_MEMTYPE_VIRTUAL_RAM,
    ACH_MEMTYPE_UNUSED
};

#define ACH_MAX_MEMORY_REGIONS 32
#define ACH_MAX_MEMORY_DESCRIPTORS 64

/* The service's console address space laid onto the core's memory: region i covers the
 * achievement addresses from the sum of the sizes before it. A null data pointer is a region
 * without memory behind it (reads there give 0). */
typedef struct ach_memory_regions_t
{
    uint8_t *data[ACH_MAX_MEMORY_REGIONS];
    uint64_t size[ACH_MAX_MEMORY_REGIONS];
    uint64_t total_size;
    uint32_t count;
} ach_memory_regions_t;

/* One row of a console's table: achievement addresses first..last (inclusive) that sit at
 * real_address in the console's own address space. */
typedef struct ach_console_region_t
{
    uint32_t first_address;
    uint32_t last_address;
    uint32_t real_address;
    uint8_t type;
    const char *description;
} ach_console_region_t;

typedef struct ach_console_regions_t
{
    const ach_console_region_t *rows;
    uint32_t count;
} ach_console_regions_t;

/* A core memory descriptor as the plug-in interface hands it over (64-bit fields). */
typedef struct ach_memory_descriptor_t
{
    uint64_t flags;
    void *ptr;
    uint64_t offset;
    uint64_t start;
    uint64_t select;
    uint64_t disconnect;
    uint64_t len;
    const char *addrspace;
} ach_memory_descriptor_t;

/* The core's plain memory areas (save RAM 0, system RAM 2, video RAM 3): returns false when the
 * core has no such area, else fills data (may be null) and size. */
typedef int (*ach_core_memory_t)(unsigned id, uint8_t **data, size_t *size, void *ud);

/* Log sink for registration messages; null logs nothing. */
extern void (*cheevos_log)(const char *fmt, ...);

const ach_console_regions_t *ach_console_regions(uint32_t console_id);
void ach_memory_register_region(ach_memory_regions_t *regions, uint8_t type, uint8_t *data,
                                uint64_t size, const char *description);
/* Fills regions for the console from the descriptors (when any) or the plain memory areas;
 * true when at least one region has memory behind it. */
int ach_memory_regions_init(ach_memory_regions_t *regions,
                            const ach_memory_descriptor_t *descriptors, unsigned num_descriptors,
                            uint32_t console_id, ach_core_memory_t core_memory, void *ud);
/* The byte at an achievement address, or null outside the regions or where no memory is. */
uint8_t *ach_memory_find(const ach_memory_regions_t *regions, uint32_t address);
/* Like ach_memory_find, and *avail receives how many bytes of the region follow the pointer. */
uint8_t *ach_memory_find_avail(const ach_memory_regions_t *regions, uint32_t address,
                               uint64_t *avail);

/* Core options under which achievements are not allowed. A list ends at a null key. */
typedef struct ach_disallowed_setting_t
{
    const char *key;
    const char *value;
} ach_disallowed_setting_t;

const ach_disallowed_setting_t *ach_lookup_disallowed_settings(const char *library_name);
/* 0 when a rule forbids this value of this key, 1 when it is allowed. */
int ach_setting_matches(const ach_disallowed_setting_t *rules, const char *key, const char *value);
int ach_setting_value_matches(const char *value, const char *pattern);

#endif
