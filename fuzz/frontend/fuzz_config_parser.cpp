// The key/value file parser and its typed accessors on arbitrary text.
#include "configuration/kvfile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfile_t *conf = kvfile_new_from_string(reinterpret_cast<const char *>(data), size, nullptr);
    if (!conf)
        return 0;
    kvfile_entry_t e;
    for (size_t i = 0; kvfile_entry_at(conf, i, &e); i++)
    {
        bool b;
        int32_t n;
        uint32_t u;
        uint64_t w;
        float f;
        kvfile_get_bool(conf, e.key, &b);
        kvfile_get_int(conf, e.key, &n);
        kvfile_get_uint(conf, e.key, &u);
        kvfile_get_uint64(conf, e.key, &w);
        kvfile_get_float(conf, e.key, &f);
        kvfile_get_hex(conf, e.key, &u);
    }
    if (kvfile_count(conf) > 0 && kvfile_entry_at(conf, 0, &e))
    {
        std::string key = e.key;
        kvfile_set_string(conf, key.c_str(), "x");
        kvfile_remove(conf, key.c_str());
    }
    kvfile_free(conf);
    return 0;
}
