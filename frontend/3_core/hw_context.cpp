// A core's request for a hardware render context and the video drivers' answers about them.
#include "3_core/hw_context.h"

#include <vantric.h>

#include "1_base/services/host_log.h"

// The answer says whether this build accepts the requested context, and a log line goes out on
// each path. Only the Direct3D case looks at major; for the other types it has no effect on the
// result.
bool hw_render_context_log_request(unsigned type, unsigned major)
{
    switch (type)
    {
        case VEXA_HW_CONTEXT_NONE:
            log_info("Requesting no HW context.\n");
            return true;
        case VEXA_HW_CONTEXT_OPENGL:
        case VEXA_HW_CONTEXT_OPENGL_CORE:
            log_error("Requesting OpenGL context, but Quorvane is compiled against OpenGLES. "
                      "Cannot use HW context.\n");
            return false;
        case VEXA_HW_CONTEXT_OPENGLES2:
        case VEXA_HW_CONTEXT_OPENGLES3:
            log_info("Requesting OpenGLES%u context.\n",
                     type == VEXA_HW_CONTEXT_OPENGLES2 ? 2u : 3u);
            return true;
        case VEXA_HW_CONTEXT_VULKAN:
            log_error("Requesting Vulkan context, but Quorvane is not compiled against Vulkan. "
                      "Cannot use HW context.\n");
            return false;
        // Any major but 11 leaves the switch and ends like an unlisted type: Direct3D with major
        // 10 is logged as unknown and refused.
        case VEXA_HW_CONTEXT_DIRECT3D:
            if (major == 11)
            {
                log_info("Requesting D3D11 context.\n");
                return true;
            }
            break;
        default:
            break;
    }
    log_info("Requesting unknown context.\n");
    return false;
}

// Holds the caller's pointer, not a copy, so the registered struct must outlive its use here. Null
// until something registers.
static const core_video_context_query *g_video_contexts;

void core_environment_set_video_context_query(const core_video_context_query *query)
{
    g_video_contexts = query;
}

const core_video_context_query *core_video_context_query_get(void)
{
    return g_video_contexts;
}

bool hw_render_context_matches_driver(const char *driver, bool switching, unsigned type,
                                      unsigned major)
{
    // Types outside 1 to 7 pass without asking the list, even with a null driver.
    if (switching || type < 1 || type > 7)
        return true;
    // The order matters: a null driver or an unregistered list gives false before the callback is
    // reached.
    return driver && g_video_contexts && g_video_contexts->renders(driver, type, major);
}
