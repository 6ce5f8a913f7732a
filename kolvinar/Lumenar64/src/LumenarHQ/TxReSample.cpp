// Texture resampling.
#include "TxReSample.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr double kPi = 3.141592653589793;
constexpr double kLn2 = 0.6931471805599453;

// I0 by its power series, with xh = x / 2.
double besselSeries(double xh)
{
    double sum = 1.0;
    double pow = 1.0;
    int k = 0;
    for (;;)
    {
        ++k;
        pow = pow * (xh / k);
        const double ds = pow * pow;
        sum = sum + ds;
        if (ds <= sum * 1e-16)
            break;
    }
    return sum;
}

inline uint8 clampChannel(double v)
{
    if (v > 255.0)
        v = 255.0;
    if (v < 0.0)
        v = 0.0;
    return static_cast<uint8>(static_cast<int>(v));
}

} // namespace

double TxReSample::tent(double x)
{
    if (x < 0.0)
        x = -x;
    return x < 1.0 ? 1.0 - x : 0.0;
}

double TxReSample::gaussian(double x)
{
    if (x < 0.0)
        x = -x;
    return x < 2.0 ? std::exp(kLn2 * (-2.0 * x * x)) : 0.0;
}

double TxReSample::sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = kPi * x;
    return std::sin(px) / px;
}

double TxReSample::lanczos3(double x)
{
    const double a = x < 0.0 ? -x : x;
    if (x == 0.0)
        return 1.0;
    if (a >= 3.0)
        return 0.0;
    return sinc(a) * sinc(a * 0.3333333333333333);
}

double TxReSample::mitchell(double x)
{
    const double a = x < 0.0 ? -x : x;
    const double x2 = x * x;
    if (a < 1.0)
        return (x2 * (7.0 * a - 12.0) + 5.333333333333333) * 0.16666666666666666;
    if (a < 2.0)
        return (x2 * (-2.3333333333333335 * a + 12.0) + (-20.0 * a + 10.666666666666666)) *
               0.16666666666666666;
    return 0.0;
}

double TxReSample::besselI0(double x)
{
    return besselSeries(x * 0.5);
}

double TxReSample::kaiser(double x)
{
    const double ratio = x * 0.2;
    const double s = sinc(x);
    const double q = std::sqrt(1.0 - ratio * ratio);
    return s * besselSeries(q + q) / besselSeries(2.0);
}

boolean TxReSample::minify(uint8 **src, int *width, int *height, int ratio)
{
    if (ratio <= 1 || src == nullptr || *src == nullptr || *width <= 0 || *height < 0)
        return 0;
    const int srcWidth = *width;
    const int srcHeight = *height;
    const int tmpwidth = srcWidth / ratio;
    const int tmpheight = srcHeight / ratio;
    uint32 *tmptex =
        static_cast<uint32 *>(std::malloc(static_cast<size_t>(tmpwidth) * tmpheight * 4 + 4));
    uint32 *workbuf = static_cast<uint32 *>(std::malloc(static_cast<size_t>(srcWidth) * 4));
    double *weight =
        static_cast<double *>(std::malloc(static_cast<size_t>(5 * ratio) * sizeof(double)));
    if (tmptex == nullptr || workbuf == nullptr || weight == nullptr)
    {
        std::free(tmptex);
        std::free(workbuf);
        std::free(weight);
        return 0;
    }
    const int taps = 5 * ratio;
    const double inv = 1.0 / ratio;
    for (int i = 0; i < taps; ++i)
        weight[i] = kaiser(i * inv) * inv;
    const uint8 *image = *src;
    auto texel = [&](int y, int x) -> const uint8 *
    { return image + (static_cast<size_t>(y) * srcWidth + x) * 4; };
    for (int y = 0; y < tmpheight; ++y)
    {
        const int c = y * ratio;
        for (int x = 0; x < srcWidth; ++x)
        {
            uint8 out[4];
            for (int ch = 0; ch < 4; ++ch)
            {
                double acc = texel(c, x)[ch] * weight[0];
                for (int k = 1; k < taps; ++k)
                {
                    const int up = c - k < 0 ? 0 : c - k;
                    const int down = c + k > srcHeight - 1 ? srcHeight - 1 : c + k;
                    acc = acc +
                          (static_cast<double>(texel(up, x)[ch]) + texel(down, x)[ch]) * weight[k];
                }
                out[ch] = clampChannel(acc);
            }
            std::memcpy(&workbuf[x], out, 4);
        }
        const uint8 *row = reinterpret_cast<const uint8 *>(workbuf);
        for (int X = 0; X < tmpwidth; ++X)
        {
            const int cx = X * ratio;
            uint8 out[4];
            for (int ch = 0; ch < 4; ++ch)
            {
                double acc = row[cx * 4 + ch] * weight[0];
                for (int k = 1; k < taps; ++k)
                {
                    const int left = cx - k < 0 ? 0 : cx - k;
                    const int right = cx + k > srcWidth - 1 ? srcWidth - 1 : cx + k;
                    acc = acc + (static_cast<double>(row[left * 4 + ch]) + row[right * 4 + ch]) *
                                    weight[k];
                }
                out[ch] = clampChannel(acc);
            }
            std::memcpy(&tmptex[static_cast<size_t>(y) * tmpwidth + X], out, 4);
        }
    }
    std::free(*src);
    *src = reinterpret_cast<uint8 *>(tmptex);
    std::free(weight);
    std::free(workbuf);
    *width = tmpwidth;
    *height = tmpheight;
    return 1;
}

