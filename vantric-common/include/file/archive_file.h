/* Archive access: list the members of a zip archive, read one into memory, extract one, and read
 * a member's CRC-32 from the directory. A path into an archive is "archive#member". */
#ifndef QV_FILE_ARCHIVE_FILE_H
#define QV_FILE_ARCHIVE_FILE_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    struct RFILE;
    struct string_list;

    enum archive_walk_type
    {
        ARCHIVE_WALK_NONE = 0,
        ARCHIVE_WALK_OPEN,
        ARCHIVE_WALK_ITERATE,
        ARCHIVE_WALK_CLOSE,
        ARCHIVE_WALK_CLOSE_ERROR
    };

    /* Per-entry callback: 0 stops the walk, any other value goes on. */
    typedef int (*archive_entry_cb)(const char *name, const char *valid_exts, uint32_t offset,
                                    unsigned method, uint32_t csize, uint32_t size, uint32_t crc,
                                    void *userdata);

    struct archive_member_data
    {
        uint8_t *data;
    };

    struct file_archive_backend;

    struct archive_walk
    {
        int64_t size;
        void *context;
        struct RFILE *file;
        const struct file_archive_backend *backend;
        uint32_t entry_count;
        uint32_t entries_done;
        enum archive_walk_type type;
    };

    struct file_archive_backend
    {
        int (*parse_init)(struct archive_walk *walk, const char *path);
        int (*parse_step)(void *context, const char *valid_exts, void *userdata,
                          archive_entry_cb cb);
        void (*parse_free)(void *context);
        bool (*decompress_init)(void *context, struct archive_member_data *handle, uint32_t offset,
                                unsigned method, uint32_t csize, uint32_t size, uint32_t crc);
        int (*decompress_step)(void *context, struct archive_member_data *handle);
        uint32_t (*crc32_update)(uint32_t crc, const uint8_t *data, uint32_t len);
        int64_t (*compressed_read)(const char *archive, const char *member, void **buf,
                                   const char *out_path);
        const char *ident;
    };

#define ARCHIVE_PATH_MAX 4096

    struct archive_walk_data
    {
        char *extracted_path;
        const char *target_directory;
        struct string_list *ext;
        struct string_list *list;
        struct archive_walk *walk;
        void *callback_data;
        uint32_t crc;
        char archive_path[ARCHIVE_PATH_MAX];
        char entry_name[ARCHIVE_PATH_MAX];
        bool extracted;
    };

    extern const struct file_archive_backend zip_archive_backend;

    const struct file_archive_backend *file_archive_find_backend(const char *path);
    int file_archive_open(struct archive_walk *walk, const char *path);
    int file_archive_parse_step(struct archive_walk *walk, bool *ok, const char *path,
                                const char *valid_exts, archive_entry_cb cb,
                                struct archive_walk_data *userdata);
    bool file_archive_walk(const char *path, const char *valid_exts, archive_entry_cb cb,
                           struct archive_walk_data *userdata);
    struct string_list *file_archive_get_file_list(const char *path, const char *valid_exts);
    bool file_archive_fill_file_list(struct string_list *list, const char *path,
                                     const char *valid_exts);
    bool file_archive_extract_first(const char *archive_path, const char *valid_exts,
                                    const char *extraction_dir, char *out_path, unsigned out_size);
    uint32_t file_archive_get_file_crc32(const char *path);
    /* The uncompressed size that the directory declares for "<archive>#<member>" (what reading it
     * would produce, before anything is inflated); false when there is no such member. */
    bool file_archive_get_file_size(const char *path, uint64_t *size);
    struct string_list *file_archive_split_path(const char *path);
    /* Reads a member whole: into a new heap buffer (*buf, caller frees; returns its size) or, with
     * out_path, into that file (returns 0). -1 when no member has that path or it cannot be read.
     */
    int64_t file_archive_compressed_read(const char *path, void **buf, const char *out_path);
    uint32_t zip_crc32_update(uint32_t crc, const uint8_t *data, uint32_t len);

#ifdef __cplusplus
}
#endif

#endif
