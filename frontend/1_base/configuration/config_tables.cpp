/*
 * Builds the rows that tie configuration keys to memory by including one definition file several
 * times, with a different row macro in force each time. A section turns its kind of row into
 * push_back calls, with MEMBER choosing the part of the record, and undefines its macros before
 * the next section. Every call works out the targets anew, so tables built for two records have
 * the same row order.
 */
#include "1_base/configuration/config_tables.h"

#include "1_base/messages/messages.h"

// Storage of the values that the tables bind outside the record.
extern config_outside_t config_outside;
extern config_frontend_t config_frontend_state;

// Rows are appended, so out tables must start empty. They hold raw pointers into the record, which
// has to outlive them.
void config_tables_build(settings_t *s, config_tables_t *t)
{
// Numbers are bound by address; the path section redefines this without the &, as a char array
// already gives one.
#define OUTSIDE(expr) &(expr)

#define MEMBER(name) &s->ints.name
#define CFG_INT(key, target, def_en, def, ovr)                                                     \
    t->ints.push_back({key, target, def, ovr, def_en != 0});
#define CFG_INT_ROWS
#include "1_base/configuration/config_keys.def"
#undef CFG_INT_ROWS
#undef CFG_INT
#undef MEMBER

#define MEMBER(name) &s->uints.name
#define CFG_UINT(key, target, def_en, def, ovr)                                                    \
    t->uints.push_back({key, target, def, ovr, def_en != 0});
#define CFG_UINT_ROWS
#include "1_base/configuration/config_keys.def"
#undef CFG_UINT_ROWS
#undef CFG_UINT
#undef MEMBER

#define MEMBER(name) &s->floats.name
#define CFG_FLOAT(key, target, def_en, def, ovr)                                                   \
    t->floats.push_back({key, target, def, ovr, def_en != 0});
#define CFG_FLOAT_ROWS
#include "1_base/configuration/config_keys.def"
#undef CFG_FLOAT_ROWS
#undef CFG_FLOAT
#undef MEMBER

#define MEMBER(name) &s->bools.name
// The order differs from the numeric rows because config_bool_setting keeps its two flags and
// default last.
#define CFG_BOOL(key, target, def_en, def, ovr)                                                    \
    t->bools.push_back({key, target, ovr, def_en != 0, def != 0});
#define CFG_BOOL_ROWS
#include "1_base/configuration/config_keys.def"
#undef CFG_BOOL_ROWS
#undef CFG_BOOL
#undef MEMBER
#undef OUTSIDE

// No & here: the macro must name the array itself for sizeof(target) to give its full size.
#define MEMBER(name) s->arrays.name
#define CFG_ARRAY(key, target, width, ovr, secret)                                                 \
    t->arrays.push_back({key, target, sizeof(target), ovr, true, secret != 0});
#define CFG_ARRAY_ROWS
#include "1_base/configuration/config_keys.def"
#undef CFG_ARRAY_ROWS
#undef CFG_ARRAY
#undef MEMBER

#define MEMBER(name) s->paths.name
#define ALIAS(name) s->paths.name
#define OUTSIDE(expr) expr
// The width given in the row is not used; the bound comes from the member.
#define CFG_PATH(key, target, width, read, wdef, secret)                                           \
    t->paths.push_back({key, target, sizeof(target), wdef != 0, read != 0, secret != 0});
#define CFG_PATH_ROWS
#include "1_base/configuration/config_keys.def"
#undef CFG_PATH_ROWS
#undef CFG_PATH
#undef MEMBER
#undef ALIAS
#undef OUTSIDE

    // 20971520 bytes are 20 MiB; override id 0 ties the row to no command line option.
    t->size = {"rewind_buffer_size", &s->sizes.rewind_buffer_size, 20971520ull, 0, true};
}
