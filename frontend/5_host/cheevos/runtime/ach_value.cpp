/* Values (current and legacy syntax), leaderboards and value formats. */
#include "ach_runtime.h"

#include <cstdio>
#include <cstring>

// Turns definition text into linked groups of conditions and, once per frame, into numbers,
// leaderboard states and display text. Parsing runs twice over the same code: the size functions
// run it without a buffer and return the bytes needed or a negative error, then the parse
// functions run it again over a buffer of that size. Parse errors travel in parse->offset, which
// callers must check before using a result. A leaderboard ties three triggers and one or two
// values to a state machine, and all of them read memory references that the leaderboard refreshes
// once at the start of its evaluation.
static void ach_value_init(ach_value_t *self)
{
    self->value.value = self->value.prior = 0;
    self->value.size = ACH_MEMSIZE_VARIABLE;
    self->value.changed = 0;
    self->value.is_indirect = 0;
    self->value.address = 0;
    self->value.next = nullptr;
    self->conditions = nullptr;
    self->memrefs = nullptr;
    self->name = "(unnamed)";
    self->next = nullptr;
}

// Builds one condition group per '$'-separated part; ach_value_evaluate later takes the largest of
// them. *memaddr moves only on success and then points at the first character that is not part of
// the value, which lets ach_lboard_parse look for its "::" separator there.
void ach_value_parse(ach_value_t *self, const char **memaddr, ach_parse_state_t *parse)
{
    const char *aux = *memaddr;
    ach_condset_t **next = &self->conditions;
    for (;;)
    {
        // The measured target belongs to one group, so it is cleared before each parse; otherwise
        // the target of one group would still be set while the next is read.
        parse->measured_target = 0;
        ach_condset_t *set = ach_parse_condset(&aux, parse, 1);
        // The list has no terminator yet at this point. That is acceptable because the negative
        // offset makes ach_value_size return the error and ach_parse_value return null.
        if (parse->offset < 0)
            return;
        *next = set;
        next = &set->next;
        if (*aux != '$')
            break;
        aux++;
    }
    *next = nullptr;
    *memaddr = aux;
}

