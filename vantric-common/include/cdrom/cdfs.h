/* The user data of a CD image's data track read as one file of 2048-byte sectors, opened from a
 * cue sheet or from a raw "bin"/"iso" image. */
#ifndef QV_CDROM_CDFS_H
#define QV_CDROM_CDFS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    struct intf_stream;

    typedef struct cdfs_track
    {
        struct intf_stream *stream;
        uint32_t sector_size;
        uint32_t header_size;
        uint32_t first_sector_offset;
    } cdfs_track_t;

    typedef struct cdfs_file
    {
        cdfs_track_t *track;
        int first_sector;
        int current_sector;
        unsigned sector_buffer_valid;
        unsigned sector_offset;
        unsigned size;
        unsigned pos;
        uint8_t sector_buffer[2048];
    } cdfs_file_t;

    cdfs_track_t *cdfs_open_track(const char *path, unsigned track_index);
    cdfs_track_t *cdfs_open_data_track(const char *path);
    cdfs_track_t *cdfs_open_cue_track(const char *path, unsigned track_index);
    cdfs_track_t *cdfs_open_raw_track(const char *path);
    void cdfs_close_track(cdfs_track_t *track);
    bool cdfs_open_file(cdfs_file_t *file, cdfs_track_t *track);
    int64_t cdfs_read_file(cdfs_file_t *file, void *buffer, uint64_t len);

#ifdef __cplusplus
}
#endif

#endif
