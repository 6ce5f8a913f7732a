// The numbered commands' dispatch for the layers below the commands.
#include "host/services/command_request.h"

static command_handler_t g_handler;

void command_request_set_handler(command_handler_t handler)
{
    g_handler = handler;
}

bool command_request(enum command_id cmd, void *data)
{
    return g_handler && g_handler(cmd, data);
}
