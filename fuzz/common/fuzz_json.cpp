// Reads arbitrary bytes as JSON under every option set; a text that parses is written back
// through the writer token by token and must parse again to the same tokens.
#include <formats/json_reader.h>
#include <formats/json_writer.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Reads a text token by token and records each token as its kind number and text, for example a
// number 5 as the kind, a colon and "5". When a second string is given, tokens() also drives a
// writer in step with the reader, and collect() appends the writer's output to that string. The
// entry point first runs the reader alone under three option sets. It then reads with no options,
// writes the text anew, reads the result and compares both token lists.
static int collect(const void *data, int len, void *user)
{
    static_cast<std::string *>(user)->append(static_cast<const char *>(data), (size_t)len);
    return len;
}

static bool tokens(const std::string &text, unsigned options, std::vector<std::string> *out,
                   std::string *rewritten)
{
    json_buffer_source src = {text.data(), text.data() + text.size()};
    json_reader *r = json_reader_open(json_reader_buffer_read_cb, &src, 64);
    json_reader_set_options(r, options);
    json_writer *w = rewritten ? json_writer_open(collect, rewritten) : nullptr;
    // The bottom entry stands for the text outside any container, so a top-level value has a
    // counter too. Kind 1 is an object, 2 an array.
    std::vector<std::pair<int, int>> stack = {{0, 0}}; // container kind, tokens so far
    bool ok = false;
    for (;;)
    {
        json_token_kind k = json_reader_next(r);
        size_t len = 0;
        const char *s =
            (k == JSON_STRING || k == JSON_NUMBER) ? json_reader_get_string(r, &len) : "";
        if (k == JSON_DONE)
        {
            ok = true;
            break;
        }
        if (k == JSON_ERROR)
        {
            size_t n;
            json_reader_get_source_context(r, &n);
            break;
        }
        out->push_back(std::to_string(k) + ":" + std::string(s, len));
        if (k == JSON_OBJECT_END || k == JSON_ARRAY_END)
            stack.pop_back();
        else
        {
            auto &top = stack.back();
            top.second++;
            // Keys and values both count here, so an odd count is a key and an even one a value.
            // For {"a":1,"b":2} the counts 1 to 4 write nothing, a colon, a comma and a colon; the
            // first key passes length 0.
            if (w && top.first == 1)
                json_writer_raw(w, (top.second & 1) ? "," : ":", top.second > 1 ? 1 : 0);
            else if (w && top.first == 2 && top.second > 1)
                json_writer_add_comma(w);
        }
        // Pushed only after the parent has counted the container and written its separator, since
        // it is one value of that parent.
        if (k == JSON_OBJECT || k == JSON_ARRAY)
            stack.push_back({k == JSON_OBJECT ? 1 : 2, 0});
        if (!w)
            continue;
        switch (k)
        {
            case JSON_OBJECT:
                json_writer_start_object(w);
                break;
            case JSON_ARRAY:
                json_writer_start_array(w);
                break;
            case JSON_OBJECT_END:
                json_writer_end_object(w);
                break;
            case JSON_ARRAY_END:
                json_writer_end_array(w);
                break;
            case JSON_NUMBER:
                // The number's source text is copied as it stands, so no conversion can change the
                // token that is compared later.
                json_writer_raw(w, s, (int)len);
                break;
            case JSON_TRUE:
                json_writer_add_bool(w, true);
                break;
            case JSON_FALSE:
                json_writer_add_bool(w, false);
                break;
            case JSON_NULL:
                json_writer_raw(w, "null", 4);
                break;
            default:
                // Strings go without their length, so one holding a NUL would be cut short; the
                // caller leaves out texts with such escapes for this reason.
                json_writer_add_string(w, s);
                break;
        }
    }
    json_reader_free(r);
    if (w && !json_writer_free(w))
        abort();
    return ok;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    for (unsigned options : {0x7Fu, 0x12u, 0x08u})
    {
        std::vector<std::string> seen;
        tokens(text, options, &seen, nullptr);
    }
    // A strictly valid text without NUL escapes survives a rewrite token for token.
    std::vector<std::string> first, second;
    std::string rewritten, again;
    if (tokens(text, 0, &first, &rewritten) && text.find("\\u0000") == std::string::npos)
    {
        if (!tokens(rewritten, 0, &second, &again) || first != second)
            abort();
    }
    json_parse_string(text.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr);
    return 0;
}
