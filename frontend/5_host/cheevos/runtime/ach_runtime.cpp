/* The runtime: active achievements, leaderboards and rich presence keyed by the service's ids,
 * sharing one list of memory references, evaluated once per frame with events. */
#include "ach_runtime.h"

#include <cstdlib>
#include <cstring>

// The tails start out holding addresses of fields inside the runtime itself, so an initialised
// runtime must stay where it is in memory. Activation reads and writes through both tails, so this
// has to run first, and again after a destroy.
void ach_runtime_init(ach_runtime_t *self)
{
    memset(self, 0, sizeof(*self));
    self->next_memref = &self->memrefs;
    self->next_variable = &self->variables;
}

/* Drops what a failed parse appended to the shared lists. */
static void ach_runtime_cut_lists(ach_runtime_t *self)
{
    *self->next_memref = nullptr;
    *self->next_variable = nullptr;
}

/* Moves both tails to the ends of their lists; true when either moved. */
static int ach_runtime_advance_tails(ach_runtime_t *self)
{
    int moved = 0;
    // Each tail is the address of the link where the next node goes, so a non-null link behind it
    // means a parse has appended something since the last call.
    while (*self->next_memref)
    {
        self->next_memref = &(*self->next_memref)->next;
        moved = 1;
    }
    while (*self->next_variable)
    {
        self->next_variable = &(*self->next_variable)->next;
        moved = 1;
    }
    return moved;
}

/* Achievements and leaderboards are kept alike: entries by id with the MD5 of their text, a block
 * per definition, and blocks that own shared references kept until destroy. */
template <typename Entry, typename Def>
struct ach_kind_t
{
    // The first three members are references to the runtime's own fields, so a reallocation or a
    // count change made through this table lands in the runtime directly.
    Entry *&entries;
    uint32_t &count;
    uint32_t &capacity;
    uint32_t grow;
    // Pointer to member that selects the entry's definition field, which lets the same code work
    // on `trigger` and `lboard`. A null definition marks an entry that is kept but inactive.
    Def *Entry::*def;
    void (*reset)(Def *);
    int (*size)(const char *);
    void (*parse)(Def *, const char *, ach_parse_state_t *);
};

// An entry that owns shared references stays in the array with a null definition, since freeing
// its block would leave dangling nodes in the shared lists. Other entries are freed and the last
// entry takes their slot, so order is not kept and an index held by a caller may then name another
// entry.
template <typename Entry, typename Def>
static void ach_kind_deactivate(const ach_kind_t<Entry, Def> &kind, uint32_t index)
{
    if (index >= kind.count)
        return;
    Entry *entry = &kind.entries[index];
    if (entry->owns_memrefs)
    {
        // The definition is already null when a kept entry is deactivated a second time.
        if (entry->*kind.def)
            kind.reset(entry->*kind.def);
        entry->*kind.def = nullptr;
        return;
    }
    free(entry->buffer);
    *entry = kind.entries[--kind.count];
}

