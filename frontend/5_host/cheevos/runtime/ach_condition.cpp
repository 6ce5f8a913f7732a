/* Conditions, condition groups and triggers: parsing and the per-frame evaluation. */
#include "ach_runtime.h"

#include <cstdlib>
#include <cstring>

// Turns condition text into linked groups of conditions and evaluates them against memory read
// through the caller's peek callback. The parsers share a text cursor, which moves on only after
// success, and report bad text as a negative parse->offset. ach_trigger_test refreshes the memory
// references, then runs the core group and each alternative group through ach_condset_test.
// Modifier conditions leave their results in the shared ach_eval_state_t for the condition that
// follows them, so list order is part of the meaning. Hit counts live in the conditions and carry
// over from call to call until something resets them.
static int ach_is_modifier(uint8_t type)
{
    return type == ACH_CONDITION_ADD_SOURCE || type == ACH_CONDITION_SUB_SOURCE ||
           type == ACH_CONDITION_ADD_ADDRESS;
}

// Steps the cursor past the operator it recognises; both = and == give ACH_OPERATOR_EQ. The
// two-character forms are tested before the single ones, since taking < out of <= would leave a
// stray = in front of the right operand.
int ach_parse_operator(const char **memaddr)
{
    const char *oper = *memaddr;
    switch (*oper)
    {
        case '=':
            oper += (oper[1] == '=') ? 2 : 1;
            *memaddr = oper;
            return ACH_OPERATOR_EQ;
        case '!':
            if (oper[1] == '=')
            {
                *memaddr = oper + 2;
                return ACH_OPERATOR_NE;
            }
            return ACH_INVALID_OPERATOR;
        case '<':
            if (oper[1] == '=')
            {
                *memaddr = oper + 2;
                return ACH_OPERATOR_LE;
            }
            *memaddr = oper + 1;
            return ACH_OPERATOR_LT;
        case '>':
            if (oper[1] == '=')
            {
                *memaddr = oper + 2;
                return ACH_OPERATOR_GE;
            }
            *memaddr = oper + 1;
            return ACH_OPERATOR_GT;
        case '*':
            *memaddr = oper + 1;
            return ACH_OPERATOR_MULT;
        case '/':
            *memaddr = oper + 1;
            return ACH_OPERATOR_DIV;
        case '&':
            *memaddr = oper + 1;
            return ACH_OPERATOR_AND;
        // No operator follows at these characters. The cursor stays where it is, because the
        // condition and group parsers still have to see the separator.
        case '\0':
        case '$':
        case ')':
        case 'S':
        case '_':
            return ACH_OPERATOR_NONE;
        default:
            return ACH_INVALID_OPERATOR;
    }
}

// Prefix letters count in either case. An unknown letter gives -1, which ach_condition_parse turns
// into ACH_INVALID_CONDITION_TYPE.
static int ach_condition_type_of(char c)
{
    switch (c)
    {
        case 'p':
        case 'P':
            return ACH_CONDITION_PAUSE_IF;
        case 'r':
        case 'R':
            return ACH_CONDITION_RESET_IF;
        case 'q':
        case 'Q':
            return ACH_CONDITION_MEASURED_IF;
        case 't':
        case 'T':
            return ACH_CONDITION_TRIGGER;
        case 'm':
        case 'M':
            return ACH_CONDITION_MEASURED;
        case 'a':
        case 'A':
            return ACH_CONDITION_ADD_SOURCE;
        case 'b':
        case 'B':
            return ACH_CONDITION_SUB_SOURCE;
        case 'i':
        case 'I':
            return ACH_CONDITION_ADD_ADDRESS;
        case 'c':
        case 'C':
            return ACH_CONDITION_ADD_HITS;
        case 'd':
        case 'D':
            return ACH_CONDITION_SUB_HITS;
        case 'z':
        case 'Z':
            return ACH_CONDITION_RESET_NEXT_IF;
        case 'n':
        case 'N':
            return ACH_CONDITION_AND_NEXT;
        case 'o':
        case 'O':
            return ACH_CONDITION_OR_NEXT;
        default:
            return -1;
    }
}

