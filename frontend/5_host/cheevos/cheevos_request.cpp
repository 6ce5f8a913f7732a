// Builders of the requests to the achievements service.
#include "5_host/cheevos/cheevos_request.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "5_host/cheevos/cheevos.h"
#include "ach_runtime.h"

// Turns request parameters into the URL and form body of one achievements request, and rebuilds an
// award or leaderboard request from a kept query. A request_builder works directly in the caller's
// request struct: its constructor writes the endpoint and the "r" parameter, the builder function
// adds its own parameters, and finish() either accepts the result or empties both buffers.
// Overflow is remembered in the text_builder, so the steps between need no checks of their own.
// ach_url_from_saved depends on the parameter names, their order and the exact encoding written
// here, so a change to any of these also affects queries already kept on disk.
int ach_url_encode(char *dest, size_t size, const char *source)
{
    // The digits' case matters beyond display: ach_url_from_saved finds the player by comparing
    // encoded text, so upper-case digits would make a kept query with an escaped user name look
    // like another player's.
    static const char hex[] = "0123456789abcdef";
    if (!dest || size == 0)
        return -1;
    size_t at = 0;
    // Bytes are read as unsigned so that those above 127 give valid indexes into hex: 0xC3 becomes
    // "%c3". A null source encodes as an empty string.
    for (const unsigned char *s = (const unsigned char *)source; s && *s; s++)
    {
        unsigned char c = *s;
        bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain || c == ' ')
        {
            // One character plus the terminator must fit; the escape branch needs four bytes for
            // the same reason. This keeps dest[at] inside the buffer for the final terminator.
            if (size - at < 2)
            {
                dest[at] = 0;
                return -1;
            }
            dest[at++] = plain ? (char)c : '+';
        }
        else
        {
            if (size - at < 4)
            {
                dest[at] = 0;
                return -1;
            }
            dest[at++] = '%';
            dest[at++] = hex[c >> 4];
            dest[at++] = hex[c & 15];
        }
    }
    dest[at] = 0;
    return 0;
}

bool cheevos_endpoint_allows_secret(const char *base)
{
    if (!base)
        return false;
    if (strncasecmp(base, "https://", 8) == 0)
        return true;
    if (strncasecmp(base, "http://", 7) != 0)
        return false;
    const char *host = base + 7;
    static const char *const loopback[] = {"127.0.0.1", "localhost", "[::1]"};
    for (const char *name : loopback)
    {
        size_t n = strlen(name);
        if (strncasecmp(host, name, n) == 0 && (host[n] == ':' || host[n] == '/' || host[n] == 0))
            return true;
    }
    return false;
}

namespace
{
// A service address is written as "http://host:port" as often as "http://host:port/": the '/'
// that ends it is added when missing, so the endpoint never runs into the port or the last folder.
const char *base_separator(const char *base)
{
    size_t n = base ? strlen(base) : 0;
    return n && base[n - 1] != '/' ? "/" : "";
}

// Appends to a fixed buffer; remembers when anything did not fit.
struct text_builder
{
    char *buf;
    size_t size;
    size_t len;
    bool failed;

    void add(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        // Once one piece fails, later ones are skipped, so a shorter parameter can't slip in after
        // a missing one.
        if (failed)
            return;
        va_list ap;
        va_start(ap, fmt);
        int n = vsnprintf(buf + len, size - len, fmt, ap);
        va_end(ap);
        // vsnprintf returns the length it wanted, without the terminator, so a result equal to the
        // room left is already cut. As len grows only on success, it stays below size and size -
        // len can't wrap.
        if (n < 0 || (size_t)n >= size - len)
            failed = true;
        else
            len += (size_t)n;
    }
    // "&key=" (or "key=" first) and the value encoded into a buffer of limit bytes.
    void add_encoded(const char *key, const char *value, size_t limit)
    {
        char encoded[CHEEVOS_BODY_SIZE];
        if (limit > sizeof(encoded))
            limit = sizeof(encoded);
        // The limit counts encoded bytes and the terminator: 64 leaves 63 characters, which is 21
        // characters of input if each one is escaped.
        if (ach_url_encode(encoded, limit, value ? value : "") != 0)
        {
            failed = true;
            return;
        }
        // The '&' is left out at the start of an empty body and right after the '?' of the URL.
        add("%s%s=%s", len && buf[len - 1] != '?' ? "&" : "", key, encoded);
    }
};

struct request_builder
{
    cheevos_http_request_t *req;
    text_builder url;
    text_builder body;

