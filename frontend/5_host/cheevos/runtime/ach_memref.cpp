/* Error texts, definition storage (sizing and output passes), memory references and operands. */
#include "ach_runtime.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Parses memory operands of achievement definitions into records and reads their values during
// evaluation. A definition is parsed twice with the same code: without a buffer ach_alloc only
// adds up the size, and with one it places the records there, so both passes must request the same
// things in the same order. Scratch memory serves what lives no longer than the parse. A negative
// parse->offset holds the error code and makes later ach_alloc calls fail. Direct references are
// shared through a list and refreshed by ach_update_memref_values, while indirect ones are read by
// ach_operand_value when their address is known.
const char *ach_error_str(int code)
{
    // Indexed by the negated code, so the order of the texts must follow the numbering of the
    // error codes, and a new code also needs the lower bound below changed.
    static const char *const texts[] = {"OK",
                                        "Invalid Lua operand",
                                        "Invalid memory operand",
                                        "Invalid constant operand",
                                        "Invalid floating-point operand",
                                        "Invalid condition type",
                                        "Invalid operator",
                                        "Invalid required hits",
                                        "Duplicated start condition",
                                        "Duplicated cancel condition",
                                        "Duplicated submit condition",
                                        "Duplicated value expression",
                                        "Duplicated progress expression",
                                        "Missing start condition",
                                        "Missing cancel condition",
                                        "Missing submit condition",
                                        "Missing value expression",
                                        "Invalid field in leaderboard",
                                        "Missing display string",
                                        "Out of memory",
                                        "Invalid flag in value expression",
                                        "Missing measured flag in value expression",
                                        "Multiple measured targets",
                                        "Invalid measured target",
                                        "Invalid comparison",
                                        "Invalid state",
                                        "Invalid JSON"};
    if (code > 0 || code < -26)
        return "Unknown error";
    return texts[-code];
}

/* ---- storage ---- */

static const size_t ACH_SCRATCH_USABLE = 496;

// Header of a malloc block whose bytes start at data and run on past the struct for capacity
// bytes. The blocks form a list with the newest first, and only the newest is used for further
// requests.
struct ach_scratch_buffer_t
{
    ach_scratch_buffer_t *next;
    size_t used;
    size_t capacity;
    alignas(16) unsigned char data[1];
};

// One entry in a bucket chain. The node itself is in scratch memory, while its text was allocated
// by ach_alloc and belongs to the definition.
struct ach_interned_t
{
    ach_interned_t *next;
    const char *text;
    size_t length;
};

// Hands out zeroed memory that lives until ach_destroy_parse_state. Blocks never move, so earlier
// pointers stay valid when a new block is added.
static void *ach_scratch_alloc(ach_parse_state_t *parse, size_t size, size_t alignment)
{
    ach_scratch_buffer_t *block = parse->scratch;
    if (block)
    {
        // Rounds up to the alignment, which must be a power of two: with 13 bytes used and
        // alignment 8, the request starts at 16.
        size_t at = (block->used + alignment - 1) & ~(alignment - 1);
        if (at + size <= block->capacity)
        {
            block->used = at + size;
            memset(block->data + at, 0, size);
            return block->data + at;
        }
    }
    // A large request gets a block of its own size. Whatever room was left in the previous block
    // is no longer used.
    size_t capacity = size > ACH_SCRATCH_USABLE ? size : ACH_SCRATCH_USABLE;
    block = (ach_scratch_buffer_t *)malloc(sizeof(ach_scratch_buffer_t) + capacity);
    if (!block)
    {
        parse->offset = ACH_OUT_OF_MEMORY;
        return nullptr;
    }
    block->capacity = capacity;
    block->used = size;
    block->next = parse->scratch;
    parse->scratch = block;
    memset(block->data, 0, size);
    return block->data;
}

// Without a buffer this is the sizing pass. Everything is cleared, so ach_init_parse_state_memrefs
// has to come after this call.
void ach_init_parse_state(ach_parse_state_t *parse, void *buffer, uint32_t capacity)
{
    memset(parse, 0, sizeof(*parse));
    parse->buffer = buffer;
    parse->capacity = buffer ? capacity : 0;
}

