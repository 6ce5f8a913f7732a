// The query language over game database records: tables such as {'releaseyear':1998} and calls
// of is_true, or, and, between and glob, compiled once into a tree of predicate invocations.
#ifndef DATABASE_VDB_QUERY_H
#define DATABASE_VDB_QUERY_H

#include <cstddef>

#include "2_catalogues/database/vdb.h"

struct vdb_query;

// Compiles text (len bytes). On failure null, and *error points to the message ("<position>::
// <what>"), valid until the next compilation on this thread; on success *error is null.
vdb_query *vdb_query_compile(const char *text, size_t len, const char **error);
// Drops one reference; the last one frees the query.
void vdb_query_free(vdb_query *query);
void vdb_query_ref(vdb_query *query);
// True when the query's root predicate yields the boolean true for the record.
bool vdb_query_match(const vdb_query *query, const vdb_value *record);

#endif
