/*
 * Matches an instruction word to a table entry that tells how its immediate and its register
 * fields are to be taken out.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "device/r4300/opcodes.h"

enum
{
    IDEC_U53_NONE = 0,
    IDEC_U53_GPR = 1,
    IDEC_U53_CP0 = 2,
    IDEC_U53_BYFMT = 3,
    IDEC_U53_SINGLE = 4,
    IDEC_U53_DOUBLE = 5,
    IDEC_U53_FCR = 6
};

struct r4300_idec
{
    enum r4300_opcode opcode;
    uint32_t i_mask;
    uint16_t i_smask;
    uint8_t i_lshift;
    uint8_t u53[4];
};

struct r4300_escape
{
    uint16_t offset;
    uint8_t shift;
    uint8_t mask;
};

extern const struct r4300_escape r4300_escapes_table[256];
extern const struct r4300_idec r4300_op_table[337];

const struct r4300_idec *r4300_get_idec(uint32_t iw);

/* Offset inside r4300_core of the register a field names (0: none); the field value goes to *field.
 */
size_t idec_u53(uint32_t iw, uint8_t u53, uint8_t *field);

/* The xor and subtraction sign-extend the masked field from the bit in i_smask: with 0xFFFF and
   0x8000, 0xFFFC becomes -4, and i_lshift 2 makes that -16. An i_smask of 0 leaves the field
   unsigned. */
static inline int32_t idec_imm(uint32_t iw, const struct r4300_idec *idec)
{
    return (int32_t)((((iw & idec->i_mask) ^ idec->i_smask) - idec->i_smask) << idec->i_lshift);
}
