// The HLSL compiler: D3DCompile and D3DCompileFromFile for the targets vs_4_0, ps_4_0, gs_4_0,
// vs_5_0, ps_5_0 and cs_5_0. HLSL goes through glslang's HLSL front end to SPIR-V and then to
// GLSL ES 3.20. The code blob holds a serialised qv_shader_reflection (read it back with
// qv_shader_reflection_read): the GLSL text, the vertex inputs with their semantics, and the
// mapping of t/s/b/u registers to GL texture units, uniform-buffer and image bindings.
#ifndef QV_D3DCOMPILER_H
#define QV_D3DCOMPILER_H

#include "com/com_base.h"

#include <string>
#include <vector>

struct ID3D10Blob : IUnknown
{
    typedef IUnknown qv_base;
    virtual LPVOID GetBufferPointer() = 0;
    virtual SIZE_T GetBufferSize() = 0;

protected:
    ~ID3D10Blob() = default;
};
typedef ID3D10Blob ID3DBlob;
QV_COM_DECLARE_IID(ID3D10Blob, 0x8ba5fb08, 0x5195, 0x40e2, 0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01,
                   0x02)

struct D3D_SHADER_MACRO
{
    LPCSTR Name;
    LPCSTR Definition;
};
// Includes are not supported: pass null (anything else answers E_INVALIDARG).
struct ID3DInclude;

// Flags1 and Flags2 are accepted and ignored. Defines must be null or an empty list. On failure
// *ppCode is null and *ppErrorMsgs (when asked for) holds the compiler's text, terminated.
HRESULT D3DCompile(LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR pSourceName,
                   const D3D_SHADER_MACRO *pDefines, ID3DInclude *pInclude, LPCSTR pEntrypoint,
                   LPCSTR pTarget, UINT Flags1, UINT Flags2, ID3DBlob **ppCode,
                   ID3DBlob **ppErrorMsgs);
// Reads the file (UTF-8 path in wide characters) and compiles it as D3DCompile does; a file that
// cannot be read answers E_FAIL with a message in *ppErrorMsgs.
HRESULT D3DCompileFromFile(LPCWSTR pFileName, const D3D_SHADER_MACRO *pDefines,
                           ID3DInclude *pInclude, LPCSTR pEntrypoint, LPCSTR pTarget, UINT Flags1,
                           UINT Flags2, ID3DBlob **ppCode, ID3DBlob **ppErrorMsgs);

// A blob of bytes (copied), reference count 1. Used for code and error blobs.
HRESULT qv_create_blob(const void *data, SIZE_T size, ID3DBlob **out);

enum class qv_shader_stage : uint32_t
{
    vertex = 0,
    pixel = 1,
    geometry = 2,
    compute = 3,
};

// GL bindings are split per stage so that a linked program never has two stages on one unit or
// binding: vertex from 0, pixel from 16, geometry from 32 (compute, always alone, from 0).
constexpr uint32_t qv_shader_stage_binding_base(qv_shader_stage s)
{
    return s == qv_shader_stage::pixel ? 16u : s == qv_shader_stage::geometry ? 32u : 0u;
}

struct qv_shader_input
{
    std::string semantic; // upper case, without the index ("TEXCOORD", "POSITION", "COLOR")
    uint32_t semantic_index;
    uint32_t location; // GL attribute location in the GLSL text
};

// One combined GLSL sampler: texture register t`texture_register` sampled through sampler
// register s`sampler_register`, bound at GL texture unit `unit`. A texture read with no sampler
// (Load/operator[]) has sampler_register UINT32_MAX. Bind the SRV of slot t and the sampler object
// of slot s on that unit.
struct qv_shader_sampler
{
    uint32_t texture_register;
    uint32_t sampler_register;
    uint32_t unit;
};

// A constant buffer b`reg` at uniform-buffer binding `binding`, of `size` bytes as declared.
struct qv_shader_cbuffer
{
    uint32_t reg;
    uint32_t binding;
    uint32_t size;
};

// A read-write texture u`reg` (compute) at GL image unit `binding`.
struct qv_shader_uav
{
    uint32_t reg;
    uint32_t binding;
};

struct qv_shader_reflection
{
    qv_shader_stage stage = qv_shader_stage::vertex;
    std::string glsl;                    // GLSL ES 3.20, "#version 320 es" first
    std::vector<qv_shader_input> inputs; // vertex stage only
    std::vector<qv_shader_sampler> samplers;
    std::vector<qv_shader_cbuffer> cbuffers;
    std::vector<qv_shader_uav> uavs;
    uint32_t local_size[3] = {1, 1, 1}; // compute stage
};

// Serialises a reflection into bytes (the code blob's contents) and back. Read answers false on
// bytes that are not a whole, well-formed record (it never reads past `size`).
std::vector<uint8_t> qv_shader_reflection_write(const qv_shader_reflection &r);
bool qv_shader_reflection_read(const void *data, size_t size, qv_shader_reflection *out);

#endif
