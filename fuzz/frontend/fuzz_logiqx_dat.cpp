// The Logiqx DAT reader on arbitrary file contents: open, then search and read every entry.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "2_catalogues/database/logiqx_dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string path;
    if (path.empty())
    {
        const char *tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_dat." + std::to_string(getpid()) +
               ".dat";
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    logiqx_dat *dat = logiqx_dat_open(path.c_str());
    if (dat)
    {
        logiqx_dat_entry *entry = (logiqx_dat_entry *)std::calloc(1, sizeof(*entry));
        if (entry)
        {
            for (const char *name : {"sf2", "neogeo", "game", ""})
                logiqx_dat_search(dat, name, entry);
            std::free(entry);
        }
        logiqx_dat_close(dat);
    }
    char out[64];
    std::string text((const char *)data, size);
    logiqx_dat_clean_text(text.c_str(), out, sizeof(out));
    std::remove(path.c_str());
    return 0;
}
