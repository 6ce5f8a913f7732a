// The four trivial entries shared by the driver records: each fits a slot of any signature that
// needs its result (the slot's type picks the instance).
#ifndef GFX_VIDEO_DRIVER_STUBS_H
#define GFX_VIDEO_DRIVER_STUBS_H

template <typename... Args>
void stub_noop(Args...)
{
}

template <typename... Args>
bool stub_return_true(Args...)
{
    return true;
}

template <typename... Args>
bool stub_return_false(Args...)
{
    return false;
}

// 0 as an integer or a null pointer, whatever the slot returns.
template <typename R, typename... Args>
R stub_return_null(Args...)
{
    return R{};
}

#endif
