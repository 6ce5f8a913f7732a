/*
 * Supplies the storage, clock and video-capture implementations that the core reaches through
 * tables of function pointers. A file_storage owns a heap buffer and a copy of its file name from
 * one of the open functions until close_file_storage, and the storage tables expose that buffer
 * through shared accessors. The clock adds an optional offset to the host's time. Capture has a
 * single dummy backend, found by name, which delivers black images.
 */
#include "backends/backends.h"

#include <cstdlib>
#include <cstring>

#include "main/util.h"

// Hands out the storage's own buffer, writable even though the storage comes in as const; the
// pointer is dead once the storage is closed.
uint8_t *file_storage_data(const void *storage)
{
    return static_cast<const file_storage *>(storage)->data;
}

size_t file_storage_size(const void *storage)
{
    return static_cast<const file_storage *>(storage)->size;
}

// The save memories live in the frontend's save-RAM block; nothing is written here.
static void file_storage_save(void *) {}

const storage_backend_interface g_ifile_storage = {file_storage_data, file_storage_size,
                                                   file_storage_save};
// Same accessors as the writable table, but the save entry is null, so save must not be called
// through this one.
const storage_backend_interface g_ifile_storage_ro = {file_storage_data, file_storage_size,
                                                      nullptr};
const storage_backend_interface g_isubfile_storage = {file_storage_data, file_storage_size,
                                                      file_storage_save};
// A development-kit disk dump, held in the MAME layout once loaded. The machine saves every loaded
// disk through the host's disk storage (main/host.h), which writes it beside the image, so this
// record is installed by nothing.
const storage_backend_interface g_ifile_storage_dd_sdk_dump = {file_storage_data, file_storage_size,
                                                               file_storage_save};

// Allocates a zeroed buffer of the given size and reads the file into it. The struct is wiped
// without freeing, so a storage still open must be closed first.
int open_file_storage(file_storage *fstorage, size_t size, const char *filename)
{
    std::memset(fstorage, 0, sizeof(*fstorage));
    // Size 0 still asks for one byte, because calloc may answer null for an empty request and that
    // would look like a lack of memory.
    uint8_t *data = static_cast<uint8_t *>(std::calloc(size > 0 ? size : 1, 1));
    char *name = strdup(filename);
    if (data == nullptr || name == nullptr)
    {
        std::free(data);
        std::free(name);
        return -1;
    }
    fstorage->data = data;
    fstorage->size = size;
    fstorage->filename = name;
    // The buffer stays attached whatever the read answers, so the storage needs closing even after
    // a failed read.
    return read_from_file(filename, data, size);
}

// Unlike open_file_storage, the size comes from load_file. On failure the struct is left zeroed,
// with nothing to close.
int open_rom_file_storage(file_storage *fstorage, const char *filename, size_t required_size)
{
    std::memset(fstorage, 0, sizeof(*fstorage));
    uint8_t *data = nullptr;
    size_t size = 0;
    if (load_file(filename, reinterpret_cast<void **>(&data), &size, required_size) != file_ok)
    {
        return -1;
    }
    fstorage->data = data;
    fstorage->size = size;
    fstorage->filename = strdup(filename);
    return 0;
}

// Resetting the fields makes a second close harmless, since free accepts null.
void close_file_storage(file_storage *fstorage)
{
    std::free(fstorage->data);
    std::free(fstorage->filename);
    fstorage->data = nullptr;
    fstorage->filename = nullptr;
    fstorage->size = 0;
}

// The offset is a signed 64-bit count of seconds, read anew on each call: at time 1000 an offset
// of -100 gives 900. A null pointer means plain host time.
time_t ctime_plus_delta_get_time(void *delta)
{
    time_t now = std::time(nullptr);
    return delta != nullptr ? now + *static_cast<const int64_t *>(delta) : now;
}

const clock_backend_interface g_iclock_ctime_plus_delta = {ctime_plus_delta_get_time};

// ---- capture ----

namespace
{

struct dummy_capture
{
    // Bytes in one image, set by open; 0 before that and after close.
    size_t size;
};

kv64p_error dummy_init(void **data, const char *)
{
    dummy_capture *d = static_cast<dummy_capture *>(std::calloc(1, sizeof(dummy_capture)));
    if (d == nullptr)
    {
        return KV64ERR_NO_MEMORY;
    }
    *data = d;
    return KV64ERR_SUCCESS;
}

void dummy_release(void *data)
{
    std::free(data);
}

kv64p_error dummy_open(void *data, unsigned int width, unsigned int height)
{
    // Three bytes per pixel: 640 by 480 gives 921600. Converting width first makes the
    // multiplication run in size_t instead of unsigned int.
    static_cast<dummy_capture *>(data)->size = size_t(width) * height * 3;
    return KV64ERR_SUCCESS;
}

void dummy_close(void *data)
{
    static_cast<dummy_capture *>(data)->size = 0;
}

// The buffer must hold the whole image of the opened size. While closed the size is 0, so nothing
// is written and the answer is still success.
kv64p_error dummy_grab_image(void *data, void *buffer)
{
    std::memset(buffer, 0, static_cast<dummy_capture *>(data)->size);
    return KV64ERR_SUCCESS;
}

const video_capture_backend_interface g_idummy_video_capture_backend = {
    "dummy", dummy_init, dummy_release, dummy_open, dummy_close, dummy_grab_image};

} // namespace

// Ends with null, which stops the search below; the first entry is the default, so order matters.
const video_capture_backend_interface *const g_video_capture_backend_interfaces[] = {
    &g_idummy_video_capture_backend, nullptr};

// A null or empty name picks the default backend. Other names must match exactly, case included,
// and an unknown one gives null instead of the default.
const video_capture_backend_interface *get_video_capture_backend(const char *name)
{
    if (name == nullptr || name[0] == '\0')
    {
        return g_video_capture_backend_interfaces[0];
    }
    for (size_t i = 0; g_video_capture_backend_interfaces[i] != nullptr; ++i)
    {
        if (std::strcmp(g_video_capture_backend_interfaces[i]->name, name) == 0)
        {
            return g_video_capture_backend_interfaces[i];
        }
    }
    return nullptr;
}
