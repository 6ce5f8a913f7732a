/* HTTP/1.1 client: stepped transfers with length-delimited, chunked and close-delimited bodies. */
#include <log/log.h>
#include <net/net_http.h>
#include <net/net_socket.h>

#include <compat/strl.h>
#include <string/stdstring.h>

#include <ctype.h>
#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>

// Fetches one HTTP response without a worker thread. A connection object holds the parsed URL and
// the request fields, and a transfer object owns the socket, the optional TLS session and the
// receive buffer. The order is fixed: create the connection, scan the host, parse, then start the
// transfer, which connects and sends the whole request before it returns. After that the caller
// repeats the update step until it returns true, takes the data and deletes the transfer. Header
// text and body share one buffer, and the fields position and length change their meaning with the
// phase and the kind of body.
#define HTTP_CONNECT_MS 15000
#define HTTP_TLS_HANDSHAKE_MS 15000
// Bounds each single wait for room, not the whole send, so a slow peer that keeps accepting bytes
// can take longer than this in total.
#define HTTP_SEND_TIMEOUT_MS 30000

/* ---- URL encoding ---- */

static bool http_url_safe(unsigned char c)
{
    // The test against 0x80 keeps bytes that a locale counts as letters out of the unescaped set,
    // so the bytes of a UTF-8 sequence are percent-encoded under any locale.
    return isalnum(c) && c < 0x80 ? true
                                  : (c == '*' || c == '-' || c == '.' || c == '/' || c == '_');
}

// Stops at the last character that fits whole, so the output is terminated and never ends in half
// an escape. With size 4, a space gives "%20" and the terminator; with size 3 it gives an empty
// string.
static void http_encode_into(char *dest, size_t size, const char *src)
{
    // Holds the number of characters written so far; it stays below size whenever size is not
    // zero.
    size_t o = 0;
    for (const unsigned char *p = (const unsigned char *)src; *p && o + 1 < size; p++)
    {
        if (http_url_safe(*p))
        {
            dest[o++] = (char)*p;
        }
        else
        {
            if (o + 3 >= size)
            {
                break;
            }
            // The size 4 covers three characters and the terminator, which the next character
            // overwrites. The check above has made sure that index o + 3 exists.
            snprintf(dest + o, 4, "%%%02X", *p);
            o += 3;
        }
    }
    if (size)
    {
        dest[o < size ? o : size - 1] = '\0';
    }
}

// The result belongs to the caller, who releases it with free(). *dest is NULL when the allocation
// fails, and source must not be NULL.
void http_urlencode_alloc(char **dest, const char *source)
{
    // Each byte grows to three characters at the most, so len * 3 + 1 holds every result: "a b"
    // reserves 10 bytes and uses 6 for "a%20b" with its terminator.
    size_t len = strlen(source);
    *dest = (char *)calloc(len * 3 + 1, 1);
    if (!*dest)
    {
        return;
    }
    http_encode_into(*dest, len * 3 + 1, source);
}

// Leaves scheme and host alone and encodes what follows the third slash. The path has to come in
// unencoded, because a percent sign is escaped too: "%20" would turn into "%2520".
void http_url_encode_path(char *dest, const char *url, size_t size)
{
    char copy[4096];
    char encoded[4096 * 3];
    if (!size)
    {
        return;
    }
    strlcpy_vexa__(copy, url, sizeof(copy));
    char *slash = copy;
    for (int i = 0; i < 3 && slash; i++)
    {
        slash = strchr(i == 0 ? slash : slash + 1, '/');
    }
    if (!slash)
    {
        snprintf(dest, size, "%s/", copy);
        return;
    }
    *slash = '\0';
    // The slash itself was overwritten to end the host part, so encoding starts one further and
    // the format below puts the slash back.
    http_encode_into(encoded, sizeof(encoded), slash + 1);
    snprintf(dest, size, "%s/%s", copy, encoded);
}

/* ---- connection ---- */

static char *http_strdup(const char *s)
{
    return s ? strdup(s) : NULL;
}

