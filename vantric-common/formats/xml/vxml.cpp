// XML tokenizer (one byte per call, names on a caller-provided stack) and the tree builder.
#include <formats/vxml.h>

#include <streams/file_stream.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

// Turns XML text into events one byte at a time and builds a linked tree from them; a separate
// helper pulls the first link out of HTML. These states say what the next byte may be:
// xml_tokenizer_feed normalises line ends, matches fixed words itself and offers other bytes to
// the handlers until one owns the state. Open element, attribute and instruction names share one
// stack, so they must be popped in reverse order. xml_document_parse_string drives the feed,
// collects the text bytes and links the nodes; its result is released with xml_document_free.
enum
{
    S_LITERAL,
    S_ATTR_NAME,
    S_ATTR_EQ,
    S_ATTR_QUOTE,
    S_ATTR_VALUE,
    S_ATTR_REF,
    S_CDATA,
    S_CDATA_BRACKET1,
    S_CDATA_BRACKET2,
    S_COMMENT_OPEN1,
    S_COMMENT_OPEN2,
    S_COMMENT,
    S_COMMENT_DASH1,
    S_COMMENT_DASH2,
    S_DOCTYPE,
    S_DOCTYPE_QUOTED,
    S_DOCTYPE_LT,
    S_DOCTYPE_LT_BANG,
    S_DOCTYPE_DECL,
    S_ELEM_NAME,
    S_ELEM_SPACE,
    S_ELEM_AFTER_VALUE,
    S_ELEM_SLASH,
    S_ENC_EQ,
    S_ENC_QUOTE,
    S_ENC_FIRST,
    S_ENC_REST,
    S_ETAG_FIRST,
    S_ETAG_NAME,
    S_ETAG_SPACE,
    S_INIT,
    S_LT_START,
    S_LT_PROLOG,
    S_LT_CONTENT,
    S_LT_EPILOG,
    S_BANG_PROLOG,
    S_BANG_CONTENT,
    S_QUESTION_START,
    S_PROLOG_START,
    S_PROLOG,
    S_CONTENT,
    S_CONTENT_REF,
    S_EPILOG,
    S_PI_FIRST,
    S_PI_TARGET,
    S_PI_BODY,
    S_PI_QUESTION,
    S_PI_END,
    S_SA_EQ,
    S_SA_QUOTE,
    S_SA_VALUE,
    S_SA_CLOSE,
    S_VER_EQ,
    S_VER_QUOTE,
    S_VER_DIGIT,
    S_VER_DIGITS,
    S_DECL_X,
    S_DECL_XM,
    S_DECL_XML,
    S_DECL_SPACE,
    S_DECL_AFTER_VER,
    S_DECL_VER_SPACE,
    S_DECL_AFTER_ENC,
    S_DECL_ENC_SPACE,
    S_DECL_AFTER_SA,
    S_DECL_END
};

// Carriage return is absent because xml_tokenizer_feed turns it into a line feed before a handler
// sees the byte.
static bool is_w(unsigned c)
{
    return c == '\t' || c == '\n' || c == ' ';
}

