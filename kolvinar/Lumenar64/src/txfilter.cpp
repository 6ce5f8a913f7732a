// The texture enhancer's entry points without an enhancer: nothing is filtered, replaced or
// dumped, and creating one fails.
#include "txfilter.h"

bool osal_is_absolute_path(const wchar_t* path)
{
    return path != nullptr && path[0] == L'/';
}

uint64_t txfilter_checksum(const uint8_t*, int, int, int, int, const uint8_t*)
{
    return 0;
}

bool txfilter_dmptx(uint8_t*, int, int, int, uint16_t, uint16_t, uint64_t)
{
    return false;
}

bool txfilter_dumpcache()
{
    return false;
}

bool txfilter_filter(uint8_t*, int, int, uint16_t, uint64_t, VAZTexInfo*)
{
    return false;
}

bool txfilter_hirestex(uint64_t, uint64_t, uint16_t*, VAZTexInfo*)
{
    return false;
}

int txfilter_init(int, int, int, int, int, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                  dispInfoFuncExt)
{
    return 0;
}

bool txfilter_reloadhirestex()
{
    return false;
}

void txfilter_shutdown()
{
}
