// The wall clock's hold on a sound device that takes blocks faster than it can play them.
#ifndef PLATFORM_XAUDIO2_DEVICE_PACE_H
#define PLATFORM_XAUDIO2_DEVICE_PACE_H

#include <algorithm>
#include <cstddef>

namespace qv_xaudio2
{

// A device that discards what it is given (ALSA's "null" PCM, a plug-in that drops blocks) asks
// for the next block as soon as it has the last one, so SDL's audio thread would spin on a core
// and empty the writer's ring at once. After each block the thread waits what this answers: a
// device may run up to `lead` seconds ahead of the wall clock (its own buffer filling at the
// start, or catching up after a stall), and its clock may run up to 0.2 % fast, before it waits.
// A device that plays at its own rate never waits.
class device_pace
{
public:
    explicit device_pace(double rate, double lead = 0.25) : rate_(rate * 1.002), lead_(lead) {}

    // Seconds to wait after handing the device `frames` frames at `now` (seconds on a steady
    // clock). Time spent waiting counts as time played.
    double after_block(double now, size_t frames)
    {
        if (started_)
            ahead_ = std::max(0.0, ahead_ - (now - last_));
        started_ = true;
        last_ = now;
        if (rate_ > 0)
            ahead_ += (double)frames / rate_;
        return ahead_ > lead_ ? ahead_ - lead_ : 0.0;
    }

private:
    double rate_;
    double lead_;
    double ahead_ = 0.0; // seconds handed out beyond the wall time since the first block
    double last_ = 0.0;
    bool started_ = false;
};

} // namespace qv_xaudio2

#endif
