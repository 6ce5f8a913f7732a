/* The virtual file system over the platform storage: the file and directory operations that
 * the file streams use and that cores receive through the plug-in interface's VFS record.
 * Paths are UTF-8; '/' and '\' both separate folders. */
#ifndef QV_PLATFORM_WINRT_VFS_UWP_H
#define QV_PLATFORM_WINRT_VFS_UWP_H

#include <errno.h>
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    struct vexa_vfs_file_handle;
    struct vexa_vfs_dir_handle;

/* Access modes. */
#define VFS_UWP_ACCESS_READ 1u            /* the file must exist */
#define VFS_UWP_ACCESS_WRITE 2u           /* created, or truncated when it exists */
#define VFS_UWP_ACCESS_READ_WRITE 3u      /* both: created or truncated, then readable */
#define VFS_UWP_ACCESS_UPDATE_EXISTING 4u /* with write: keep the contents, create when missing */

/* Seek origins. */
#define VFS_UWP_SEEK_START 0
#define VFS_UWP_SEEK_CURRENT 1
#define VFS_UWP_SEEK_END 2

/* Stat flags. */
#define VFS_UWP_STAT_VALID 1
#define VFS_UWP_STAT_DIRECTORY 2

/* The errno of an open for reading refused because the path names a FIFO, device or socket (a
 * folder gives EISDIR). */
#define VFS_UWP_ENOTREG EMEDIUMTYPE

    struct vexa_vfs_file_handle *vfs_uwp_file_open(const char *path, unsigned mode, unsigned hints);
    int vfs_uwp_file_close(struct vexa_vfs_file_handle *stream);
    int64_t vfs_uwp_file_size(struct vexa_vfs_file_handle *stream);
    int64_t vfs_uwp_file_tell(struct vexa_vfs_file_handle *stream);
    int64_t vfs_uwp_file_seek(struct vexa_vfs_file_handle *stream, int64_t offset, int origin);
    int64_t vfs_uwp_file_read(struct vexa_vfs_file_handle *stream, void *buf, uint64_t len);
    int64_t vfs_uwp_file_write(struct vexa_vfs_file_handle *stream, const void *buf, uint64_t len);
    int vfs_uwp_file_flush(struct vexa_vfs_file_handle *stream);
    int64_t vfs_uwp_file_truncate(struct vexa_vfs_file_handle *stream, int64_t length);
    const char *vfs_uwp_file_get_path(struct vexa_vfs_file_handle *stream);
    /* The device and inode of the open file (what tells two names of one file apart). */
    bool vfs_uwp_file_identity(struct vexa_vfs_file_handle *stream, uint64_t *device,
                               uint64_t *inode);
    int vfs_uwp_file_remove(const char *path);
    int vfs_uwp_file_rename(const char *old_path, const char *new_path);

    int vfs_uwp_stat(const char *path, int32_t *size);
    /* True only for a regular file (not a directory, device or pipe); *size gets its length. */
    bool vfs_uwp_regular_file(const char *path, int64_t *size);
    int vfs_uwp_mkdir(const char *dir);

    struct vexa_vfs_dir_handle *vfs_uwp_opendir(const char *dir, bool include_hidden);
    bool vfs_uwp_readdir(struct vexa_vfs_dir_handle *dirstream);
    const char *vfs_uwp_dirent_get_name(struct vexa_vfs_dir_handle *dirstream);
    bool vfs_uwp_dirent_is_dir(struct vexa_vfs_dir_handle *dirstream);
    int vfs_uwp_closedir(struct vexa_vfs_dir_handle *dirstream);

#ifdef __cplusplus
}
#endif

#endif
