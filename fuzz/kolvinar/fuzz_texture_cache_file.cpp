// A texture cache file (gzip, or plain bytes, which the reader also takes) loaded into the
// memory cache, compressed and not, then every key the input holds looked up.
#include <cstdint>
#include <cstring>

#include "LumenarHQ/TxMemoryCache.h"
#include "LumenarHQ/TxUtil.h"
#include "osal/osal_files.h"
#include "texture_fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool buffers = TxMemBuf::getInstance()->init(256, 256) != 0;
    if (!buffers || !textureFuzzWrite("cache.htc", data, size))
        return 0;
    const std::wstring folder = osal_from_utf8(textureFuzzFolder());
    for (uint32 options : {0u, static_cast<uint32>(COMPRESS_HIRES_CACHE)})
    {
        TxMemoryCache cache(options, 0, nullptr);
        cache.load(folder.c_str(), L"cache.htc", 0, true);
        // Any 8 bytes of the input may be a key that was stored.
        for (size_t off = 4; off + 8 <= size && off < 4096; ++off)
        {
            uint64 key;
            std::memcpy(&key, data + off, 8);
            LHQTexInfo info{};
            if (cache.get(key, &info))
            {
                const int bytes =
                    TxUtil::sizeofTx(info.width, info.height, ColorFormat(info.format));
                volatile uint8 last = info.data[bytes - 1];
                (void)last;
            }
        }
    }
    textureFuzzRemove("cache.htc");
    return 0;
}