// Gives the parse the head of the list in which direct references are shared; without it each
// operand gets a reference of its own.
void ach_init_parse_state_memrefs(ach_parse_state_t *parse, ach_memref_t **memrefs)
{
    parse->first_memref = memrefs;
}

// Frees scratch memory only; the caller's buffer is left alone. The string table lies in scratch
// memory too, so its pointer is cleared as well.
void ach_destroy_parse_state(ach_parse_state_t *parse)
{
    ach_scratch_buffer_t *block = parse->scratch;
    while (block)
    {
        ach_scratch_buffer_t *next = block->next;
        free(block);
        block = next;
    }
    parse->scratch = nullptr;
    parse->strings = nullptr;
}

/* Every record comes from here: in the sizing pass from scratch memory (only the offset counts),
 * in the output pass from the definition's block, never beyond its capacity. */
void *ach_alloc(ach_parse_state_t *parse, size_t size, size_t alignment)
{
    // After a failure nothing more is allocated, so the first error code is kept and callers may
    // check parse->offset once after several steps.
    if (parse->offset < 0)
        return nullptr;
    // Alignment is counted from the start of the block, so the buffer itself must be aligned as
    // strictly as its records need.
    size_t at = ((size_t)parse->offset + alignment - 1) & ~(alignment - 1);
    // The offset is a signed 32-bit number whose negative values mean errors, so the size must
    // stay in the positive range.
    if (at + size > 0x7FFFFFFF)
    {
        parse->offset = ACH_OUT_OF_MEMORY;
        return nullptr;
    }
    void *ptr;
    if (parse->buffer)
    {
        if (at + size > parse->capacity)
        {
            parse->offset = ACH_OUT_OF_MEMORY;
            return nullptr;
        }
        ptr = (unsigned char *)parse->buffer + at;
        memset(ptr, 0, size);
    }
    else
    {
        // The record has to be real memory even while sizing, because the parser writes to it and
        // reads it back. The padding for it does not count towards the offset.
        ptr = ach_scratch_alloc(parse, size, alignment < 8 ? 8 : alignment);
        if (!ptr)
            return nullptr;
    }
    parse->offset = (int32_t)(at + size);
    return ptr;
}

/* The interned strings of a parse, in a hash table of their own in scratch memory (freed with the
 * parse state): a script of tens of thousands of labels finds each one in a few steps. */
struct ach_interned_table_t
{
    // Heads of the chains, null until the first array has been allocated.
    ach_interned_t **buckets;
    size_t bucket_count; /* a power of two */
    size_t count;
};

// Callers keep only the low bits as the bucket number, which is why the bucket count must be a
// power of two.
static size_t ach_string_hash(const char *text, size_t length)
{
    uint64_t h = 1469598103934665603ull; /* FNV-1a */
    for (size_t i = 0; i < length; i++)
        h = (h ^ (unsigned char)text[i]) * 1099511628211ull;
    return (size_t)h;
}

/* The table, grown to keep its chains short (the old bucket array stays in scratch memory). */
static ach_interned_table_t *ach_interned_table(ach_parse_state_t *parse)
{
    ach_interned_table_t *table = (ach_interned_table_t *)parse->strings;
    if (!table)
    {
        table = (ach_interned_table_t *)ach_scratch_alloc(parse, sizeof(*table),
                                                          alignof(ach_interned_table_t));
        if (!table)
            return nullptr;
        parse->strings = table;
    }
    // Grows once there are two strings per bucket on average: 64 buckets serve until 128 strings
    // are held, then 256 buckets take over.
    if (table->buckets && table->count < table->bucket_count * 2)
        return table;
    size_t grown = table->bucket_count ? table->bucket_count * 4 : 64;
    ach_interned_t **buckets = (ach_interned_t **)ach_scratch_alloc(
        parse, grown * sizeof(ach_interned_t *), alignof(ach_interned_t *));
    // The old array still works if the larger one cannot be had, but the failed request has
    // already set the parse to out of memory.
    if (!buckets)
        return table->buckets ? table : nullptr;
    for (size_t b = 0; b < table->bucket_count; b++)
        for (ach_interned_t *s = table->buckets[b], *next; s; s = next)
        {
            next = s->next;
            // The larger mask uses more bits of the hash, so each string must be assigned to a
            // bucket again. The nodes are relinked, not copied.
            ach_interned_t **chain = &buckets[ach_string_hash(s->text, s->length) & (grown - 1)];
            s->next = *chain;
            *chain = s;
        }
    table->buckets = buckets;
    table->bucket_count = grown;
    return table;
}