// Copies its three inputs, so the caller's strings may go away afterwards. A NULL method leads to
// a GET later, and NULL data means no body. The result is NULL for a missing URL, for other
// schemes, for an empty rest after the scheme and when memory runs out.
http_connection_t *http_connection_new(const char *url, const char *method, const char *data)
{
    if (!url)
    {
        return NULL;
    }
    http_connection_t *conn = (http_connection_t *)calloc(1, sizeof(*conn));
    if (!conn)
    {
        return NULL;
    }
    // Zero is a valid descriptor, so the zeroed structure needs an explicit -1 to say that no
    // socket is open.
    conn->socket_state.fd = -1;
    conn->method = http_strdup(method);
    conn->post_data = http_strdup(data);
    conn->url_copy = strdup(url);
    // A NULL copy counts as a failure only where the caller passed a string; the free below copes
    // with fields that are still NULL.
    if ((method && !conn->method) || (data && !conn->post_data) || !conn->url_copy)
    {
        http_connection_free(conn);
        return NULL;
    }
    if (strncmp(url, "http://", 7) == 0)
    {
        conn->cursor = conn->url_copy + 7;
    }
    else if (strncmp(url, "https://", 8) == 0)
    {
        conn->cursor = conn->url_copy + 8;
        conn->socket_state.tls = true;
    }
    if (!conn->cursor || !*conn->cursor)
    {
        http_connection_free(conn);
        return NULL;
    }
    // Host and cursor start at the same place inside url_copy. Parsing later relies on the cursor
    // having moved away from the host.
    conn->host = conn->cursor;
    return conn;
}

// Moves the cursor to the character that ends the host name. It must run before
// http_connection_parse, which refuses a cursor that still equals the host.
void http_connection_scan_host(http_connection_t *conn)
{
    if (!conn || !conn->cursor)
    {
        return;
    }
    while (*conn->cursor && *conn->cursor != '/' && *conn->cursor != ':' && *conn->cursor != '?')
    {
        conn->cursor++;
    }
}

bool http_connection_parse(http_connection_t *conn)
{
    if (!conn || !conn->host || !*conn->host || conn->cursor == conn->host)
    {
        return false;
    }
    bool explicit_port = false;
    if (*conn->cursor == ':')
    {
        *conn->cursor++ = '\0';
        // strtoul would also accept blanks or a sign, so a digit is demanded first; "h:" and
        // "h:-1" are refused here.
        if (!isdigit((unsigned char)*conn->cursor))
        {
            return false;
        }
        errno = 0;
        unsigned long port = strtoul(conn->cursor, &conn->cursor, 10);
        if (errno || port > 65535 || port == 0)
        {
            return false;
        }
        conn->port = (uint32_t)port;
        explicit_port = true;
    }
    else if (conn->port == 0)
    {
        // A port that was set beforehand is kept; only zero is replaced by the default of the
        // scheme.
        conn->port = conn->socket_state.tls ? 443 : 80;
    }

    if (*conn->cursor == '/')
    {
        *conn->cursor = '\0';
        conn->location = conn->cursor + 1;
        return true;
    }
    if (*conn->cursor == '\0')
    {
        // An empty location points at the terminator and yields a request for "/".
        conn->location = conn->cursor;
        return true;
    }
    if (*conn->cursor == '?')
    {
        // With an explicit port the colon has already been replaced by a terminator, so the host
        // is closed off and the query can stay where it is.
        if (explicit_port)
        {
            conn->location = conn->cursor;
            return true;
        }
        size_t host_len = (size_t)(conn->cursor - conn->host);
        size_t query_len = strlen(conn->cursor);
        // In "h?x=1" the question mark directly follows the host, leaving no spare byte for a
        // terminator. The new buffer holds "h", a zero byte and "?x=1", which makes the request
        // line ask for "/?x=1".
        char *rebuilt = (char *)malloc(host_len + 1 + query_len + 1);
        if (!rebuilt)
        {
            return false;
        }
        memcpy(rebuilt, conn->host, host_len);
        rebuilt[host_len] = '\0';
        memcpy(rebuilt + host_len + 1, conn->cursor, query_len + 1);
        // Host and cursor point into the old buffer, so it may go only after both parts are
        // copied, and both pointers are then set anew.
        free(conn->url_copy);
        conn->url_copy = rebuilt;
        conn->host = rebuilt;
        conn->cursor = rebuilt + host_len + 1;
        conn->location = conn->cursor;
        return true;
    }
    return false;
}

void http_connection_set_user_agent(http_connection_t *conn, const char *user_agent)
{
    free(conn->user_agent);
    conn->user_agent = http_strdup(user_agent);
}

void http_connection_set_content_type(http_connection_t *conn, const char *content_type)
{
    free(conn->content_type);
    conn->content_type = http_strdup(content_type);
}

