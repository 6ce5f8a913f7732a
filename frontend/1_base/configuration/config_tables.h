// Key tables binding configuration keys to the members of a settings record.
#pragma once

#include "1_base/configuration/configuration.h"

#include <vector>

struct config_bool_setting
{
    const char *key;
    bool *ptr;
    int override_id;
    bool def_enabled;
    bool def;
};

struct config_int_setting
{
    const char *key;
    int32_t *ptr;
    int32_t def;
    int override_id;
    bool def_enabled;
};

struct config_uint_setting
{
    const char *key;
    uint32_t *ptr;
    uint32_t def;
    int override_id;
    bool def_enabled;
};

struct config_float_setting
{
    const char *key;
    float *ptr;
    float def;
    int override_id;
    bool def_enabled;
};

struct config_size_setting
{
    const char *key;
    uint64_t *ptr;
    uint64_t def;
    int override_id;
    bool def_enabled;
};

struct config_array_setting
{
    const char *key;
    char *ptr;
    size_t width;
    int override_id;
    bool read;
    bool secret;
};

struct config_path_setting
{
    const char *key;
    char *ptr;
    size_t width;
    bool write_default; // an empty member is written as "default"
    bool read;
    bool secret;
};

struct config_tables_t
{
    std::vector<config_bool_setting> bools;
    std::vector<config_int_setting> ints;
    std::vector<config_uint_setting> uints;
    std::vector<config_float_setting> floats;
    config_size_setting size;
    std::vector<config_array_setting> arrays;
    std::vector<config_path_setting> paths;
};

// Rows in table order, with targets inside `settings` (outside targets are shared).
void config_tables_build(settings_t *settings, config_tables_t *out);