// Reads an optional letter prefix, a left operand, an operator, a right operand and an optional
// hit target, in that order. Work is done on a local cursor, so *memaddr is unchanged when null is
// returned. is_indirect is handed to both operand parses; ach_parse_condset sets it when the
// condition before this one was an AddAddress.
ach_condition_t *ach_condition_parse(const char **memaddr, ach_parse_state_t *parse,
                                     uint8_t is_indirect)
{
    const char *aux = *memaddr;
    ach_condition_t *self = (ach_condition_t *)ach_alloc(parse, sizeof(ach_condition_t), 8);
    if (!self)
        return nullptr;
    self->current_hits = 0;
    self->is_true = 0;
    self->type = ACH_CONDITION_STANDARD;

    // Testing the first character for the end of the text comes first, as aux[1] would otherwise
    // be read past the terminator.
    if (*aux != '\0' && aux[1] == ':')
    {
        int type = ach_condition_type_of(*aux);
        if (type < 0)
        {
            parse->offset = ACH_INVALID_CONDITION_TYPE;
            return nullptr;
        }
        self->type = (uint8_t)type;
        aux += 2;
    }
    const int modifier = ach_is_modifier(self->type);

    int ret = ach_operand_parse(&self->operand1, &aux, is_indirect, parse);
    if (ret < 0)
    {
        parse->offset = ret;
        return nullptr;
    }
    // A floating-point constant may stand only on the right, and there only for a modifier, where
    // ach_condition_value multiplies or divides by it.
    if (self->operand1.type == ACH_OPERAND_FP)
    {
        parse->offset = modifier ? ACH_INVALID_FP_OPERAND : ACH_INVALID_COMPARISON;
        return nullptr;
    }

    ret = ach_parse_operator(&aux);
    if (ret < 0)
    {
        parse->offset = ret;
        return nullptr;
    }
    self->oper = (uint8_t)ret;
    int replaced = 0;
    switch (self->oper)
    {
        case ACH_OPERATOR_NONE:
            // A modifier, or a Measured condition, may consist of a left operand alone. The right
            // operand is then filled with the constant 1 so that it holds a defined value. For
            // Measured this is only a first check: ach_parse_condset still rejects the form
            // outside value mode.
            if (modifier || self->type == ACH_CONDITION_MEASURED)
            {
                self->operand2.type = ACH_OPERAND_CONST;
                self->operand2.size = ACH_MEMSIZE_32_BITS;
                self->operand2.value.num = 1;
                self->required_hits = 0;
                *memaddr = aux;
                return self;
            }
            parse->offset = ACH_INVALID_OPERATOR;
            return nullptr;
        case ACH_OPERATOR_MULT:
        case ACH_OPERATOR_DIV:
        case ACH_OPERATOR_AND:
            // Arithmetic operators yield a number, not a truth value, so they are accepted only on
            // the modifiers, whose number feeds the next condition.
            if (!modifier)
            {
                parse->offset = ACH_INVALID_OPERATOR;
                return nullptr;
            }
            break;
        default:
            if (modifier)
            {
                // A comparison on a modifier has no effect: the operator is dropped and the
                // modifier gives its plain left operand. The right operand and any hit target are
                // still parsed below, since the cursor must get past them, and are then replaced
                // by 0.
                self->oper = ACH_OPERATOR_NONE;
                replaced = 1;
            }
            break;
    }

    ret = ach_operand_parse(&self->operand2, &aux, is_indirect, parse);
    if (ret < 0)
    {
        parse->offset = ret;
        return nullptr;
    }
    if (replaced)
    {
        self->operand2.type = ACH_OPERAND_CONST;
        self->operand2.size = ACH_MEMSIZE_32_BITS;
        self->operand2.value.num = 0;
    }
    else if (self->operand2.type == ACH_OPERAND_FP && !modifier)
    {
        parse->offset = ACH_INVALID_COMPARISON;
        return nullptr;
    }

    // A hit target is written either as (10) or as .10. and must close with the matching
    // character. At least one digit is required.
    if (*aux == '(' || *aux == '.')
    {
        const char close = (*aux == '(') ? ')' : '.';
        aux++;
        if (*aux < '0' || *aux > '9')
        {
            parse->offset = ACH_INVALID_REQUIRED_HITS;
            return nullptr;
        }
        uint64_t hits = 0;
        for (; *aux >= '0' && *aux <= '9'; aux++)
        {
            hits = hits * 10 + (uint64_t)(*aux - '0');
            // Clamping inside the loop holds a long digit string at 4294967295. As hits never
            // exceeds that value before it is multiplied by 10, the 64-bit product cannot
            // overflow.
            if (hits > 0xFFFFFFFFu)
                hits = 0xFFFFFFFFu;
        }
        if (*aux != close)
        {
            parse->offset = ACH_INVALID_REQUIRED_HITS;
            return nullptr;
        }
        aux++;
        if (replaced)
        {
            self->required_hits = 0;
        }
        else
        {
            self->required_hits = (uint32_t)hits;
            parse->has_required_hits = 1;
        }
    }
    else
    {
        self->required_hits = 0;
    }
    *memaddr = aux;
    return self;
}

