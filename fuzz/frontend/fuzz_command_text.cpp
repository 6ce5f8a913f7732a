// The command interface's text parser on arbitrary datagrams, with a memory map of its own: every
// reply must stay inside the regions the map declares.
#include "5_host/commands/command_interface.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

uint8_t ram[64];
uint8_t rom[16];
vexa_memory_descriptor descs[3];

const vexa_memory_descriptor *map(unsigned *count)
{
    *count = 3;
    return descs;
}

void reply(cmd_iface_t *, const char *data, size_t len)
{
    // A reply is text that ends in a line break or is the bounded WRITE_CORE_MEMORY form.
    if (len == 0 || len > 1 << 16 || std::memchr(data, '\0', len))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready)
    {
        descs[0].ptr = ram;
        descs[0].start = 0x100;
        descs[0].len = sizeof ram;
        descs[1].ptr = rom;
        descs[1].start = 0x8000;
        descs[1].select = 0xFFFF0000;
        descs[1].len = sizeof rom;
        descs[1].flags = VEXA_MEMDESC_CONST;
        descs[2].start = 0x9000;
        descs[2].len = 8;
        cmd_iface_host host{};
        host.memory_map = map;
        cmd_iface_set_host(&host);
        ready = true;
    }
    cmd_iface_t iface;
    std::memset(&iface, 0, sizeof iface);
    iface.reply = reply;
    std::string text(reinterpret_cast<const char *>(data), size);
    cmd_iface_parse_text(&iface, text.c_str());
    return 0;
}
