// The query language: parser, predicate tree and evaluation.
#include "2_catalogues/database/vdb_query.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <compat/fnmatch.h>

namespace
{

// Compiles query text into a tree of predicate calls and runs that tree against a record.
// vdb_query_compile goes through the text by recursive descent: parse_call and parse_table each
// fill a vdb_invocation, whose arguments are literals or further invocations. vdb_query_match
// calls the root predicate on the record, and the predicates go down the same tree through
// argument_matches. The first error found is written to query_error, which later failures on the
// same thread overwrite. A query counts its references, and the last vdb_query_free releases the
// tree.
struct vdb_argument;
// The parser does not check the number or kind of arguments against the function, so a predicate
// has to test them itself and answer false when they do not fit.
typedef bool (*vdb_predicate)(const vdb_value *input, unsigned argc, const vdb_argument *argv);

struct vdb_invocation
{
    vdb_predicate func;
    unsigned argc;
    vdb_argument *argv;
};

enum
{
    // Zero on purpose of clearing: a zeroed argument counts as a call without arguments, which
    // argument_free can handle.
    ARG_INVOCATION = 0,
    ARG_LITERAL = 1
};

// kind decides which of the two other members is in use; evaluation and freeing look only at that
// one.
struct vdb_argument
{
    int kind;
    vdb_value value;
    vdb_invocation invocation;
};

// A table spends two arguments on each field, key and value, so it holds at most 25 fields.
#define QUERY_MAX_ARGS 50
// Deepest nesting of calls and tables the parser accepts.
#define QUERY_MAX_DEPTH 32

// vdb_query_compile hands out a pointer to this buffer, so a message has to be used or copied
// before the thread's next failing compile, and it must not be freed.
thread_local char query_error[256];

// ---------------------------------------------------------------------------------------------
// Evaluation
// ---------------------------------------------------------------------------------------------

bool invoke(const vdb_invocation *inv, const vdb_value *input)
{
    return inv->func(input, inv->argc, inv->argv);
}

// This is where evaluation recurses: a nested call gets the same input as the predicate around it,
// and a literal is compared for equality.
bool argument_matches(const vdb_argument *arg, const vdb_value *input)
{
    if (arg->kind == ARG_INVOCATION)
        return invoke(&arg->invocation, input);
    // A number written in a query matches an unsigned value of the same 64 bits.
    if (arg->value.type == VDB_TYPE_INT && input->type == VDB_TYPE_UINT)
        return (uint64_t)arg->value.val.int_ == input->val.uint_;
    return vdb_value_compare(&arg->value, input) == 0;
}

bool pred_is_true(const vdb_value *input, unsigned argc, const vdb_argument *)
{
    return argc == 0 && input->type == VDB_TYPE_BOOL && input->val.boolean;
}

// Stops at the first match; without arguments it matches nothing.
bool pred_or(const vdb_value *input, unsigned argc, const vdb_argument *argv)
{
    for (unsigned i = 0; i < argc; i++)
        if (argument_matches(&argv[i], input))
            return true;
    return false;
}

bool pred_and(const vdb_value *input, unsigned argc, const vdb_argument *argv)
{
    // Without this test an empty argument list would fall through the loop and match everything.
    if (argc == 0)
        return false;
    for (unsigned i = 0; i < argc; i++)
        if (!argument_matches(&argv[i], input))
            return false;
    return true;
}

// Both bounds belong to the range: between(1990, 1999) matches 1990 and 1999. Bounds that are not
// number literals make it false.
bool pred_between(const vdb_value *input, unsigned argc, const vdb_argument *argv)
{
    if (argc != 2 || argv[0].kind != ARG_LITERAL || argv[1].kind != ARG_LITERAL ||
        argv[0].value.type != VDB_TYPE_INT || argv[1].value.type != VDB_TYPE_INT)
        return false;
    int64_t low = argv[0].value.val.int_, high = argv[1].value.val.int_;
    if (input->type == VDB_TYPE_INT)
        return low <= input->val.int_ && input->val.int_ <= high;
    if (input->type == VDB_TYPE_UINT)
        return input->val.uint_ >= (uint64_t)low && (int64_t)input->val.uint_ <= high;
    return false;
}

bool pred_glob(const vdb_value *input, unsigned argc, const vdb_argument *argv)
{
    if (argc != 1 || argv[0].kind != ARG_LITERAL || argv[0].value.type != VDB_TYPE_STRING ||
        input->type != VDB_TYPE_STRING)
        return false;
    // Both buffers are zero-terminated by the code that built them, which the matcher needs as it
    // gets no lengths. It answers 0 for a match.
    return compat_fnmatch(argv[0].value.val.string.buff, input->val.string.buff) == 0;
}

// The arguments alternate between key and condition: {year:1990,name:"A"} arrives as "year", 1990,
// "name", "A". All conditions must hold, and fields of the record that the table does not name are
// ignored.
bool pred_table(const vdb_value *input, unsigned argc, const vdb_argument *argv)
{
    if (input->type != VDB_TYPE_MAP)
        return true;
    vdb_value nil;
    std::memset(&nil, 0, sizeof(nil));
    for (unsigned i = 0; i + 1 < argc; i += 2)
    {
        // A field the record lacks is tested as nil, so {name:nil} matches records without a name.
        const vdb_value *found = &nil;
        for (uint32_t k = 0; k < input->val.map.len; k++)
            if (vdb_value_compare(&argv[i].value, &input->val.map.items[k].key) == 0)
            {
                found = &input->val.map.items[k].value;
                break;
            }
        if (!argument_matches(&argv[i + 1], found))
            return false;
    }
    return true;
}

struct builtin
{
    const char *name;
    vdb_predicate func;
};

const builtin builtins[] = {{"is_true", pred_is_true},
                            {"or", pred_or},
                            {"and", pred_and},
                            {"between", pred_between},
                            {"glob", pred_glob}};

// ---------------------------------------------------------------------------------------------
// Freeing
// ---------------------------------------------------------------------------------------------

void invocation_free(vdb_invocation *inv);

void argument_free(vdb_argument *arg)
{
    if (arg->kind == ARG_LITERAL)
        vdb_value_free(&arg->value);
    else
        invocation_free(&arg->invocation);
}

// Releases the arguments depth first, then their array. Clearing argv and argc makes a second call
// do nothing, and a call that failed halfway is freed by the arguments it had gathered so far.
void invocation_free(vdb_invocation *inv)
{
    for (unsigned i = 0; i < inv->argc; i++)
        argument_free(&inv->argv[i]);
    std::free(inv->argv);
    inv->argv = nullptr;
    inv->argc = 0;
}

// ---------------------------------------------------------------------------------------------
// Parser
// ---------------------------------------------------------------------------------------------

struct parser
{
    // Borrowed from the caller and bounded by len, so it need not be zero-terminated. Literals are
    // copied out of it, and the finished query does not refer to it.
    const char *text;
    size_t len;
    // Never moves past len; starts_with subtracts it from len and would wrap around otherwise.
    size_t pos;
    bool failed;
};

void fail(parser *p, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void fail(parser *p, const char *fmt, ...)
{
    // Only the first failure is recorded. Callers on the way out may report again without
    // replacing the message that names the real cause.
    if (p->failed)
        return;
    p->failed = true;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(query_error, sizeof(query_error), fmt, ap);
    va_end(ap);
}

void fail_at(parser *p, const char *what)
{
    // Messages start with the byte position, as in "12::Expected string".
    fail(p, "%llu::%s", (unsigned long long)p->pos, what);
}

bool at_end(const parser *p)
{
    return p->pos >= p->len;
}

// Gives a zero byte at the end, so callers can compare with a wanted character without a bounds
// check of their own.
char peek(const parser *p)
{
    return at_end(p) ? '\0' : p->text[p->pos];
}

bool is_space(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

void skip_space(parser *p)
{
    while (!at_end(p) && is_space(p->text[p->pos]))
        p->pos++;
}

bool starts_with(const parser *p, const char *word)
{
    size_t n = std::strlen(word);
    return p->len - p->pos >= n && std::memcmp(p->text + p->pos, word, n) == 0;
}

// Requires c at the position; reports what stands there instead.
bool require(parser *p, char c)
{
    if (at_end(p))
    {
        fail_at(p, "Unexpected EOF");
        return false;
    }
    if (p->text[p->pos] != c)
    {
        fail(p, "%llu::Expected '%c' found '%c'", (unsigned long long)p->pos, c, p->text[p->pos]);
        return false;
    }
    p->pos++;
    return true;
}

// An identifier: a letter, then letters, digits and '_'.
size_t identifier(parser *p)
{
    size_t start = p->pos;
    if (at_end(p) || !is_letter(p->text[p->pos]))
        return 0;
    while (!at_end(p) &&
           (is_letter(p->text[p->pos]) || is_digit(p->text[p->pos]) || p->text[p->pos] == '_'))
        p->pos++;
    return p->pos - start;
}

// Quoted text runs to the next quote of the same kind, with no escapes, so a text containing one
// kind of quote has to be written in the other. A leading b means the text is pairs of hexadecimal
// digits and gives a binary value.
bool parse_string(parser *p, vdb_value *out)
{
    bool binary = false;
    if (peek(p) == 'b')
    {
        binary = true;
        p->pos++;
    }
    char quote = peek(p);
    if (quote != '"' && quote != '\'')
    {
        fail_at(p, at_end(p) ? "Unexpected EOF" : "Expected string");
        return false;
    }
    size_t start = ++p->pos;
    while (!at_end(p) && p->text[p->pos] != quote)
        p->pos++;
    if (at_end(p))
    {
        fail_at(p, "Unexpected EOF");
        return false;
    }
    size_t n = p->pos - start;
    p->pos++;
    if (!binary)
    {
        char *buff = (char *)std::malloc(n + 1);
        if (!buff)
        {
            fail(p, "Out of memory");
            return false;
        }
        std::memcpy(buff, p->text + start, n);
        buff[n] = '\0';
        out->type = VDB_TYPE_STRING;
        out->val.string.buff = buff;
        out->val.string.len = (uint32_t)n;
        return true;
    }
    // Each byte takes two digits, so an odd count is refused. The position goes back to the first
    // digit so that the message points there.
    if (n % 2)
    {
        p->pos = start;
        fail_at(p, "Expected string");
        return false;
    }
    char *buff = (char *)std::malloc(n / 2 + 1);
    if (!buff)
    {
        fail(p, "Out of memory");
        return false;
    }
    for (size_t i = 0; i < n; i += 2)
    {
        int v = 0;
        for (size_t k = 0; k < 2; k++)
        {
            char c = p->text[start + i + k];
            // Only capital A to F are accepted as hexadecimal letters.
            int d = is_digit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0)
            {
                std::free(buff);
                p->pos = start + i + k;
                fail_at(p, "Expected string");
                return false;
            }
            // The first digit of a pair is the high half: for 4A this gives 4, then 4 * 16 + 10 =
            // 74.
            v = v * 16 + d;
        }
        buff[i / 2] = (char)v;
    }
    buff[n / 2] = '\0';
    out->type = VDB_TYPE_BINARY;
    out->val.binary.buff = buff;
    out->val.binary.len = (uint32_t)(n / 2);
    return true;
}

// Accepts decimal digits only, without a sign, so numbers in a query are zero or greater. They are
// always stored as signed, which argument_matches and pred_between take into account for unsigned
// input.
bool parse_number(parser *p, vdb_value *out)
{
    size_t start = p->pos;
    while (!at_end(p) && is_digit(p->text[p->pos]))
        p->pos++;
    char digits[32];
    size_t n = p->pos - start;
    if (n == 0 || n >= sizeof(digits))
    {
        p->pos = start;
        fail_at(p, "Expected number");
        return false;
    }
    // Copied because strtoll needs a terminator that the query text may not have. The length check
    // above keeps room for it.
    std::memcpy(digits, p->text + start, n);
    digits[n] = '\0';
    // strtoll reports overflow only through errno and does not clear it on success.
    // 9223372036854775808, one above the largest value, is refused here.
    errno = 0;
    long long v = std::strtoll(digits, nullptr, 10);
    if (errno == ERANGE)
    {
        p->pos = start;
        fail_at(p, "Expected number");
        return false;
    }
    out->type = VDB_TYPE_INT;
    out->val.int_ = v;
    return true;
}

// A value: false with nothing consumed and no error when the character starts none.
bool parse_value(parser *p, vdb_value *out, bool *none)
{
    // Zeroed at once, so that the caller can free the value after any failure below.
    std::memset(out, 0, sizeof(*out));
    *none = false;
    if (starts_with(p, "nil"))
    {
        p->pos += 3;
        out->type = VDB_TYPE_NIL;
        return true;
    }
    if (starts_with(p, "true") || starts_with(p, "false"))
    {
        bool t = starts_with(p, "true");
        p->pos += t ? 4 : 5;
        out->type = VDB_TYPE_BOOL;
        out->val.boolean = t;
        return true;
    }
    char c = peek(p);
    if (c == 'b' || c == '"' || c == '\'')
        return parse_string(p, out);
    if (is_digit(c))
        return parse_number(p, out);
    *none = true;
    return false;
}

bool parse_call(parser *p, vdb_invocation *out, unsigned depth);
bool parse_table(parser *p, vdb_invocation *out, unsigned depth);

// Takes over *arg whatever the outcome: it is moved into the list, or freed on failure. Callers
// must not free it afterwards.
bool append_argument(parser *p, vdb_invocation *inv, vdb_argument *arg)
{
    if (inv->argc >= QUERY_MAX_ARGS)
    {
        argument_free(arg);
        fail(p, "Too many arguments in function call.");
        return false;
    }
    // The result goes into a separate pointer because a failed realloc leaves the old array in
    // place, and inv still has to free it.
    vdb_argument *grown = (vdb_argument *)std::realloc(inv->argv, (inv->argc + 1) * sizeof(*grown));
    if (!grown)
    {
        argument_free(arg);
        fail(p, "Out of memory");
        return false;
    }
    inv->argv = grown;
    inv->argv[inv->argc++] = *arg;
    return true;
}

// An argument; *none when the character there starts none (the caller reports it).
bool parse_argument(parser *p, vdb_argument *arg, bool *none, unsigned depth)
{
    std::memset(arg, 0, sizeof(*arg));
    *none = false;
    skip_space(p);
    char c = peek(p);
    // Letters start a call unless they begin a literal. The two tests with a quote separate b"4A"
    // from a name such as between.
    if (is_letter(c) && !starts_with(p, "nil") && !starts_with(p, "true") &&
        !starts_with(p, "false") && !starts_with(p, "b\"") && !starts_with(p, "b'"))
    {
        arg->kind = ARG_INVOCATION;
        return parse_call(p, &arg->invocation, depth + 1);
    }
    if (c == '{')
    {
        arg->kind = ARG_INVOCATION;
        return parse_table(p, &arg->invocation, depth + 1);
    }
    arg->kind = ARG_LITERAL;
    return parse_value(p, &arg->value, none);
}

bool parse_call(parser *p, vdb_invocation *out, unsigned depth)
{
    // Zeroed before the first possible failure, because the callers free the invocation after an
    // error too.
    std::memset(out, 0, sizeof(*out));
    if (depth > QUERY_MAX_DEPTH)
    {
        fail_at(p, "Expression nested too deeply");
        return false;
    }
    size_t name_at = p->pos;
    size_t name_len = identifier(p);
    skip_space(p);
    if (!require(p, '('))
        return false;
    // Compares only as many characters as were written, so a leading part of a name selects the
    // function as well; the first fitting entry of builtins is taken.
    for (const builtin &b : builtins)
        if (name_len <= std::strlen(b.name) &&
            std::strncmp(b.name, p->text + name_at, name_len) == 0)
        {
            out->func = b.func;
            break;
        }
    if (!out->func)
    {
        // The precision of %.*s is an int, so the length is capped before the cast.
        int shown = (int)(name_len > 200 ? 200 : name_len);
        fail(p, "%llu::Unknown function '%.*s'", (unsigned long long)p->pos, shown,
             p->text + name_at);
        return false;
    }
    skip_space(p);
    for (;;)
    {
        // Tested at the start of each round, which allows an empty list and also a comma before
        // the closing parenthesis: or(1,2,) has two arguments.
        if (peek(p) == ')')
        {
            p->pos++;
            return true;
        }
        vdb_argument arg;
        bool none = false;
        if (!parse_argument(p, &arg, &none, depth))
        {
            // Nothing has been reported in this case. The character is known not to be a closing
            // parenthesis, so require fails and writes the message.
            if (none)
                require(p, ')');
            // Releases what a nested call had collected before it failed; the arguments already
            // appended belong to out and are freed with it.
            argument_free(&arg);
            return false;
        }
        if (!append_argument(p, out, &arg))
            return false;
        skip_space(p);
        if (peek(p) == ',')
        {
            p->pos++;
            skip_space(p);
            continue;
        }
        return require(p, ')');
    }
}

bool parse_table(parser *p, vdb_invocation *out, unsigned depth)
{
    std::memset(out, 0, sizeof(*out));
    // A table is a call of pred_table with its fields as arguments, so evaluation and freeing need
    // no case of their own for it.
    out->func = pred_table;
    if (depth > QUERY_MAX_DEPTH)
    {
        fail_at(p, "Expression nested too deeply");
        return false;
    }
    if (!require(p, '{'))
        return false;
    skip_space(p);
    for (;;)
    {
        if (peek(p) == '}')
        {
            p->pos++;
            return true;
        }
        vdb_argument key;
        std::memset(&key, 0, sizeof(key));
        key.kind = ARG_LITERAL;
        char c = peek(p);
        // A bare word is a string key, so {year:1990} and {"year":1990} mean the same. Words such
        // as nil or true are ordinary names in this place.
        if (is_letter(c) && !starts_with(p, "b\"") && !starts_with(p, "b'"))
        {
            size_t start = p->pos;
            size_t n = identifier(p);
            char *buff = (char *)std::malloc(n + 1);
            if (!buff)
            {
                fail(p, "Out of memory");
                return false;
            }
            std::memcpy(buff, p->text + start, n);
            buff[n] = '\0';
            key.value.type = VDB_TYPE_STRING;
            key.value.val.string.buff = buff;
            key.value.val.string.len = (uint32_t)n;
        }
        else if (c == '"' || c == '\'' || c == 'b')
        {
            if (!parse_string(p, &key.value))
                return false;
        }
        else
        {
            fail_at(p, at_end(p) ? "Unexpected EOF" : "Expected string");
            return false;
        }
        // Keys go in at even positions and their conditions right after them, the layout
        // pred_table steps through. If the condition then fails to parse, the lone key is freed
        // with out.
        if (!append_argument(p, out, &key))
            return false;
        skip_space(p);
        if (!require(p, ':'))
            return false;
        skip_space(p);
        vdb_argument value;
        bool none = false;
        if (!parse_argument(p, &value, &none, depth))
        {
            if (none)
                require(p, '}');
            argument_free(&value);
            return false;
        }
        if (!append_argument(p, out, &value))
            return false;
        skip_space(p);
        if (peek(p) == ',')
        {
            p->pos++;
            skip_space(p);
            continue;
        }
        return require(p, '}');
    }
}

} // namespace

struct vdb_query
{
    // Part of the query's own memory, so only its argument array has to be released separately.
    vdb_invocation root;
    int ref_count;
};

// Returns a query holding one reference, which the caller drops with vdb_query_free, or null with
// *error pointing to the message. Null text is treated as empty and fails.
vdb_query *vdb_query_compile(const char *text, size_t len, const char **error)
{
    if (error)
        *error = nullptr;
    parser p{text ? text : "", text ? len : 0, 0, false};
    vdb_query *q = (vdb_query *)std::calloc(1, sizeof(*q));
    if (!q)
    {
        std::snprintf(query_error, sizeof(query_error), "Out of memory");
        if (error)
            *error = query_error;
        return nullptr;
    }
    q->ref_count = 1;
    skip_space(&p);
    bool ok = false;
    // The outermost expression must be a table or a call; a bare literal is refused.
    if (at_end(&p))
        fail_at(&p, "Unexpected EOF");
    else if (peek(&p) == '{')
        ok = parse_table(&p, &q->root, 0);
    else if (is_letter(peek(&p)))
        ok = parse_call(&p, &q->root, 0);
    else
        fail(&p, "%llu::Expected EOF found '%c'", (unsigned long long)p.pos, peek(&p));
    // Anything but white space behind a complete expression is an error, so {a:1} {b:2} does not
    // compile.
    if (ok)
    {
        skip_space(&p);
        if (!at_end(&p))
        {
            fail(&p, "%llu::Expected EOF found '%c'", (unsigned long long)p.pos, peek(&p));
            ok = false;
        }
    }
    if (!ok)
    {
        // The query came zeroed from calloc, so this also works when parsing failed before the
        // root was filled in.
        invocation_free(&q->root);
        std::free(q);
        if (error)
            *error = query_error;
        return nullptr;
    }
    return q;
}

void vdb_query_ref(vdb_query *query)
{
    if (query)
        query->ref_count++;
}

// Drops one reference and frees the tree with the last. A cursor holds one as well, so the query
// outlives the caller's own release until that cursor is closed.
void vdb_query_free(vdb_query *query)
{
    if (!query || --query->ref_count > 0)
        return;
    invocation_free(&query->root);
    std::free(query);
}

// A null query or record never matches. vdb_cursor_read_item therefore tests for a missing query
// itself, where it means that every record passes.
bool vdb_query_match(const vdb_query *query, const vdb_value *record)
{
    return query && record && query->root.func && invoke(&query->root, record);
}