// Marks the conditions that belong to the pause pass. A modifier or chaining condition serves the
// condition after it, so it takes that one's flag, which is why the walk runs backwards. For
// AddSource, PauseIf, AddHits, Standard the flags become 1, 1, 0, 0. Chaining conditions at the
// very end of a list get 0.
static void ach_condition_update_pause(ach_condition_t *first)
{
    /* Walk from the last condition to the first: reverse the list, walk it, and reverse it back. */
    ach_condition_t *prev = nullptr;
    ach_condition_t *cond = first;
    while (cond)
    {
        ach_condition_t *n = cond->next;
        cond->next = prev;
        prev = cond;
        cond = n;
    }
    uint8_t in_pause = 0;
    cond = prev;
    prev = nullptr;
    while (cond)
    {
        switch (cond->type)
        {
            case ACH_CONDITION_PAUSE_IF:
                in_pause = 1;
                cond->pause = 1;
                break;
            case ACH_CONDITION_ADD_SOURCE:
            case ACH_CONDITION_SUB_SOURCE:
            case ACH_CONDITION_ADD_ADDRESS:
            case ACH_CONDITION_ADD_HITS:
            case ACH_CONDITION_SUB_HITS:
            case ACH_CONDITION_RESET_NEXT_IF:
            case ACH_CONDITION_AND_NEXT:
            case ACH_CONDITION_OR_NEXT:
                cond->pause = in_pause;
                break;
            default:
                in_pause = 0;
                cond->pause = 0;
                break;
        }
        // The next pointer is saved before it is overwritten, and the second walk restores the
        // original order as it goes.
        ach_condition_t *n = cond->next;
        cond->next = prev;
        prev = cond;
        cond = n;
    }
}