void http_connection_set_connect_timeout(http_connection_t *conn, unsigned timeout_ms)
{
    if (conn)
    {
        // The cap keeps the value within a positive int, as the connect code casts it. Zero stays
        // zero and selects the default there.
        conn->connect_timeout_ms = timeout_ms > 0x7FFFFFFFu ? 0x7FFFFFFFu : timeout_ms;
    }
}

// Resolves the host to IPv4 addresses and tries them in turn; the time limit applies to each
// address, not to the sum. The socket is stored in the connection and also returned, with -1 for
// failure.
int http_connection_connect(http_connection_t *conn)
{
    struct addrinfo hints;
    struct addrinfo *res = NULL;
    char port_buf[16];
    int fd = -1;

    if (!network_init())
    {
        return -1;
    }
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (!conn->host)
    {
        hints.ai_flags |= AI_PASSIVE;
    }
    snprintf(port_buf, sizeof(port_buf), "%hu", (unsigned short)(conn->port & 0xFFFF));
    if (getaddrinfo(conn->host, port_buf, &hints, &res) != 0)
    {
        conn->socket_state.fd = -1;
        return -1;
    }
    for (struct addrinfo *it = res; it; it = it->ai_next)
    {
        fd = socket(it->ai_family, it->ai_socktype, it->ai_protocol);
        if (fd < 0)
        {
            break;
        }
        int timeout_ms = conn->connect_timeout_ms ? (int)conn->connect_timeout_ms : HTTP_CONNECT_MS;
        if (socket_connect_timeout(fd, it->ai_addr, it->ai_addrlen, timeout_ms))
        {
            break;
        }
        // A socket whose connect attempt failed is closed before the next address gets a fresh
        // one, and fd is reset so that an exhausted list ends in -1.
        close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    conn->socket_state.fd = fd;
    return fd;
}

// Releases the strings and the structure but closes no socket. Host, location and cursor point
// into url_copy and are not freed on their own.
void http_connection_free(http_connection_t *conn)
{
    if (!conn)
    {
        return;
    }
    free(conn->url_copy);
    free(conn->method);
    free(conn->content_type);
    free(conn->post_data);
    free(conn->user_agent);
    free(conn);
}

/* ---- the byte channel: plain socket or TLS session ---- */

static int64_t http_now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Records a receive: bytes keep the transfer alive, silence past the limit ends it. */
static bool http_peer_stalled(http_transfer_t *t, int64_t received)
{
    int64_t now = http_now_ms();
    if (received > 0)
    {
        t->last_receive_ms = now;
        return false;
    }
    // Only "would block" can count as silence. Closed and failed channels have other codes, which
    // the callers handle themselves.
    return received == -1 && now - t->last_receive_ms > (int64_t)t->idle_timeout_ms;
}

static bool http_wait_fd(int fd, short events, int timeout_ms)
{
    struct pollfd pfd = {fd, events, 0};
    // An error or hang-up on the socket also makes poll return a positive count; the caller's next
    // read or write then reports it. A timeout gives false.
    return poll(&pfd, 1, timeout_ms) > 0;
}

static void http_tls_free(struct http_socket_state *s)
{
    if (s->tls_context)
    {
        SSL *ssl = (SSL *)s->tls_context;
        // The context is fetched while the session still exists. The session holds its own
        // reference and http_tls_start holds another, so both frees are needed to release it.
        SSL_CTX *ctx = SSL_get_SSL_CTX(ssl);
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        s->tls_context = NULL;
    }
}

/* A refused certificate is named in the log with the verification's reason, once for each host
 * and reason: a caller that tries again and again writes one line, not one a try. */
static void http_tls_report_refused(const char *host, long result)
{
    // The remembered host and reason are shared by all threads, hence the lock. The outcome is
    // kept in a local variable so that logging happens after the lock is released.
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    static char told_host[256];
    static long told_result = X509_V_OK;
    pthread_mutex_lock(&lock);
    bool told = told_result == result && strncmp(told_host, host, sizeof(told_host)) == 0;
    if (!told)
    {
        strlcpy(told_host, host, sizeof(told_host));
        told_result = result;
    }
    pthread_mutex_unlock(&lock);
    if (!told)
        log_error("[HTTP] The certificate of \"%s\" was refused: %s.\n", host,
                  X509_verify_cert_error_string(result));
}

/* Sets up a verified TLS session over the connected socket; *refused tells a certificate that
 * failed its check from other failures. */
static bool http_tls_start(struct http_socket_state *s, const char *host, bool *refused)
{
    *refused = false;
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx)
    {
        return false;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, NULL);
#ifdef SSL_OP_IGNORE_UNEXPECTED_EOF
    // With this option OpenSSL treats a connection closed without a TLS closing message as a
    // normal end, so http_channel_recv returns 0 for it rather than a failure.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
#endif
    if (SSL_CTX_set_default_verify_paths(ctx) != 1)
    {
        SSL_CTX_free(ctx);
        return false;
    }
    SSL *ssl = SSL_new(ctx);
    if (!ssl)
    {
        SSL_CTX_free(ctx);
        return false;
    }
    // From here on the context is reachable through the session, so the later exits clean up with
    // http_tls_free alone.
    s->tls_context = ssl;
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // The host name is set twice for two purposes: one call makes the certificate check compare
    // it, the other sends it to the server so that it can choose the matching certificate.
    if (SSL_set1_host(ssl, host) != 1 || SSL_set_tlsext_host_name(ssl, host) != 1 ||
        SSL_set_fd(ssl, s->fd) != 1)
    {
        http_tls_free(s);
        return false;
    }
    for (;;)
    {
        int r = SSL_connect(ssl);
        if (r == 1)
        {
            break;
        }
        int err = SSL_get_error(ssl, r);
        short ev =
            err == SSL_ERROR_WANT_READ ? POLLIN : (err == SSL_ERROR_WANT_WRITE ? POLLOUT : 0);
        // A zero event means a real error rather than a wait. The limit covers one wait, so a
        // handshake of several rounds may take longer overall.
        if (!ev || !http_wait_fd(s->fd, ev, HTTP_TLS_HANDSHAKE_MS))
        {
            /* A handshake that the certificate's check ended says why; others end quietly as
             * a silent server does. */
            long verified = SSL_get_verify_result(ssl);
            *refused = err == SSL_ERROR_SSL && verified != X509_V_OK;
            if (*refused)
                http_tls_report_refused(host, verified);
            // OpenSSL keeps errors in a queue for each thread, and leftovers could make a later
            // SSL_get_error on another session misjudge its result.
            ERR_clear_error();
            http_tls_free(s);
            return false;
        }
    }
    long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK)
    {
        *refused = true;
        http_tls_report_refused(host, verified);
        http_tls_free(s);
        return false;
    }
    return true;
}