// Returns a terminated copy of length bytes, or the copy made earlier for the same text. Results
// may be shared and must not be changed. Since both passes share equal strings in the same way,
// their offsets agree.
const char *ach_alloc_str(ach_parse_state_t *parse, const char *text, size_t length)
{
    ach_interned_table_t *table = ach_interned_table(parse);
    if (!table)
    {
        if (parse->offset >= 0)
            parse->offset = ACH_OUT_OF_MEMORY;
        return nullptr;
    }
    ach_interned_t **chain =
        &table->buckets[ach_string_hash(text, length) & (table->bucket_count - 1)];
    for (ach_interned_t *s = *chain; s; s = s->next)
        if (s->length == length && memcmp(s->text, text, length) == 0)
            return s->text;
    // Only the text counts towards the definition; the node that finds it again comes from scratch
    // memory.
    char *copy = (char *)ach_alloc(parse, length + 1, 1);
    if (!copy)
        return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    ach_interned_t *node =
        (ach_interned_t *)ach_scratch_alloc(parse, sizeof(ach_interned_t), alignof(ach_interned_t));
    if (!node)
        return nullptr;
    node->text = copy;
    node->length = length;
    node->next = *chain;
    *chain = node;
    table->count++;
    return copy;
}

/* ---- memory references ---- */

uint32_t ach_extract_by_size(uint32_t value, uint8_t size)
{
    // Takes the part of a byte that an operand asks for; full sizes pass through unchanged. From
    // 0xB5, the low half gives 5, the high half 0xB, bit 1 gives 0 and the bit count gives 5.
    switch (size)
    {
        case ACH_MEMSIZE_LOW:
            return value & 0x0F;
        case ACH_MEMSIZE_HIGH:
            return (value >> 4) & 0x0F;
        case ACH_MEMSIZE_BIT_0:
        case ACH_MEMSIZE_BIT_1:
        case ACH_MEMSIZE_BIT_2:
        case ACH_MEMSIZE_BIT_3:
        case ACH_MEMSIZE_BIT_4:
        case ACH_MEMSIZE_BIT_5:
        case ACH_MEMSIZE_BIT_6:
        case ACH_MEMSIZE_BIT_7:
            // Relies on the eight bit sizes having consecutive values in order.
            return (value >> (size - ACH_MEMSIZE_BIT_0)) & 1;
        case ACH_MEMSIZE_BITCOUNT:
            return (uint32_t)__builtin_popcount(value & 0xFF);
        default:
            return value;
    }
}

// Reads through the host's peek and cuts the result to the size, so extra high bits from the
// callback do no harm. Without a callback, or with a size not listed, the value is 0.
uint32_t ach_read_memory(uint32_t address, uint8_t size, ach_peek_t peek, void *ud)
{
    if (!peek)
        return 0;
    switch (size)
    {
        case ACH_MEMSIZE_8_BITS:
            return peek(address, 1, ud) & 0xFF;
        case ACH_MEMSIZE_16_BITS:
            return peek(address, 2, ud) & 0xFFFF;
        case ACH_MEMSIZE_24_BITS:
            // Asks for four bytes and drops the highest, as peek is only ever called with 1, 2 or
            // 4.
            return peek(address, 4, ud) & 0xFFFFFF;
        case ACH_MEMSIZE_32_BITS:
            return peek(address, 4, ud);
        case ACH_MEMSIZE_LOW:
        case ACH_MEMSIZE_HIGH:
        case ACH_MEMSIZE_BIT_0:
        case ACH_MEMSIZE_BIT_1:
        case ACH_MEMSIZE_BIT_2:
        case ACH_MEMSIZE_BIT_3:
        case ACH_MEMSIZE_BIT_4:
        case ACH_MEMSIZE_BIT_5:
        case ACH_MEMSIZE_BIT_6:
        case ACH_MEMSIZE_BIT_7:
        case ACH_MEMSIZE_BITCOUNT:
            return ach_extract_by_size(peek(address, 1, ud) & 0xFF, size);
        default:
            return 0;
    }
}

