#include "backends/backends.h"

#include <cstdlib>
#include <cstring>

#include "main/util.h"

uint8_t* file_storage_data(const void* storage)
{
    return static_cast<const file_storage*>(storage)->data;
}

size_t file_storage_size(const void* storage)
{
    return static_cast<const file_storage*>(storage)->size;
}

// The save memories live in the frontend's save-RAM block; nothing is written here.
static void file_storage_save(void*)
{
}

const storage_backend_interface g_ifile_storage = {file_storage_data, file_storage_size, file_storage_save};
const storage_backend_interface g_ifile_storage_ro = {file_storage_data, file_storage_size, nullptr};
const storage_backend_interface g_isubfile_storage = {file_storage_data, file_storage_size, file_storage_save};

int open_rom_file_storage(file_storage* fstorage, const char* filename)
{
    std::memset(fstorage, 0, sizeof(*fstorage));
    uint8_t* data = nullptr;
    size_t size = 0;
    if (load_file(filename, reinterpret_cast<void**>(&data), &size) != file_ok)
    {
        return -1;
    }
    fstorage->data = data;
    fstorage->size = size;
    fstorage->filename = strdup(filename);
    return 0;
}

void close_file_storage(file_storage* fstorage)
{
    std::free(fstorage->data);
    std::free(fstorage->filename);
    fstorage->data = nullptr;
    fstorage->filename = nullptr;
    fstorage->size = 0;
}

time_t ctime_plus_delta_get_time(void* delta)
{
    time_t now = std::time(nullptr);
    return delta != nullptr ? now + *static_cast<const int64_t*>(delta) : now;
}

const clock_backend_interface g_iclock_ctime_plus_delta = {ctime_plus_delta_get_time};
