/*
 * Multiplies 4 x 4 matrices and takes three-component vectors through their upper 3 x 3 part,
 * normalising the result. Results are built in a local array first, so a destination may also be a
 * source.
 */
#include "3DMath.h"

#include <cmath>
#include <cstring>

f32 identityMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

void MultMatrix(f32 m0[4][4], f32 m1[4][4], f32 dest[4][4])
{
    f32 r[4][4];
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            // This is m1 times m0: a row vector goes through m1 first, then m0.
            r[i][j] = m1[i][0] * m0[0][j] + m1[i][1] * m0[1][j] + m1[i][2] * m0[2][j] +
                      m1[i][3] * m0[3][j];
        }
    }
    std::memcpy(dest, r, sizeof(r));
}

void MultMatrix2(f32 m0[4][4], f32 m1[4][4])
{
    MultMatrix(m0, m1, m0);
}

void CopyMatrix(f32 dst[4][4], const f32 src[4][4])
{
    std::memcpy(dst, src, 16 * sizeof(f32));
}

void Normalize(f32 v[3])
{
    const f32 len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // Written as a negation so that NaN returns here as well as zero.
    if (!(len2 > 0.0f))
    {
        return;
    }
    const f32 r = 1.0f / std::sqrt(len2);
    v[0] *= r;
    v[1] *= r;
    v[2] *= r;
}

f32 DotProduct(const f32 v0[3], const f32 v1[3])
{
    return v0[0] * v1[0] + v0[1] * v1[1] + v0[2] * v1[2];
}

void TransformVectorNormalize(f32 vec[3], f32 mtx[4][4])
{
    f32 r[3];
    for (int j = 0; j < 3; ++j)
    {
        r[j] = vec[0] * mtx[0][j] + vec[1] * mtx[1][j] + vec[2] * mtx[2][j];
    }
    vec[0] = r[0];
    vec[1] = r[1];
    vec[2] = r[2];
    Normalize(vec);
}

void InverseTransformVectorNormalize(const f32 src[3], f32 dst[3], f32 mtx[4][4])
{
    f32 r[3];
    for (int i = 0; i < 3; ++i)
    {
        // Multiplying by the rows applies the transpose, which is the inverse for a pure rotation.
        r[i] = mtx[i][0] * src[0] + mtx[i][1] * src[1] + mtx[i][2] * src[2];
    }
    dst[0] = r[0];
    dst[1] = r[1];
    dst[2] = r[2];
    Normalize(dst);
}

void InverseTransformVectorNormalizeN(const f32 src[][3], f32 dst[][3], f32 mtx[4][4], u32 count)
{
    for (u32 i = 0; i < count; ++i)
    {
        InverseTransformVectorNormalize(src[i], dst[i], mtx);
    }
}
