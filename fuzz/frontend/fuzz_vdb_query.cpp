// The database query compiler on arbitrary text; a query that compiles is evaluated on a few
// records of every value type.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "2_catalogues/database/vdb.h"
#include "2_catalogues/database/vdb_query.h"

namespace
{

// The string is a fresh heap copy from strdup, so the value never points at the literal. The
// length leaves out the terminator: text("name") has len 4.
vdb_value text(const char *s)
{
    vdb_value v;
    std::memset(&v, 0, sizeof(v));
    v.type = VDB_TYPE_STRING;
    v.val.string.len = (uint32_t)std::strlen(s);
    v.val.string.buff = strdup(s);
    return v;
}

vdb_value number(uint64_t n)
{
    vdb_value v;
    std::memset(&v, 0, sizeof(v));
    v.type = VDB_TYPE_UINT;
    v.val.uint_ = n;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *error = nullptr;
    vdb_query *q = vdb_query_compile((const char *)data, size, &error);
    if (!q)
    {
        // A refused query must come with a reason: a null or empty message counts as a finding,
        // while a refusal with text ends the run normally.
        if (!error || !*error)
            std::abort();
        return 0;
    }
    vdb_value record;
    std::memset(&record, 0, sizeof(record));
    record.type = VDB_TYPE_MAP;
    record.val.map.len = 3;
    record.val.map.items = (vdb_pair *)std::calloc(3, sizeof(vdb_pair));
    record.val.map.items[0] = {text("name"), text("Soccer Pro")};
    record.val.map.items[1] = {text("releaseyear"), number(1998)};
    record.val.map.items[2] = {text("crc"), text("1A2B3C4D")};
    vdb_query_match(q, &record);
    // The same query also meets a bare number and then a zeroed value, neither of which is a map.
    // Neither owns heap memory, so only the map record is freed below.
    vdb_value other = number(7);
    vdb_query_match(q, &other);
    vdb_value nil;
    std::memset(&nil, 0, sizeof(nil));
    vdb_query_match(q, &nil);
    vdb_value_free(&record);
    vdb_query_free(q);
    return 0;
}