// Tries the cheapest route first: an active entry with the same text is just reset, a kept
// inactive block with the same text is revived, and otherwise the text is parsed into a new block.
// One id can have several entries, for example an inactive one for an older text beside the active
// one.
template <typename Entry, typename Def>
static int ach_kind_activate(ach_runtime_t *self, const ach_kind_t<Entry, Def> &kind, uint32_t id,
                             const char *memaddr)
{
    if (!memaddr)
        return ACH_INVALID_MEMORY_OPERAND;
    uint8_t md5[16];
    ach_md5(memaddr, strlen(memaddr), md5);
    for (uint32_t i = 0; i < kind.count; i++)
    {
        Entry *e = &kind.entries[i];
        if (e->id == id && e->*kind.def)
        {
            if (memcmp(e->md5, md5, 16) == 0)
            {
                kind.reset(e->*kind.def);
                return ACH_OK;
            }
            // Same id but different text: the old definition is retired before the new one is
            // looked up. The loop must stop here because the removal may have moved another entry
            // into slot i.
            ach_kind_deactivate(kind, i);
            break;
        }
    }
    for (uint32_t i = 0; i < kind.count; i++)
    {
        Entry *e = &kind.entries[i];
        if (e->id == id && memcmp(e->md5, md5, 16) == 0)
        {
            e->*kind.def = (Def *)e->buffer; /* the definition is the first record of its block */
            kind.reset(e->*kind.def);
            return ACH_OK;
        }
    }
    int size = kind.size(memaddr);
    // Negative sizes are error codes and go to the caller unchanged; nothing has been allocated
    // yet.
    if (size < 0)
        return size;
    void *block = malloc((size_t)size);
    if (!block)
        return ACH_OUT_OF_MEMORY;
    ach_parse_state_t parse;
    ach_init_parse_state(&parse, block, (uint32_t)size);
    ach_init_parse_state_memrefs(&parse, &self->memrefs);
    // Allocating the definition before anything else puts it at the start of the block, which the
    // revival path above relies on when it casts the buffer back.
    Def *def = (Def *)ach_alloc(&parse, sizeof(Def), 8);
    if (def)
        kind.parse(def, memaddr, &parse);
    ach_destroy_parse_state(&parse);
    // The only failure check after parsing: the code below uses the definition without a null
    // test, so a failed allocation must also show up as a negative offset.
    if (parse.offset < 0)
    {
        free(block);
        // Nodes appended by the failed parse lie in the block just freed, so the lists must be cut
        // before anyone walks them. This works because the tails have not moved yet and still
        // point at links outside that block.
        ach_runtime_cut_lists(self);
        return parse.offset;
    }
    // Grows by a fixed step: with 32 achievements held, the 33rd raises the capacity to 64. The
    // first call has a null array, for which realloc acts like malloc.
    if (kind.count == kind.capacity)
    {
        uint32_t capacity = kind.capacity + kind.grow;
        void *grown = realloc(kind.entries, capacity * sizeof(Entry));
        if (!grown)
        {
            free(block);
            // The parse itself succeeded here, but its block is gone, so its additions to the
            // lists have to be undone as well.
            ach_runtime_cut_lists(self);
            return ACH_OUT_OF_MEMORY;
        }
        kind.entries = (Entry *)grown;
        kind.capacity = capacity;
    }
    Entry *e = &kind.entries[kind.count++];
    memset(e, 0, sizeof(*e));
    e->id = id;
    e->*kind.def = def;
    e->buffer = block;
    memcpy(e->md5, md5, 16);
    // Tails move only once nothing can fail any more. If either moved, this block holds nodes of
    // the shared lists and is marked to outlive deactivation.
    e->owns_memrefs = (uint8_t)ach_runtime_advance_tails(self);
    def->memrefs = nullptr; /* its references are the runtime's */
    kind.reset(def);
    return ACH_OK;
}

// Adapts the trigger parser, which takes the address of a text pointer, to the signature the table
// expects. Only the local copy of the pointer can be advanced.
static void ach_parse_trigger_text(ach_trigger_t *t, const char *text, ach_parse_state_t *parse)
{
    ach_trigger_parse(t, &text, parse);
}

static ach_kind_t<ach_runtime_trigger_t, ach_trigger_t> ach_triggers(ach_runtime_t *self)
{
    return {self->triggers,
            self->trigger_count,
            self->trigger_capacity,
            32,
            &ach_runtime_trigger_t::trigger,
            ach_trigger_reset,
            ach_trigger_size,
            ach_parse_trigger_text};
}

static ach_kind_t<ach_runtime_lboard_t, ach_lboard_t> ach_lboards(ach_runtime_t *self)
{
    return {self->lboards,
            self->lboard_count,
            self->lboard_capacity,
            16,
            &ach_runtime_lboard_t::lboard,
            ach_lboard_reset,
            ach_lboard_size,
            ach_lboard_parse};
}

void ach_runtime_deactivate_achievement(ach_runtime_t *self, uint32_t index)
{
    ach_kind_deactivate(ach_triggers(self), index);
}

int ach_runtime_activate_achievement(ach_runtime_t *self, uint32_t id, const char *memaddr)
{
    return ach_kind_activate(self, ach_triggers(self), id, memaddr);
}

void ach_runtime_deactivate_lboard(ach_runtime_t *self, uint32_t index)
{
    ach_kind_deactivate(ach_lboards(self), index);
}

int ach_runtime_activate_lboard(ach_runtime_t *self, uint32_t id, const char *memaddr)
{
    return ach_kind_activate(self, ach_lboards(self), id, memaddr);
}