// Translates the old syntax into conditions of the current one. '_' separates terms that are
// summed and '$' separates groups. Each term is copied behind an "A:" prefix (AddSource) and given
// to ach_condition_parse, and the last term of a group becomes the measured one that delivers the
// sum. For example, "0xH10*2_0xH11" is read as "A:0xH10*2" and "A:0xH11", the second then being
// turned into Measured.
void ach_value_parse_legacy(ach_value_t *self, const char **memaddr, ach_parse_state_t *parse)
{
    const char *aux = *memaddr;
    ach_condset_t **next_set = &self->conditions;
    for (;;)
    {
        ach_condset_t *set = (ach_condset_t *)ach_alloc(parse, sizeof(ach_condset_t), 8);
        if (!set)
            return;
        *next_set = set;
        next_set = &set->next;
        ach_condition_t **next_cond = &set->conditions;
        ach_condition_t *last = nullptr;
        char end;
        for (;;)
        {
            char buffer[64] = "A:";
            size_t n = 2;
            // ':' and ')' end the value without being consumed, so the caller finds them at
            // *memaddr; in a leaderboard that is the "::" before the next field.
            while (*aux && *aux != '$' && *aux != ')' && *aux != ':' && *aux != '_')
            {
                // One byte is kept for the terminator, which leaves 61 characters after the
                // prefix, inserted 'f' characters included. A longer term is an error and is not
                // cut short.
                if (n >= sizeof(buffer) - 1)
                {
                    parse->offset = ACH_INVALID_OPERATOR;
                    return;
                }
                buffer[n++] = *aux;
                // Old factors carry no type mark, while the condition parser expects an 'f' before
                // a floating point number. It is added for a negative factor or for digits
                // followed by a point: "*0.5" becomes "*f0.5" and "*-1" becomes "*f-1", while
                // "*10" stays an integer.
                if (*aux == '*')
                {
                    const char *p = aux + 1;
                    int insert = 0;
                    if (*p == '-')
                    {
                        insert = 1;
                    }
                    else if (*p >= '0' && *p <= '9')
                    {
                        while (*p >= '0' && *p <= '9')
                            p++;
                        insert = *p == '.';
                    }
                    if (insert)
                    {
                        if (n >= sizeof(buffer) - 1)
                        {
                            parse->offset = ACH_INVALID_OPERATOR;
                            return;
                        }
                        buffer[n++] = 'f';
                    }
                }
                aux++;
            }
            buffer[n] = '\0';
            end = *aux;
            const char *term = buffer;
            ach_condition_t *cond = ach_condition_parse(&term, parse, 0);
            if (!cond)
                return;
            // The condition parser stops where it no longer understands the text, so a remainder
            // means the term was malformed.
            if (*term != '\0')
            {
                parse->offset = ACH_INVALID_OPERATOR;
                return;
            }
            // A term may only be a plain operand or a multiplication, division or bitwise and. A
            // comparison yields true or false and has no place in a sum.
            if (cond->oper != ACH_OPERATOR_NONE && cond->oper != ACH_OPERATOR_MULT &&
                cond->oper != ACH_OPERATOR_DIV && cond->oper != ACH_OPERATOR_AND)
            {
                parse->offset = ACH_INVALID_OPERATOR;
                return;
            }
            cond->pause = 0;
            cond->next = nullptr;
            *next_cond = cond;
            next_cond = &cond->next;
            last = cond;
            if (end == '_')
            {
                aux++;
                continue;
            }
            break;
        }
        // The inner loop is left only after at least one condition was stored, so last is not null
        // here.
        last->type = ACH_CONDITION_MEASURED;
        *next_cond = nullptr;
        if (end == '$')
        {
            aux++;
            continue;
        }
        break;
    }
    *next_set = nullptr;
    *memaddr = aux;
}

void ach_value_parse_any(ach_value_t *self, const char **memaddr, ach_parse_state_t *parse)
{
    ach_value_init(self);
    // Testing the first character keeps the second from being read past the end of an empty
    // string.
    if ((*memaddr)[0] != '\0' && (*memaddr)[1] == ':')
        ach_value_parse(self, memaddr, parse);
    else
        ach_value_parse_legacy(self, memaddr, parse);
}

// Sizing pass: a null buffer and a temporary reference list, so that the memory references are
// counted in the result as well.
int ach_value_size(const char *memaddr)
{
    ach_parse_state_t parse;
    ach_memref_t *memrefs = nullptr;
    ach_init_parse_state(&parse, nullptr, 0);
    ach_init_parse_state_memrefs(&parse, &memrefs);
    ach_value_t *self = (ach_value_t *)ach_alloc(&parse, sizeof(ach_value_t), 8);
    if (self)
        ach_value_parse_any(self, &memaddr, &parse);
    ach_destroy_parse_state(&parse);
    return parse.offset;
}

ach_value_t *ach_parse_value(void *buffer, uint32_t capacity, const char *memaddr)
{
    ach_parse_state_t parse;
    ach_init_parse_state(&parse, buffer, capacity);
    ach_value_t *self = (ach_value_t *)ach_alloc(&parse, sizeof(ach_value_t), 8);
    if (self)
    {
        ach_memref_t *memrefs = nullptr;
        ach_init_parse_state_memrefs(&parse, &memrefs);
        ach_value_parse_any(self, &memaddr, &parse);
        // The list head is a local variable during parsing, so it must be copied into the value;
        // without it ach_value_evaluate would have no references to refresh.
        self->memrefs = memrefs;
    }
    ach_destroy_parse_state(&parse);
    return parse.offset >= 0 ? self : nullptr;
}

