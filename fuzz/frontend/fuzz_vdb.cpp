// The game database reader on arbitrary file contents: open, then every record through a cursor
// and the entry decoder.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "2_catalogues/database/database_info.h"
#include "2_catalogues/database/vdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string path;
    if (path.empty())
    {
        const char *tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_vdb." + std::to_string(getpid()) +
               ".vdb";
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    vdb_t db;
    vdb_cursor_t cursor;
    if (database_cursor_open(&db, &cursor, path.c_str(), nullptr) == 0)
    {
        // Every read consumes at least one byte, so the file's size bounds the walk.
        for (size_t i = 0; i <= size; i++)
        {
            database_info_entry entry;
            std::memset(&entry, 0, sizeof(entry));
            int rc = database_cursor_iterate(&cursor, &entry);
            database_info_entry_free(&entry);
            if (rc < 0)
                break;
        }
        database_cursor_close(&db, &cursor);
    }
    std::remove(path.c_str());
    return 0;
}
