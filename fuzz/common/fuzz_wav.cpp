// Parses arbitrary bytes as a WAV file; an accepted file never claims more data than it has.
#include <formats/vwav.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wav_data out = {};
    wav_parser p = {&out, data, size, 0, 0, 0};
    int r;
    int steps = 0;
    while ((r = wav_parse_iterate(&p)) == 0)
        if (++steps > (1 << 20))
            abort();
    if (r == 1 && (out.data_size + 44 > size || !out.sample_data))
        abort();
    free(out.sample_data);
    return 0;
}
