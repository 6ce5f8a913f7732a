#include "core_info/json_lite.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int JSON_MAX_DEPTH = 64;

struct parser
{
    const char *p;
    const char *end;
    const char *begin;
    json_error *err;

    bool fail(const char *msg)
    {
        if (err)
        {
            err->offset = static_cast<size_t>(p - begin);
            err->line = 1;
            const char *line_start = begin;
            for (const char *q = begin; q < p; q++)
                if (*q == '\n')
                {
                    err->line++;
                    line_start = q + 1;
                }
            err->column = static_cast<int>(p - line_start) + 1;
            err->message = msg;
        }
        return false;
    }

    void skip_ws()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            p++;
    }

    static void put_utf8(std::string *s, unsigned cp)
    {
        if (cp < 0x80)
            s->push_back(static_cast<char>(cp));
        else if (cp < 0x800)
        {
            s->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            s->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            s->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else
        {
            s->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            s->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            s->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    bool hex4(unsigned *out)
    {
        if (end - p < 4)
            return fail("truncated escape");
        unsigned v = 0;
        for (int i = 0; i < 4; i++)
        {
            char c = *p++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                return fail("bad escape");
        }
        *out = v;
        return true;
    }

    bool string(std::string *s)
    {
        p++; // opening quote
        while (p < end)
        {
            char c = *p++;
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("control character in string");
            if (c != '\\')
            {
                s->push_back(c);
                continue;
            }
            if (p >= end)
                break;
            char e = *p++;
            switch (e)
            {
            case '"':
            case '\\':
            case '/':
                s->push_back(e);
                break;
            case 'b':
                s->push_back('\b');
                break;
            case 'f':
                s->push_back('\f');
                break;
            case 'n':
                s->push_back('\n');
                break;
            case 'r':
                s->push_back('\r');
                break;
            case 't':
                s->push_back('\t');
                break;
            case 'u':
            {
                unsigned cp;
                if (!hex4(&cp))
                    return false;
                if (cp >= 0xD800 && cp < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u')
                {
                    p += 2;
                    unsigned lo;
                    if (!hex4(&lo))
                        return false;
                    if (lo >= 0xDC00 && lo < 0xE000)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    else
                        cp = '?';
                }
                else if (cp >= 0xD800 && cp < 0xE000)
                    cp = '?';
                put_utf8(s, cp);
                break;
            }
            default:
                return fail("bad escape");
            }
        }
        return fail("unterminated string");
    }

    bool number(json_value *v)
    {
        const char *s = p;
        if (p < end && *p == '-')
            p++;
        if (p >= end || *p < '0' || *p > '9')
            return fail("bad number");
        while (p < end && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-'))
            p++;
        v->kind = JSON_NUMBER;
        v->text.assign(s, static_cast<size_t>(p - s));
        return true;
    }

    bool literal(const char *word, json_value *v, json_kind kind, bool b)
    {
        size_t n = std::strlen(word);
        if (static_cast<size_t>(end - p) < n || std::memcmp(p, word, n) != 0)
            return fail("unexpected token");
        p += n;
        v->kind = kind;
        v->boolean = b;
        return true;
    }

    bool value(json_value *v, int depth)
    {
        if (depth > JSON_MAX_DEPTH)
            return fail("nesting too deep");
        skip_ws();
        if (p >= end)
            return fail("unexpected end of input");
        switch (*p)
        {
        case '{':
        {
            v->kind = JSON_OBJECT;
            p++;
            skip_ws();
            if (p < end && *p == '}')
            {
                p++;
                return true;
            }
            for (;;)
            {
                skip_ws();
                if (p >= end || *p != '"')
                    return fail("expected member name");
                std::string key;
                if (!string(&key))
                    return false;
                skip_ws();
                if (p >= end || *p != ':')
                    return fail("expected ':'");
                p++;
                v->members.emplace_back(std::move(key), json_value());
                if (!value(&v->members.back().second, depth + 1))
                    return false;
                skip_ws();
                if (p < end && *p == ',')
                {
                    p++;
                    continue;
                }
                if (p < end && *p == '}')
                {
                    p++;
                    return true;
                }
                return fail("expected ',' or '}'");
            }
        }
        case '[':
        {
            v->kind = JSON_ARRAY;
            p++;
            skip_ws();
            if (p < end && *p == ']')
            {
                p++;
                return true;
            }
            for (;;)
            {
                v->items.emplace_back();
                if (!value(&v->items.back(), depth + 1))
                    return false;
                skip_ws();
                if (p < end && *p == ',')
                {
                    p++;
                    continue;
                }
                if (p < end && *p == ']')
                {
                    p++;
                    return true;
                }
                return fail("expected ',' or ']'");
            }
        }
        case '"':
            v->kind = JSON_STRING;
            return string(&v->text);
        case 't':
            return literal("true", v, JSON_BOOL, true);
        case 'f':
            return literal("false", v, JSON_BOOL, false);
        case 'n':
            return literal("null", v, JSON_NULL, false);
        default:
            return number(v);
        }
    }
};
} // namespace

const json_value *json_value::get(const char *key) const
{
    const json_value *found = nullptr;
    for (const auto &m : members)
        if (m.first == key)
            found = &m.second;
    return found;
}

bool json_parse(const char *text, size_t len, json_value *out, json_error *err)
{
    parser ps{text, text + len, text, err};
    if (len >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
        ps.p += 3;
    *out = json_value();
    if (!ps.value(out, 0))
        return false;
    ps.skip_ws();
    if (ps.p != ps.end)
        return ps.fail("trailing characters");
    return true;
}

void json_escape_append(std::string *out, const char *s)
{
    out->push_back('"');
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s ? s : ""); *p; p++)
    {
        switch (*p)
        {
        case '"':
            *out += "\\\"";
            break;
        case '\\':
            *out += "\\\\";
            break;
        case '\n':
            *out += "\\n";
            break;
        case '\r':
            *out += "\\r";
            break;
        case '\t':
            *out += "\\t";
            break;
        default:
            if (*p < 0x20)
            {
                char buf[8];
                std::snprintf(buf, sizeof(buf), "\\u%04x", *p);
                *out += buf;
            }
            else
                out->push_back(static_cast<char>(*p));
        }
    }
    out->push_back('"');
}

void json_writer_lite::element_prefix()
{
    if (after_key)
    {
        after_key = false;
        return;
    }
    if (!first.empty())
    {
        if (!first.back())
            out += ",";
        first.back() = false;
        out += "\n";
        out.append(static_cast<size_t>(depth) * 2, ' ');
    }
}

void json_writer_lite::begin_object()
{
    element_prefix();
    out += "{";
    depth++;
    first.push_back(true);
}

void json_writer_lite::end_object()
{
    bool empty = first.back();
    first.pop_back();
    depth--;
    if (!empty)
    {
        out += "\n";
        out.append(static_cast<size_t>(depth) * 2, ' ');
    }
    out += "}";
    if (depth == 0)
        out += "\n";
}

void json_writer_lite::begin_array()
{
    element_prefix();
    out += "[";
    depth++;
    first.push_back(true);
}

void json_writer_lite::end_array()
{
    bool empty = first.back();
    first.pop_back();
    depth--;
    if (!empty)
    {
        out += "\n";
        out.append(static_cast<size_t>(depth) * 2, ' ');
    }
    out += "]";
    if (depth == 0)
        out += "\n";
}

void json_writer_lite::key(const char *k)
{
    element_prefix();
    json_escape_append(&out, k);
    out += ": ";
    after_key = true;
}

void json_writer_lite::value_string(const char *s)
{
    element_prefix();
    json_escape_append(&out, s);
}

void json_writer_lite::value_raw(const char *s)
{
    element_prefix();
    out += s;
}

void json_writer_lite::value_bool(bool b)
{
    value_raw(b ? "true" : "false");
}

void json_writer_lite::value_uint(unsigned long long v)
{
    value_raw(std::to_string(v).c_str());
}

void json_writer_lite::value_int(long long v)
{
    value_raw(std::to_string(v).c_str());
}
