// The small matrix and vector library of the geometry code (row vectors times matrices).
#pragma once

#include "Types.h"

extern f32 identityMatrix[4][4];

void MultMatrix(f32 m0[4][4], f32 m1[4][4], f32 dest[4][4]);
void MultMatrix2(f32 m0[4][4], f32 m1[4][4]);
void CopyMatrix(f32 dst[4][4], const f32 src[4][4]);
void TransformVectorNormalize(f32 vec[3], f32 mtx[4][4]);
void InverseTransformVectorNormalize(const f32 src[3], f32 dst[3], f32 mtx[4][4]);
void InverseTransformVectorNormalizeN(const f32 src[][3], f32 dst[][3], f32 mtx[4][4], u32 count);
void Normalize(f32 v[3]);
f32 DotProduct(const f32 v0[3], const f32 v1[3]);