// Parses conditions joined by _ until another character follows, and links them in text order.
// value_mode selects the rules for a group that yields a number: it must hold a Measured
// condition, it may not hold Standard or Trigger conditions, and no S may follow it.
ach_condset_t *ach_parse_condset(const char **memaddr, ach_parse_state_t *parse, int value_mode)
{
    ach_condset_t *self = (ach_condset_t *)ach_alloc(parse, sizeof(ach_condset_t), 8);
    if (!self)
        return nullptr;
    self->conditions = nullptr;
    self->next = nullptr;
    const char *aux = *memaddr;
    // An empty group is valid and has no conditions; ach_condset_test treats it as true.
    if (*aux == 'S' || *aux == 's' || *aux == '\0')
    {
        *memaddr = aux;
        return self;
    }

    ach_condition_t **next = &self->conditions;
    uint8_t is_indirect = 0;
    int measured = 0;
    for (;;)
    {
        ach_condition_t *cond = ach_condition_parse(&aux, parse, is_indirect);
        if (!cond)
            return nullptr;
        if (cond->oper == ACH_OPERATOR_NONE && !ach_is_modifier(cond->type) &&
            !(value_mode && cond->type == ACH_CONDITION_MEASURED))
        {
            parse->offset = ACH_INVALID_OPERATOR;
            return nullptr;
        }
        if (value_mode &&
            (cond->type == ACH_CONDITION_STANDARD || cond->type == ACH_CONDITION_TRIGGER))
        {
            parse->offset = ACH_INVALID_VALUE_FLAG;
            return nullptr;
        }
        if (cond->type == ACH_CONDITION_PAUSE_IF)
            self->has_pause = 1;
        if (cond->type == ACH_CONDITION_ADD_ADDRESS)
            self->has_indirect_memrefs = 1;
        // The flag reaches just the next condition, so an AddAddress affects the operands of one
        // condition unless that one is an AddAddress too.
        is_indirect = cond->type == ACH_CONDITION_ADD_ADDRESS;
        if (cond->type == ACH_CONDITION_MEASURED)
        {
            if (measured)
            {
                parse->offset = ACH_MULTIPLE_MEASURED;
                return nullptr;
            }
            measured = 1;
            uint32_t target;
            if (value_mode)
            {
                // In value mode a Measured comparison counts the calls on which it holds. The
                // highest possible target lets the count run on instead of completing early.
                if (cond->oper != ACH_OPERATOR_NONE)
                    cond->required_hits = 0xFFFFFFFFu;
                target = 0xFFFFFFFFu;
            }
            else
            {
                // The target is the hit target if there is one, otherwise the right operand. That
                // operand must then be a constant, because the target is fixed at parse time: a
                // comparison with 50 and no hit target gives 50.
                target = cond->required_hits;
                if (target == 0)
                {
                    if (cond->operand2.type != ACH_OPERAND_CONST)
                    {
                        parse->offset = ACH_INVALID_MEASURED_TARGET;
                        return nullptr;
                    }
                    target = cond->operand2.value.num;
                }
            }
            // One group may hold a single Measured condition, while several groups may each have
            // one as long as their targets agree. This works because parse->measured_target is
            // kept across the groups of a trigger.
            if (parse->measured_target != 0 && parse->measured_target != target)
            {
                parse->offset = ACH_MULTIPLE_MEASURED;
                return nullptr;
            }
            parse->measured_target = target;
        }
        *next = cond;
        next = &cond->next;
        if (*aux != '_')
            break;
        aux++;
    }
    *next = nullptr;
    if (value_mode && !measured)
    {
        if (*aux == 'S' || *aux == 's')
            parse->offset = ACH_INVALID_VALUE_FLAG;
        else
            parse->offset = ACH_MISSING_VALUE_MEASURED;
        return nullptr;
    }
    if (value_mode && (*aux == 'S' || *aux == 's'))
    {
        parse->offset = ACH_INVALID_VALUE_FLAG;
        return nullptr;
    }
    // The pause walk rewrites and follows the list's links, so it runs only when there is a real
    // buffer; ach_trigger_size parses with a null one.
    if (parse->buffer)
        ach_condition_update_pause(self->conditions);
    *memaddr = aux;
    return self;
}

// Gives the number a condition contributes: the left operand, changed by an arithmetic operator if
// it has one. Comparison operators fall to the default and leave the left operand as it is, which
// is what a Measured comparison needs to report its current value.
uint32_t ach_condition_value(ach_condition_t *self, ach_eval_state_t *eval)
{
    uint32_t value = ach_operand_value(&self->operand1, eval);
    switch (self->oper)
    {
        case ACH_OPERATOR_MULT:
            if (self->operand2.type == ACH_OPERAND_FP)
            {
                double p = (double)value * self->operand2.value.dbl;
                // The conversion to int32_t is defined only for values that fit after truncation,
                // so anything outside that range gives 0. Written as a negated range test, it also
                // catches NaN. As an example, 3 times -0.5 is -1.5, which becomes -1 and is
                // returned as 0xFFFFFFFF.
                if (!(p > -2147483649.0 && p < 2147483648.0))
                    return 0;
                return (uint32_t)(int32_t)p;
            }
            return value * ach_operand_value(&self->operand2, eval);
        case ACH_OPERATOR_DIV:
            if (self->operand2.type == ACH_OPERAND_FP)
            {
                if (self->operand2.value.dbl == 0.0)
                    return 0;
                double q = (double)value / self->operand2.value.dbl;
                if (!(q > -2147483649.0 && q < 2147483648.0))
                    return 0;
                return (uint32_t)(int32_t)q;
            }
            else
            {
                uint32_t divisor = ach_operand_value(&self->operand2, eval);
                // Division by zero gives 0 rather than stopping the program, both here and in the
                // floating-point branch.
                return divisor ? value / divisor : 0;
            }
        case ACH_OPERATOR_AND:
            return value & ach_operand_value(&self->operand2, eval);
        default:
            return value;
    }
}