// Holders form a stack with the current script on top. A replaced holder stays underneath only if
// its block owns shared references or variables; otherwise it is freed before the new script is
// parsed, so a later failure does not bring it back.
int ach_runtime_activate_richpresence(ach_runtime_t *self, const char *script)
{
    if (!script)
        return ACH_MISSING_DISPLAY_STRING;
    int size = ach_richpresence_size(script);
    if (size < 0)
        return size;
    ach_runtime_richpresence_t *previous = self->richpresence;
    if (previous && !previous->owns_memrefs)
    {
        ach_runtime_richpresence_t *before = previous->previous;
        free(previous->buffer);
        free(previous);
        previous = before;
        // The head is moved off the freed holder at once, so the early return on a failed
        // allocation leaves a valid stack.
        self->richpresence = previous;
    }
    ach_runtime_richpresence_t *holder =
        (ach_runtime_richpresence_t *)calloc(1, sizeof(ach_runtime_richpresence_t));
    // Skipped when the holder could not be allocated, so one test of the block covers both
    // failures; freeing a null holder does nothing.
    void *block = holder ? malloc((size_t)size) : nullptr;
    if (!block)
    {
        free(holder);
        return ACH_OUT_OF_MEMORY;
    }
    holder->previous = previous;
    ach_parse_state_t parse;
    ach_init_parse_state(&parse, block, (uint32_t)size);
    ach_init_parse_state_memrefs(&parse, &self->memrefs);
    // Variables found in the script are also appended to a runtime-wide list, which is why cutting
    // and advancing handle two tails.
    parse.variables = &self->variables;
    ach_richpresence_t *rp = (ach_richpresence_t *)ach_alloc(&parse, sizeof(ach_richpresence_t), 8);
    if (rp)
        ach_richpresence_parse(rp, script, &parse);
    ach_destroy_parse_state(&parse);
    if (parse.offset < 0)
    {
        free(block);
        free(holder);
        self->richpresence = previous;
        ach_runtime_cut_lists(self);
        return parse.offset;
    }
    holder->buffer = block;
    holder->owns_memrefs = (uint8_t)ach_runtime_advance_tails(self);
    rp->memrefs = nullptr;
    rp->variables = nullptr;
    self->richpresence = holder;
    // A script without a usable display still succeeds. Its holder is kept, because the block may
    // own shared nodes, but it has no definition, so queries return an empty string.
    if (!rp->first_display || !rp->first_display->display)
    {
        holder->richpresence = nullptr;
    }
    else
    {
        holder->richpresence = rp;
        for (ach_richpresence_display_t *d = rp->first_display; d; d = d->next)
            ach_trigger_reset(&d->trigger);
    }
    return ACH_OK;
}

int ach_runtime_get_richpresence(ach_runtime_t *self, char *buffer, size_t size, ach_peek_t peek,
                                 void *ud)
{
    ach_richpresence_t *rp = self->richpresence ? self->richpresence->richpresence : nullptr;
    if (!rp)
    {
        // With a size of zero not even the terminator may be written.
        if (size)
            buffer[0] = '\0';
        return 0;
    }
    return ach_richpresence_get(rp->first_display, buffer, size, peek, ud);
}

// Without a handler events are dropped. The event lives on this stack frame, so a handler that
// needs it later must copy it.
static void ach_raise(ach_runtime_event_handler_t handler, void *ud, uint32_t id, int32_t value,
                      uint8_t type)
{
    if (!handler)
        return;
    ach_runtime_event_t event;
    event.id = id;
    event.value = value;
    event.type = type;
    handler(&event, ud);
}