static bool is_letter(unsigned c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static bool is_digit(unsigned c)
{
    return c >= '0' && c <= '9';
}

// Bytes from 0x80 up pass as name characters, so multi-byte UTF-8 names are accepted byte by byte
// without being decoded.
static bool is_n(unsigned c)
{
    return is_letter(c) || c == ':' || c == '_' || c >= 0x80;
}

static bool is_m(unsigned c)
{
    return is_n(c) || is_digit(c) || c == '-' || c == '.';
}

static bool is_r(unsigned c)
{
    return is_letter(c) || is_digit(c) || c == '#';
}

static bool is_q(unsigned c)
{
    return c == '"' || c == '\'';
}

// The caller keeps ownership of the stack, which must have room for at least one byte and outlive
// the tokenizer's use. Byte 0 stays a terminator for good: it marks the bottom for pop and doubles
// as the empty string that element, attribute and pi_target point to when no such name is open.
void xml_tokenizer_init(struct xml_tokenizer *t, char *stack, size_t stack_size)
{
    memset(t, 0, sizeof(*t));
    t->stack = stack;
    t->stack_size = stack_size;
    stack[0] = '\0';
    t->element = t->attribute = t->pi_target = stack;
    t->state = S_INIT;
    t->line = 1;
}

// Starts a new one-character name above the current top, leaving the old terminator as separator.
// stack_length is the index of the top name's terminator: pushing a on an empty stack gives the
// bytes 0, 'a', 0 and length 2. Names do not move, so pointers handed out through which stay valid
// while append lengthens the name.
static int push(struct xml_tokenizer *t, unsigned c, char **which)
{
    if (t->stack_length + 2 >= t->stack_size)
        return XML_ERR_STACK;
    char *name = t->stack + t->stack_length + 1;
    name[0] = (char)c;
    name[1] = '\0';
    t->stack_length += 2;
    *which = name;
    return XML_OK;
}

static int append(struct xml_tokenizer *t, unsigned c)
{
    if (t->stack_length + 1 >= t->stack_size)
        return XML_ERR_STACK;
    t->stack[t->stack_length] = (char)c;
    t->stack[++t->stack_length] = '\0';
    return XML_OK;
}

/* Removes the top name; returns the start of the one below it (the base when none). */
static char *pop(struct xml_tokenizer *t)
{
    if (t->stack_length == 0)
        return t->stack;
    // With ab and c stacked, the bytes are 0 a b 0 c 0 and the length is 5. The first scan stops
    // at index 3, the new length; the second stops at 0, so the result points to index 1, the
    // start of ab.
    size_t i = t->stack_length - 1;
    while (i > 0 && t->stack[i] != '\0')
        i--;
    t->stack_length = i;
    if (i == 0)
        return t->stack;
    size_t j = i - 1;
    while (j > 0 && t->stack[j] != '\0')
        j--;
    return j == 0 && t->stack[0] != '\0' ? t->stack : t->stack + j + 1;
}

// Works from stack_length rather than t->element, which the end-tag states have by then moved to
// the end of the name. The pointer is then reset to the start of the parent's name, ready for
// comparison with the parent's end tag.
static int close_element(struct xml_tokenizer *t)
{
    char *below = pop(t);
    t->element = t->stack_length == 0 ? t->stack : below;
    return XML_ELEM_END;
}

// An empty stack means the root element has just closed, so only the epilog's comments,
// instructions and white space may follow.
static void after_close(struct xml_tokenizer *t)
{
    t->state = t->stack_length == 0 ? S_EPILOG : S_CONTENT;
}

// Refuses xml in any letter case as an instruction target; xml-stylesheet passes because p[3] is
// not the terminator. The XML declaration does not come through here, as S_DECL_XML pops its name
// first.
static int target_check(struct xml_tokenizer *t, int next)
{
    const char *p = t->pi_target;
    bool xml = (p[0] | 0x20) == 'x' && (p[1] | 0x20) == 'm' && (p[2] | 0x20) == 'l' && !p[3];
    if (xml)
        return XML_ERR_SYNTAX;
    t->state = next;
    return XML_PI_START;
}

// Writes one to four bytes plus a terminator, so out needs room for five. The lead byte carries
// the top bits and later bytes six each: 0x20AC becomes E2 82 AC. The range is not tested here;
// xml_resolve_reference does that before calling.
void xml_put_utf8(char *out, uint32_t cp)
{
    unsigned char *o = (unsigned char *)out;
    if (cp < 0x80)
        *o++ = (unsigned char)cp;
    else if (cp < 0x800)
    {
        *o++ = (unsigned char)(0xC0 | (cp >> 6));
        *o++ = (unsigned char)(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        *o++ = (unsigned char)(0xE0 | (cp >> 12));
        *o++ = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        *o++ = (unsigned char)(0x80 | (cp & 0x3F));
    }
    else
    {
        *o++ = (unsigned char)(0xF0 | (cp >> 18));
        *o++ = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
        *o++ = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        *o++ = (unsigned char)(0x80 | (cp & 0x3F));
    }
    *o = '\0';
}

// Replaces the reference text in t->data with the UTF-8 character it names and returns the
// caller's event, so a reference reaches the consumer like ordinary text. Zero serves as the mark
// of an unknown name or bad number, which means &#0; is refused by the same test. For example #x41
// gives 4 * 16 + 1 = 65, written as A.
int xml_resolve_reference(struct xml_tokenizer *t, int event)
{
    const char *d = t->data;
    uint32_t cp = 0;
    if (d[0] == '#')
    {
        bool hex = d[1] == 'x';
        const char *p = d + (hex ? 2 : 1);
        bool any = false;
        for (; *p; p++)
        {
            unsigned c = (unsigned char)*p;
            int v;
            if (is_digit(c))
                v = (int)(c - '0');
            else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                v = (int)((c | 0x20) - 'a' + 10);
            else
                break;
            // With at most seven characters from store_ref, the sum stays far below the limit of
            // 32 bits.
            cp = cp * (hex ? 16 : 10) + (uint32_t)v;
            any = true;
        }
        // Leftover characters, as in #12z, or no digits at all, as in #x, void the number.
        if (*p || !any)
            cp = 0;
    }
    else if (!strcmp(d, "lt"))
        cp = '<';
    else if (!strcmp(d, "gt"))
        cp = '>';
    else if (!strcmp(d, "amp"))
        cp = '&';
    else if (!strcmp(d, "apos"))
        cp = '\'';
    else if (!strcmp(d, "quot"))
        cp = '"';
    bool ok = (cp >= 1 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!ok || (cp >= 0xD800 && cp <= 0xDFFF))
        return XML_ERR_REF;
    xml_put_utf8(t->data, cp);
    return event;
}

static void set_data(struct xml_tokenizer *t, const char *prefix, unsigned c)
{
    size_t n = strlen(prefix);
    memcpy(t->data, prefix, n);
    t->data[n] = (char)c;
    t->data[n + 1] = '\0';
}

static int store_ref(struct xml_tokenizer *t, unsigned c)
{
    if (t->ref_length >= 7)
        return XML_ERR_REF;
    t->data[t->ref_length++] = (char)c;
    t->data[t->ref_length] = '\0';
    return XML_OK;
}

// Arms the match of the remaining letters of a fixed word. The caller has consumed the first
// letter, hence OCTYPE after D. xml_tokenizer_feed does the comparing and then enters next. This
// overwrites next_state, so no return state may be pending there.
static int literal(struct xml_tokenizer *t, const char *word, int next)
{
    t->literal = word;
    t->next_state = next;
    t->state = S_LITERAL;
    return XML_OK;
}

#define GO(s) (t->state = (s), XML_OK)

/* What a state handler returns for a state that is not its own. */
#define FEED_NOT_MINE (-100)

/* The markup declarations inside a document: CDATA sections, comments and the DOCTYPE. */
static int feed_markup(struct xml_tokenizer *t, unsigned c)
{
    // next_state acts as a single return address: whoever opens a comment, instruction or quoted
    // text stores where to go afterwards. There is one slot, so such constructs cannot nest.
    switch (t->state)
    {
        case S_CDATA:
            if (c == ']')
                return GO(S_CDATA_BRACKET1);
            set_data(t, "", c);
            return XML_CONTENT;
        // A bracket is held back until it is known not to begin the closing ]]>, then sent with
        // the next byte.
        case S_CDATA_BRACKET1:
            if (c == ']')
                return GO(S_CDATA_BRACKET2);
            set_data(t, "]", c);
            t->state = S_CDATA;
            return XML_CONTENT;
        case S_CDATA_BRACKET2:
            // A third bracket means the oldest one was text. It is emitted and the state stays,
            // since the last two may still close the section: for a]]]> the content is a and then
            // ].
            if (c == ']')
            {
                strcpy(t->data, "]");
                return XML_CONTENT;
            }
            if (c == '>')
                return GO(S_CONTENT);
            set_data(t, "]]", c);
            t->state = S_CDATA;
            return XML_CONTENT;
        case S_COMMENT_OPEN1:
            if (c == '-')
                return GO(S_COMMENT_OPEN2);
            break;
        case S_COMMENT_OPEN2:
            if (c == '-')
                return GO(S_COMMENT);
            break;
        case S_COMMENT:
            return c == '-' ? GO(S_COMMENT_DASH1) : XML_OK;
        case S_COMMENT_DASH1:
            return c == '-' ? GO(S_COMMENT_DASH2) : GO(S_COMMENT);
        case S_COMMENT_DASH2:
            if (c == '>')
                return GO(t->next_state);
            break;
        // The document type is skipped without events of its own. Quotes and inner declarations
        // get separate states so that a > inside them does not end it.
        case S_DOCTYPE:
            if (is_q(c))
                return t->quote = c, t->next_state = S_DOCTYPE, GO(S_DOCTYPE_QUOTED);
            if (c == '<')
                return GO(S_DOCTYPE_LT);
            if (c == '>')
                return GO(S_PROLOG);
            return XML_OK;
        case S_DOCTYPE_QUOTED:
            return c == t->quote ? GO(t->next_state) : XML_OK;
        case S_DOCTYPE_LT:
            if (c == '?')
                return t->next_state = S_DOCTYPE, GO(S_PI_FIRST);
            if (c == '!')
                return GO(S_DOCTYPE_LT_BANG);
            break;
        case S_DOCTYPE_LT_BANG:
            if (c == '-')
                return t->next_state = S_DOCTYPE, GO(S_COMMENT_OPEN2);
            return GO(S_DOCTYPE_DECL);
        case S_DOCTYPE_DECL:
            if (is_q(c))
                return t->quote = c, t->next_state = S_DOCTYPE_DECL, GO(S_DOCTYPE_QUOTED);
            if (c == '>')
                return GO(S_DOCTYPE);
            return XML_OK;
        default:
            return FEED_NOT_MINE;
    }
    return XML_ERR_SYNTAX;
}

/* Start and end tags with their attributes, and the references in attribute values and content. */
static int feed_element(struct xml_tokenizer *t, unsigned c)
{
    int r;
    switch (t->state)
    {
        case S_ATTR_NAME:
            if (is_m(c))
                return append(t, c);
            if (is_w(c))
                return t->state = S_ATTR_EQ, XML_ATTR_START;
            if (c == '=')
                return t->state = S_ATTR_QUOTE, XML_ATTR_START;
            break;
        case S_ATTR_EQ:
            if (is_w(c))
                return XML_OK;
            if (c == '=')
                return GO(S_ATTR_QUOTE);
            break;
        case S_ATTR_QUOTE:
            if (is_w(c))
                return XML_OK;
            if (is_q(c))
                return t->quote = c, GO(S_ATTR_VALUE);
            break;
        case S_ATTR_VALUE:
            if (c == t->quote)
            {
                // The attribute name sits above its element's name on the stack and has to go
                // before the next attribute or tag; otherwise the pop in close_element would
                // remove the wrong name.
                pop(t);
                t->attribute = t->stack;
                t->state = S_ELEM_AFTER_VALUE;
                return XML_ATTR_END;
            }
            if (c == '<')
                break;
            if (c == '&')
            {
                // Clearing matters for &;, where store_ref does not run: the resolver then sees an
                // empty name and refuses it instead of reading old data.
                memset(t->data, 0, sizeof(t->data));
                t->ref_length = 0;
                return GO(S_ATTR_REF);
            }
            // A literal tab or line end becomes a space, whereas one written as a reference, such
            // as &#10;, is stored unchanged.
            set_data(t, "", c == '\t' || c == '\n' ? ' ' : c);
            return XML_ATTR_VALUE;
        case S_ATTR_REF:
        case S_CONTENT_REF:
            if (is_r(c))
                return store_ref(t, c);
            if (c == ';')
            {
                bool attr = t->state == S_ATTR_REF;
                t->state = attr ? S_ATTR_VALUE : S_CONTENT;
                return xml_resolve_reference(t, attr ? XML_ATTR_VALUE : XML_CONTENT);
            }
            break;
        case S_ELEM_NAME:
            if (is_m(c))
                return append(t, c);
            if (is_w(c))
                return t->state = S_ELEM_SPACE, XML_ELEM_START;
            if (c == '/')
                return t->state = S_ELEM_SLASH, XML_ELEM_START;
            if (c == '>')
                return t->state = S_CONTENT, XML_ELEM_START;
            break;
        case S_ELEM_SPACE:
            if (is_w(c))
                return XML_OK;
            if (c == '/')
                return GO(S_ELEM_SLASH);
            if (c == '>')
                return GO(S_CONTENT);
            if (is_n(c))
            {
                if ((r = push(t, c, &t->attribute)) != XML_OK)
                    return r;
                return GO(S_ATTR_NAME);
            }
            break;
        // Kept apart from S_ELEM_SPACE so that a="1"b="2" is refused: a further name may start
        // only after white space.
        case S_ELEM_AFTER_VALUE:
            if (is_w(c))
                return GO(S_ELEM_SPACE);
            if (c == '/')
                return GO(S_ELEM_SLASH);
            if (c == '>')
                return GO(S_CONTENT);
            break;
        case S_ELEM_SLASH:
            if (c == '>')
            {
                r = close_element(t);
                after_close(t);
                return r;
            }
            break;
        // The end tag is compared with the open name as it arrives, advancing t->element through
        // it, so no copy of the end tag is kept.
        case S_ETAG_FIRST:
            if (is_n(c))
            {
                t->state = S_ETAG_NAME;
                if ((unsigned char)*t->element != c)
                    return XML_ERR_CLOSE;
                t->element++;
                return XML_OK;
            }
            break;
        case S_ETAG_NAME:
            if (is_m(c))
            {
                if ((unsigned char)*t->element != c)
                    return XML_ERR_CLOSE;
                t->element++;
                return XML_OK;
            }
            if (is_w(c) || c == '>')
            {
                if (*t->element)
                    return XML_ERR_CLOSE;
                r = close_element(t);
                if (c == '>')
                    after_close(t);
                else
                    t->state = S_ETAG_SPACE;
                return r;
            }
            break;
        case S_ETAG_SPACE:
            if (is_w(c))
                return XML_OK;
            if (c == '>')
                return after_close(t), XML_OK;
            break;
        default:
            return FEED_NOT_MINE;
    }
    return XML_ERR_SYNTAX;
}

/* Between the tags: the prolog, the content, the epilog, and what a "<" opens there. */
static int feed_document(struct xml_tokenizer *t, unsigned c)
{
    int r;
    switch (t->state)
    {
        case S_INIT:
            if (is_w(c))
                return GO(S_PROLOG_START);
            // This is the first byte of a UTF-8 byte order mark, whose other two bytes are then
            // matched as a literal.
            if (c == 0xEF)
                return literal(t, "\xBB\xBF", S_PROLOG_START);
            if (c == '<')
                return GO(S_LT_START);
            break;
        case S_LT_START:
        case S_LT_PROLOG:
            if (c == '!')
                return GO(S_BANG_PROLOG);
            if (c == '?')
            {
                // Only S_LT_START, reached when nothing but white space or a byte order mark came
                // before, can lead to an XML declaration. Later instructions go through
                // S_PI_TARGET, where target_check refuses the name xml.
                if (t->state == S_LT_START)
                    return GO(S_QUESTION_START);
                return t->next_state = S_PROLOG, GO(S_PI_FIRST);
            }
            if (is_n(c))
            {
                if ((r = push(t, c, &t->element)) != XML_OK)
                    return r;
                return GO(S_ELEM_NAME);
            }
            break;
        case S_LT_CONTENT:
            if (c == '!')
                return GO(S_BANG_CONTENT);
            if (c == '?')
                return t->next_state = S_CONTENT, GO(S_PI_FIRST);
            if (c == '/')
                return GO(S_ETAG_FIRST);
            if (is_n(c))
            {
                if ((r = push(t, c, &t->element)) != XML_OK)
                    return r;
                return GO(S_ELEM_NAME);
            }
            break;
        case S_LT_EPILOG:
            // Both dashes are still outstanding here, hence S_COMMENT_OPEN1; the other openers
            // have consumed the first dash and start at S_COMMENT_OPEN2.
            if (c == '!')
                return t->next_state = S_EPILOG, GO(S_COMMENT_OPEN1);
            if (c == '?')
                return t->next_state = S_EPILOG, GO(S_PI_FIRST);
            break;
        case S_BANG_PROLOG:
            if (c == '-')
                return t->next_state = S_PROLOG, GO(S_COMMENT_OPEN2);
            if (c == 'D')
                return literal(t, "OCTYPE", S_DOCTYPE);
            break;
        case S_BANG_CONTENT:
            if (c == '-')
                return t->next_state = S_CONTENT, GO(S_COMMENT_OPEN2);
            if (c == '[')
                return literal(t, "CDATA[", S_CDATA);
            break;
        case S_QUESTION_START:
            if (is_n(c))
            {
                if ((r = push(t, c, &t->pi_target)) != XML_OK)
                    return r;
                t->next_state = S_PROLOG;
                // A leading x may begin the declaration or an ordinary target such as xslt, so the
                // next states check letter by letter and fall back to S_PI_TARGET.
                return GO(c == 'x' ? S_DECL_X : S_PI_TARGET);
            }
            break;
        case S_PROLOG_START:
            if (is_w(c))
                return XML_OK;
            if (c == '<')
                return GO(S_LT_START);
            break;
        case S_PROLOG:
            if (is_w(c))
                return XML_OK;
            if (c == '<')
                return GO(S_LT_PROLOG);
            break;
        case S_CONTENT:
            if (c == '<')
                return GO(S_LT_CONTENT);
            if (c == '&')
            {
                memset(t->data, 0, sizeof(t->data));
                t->ref_length = 0;
                return GO(S_CONTENT_REF);
            }
            set_data(t, "", c);
            return XML_CONTENT;
        case S_EPILOG:
            if (is_w(c))
                return XML_OK;
            if (c == '<')
                return GO(S_LT_EPILOG);
            break;
        default:
            return FEED_NOT_MINE;
    }
    return XML_ERR_SYNTAX;
}

/* Processing instructions, and the target name that tells the XML declaration from them. */
static int feed_instruction(struct xml_tokenizer *t, unsigned c)
{
    int r;
    switch (t->state)
    {
        case S_PI_FIRST:
            if (is_n(c))
            {
                if ((r = push(t, c, &t->pi_target)) != XML_OK)
                    return r;
                return GO(S_PI_TARGET);
            }
            break;
        case S_DECL_X:
        case S_DECL_XM:
            // A byte that breaks the xml sequence falls into the ordinary target code with the
            // letters so far already on the stack, so xa becomes the target xa.
            if (t->state == S_DECL_X && c == 'm')
            {
                if ((r = append(t, c)) != XML_OK)
                    return r;
                return GO(S_DECL_XM);
            }
            if (t->state == S_DECL_XM && c == 'l')
            {
                if ((r = append(t, c)) != XML_OK)
                    return r;
                return GO(S_DECL_XML);
            }
            /* fall through */
        case S_PI_TARGET:
            if (is_m(c))
            {
                if ((r = append(t, c)) != XML_OK)
                    return r;
                return GO(S_PI_TARGET);
            }
            if (is_w(c))
                return target_check(t, S_PI_BODY);
            if (c == '?')
                return target_check(t, S_PI_END);
            break;
        case S_PI_BODY:
            if (c == '?')
                return GO(S_PI_QUESTION);
            set_data(t, "", c);
            return XML_PI_CONTENT;
        case S_PI_QUESTION:
        case S_PI_END:
            if (c == '>')
            {
                pop(t);
                t->pi_target = t->stack;
                t->state = t->next_state;
                return XML_PI_END;
            }
            if (t->state == S_PI_QUESTION)
            {
                set_data(t, "?", c);
                t->state = S_PI_BODY;
                return XML_PI_CONTENT;
            }
            break;
        case S_DECL_XML:
            if (is_w(c))
            {
                // The declaration produces no events, so its name is dropped as soon as it is
                // recognised.
                pop(t);
                t->pi_target = t->stack;
                return GO(S_DECL_SPACE);
            }
            if (is_m(c))
            {
                if ((r = append(t, c)) != XML_OK)
                    return r;
                return GO(S_PI_TARGET);
            }
            break;
        default:
            return FEED_NOT_MINE;
    }
    return XML_ERR_SYNTAX;
}

/* The XML declaration's pseudo-attributes: version, encoding and standalone. */
static int feed_declaration(struct xml_tokenizer *t, unsigned c)
{
    // Values are checked for form and then discarded: the encoding name does not alter how later
    // bytes are read. The states also fix the order version, encoding, standalone, with the last
    // two optional.
    switch (t->state)
    {
        case S_ENC_EQ:
            if (is_w(c))
                return XML_OK;
            if (c == '=')
                return GO(S_ENC_QUOTE);
            break;
        case S_ENC_QUOTE:
            if (is_w(c))
                return XML_OK;
            if (is_q(c))
                return t->quote = c, GO(S_ENC_FIRST);
            break;
        case S_ENC_FIRST:
            if (is_letter(c))
                return GO(S_ENC_REST);
            break;
        case S_ENC_REST:
            if (is_letter(c) || is_digit(c) || c == '-' || c == '.' || c == '_')
                return XML_OK;
            if (c == t->quote)
                return GO(S_DECL_AFTER_ENC);
            break;
        case S_SA_EQ:
            if (is_w(c))
                return XML_OK;
            if (c == '=')
                return GO(S_SA_QUOTE);
            break;
        case S_SA_QUOTE:
            if (is_w(c))
                return XML_OK;
            if (is_q(c))
                return t->quote = c, GO(S_SA_VALUE);
            break;
        case S_SA_VALUE:
            if (c == 'y')
                return literal(t, "es", S_SA_CLOSE);
            if (c == 'n')
                return literal(t, "o", S_SA_CLOSE);
            break;
        case S_SA_CLOSE:
            if (c == t->quote)
                return GO(S_DECL_AFTER_SA);
            break;
        case S_VER_EQ:
            if (is_w(c))
                return XML_OK;
            if (c == '=')
                return GO(S_VER_QUOTE);
            break;
        case S_VER_QUOTE:
            if (is_w(c))
                return XML_OK;
            if (is_q(c))
            {
                t->quote = c;
                return literal(t, "1.", S_VER_DIGIT);
            }
            break;
        case S_VER_DIGIT:
            if (is_digit(c))
                return GO(S_VER_DIGITS);
            break;
        case S_VER_DIGITS:
            if (is_digit(c))
                return XML_OK;
            if (c == t->quote)
                return GO(S_DECL_AFTER_VER);
            break;
        case S_DECL_SPACE:
            if (is_w(c))
                return XML_OK;
            if (c == 'v')
                return literal(t, "ersion", S_VER_EQ);
            break;
        case S_DECL_AFTER_VER:
            if (is_w(c))
                return GO(S_DECL_VER_SPACE);
            if (c == '?')
                return GO(S_DECL_END);
            break;
        case S_DECL_VER_SPACE:
            if (is_w(c))
                return XML_OK;
            if (c == '?')
                return GO(S_DECL_END);
            if (c == 'e')
                return literal(t, "ncoding", S_ENC_EQ);
            if (c == 's')
                return literal(t, "tandalone", S_SA_EQ);
            break;
        case S_DECL_AFTER_ENC:
            if (is_w(c))
                return GO(S_DECL_ENC_SPACE);
            if (c == '?')
                return GO(S_DECL_END);
            break;
        case S_DECL_ENC_SPACE:
            if (is_w(c))
                return XML_OK;
            if (c == '?')
                return GO(S_DECL_END);
            if (c == 's')
                return literal(t, "tandalone", S_SA_EQ);
            break;
        case S_DECL_AFTER_SA:
            if (is_w(c))
                return XML_OK;
            if (c == '?')
                return GO(S_DECL_END);
            break;
        case S_DECL_END:
            if (c == '>')
                return GO(S_PROLOG);
            break;
        default:
            return FEED_NOT_MINE;
    }
    return XML_ERR_SYNTAX;
}
int xml_tokenizer_feed(struct xml_tokenizer *t, unsigned char byte)
{
    unsigned c = byte;
    if (c == 0)
        return XML_ERR_SYNTAX;
    t->total++;
    // CR LF counts as one line end. The CR has already been delivered as a line feed, so the LF is
    // swallowed here; two CRs in a row remain two line ends.
    if (t->skip_byte && c == t->skip_byte)
    {
        t->skip_byte = 0;
        return XML_OK;
    }
    t->skip_byte = c == '\r' ? '\n' : 0;
    if (c == '\r' || c == '\n')
    {
        c = '\n';
        t->line++;
        t->column = 0;
    }
    t->column++;
    if (t->state == S_LITERAL)
    {
        if (c != (unsigned char)*t->literal)
            return XML_ERR_SYNTAX;
        if (!*++t->literal)
            t->state = t->next_state;
        return XML_OK;
    }
    static int (*const handlers[])(struct xml_tokenizer *, unsigned) = {
        feed_markup, feed_element, feed_document, feed_instruction, feed_declaration};
    for (auto handler : handlers)
    {
        // A state has one owner, so the order of the handlers does not change the result. A
        // handler that declines returns before touching the tokenizer, which is what lets the same
        // byte be offered to the next one.
        int r = handler(t, c);
        if (r != FEED_NOT_MINE)
            return r;
    }
    return XML_ERR_SYNTAX;
}

// Frees the node with its attributes and everything below it, recursing for children and looping
// over their siblings. node->next is not followed, so a node that is still linked must be detached
// first or freed through its parent.
void xml_node_free(struct xml_node *node)
{
    if (!node)
        return;
    for (struct xml_node *c = node->children; c;)
    {
        struct xml_node *next = c->next;
        xml_node_free(c);
        c = next;
    }
    for (struct xml_attribute *a = node->attributes; a;)
    {
        struct xml_attribute *next = a->next;
        free(a->name);
        free(a->value);
        free(a);
        a = next;
    }
    free(node->name);
    free(node->text);
    free(node);
}

void xml_document_free(struct xml_document *doc)
{
    if (!doc)
        return;
    xml_node_free(doc->root);
    free(doc);
}

// The parents array holds the open ancestors of the current node, so 32 entries permit 33 nested
// levels.
#define XML_MAX_PARENTS 32
#define XML_STACK_SIZE 4096
#define XML_TEXT_SIZE 4096

struct xml_work
{
    struct xml_node *parents[XML_MAX_PARENTS];
    char stack[XML_STACK_SIZE];
    char text[XML_TEXT_SIZE];
};

// Returns a document owned by the caller, or null if the input is null, the tokenizer reports an
// error, a nesting or text limit is exceeded or memory runs out; a partial tree is freed first. An
// empty string gives a document with a null root.
struct xml_document *xml_document_parse_string(const char *text)
{
    if (!text)
        return nullptr;
    xml_work *w = (xml_work *)calloc(1, sizeof(xml_work));
    struct xml_document *doc = (struct xml_document *)calloc(1, sizeof(*doc));
    if (!w || !doc)
    {
        free(w);
        free(doc);
        return nullptr;
    }
    struct xml_tokenizer t;
    xml_tokenizer_init(&t, w->stack, sizeof(w->stack));
    struct xml_node *current = nullptr;
    struct xml_attribute *attr = nullptr;
    // depth counts open elements and saved counts the entries in parents. When saved is below
    // depth, current is open and a new element becomes its child; when they are equal, current is
    // closed and the new element is its sibling. For <a><b/><c/></a>, a gives depth 1 and saved 0,
    // b makes them 2 and 1, and its end leaves 1 and 1, so c is linked through b's next.
    unsigned depth = 0, saved = 0;
    size_t text_len = 0;
    bool failed = false;
    for (const unsigned char *p = (const unsigned char *)text; *p && !failed; p++)
    {
        int ev = xml_tokenizer_feed(&t, *p);
        if (ev < 0)
        {
            failed = true;
            break;
        }
        switch (ev)
        {
            case XML_ELEM_START:
            {
                struct xml_node *n = (struct xml_node *)calloc(1, sizeof(*n));
                if (!n || !(n->name = strdup(t.element)))
                {
                    free(n);
                    failed = true;
                    break;
                }
                if (!current)
                {
                    if (doc->root)
                    {
                        xml_node_free(n);
                        failed = true;
                        break;
                    }
                    doc->root = n;
                }
                else if (saved < depth)
                {
                    /* More parents than the builder can hold: refuse the document. */
                    if (saved >= XML_MAX_PARENTS)
                    {
                        xml_node_free(n);
                        failed = true;
                        break;
                    }
                    w->parents[saved++] = current;
                    current->children = n;
                }
                else
                    current->next = n;
                current = n;
                depth++;
                // Drops text gathered ahead of a child element, such as indentation.
                text_len = 0;
                attr = nullptr;
                break;
            }
            case XML_ATTR_START:
            {
                struct xml_attribute *a = (struct xml_attribute *)calloc(1, sizeof(*a));
                if (!a || !(a->name = strdup(t.attribute)))
                {
                    free(a);
                    failed = true;
                    break;
                }
                struct xml_attribute **tail = &current->attributes;
                while (*tail)
                    tail = &(*tail)->next;
                *tail = a;
                attr = a;
                text_len = 0;
                break;
            }
            // Both kinds of text share one buffer, which works because the start of a tag or
            // attribute resets its length.
            case XML_CONTENT:
            case XML_ATTR_VALUE:
            {
                size_t n = strnlen(t.data, sizeof(t.data));
                if (text_len + n >= XML_TEXT_SIZE)
                {
                    failed = true; /* texts beyond the buffer are refused, never cut */
                    break;
                }
                memcpy(w->text + text_len, t.data, n);
                text_len += n;
                break;
            }
            case XML_ATTR_END:
                // An empty value such as a="" leaves attr->value null, not an empty string.
                if (text_len && attr)
                {
                    w->text[text_len] = '\0';
                    attr->value = strdup(w->text);
                    failed = !attr->value;
                }
                text_len = 0;
                break;
            case XML_ELEM_END:
                depth--;
                if (text_len)
                {
                    w->text[text_len] = '\0';
                    // After the decrement, equality holds only for an element without children.
                    // For others current is still the last child, so storing here would attach the
                    // parent's trailing text to that child.
                    if (depth == saved && current)
                    {
                        free(current->text);
                        current->text = strdup(w->text);
                        failed = !current->text;
                    }
                }
                text_len = 0;
                if (depth < saved)
                    current = w->parents[--saved];
                break;
            default:
                break;
        }
    }
    // The tokenizer's names point into w, so it can go only after the last event; the nodes hold
    // their own strdup copies.
    free(w);
    if (failed)
    {
        xml_document_free(doc);
        return nullptr;
    }
    return doc;
}

// Reads the whole file before parsing. The buffer can be freed straight afterwards, because the
// tree keeps copies of its strings. Parsing ends at the first zero byte, even if the file
// continues.
struct xml_document *xml_document_load_file(const char *path)
{
    RFILE *f = filestream_open(path, FILESTREAM_ACCESS_READ, FILESTREAM_HINT_NONE);
    if (!f)
        return nullptr;
    int64_t size = filestream_get_size(f);
    char *buf = size >= 0 ? (char *)malloc((size_t)size + 1) : nullptr;
    int64_t n = buf ? filestream_read(f, buf, size) : -1;
    filestream_close(f);
    if (n != size)
    {
        free(buf);
        return nullptr;
    }
    buf[size] = '\0';
    struct xml_document *doc = xml_document_parse_string(buf);
    free(buf);
    return doc;
}

static const char *find_nocase(const char *text, const char *needle)
{
    size_t n = strlen(needle), len = strlen(text);
    // Written as i + n <= len, so a needle longer than the text ends the loop at once instead of
    // wrapping an unsigned subtraction.
    for (size_t i = 0; i + n <= len; i++)
        if (strncasecmp(text + i, needle, n) == 0)
            return text + i;
    return nullptr;
}

// Copies the address and the label of the first matching anchor into link and name, which must
// hold 1024 bytes each. Once both pointers are known to be present they are cleared, so a return
// of 1 for an absent or incomplete anchor leaves them empty. From <a href="a.zip">Game</a> it
// takes a.zip and Game.
int html_find_anchor(const char *text, char *link, char *name)
{
    if (!link || !name)
        return 1;
    memset(link, 0, 1024);
    memset(name, 0, 1024);
    if (!text)
        return 1;
    const char *start = find_nocase(text, "<a href=\"");
    if (!start)
        return 1;
    start += 9;
    if (!*start)
        return 0;
    const char *quote = strchr(start, '"');
    if (!quote)
        return 1;
    // Starting at the quote that ends the address covers both a tag that closes at once and one
    // with more quoted attributes, whose last quote then precedes the >.
    const char *open_end = strstr(quote, "\">");
    if (!open_end)
        return 1;
    const char *close = strstr(open_end + 2, "</a>");
    if (!close)
        return 1;
    size_t link_len = (size_t)(quote - start);
    size_t name_len = (size_t)(close - (open_end + 2));
    /* Texts longer than the buffers are cut, leaving the terminator in place. */
    memcpy(link, start, link_len < 1023 ? link_len : 1023);
    memcpy(name, open_end + 2, name_len < 1023 ? name_len : 1023);
    return 0;
}
