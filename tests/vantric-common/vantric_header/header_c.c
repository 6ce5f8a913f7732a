/* The plug-in header compiled as C11: the layout table holds at compile time, and the C view
 * is reported to the C++ test for comparison. */
#include <string.h>

#include "layout_table.h"

/* The semicolon is part of the macro because the table lists its rows with no separator: each row
   has to expand to a complete declaration by itself. */
#define CHECK_SIZE(rec, n) _Static_assert(sizeof(struct rec) == (n), #rec " size");
#define CHECK_FIELD(rec, member, off)                                                              \
    _Static_assert(offsetof(struct rec, member) == (off), #rec "." #member " offset");
VANTRIC_RECORD_SIZES(CHECK_SIZE)
VANTRIC_RECORD_FIELDS(CHECK_FIELD)

_Static_assert(sizeof(bool) == 1, "bool is one byte");
_Static_assert(sizeof(size_t) == 8, "size_t is 64-bit");
/* With depth a one-byte bool at offset 32, 32 + 1 = 33, so stencil, which the table puts at 33, is
   the first member outside the older record. */
_Static_assert(VEXA_HW_RENDER_CALLBACK_OLD_SIZE == 33, "older hw render record ends after depth");

/* The typedef names are usable from C without the struct keyword. */
static vexa_memory_descriptor c_descriptor;
static vexa_core_option_definition c_option;

#define SIZE_ENTRY(rec, n) {#rec, sizeof(struct rec)},
#define FIELD_ENTRY(rec, member, off) {#rec "." #member, offsetof(struct rec, member)},

static const struct vantric_layout_entry sizes[] = {VANTRIC_RECORD_SIZES(SIZE_ENTRY)};
static const struct vantric_layout_entry offsets[] = {VANTRIC_RECORD_FIELDS(FIELD_ENTRY)};

/* The array has static storage, so the caller frees nothing; count is written without a check and
   must point to a size_t. */
const struct vantric_layout_entry *vantric_c_sizes(size_t *count)
{
    *count = sizeof(sizes) / sizeof(sizes[0]);
    return sizes;
}

const struct vantric_layout_entry *vantric_c_offsets(size_t *count)
{
    *count = sizeof(offsets) / sizeof(offsets[0]);
    return offsets;
}

/* Returns 0 for a name it does not know. Since sizeof never yields 0, the C++ test then fails
   instead of passing by chance. */
size_t vantric_c_scalar_size(const char *what)
{
    if (!strcmp(what, "bool"))
        return sizeof(bool);
    if (!strcmp(what, "size_t"))
        return sizeof(size_t);
    if (!strcmp(what, "unsigned"))
        return sizeof(unsigned);
    if (!strcmp(what, "vexa_log_level"))
        return sizeof(enum vexa_log_level);
    if (!strcmp(what, "vexa_key"))
        return sizeof(enum vexa_key);
    if (!strcmp(what, "vexa_message_target"))
        return sizeof(enum vexa_message_target);
    if (!strcmp(what, "descriptor"))
        return sizeof(c_descriptor);
    /* This answer is a number of elements, not bytes: the values span offsets 24 to 2072, and 2048
       / 16 = 128. */
    if (!strcmp(what, "option_values"))
        return sizeof(c_option.values) / sizeof(c_option.values[0]);
    return 0;
}

#define ENTRY_NAME(name) #name,
static const char *const entry_points[] = {VEXA_ENTRY_POINTS(ENTRY_NAME)};

const char *const *vantric_c_entry_points(size_t *count)
{
    *count = sizeof(entry_points) / sizeof(entry_points[0]);
    return entry_points;
}