void ach_runtime_do_frame(ach_runtime_t *self, ach_runtime_event_handler_t handler,
                          void *handler_ud, ach_peek_t peek, void *ud)
{
    // Shared references are refreshed once, before everything else, so all definitions judge the
    // same frame's values. Variables come next, ahead of the definitions evaluated below.
    ach_update_memref_values(self->memrefs, peek, ud);
    for (ach_value_t *v = self->variables; v; v = v->next)
        ach_value_evaluate(v, peek, ud);

    // Counting down suits the swap removal in deactivation: if entry i is removed, the slot is
    // filled by the last entry, which has already been visited this frame.
    for (uint32_t i = self->trigger_count; i-- > 0;)
    {
        ach_runtime_trigger_t *e = &self->triggers[i];
        ach_trigger_t *t = e->trigger;
        if (!t)
            continue;
        // The event value is the bad address cast to signed, so 0x80000000 and above arrive
        // negative. Clearing the pointer keeps the event from repeating on the next frame.
        if (e->invalid_memref)
        {
            ach_raise(handler, handler_ud, e->id, (int32_t)e->invalid_memref->address,
                      ACH_RUNTIME_EVENT_ACHIEVEMENT_DISABLED);
            t->state = ACH_TRIGGER_STATE_DISABLED;
            e->invalid_memref = nullptr;
            continue;
        }
        // Must be saved before the test, which can change the state in place.
        uint8_t old_state = t->state;
        int new_state = ach_trigger_test(t, peek, ud);
        // The returned value serves only to detect a reset. Transitions are judged by the stored
        // state, so a reset frame may raise a state event too, or none if the stored state did not
        // change.
        if (new_state == ACH_TRIGGER_STATE_RESET)
        {
            ach_raise(handler, handler_ud, e->id, 0, ACH_RUNTIME_EVENT_ACHIEVEMENT_RESET);
            new_state = t->state;
        }
        else
        {
            new_state = t->state;
        }
        if (new_state == old_state)
            continue;
        // Leaving the primed state is reported before the new state: going from primed to
        // triggered raises UNPRIMED, then TRIGGERED, while going from primed to active raises
        // UNPRIMED alone.
        if (old_state == ACH_TRIGGER_STATE_PRIMED)
            ach_raise(handler, handler_ud, e->id, 0, ACH_RUNTIME_EVENT_ACHIEVEMENT_UNPRIMED);
        switch (new_state)
        {
            case ACH_TRIGGER_STATE_ACTIVE:
                if (old_state == ACH_TRIGGER_STATE_WAITING || old_state == ACH_TRIGGER_STATE_PAUSED)
                    ach_raise(handler, handler_ud, e->id, 0,
                              ACH_RUNTIME_EVENT_ACHIEVEMENT_ACTIVATED);
                break;
            case ACH_TRIGGER_STATE_PAUSED:
                ach_raise(handler, handler_ud, e->id, 0, ACH_RUNTIME_EVENT_ACHIEVEMENT_PAUSED);
                break;
            case ACH_TRIGGER_STATE_TRIGGERED:
                ach_raise(handler, handler_ud, e->id, 0, ACH_RUNTIME_EVENT_ACHIEVEMENT_TRIGGERED);
                break;
            case ACH_TRIGGER_STATE_PRIMED:
                ach_raise(handler, handler_ud, e->id, 0, ACH_RUNTIME_EVENT_ACHIEVEMENT_PRIMED);
                break;
            default:
                break;
        }
    }

    for (uint32_t i = self->lboard_count; i-- > 0;)
    {
        ach_runtime_lboard_t *e = &self->lboards[i];
        ach_lboard_t *lb = e->lboard;
        if (!lb)
            continue;
        if (e->invalid_memref)
        {
            ach_raise(handler, handler_ud, e->id, (int32_t)e->invalid_memref->address,
                      ACH_RUNTIME_EVENT_LBOARD_DISABLED);
            lb->state = ACH_LBOARD_STATE_DISABLED;
            e->invalid_memref = nullptr;
            continue;
        }
        uint8_t old_state = lb->state;
        int32_t value = 0;
        int state = ach_lboard_evaluate(lb, &value, peek, ud);
        switch (state)
        {
            case ACH_LBOARD_STATE_STARTED:
                // The entry remembers the last value reported. Values of 100, 100 and 120 over
                // three frames from the start give STARTED with 100, no event, then UPDATED with
                // 120.
                if (old_state == ACH_LBOARD_STATE_STARTED)
                {
                    if (value != e->value)
                    {
                        e->value = value;
                        ach_raise(handler, handler_ud, e->id, value,
                                  ACH_RUNTIME_EVENT_LBOARD_UPDATED);
                    }
                }
                else
                {
                    e->value = value;
                    ach_raise(handler, handler_ud, e->id, value, ACH_RUNTIME_EVENT_LBOARD_STARTED);
                }
                break;
            case ACH_LBOARD_STATE_CANCELED:
                // Raised on the transition only, so a leaderboard that stays canceled for many
                // frames reports it once.
                if (old_state != ACH_LBOARD_STATE_CANCELED)
                    ach_raise(handler, handler_ud, e->id, 0, ACH_RUNTIME_EVENT_LBOARD_CANCELED);
                break;
            case ACH_LBOARD_STATE_TRIGGERED:
                if (old_state != ACH_LBOARD_STATE_TRIGGERED)
                    ach_raise(handler, handler_ud, e->id, value,
                              ACH_RUNTIME_EVENT_LBOARD_TRIGGERED);
                break;
            default:
                break;
        }
    }

    if (self->richpresence && self->richpresence->richpresence)
        ach_richpresence_update(self->richpresence->richpresence, peek, ud);
}

// Restarts the progress of whatever is active and of the shared variables without raising events.
// Entries, blocks and the reference list stay as they are, and inactive entries are skipped.
void ach_runtime_reset(ach_runtime_t *self)
{
    for (uint32_t i = 0; i < self->trigger_count; i++)
        if (self->triggers[i].trigger)
            ach_trigger_reset(self->triggers[i].trigger);
    for (uint32_t i = 0; i < self->lboard_count; i++)
        if (self->lboards[i].lboard)
            ach_lboard_reset(self->lboards[i].lboard);
    if (self->richpresence && self->richpresence->richpresence)
        for (ach_richpresence_display_t *d = self->richpresence->richpresence->first_display; d;
             d = d->next)
            ach_trigger_reset(&d->trigger);
    for (ach_value_t *v = self->variables; v; v = v->next)
        ach_value_reset(v);
}