// Keeps three things for operands: the current value, whether the last update changed it, and the
// last different value. After 5, 7, 7 the value is 7, changed is 0 and prior is still 5.
void ach_update_memref_value(ach_memref_t *memref, uint32_t value)
{
    if (memref->value == value)
    {
        memref->changed = 0;
    }
    else
    {
        memref->prior = memref->value;
        memref->value = value;
        memref->changed = 1;
    }
}

void ach_update_memref_values(ach_memref_t *memref, ach_peek_t peek, void *ud)
{
    // Indirect references are skipped because their address depends on an offset that is known
    // only during evaluation.
    for (; memref; memref = memref->next)
        if (!memref->is_indirect)
            ach_update_memref_value(memref,
                                    ach_read_memory(memref->address, memref->size, peek, ud));
}

// Finds or creates the record for an address and size. Indirect references are never shared, since
// the same base address can lead to different places.
ach_memref_t *ach_memref_alloc(ach_parse_state_t *parse, uint32_t address, uint8_t size,
                               uint8_t is_indirect)
{
    if (!is_indirect && parse->first_memref)
    {
        ach_memref_t **link = parse->first_memref;
        while (*link)
        {
            ach_memref_t *m = *link;
            // One shared record means one read per update and the same delta and prior history for
            // all conditions that use it.
            if (!m->is_indirect && m->address == address && m->size == size)
                return m;
            link = &m->next;
        }
        // The record comes zeroed, so is_indirect and next need no setting before it is linked at
        // the end of the list.
        ach_memref_t *m = (ach_memref_t *)ach_alloc(parse, sizeof(ach_memref_t), 8);
        if (!m)
            return nullptr;
        m->address = address;
        m->size = size;
        *link = m;
        return m;
    }
    ach_memref_t *m = (ach_memref_t *)ach_alloc(parse, sizeof(ach_memref_t), 8);
    if (!m)
        return nullptr;
    m->address = address;
    m->size = size;
    m->is_indirect = is_indirect;
    return m;
}

