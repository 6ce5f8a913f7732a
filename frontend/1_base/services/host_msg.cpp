// Catalogue lookup for the texts the core host shows.
#include "1_base/services/host_msg.h"

#include <cstring>

#include "1_base/messages/messages.h"

const char *host_msg(unsigned id, const char *english)
{
    if (id == HOST_MSG_NO_ID)
        return english;
    const char *text = msg_text_get(id);
    if (!text || !*text || std::strcmp(text, "null") == 0)
        return english;
    return text;
}
