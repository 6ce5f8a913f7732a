// The host of the CPU video filter named by "video_filter".
#ifndef GFX_VIDEO_FILTER_H
#define GFX_VIDEO_FILTER_H

#include <cstddef>

#include <file/config_file.h>

struct settings_t;

struct video_softfilter_t
{
    config_file_t *conf;
    const void *impl;
    void *impl_data;
    void *packets;
    void *thread_data;
    unsigned threads;
};

void video_driver_init_filter(settings_t *settings);
void video_softfilter_free(video_softfilter_t *filt);

#endif