static int ach_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads "0x", an optional size letter and hexadecimal digits: "0xhfe20" is the 8-bit value at
// 0xFE20. memaddr and address are written only on success, but size may already be set when an
// error is returned.
int ach_parse_memref(const char **memaddr, uint8_t *size, uint32_t *address)
{
    const char *aux = *memaddr;
    if (aux[0] != '0' || (aux[1] != 'x' && aux[1] != 'X'))
        return ACH_INVALID_MEMORY_OPERAND;
    aux += 2;
    switch (*aux)
    {
        case 'h':
        case 'H':
            *size = ACH_MEMSIZE_8_BITS;
            aux++;
            break;
        case 'w':
        case 'W':
            *size = ACH_MEMSIZE_24_BITS;
            aux++;
            break;
        case 'x':
        case 'X':
            *size = ACH_MEMSIZE_32_BITS;
            aux++;
            break;
        case 'l':
        case 'L':
            *size = ACH_MEMSIZE_LOW;
            aux++;
            break;
        case 'u':
        case 'U':
            *size = ACH_MEMSIZE_HIGH;
            aux++;
            break;
        case 'm':
        case 'M':
            *size = ACH_MEMSIZE_BIT_0;
            aux++;
            break;
        case 'n':
        case 'N':
            *size = ACH_MEMSIZE_BIT_1;
            aux++;
            break;
        case 'o':
        case 'O':
            *size = ACH_MEMSIZE_BIT_2;
            aux++;
            break;
        case 'p':
        case 'P':
            *size = ACH_MEMSIZE_BIT_3;
            aux++;
            break;
        case 'q':
        case 'Q':
            *size = ACH_MEMSIZE_BIT_4;
            aux++;
            break;
        case 'r':
        case 'R':
            *size = ACH_MEMSIZE_BIT_5;
            aux++;
            break;
        case 's':
        case 'S':
            *size = ACH_MEMSIZE_BIT_6;
            aux++;
            break;
        case 't':
        case 'T':
            *size = ACH_MEMSIZE_BIT_7;
            aux++;
            break;
        case 'k':
        case 'K':
            *size = ACH_MEMSIZE_BITCOUNT;
            aux++;
            break;
        case ' ':
            *size = ACH_MEMSIZE_16_BITS;
            aux++;
            break;
        default:
            // No size letter: the digit already belongs to the address, so aux stays where it is
            // and the size is 16 bits.
            if (ach_hex_digit(*aux) < 0)
                return ACH_INVALID_MEMORY_OPERAND;
            *size = ACH_MEMSIZE_16_BITS;
            break;
    }
    // At least one digit must follow the size letter, so "0xh" alone is an error.
    if (ach_hex_digit(*aux) < 0)
        return ACH_INVALID_MEMORY_OPERAND;
    uint32_t value = 0;
    for (int d; (d = ach_hex_digit(*aux)) >= 0; aux++)
        value = (value << 4) | (uint32_t)d;
    *address = value;
    *memaddr = aux;
    return ACH_OK;
}

/* ---- operands ---- */

static int ach_operand_parse_memory(ach_operand_t *self, const char **memaddr, uint8_t is_indirect,
                                    ach_parse_state_t *parse)
{
    const char *aux = *memaddr;
    // The optional prefix decides which value of the reference is used later; it does not affect
    // which reference is shared.
    switch (*aux)
    {
        case 'd':
        case 'D':
            self->type = ACH_OPERAND_DELTA;
            aux++;
            break;
        case 'p':
        case 'P':
            self->type = ACH_OPERAND_PRIOR;
            aux++;
            break;
        case 'b':
        case 'B':
            self->type = ACH_OPERAND_BCD;
            aux++;
            break;
        case '~':
            self->type = ACH_OPERAND_INVERTED;
            aux++;
            break;
        default:
            self->type = ACH_OPERAND_ADDRESS;
            break;
    }
    uint8_t size;
    uint32_t address;
    int ret = ach_parse_memref(&aux, &size, &address);
    if (ret != ACH_OK)
        return ret;
    self->size = size;
    // Halves, bits and bit counts are stored as a whole byte, so "0xL10", "0xM10" and "0xH10"
    // share one reference. self->size keeps the part to take out at evaluation. The test relies on
    // these sizes lying between LOW and BITCOUNT.
    uint8_t ref_size = (size >= ACH_MEMSIZE_LOW && size <= ACH_MEMSIZE_BITCOUNT)
                           ? (uint8_t)ACH_MEMSIZE_8_BITS
                           : size;
    self->value.memref = ach_memref_alloc(parse, address, ref_size, is_indirect);
    // Failure is read from the parse state, which also catches an error from an earlier step.
    if (parse->offset < 0)
        return parse->offset;
    *memaddr = aux;
    return ACH_OK;
}

// Tells whether value.memref is the field in use; for the three types listed it is not and must
// not be followed.
int ach_operand_is_memref(const ach_operand_t *self)
{
    switch (self->type)
    {
        case ACH_OPERAND_CONST:
        case ACH_OPERAND_FP:
        case ACH_OPERAND_LUA:
            return 0;
        default:
            return 1;
    }
}

