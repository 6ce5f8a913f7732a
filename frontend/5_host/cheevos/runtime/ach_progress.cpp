/* The progress block: magic, an "MREF" chunk, one "ACHV" chunk per achievement in progress and
 * a "DONE" chunk holding the MD5 of everything before it. Read back with every length checked. */
#include "ach_runtime.h"

#include <cstring>

// Saves the state of unfinished achievements to a byte block and loads it back over the same
// definitions. One writer serves two passes: without a buffer it only counts, with one it fills,
// so size and content come from the same code. Condition sets carry no lengths of their own, so
// reader and writer must walk the conditions in the same order and agree on the flag bits. Loading
// marks the candidates as awaiting, lets matching chunks replace the mark, and resets whatever is
// still marked once the digest fits. A failed load resets the whole runtime.
static const uint8_t ach_progress_magic[4] = {'Q', 'V', 'P', 0x0A};
enum
{
    // Held in a trigger's state while a block is read, until usable data for it turns up. It must
    // stay different from the real trigger states.
    ACH_AWAITING_STATE = 127
};

struct ach_writer_t
{
    uint8_t *out; /* null when only sizing */
    size_t at;
};

// Puts the low byte first whatever the host's byte order, to match ach_get32. The position moves
// on without a buffer too, which is how the sizing pass counts.
static void ach_put32(ach_writer_t *w, uint32_t v)
{
    if (w->out)
        for (int i = 0; i < 4; i++)
            w->out[w->at + i] = (uint8_t)(v >> (8 * i));
    w->at += 4;
}

static void ach_put_bytes(ach_writer_t *w, const void *data, size_t n)
{
    if (w->out)
        memcpy(w->out + w->at, data, n);
    w->at += n;
}

static void ach_put_tag(ach_writer_t *w, const char *tag)
{
    ach_put_bytes(w, tag, 4);
}

// Decides what a block covers in both directions: these entries are written, and a load marks just
// these as awaiting. An inactive, triggered or disabled entry is therefore passed over when its
// chunk is read.
static int ach_trigger_saved(const ach_runtime_trigger_t *e)
{
    if (!e->trigger)
        return 0;
    uint8_t s = e->trigger->state;
    return s != ACH_TRIGGER_STATE_INACTIVE && s != ACH_TRIGGER_STATE_TRIGGERED &&
           s != ACH_TRIGGER_STATE_DISABLED;
}

static int ach_indirect(const ach_operand_t *op)
{
    // The kind is tested first because value.memref is meaningful only when the operand holds a
    // memref.
    return ach_operand_is_memref(op) && op->value.memref->is_indirect;
}

// Takes 4 bytes for the pause flag, 8 per condition and 8 more per indirect operand: two
// conditions with one indirect operand between them take 4 + 16 + 8 = 28. The definition alone
// sets this length, not the hits or values.
static void ach_write_condset(ach_writer_t *w, const ach_condset_t *set)
{
    ach_put32(w, set->is_paused ? 1 : 0);
    for (const ach_condition_t *c = set->conditions; c; c = c->next)
    {
        ach_put32(w, c->current_hits);
        // Bit 0 is the condition's truth. Bits 16 and 20 announce two extra words for operand 1
        // and operand 2, and bits 17 and 21 carry the changed flag of that memref.
        uint32_t flags = c->is_true ? 1 : 0;
        if (ach_indirect(&c->operand1))
            flags |= (1u << 16) | (c->operand1.value.memref->changed ? 1u << 17 : 0);
        if (ach_indirect(&c->operand2))
            flags |= (1u << 20) | (c->operand2.value.memref->changed ? 1u << 21 : 0);
        ach_put32(w, flags);
        if (flags & (1u << 16))
        {
            ach_put32(w, c->operand1.value.memref->value);
            ach_put32(w, c->operand1.value.memref->prior);
        }
        if (flags & (1u << 20))
        {
            ach_put32(w, c->operand2.value.memref->value);
            ach_put32(w, c->operand2.value.memref->prior);
        }
    }
}