/* >0 bytes, 0 closed, -1 would block, -2 failure. */
static int64_t http_channel_recv(struct http_socket_state *s, void *buf, size_t len)
{
    if (!s->tls_context)
    {
        return socket_receive(s->fd, buf, len);
    }
    SSL *ssl = (SSL *)s->tls_context;
    // SSL_read takes an int, so larger requests are cut; a short read is normal for the callers.
    int n = SSL_read(ssl, buf, len > 0x7FFFFFFF ? 0x7FFFFFFF : (int)len);
    if (n > 0)
    {
        return n;
    }
    int err = SSL_get_error(ssl, n);
    ERR_clear_error();
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
    {
        // TLS may need to write before it can read on, so both wants are reported as "would block"
        // and the next update tries again.
        return -1;
    }
    if (err == SSL_ERROR_ZERO_RETURN)
    {
        return 0;
    }
    return -2;
}

// Returns true only when every byte has been handed over. On false an unknown part may already
// have been sent, so the callers give up the connection.
static bool http_channel_send_all(struct http_socket_state *s, const char *data, size_t len)
{
    size_t done = 0;
    while (done < len)
    {
        int64_t n;
        short wait_for = POLLOUT;
        if (s->tls_context)
        {
            SSL *ssl = (SSL *)s->tls_context;
            size_t chunk = len - done > 0x7FFFFFFF ? 0x7FFFFFFF : len - done;
            // A repeated SSL_write must present the same data. This holds because done moves only
            // after success, so the retry computes the same pointer and chunk.
            int r = SSL_write(ssl, data + done, (int)chunk);
            if (r > 0)
            {
                n = r;
            }
            else
            {
                int err = SSL_get_error(ssl, r);
                ERR_clear_error();
                if (err != SSL_ERROR_WANT_WRITE && err != SSL_ERROR_WANT_READ)
                {
                    return false;
                }
                // The wait follows what TLS asked for; polling for output when it needs input
                // would return at once and spin.
                wait_for = err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
                n = -1;
            }
        }
        else
        {
            n = socket_send_all(s->fd, data + done, len - done);
            if (n < 0)
            {
                return false;
            }
            if (n == 0)
            {
                /* Would block (or moved nothing): wait for room, then try again. */
                n = -1;
            }
        }
        if (n > 0)
        {
            done += (size_t)n;
            continue;
        }
        if (!http_wait_fd(s->fd, wait_for, HTTP_SEND_TIMEOUT_MS))
        {
            return false;
        }
    }
    return true;
}

