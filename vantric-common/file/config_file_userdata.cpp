// Prefixed configuration lookups for filter plug-ins and resamplers.
#include <file/config_file_userdata.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define USERDATA_KEY_MAX 256

/* The entry of the first prefixed key that exists, or null. */
static struct config_entry_list *userdata_find(void *userdata, const char *key_str)
{
    struct config_file_userdata *usr = (struct config_file_userdata *)userdata;
    if (!usr || !key_str)
        return nullptr;
    for (int i = 0; i < 2; i++)
    {
        if (!usr->prefix[i])
            continue;
        char key[USERDATA_KEY_MAX];
        snprintf(key, sizeof(key), "%s_%s", usr->prefix[i], key_str);
        struct config_entry_list *e = config_get_entry(usr->conf, key);
        if (e)
            return e;
    }
    return nullptr;
}

int config_userdata_get_float(void *userdata, const char *key_str, float *value,
                              float default_value)
{
    struct config_entry_list *e = userdata_find(userdata, key_str);
    *value = e ? (float)strtod(e->value, nullptr) : default_value;
    return e ? 1 : 0;
}

int config_userdata_get_int(void *userdata, const char *key_str, int *value, int default_value)
{
    struct config_entry_list *e = userdata_find(userdata, key_str);
    if (e)
    {
        errno = 0;
        long v = strtol(e->value, nullptr, 0);
        if (errno != ERANGE && v >= INT_MIN && v <= INT_MAX)
        {
            *value = (int)v;
            return 1;
        }
    }
    *value = default_value;
    return 0;
}

int config_userdata_get_hex(void *userdata, const char *key_str, unsigned *value,
                            unsigned default_value)
{
    struct config_entry_list *e = userdata_find(userdata, key_str);
    if (e)
    {
        errno = 0;
        unsigned long v = strtoul(e->value, nullptr, 16);
        if (errno != ERANGE && v <= UINT_MAX)
        {
            *value = (unsigned)v;
            return 1;
        }
    }
    *value = default_value;
    return 0;
}

/* Splits the value on spaces and converts each part as floating point. */
static double *userdata_split_numbers(const char *text, unsigned *count)
{
    size_t cap = 1;
    for (const char *p = text; *p; p++)
        cap += *p == ' ';
    double *numbers = (double *)malloc(cap * sizeof(double));
    *count = 0;
    if (!numbers)
        return nullptr;
    const char *p = text;
    while (*p)
    {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        numbers[(*count)++] = strtod(p, nullptr);
        while (*p && *p != ' ')
            p++;
    }
    return numbers;
}

template <typename T>
static int userdata_get_array(void *userdata, const char *key_str, T **values,
                              unsigned *out_num_values, const T *default_values,
                              unsigned num_default_values)
{
    struct config_entry_list *e = userdata_find(userdata, key_str);
    if (e)
    {
        unsigned count = 0;
        double *numbers = userdata_split_numbers(e->value, &count);
        T *out = numbers ? (T *)malloc((count ? count : 1) * sizeof(T)) : nullptr;
        if (out)
        {
            for (unsigned i = 0; i < count; i++)
                out[i] = (T)numbers[i];
            free(numbers);
            *values = out;
            *out_num_values = count;
            return 1;
        }
        free(numbers);
    }
    *values = (T *)calloc(num_default_values ? num_default_values : 1, sizeof(T));
    *out_num_values = *values ? num_default_values : 0;
    if (*values && num_default_values && default_values)
        memcpy(*values, default_values, num_default_values * sizeof(T));
    return 0;
}

int config_userdata_get_float_array(void *userdata, const char *key_str, float **values,
                                    unsigned *out_num_values, const float *default_values,
                                    unsigned num_default_values)
{
    return userdata_get_array(userdata, key_str, values, out_num_values, default_values,
                              num_default_values);
}

int config_userdata_get_int_array(void *userdata, const char *key_str, int **values,
                                  unsigned *out_num_values, const int *default_values,
                                  unsigned num_default_values)
{
    return userdata_get_array(userdata, key_str, values, out_num_values, default_values,
                              num_default_values);
}

int config_userdata_get_string(void *userdata, const char *key_str, char **output,
                               const char *default_output)
{
    struct config_entry_list *e = userdata_find(userdata, key_str);
    if (e && (*output = strdup(e->value)))
        return 1;
    *output = default_output ? strdup(default_output) : nullptr;
    return 0;
}

void config_userdata_free(void *ptr)
{
    free(ptr);
}
