// Shrinking 32-bit images by an integer factor with a Kaiser-windowed sinc filter, padding or
// cropping images to power-of-two sides, and the one-dimensional filter kernels.
#pragma once

#include "TxInternal.h"

class TxReSample
{
public:
    // Replaces *src (malloc'd) by the image reduced by ratio (at least 2) and updates the sides;
    // false with the image untouched when ratio is below 2, the image is null or memory is short.
    boolean minify(uint8 **src, int *width, int *height, int ratio);
    // Pads or crops the image to power-of-two sides (with use_3dfx at most 8:1).
    boolean nextPow2(uint8 **image, int *width, int *height, int bpp, boolean use_3dfx);
    // The smallest power of two not below num (1 to 2^30); 0 gives 0.
    int nextPow2(int num);

private:
    double tent(double x);
    double gaussian(double x);
    double sinc(double x);
    double lanczos3(double x);
    double mitchell(double x);
    double besselI0(double x);
    double kaiser(double x);
};
