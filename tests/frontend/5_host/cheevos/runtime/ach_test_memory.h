// Scripted game memory for the runtime tests: a small byte array read little-endian, with
// reads past its end answering 0 as the integration's memory-read function does.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ach_runtime.h"

struct AchMemory
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(256, 0);

    static uint32_t peek(uint32_t address, uint32_t num_bytes, void *ud)
    {
        auto *self = static_cast<AchMemory *>(ud);
        uint32_t value = 0;
        for (uint32_t i = 0; i < num_bytes; i++)
        {
            uint64_t at = (uint64_t)address + i;
            if (at < self->bytes.size())
                value |= (uint32_t)self->bytes[at] << (8 * i);
        }
        return value;
    }
    uint8_t &operator[](size_t i)
    {
        return bytes.at(i);
    }
    void put32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            bytes.at(at + i) = (uint8_t)(v >> (8 * i));
    }
};

// A definition parsed by the two passes into a block of its own.
template <typename T>
struct AchParsed
{
    std::vector<uint64_t> block;
    T *def = nullptr;
    int size = 0;
};

inline AchParsed<ach_trigger_t> ach_make_trigger(const char *text)
{
    AchParsed<ach_trigger_t> p;
    p.size = ach_trigger_size(text);
    if (p.size < 0)
        return p;
    p.block.resize((size_t)p.size / 8 + 1);
    p.def = ach_parse_trigger(p.block.data(), (uint32_t)p.size, text);
    return p;
}

inline AchParsed<ach_value_t> ach_make_value(const char *text)
{
    AchParsed<ach_value_t> p;
    p.size = ach_value_size(text);
    if (p.size < 0)
        return p;
    p.block.resize((size_t)p.size / 8 + 1);
    p.def = ach_parse_value(p.block.data(), (uint32_t)p.size, text);
    return p;
}

inline AchParsed<ach_lboard_t> ach_make_lboard(const char *text)
{
    AchParsed<ach_lboard_t> p;
    p.size = ach_lboard_size(text);
    if (p.size < 0)
        return p;
    p.block.resize((size_t)p.size / 8 + 1);
    p.def = ach_parse_lboard(p.block.data(), (uint32_t)p.size, text);
    return p;
}
