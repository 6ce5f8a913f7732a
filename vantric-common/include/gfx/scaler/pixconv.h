/* Pixel-format converters: a rectangle from one pixel format to another, row by row with
 * separate output and input strides in bytes. */
#ifndef QV_PIXCONV_H
#define QV_PIXCONV_H

#ifdef __cplusplus
extern "C"
{
#endif

    enum scaler_pixel_format
    {
        SCALER_PIXEL_ARGB8888 = 0,
        SCALER_PIXEL_ABGR8888,
        SCALER_PIXEL_0RGB1555,
        SCALER_PIXEL_RGB565,
        SCALER_PIXEL_BGR24,
        SCALER_PIXEL_YUYV,
        SCALER_PIXEL_RGBA4444
    };

    typedef void (*scaler_convert_fn)(void *output, const void *input, int width, int height,
                                      int out_stride, int in_stride);

#define QV_PIXCONV_DECL(name)                                                                      \
    void name(void *output, const void *input, int width, int height, int out_stride, int in_stride)

    QV_PIXCONV_DECL(conv_0rgb1555_argb8888);
    QV_PIXCONV_DECL(conv_rgb565_argb8888);
    QV_PIXCONV_DECL(conv_rgb565_abgr8888);
    QV_PIXCONV_DECL(conv_rgb565_0rgb1555);
    QV_PIXCONV_DECL(conv_0rgb1555_rgb565);
    QV_PIXCONV_DECL(conv_bgr24_argb8888);
    QV_PIXCONV_DECL(conv_bgr24_rgb565);
    QV_PIXCONV_DECL(conv_0rgb1555_bgr24);
    QV_PIXCONV_DECL(conv_rgb565_bgr24);
    QV_PIXCONV_DECL(conv_argb8888_bgr24);
    QV_PIXCONV_DECL(conv_abgr8888_bgr24);
    QV_PIXCONV_DECL(conv_argb8888_abgr8888);
    QV_PIXCONV_DECL(conv_argb8888_0rgb1555);
    QV_PIXCONV_DECL(conv_argb8888_rgba4444);
    QV_PIXCONV_DECL(conv_rgba4444_argb8888);
    QV_PIXCONV_DECL(conv_rgba4444_rgb565);
    QV_PIXCONV_DECL(conv_yuyv_argb8888);
    /* Same format: each row copies the smaller stride magnitude. */
    QV_PIXCONV_DECL(conv_copy);

    /* The direct converter of a pair of formats (conv_copy for equal ones), or null. */
    scaler_convert_fn scaler_pixconv_find(enum scaler_pixel_format in_fmt,
                                          enum scaler_pixel_format out_fmt);

#ifdef __cplusplus
}
#endif

#endif
