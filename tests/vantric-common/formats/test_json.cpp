/*
 * Checks the JSON reader and writer through their public calls. The reader tests mostly go through
 * read_all, which pulls tokens from a text in memory until the reader finishes or fails and
 * returns a record that outlives the reader. The writer tests collect output in a Sink by way of
 * sink_write and look at it after json_writer_free, because buffered bytes may reach the sink only
 * then. One writer test feeds its output back into read_all, so escaping and unescaping are held
 * against each other.
 */
#include <formats/json_reader.h>
#include <formats/json_writer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Reads a whole text token by token through a small block so that refills happen often.
struct Tokens
{
    // Holds one entry per json_json_next call, the closing JSON_DONE or JSON_ERROR included, so
    // kinds.back() is the verdict on the whole text.
    std::vector<json_token_kind> kinds;
    // Filled for strings and numbers only, so its indices do not line up with kinds. Member names
    // count as strings: {"k":[1,"v"]} gives k, 1, v.
    std::vector<std::string> texts;
    std::string error;
    uint64_t line = 0;
};

// The source holds bare pointers into text, which must stay alive until the loop ends; a temporary
// argument does, since it lives to the end of the calling expression. The end pointer comes from
// size(), so a NUL byte in the text would not cut it short.
Tokens read_all(const std::string &text, unsigned options = 0, int block = 7)
{
    json_buffer_source src = {text.data(), text.data() + text.size()};
    json_reader *r = json_reader_open(json_reader_buffer_read_cb, &src, block);
    json_reader_set_options(r, options);
    Tokens run;
    // The cap turns a reader that never finishes into a failed check on the last kind instead of a
    // hang. A text with more than 10000 tokens would be cut off here too.
    for (int i = 0; i < 10000; i++)
    {
        json_token_kind k = json_reader_next(r);
        run.kinds.push_back(k);
        if (k == JSON_STRING || k == JSON_NUMBER)
        {
            size_t len;
            const char *s = json_reader_get_string(r, &len);
            run.texts.emplace_back(s, len);
        }
        if (k == JSON_DONE || k == JSON_ERROR)
            break;
    }
    // Error and line are taken before the reader is freed. The error is assigned to a std::string
    // on success as well, so the reader must return a non-null pointer even then.
    run.error = json_reader_get_error(r);
    run.line = json_reader_get_line(r);
    json_reader_free(r);
    return run;
}

// Goes by the last token alone, so a text that begins well and breaks later, such as [1]], counts
// as refused.
bool accepted(const std::string &text)
{
    return read_all(text).kinds.back() == JSON_DONE;
}

} // namespace

