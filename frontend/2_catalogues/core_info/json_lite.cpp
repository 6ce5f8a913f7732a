#include "2_catalogues/core_info/json_lite.h"

#include <formats/json_reader.h>

#include <cstdio>
#include <cstring>

namespace
{
constexpr size_t JSON_MAX_DEPTH = 64;

// Builds the tree from the common library's pull reader.
struct tree_builder
{
    std::vector<json_value *> stack;
    json_value *root;
    std::string pending_key;
    bool have_key = false;
    bool root_done = false;
    json_error *err;

    json_value *place()
    {
        if (stack.empty())
        {
            if (root_done)
                return nullptr;
            root_done = true;
            return root;
        }
        json_value *top = stack.back();
        if (top->kind == JV_ARRAY)
        {
            top->items.emplace_back();
            return &top->items.back();
        }
        if (!have_key)
            return nullptr;
        have_key = false;
        top->members.push_back(json_member{std::move(pending_key), json_value()});
        pending_key.clear();
        return &top->members.back().value;
    }

    bool open(json_kind kind)
    {
        if (stack.size() >= JSON_MAX_DEPTH)
            return false;
        json_value *v = place();
        if (!v)
            return false;
        v->kind = kind;
        stack.push_back(v);
        return true;
    }

    bool scalar(json_kind kind, const char *text, size_t len, bool b)
    {
        json_value *v = place();
        if (!v)
            return false;
        v->kind = kind;
        if (text)
            v->text.assign(text, len);
        v->boolean = b;
        return true;
    }

    static tree_builder *self(void *c)
    {
        return static_cast<tree_builder *>(c);
    }
    static bool on_member(void *c, const char *t, size_t n)
    {
        self(c)->pending_key.assign(t, n);
        self(c)->have_key = true;
        return true;
    }
    static bool on_string(void *c, const char *t, size_t n)
    {
        return self(c)->scalar(JV_STRING, t, n, false);
    }
    static bool on_number(void *c, const char *t, size_t n)
    {
        return self(c)->scalar(JV_NUMBER, t, n, false);
    }
    static bool on_object_start(void *c)
    {
        return self(c)->open(JV_OBJECT);
    }
    static bool on_array_start(void *c)
    {
        return self(c)->open(JV_ARRAY);
    }
    static bool on_end(void *c)
    {
        if (self(c)->stack.empty())
            return false;
        self(c)->stack.pop_back();
        return true;
    }
    static bool on_bool(void *c, bool b)
    {
        return self(c)->scalar(JV_BOOL, nullptr, 0, b);
    }
    static bool on_null(void *c)
    {
        return self(c)->scalar(JV_NULL, nullptr, 0, false);
    }
    static void on_error(void *c, int line, int column, const char *message)
    {
        if (self(c)->err)
        {
            self(c)->err->line = line;
            self(c)->err->column = column;
            self(c)->err->message = message ? message : "";
        }
    }
};
} // namespace

const json_value *json_value::get(const char *key) const
{
    const json_value *found = nullptr;
    for (const auto &m : members)
        if (m.key == key)
            found = &m.value;
    return found;
}

bool json_parse(const char *text, size_t len, json_value *out, json_error *err)
{
    *out = json_value();
    std::string copy(text ? text : "", text ? len : 0);
    tree_builder b;
    b.root = out;
    b.err = err;
    if (err)
        *err = json_error();
    bool ok = json_parse_string(
        copy.c_str(), &b,
        JSON_READER_SKIP_BOM | JSON_READER_COMMENTS | JSON_READER_RAW_CONTROLS |
            JSON_READER_REPLACE_BAD_ENCODING,
        tree_builder::on_member, tree_builder::on_string, tree_builder::on_number,
        tree_builder::on_object_start, tree_builder::on_end, tree_builder::on_array_start,
        tree_builder::on_end, tree_builder::on_bool, tree_builder::on_null, tree_builder::on_error);
    if (ok && !b.root_done)
    {
        ok = false;
        if (err && err->message.empty())
            err->message = "no data";
    }
    if (!ok && err && err->message.empty())
        err->message = "format error";
    return ok;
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
