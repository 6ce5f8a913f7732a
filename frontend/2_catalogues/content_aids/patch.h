// Soft patching: IPS, BPS and UPS patches next to the content, applied in memory.
#pragma once

#include <cstddef>
#include <cstdint>

enum patch_error
{
    PATCH_SUCCESS = 1,
    PATCH_PATCH_TOO_SMALL = 2,
    PATCH_PATCH_INVALID_HEADER = 3,
    PATCH_PATCH_INVALID = 4,
    PATCH_SOURCE_TOO_SMALL = 5,
    PATCH_TARGET_ALLOC_FAILED = 6,
    PATCH_SOURCE_INVALID = 7,
    PATCH_TARGET_INVALID = 8,
    PATCH_SOURCE_CHECKSUM_INVALID = 9,
    PATCH_TARGET_CHECKSUM_INVALID = 10,
    PATCH_PATCH_CHECKSUM_INVALID = 11,
    PATCH_TARGET_TOO_LARGE = 12
};

// What went wrong, in words ("the patched content would be larger than ...").
const char *patch_error_text(patch_error err);

// One patch routine. *target / *target_size give an existing buffer and its capacity (may be
// null / 0); a larger target is allocated with malloc (the old one freed) when needed. On
// success *target_size is the patched size.
typedef patch_error (*patch_func_t)(const uint8_t *patch, uint64_t patch_size,
                                    const uint8_t *source, uint64_t source_size, uint8_t **target,
                                    uint64_t *target_size);

patch_error patch_apply_ips(const uint8_t *patch, uint64_t patch_size, const uint8_t *source,
                            uint64_t source_size, uint8_t **target, uint64_t *target_size);
patch_error patch_apply_bps(const uint8_t *patch, uint64_t patch_size, const uint8_t *source,
                            uint64_t source_size, uint8_t **target, uint64_t *target_size);
patch_error patch_apply_ups(const uint8_t *patch, uint64_t patch_size, const uint8_t *source,
                            uint64_t source_size, uint8_t **target, uint64_t *target_size);

// Runs one patch on the content (a malloc'ed buffer, replaced on success). True only when the
// patch was applied; a failure is logged and leaves the content as it was.
bool patch_apply_file(uint8_t **buf, int64_t *size, const char *kind, const char *patch_path,
                      patch_func_t func, const uint8_t *patch_data, int64_t patch_size);

// Looks for the base patch (IPS, then BPS, then UPS) and the numbered ones ("1" to "9"
// appended to the paths) and applies them in order. A patch that fails does not keep the next
// kind from being tried. True when at least one patch was applied.
bool patch_content_apply(bool ips_pref, bool bps_pref, bool ups_pref, const char *ips_path,
                         const char *bps_path, const char *ups_path, uint8_t **buf, int64_t *size);