static void ach_write_achievement(ach_writer_t *w, const ach_runtime_trigger_t *e)
{
    size_t start = w->at;
    ach_put_tag(w, "ACHV");
    ach_put32(w, 0); /* size, patched below */
    ach_put32(w, e->id);
    ach_put_bytes(w, e->md5, 16);
    ach_put32(w, e->trigger->state);
    ach_put32(w, e->trigger->measured_value);
    if (e->trigger->requirement)
        ach_write_condset(w, e->trigger->requirement);
    for (const ach_condset_t *s = e->trigger->alternative; s; s = s->next)
        ach_write_condset(w, s);
    if (w->out)
    {
        // The length is known only now, so it goes back into the slot after the tag. It leaves out
        // the 8 bytes of tag and size: a 48-byte chunk stores 40.
        uint32_t payload = (uint32_t)(w->at - start - 8);
        for (int i = 0; i < 4; i++)
            w->out[start + 4 + i] = (uint8_t)(payload >> (8 * i));
    }
}

static size_t ach_write_block(ach_runtime_t *self, uint8_t *out)
{
    ach_writer_t w{out, 0};
    ach_put_bytes(&w, ach_progress_magic, 4);
    uint32_t refs = 0;
    for (ach_memref_t *m = self->memrefs; m; m = m->next)
        refs++;
    ach_put_tag(&w, "MREF");
    ach_put32(&w, refs * 16);
    for (ach_memref_t *m = self->memrefs; m; m = m->next)
    {
        ach_put32(&w, m->address);
        ach_put32(&w, (uint32_t)m->size | (m->changed ? 1u << 16 : 0));
        ach_put32(&w, m->value);
        ach_put32(&w, m->prior);
    }
    for (uint32_t i = 0; i < self->trigger_count; i++)
    {
        ach_runtime_trigger_t *e = &self->triggers[i];
        if (!ach_trigger_saved(e))
            continue;
        // A cached length stays right as progress changes, because it depends on the definition
        // alone; it must be 0 again if the entry gets another trigger. The writing pass cannot
        // take this shortcut, as it has to produce the bytes.
        if (!out && e->serialized_size)
        {
            w.at += e->serialized_size;
            continue;
        }
        size_t before = w.at;
        ach_write_achievement(&w, e);
        e->serialized_size = (uint32_t)(w.at - before);
    }
    ach_put_tag(&w, "DONE");
    ach_put32(&w, 16);
    if (out)
    {
        uint8_t digest[16];
        // Taken after the DONE tag and size are written, so both are part of the hashed data; the
        // reader hashes the same span.
        ach_md5(out, w.at, digest);
        ach_put_bytes(&w, digest, 16);
    }
    else
    {
        w.at += 16;
    }
    return w.at;
}

int ach_runtime_progress_size(ach_runtime_t *self)
{
    return (int)ach_write_block(self, nullptr);
}

// The buffer needs at least the bytes ach_runtime_progress_size reports, with no memref added and
// no trigger changing state in between, since either can alter the length.
int ach_runtime_progress_serialize(ach_runtime_t *self, uint8_t *buffer)
{
    ach_write_block(self, buffer);
    return ACH_OK;
}

/* ---- reading ---- */

struct ach_reader_t
{
    const uint8_t *data;
    size_t at, end;
    int ok;
};

