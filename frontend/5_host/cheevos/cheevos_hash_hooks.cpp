// The hasher's file and CD-image hooks over the frontend's interface streams and cdfs reader.
#include "5_host/cheevos/cheevos_hash_hooks.h"

#include <cstdlib>

#include <cdrom/cdfs.h>
#include <streams/file_stream.h>
#include <streams/interface_stream.h>

#include "1_base/services/host_log.h"
#include "ach_hash.h"

// Lets the hasher read plain files through interface streams and disc images through cdfs tracks.
// cheevos_hash_install_hooks registers both sets of functions; the hasher then opens a handle,
// reads through it and gives it back to the matching close function, which frees it. Behind the
// opaque pointer is an intf_stream_t for files and a cdfs_file_t for discs, so the two sets must
// not be mixed. A failed read comes back as zero bytes and a disc track that cannot be opened as
// null.
void *cheevos_filereader_open(const char *path)
{
    return intf_stream_open_file(path, FILESTREAM_ACCESS_READ);
}

void cheevos_filereader_seek(void *handle, int64_t offset, int origin)
{
    intf_stream_seek((intf_stream_t *)handle, offset, origin);
}

int64_t cheevos_filereader_tell(void *handle)
{
    return intf_stream_tell((intf_stream_t *)handle);
}

size_t cheevos_filereader_read(void *handle, void *buffer, size_t count)
{
    int64_t n = intf_stream_read((intf_stream_t *)handle, buffer, (int64_t)count);
    // A negative count would turn into a huge size_t, so a failure is given as zero bytes.
    return n > 0 ? (size_t)n : 0;
}

void cheevos_filereader_close(void *handle)
{
    intf_stream_close((intf_stream_t *)handle);
    free(handle);
}

void *cheevos_cdreader_open_track(const char *path, int32_t track)
{
    cdfs_track_t *t = nullptr;
    if (track == -3)
    {
        log_info("[ACHIEVEMENTS]: Largest track only supported for CHD, using first data track\n");
        t = cdfs_open_data_track(path);
    }
    else if (track == -2)
    {
        log_info("[ACHIEVEMENTS]: Last track only supported for CHD\n");
        return nullptr;
    }
    else if (track == -1)
        t = cdfs_open_data_track(path);
    else if (track > 0)
        t = cdfs_open_track(path, (unsigned)track);
    // Track 0 and numbers below -3 match no case above and end here too, as does a track that did
    // not open.
    if (!t)
        return nullptr;
    cdfs_file_t *file = (cdfs_file_t *)calloc(1, sizeof(cdfs_file_t));
    if (!file || !cdfs_open_file(file, t))
    {
        // One path serves a failed allocation and a file that did not open, since free takes null.
        // The track is closed here because no handle is returned that could close it later.
        free(file);
        cdfs_close_track(t);
        return nullptr;
    }
    return file;
}

size_t cheevos_cdreader_read_sector(void *handle, uint32_t sector, void *buffer, size_t count)
{
    cdfs_file_t *file = (cdfs_file_t *)handle;
    // The position below is computed in 32 bits. The last sector taken is 2097151 (times 2048 is
    // 4294965248); 2097152 would give 4294967296 and wrap to 0.
    if (!file || (uint64_t)sector * 2048 > UINT32_MAX)
        return 0;
    // A buffer filled from another sector must not serve this one; asking for the same sector
    // again keeps it.
    if (file->current_sector != (int)sector)
    {
        file->current_sector = (int)sector;
        file->sector_buffer_valid = 0;
    }
    file->pos = sector * 2048;
    file->sector_offset = 0;
    int64_t n = cdfs_read_file(file, buffer, count);
    return n > 0 ? (size_t)n : 0;
}

void cheevos_cdreader_close_track(void *handle)
{
    cdfs_file_t *file = (cdfs_file_t *)handle;
    if (!file)
        return;
    // The track is reached through the handle, so it is closed before the handle is freed.
    cdfs_close_track(file->track);
    free(file);
}

static void cheevos_hash_error(const char *message)
{
    log_error("[ACHIEVEMENTS]: %s\n", message);
}

static void cheevos_hash_verbose(const char *message)
{
    log_info("[ACHIEVEMENTS]: %s\n", message);
}

void cheevos_hash_install_hooks(bool verbose)
{
    // Static, so both tables outlive this call even if the hasher keeps the pointers.
    static const ach_filereader_t files = {cheevos_filereader_open, cheevos_filereader_seek,
                                           cheevos_filereader_tell, cheevos_filereader_read,
                                           cheevos_filereader_close};
    // No sector-conversion hook: a disc's directory sectors are used as sectors of the track.
    static const ach_cdreader_t discs = {cheevos_cdreader_open_track, cheevos_cdreader_read_sector,
                                         cheevos_cdreader_close_track, nullptr};
    ach_hash_init_custom_filereader(&files);
    ach_hash_init_custom_cdreader(&discs);
    ach_hash_init_error_message_callback(cheevos_hash_error);
    ach_hash_init_verbose_message_callback(verbose ? cheevos_hash_verbose : nullptr);
}