static int ach_is_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
static int ach_is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The first character chooses the kind of operand. memaddr moves past the operand only on success,
// so a caller still has the start of a rejected one.
int ach_operand_parse(ach_operand_t *self, const char **memaddr, uint8_t is_indirect,
                      ach_parse_state_t *parse)
{
    const char *aux = *memaddr;
    self->size = ACH_MEMSIZE_32_BITS;
    switch (*aux)
    {
        case 'h':
        case 'H':
        {
            // Rejects forms such as "h0x12", which would otherwise be read as the constant 0 with
            // "x12" left over.
            if (aux[1] != '\0' && (aux[2] == 'x' || aux[2] == 'X'))
                return ACH_INVALID_CONST_OPERAND;
            aux++;
            if (ach_hex_digit(*aux) < 0)
                return ACH_INVALID_CONST_OPERAND;
            uint64_t value = 0;
            for (int d; (d = ach_hex_digit(*aux)) >= 0; aux++)
            {
                value = (value << 4) | (uint64_t)d;
                // Too many digits stop at the largest 32-bit value and do not wrap around.
                if (value > 0xFFFFFFFFu)
                    value = 0xFFFFFFFFu;
            }
            self->type = ACH_OPERAND_CONST;
            self->value.num = (uint32_t)value;
            break;
        }
        case 'f':
        case 'F':
        {
            aux++;
            // strtod would also accept leading spaces and words such as "inf", so the first
            // character is checked here.
            if (!ach_is_digit(*aux) && *aux != '-' && *aux != '+' && *aux != '.')
                return ACH_INVALID_FP_OPERAND;
            char *end;
            double d = strtod(aux, &end);
            if (end == aux || !std::isfinite(d))
                return ACH_INVALID_FP_OPERAND;
            aux = end;
            // A whole number becomes an integer constant: "f2.0" gives 2 and "f-1.0" gives
            // 0xFFFFFFFF. The bound keeps the conversion to int64_t within range.
            if (d == std::floor(d) && std::fabs(d) < 9.2e18)
            {
                self->type = ACH_OPERAND_CONST;
                self->value.num = (uint32_t)(uint64_t)(int64_t)d;
            }
            else
            {
                self->type = ACH_OPERAND_FP;
                self->value.dbl = d;
            }
            break;
        }
        case 'v':
        case 'V':
        case '+':
        case '-':
        {
            if (*aux == 'v' || *aux == 'V')
                aux++;
            int negative = 0;
            if (*aux == '+')
                aux++;
            else if (*aux == '-')
            {
                negative = 1;
                aux++;
            }
            if (!ach_is_digit(*aux))
                return ACH_INVALID_CONST_OPERAND;
            uint64_t value = 0;
            for (; ach_is_digit(*aux); aux++)
            {
                value = value * 10 + (uint64_t)(*aux - '0');
                // The magnitude is held to the signed 32-bit maximum before the sign is applied.
                if (value > 0x7FFFFFFF)
                    value = 0x7FFFFFFF;
            }
            self->type = ACH_OPERAND_CONST;
            // Negative numbers are stored in two's complement, so "v-1" becomes 0xFFFFFFFF.
            self->value.num = negative ? (uint32_t)(-(int64_t)value) : (uint32_t)value;
            break;
        }
        case '@':
        {
            aux++;
            if (!ach_is_alpha(*aux))
                return ACH_INVALID_LUA_OPERAND;
            // The function name is only checked and stepped over. Nothing of it is kept, and
            // ach_operand_value gives 0 for this type.
            while (ach_is_alpha(*aux) || ach_is_digit(*aux) || *aux == '_')
                aux++;
            self->type = ACH_OPERAND_LUA;
            self->value.num = 0;
            break;
        }
        case '0':
            // A leading 0 is a memory address only when an x follows; "010" goes on to the decimal
            // case and gives 10.
            if (aux[1] == 'x' || aux[1] == 'X')
            {
                int ret = ach_operand_parse_memory(self, &aux, is_indirect, parse);
                if (ret < 0)
                    return ret;
                break;
            }
            /* fall through */
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
        {
            uint64_t value = 0;
            for (; ach_is_digit(*aux); aux++)
            {
                value = value * 10 + (uint64_t)(*aux - '0');
                if (value > 0xFFFFFFFFu)
                    value = 0xFFFFFFFFu;
            }
            self->type = ACH_OPERAND_CONST;
            self->value.num = (uint32_t)value;
            break;
        }
        // Takes the prefixed memory operands such as "d0xh10"; anything else fails in
        // ach_parse_memref for lack of "0x".
        default:
        {
            int ret = ach_operand_parse_memory(self, &aux, is_indirect, parse);
            if (ret < 0)
                return ret;
            break;
        }
    }
    *memaddr = aux;
    return ACH_OK;
}