// Failure sticks: once ok is 0, each further read gives 0 and moves nothing, so a caller can read
// a run of words and test ok once at the end.
static uint32_t ach_get32(ach_reader_t *r)
{
    if (!r->ok || r->end - r->at < 4)
    {
        r->ok = 0;
        return 0;
    }
    const uint8_t *p = r->data + r->at;
    r->at += 4;
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static void ach_read_condset(ach_reader_t *r, ach_condset_t *set)
{
    set->is_paused = ach_get32(r) ? 1 : 0;
    for (ach_condition_t *c = set->conditions; c && r->ok; c = c->next)
    {
        c->current_hits = ach_get32(r);
        uint32_t flags = ach_get32(r);
        c->is_true = flags & 1;
        // The two words are read whenever the flag is set, even if this operand is not indirect,
        // so the next condition still starts at the right place.
        if (flags & (1u << 16))
        {
            uint32_t value = ach_get32(r), prior = ach_get32(r);
            if (ach_indirect(&c->operand1))
            {
                c->operand1.value.memref->value = value;
                c->operand1.value.memref->prior = prior;
                c->operand1.value.memref->changed = (flags >> 17) & 1;
            }
        }
        if (flags & (1u << 20))
        {
            uint32_t value = ach_get32(r), prior = ach_get32(r);
            if (ach_indirect(&c->operand2))
            {
                c->operand2.value.memref->value = value;
                c->operand2.value.memref->prior = prior;
                c->operand2.value.memref->changed = (flags >> 21) & 1;
            }
        }
    }
}

// A load can fail after memrefs and conditions have already taken values from the block, so
// returning the error alone would leave a mix of old and new state.
static int ach_progress_fail(ach_runtime_t *self)
{
    ach_runtime_reset(self);
    return ACH_INVALID_STATE;
}

int ach_runtime_progress_deserialize(ach_runtime_t *self, const uint8_t *block, size_t length)
{
    if (!block || length < 4 || memcmp(block, ach_progress_magic, 4) != 0)
        return ach_progress_fail(self);
    for (uint32_t i = 0; i < self->trigger_count; i++)
        if (ach_trigger_saved(&self->triggers[i]))
            self->triggers[i].trigger->state = ACH_AWAITING_STATE;

    size_t at = 4;
    for (;;)
    {
        // at never exceeds length here, so the subtraction cannot wrap. Running out of data before
        // a DONE chunk is a failure.
        if (length - at < 8)
            return ach_progress_fail(self);
        const uint8_t *tag = block + at;
        ach_reader_t hdr{block, at + 4, length, 1};
        uint32_t size = ach_get32(&hdr);
        size_t payload = at + 8;
        if (length - payload < size)
            return ach_progress_fail(self);
        ach_reader_t r{block, payload, payload + size, 1};
        if (memcmp(tag, "MREF", 4) == 0)
        {
            // Bytes short of a full 16-byte record are ignored, and a record whose address and
            // size match no memref is dropped.
            for (uint32_t n = size / 16; n > 0; n--)
            {
                uint32_t address = ach_get32(&r), flags = ach_get32(&r);
                uint32_t value = ach_get32(&r), prior = ach_get32(&r);
                for (ach_memref_t *m = self->memrefs; m; m = m->next)
                    if (m->address == address && m->size == (flags & 0xFF))
                    {
                        m->value = value;
                        m->prior = prior;
                        m->changed = (flags >> 16) & 1;
                        break;
                    }
            }
        }
        else if (memcmp(tag, "ACHV", 4) == 0)
        {
            uint32_t id = ach_get32(&r);
            uint8_t md5[16] = {0};
            if (r.end - r.at >= 16)
            {
                memcpy(md5, block + r.at, 16);
                r.at += 16;
            }
            else
                r.ok = 0;
            for (uint32_t i = 0; r.ok && i < self->trigger_count; i++)
            {
                ach_runtime_trigger_t *e = &self->triggers[i];
                // An entry that has been filled no longer waits, so a second chunk with the same
                // id goes to the next entry with that id.
                if (e->id != id || !e->trigger || e->trigger->state != ACH_AWAITING_STATE)
                    continue;
                // A different hash means a different definition, whose conditions would not line
                // up. The entry keeps its mark and is reset at DONE.
                if (memcmp(e->md5, md5, 16) != 0)
                    break;
                ach_trigger_t *t = e->trigger;
                uint32_t state = ach_get32(&r);
                uint32_t measured = ach_get32(&r);
                if (t->requirement)
                    ach_read_condset(&r, t->requirement);
                for (ach_condset_t *s = t->alternative; s; s = s->next)
                    ach_read_condset(&r, s);
                if (!r.ok || state == ACH_AWAITING_STATE || state > ACH_TRIGGER_STATE_DISABLED ||
                    state == ACH_TRIGGER_STATE_RESET)
                {
                    /* a chunk that does not fit its definition: the achievement starts over */
                    ach_trigger_reset(t);
                    // The mark returns after the reset, so a later chunk may still fill the entry
                    // and DONE otherwise resets it.
                    t->state = ACH_AWAITING_STATE;
                }
                else
                {
                    t->state = (uint8_t)state;
                    t->measured_value = measured;
                }
                break;
            }
        }
        else if (memcmp(tag, "DONE", 4) == 0)
        {
            uint8_t digest[16];
            ach_md5(block, at + 8, digest);
            // The size test comes first so that the comparison stays inside the chunk.
            if (size < 16 || memcmp(digest, block + payload, 16) != 0)
                return ach_progress_fail(self);
            for (uint32_t i = 0; i < self->trigger_count; i++)
            {
                ach_trigger_t *t = self->triggers[i].trigger;
                if (t && t->state == ACH_AWAITING_STATE)
                    ach_trigger_reset(t);
            }
            return ACH_OK;
        }
        else if (size >= 65536)
        {
            // Chunks with an unknown tag are skipped by their length while that is below 65536; a
            // longer one fails the load.
            return ach_progress_fail(self);
        }
        at = payload + size;
    }
}
