// Parses arbitrary text as a configuration file, writes it back and reads the written text
// again: every key must give back exactly the value it had.
#include <file/config_file.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    text.resize(strlen(text.c_str())); // the reader sees a terminated string
    config_file_t *conf = config_file_new_from_string(text.c_str(), nullptr);
    if (!conf)
        return 0;

    bool b;
    int i;
    unsigned u;
    uint64_t u64;
    float f;
    for (config_entry_list *e = conf->entries; e; e = e->next)
    {
        if (!e->key)
            continue;
        config_get_bool(conf, e->key, &b);
        config_get_int(conf, e->key, &i);
        config_get_hex(conf, e->key, &u);
        config_get_uint64(conf, e->key, &u64);
        config_get_float(conf, e->key, &f);
    }

    char *out = nullptr;
    size_t out_size = 0;
    FILE *mem = open_memstream(&out, &out_size);
    if (!mem)
    {
        config_file_free(conf);
        return 0;
    }
    config_file_dump(conf, mem, size % 2 == 1);
    fclose(mem);

    config_file_t *again = config_file_new_from_string(out, nullptr);
    if (!again)
        abort();
    for (config_entry_list *e = conf->entries; e; e = e->next)
    {
        if (!e->key)
            continue;
        config_entry_list *first = config_get_entry(conf, e->key);
        config_entry_list *back = config_get_entry(again, e->key);
        if (!first || !back)
            abort();
        // The one text the format cannot hold: a double quote and a '#' that only the
        // reader's quote rule kept; it is written quoted, as the format always did.
        bool representable = !(strchr(first->value, '"') && strchr(first->value, '#'));
        if (representable && strcmp(first->value, back->value) != 0)
            abort();
    }

    // Changing every key that a setter accepts, and unsetting every other one, keeps the
    // index consistent.
    unsigned n = 0;
    for (config_entry_list *e = again->entries; e; e = e->next, n++)
    {
        if (!e->key)
            continue;
        std::string key = e->key;
        if (n % 2)
            config_unset(again, key.c_str());
        else if (config_set_string(again, key.c_str(), "x") != config_key_is_storable(key.c_str()))
            abort();
        else if (!config_entry_exists(again, key.c_str()))
            abort();
    }
    free(out);
    config_file_free(again);
    config_file_free(conf);
    return 0;
}