int ach_condition_test(ach_condition_t *self, ach_eval_state_t *eval)
{
    // The accumulated sources are added modulo 2^32, so subtraction works by wrapping: after a
    // SubSource of 5, a left operand of 8 compares as 3. The comparisons below are unsigned.
    uint32_t a = ach_operand_value(&self->operand1, eval) + eval->add_value;
    uint32_t b = ach_operand_value(&self->operand2, eval);
    switch (self->oper)
    {
        case ACH_OPERATOR_EQ:
            return a == b;
        case ACH_OPERATOR_LT:
            return a < b;
        case ACH_OPERATOR_LE:
            return a <= b;
        case ACH_OPERATOR_GT:
            return a > b;
        case ACH_OPERATOR_GE:
            return a >= b;
        case ACH_OPERATOR_NE:
            return a != b;
        default:
            return 1;
    }
}

// Re-reads an indirect memory reference at its own address plus the current add_address. Direct
// references are left alone, since ach_trigger_test updates them through ach_update_memref_values.
static void ach_refresh_indirect_operand(ach_operand_t *op, ach_eval_state_t *eval)
{
    if (ach_operand_is_memref(op) && op->value.memref->is_indirect)
    {
        ach_memref_t *m = op->value.memref;
        ach_update_memref_value(m, ach_read_memory(m->address + eval->add_address, m->size,
                                                   eval->peek, eval->peek_userdata));
    }
}

// Keeps indirect references up to date when a PauseIf ends the group early. The first round covers
// the pause conditions after the one that fired, the second all conditions of the main pass, which
// will not run on this call. Without it their stored values would stand still while the group is
// paused.
static void ach_condset_refresh_indirect(ach_condset_t *self, ach_condition_t *after,
                                         ach_eval_state_t *eval)
{
    eval->add_address = 0;
    for (int pass = 0; pass < 2; pass++)
    {
        ach_condition_t *cond = pass == 0 ? after->next : self->conditions;
        for (; cond; cond = cond->next)
        {
            if (cond->pause != (pass == 0 ? 1 : 0))
                continue;
            if (cond->type == ACH_CONDITION_ADD_ADDRESS)
            {
                eval->add_address = ach_condition_value(cond, eval);
                continue;
            }
            ach_refresh_indirect_operand(&cond->operand1, eval);
            ach_refresh_indirect_operand(&cond->operand2, eval);
            eval->add_address = 0;
        }
    }
}

