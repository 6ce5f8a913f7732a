// Checksums: the table CRC-32 for microcode identification, XXH3 for texture keys.
#pragma once

#include "Types.h"

void CRC_Init();
u32 CRC_Calculate_Strict(u32 crc, const void *buffer, u32 count);
u64 CRC_Calculate(u64 crc, const void *buffer, u32 count);
u64 CRC_CalculatePalette(u64 crc, const void *buffer, u32 count);
