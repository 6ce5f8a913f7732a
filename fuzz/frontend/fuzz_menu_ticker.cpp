// Tickers and word wrap over arbitrary bytes: the first bytes choose the field width, line length,
// index and mode, the rest is the text. Output buffers are exactly as large as told, so a write
// past them is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <string/stdstring.h>

#include "4_platform/gfx/drawing/menu_ticker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6)
        return 0;
    size_t len = data[0];
    size_t buf_size = (size_t)data[1] + 1;
    uint64_t idx = (uint64_t)data[2] << 8 | data[3];
    int type = data[4] & 1;
    bool selected = data[4] & 2;
    size_t line_len = data[5] % 40;
    std::string text(reinterpret_cast<const char *>(data + 6), size - 6);
    std::string spacer = text.substr(0, text.size() / 4);
    const char *str = text.c_str();

    char *out = (char *)std::malloc(buf_size);
    ticker_text_info_t t = {idx, out,  buf_size, str, (data[4] & 4) ? spacer.c_str() : nullptr,
                            len, type, selected};
    ticker_text(&t);
    if (std::strlen(out) >= buf_size)
        std::abort();

    ticker_line_info_t l = {idx, str, out, buf_size, line_len, (size_t)(data[0] % 6), type};
    ticker_line(&l);
    if (std::strlen(out) >= buf_size)
        std::abort();

    unsigned width = 0, x = 0;
    ticker_smooth_info_t sm = {idx,
                               str,
                               (data[4] & 4) ? spacer.c_str() : nullptr,
                               out,
                               &width,
                               &x,
                               nullptr,
                               buf_size,
                               (unsigned)(data[5] % 17),
                               (unsigned)data[0] * 3,
                               1.0f,
                               type,
                               selected};
    ticker_text_smooth(&sm);
    if (std::strlen(out) >= buf_size)
        std::abort();

    word_wrap(out, buf_size, str, (int)line_len, 100, data[0] % 4);
    word_wrap_wide(out, buf_size, str, (int)line_len + 1, 50 + data[1] % 150, data[0] % 4);
    std::free(out);
    return 0;
}