int TxReSample::nextPow2(int num)
{
    int v = num - 1;
    v = v | (v >> 1);
    v = v | (v >> 2);
    v = v | (v >> 4);
    v = v | (v >> 8);
    v = v | (v >> 16);
    return v + 1;
}

boolean TxReSample::nextPow2(uint8 **image, int *width, int *height, int bpp, boolean use_3dfx)
{
    if (image == nullptr || *image == nullptr || *width <= 0 || *height <= 0 || bpp <= 0)
        return 0;
    const int o_width = *width;
    const int o_height = *height;
    auto side = [this](int s)
    {
        if (s > 64)
            return nextPow2(s - 4);
        if (s > 16)
            return nextPow2(s - 2);
        if (s > 4)
            return nextPow2(s - 1);
        return nextPow2(s);
    };
    int n_width = side(o_width);
    int n_height = side(o_height);
    if (use_3dfx)
    {
        if (n_width > n_height)
        {
            if (n_height * 8 < n_width)
                n_height = n_width / 8;
        }
        else if (n_width * 8 < n_height)
        {
            n_width = n_height / 8;
        }
    }
    if (n_width == o_width && n_height == o_height)
        return 1;
    const size_t row_bytes = static_cast<size_t>(bpp) * n_width / 8;
    const size_t o_row_bytes = static_cast<size_t>(bpp) * o_width / 8;
    uint8 *pow2image = static_cast<uint8 *>(std::malloc(row_bytes * n_height));
    if (pow2image == nullptr)
        return 0;
    const int rows = o_height < n_height ? o_height : n_height;
    const size_t copy = static_cast<size_t>(bpp) * (o_width < n_width ? o_width : n_width) / 8;
    const size_t pixel = static_cast<size_t>(bpp) / 8;
    for (int y = 0; y < rows; ++y)
    {
        uint8 *dst = pow2image + y * row_bytes;
        std::memcpy(dst, *image + y * o_row_bytes, copy);
        for (size_t b = copy; b < row_bytes; ++b)
            dst[b] = pixel > 0 && b >= pixel ? dst[b - pixel] : 0;
    }
    for (int y = rows; y < n_height; ++y)
        std::memcpy(pow2image + y * row_bytes, pow2image + (y - 1) * row_bytes, row_bytes);
    std::free(*image);
    *image = pow2image;
    *width = n_width;
    *height = n_height;
    return 1;
}
