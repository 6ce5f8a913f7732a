// A core's request for a hardware render context, checked against what the video drivers render.
#ifndef QUORVANE_HW_CONTEXT_H
#define QUORVANE_HW_CONTEXT_H

bool hw_render_context_log_request(unsigned type, unsigned major);
// Whether the video driver the settings name renders a hardware context of this type (always while
// driver switching may change it). The video drivers' list answers for its drivers.
bool hw_render_context_matches_driver(const char *driver, bool switching, unsigned type,
                                      unsigned major);

// What the video drivers' list answers about hardware contexts, by driver name: whether a driver
// renders a context type, the context it prefers a core to ask for (VEXA_HW_CONTEXT_NONE for
// none), and the driver that renders a context (null for none). Registered by that list; without
// it no driver renders a context.
struct core_video_context_query
{
    bool (*renders)(const char *driver, unsigned type, unsigned major);
    unsigned (*preferred)(const char *driver);
    const char *(*driver_for)(unsigned type, unsigned major);
};
void core_environment_set_video_context_query(const core_video_context_query *query);
// The registered query, or null.
const core_video_context_query *core_video_context_query_get(void);

#endif