// The shared lists need no walk of their own, since their nodes live inside the blocks freed here,
// including those of inactive entries and replaced scripts.
void ach_runtime_destroy(ach_runtime_t *self)
{
    for (uint32_t i = 0; i < self->trigger_count; i++)
        free(self->triggers[i].buffer);
    free(self->triggers);
    for (uint32_t i = 0; i < self->lboard_count; i++)
        free(self->lboards[i].buffer);
    free(self->lboards);
    ach_runtime_richpresence_t *rp = self->richpresence;
    while (rp)
    {
        ach_runtime_richpresence_t *previous = rp->previous;
        free(rp->buffer);
        free(rp);
        rp = previous;
    }
    memset(self, 0, sizeof(*self));
    self->next_memref = nullptr;
    self->next_variable = nullptr;
}

static bool ach_operand_uses(const ach_operand_t *op, const ach_memref_t *ref)
{
    // `value.memref` is read only for the operand types that refer to memory; any other type
    // counts as not using the reference.
    switch (op->type)
    {
        case ACH_OPERAND_ADDRESS:
        case ACH_OPERAND_DELTA:
        case ACH_OPERAND_PRIOR:
        case ACH_OPERAND_BCD:
        case ACH_OPERAND_INVERTED:
            return op->value.memref == ref;
        default:
            return false;
    }
}

// Searches a whole chain of condition sets. A null chain gives false, so callers can pass an
// absent requirement or alternative directly.
static bool ach_condsets_use(const ach_condset_t *set, const ach_memref_t *ref)
{
    for (; set; set = set->next)
        for (const ach_condition_t *c = set->conditions; c; c = c->next)
            if (ach_operand_uses(&c->operand1, ref) || ach_operand_uses(&c->operand2, ref))
                return true;
    return false;
}

static bool ach_trigger_uses(const ach_trigger_t *t, const ach_memref_t *ref)
{
    return ach_condsets_use(t->requirement, ref) || ach_condsets_use(t->alternative, ref);
}

// Unlinks each direct reference whose address the callback rejects and marks its active users; no
// event is raised here. Without a callback nothing changes.
void ach_runtime_invalidate_addresses(ach_runtime_t *self, ach_address_valid_t valid, void *ud)
{
    if (!valid)
        return;
    // Holding the address of the link allows removal without a previous pointer. In A, B, C with B
    // rejected, the link stays at A's next field, which now leads to C, so C is tested next.
    ach_memref_t **link = &self->memrefs;
    while (*link)
    {
        ach_memref_t *ref = *link;
        if (ref->is_indirect || valid(ref->address, ud))
        {
            link = &ref->next;
            continue;
        }
        /* No memory behind the address: the reference is no longer refreshed, and what uses it is
         * disabled at the next frame. */
        *link = ref->next;
        for (uint32_t i = 0; i < self->trigger_count; i++)
        {
            ach_runtime_trigger_t *e = &self->triggers[i];
            // The first rejected reference in list order is the one reported, even if the
            // achievement uses several. Pointing at the unlinked node until the next frame works
            // because deactivation keeps blocks that own references.
            if (e->trigger && !e->invalid_memref && ach_trigger_uses(e->trigger, ref))
                e->invalid_memref = ref;
        }
        for (uint32_t i = 0; i < self->lboard_count; i++)
        {
            ach_runtime_lboard_t *e = &self->lboards[i];
            ach_lboard_t *lb = e->lboard;
            if (!lb || e->invalid_memref)
                continue;
            // A leaderboard depends on its start, cancel and submit triggers and on its value, so
            // a bad reference in any of the four disables it.
            if (ach_trigger_uses(&lb->start, ref) || ach_trigger_uses(&lb->cancel, ref) ||
                ach_trigger_uses(&lb->submit, ref) || ach_condsets_use(lb->value.conditions, ref))
                e->invalid_memref = ref;
        }
    }
    /* The tail pointer must follow a removed last reference. */
    self->next_memref = &self->memrefs;
    // The walk starts from the head because the old tail may lie inside an unlinked node, where
    // later additions would be lost. If the list is now empty, the tail rests on the head field
    // itself.
    while (*self->next_memref)
        self->next_memref = &(*self->next_memref)->next;
}