/* ---- transfer ---- */

static void http_transfer_fail_cleanup(http_connection_t *conn, struct http_socket_state *s)
{
    free(conn->method);
    free(conn->content_type);
    free(conn->post_data);
    conn->method = NULL;
    conn->content_type = NULL;
    conn->post_data = NULL;
    http_tls_free(s);
    if (s->fd >= 0)
    {
        close(s->fd);
        s->fd = -1;
    }
    conn->socket_state.fd = -1;
}

// Blocks while it connects, shakes hands and sends, then returns a transfer ready for its first
// update. NULL means failure, and certificate_refused on the connection tells whether the
// certificate was the cause. On success the socket belongs to the transfer, while the connection
// remains the caller's to free.
http_transfer_t *http_transfer_new(http_connection_t *conn)
{
    if (!conn || !conn->host || !conn->location)
    {
        return NULL;
    }
    conn->certificate_refused = false;
    // A working copy carries descriptor and session through the set-up; it moves into the transfer
    // only once nothing can fail any more.
    struct http_socket_state s = conn->socket_state;
    s.tls_context = NULL;
    bool is_post = conn->method && strcmp(conn->method, "POST") == 0;
    if (is_post && !conn->post_data)
    {
        http_transfer_fail_cleanup(conn, &s);
        return NULL;
    }
    s.fd = http_connection_connect(conn);
    if (s.fd < 0)
    {
        http_transfer_fail_cleanup(conn, &s);
        return NULL;
    }
    if (s.tls && !http_tls_start(&s, conn->host, &conn->certificate_refused))
    {
        http_transfer_fail_cleanup(conn, &s);
        return NULL;
    }

    /* The request goes out as one text. */
    size_t cap = 512 + strlen(conn->location) + strlen(conn->host) +
                 (conn->method ? strlen(conn->method) : 0) +
                 (conn->content_type ? strlen(conn->content_type) : 0) +
                 (conn->user_agent ? strlen(conn->user_agent) : 0);
    char *req = (char *)malloc(cap);
    if (!req)
    {
        http_transfer_fail_cleanup(conn, &s);
        return NULL;
    }
    int n = snprintf(req, cap, "%s /%s HTTP/1.1\r\nHost: %s\r\n",
                     conn->method ? conn->method : "GET", conn->location, conn->host);
    if (conn->content_type)
    {
        n += snprintf(req + n, cap - (size_t)n, "Content-Type: %s\r\n", conn->content_type);
    }
    if (is_post)
    {
        if (!conn->content_type)
        {
            n += snprintf(req + n, cap - (size_t)n,
                          "Content-Type: application/x-www-form-urlencoded\r\n");
        }
        // The length comes from strlen, so the body is text that ends at its first zero byte.
        n += snprintf(req + n, cap - (size_t)n, "Content-Length: %llu\r\n",
                      (unsigned long long)strlen(conn->post_data));
    }
    // "Connection: close" asks the server to close after the response, which is what marks the end
    // of a body that has neither a length nor chunks.
    n += snprintf(req + n, cap - (size_t)n, "User-Agent: %s\r\nConnection: close\r\n\r\n",
                  conn->user_agent ? conn->user_agent : "vantric");
    bool sent = http_channel_send_all(&s, req, (size_t)n) &&
                (!is_post || http_channel_send_all(&s, conn->post_data, strlen(conn->post_data)));
    free(req);
    if (!sent)
    {
        http_transfer_fail_cleanup(conn, &s);
        return NULL;
    }

    http_transfer_t *t = (http_transfer_t *)calloc(1, sizeof(*t));
    char *buffer = (char *)malloc(512);
    if (!t || !buffer)
    {
        free(t);
        free(buffer);
        http_transfer_fail_cleanup(conn, &s);
        return NULL;
    }
    t->socket_state = s;
    t->buffer = buffer;
    t->capacity = 512;
    t->status = -1;
    t->phase = HTTP_PHASE_STATUS_LINE;
    // Stays in force unless a header line names a length or chunked coding.
    t->body_kind = HTTP_BODY_UNTIL_CLOSE;
    t->max_body = HTTP_DEFAULT_MAX_BODY_BYTES;
    t->idle_timeout_ms = HTTP_DEFAULT_IDLE_TIMEOUT_MS;
    t->last_receive_ms = http_now_ms();
    // The transfer owns the descriptor now; clearing it here leaves a single owner.
    conn->socket_state.fd = -1;
    return t;
}