// Evaluates the conditions whose pause flag equals processing_pause. In the main pass the result
// says whether the group holds; in the pause pass it says whether the group is paused. The
// per-group fields of eval are reset first, while measured_value, has_hits and the reset flags
// gather over all groups.
static int ach_condset_pass(ach_condset_t *self, int processing_pause, ach_eval_state_t *eval)
{
    eval->primed = 1;
    eval->add_value = 0;
    eval->add_hits = 0;
    eval->add_address = 0;
    int set_valid = 1, and_next = 1, or_next = 0, reset_next = 0, can_measure = 1;
    uint32_t measured_value = 0;
    uint8_t measured_from_hits = 0;

    for (ach_condition_t *cond = self->conditions; cond; cond = cond->next)
    {
        if (cond->pause != processing_pause)
            continue;
        switch (cond->type)
        {
            case ACH_CONDITION_ADD_SOURCE:
                eval->add_value += ach_condition_value(cond, eval);
                eval->add_address = 0;
                continue;
            case ACH_CONDITION_SUB_SOURCE:
                eval->add_value -= ach_condition_value(cond, eval);
                eval->add_address = 0;
                continue;
            case ACH_CONDITION_ADD_ADDRESS:
                eval->add_address = ach_condition_value(cond, eval);
                continue;
            case ACH_CONDITION_MEASURED:
                // The value must be taken before the test below, which clears add_value and
                // add_address.
                if (cond->required_hits == 0)
                    measured_value = ach_condition_value(cond, eval) + eval->add_value;
                break;
            default:
                break;
        }

        int cond_valid = ach_condition_test(cond, eval);
        cond->is_true = (uint8_t)cond_valid;
        eval->add_value = 0;
        eval->add_address = 0;
        // Chains are combined strictly from left to right, without precedence. For A OrNext, B
        // AndNext, C the outcome is (A or B) and C. Both flags are spent here and set again
        // further down only by AndNext or OrNext.
        cond_valid = (cond_valid && and_next) || or_next;
        and_next = 1;
        or_next = 0;

        // A ResetNextIf that held wipes the hits of the condition after it and makes that
        // condition false. AndNext and OrNext leave reset_next set, so the reset carries on
        // through a chain to the condition that ends it.
        if (reset_next)
        {
            if (cond->current_hits)
                eval->was_cond_reset = 1;
            cond->current_hits = 0;
            cond_valid = 0;
        }
        else if (cond_valid)
        {
            eval->has_hits = 1;
            if (cond->required_hits == 0)
            {
                cond->current_hits++;
            }
            else if (cond->current_hits < cond->required_hits)
            {
                cond->current_hits++;
                // With a hit target the condition is true from the call that reaches the target.
                // With a target of 3, the first two hits still give false and the third gives
                // true.
                cond_valid = cond->current_hits == cond->required_hits;
            }
        }
        else if (cond->current_hits)
        {
            eval->has_hits = 1;
            // A condition that is false on this call still counts as true once its hit target has
            // been reached.
            cond_valid = cond->current_hits == cond->required_hits;
        }
        uint32_t total_hits = cond->current_hits;

        switch (cond->type)
        {
            case ACH_CONDITION_ADD_HITS:
                eval->add_hits += (int32_t)cond->current_hits;
                reset_next = 0;
                continue;
            case ACH_CONDITION_SUB_HITS:
                eval->add_hits -= (int32_t)cond->current_hits;
                reset_next = 0;
                continue;
            case ACH_CONDITION_RESET_NEXT_IF:
                reset_next = cond_valid;
                continue;
            case ACH_CONDITION_AND_NEXT:
                and_next = cond_valid;
                continue;
            case ACH_CONDITION_OR_NEXT:
                or_next = cond_valid;
                continue;
            default:
                break;
        }
        reset_next = 0;
        if (eval->add_hits)
        {
            if (cond->required_hits)
            {
                // Hits from AddHits and SubHits join this condition's own in 64 bits and are
                // clamped to the range of uint32_t. With 4 added hits, 7 own hits and a target of
                // 10, the total of 11 passes, hence >= and not ==. Without a target the added hits
                // are simply discarded.
                int64_t total = (int64_t)cond->current_hits + eval->add_hits;
                total_hits = total < 0 ? 0 : (total > 0xFFFFFFFF ? 0xFFFFFFFFu : (uint32_t)total);
                cond_valid = total_hits >= cond->required_hits;
            }
            eval->add_hits = 0;
        }

        switch (cond->type)
        {
            case ACH_CONDITION_PAUSE_IF:
                if (cond_valid)
                {
                    if (self->has_indirect_memrefs)
                        ach_condset_refresh_indirect(self, cond, eval);
                    return 1;
                }
                // A PauseIf that did not fire makes the pause pass return 0, meaning not paused.
                // Without a hit target its count starts again from 0, so only a PauseIf with a
                // target remembers earlier hits.
                set_valid = 0;
                if (cond->required_hits == 0)
                    cond->current_hits = 0;
                continue;
            case ACH_CONDITION_RESET_IF:
                if (cond_valid)
                {
                    // The reset is only noted here and the loop goes on. ach_trigger_test clears
                    // the hits after all groups have been evaluated.
                    eval->was_reset = 1;
                    set_valid = 0;
                }
                continue;
            case ACH_CONDITION_MEASURED_IF:
                if (!cond_valid)
                    can_measure = 0;
                break;
            case ACH_CONDITION_TRIGGER:
                // A Trigger condition counts for set_valid but not for primed. A group is
                // therefore primed when everything except its Trigger conditions holds.
                set_valid &= cond_valid;
                continue;
            case ACH_CONDITION_MEASURED:
                if (cond->required_hits)
                {
                    measured_from_hits = 1;
                    measured_value = total_hits;
                }
                break;
            default:
                break;
        }
        eval->primed &= (uint8_t)cond_valid;
        set_valid &= cond_valid;
    }

    // The largest measured value of all groups wins, and a failed MeasuredIf keeps its own group's
    // value out.
    if (measured_value > eval->measured_value && can_measure)
    {
        eval->measured_value = measured_value;
        eval->measured_from_hits = measured_from_hits;
    }
    return set_valid;
}

