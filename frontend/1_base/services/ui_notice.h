// Notices that the lower layers give the user interface about what it shows. The menu registers
// the handler; without one a notice goes nowhere.
#ifndef QUORVANE_UI_NOTICE_H
#define QUORVANE_UI_NOTICE_H

enum ui_notice_kind
{
    // Playlists were added or rewritten (a scan ended): the list of playlists is built anew.
    UI_NOTICE_PLAYLISTS_CHANGED,
    // What the shown list holds changed: it is built anew, without blocking.
    UI_NOTICE_ENTRIES_STALE,
    // Content was asked for and did not load: the user interface shows itself.
    UI_NOTICE_LOAD_FAILED,
    // Content started: the user interface opens next on what it offers for the running content.
    UI_NOTICE_CONTENT_STARTED,
    // The frontend came up for new content: the copy of the shader preset the user interface
    // edits is taken anew from the preset in force.
    UI_NOTICE_SHADER_PRESET_CHANGED,
    // A command opens the user interface (it shows itself) or closes it (the content runs on);
    // the quit closes it without handing the focus back to the content.
    UI_NOTICE_SHOW,
    UI_NOTICE_HIDE,
    UI_NOTICE_HIDE_FOR_QUIT,
    // The video drivers were brought up again: the user interface draws its frame anew.
    UI_NOTICE_REDRAW,
    // The disk in the drive changed: the shown list is built anew now, from the entries it holds.
    UI_NOTICE_ENTRIES_REBUILD,
    // The edited shader preset is to take effect (the shader files changed, or it was asked for).
    UI_NOTICE_SHADER_PRESET_APPLY
};

typedef void (*ui_notice_handler_t)(ui_notice_kind kind);
void ui_notice_set_handler(ui_notice_handler_t handler);
void ui_notice(ui_notice_kind kind);

#endif
