/* A small HTTP/1.1 client: a connection built from a URL, then a transfer stepped until the
 * response is complete. "https://" URLs travel over TLS with the server certificate and host
 * name verified. */
#ifndef QV_NET_HTTP_H
#define QV_NET_HTTP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    enum http_phase
    {
        HTTP_PHASE_STATUS_LINE = 0,
        HTTP_PHASE_HEADERS,
        HTTP_PHASE_BODY,
        HTTP_PHASE_CHUNK_SIZE,
        HTTP_PHASE_DONE,
        HTTP_PHASE_FAILED
    };

    enum http_body_kind
    {
        HTTP_BODY_UNTIL_CLOSE = 0,
        HTTP_BODY_LENGTH,
        HTTP_BODY_CHUNKED
    };

    /* Largest header block and body accepted by default. */
#define HTTP_MAX_HEADER_BYTES (64u * 1024u)
#define HTTP_DEFAULT_MAX_BODY_BYTES (512u * 1024u * 1024u)
/* A peer that sends nothing for this long has stalled: the transfer fails. */
#define HTTP_DEFAULT_IDLE_TIMEOUT_MS (60u * 1000u)

    struct http_socket_state
    {
        void *tls_context;
        int fd;
        bool tls;
    };

    typedef struct http_connection
    {
        char *host;
        char *location;
        char *url_copy;
        char *cursor;
        char *method;
        char *content_type;
        char *post_data;
        char *user_agent;
        struct http_socket_state socket_state;
        uint32_t port;
        /* How long a connect may wait for the peer's answer (milliseconds); 0 takes 15 s. */
        unsigned connect_timeout_ms;
        /* Set by http_transfer_new when it failed because the server's certificate was refused:
         * the same server is refused again, so such a failure is not worth another try. */
        bool certificate_refused;
    } http_connection_t;

    typedef struct http_transfer
    {
        char *buffer;
        struct http_socket_state socket_state;
        size_t position;
        size_t length;
        size_t capacity;
        int status;
        enum http_phase phase;
        enum http_body_kind body_kind;
        bool error;
        /* The failure was a body longer than max_body. */
        bool too_large;
        size_t header_bytes;
        size_t max_body;
        /* Monotonic milliseconds of the last byte received, and how long the peer may be silent. */
        int64_t last_receive_ms;
        unsigned idle_timeout_ms;
    } http_transfer_t;

    void http_urlencode_alloc(char **dest, const char *source);
    void http_url_encode_path(char *dest, const char *url, size_t size);

    http_connection_t *http_connection_new(const char *url, const char *method, const char *data);
    void http_connection_scan_host(http_connection_t *conn);
    bool http_connection_parse(http_connection_t *conn);
    /* Replaces the user agent or content type with owned copies. */
    void http_connection_set_user_agent(http_connection_t *conn, const char *user_agent);
    void http_connection_set_content_type(http_connection_t *conn, const char *content_type);
    /* Sets how long a connect may wait for the peer's answer before the next address is tried. */
    void http_connection_set_connect_timeout(http_connection_t *conn, unsigned timeout_ms);
    /* The connected, non-blocking socket, or -1 when no address answered in time. */
    int http_connection_connect(http_connection_t *conn);
    void http_connection_free(http_connection_t *conn);

    http_transfer_t *http_transfer_new(http_connection_t *conn);
    bool http_transfer_update(http_transfer_t *t, size_t *progress, size_t *total);
    /* Lowers the body cap of one transfer (bytes). */
    void http_transfer_set_max_body(http_transfer_t *t, size_t max_body);
    /* Sets how long the peer may send nothing before the transfer fails (milliseconds). */
    void http_transfer_set_idle_timeout(http_transfer_t *t, unsigned idle_timeout_ms);
    /* Takes the body of a finished transfer; the caller frees it. */
    char *http_transfer_take_data(http_transfer_t *t, size_t *len);
    void http_transfer_delete(http_transfer_t *t);

#ifdef __cplusplus
}
#endif

#endif