// Returns the largest measured value among the groups that are not paused, compared as signed
// numbers. A value nested in a leaderboard has a null reference list, because ach_lboard_evaluate
// has already refreshed the references for this frame.
int32_t ach_value_evaluate(ach_value_t *self, ach_peek_t peek, void *ud)
{
    ach_update_memref_values(self->memrefs, peek, ud);
    int have = 0;
    int32_t result = 0;
    for (ach_condset_t *set = self->conditions; set; set = set->next)
    {
        ach_eval_state_t eval;
        memset(&eval, 0, sizeof(eval));
        eval.peek = peek;
        eval.peek_userdata = ud;
        ach_condset_test(set, &eval);
        if (set->is_paused)
            continue;
        // A reset clears the hit counts after the test has measured them, so a measurement taken
        // from hits must be zeroed too. One read from memory stays valid and is kept.
        if (eval.was_reset)
        {
            ach_reset_condset(set);
            if (eval.measured_from_hits)
                eval.measured_value = 0;
        }
        // The first group is taken whatever its sign. With a single group measuring -3, a plain
        // comparison against the initial 0 would wrongly give 0.
        if (!have || (int32_t)eval.measured_value > result)
            result = (int32_t)eval.measured_value;
        have = 1;
    }
    // With every group paused, the last result is repeated and the stored record, including prior
    // and changed, stays untouched.
    if (!have)
        return (int32_t)self->value.value;
    ach_update_memref_value(&self->value, (uint32_t)result);
    return result;
}

// Clears hit counts and the stored result, but not the memory references, which may be shared with
// other definitions.
void ach_value_reset(ach_value_t *self)
{
    for (ach_condset_t *set = self->conditions; set; set = set->next)
        ach_reset_condset(set);
    self->value.value = self->value.prior = 0;
    self->value.changed = 0;
}

/* ---- leaderboards ---- */

void ach_lboard_parse(ach_lboard_t *self, const char *memaddr, ach_parse_state_t *parse)
{
    // Reads "KEY:definition" fields joined by "::", in any order and with keys in either case, as
    // in "STA:...::CAN:...::SUB:...::VAL:...". PRO is optional and the other four are required.
    // Every nested trigger and value gets a null reference list, since the references go to the
    // list set in the parse state and are refreshed in one place.
    int found_start = 0, found_submit = 0, found_cancel = 0, found_value = 0, found_progress = 0;
    self->progress = nullptr;
    self->memrefs = nullptr;
    self->state = ACH_LBOARD_STATE_WAITING;
    for (;;)
    {
        char k[3];
        // Checking each character for the end keeps the read inside a text shorter than three
        // characters; with three present, the fourth can at worst be the terminator.
        for (int i = 0; i < 3; i++)
        {
            char c = memaddr[i];
            if (c == '\0')
            {
                parse->offset = ACH_INVALID_LBOARD_FIELD;
                return;
            }
            k[i] = (char)((c >= 'a' && c <= 'z') ? c - 32 : c);
        }
        if (memaddr[3] != ':')
        {
            parse->offset = ACH_INVALID_LBOARD_FIELD;
            return;
        }
        if (k[0] == 'S' && k[1] == 'T' && k[2] == 'A')
        {
            if (found_start)
            {
                parse->offset = ACH_DUPLICATED_START;
                return;
            }
            found_start = 1;
            memaddr += 4;
            ach_trigger_parse(&self->start, &memaddr, parse);
            self->start.memrefs = nullptr;
        }
        else if (k[0] == 'C' && k[1] == 'A' && k[2] == 'N')
        {
            if (found_cancel)
            {
                parse->offset = ACH_DUPLICATED_CANCEL;
                return;
            }
            found_cancel = 1;
            memaddr += 4;
            ach_trigger_parse(&self->cancel, &memaddr, parse);
            self->cancel.memrefs = nullptr;
        }
        else if (k[0] == 'S' && k[1] == 'U' && k[2] == 'B')
        {
            if (found_submit)
            {
                parse->offset = ACH_DUPLICATED_SUBMIT;
                return;
            }
            found_submit = 1;
            memaddr += 4;
            ach_trigger_parse(&self->submit, &memaddr, parse);
            self->submit.memrefs = nullptr;
        }
        else if (k[0] == 'V' && k[1] == 'A' && k[2] == 'L')
        {
            if (found_value)
            {
                parse->offset = ACH_DUPLICATED_VALUE;
                return;
            }
            found_value = 1;
            memaddr += 4;
            ach_value_parse_any(&self->value, &memaddr, parse);
            self->value.memrefs = nullptr;
        }
        else if (k[0] == 'P' && k[1] == 'R' && k[2] == 'O')
        {
            if (found_progress)
            {
                parse->offset = ACH_DUPLICATED_PROGRESS;
                return;
            }
            found_progress = 1;
            memaddr += 4;
            self->progress = (ach_value_t *)ach_alloc(parse, sizeof(ach_value_t), 8);
            if (!self->progress)
                return;
            ach_value_parse_any(self->progress, &memaddr, parse);
            self->progress->memrefs = nullptr;
        }
        else
        {
            parse->offset = ACH_INVALID_LBOARD_FIELD;
            return;
        }
        // The trigger and value parsers return nothing, so this one check catches the errors of
        // every field kind before the text position is used again.
        if (parse->offset < 0)
            return;
        if (memaddr[0] == ':' && memaddr[1] == ':')
        {
            memaddr += 2;
            continue;
        }
        break;
    }
    if (!found_start)
    {
        parse->offset = ACH_MISSING_START;
        return;
    }
    if (!found_cancel)
    {
        parse->offset = ACH_MISSING_CANCEL;
        return;
    }
    if (!found_submit)
    {
        parse->offset = ACH_MISSING_SUBMIT;
        return;
    }
    if (!found_value)
    {
        parse->offset = ACH_MISSING_VALUE;
        return;
    }
    self->state = ACH_LBOARD_STATE_WAITING;
}