void http_transfer_set_idle_timeout(http_transfer_t *t, unsigned idle_timeout_ms)
{
    if (t)
    {
        t->idle_timeout_ms = idle_timeout_ms;
    }
}

void http_transfer_set_max_body(http_transfer_t *t, size_t max_body)
{
    if (t)
    {
        t->max_body = max_body;
    }
}

static bool http_transfer_failed(http_transfer_t *t)
{
    t->error = true;
    t->phase = HTTP_PHASE_FAILED;
    t->status = -1;
    return true;
}

static void http_transfer_finish(http_transfer_t *t)
{
    t->phase = HTTP_PHASE_DONE;
    // Shrinks the buffer to the body. At least one byte is requested because realloc with size
    // zero may free the block, and if shrinking fails the larger buffer simply stays in use.
    char *trimmed = (char *)realloc(t->buffer, t->length ? t->length : 1);
    if (trimmed)
    {
        t->buffer = trimmed;
        t->capacity = t->length ? t->length : 1;
    }
}

/* Keeps at least 64 bytes of room after position. */
static bool http_grow(http_transfer_t *t)
{
    // With the initial 512 bytes, position 447 still fits, while 448 + 64 reaches 512 and doubles
    // the buffer to 1024. The buffer may move, so pointers into it must be taken after this call.
    while (t->position + 64 >= t->capacity)
    {
        if (t->capacity > ((size_t)1 << 40))
        {
            return false;
        }
        char *grown = (char *)realloc(t->buffer, t->capacity * 2);
        if (!grown)
        {
            return false;
        }
        t->buffer = grown;
        t->capacity *= 2;
    }
    return true;
}

static char *http_trim(char *s)
{
    while (*s == ' ' || *s == '\t')
    {
        s++;
    }
    size_t len = strlen(s);
    while (len && (s[len - 1] == ' ' || s[len - 1] == '\t'))
    {
        s[--len] = '\0';
    }
    return s;
}

/* Parses one header line; false when the response is malformed or over the limits. */
static bool http_header_line(http_transfer_t *t, char *line)
{
    if (t->phase == HTTP_PHASE_STATUS_LINE)
    {
        // In "HTTP/1.1 200" the code starts at index 9 and the line is 12 characters long, the
        // shortest form accepted.
        if (strncmp(line, "HTTP/1.", 7) != 0 || strlen(line) < 12 ||
            !isdigit((unsigned char)line[9]))
        {
            return false;
        }
        t->status = (int)strtoul(line + 9, NULL, 10);
        t->phase = HTTP_PHASE_HEADERS;
        return true;
    }
    // The empty line ends the headers, and the kind of body found so far decides the next phase.
    if (!*line)
    {
        if (t->body_kind == HTTP_BODY_CHUNKED)
        {
            t->phase = HTTP_PHASE_CHUNK_SIZE;
            // In the chunk size phase length is the offset where the decoded body ends, so it
            // starts at zero even if a Content-Length was stored before.
            t->length = 0;
        }
        else
        {
            t->phase = HTTP_PHASE_BODY;
        }
        return true;
    }
    char *colon = strchr(line, ':');
    if (!colon)
    {
        return true;
    }
    *colon = '\0';
    char *name = http_trim(line);
    char *value = http_trim(colon + 1);
    if (strcasecmp(name, "Content-Length") == 0)
    {
        if (!isdigit((unsigned char)*value))
        {
            return false;
        }
        errno = 0;
        char *end = NULL;
        unsigned long long len = strtoull(value, &end, 10);
        if (errno || *end || len > t->max_body)
        {
            // Set only for a well-formed number above the limit, so the caller can tell an
            // oversized body from a malformed header.
            t->too_large = !errno && !*end;
            return false;
        }
        t->body_kind = HTTP_BODY_LENGTH;
        t->length = (size_t)len;
    }
    else if (strcasecmp(name, "Transfer-Encoding") == 0 && strcasecmp(value, "chunked") == 0)
    {
        t->body_kind = HTTP_BODY_CHUNKED;
    }
    return true;
}

