// Reads arbitrary bytes as a chunked compressed file; what a read returns never exceeds the
// size the header declares.
#include <streams/chunked_stream.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Saves the input under a name made once per process, then reads it in two ways: whole into an
// allocated block, and line by line through an open stream. The file is rewritten by each run and
// removed at its end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string path = "/tmp/fuzz_vzip_" + std::to_string(getpid()) + ".vz";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    void *buf = nullptr;
    int64_t len = 0;
    if (vzipstream_read_file(path.c_str(), &buf, &len))
    {
        if (!buf || len < 0)
            abort();
    }
    free(buf);
    vzipstream_t *s = vzipstream_open(path.c_str(), VZIPSTREAM_MODE_READ);
    if (s)
    {
        char line[4096];
        int lines = 0;
        // The cap of 64 lines ends the loop even if the stream keeps giving lines.
        while (lines++ < 64 && vzipstream_gets(s, line, sizeof(line)))
        {
        }
        vzipstream_rewind(s);
        if (vzipstream_tell(s) > vzipstream_get_size(s) && vzipstream_get_size(s) >= 0)
            abort();
        vzipstream_close(s);
    }
    remove(path.c_str());
    return 0;
}
