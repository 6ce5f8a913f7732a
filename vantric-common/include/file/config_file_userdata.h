/* Prefixed lookups with defaults for filter plug-ins and resamplers: each key is tried as
 * prefix[0] + "_" + key, then prefix[1] + "_" + key. The accessors return 1 when a value was
 * found, else store the default and return 0. */
#ifndef QV_FILE_CONFIG_FILE_USERDATA_H
#define QV_FILE_CONFIG_FILE_USERDATA_H

#include <file/config_file.h>

#ifdef __cplusplus
extern "C"
{
#endif

    struct config_file_userdata
    {
        config_file_t *conf;
        const char *prefix[2];
    };

    int config_userdata_get_float(void *userdata, const char *key_str, float *value,
                                  float default_value);
    int config_userdata_get_int(void *userdata, const char *key_str, int *value, int default_value);
    int config_userdata_get_hex(void *userdata, const char *key_str, unsigned *value,
                                unsigned default_value);
    int config_userdata_get_float_array(void *userdata, const char *key_str, float **values,
                                        unsigned *out_num_values, const float *default_values,
                                        unsigned num_default_values);
    int config_userdata_get_int_array(void *userdata, const char *key_str, int **values,
                                      unsigned *out_num_values, const int *default_values,
                                      unsigned num_default_values);
    int config_userdata_get_string(void *userdata, const char *key_str, char **output,
                                   const char *default_output);
    void config_userdata_free(void *ptr);

#ifdef __cplusplus
}
#endif

#endif