// Reads each group of four bits as a decimal digit, lowest first: 0x42 with two digits gives 2 + 4
// * 10 = 42.
static uint32_t ach_bcd_decode(uint32_t value, int digits)
{
    uint32_t result = 0, scale = 1;
    for (int i = 0; i < digits; i++)
    {
        result += (value & 0x0F) * scale;
        value >>= 4;
        scale *= 10;
    }
    return result;
}

// Gives the operand's value as an unsigned 32-bit number. Besides reading, this updates indirect
// references, so evaluating one of those changes its stored history.
uint32_t ach_operand_value(const ach_operand_t *self, ach_eval_state_t *eval)
{
    uint32_t value;
    switch (self->type)
    {
        case ACH_OPERAND_CONST:
            return self->value.num;
        case ACH_OPERAND_FP:
        case ACH_OPERAND_LUA:
            return 0;
        default:
            break;
    }
    ach_memref_t *memref = self->value.memref;
    // The offset comes from the evaluation in progress, so the read happens here. Wrapping in the
    // 32-bit sum is well defined.
    if (memref->is_indirect)
        ach_update_memref_value(memref,
                                ach_read_memory(memref->address + eval->add_address, memref->size,
                                                eval->peek, eval->peek_userdata));
    switch (self->type)
    {
        case ACH_OPERAND_DELTA:
            // The value as of the update before the last one. prior alone would not do, as it
            // still holds an older value when the last update changed nothing.
            value = memref->changed ? memref->prior : memref->value;
            break;
        case ACH_OPERAND_PRIOR:
            value = memref->prior;
            break;
        default:
            value = memref->value;
            break;
    }
    // The part is taken out after choosing between current, delta and prior, because the shared
    // reference holds whole bytes.
    value = ach_extract_by_size(value, self->size);
    if (self->type == ACH_OPERAND_BCD)
    {
        switch (self->size)
        {
            case ACH_MEMSIZE_8_BITS:
                value = ach_bcd_decode(value, 2);
                break;
            case ACH_MEMSIZE_16_BITS:
                value = ach_bcd_decode(value, 4);
                break;
            case ACH_MEMSIZE_24_BITS:
                value = ach_bcd_decode(value, 6);
                break;
            case ACH_MEMSIZE_32_BITS:
            case ACH_MEMSIZE_VARIABLE:
                value = ach_bcd_decode(value, 8);
                break;
            default:
                break;
        }
    }
    else if (self->type == ACH_OPERAND_INVERTED)
    {
        // Inversion stays within the operand's width, so an 8-bit 0x0F becomes 0xF0 and not
        // 0xFFFFFFF0.
        switch (self->size)
        {
            case ACH_MEMSIZE_8_BITS:
                value ^= 0xFF;
                break;
            case ACH_MEMSIZE_16_BITS:
                value ^= 0xFFFF;
                break;
            case ACH_MEMSIZE_24_BITS:
                value ^= 0xFFFFFF;
                break;
            case ACH_MEMSIZE_32_BITS:
            case ACH_MEMSIZE_VARIABLE:
                value = ~value;
                break;
            case ACH_MEMSIZE_LOW:
            case ACH_MEMSIZE_HIGH:
                value ^= 0x0F;
                break;
            default:
                value ^= 1;
                break;
        }
    }
    return value;
}
