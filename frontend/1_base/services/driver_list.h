// A family's list of drivers as the driver registry and the families themselves read it: records
// by index with their idents, the lookup by ident and the idents a setting offers.
#ifndef QUORVANE_DRIVER_LIST_H
#define QUORVANE_DRIVER_LIST_H

#include <cstddef>

struct string_list;

// The record at an index with its ident; null past the end. A null list has no records.
typedef const void *(*driver_list_fn)(int index, const char **ident);

// The record at an index (null past the end, or for a negative index) with its ident copied into
// the buffer. The records before it are walked, so nothing past the terminator is read.
const void *driver_list_handle(driver_list_fn list, int index, char *ident, size_t size);
// The index of the record with an ident (case ignored); -1 when none has it.
int driver_list_index(driver_list_fn list, const char *ident);
// The index of the record with an ident, else 0 (the first), logged with the records there are
// when verbose; what names the family in the log ("audio driver").
int driver_list_select(driver_list_fn list, const char *what, const char *ident, bool verbose);
// The idents a setting offers, without "null" unless with_null; total_len counts every ident plus
// one. Null when total_len is null or memory runs out.
struct string_list *driver_list_options(driver_list_fn list, bool with_null, size_t *total_len);
// The same joined by "|"; null when there is nothing to join. The caller frees it.
char *driver_list_join(driver_list_fn list, bool with_null);

#endif
