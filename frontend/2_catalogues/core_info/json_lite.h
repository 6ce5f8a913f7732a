// JSON of the frontend's own small files (the core information cache, runtime logs, disk index
// files): a tree read through the common JSON reader, and an indented writer (two spaces per
// level) into a text that is then written to its file in one piece.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

enum json_kind
{
    JV_NULL = 0,
    JV_BOOL,
    JV_NUMBER,
    JV_STRING,
    JV_ARRAY,
    JV_OBJECT
};

struct json_member;

struct json_value
{
    json_kind kind = JV_NULL;
    bool boolean = false;
    std::string text;                 // string contents, or the number exactly as written
    std::vector<json_value> items;    // array elements
    std::vector<json_member> members; // object members in file order

    // The last member with that key, or null.
    const json_value *get(const char *key) const;
};

struct json_member
{
    std::string key;
    json_value value;
};

struct json_error
{
    int line = 0;
    int column = 0;
    size_t offset = 0;
    std::string message;
};

// Parses the whole text; false with the error filled on malformed input. Nesting is bounded.
bool json_parse(const char *text, size_t len, json_value *out, json_error *err);

// Indented writer: members and elements one per line.
struct json_writer_lite
{
    std::string out;
    int depth = 0;
    std::vector<bool> first;

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(const char *k);
    void value_string(const char *s);
    void value_raw(const char *s); // numbers, true/false
    void value_bool(bool b);
    void value_uint(unsigned long long v);
    void value_int(long long v);

private:
    void element_prefix();
    bool after_key = false;
};

void json_escape_append(std::string *out, const char *s);
