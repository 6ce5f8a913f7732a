// Notices that the lower layers give the user interface about what it shows. The menu registers
// the handler; without one a notice goes nowhere.
#ifndef QUORVANE_UI_NOTICE_H
#define QUORVANE_UI_NOTICE_H

enum ui_notice_kind
{
    // Playlists were added or rewritten (a scan ended): the list of playlists is built anew.
    UI_NOTICE_PLAYLISTS_CHANGED,
    // What the shown list holds changed: it is built anew, without blocking.
    UI_NOTICE_ENTRIES_STALE
};

typedef void (*ui_notice_handler_t)(ui_notice_kind kind);
void ui_notice_set_handler(ui_notice_handler_t handler);
void ui_notice(ui_notice_kind kind);

#endif
