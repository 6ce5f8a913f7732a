// The user interface's notices.
#include "1_base/services/ui_notice.h"

// Keeps a single handler, replaced on every registration, and passes notices to it directly.
static ui_notice_handler_t g_handler;

void ui_notice_set_handler(ui_notice_handler_t handler)
{
    g_handler = handler;
}

void ui_notice(ui_notice_kind kind)
{
    if (g_handler)
        g_handler(kind);
}