// The pause pass must come first, because a paused group may not touch the hit counts of its other
// conditions. A paused group is neither true nor primed.
int ach_condset_test(ach_condset_t *self, ach_eval_state_t *eval)
{
    if (!self->conditions)
        return 1;
    if (self->has_pause)
    {
        self->is_paused = (uint8_t)ach_condset_pass(self, 1, eval);
        if (self->is_paused)
        {
            eval->primed = 0;
            return 0;
        }
    }
    return ach_condset_pass(self, 0, eval);
}

void ach_reset_condset(ach_condset_t *self)
{
    for (ach_condition_t *c = self->conditions; c; c = c->next)
        c->current_hits = 0;
}

/* ---- triggers ---- */

void ach_trigger_parse(ach_trigger_t *self, const char **memaddr, ach_parse_state_t *parse)
{
    const char *aux = *memaddr;
    parse->measured_target = 0;
    parse->has_required_hits = 0;
    self->requirement = nullptr;
    self->alternative = nullptr;
    self->memrefs = nullptr;
    if (*aux != 'S' && *aux != 's')
    {
        self->requirement = ach_parse_condset(&aux, parse, 0);
        if (parse->offset < 0)
            return;
    }
    ach_condset_t **next = &self->alternative;
    while (*aux == 'S' || *aux == 's')
    {
        aux++;
        ach_condset_t *alt = ach_parse_condset(&aux, parse, 0);
        if (parse->offset < 0)
            return;
        *next = alt;
        next = &alt->next;
    }
    *next = nullptr;
    self->measured_value = 0;
    self->measured_target = parse->measured_target;
    self->state = ACH_TRIGGER_STATE_WAITING;
    self->has_hits = 0;
    self->has_required_hits = parse->has_required_hits;
    *memaddr = aux;
}

// Runs the same parse as ach_parse_trigger without a buffer and returns parse.offset, which is
// negative for invalid text. The memory reference list hangs on a local variable here, as there is
// no stored trigger to own it.
int ach_trigger_size(const char *memaddr)
{
    ach_parse_state_t parse;
    ach_memref_t *memrefs = nullptr;
    ach_init_parse_state(&parse, nullptr, 0);
    ach_init_parse_state_memrefs(&parse, &memrefs);
    ach_trigger_t *self = (ach_trigger_t *)ach_alloc(&parse, sizeof(ach_trigger_t), 8);
    if (self)
        ach_trigger_parse(self, &memaddr, &parse);
    ach_destroy_parse_state(&parse);
    return parse.offset;
}

ach_trigger_t *ach_parse_trigger(void *buffer, uint32_t capacity, const char *memaddr)
{
    ach_parse_state_t parse;
    ach_init_parse_state(&parse, buffer, capacity);
    ach_trigger_t *self = (ach_trigger_t *)ach_alloc(&parse, sizeof(ach_trigger_t), 8);
    if (self)
    {
        // The list head lies inside the trigger, so the references found while parsing can be
        // updated later from the trigger alone.
        ach_init_parse_state_memrefs(&parse, &self->memrefs);
        self->memrefs = nullptr;
        ach_trigger_parse(self, &memaddr, &parse);
    }
    ach_destroy_parse_state(&parse);
    return parse.offset >= 0 ? self : nullptr;
}

// Puts the trigger back to WAITING, in which it must evaluate to false once before it can fire.
void ach_trigger_reset(ach_trigger_t *self)
{
    if (self->requirement)
        ach_reset_condset(self->requirement);
    for (ach_condset_t *c = self->alternative; c; c = c->next)
        ach_reset_condset(c);
    self->state = ACH_TRIGGER_STATE_WAITING;
    self->has_hits = 0;
    self->measured_value = 0;
}