/* Runs the chunk state machine over nb new bytes held at buffer + position. */
static bool http_chunked_step(http_transfer_t *t, size_t nb, bool *failed)
{
    for (;;)
    {
        if (t->phase == HTTP_PHASE_CHUNK_SIZE)
        {
            t->position += nb;
            nb = 0;
            if (t->position < t->length + 2)
            {
                return false;
            }
            char *start = t->buffer + t->length;
            // The search skips two bytes because the line break after the previous chunk's data
            // stands before the next size line; its newline would otherwise be taken for the end
            // of that line.
            char *nl = (char *)memchr(start + 2, '\n', t->position - t->length - 2);
            // No line break precedes the first size line, so a short one such as "5\n" is found
            // only by searching from its start.
            if (!nl && t->length == 0)
            {
                nl = (char *)memchr(start, '\n', t->position);
            }
            if (!nl)
            {
                // Size lines may arrive in pieces, but one that has no end after 1024 bytes fails
                // the transfer instead of filling the buffer.
                if (t->position - t->length > 1024)
                {
                    *failed = true;
                }
                return false;
            }
            char *p = start;
            while (p < nl && (*p == '\r' || *p == '\n' || *p == ' ' || *p == '\t'))
            {
                p++;
            }
            if (p >= nl || !isxdigit((unsigned char)*p))
            {
                *failed = true;
                return false;
            }
            unsigned long long size = 0;
            // Reading stops at the first character that is not a hex digit, so a chunk extension
            // after the size is ignored.
            for (; p < nl && isxdigit((unsigned char)*p); p++)
            {
                int d =
                    isdigit((unsigned char)*p) ? *p - '0' : (tolower((unsigned char)*p) - 'a' + 10);
                size = size * 16 + (unsigned)d;
                // Checked after each digit, so an oversized number is refused before it is read to
                // its end.
                if (size > t->max_body)
                {
                    t->too_large = true;
                    *failed = true;
                    return false;
                }
            }
            size_t moved = (size_t)(t->buffer + t->position - (nl + 1));
            // The bytes behind the size line slide over it, and position returns to the end of the
            // data. The areas may overlap, which rules out memcpy.
            memmove(t->buffer + t->length, nl + 1, moved);
            t->position = t->length;
            nb = moved;
            if (size == 0)
            {
                // The zero chunk ends the body at once; trailer bytes behind it are left out, as
                // the finish step trims to length.
                t->length = t->position;
                http_transfer_finish(t);
                return true;
            }
            // The limit applies to the sum of all chunks, not only to each one.
            if (t->position + size > t->max_body)
            {
                t->too_large = true;
                *failed = true;
                return false;
            }
            t->length = (size_t)size;
            t->phase = HTTP_PHASE_BODY;
            continue;
        }
        if (nb >= t->length)
        {
            t->position += t->length;
            nb -= t->length;
            t->length = t->position;
            t->phase = HTTP_PHASE_CHUNK_SIZE;
            continue;
        }
        t->position += nb;
        t->length -= nb;
        return false;
    }
}

