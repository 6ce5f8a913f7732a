// Japanese.
#include "1_base/messages/msg_lang.h"

namespace
{
constexpr msg_text_row g_rows[] = {
#define MSG_TR(id, text) {id, text},
#include "1_base/messages/lang/table/msg_ja.def"
#undef MSG_TR
};

constexpr msg_help_row g_help_rows[] = {
#include "1_base/messages/lang/help/msg_help_ja.def"
};
} // namespace

constexpr msg_text_index g_msg_text_ja = msg_build_text_index(g_rows);
constexpr msg_help_index g_msg_help_ja = msg_build_help_index(g_help_rows);