// Clears the hits but leaves state, has_hits and measured_value to the caller, which still needs
// the old values to choose its result.
static void ach_trigger_clear_hits(ach_trigger_t *self)
{
    if (self->requirement)
        ach_reset_condset(self->requirement);
    for (ach_condset_t *c = self->alternative; c; c = c->next)
        ach_reset_condset(c);
}

int ach_trigger_test(ach_trigger_t *self, ach_peek_t peek, void *ud)
{
    switch (self->state)
    {
        case ACH_TRIGGER_STATE_INACTIVE:
            // An inactive trigger is not evaluated, yet its memory references are still updated,
            // so they are not stale when it is activated.
            ach_update_memref_values(self->memrefs, peek, ud);
            return ACH_TRIGGER_STATE_INACTIVE;
        case ACH_TRIGGER_STATE_TRIGGERED:
        case ACH_TRIGGER_STATE_DISABLED:
            return ACH_TRIGGER_STATE_INACTIVE;
        default:
            break;
    }
    ach_update_memref_values(self->memrefs, peek, ud);
    ach_eval_state_t eval;
    memset(&eval, 0, sizeof(eval));
    eval.peek = peek;
    eval.peek_userdata = ud;

    int ret, is_paused, is_primed;
    if (self->requirement)
    {
        ret = ach_condset_test(self->requirement, &eval);
        is_paused = self->requirement->is_paused;
        // An empty core group does not count as primed, whereas a missing one leaves the decision
        // to the alternatives.
        is_primed = self->requirement->conditions ? eval.primed : 0;
    }
    else
    {
        ret = 1;
        is_paused = 0;
        is_primed = 1;
    }
    if (self->alternative)
    {
        int sub = 0, sub_paused = 1, sub_primed = 0;
        for (ach_condset_t *c = self->alternative; c; c = c->next)
        {
            // The call stands on the right of |= so that each alternative is evaluated even after
            // one was true; || would skip the others and their hits would not be counted. One true
            // or primed alternative is enough, but all must be paused for the trigger to be
            // paused.
            sub |= ach_condset_test(c, &eval);
            sub_paused &= c->is_paused;
            sub_primed |= c->conditions ? eval.primed : 0;
        }
        ret &= sub;
        is_primed &= sub_primed;
        is_paused |= sub_paused;
    }
    // While paused, the last measured value is kept.
    if (!is_paused)
        self->measured_value = eval.measured_value;

    // Conditions that already hold when watching begins do not fire the trigger. Its hits are
    // cleared and it goes on waiting until a call on which it is false.
    if (self->state == ACH_TRIGGER_STATE_WAITING && ret)
    {
        ach_trigger_reset(self);
        return ACH_TRIGGER_STATE_WAITING;
    }
    // Reset is tested before success, so a ResetIf in one alternative holds the trigger back even
    // when another alternative is true. RESET is reported only if hits had been recorded on an
    // earlier call; otherwise the normal state update below follows with nothing primed.
    if (eval.was_reset)
    {
        ach_trigger_clear_hits(self);
        if (eval.measured_from_hits)
            self->measured_value = 0;
        if (self->has_hits)
        {
            self->has_hits = 0;
            if (self->state == ACH_TRIGGER_STATE_PRIMED)
                self->state = ACH_TRIGGER_STATE_ACTIVE;
            return ACH_TRIGGER_STATE_RESET;
        }
        eval.has_hits = 0;
        is_primed = 0;
    }
    else if (ret)
    {
        self->state = ACH_TRIGGER_STATE_TRIGGERED;
        return ACH_TRIGGER_STATE_TRIGGERED;
    }
    self->has_hits = eval.has_hits;
    if (is_paused)
        self->state = ACH_TRIGGER_STATE_PAUSED;
    else if (is_primed)
        self->state = ACH_TRIGGER_STATE_PRIMED;
    else
        self->state = ACH_TRIGGER_STATE_ACTIVE;
    // A ResetNextIf that wiped hits is reported as RESET for this call only; the stored state
    // keeps its real value.
    return eval.was_cond_reset ? (int)ACH_TRIGGER_STATE_RESET : (int)self->state;
}
