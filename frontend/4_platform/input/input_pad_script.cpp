// The scripted pad: a list of (polls, buttons) steps walked once per input poll, in a loop.
#include "4_platform/input/input_pad_script.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include <streams/file_stream.h>

namespace
{

// One line of the script. polls is at least 1, because the parser drops lines with a zero count,
// so each step lasts for one or more polls.
struct step
{
    uint32_t polls;
    uint16_t buttons;
};

struct script_state
{
    // Set by the first lookup of the environment variable, and also by loading a text or clearing,
    // so after either of those the variable is no longer consulted.
    bool read = false;
    std::vector<step> steps;
    size_t at = 0;
    uint32_t polls_in_step = 0;
};

script_state &script()
{
    static script_state s;
    return s;
}

// A script of a test run is small; a larger file is refused rather than read whole.
constexpr size_t MAX_SCRIPT_BYTES = 1u << 20;
constexpr size_t MAX_STEPS = 65536;

} // namespace

bool input_pad_script_load_text(const std::string &text)
{
    script_state &s = script();
    s.read = true;
    s.steps.clear();
    s.at = 0;
    s.polls_in_step = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line) && s.steps.size() < MAX_STEPS)
    {
        unsigned long polls = 0, buttons = 0;
        char tail = 0;
        // The %c catches trailing text: "10 0001" converts two fields and is kept, while "10 0001
        // x" converts three and is skipped. The range tests come before the narrowing casts below,
        // which would otherwise cut large values.
        if (std::sscanf(line.c_str(), "%lu %lx %c", &polls, &buttons, &tail) != 2 || polls == 0 ||
            polls > 0xFFFFFFFFul || buttons > 0xFFFF)
            continue;
        s.steps.push_back({(uint32_t)polls, (uint16_t)buttons});
    }
    return !s.steps.empty();
}

void input_pad_script_clear(void)
{
    script_state &s = script();
    s.steps.clear();
    s.at = 0;
    s.polls_in_step = 0;
    s.read = true;
}

bool input_pad_script_active(void)
{
    script_state &s = script();
    if (!s.read)
    {
        // Set before the file is tried, so a missing or unreadable script is not opened again on
        // the next poll.
        s.read = true;
        const char *path = std::getenv("QUORVANE_PAD_SCRIPT");
        if (path && *path)
        {
            void *buf = nullptr;
            int64_t len = 0;
            if (filestream_read_file_limited(path, (int64_t)MAX_SCRIPT_BYTES, &buf, &len,
                                             nullptr) &&
                len >= 0)
                input_pad_script_load_text(std::string((const char *)buf, (size_t)len));
            std::free(buf);
        }
    }
    return !s.steps.empty();
}

uint16_t input_pad_script_buttons(void)
{
    script_state &s = script();
    return s.steps.empty() ? 0 : s.steps[s.at].buttons;
}

void input_pad_script_advance(void)
{
    script_state &s = script();
    if (s.steps.empty())
        return;
    // With polls = 3 the first two calls only count and the third moves on. The modulo keeps the
    // index valid and restarts the script after its last step.
    if (++s.polls_in_step >= s.steps[s.at].polls)
    {
        s.polls_in_step = 0;
        s.at = (s.at + 1) % s.steps.size();
    }
}