TEST(JsonReader, AcceptsAndRefusesAsTheGrammarSays)
{
    struct Case
    {
        const char *text;
        bool ok;
    };
    // Run with no options set, so comments and a byte order mark are refused here, while the
    // relaxation checks further down accept them. The mark and the digit 1 are separate literals
    // because a hex escape would otherwise swallow the digit.
    const Case cases[] = {
        {"{}", true},
        {"[]", true},
        {"  \t\r\n 0 \n", true},
        {"-0.5e-3", true},
        {"1E+10", true},
        {"\"\"", true},
        {"\"\\u00e9\\n\\/\\\\\\\"\"", true},
        {"{\"a\":[1,2,{\"b\":null}],\"c\":true,\"d\":false}", true},
        {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", true},
        {"", false},
        {" ", false},
        {"[1,]", false},
        {"{\"a\":1,}", false},
        {"{a:1}", false},
        {"{\"a\" 1}", false},
        {"[1 2]", false},
        {"01", false},
        {"1.", false},
        {".5", false},
        {"-", false},
        {"1e+", false},
        {"1.5.3", false},
        {"+1", false},
        {"tru", false},
        {"nul", false},
        {"True", false},
        {"\"abc", false},
        {"\"a\tb\"", false},
        {"\"\\x\"", false},
        {"\"\\u12g4\"", false},
        {"\"\\udc00\"", false},
        {"\"\\ud83d\"", false},
        {"\"\xc0\xaf\"", false},         // overlong
        {"\"\xed\xa0\x80\"", false},     // encoded surrogate
        {"\"\xf4\x90\x80\x80\"", false}, // above U+10FFFF
        {"\"\xe2\x82\"", false},         // cut sequence
        {"1 2", false},
        {"[1]]", false},
        {"/* c */ 1", false},
        {"\xef\xbb\xbf"
         "1",
         false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(accepted(c.text), c.ok) << c.text;
}

TEST(JsonReader, ErrorTextsNameTheOffendingByte)
{
    struct Case
    {
        const char *text;
        unsigned options;
        const char *error;
    };
    // The messages are compared in full, so a change of wording breaks this table. When a number
    // is cut off by the end of the text, the message names its last byte: '.' for "1." and '+' for
    // "1e+". When a wrong byte follows, it names that byte, as the '1' in "01".
    const Case cases[] = {
        {"[1,]", 0, "unexpected ']' in value"},
        {"{\"a\":1,}", 0, "expected member name after ','"},
        {"{1}", 0, "expected member name or '}'"},
        {"{\"a\" 1}", 0, "expected ':' not '1' after member name"},
        {"{\"a\":1 2}", 0, "expected ',' or '}' not '2' after member value"},
        {"[1 2]", 0, "expected ',' or ']' not '2' in array"},
        {"   ", 0, "reached end without any data"},
        {"1 2", 0, "expected end of stream instead of '2'"},
        {"01", 0, "unexpected '1' in number"},
        {"1.", 0, "unexpected '.' in number"},
        {"-", 0, "unexpected '-' in number"},
        {"1e+", 0, "unexpected '+' in number"},
        {"1.5.3", 0, "unexpected '.' in number"},
        {"[", 0, "unexpected end of stream in value"},
        {"\x01", 0, "unexpected byte 0x01 in value"},
        {"\"a\x01\"", 0, "unescaped control character byte 0x01 in string"},
        {"\"a", 0, "unterminated string literal"},
        {"\"a\\", 0, "unterminated string literal in escape"},
        {"\"\\q\"", 0, "invalid escaped 'q'"},
        {"\"\\u12", 0, "unterminated string literal in Unicode"},
        {"\"\\u12z4\"", 0, "invalid Unicode escape hexadecimal 'z'"},
        {"\"\\ud83dx\"", 0, "invalid continuation 'x' for surrogate pair, expected '\\'"},
        {"\"\\ud83d\\x\"", 0, "invalid continuation 'x' for surrogate pair, expected 'u'"},
        {"\"\\ud83d\\u0041\"", 0, "surrogate pair continuation \\u0041 out of range (dc00-dfff)"},
        {"\"\\udc00\"", 0, "dangling surrogate \\udc00"},
        {"\"\xff\"", 0, "invalid UTF-8 character in string"},
        {"/* open", JSON_READER_COMMENTS, "unfinished comment"},
        {"\xef\xbb", JSON_READER_SKIP_BOM, "unfinished utf8 byte order mark"},
        {"/x", JSON_READER_COMMENTS, "unexpected 'x' in value"},
    };
    for (const Case &c : cases)
    {
        Tokens run = read_all(c.text, c.options);
        EXPECT_EQ(run.kinds.back(), JSON_ERROR) << c.text;
        EXPECT_EQ(run.error, c.error) << c.text;
    }
}

TEST(JsonReader, TokensTextsAndRelaxations)
{
    Tokens run = read_all("{\"k\":[1,\"v\",true,false,null,{}]}");
    // Colons and commas yield no tokens, and a member name arrives as a plain JSON_STRING.
    const std::vector<json_token_kind> want = {
        JSON_OBJECT,    JSON_STRING,     JSON_ARRAY, JSON_NUMBER, JSON_STRING,
        JSON_TRUE,      JSON_FALSE,      JSON_NULL,  JSON_OBJECT, JSON_OBJECT_END,
        JSON_ARRAY_END, JSON_OBJECT_END, JSON_DONE};
    EXPECT_EQ(run.kinds, want);
    EXPECT_EQ(run.texts, (std::vector<std::string>{"k", "1", "v"}));

    // A surrogate pair becomes one four-byte sequence; a lone low half follows the options.
    EXPECT_EQ(read_all("\"\\ud83d\\ude00\"").texts[0], "\xf0\x9f\x98\x80");
    // Without the encoding check the lone half vanishes from the text; with replacement a single
    // '?' stands in for it.
    EXPECT_EQ(read_all("\"a\\udc00b\"", JSON_READER_NO_ENCODING_CHECK).texts[0], "ab");
    EXPECT_EQ(read_all("\"a\\udc00b\"", JSON_READER_REPLACE_BAD_ENCODING).texts[0], "a?b");
    // Replacement works per byte, so two bad bytes give two question marks. The literal is split
    // so that the b is not read as another hex digit of \xfe.
    EXPECT_EQ(read_all("\"a\xff\xfe"
                       "b\"",
                       JSON_READER_REPLACE_BAD_ENCODING)
                  .texts[0],
              "a??b");
    EXPECT_EQ(read_all("\"a\\rb\"", JSON_READER_DROP_CR_ESCAPE).texts[0], "ab");
    std::string with_nul = read_all("\"a\\u0000b\"").texts[0];
    // The length is given because building the string from the literal alone would stop at the
    // NUL.
    EXPECT_EQ(with_nul, std::string("a\0b", 3));

    EXPECT_EQ(read_all("// x\n[1 /* y */]", JSON_READER_COMMENTS).kinds.back(), JSON_DONE);
    EXPECT_EQ(read_all("\xef\xbb\xbf[1]", JSON_READER_SKIP_BOM).kinds.back(), JSON_DONE);
    EXPECT_EQ(read_all("\"a\tb\"", JSON_READER_RAW_CONTROLS).texts[0], "a\tb");
    EXPECT_EQ(read_all("1 2", JSON_READER_TRAILING_DATA).kinds.back(), JSON_DONE);

    // A long string crosses blocks and grows the text buffer.
    std::string long_text(600, 'q');
    // The quoted text is 602 bytes: a block of 4096 can hold it whole, while a block of 5 needs at
    // least 121 fills.
    EXPECT_EQ(read_all("\"" + long_text + "\"", 0, 4096).texts[0], long_text);
    EXPECT_EQ(read_all("\"" + long_text + "\"", 0, 5).texts[0], long_text);

    // Line numbers count only line feeds between tokens.
    EXPECT_EQ(read_all("[1,\n\"a\nb\",\n x]", JSON_READER_RAW_CONTROLS).line, 3u);
    EXPECT_EQ(read_all("\n\n[1,\n\"a\nb\"]").line, 4u);
}

// Pins the limit from both sides: 49 open arrays still end in JSON_DONE, and one more gives the
// error.
TEST(JsonReader, NestingIsBoundedAtFortyNineContainers)
{
    Tokens ok = read_all(std::string(49, '[') + std::string(49, ']'));
    EXPECT_EQ(ok.kinds.back(), JSON_DONE);
    Tokens deep = read_all(std::string(50, '[') + std::string(50, ']'));
    EXPECT_EQ(deep.error, "maximum depth of nesting reached");
}

TEST(JsonReader, ParseStringDispatchesMembersAndStopsOnHandler)
{
    struct Ctx
    {
        std::string log;
        std::string err;
    } ctx;
    // The handlers append t as a C string and ignore the length, so this test relies on the text
    // being NUL-terminated. The prefixes show which handler ran: names go to M, string values to
    // S, array elements included.
    auto member = [](void *c, const char *t, size_t)
    {
        static_cast<Ctx *>(c)->log += std::string("M:") + t + ";";
        return true;
    };
    auto str = [](void *c, const char *t, size_t)
    {
        static_cast<Ctx *>(c)->log += std::string("S:") + t + ";";
        return true;
    };
    auto num = [](void *c, const char *t, size_t)
    {
        static_cast<Ctx *>(c)->log += std::string("N:") + t + ";";
        // Returning false asks the parser to stop, so 99 is logged and the 1 after it is not.
        return std::string(t) != "99";
    };
    auto err = [](void *c, int, int, const char *m) { static_cast<Ctx *>(c)->err = m; };
    EXPECT_TRUE(json_parse_string("{\"a\":\"b\",\"c\":[\"d\",1]}", &ctx, 0, member, str, num,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, err));
    EXPECT_EQ(ctx.log, "M:a;S:b;M:c;S:d;N:1;");

    ctx = {};
    // A marker value, so that the empty string expected below proves the error handler ran with an
    // empty message, rather than not at all.
    ctx.err = "unset";
    EXPECT_FALSE(json_parse_string("[99,1]", &ctx, 0, member, str, num, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, err));
    EXPECT_EQ(ctx.log, "N:99;");
    EXPECT_EQ(ctx.err, "");

    // Null handlers do not hinder the parse, and a syntax error still reaches the error handler.
    EXPECT_FALSE(json_parse_string("[1,]", &ctx, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, err));
    EXPECT_EQ(ctx.err, "unexpected ']' in value");
}

namespace
{
struct Sink
{
    std::string data;
    // Records the length offered in each call, which exceeds what was stored when limit applies.
    std::vector<int> calls;
    int limit = -1; // accept at most this many bytes per call
};

// Returns the number of bytes kept, so a limit of 10 on a call of 1024 stores 10 and reports a
// short write.
int sink_write(const void *data, int len, void *user)
{
    Sink *s = static_cast<Sink *>(user);
    s->calls.push_back(len);
    int n = s->limit >= 0 && len > s->limit ? s->limit : len;
    s->data.append(static_cast<const char *>(data), (size_t)n);
    return n;
}
} // namespace

TEST(JsonWriter, EscapesAndRoundTripsThroughTheReader)
{
    Sink sink;
    json_writer *w = json_writer_open(sink_write, &sink);
    json_writer_start_object(w);
    json_writer_add_string(w, "k");
    json_writer_add_colon(w);
    json_writer_add_space(w);
    json_writer_add_string(w, "a\nb\tc\x01 d/e </f \"q\" \\");
    json_writer_add_comma(w);
    // A null string is written as an empty one, which the expected output shows as the second
    // member name.
    json_writer_add_string(w, nullptr);
    json_writer_add_colon(w);
    json_writer_printf(w, "%u", 42u);
    json_writer_end_object(w);
    ASSERT_TRUE(json_writer_free(w));
    EXPECT_EQ(sink.data, "{\"k\": \"a\\nb\\tc\\u0001 d/e <\\/f \\\"q\\\" \\\\\",\"\":42}");
    Tokens run = read_all(sink.data);
    ASSERT_EQ(run.kinds.back(), JSON_DONE);
    EXPECT_EQ(run.texts[1], "a\nb\tc\x01 d/e </f \"q\" \\");
}

TEST(JsonWriter, BuffersInKilobyteCallsAndGrowsForLongFormattedText)
{
    Sink sink;
    json_writer *w = json_writer_open(sink_write, &sink);
    std::string chunk(1500, 'x');
    json_writer_raw(w, chunk.data(), 1500);
    ASSERT_TRUE(json_writer_free(w));
    // The first call passes on a full 1024 bytes, and the remaining 476 follow as a second call.
    EXPECT_EQ(sink.calls, (std::vector<int>{1024, 476}));
    EXPECT_EQ(sink.data.size(), 1500u);

    Sink big;
    w = json_writer_open(sink_write, &big);
    std::string text(3000, 'y');
    json_writer_printf(w, "%s", text.c_str());
    ASSERT_TRUE(json_writer_free(w));
    EXPECT_EQ(big.data, text);
}

TEST(JsonWriter, MinifyDropsLayoutButNotTextAndShortWritesFail)
{
    Sink sink;
    json_writer *w = json_writer_open(sink_write, &sink);
    json_writer_set_options(w, JSON_WRITER_OPTION_MINIFY);
    json_writer_start_array(w);
    json_writer_add_newline(w);
    json_writer_add_spaces(w, 12);
    json_writer_add_string(w, "\n ");
    json_writer_add_comma(w);
    json_writer_add_space(w);
    json_writer_add_bool(w, false);
    // Even a raw newline is dropped under minify, whereas the newline and space inside the string
    // above survive.
    json_writer_raw(w, "\n", 1);
    json_writer_end_array(w);
    ASSERT_TRUE(json_writer_free(w));
    EXPECT_EQ(sink.data, "[\"\\n \",false]");

    Sink short_sink;
    short_sink.limit = 10;
    w = json_writer_open(sink_write, &short_sink);
    std::string chunk(700, 'z');
    // The first 700 bytes fit the buffer and the second 700 overflow it, which makes the one call,
    // of which the sink takes 10. After that short write neither the third chunk nor the free
    // calls the sink again, and the free reports the failure.
    json_writer_raw(w, chunk.data(), 700);
    json_writer_raw(w, chunk.data(), 700);
    json_writer_raw(w, chunk.data(), 700);
    EXPECT_FALSE(json_writer_free(w));
    EXPECT_EQ(short_sink.calls.size(), 1u);
}
