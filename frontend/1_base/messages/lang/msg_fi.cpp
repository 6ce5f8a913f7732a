// Finnish.
#include "1_base/messages/msg_lang.h"

namespace
{
constexpr msg_text_row g_rows[] = {
#define MSG_TR(id, text) {id, text},
#include "1_base/messages/lang/table/msg_fi.def"
#undef MSG_TR
};
} // namespace

constexpr msg_text_index g_msg_text_fi = msg_build_text_index(g_rows);
