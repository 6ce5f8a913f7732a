// Least sender of requests to the achievements service: this build has no service connection,
// so every request is refused (and logged without its body, which carries the token).
#include "cheevos/cheevos.h"
#include "cheevos/cheevos_request.h"

#include "quorvane/host_log.h"

bool cheevos_send_request(const cheevos_http_request_t *request, const char *what)
{
    log_warn("[ACHIEVEMENTS]: %s not sent, no service connection: %s\n", what, request ? request->url : "");
    return false;
}
