// A texture storage file loaded, then every key of its index looked up.
#include <cstdint>
#include <cstring>

#include "LumenarHQ/TxFileStorage.h"
#include "LumenarHQ/TxUtil.h"
#include "osal/osal_files.h"
#include "texture_fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The shared filter buffers are set up on the first input alone and kept for the whole
    // process; if that fails, each input returns early.
    static const bool buffers = TxMemBuf::getInstance()->init(256, 256) != 0;
    if (!buffers || !textureFuzzWrite("cache.hts", data, size))
        return 0;
    const std::wstring folder = osal_from_utf8(textureFuzzFolder());
    {
        TxFileStorage storage(COMPRESS_HIRES_CACHE, folder.c_str(), nullptr);
        if (storage.load(folder.c_str(), L"cache.hts", 0, true) && size >= 12)
        {
            // The size test above covers this read of bytes 4 to 11. An index offset of 100 starts
            // the lookups at 104, in steps of 16 bytes.
            int64_t index;
            std::memcpy(&index, data + 4, 8);
            for (size_t off = static_cast<size_t>(index) + 4; off + 16 <= size; off += 16)
            {
                uint64 key;
                std::memcpy(&key, data + off, 8);
                LHQTexInfo info{};
                if (storage.get(key, &info))
                {
                    const int bytes =
                        TxUtil::sizeofTx(info.width, info.height, ColorFormat(info.format));
                    // The volatile read cannot be optimised away, so a block shorter than its
                    // format claims is touched at its end.
                    volatile uint8 last = info.data[bytes - 1];
                    (void)last;
                }
            }
        }
    }
    textureFuzzRemove("cache.hts");
    return 0;
}
