/* The Direct3D 11 hardware render interface a core receives through
 * VEXA_ENVIRONMENT_GET_HW_RENDER_INTERFACE after asking for a DIRECT3D context of major version 11.
 * The core draws with the frontend's device and immediate context on the video thread and leaves
 * its output texture's view at pixel-shader slot 0 before it calls the video refresh with
 * VEXA_HW_FRAME_BUFFER_VALID. */
#ifndef VANTRIC_D3D11_H__
#define VANTRIC_D3D11_H__

#include "vantric.h"

#include <d3d11/d3d11.h>
#include <d3dcompiler/d3dcompiler.h>

#define VEXA_HW_RENDER_INTERFACE_D3D11_VERSION 1

typedef HRESULT (*pD3DCompile)(LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR pFileName,
                               const D3D_SHADER_MACRO *pDefines, ID3DInclude *pInclude,
                               LPCSTR pEntrypoint, LPCSTR pTarget, UINT Flags1, UINT Flags2,
                               ID3DBlob **ppCode, ID3DBlob **ppErrorMsgs);

struct vexa_hw_render_interface_d3d11
{
    /* VEXA_HW_RENDER_INTERFACE_D3D11 */
    enum vexa_hw_render_interface_type interface_type;
    /* VEXA_HW_RENDER_INTERFACE_D3D11_VERSION */
    unsigned interface_version;
    /* The frontend's own handle; opaque to the core. */
    void *handle;
    ID3D11Device *device;
    ID3D11DeviceContext *context;
    D3D_FEATURE_LEVEL featureLevel;
    pD3DCompile D3DCompile;
};

#endif
