// IPS, BPS and UPS decoders on arbitrary patch and source bytes. The first input byte picks
// the format and where the patch ends and the source begins.
#include "2_catalogues/content_aids/patch.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    static const patch_func_t funcs[3] = {patch_apply_ips, patch_apply_bps, patch_apply_ups};
    patch_func_t f = funcs[data[0] % 3];
    size_t split = (static_cast<size_t>(data[1]) << 4) % (size - 2);
    const uint8_t *rest = data + 2;
    size_t rest_size = size - 2;
    uint8_t *target = nullptr;
    uint64_t target_size = 0;
    // The patch is the tail so that formats with footers see them at the end of the input.
    f(rest + split, rest_size - split, rest, split, &target, &target_size);
    std::free(target);
    return 0;
}