    request_builder(cheevos_http_request_t *r, const char *base, const char *name)
        : req(r), url{r->url, sizeof(r->url), 0, false}, body{r->body, sizeof(r->body), 0, false}
    {
        r->url[0] = 0;
        // An empty body is what makes cheevos_issue send a GET, so a builder that adds nothing
        // here, such as ach_url_gameid, produces one.
        r->body[0] = 0;
        url.add("%s%sdorequest.php?", base ? base : "", base_separator(base));
        url.add_encoded("r", name, 64);
    }
    int finish()
    {
        if (url.failed || body.failed)
        {
            // A cut URL or body is still a readable string, so both are emptied to keep a partial
            // request from being used.
            req->url[0] = 0;
            req->body[0] = 0;
            return -1;
        }
        return 0;
    }
};
} // namespace

int ach_url_login_with_password(cheevos_http_request_t *req, const char *base, const char *user,
                                const char *password)
{
    request_builder b(req, base, "login");
    b.url.add_encoded("u", user, 64);
    b.body.add_encoded("p", password, 256);
    return b.finish();
}

int ach_url_login_with_token(cheevos_http_request_t *req, const char *base, const char *user,
                             const char *token)
{
    request_builder b(req, base, "login");
    b.url.add_encoded("u", user, 64);
    b.body.add_encoded("t", token, CHEEVOS_TOKEN_ENCODED_SIZE);
    return b.finish();
}

int ach_url_gameid(cheevos_http_request_t *req, const char *base, const char *hash)
{
    request_builder b(req, base, "gameid");
    b.url.add("&m=%s", hash ? hash : "");
    return b.finish();
}

int ach_url_patch(cheevos_http_request_t *req, const char *base, const char *user,
                  const char *token, uint32_t game_id)
{
    request_builder b(req, base, "patch");
    b.url.add_encoded("u", user, 64);
    b.url.add("&g=%u", game_id);
    b.body.add_encoded("t", token, CHEEVOS_TOKEN_ENCODED_SIZE);
    return b.finish();
}

int ach_url_get_unlock_list(cheevos_http_request_t *req, const char *base, const char *user,
                            const char *token, uint32_t game_id, bool hardcore)
{
    request_builder b(req, base, "unlocks");
    b.url.add_encoded("u", user, 64);
    b.url.add("&g=%u&h=%d", game_id, hardcore ? 1 : 0);
    b.body.add_encoded("t", token, CHEEVOS_TOKEN_ENCODED_SIZE);
    return b.finish();
}

int ach_url_post_activity(cheevos_http_request_t *req, const char *base, const char *user,
                          const char *token, uint32_t game_id)
{
    request_builder b(req, base, "postactivity");
    b.url.add_encoded("u", user, 64);
    b.url.add("&a=3&m=%u", game_id);
    b.body.add_encoded("t", token, CHEEVOS_TOKEN_ENCODED_SIZE);
    return b.finish();
}

int ach_url_award_achievement(cheevos_http_request_t *req, const char *base, const char *user,
                              const char *token, uint32_t achievement_id, bool hardcore,
                              const char *hash)
{
    request_builder b(req, base, "awardachievement");
    b.url.add_encoded("u", user, 64);
    // ach_url_from_saved reads the id back from "&a=", and for leaderboard entries from "&i=", so
    // these names must match on both sides.
    b.url.add("&a=%u&h=%d", achievement_id, hardcore ? 1 : 0);
    if (hash && strlen(hash) == 32 && sizeof(req->url) - b.url.len > 34)
        b.url.add("&m=%s", hash);
    b.body.add_encoded("t", token, CHEEVOS_TOKEN_ENCODED_SIZE);
    return b.finish();
}

int ach_url_submit_lboard(cheevos_http_request_t *req, const char *base, const char *user,
                          const char *token, uint32_t lboard_id, int32_t score)
{
    // The validation digest covers id, user name as it is and score.
    char signature[64];
    snprintf(signature, sizeof(signature), "%u%s%d", lboard_id, user ? user : "", score);
    uint8_t digest[16];
    ach_md5(signature, strlen(signature), digest);
    char hex[33];
    // Each pass writes two digits and a terminator that the next pass overwrites; the last
    // terminator lands in hex[32].
    for (int i = 0; i < 16; i++)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    request_builder b(req, base, "submitlbentry");
    b.url.add_encoded("u", user, 64);
    // The digest becomes part of the query, so a kept entry is sent again with it unchanged. A
    // negative score is written with '-', which the character check in ach_url_from_saved accepts.
    b.url.add("&i=%u&s=%d&v=%s", lboard_id, score, hex);
    b.body.add_encoded("t", token, CHEEVOS_TOKEN_ENCODED_SIZE);
    return b.finish();
}

