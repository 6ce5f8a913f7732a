// PIF RAM command blocks: parsing into channels and running them on the controllers and the
// cartridge must stay inside PIF RAM, the paks and the save memories.
#include <cstdint>
#include <cstring>

#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    device *dev = fuzz_machine();
    std::memset(dev->pif.ram, 0, PIF_RAM_SIZE);
    if (size != 0)
    {
        std::memcpy(dev->pif.ram, data, size < PIF_RAM_SIZE ? size : PIF_RAM_SIZE);
    }
    dev->pif.ram[63] |= 0x01;
    process_pif_ram(&dev->pif);
    update_pif_ram(&dev->pif);
    // A second block after the first, as a game sends them frame after frame.
    if (size > PIF_RAM_SIZE)
    {
        size_t rest = size - PIF_RAM_SIZE;
        std::memcpy(dev->pif.ram, data + PIF_RAM_SIZE, rest < PIF_RAM_SIZE ? rest : PIF_RAM_SIZE);
        process_pif_ram(&dev->pif);
        update_pif_ram(&dev->pif);
    }
    return 0;
}
