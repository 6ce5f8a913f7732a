// Texts shown by the core host, looked up in the message catalogue by id.
#ifndef QUORVANE_HOST_MSG_H
#define QUORVANE_HOST_MSG_H

#define HOST_MSG_NO_ID 0xFFFFFFFFu

// The catalogue id and the English text of a message; the current language's text is returned
// when the catalogue has one, else the English text. Never null.
const char *host_msg(unsigned id, const char *english);

#endif