int ach_lboard_size(const char *memaddr)
{
    ach_parse_state_t parse;
    ach_memref_t *memrefs = nullptr;
    ach_init_parse_state(&parse, nullptr, 0);
    ach_init_parse_state_memrefs(&parse, &memrefs);
    ach_lboard_t *self = (ach_lboard_t *)ach_alloc(&parse, sizeof(ach_lboard_t), 8);
    if (self)
        ach_lboard_parse(self, memaddr, &parse);
    ach_destroy_parse_state(&parse);
    return parse.offset;
}

ach_lboard_t *ach_parse_lboard(void *buffer, uint32_t capacity, const char *memaddr)
{
    ach_parse_state_t parse;
    ach_memref_t *memrefs = nullptr;
    ach_init_parse_state(&parse, buffer, capacity);
    ach_init_parse_state_memrefs(&parse, &memrefs);
    ach_lboard_t *self = (ach_lboard_t *)ach_alloc(&parse, sizeof(ach_lboard_t), 8);
    if (self)
    {
        ach_lboard_parse(self, memaddr, &parse);
        // Here the leaderboard keeps its own reference list, which ach_lboard_evaluate refreshes.
        self->memrefs = memrefs;
    }
    ach_destroy_parse_state(&parse);
    return parse.offset >= 0 ? self : nullptr;
}

// Overwrites the state left by the previous frame so that the trigger is judged afresh each time.
// Hit counts are not cleared here.
static int ach_lboard_trigger_true(ach_trigger_t *t, ach_peek_t peek, void *ud)
{
    t->state = ACH_TRIGGER_STATE_ACTIVE;
    return ach_trigger_test(t, peek, ud) == ACH_TRIGGER_STATE_TRIGGERED;
}

