/* Content identification for the achievements service: the MD5 of a console-specific part of
 * the content, as 32 lowercase hexadecimal digits. Files are read through file-reader hooks and
 * disc images through CD-reader hooks; both can be replaced by the host. */
#ifndef ACH_HASH_H
#define ACH_HASH_H

#include <stddef.h>
#include <stdint.h>

typedef struct ach_filereader_t
{
    void *(*open)(const char *path);
    void (*seek)(void *handle, int64_t offset, int origin);
    int64_t (*tell)(void *handle);
    size_t (*read)(void *handle, void *buffer, size_t count);
    void (*close)(void *handle);
} ach_filereader_t;

/* Special track numbers for open_track. */
#define ACH_HASH_CDTRACK_FIRST_DATA (-1)
#define ACH_HASH_CDTRACK_LAST (-2)
#define ACH_HASH_CDTRACK_LARGEST (-3)

typedef struct ach_cdreader_t
{
    void *(*open_track)(const char *path, int32_t track);
    size_t (*read_sector)(void *track, uint32_t sector, void *buffer, size_t count);
    void (*close_track)(void *track);
    uint32_t (*absolute_sector_to_track_sector)(void *track, uint32_t sector);
} ach_cdreader_t;

typedef void (*ach_hash_message_t)(const char *message);

/* Hooks; null restores the default (standard file functions; no CD reader; no messages). */
void ach_hash_init_custom_filereader(const ach_filereader_t *reader);
void ach_hash_init_custom_cdreader(const ach_cdreader_t *reader);
void ach_hash_init_error_message_callback(ach_hash_message_t callback);
void ach_hash_init_verbose_message_callback(ach_hash_message_t callback);

/* Candidates in the order to try, for a content given by path and, when loaded, its bytes. */
typedef struct ach_hash_iterator_t
{
    const uint8_t *buffer;
    uint64_t buffer_size;
    uint8_t consoles[12];
    int32_t next;
    char *path;
} ach_hash_iterator_t;

void ach_hash_iterator_init(ach_hash_iterator_t *it, const char *path, const uint8_t *buffer,
                            size_t buffer_size);
void ach_hash_destroy_iterator(ach_hash_iterator_t *it);
/* 1 with the identifier of the next candidate that gives one; 0 (identifier emptied) at the end. */
int ach_hash_iterate(char hash[33], ach_hash_iterator_t *it);

int ach_hash_buffer(char hash[33], uint32_t console_id, const uint8_t *buffer, size_t size);
int ach_hash_generate_from_file(char hash[33], uint32_t console_id, const char *path);

#endif
