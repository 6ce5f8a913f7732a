// Treats arbitrary bytes as a zip archive: lists it, looks up CRCs and reads every member.
#include <file/archive_file.h>
#include <lists/string_list.h>
#include <streams/file_stream.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Saves the input to a file named after the process, because the archive functions take paths. The
// first listing supplies the member names to read, and a second one runs with an extension filter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string path = "/tmp/fuzz_zip_" + std::to_string(getpid()) + ".zip";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    string_list *list = file_archive_get_file_list(path.c_str(), nullptr);
    // A null list skips the loop, and at most 16 members are read.
    for (size_t i = 0; list && i < list->size && i < 16; i++)
    {
        std::string member = path + "#" + list->elems[i].data;
        void *buf = nullptr;
        int64_t n = file_archive_compressed_read(member.c_str(), &buf, nullptr);
        // An empty member may come without a block; a positive length may not.
        if (n > 0 && !buf)
            abort();
        free(buf);
        file_archive_get_file_crc32(member.c_str());
    }
    string_list_free(list);
    string_list_free(file_archive_get_file_list(path.c_str(), "bin|txt"));
    remove(path.c_str());
    return 0;
}
