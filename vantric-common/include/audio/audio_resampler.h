/* Audio resamplers: interleaved stereo float audio from one rate to another, by a ratio that
 * may change with every block. Drivers: "sinc" (default), "CC" and "null". */
#ifndef QV_AUDIO_RESAMPLER_H
#define QV_AUDIO_RESAMPLER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef uint32_t resampler_simd_mask_t;

    enum resampler_quality
    {
        RESAMPLER_QUALITY_DONTCARE = 0,
        RESAMPLER_QUALITY_LOWEST,
        RESAMPLER_QUALITY_LOWER,
        RESAMPLER_QUALITY_NORMAL,
        RESAMPLER_QUALITY_HIGHER,
        RESAMPLER_QUALITY_HIGHEST
    };

    enum sinc_window
    {
        SINC_WINDOW_NONE = 0,
        SINC_WINDOW_KAISER,
        SINC_WINDOW_LANCZOS
    };

    struct resampler_data
    {
        const float *data_in;
        float *data_out;
        size_t input_frames;
        size_t output_frames;
        double ratio;
    };

    typedef struct resampler_config
    {
        int (*get_float)(void *userdata, const char *key, float *value, float default_value);
        int (*get_int)(void *userdata, const char *key, int *value, int default_value);
        int (*get_float_array)(void *userdata, const char *key, float **values, unsigned *out_num,
                               const float *default_values, unsigned num_default_values);
        int (*get_int_array)(void *userdata, const char *key, int **values, unsigned *out_num,
                             const int *default_values, unsigned num_default_values);
        int (*get_string)(void *userdata, const char *key, char **output,
                          const char *default_output);
        void (*free)(void *ptr);
    } resampler_config;

    typedef struct vexa_resampler
    {
        void *(*init)(const resampler_config *config, double bandwidth_mod,
                      enum resampler_quality quality, resampler_simd_mask_t mask);
        void (*process)(void *re, struct resampler_data *data);
        void (*free)(void *re);
        unsigned api_version;
        const char *ident;
        const char *short_ident;
    } vexa_resampler_t;

    typedef struct audio_frame_float
    {
        float l;
        float r;
    } audio_frame_float;

    extern const vexa_resampler_t sinc_resampler;
    extern const vexa_resampler_t CC_resampler;
    extern const vexa_resampler_t null_resampler;
    /* The drivers in order, ending with null. */
    extern const vexa_resampler_t *resampler_drivers[];

    /* Index of the first driver whose ident matches without regard to case, or -1. */
    int find_resampler_driver_index(const char *ident);
    /* Driver record at an index of the list, or null. */
    const vexa_resampler_t *find_resampler_driver_by_index(int index);

    /* Frees the previous instance, then creates one of the named driver ("sinc" when the name
     * matches none). False with both pointers null when creation fails. */
    bool vexa_resampler_realloc(void **re, const vexa_resampler_t **backend, const char *ident,
                                enum resampler_quality quality, double bw_ratio);

    /* One "sinc" instance; exposed for tests and the mixer. */
    typedef struct qvane_sinc_resampler
    {
        float *main_buffer;
        float *phase_table;
        float *buffer_l;
        float *buffer_r;
        unsigned phase_bits;
        unsigned subphase_bits;
        unsigned subphase_mask;
        unsigned taps;
        unsigned ptr;
        uint32_t time;
        float subphase_mod;
        float kaiser_beta;
        int window;
        void (*routine)(void *re, struct resampler_data *data);
    } qvane_sinc_resampler_t;

    void *resampler_sinc_new(const resampler_config *config, double bandwidth_mod,
                             enum resampler_quality quality, resampler_simd_mask_t mask);
    void resampler_sinc_free(void *re);
    void resampler_sinc_process_c(void *re, struct resampler_data *data);
    void resampler_sinc_process_c_kaiser(void *re, struct resampler_data *data);
    void resampler_sinc_process_sse(void *re, struct resampler_data *data);
    void resampler_sinc_process_sse_kaiser(void *re, struct resampler_data *data);

    typedef struct cc_resampler
    {
        void (*routine)(void *re, struct resampler_data *data);
        audio_frame_float history[4];
        float position;
    } cc_resampler_t;

    void *resampler_cc_init(const resampler_config *config, double bandwidth_mod,
                            enum resampler_quality quality, resampler_simd_mask_t mask);
    void resampler_cc_process(void *re, struct resampler_data *data);
    void resampler_cc_free(void *re);
    void resampler_cc_downsample(void *re, struct resampler_data *data);
    void resampler_cc_upsample(void *re, struct resampler_data *data);

#ifdef __cplusplus
}
#endif

#endif