// Advances the state machine by one frame and reports the value to show or submit. For an inactive
// or disabled leaderboard *value is not written, so the caller must not read it then.
int ach_lboard_evaluate(ach_lboard_t *self, int32_t *value, ach_peek_t peek, void *ud)
{
    // Done before the state check, so that previous and delta values remain current even while the
    // leaderboard is inactive.
    ach_update_memref_values(self->memrefs, peek, ud);
    if (self->state == ACH_LBOARD_STATE_INACTIVE || self->state == ACH_LBOARD_STATE_DISABLED)
        return ACH_LBOARD_STATE_INACTIVE;
    // All three are tested before any decision, in every state, because testing is what advances
    // their hit counts. Short-circuiting one of them would change when it becomes true.
    int start_ok = ach_lboard_trigger_true(&self->start, peek, ud);
    int cancel_ok = ach_lboard_trigger_true(&self->cancel, peek, ud);
    int submit_ok = ach_lboard_trigger_true(&self->submit, peek, ud);

    switch (self->state)
    {
        case ACH_LBOARD_STATE_WAITING:
        case ACH_LBOARD_STATE_CANCELED:
        case ACH_LBOARD_STATE_TRIGGERED:
            // The start condition has to be seen false before an attempt can begin. If it is true
            // in frames 1 to 3, false in frame 4 and true in frame 5, the attempt starts in frame
            // 5. This prevents a start right after loading, or a second one straight after a
            // submit or cancel.
            if (start_ok)
            {
                *value = 0;
                return ACH_LBOARD_STATE_INACTIVE;
            }
            self->state = ACH_LBOARD_STATE_ACTIVE;
            /* fall through */
        case ACH_LBOARD_STATE_ACTIVE:
            // A cancel in the same frame blocks the start and the state stays active. A submit in
            // the same frame goes straight to triggered, without a started frame and without
            // resetting the value.
            if (start_ok && !cancel_ok)
            {
                if (submit_ok)
                {
                    self->state = ACH_LBOARD_STATE_TRIGGERED;
                }
                else if (self->start.requirement || self->start.alternative)
                {
                    self->state = ACH_LBOARD_STATE_STARTED;
                    // Hit counts collected in an earlier attempt must not count towards the new
                    // one.
                    if (self->progress)
                        ach_value_reset(self->progress);
                    ach_value_reset(&self->value);
                }
            }
            break;
        case ACH_LBOARD_STATE_STARTED:
            // Cancel wins when cancel and submit become true in the same frame.
            if (cancel_ok)
                self->state = ACH_LBOARD_STATE_CANCELED;
            else if (submit_ok)
                self->state = ACH_LBOARD_STATE_TRIGGERED;
            break;
        default:
            break;
    }

    // Works on the state just reached, so the first frame of an attempt already yields a value.
    // Triggered gets here only in the frame of the submit: the next call either returns early or
    // moves on to active.
    switch (self->state)
    {
        case ACH_LBOARD_STATE_STARTED:
            /* both values advance every attempt frame so that their hit counts keep counting */
            if (self->progress)
            {
                ach_value_evaluate(&self->value, peek, ud);
                *value = ach_value_evaluate(self->progress, peek, ud);
            }
            else
            {
                *value = ach_value_evaluate(&self->value, peek, ud);
            }
            break;
        // The submitted number comes from the main value even when a progress value was displayed
        // during the attempt.
        case ACH_LBOARD_STATE_TRIGGERED:
            *value = ach_value_evaluate(&self->value, peek, ud);
            break;
        default:
            *value = 0;
            break;
    }
    return self->state;
}

void ach_lboard_reset(ach_lboard_t *self)
{
    // Back to waiting, not active, so a start condition that is true right now must first turn
    // false again.
    self->state = ACH_LBOARD_STATE_WAITING;
    ach_trigger_reset(&self->start);
    ach_trigger_reset(&self->submit);
    ach_trigger_reset(&self->cancel);
    if (self->progress)
        ach_value_reset(self->progress);
    ach_value_reset(&self->value);
}

/* ---- formats ---- */