// Does at most one receive for the headers and one for the body, then returns; true means finished
// or failed, and t->error tells which. A NULL transfer counts as finished. Progress is the buffer
// position, and total is zero unless a Content-Length is known.
bool http_transfer_update(http_transfer_t *t, size_t *progress, size_t *total)
{
    if (!t)
    {
        return true;
    }
    if (t->phase == HTTP_PHASE_DONE || t->phase == HTTP_PHASE_FAILED)
    {
        goto report;
    }
    if (t->error)
    {
        http_transfer_failed(t);
        goto report;
    }
    {
        // The inner block keeps these declarations out of the label's scope, since C++ forbids a
        // goto that jumps past an initialisation into the same scope.
        size_t nb = 0;
        bool have_new = false;
        // The comparison relies on the status line and header phases coming before the body phases
        // in the enumeration.
        if (t->phase <= HTTP_PHASE_HEADERS)
        {
            if (!http_grow(t))
            {
                http_transfer_failed(t);
                goto report;
            }
            int64_t r = http_channel_recv(&t->socket_state, t->buffer + t->position,
                                          t->capacity - t->position);
            if (r == 0 || r == -2 || http_peer_stalled(t, r))
            {
                http_transfer_failed(t);
                goto report;
            }
            if (r > 0)
            {
                t->position += (size_t)r;
                t->header_bytes += (size_t)r;
            }
            char *nl;
            // Each finished line is removed from the front, so the next one starts at the buffer's
            // first byte. The phase test stops the loop at the empty line, before body bytes could
            // be taken for headers.
            while (t->phase <= HTTP_PHASE_HEADERS &&
                   (nl = (char *)memchr(t->buffer, '\n', t->position)) != NULL)
            {
                size_t line_len = (size_t)(nl - t->buffer);
                *nl = '\0';
                if (line_len && nl[-1] == '\r')
                {
                    nl[-1] = '\0';
                }
                if (!http_header_line(t, t->buffer))
                {
                    http_transfer_failed(t);
                    goto report;
                }
                t->position -= line_len + 1;
                memmove(t->buffer, nl + 1, t->position);
            }
            if (t->phase <= HTTP_PHASE_HEADERS)
            {
                // Tested only while the headers are incomplete, so body bytes that arrived
                // together with the last header line do not count against the limit.
                if (t->header_bytes > HTTP_MAX_HEADER_BYTES)
                {
                    http_transfer_failed(t);
                }
                goto report;
            }
            /* The bytes behind the headers are the first body bytes. */
            nb = t->position;
            // Position goes back to zero because the body code adds nb to it; the bytes already
            // lie at the start of the buffer.
            t->position = 0;
            have_new = nb > 0;
            // An empty body of known length is complete here; waiting for another receive would
            // only see the close, which counts as a failure for this kind.
            if (t->body_kind == HTTP_BODY_LENGTH && t->length == 0 && nb == 0)
            {
                http_transfer_finish(t);
                goto report;
            }
        }

        if (!have_new)
        {
            if (!http_grow(t))
            {
                http_transfer_failed(t);
                goto report;
            }
            int64_t r = http_channel_recv(&t->socket_state, t->buffer + t->position,
                                          t->capacity - t->position);
            if (http_peer_stalled(t, r))
            {
                http_transfer_failed(t);
                goto report;
            }
            if (r > 0)
            {
                nb = (size_t)r;
            }
            else if (r == 0 || r == -2)
            {
                t->error = true;
                // A clean close is a valid end only for a body without length or chunks. For the
                // other two it means that the body was cut short.
                if (t->body_kind == HTTP_BODY_UNTIL_CLOSE && r == 0)
                {
                    t->error = false;
                    t->length = t->position;
                    http_transfer_finish(t);
                }
                else
                {
                    http_transfer_failed(t);
                }
                goto report;
            }
        }

        if (t->body_kind == HTTP_BODY_CHUNKED)
        {
            bool failed = false;
            http_chunked_step(t, nb, &failed);
            if (failed)
            {
                http_transfer_failed(t);
            }
            goto report;
        }

        // After "would block" nb is zero, and the checks below run again without effect.
        t->position += nb;
        if (t->body_kind == HTTP_BODY_LENGTH)
        {
            if (t->position == t->length)
            {
                http_transfer_finish(t);
            }
            else if (t->position > t->length)
            {
                http_transfer_failed(t);
            }
        }
        else
        {
            // Length follows position because the end is unknown until the peer closes.
            t->length = t->position;
            if (t->position > t->max_body)
            {
                t->too_large = true;
                http_transfer_failed(t);
            }
        }
    }

report:
    if (progress)
    {
        *progress = t->position;
    }
    if (total)
    {
        *total = t->body_kind == HTTP_BODY_LENGTH ? t->length : 0;
    }
    return t->phase == HTTP_PHASE_DONE || t->phase == HTTP_PHASE_FAILED;
}

// Hands the buffer over to the caller, who releases it with free(). It is not zero-terminated, so
// len is needed to read it. The HTTP status is not checked here: the body of a 404 is returned
// like that of a 200.
char *http_transfer_take_data(http_transfer_t *t, size_t *len)
{
    if (!t || t->phase != HTTP_PHASE_DONE)
    {
        if (len)
        {
            *len = 0;
        }
        return NULL;
    }
    char *data = t->buffer;
    if (len)
    {
        *len = t->length;
    }
    // Clearing the pointer keeps http_transfer_delete from freeing data that the caller now owns.
    t->buffer = NULL;
    return data;
}

void http_transfer_delete(http_transfer_t *t)
{
    if (!t)
    {
        return;
    }
    // The session goes before the descriptor it uses. SSL_set_fd leaves the socket open when the
    // session is freed, so it is closed separately below.
    http_tls_free(&t->socket_state);
    if (t->socket_state.fd >= 0)
    {
        close(t->socket_state.fd);
    }
    free(t->buffer);
    free(t);
}
