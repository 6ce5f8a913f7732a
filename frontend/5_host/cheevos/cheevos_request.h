// Requests to the achievements service: query encoding and the builders of each request.
//
// Secrets never travel in a URL: the password and the token go in a form body, so that every
// request carrying one is a POST, and the URL alone is what may be logged. An endpoint for such
// a request must be https, or plain http on the loopback interface.
#ifndef QUORVANE_CHEEVOS_REQUEST_H
#define QUORVANE_CHEEVOS_REQUEST_H

#include <cstddef>
#include <cstdint>

#define CHEEVOS_URL_SIZE 256
#define CHEEVOS_BODY_SIZE 1024
// The service's session token is kept whole: at most CHEEVOS_TOKEN_SIZE - 1 characters (a longer
// one is refused, never cut), every character of it possibly percent-encoded in a request.
#define CHEEVOS_TOKEN_SIZE 256
#define CHEEVOS_TOKEN_ENCODED_SIZE (3 * (CHEEVOS_TOKEN_SIZE - 1) + 1)

// The largest answer each kind of request takes: a login, a game id, an award, a leaderboard entry,
// an activity post and a ping are answered by a small text; the lists of a player's unlocks grow
// with the game; a game's patch data (its definitions) takes a few megabytes at most; a badge is
// a small picture. A longer answer ends its transfer as failed, holding no more than the limit.
#define CHEEVOS_ANSWER_MAX_SMALL (16u << 10)
#define CHEEVOS_ANSWER_MAX_UNLOCKS (256u << 10)
#define CHEEVOS_ANSWER_MAX_PATCH (4u << 20)
#define CHEEVOS_ANSWER_MAX_BADGE (256u << 10)

struct cheevos_http_request_t
{
    char url[CHEEVOS_URL_SIZE];
    // Form body; empty for a GET.
    char body[CHEEVOS_BODY_SIZE];
};

// Percent-encodes source into dest: 0, or -1 when it does not fit (dest then holds a part).
int ach_url_encode(char *dest, size_t size, const char *source);

// True when a request carrying a secret may be sent to this base address.
bool cheevos_endpoint_allows_secret(const char *base);

// Each builder fills the request from the request endpoint's base address ("…/" before
// "dorequest.php"): 0, or -1 (request emptied) when a value does not fit its buffer or the URL
// would reach 256 bytes.
int ach_url_login_with_password(cheevos_http_request_t *req, const char *base, const char *user,
                                const char *password);
int ach_url_login_with_token(cheevos_http_request_t *req, const char *base, const char *user,
                             const char *token);
int ach_url_gameid(cheevos_http_request_t *req, const char *base, const char *hash);
int ach_url_patch(cheevos_http_request_t *req, const char *base, const char *user,
                  const char *token, uint32_t game_id);
int ach_url_get_unlock_list(cheevos_http_request_t *req, const char *base, const char *user,
                            const char *token, uint32_t game_id, bool hardcore);
int ach_url_post_activity(cheevos_http_request_t *req, const char *base, const char *user,
                          const char *token, uint32_t game_id);
// hash is sent only when it is a 32-digit identifier.
int ach_url_award_achievement(cheevos_http_request_t *req, const char *base, const char *user,
                              const char *token, uint32_t achievement_id, bool hardcore,
                              const char *hash);
int ach_url_submit_lboard(cheevos_http_request_t *req, const char *base, const char *user,
                          const char *token, uint32_t lboard_id, int32_t score);
int ach_url_ping(cheevos_http_request_t *req, const char *base, const char *user, const char *token,
                 uint32_t game_id, const char *richpresence);
// An award or a leaderboard entry kept while it could not be sent is its URL's query alone (it
// holds no secret): the query of such a request, or null for another request.
const char *ach_url_saved_query(const cheevos_http_request_t *req);
// The request again from a kept query, for the player `user` with the token in force now: 0 with
// the request, its kind (CHEEVOS_REQUEST_AWARD or _LEADERBOARD) and the achievement's or
// leaderboard's id; -2 for another player's query; -1 for a query of another request, or one that
// is not what the builders write or that does not fit (the request is emptied on failure).
int ach_url_from_saved(cheevos_http_request_t *req, const char *base, const char *query,
                       const char *user, const char *token, int *kind, uint32_t *id);
// Badge image: the image endpoint's base address, "Badge/" and the file name.
int ach_url_badge(char *url, size_t size, const char *image_base, const char *file_name);

#endif