int ach_parse_format(const char *s)
{
    // Names are compared exactly, including case. Null and unknown names fall through to the plain
    // number format.
    static const struct
    {
        const char *name;
        int type;
    } names[] = {
        {"FRAMES", ACH_FORMAT_FRAMES},       {"TIME", ACH_FORMAT_FRAMES},
        {"SECS", ACH_FORMAT_SECONDS},        {"TIMESECS", ACH_FORMAT_SECONDS},
        {"MILLISECS", ACH_FORMAT_CENTISECS}, {"SCORE", ACH_FORMAT_SCORE},
        {"POINTS", ACH_FORMAT_SCORE},        {"OTHER", ACH_FORMAT_SCORE},
        {"MINUTES", ACH_FORMAT_MINUTES},     {"SECS_AS_MINS", ACH_FORMAT_SECONDS_AS_MINUTES}};
    if (s)
        for (const auto &n : names)
            if (strcmp(s, n.name) == 0)
                return n.type;
    return ACH_FORMAT_VALUE;
}

// Hours appear only from 60 minutes on: 125 gives "2:05" and 3725 gives "1h02:05". As with
// snprintf, the result is the full length even when the text was cut.
static int ach_format_seconds(char *buffer, int size, uint32_t seconds)
{
    uint32_t minutes = seconds / 60;
    if (minutes >= 60)
        return snprintf(buffer, (size_t)size, "%uh%02u:%02u", minutes / 60, minutes % 60,
                        seconds % 60);
    return snprintf(buffer, (size_t)size, "%u:%02u", minutes, seconds % 60);
}

int ach_format_centiseconds(char *buffer, int size, uint32_t centiseconds)
{
    int a = ach_format_seconds(buffer, size, centiseconds / 100);
    if (a < 0)
        return a;
    // The first part reports its untruncated length, which may reach or pass the buffer size. In
    // that case the second part gets a null pointer and size 0, which snprintf accepts for
    // counting only, so the sum is still the full length. 12345 gives "2:03" plus ".45".
    int rest = a < size ? size - a : 0;
    char *at = a < size ? buffer + a : nullptr;
    int b = snprintf(at, (size_t)rest, ".%02u", centiseconds % 100);
    if (b < 0)
        return b;
    return a + b;
}

int ach_format_value(char *buffer, int size, int32_t value, int format)
{
    // A negative size would become a huge one when cast to size_t.
    if (size < 0)
        size = 0;
    switch (format)
    {
        case ACH_FORMAT_FRAMES:
            // Converts frames at 60 per second to hundredths: 90 frames give 150, shown as
            // "0:01.50". The product is formed in 64 bits because ten times a large frame count
            // does not fit in 32.
            return ach_format_centiseconds(buffer, size,
                                           (uint32_t)(int32_t)((int64_t)value * 10 / 6));
        case ACH_FORMAT_SECONDS:
            return ach_format_seconds(buffer, size, (uint32_t)value);
        case ACH_FORMAT_CENTISECS:
            return ach_format_centiseconds(buffer, size, (uint32_t)value);
        case ACH_FORMAT_SCORE:
            // The padding width includes the sign: 42 gives "000042" and -5 gives "-00005".
            return snprintf(buffer, (size_t)size, "%06d", value);
        // The value already counts minutes: 125 gives "2h05".
        case ACH_FORMAT_MINUTES:
            return snprintf(buffer, (size_t)size, "%uh%02u", (uint32_t)value / 60,
                            (uint32_t)value % 60);
        case ACH_FORMAT_SECONDS_AS_MINUTES:
        {
            // Leftover seconds are dropped, not rounded: 3725 seconds are 62 minutes and give
            // "1h02".
            uint32_t minutes = (uint32_t)(value / 60);
            return snprintf(buffer, (size_t)size, "%uh%02u", minutes / 60, minutes % 60);
        }
        default:
            return snprintf(buffer, (size_t)size, "%d", value);
    }
}