int ach_url_ping(cheevos_http_request_t *req, const char *base, const char *user, const char *token,
                 uint32_t game_id, const char *richpresence)
{
    request_builder b(req, base, "ping");
    b.url.add_encoded("u", user, sizeof(req->url) - b.url.len);
    b.url.add("&g=%u", game_id);
    // "t=" takes two bytes: a limit of 1022 allows 1021 encoded characters, and 2 + 1021 + 1 fills
    // the 1024-byte body exactly.
    b.body.add_encoded("t", token, CHEEVOS_BODY_SIZE - 2);
    if (richpresence && *richpresence)
    {
        // "&m=" takes three bytes. Without this check the subtraction below would wrap to a huge
        // limit when fewer remain.
        if (b.body.failed || sizeof(req->body) - b.body.len < 3)
            b.body.failed = true;
        else
            b.body.add_encoded("m", richpresence, sizeof(req->body) - b.body.len - 3);
    }
    return b.finish();
}

int ach_url_badge(char *url, size_t size, const char *image_base, const char *file_name)
{
    int n = snprintf(url, size, "%s%sBadge/%s", image_base ? image_base : "",
                     base_separator(image_base), file_name ? file_name : "");
    if (n < 0 || (size_t)n >= size)
    {
        // With a size of zero there is no byte to write, so url is left untouched.
        if (size)
            url[0] = 0;
        return -1;
    }
    return 0;
}

namespace
{
// These prefixes match because request_builder writes "r" first; the closing '&' stops a longer
// request name from matching.
const char SAVED_AWARD[] = "r=awardachievement&";
const char SAVED_LBOARD[] = "r=submitlbentry&";

bool starts_with(const char *s, const char *prefix)
{
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

// The decimal value of "&key=" in a query; false when the key is missing or not a number.
bool query_number(const char *query, const char *key, uint32_t *value)
{
    char pattern[8];
    snprintf(pattern, sizeof(pattern), "&%s=", key);
    const char *at = strstr(query, pattern);
    if (!at)
        return false;
    at += strlen(pattern);
    uint64_t v = 0;
    const char *p = at;
    // The loop stops as soon as v passes 32 bits, so the 64-bit value can't overflow however many
    // digits follow. "4294967296" ends one above the maximum and is refused below.
    for (; *p >= '0' && *p <= '9' && v <= 0xFFFFFFFFu; p++)
        v = v * 10 + (uint64_t)(*p - '0');
    // Refuses an empty value, one that is too large, and one with trailing text such as "12x".
    if (p == at || v > 0xFFFFFFFFu || (*p && *p != '&'))
        return false;
    *value = (uint32_t)v;
    return true;
}
} // namespace

const char *ach_url_saved_query(const cheevos_http_request_t *req)
{
    // The result points into req->url, so it is valid only while the request is alive and
    // unchanged.
    const char *q = req ? strstr(req->url, "dorequest.php?") : nullptr;
    if (!q)
        return nullptr;
    q += strlen("dorequest.php?");
    return starts_with(q, SAVED_AWARD) || starts_with(q, SAVED_LBOARD) ? q : nullptr;
}

int ach_url_from_saved(cheevos_http_request_t *req, const char *base, const char *query,
                       const char *user, const char *token, int *kind, uint32_t *id)
{
    // Emptied before any check, so each early return leaves an empty request.
    req->url[0] = 0;
    req->body[0] = 0;
    if (!query || !*query)
        return -1;
    // Only what the builders write: encoded values, '&' and '='.
    for (const char *p = query; *p; p++)
    {
        char c = *p;
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '%' || c == '+' || c == '-' || c == '.' || c == '_' || c == '~' ||
                  c == '&' || c == '=';
        if (!ok)
            return -1;
    }
    bool award = starts_with(query, SAVED_AWARD);
    if (!award && !starts_with(query, SAVED_LBOARD))
        return -1;
    char encoded_user[200];
    if (ach_url_encode(encoded_user, sizeof(encoded_user), user ? user : "") != 0 ||
        !encoded_user[0])
        return -1;
    // A query without a user or a usable id gives -1, which makes cheevos_send_offline_queue drop
    // the line; the -2 below makes it keep the line for the other player. id may already be set
    // when a later step fails.
    if (!strstr(query, "&u=") || !query_number(query, award ? "a" : "i", id))
        return -1;
    std::string own = std::string("&u=") + encoded_user;
    const char *u = strstr(query, own.c_str());
    // The name must end where the match ends, or the player "ann" would claim a query holding
    // "&u=anna".
    if (!u || (u[own.size()] && u[own.size()] != '&'))
        return -2;
    text_builder url{req->url, sizeof(req->url), 0, false};
    text_builder body{req->body, sizeof(req->body), 0, false};
    // The query goes in as an argument, not as the format, because its escapes contain '%'. It
    // joins the base address and token given now, not those of the session that kept it.
    url.add("%s%sdorequest.php?%s", base ? base : "", base_separator(base), query);
    body.add_encoded("t", token, CHEEVOS_TOKEN_ENCODED_SIZE);
    if (url.failed || body.failed)
    {
        req->url[0] = 0;
        req->body[0] = 0;
        return -1;
    }
    *kind = award ? CHEEVOS_REQUEST_AWARD : CHEEVOS_REQUEST_LEADERBOARD;
    return 0;
}
