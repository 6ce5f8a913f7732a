// A small swap-chain host for the layer's own tests: the device side that DXGI talks to, holding
// a device core, with back buffers wrapped as a bare COM object that carries the GL texture.
#ifndef QV_TESTS_DXGI_GLES_HOST_H
#define QV_TESTS_DXGI_GLES_HOST_H

#include "d3dcompiler/d3dcompiler.h"
#include "d3dgles/d3dgles.h"
#include "dxgi/dxgi.h"

#include <string>

// These helpers supply the device side of a swap chain and the GL tools for tests. The swap chain
// asks test_host for the device core and whether its buffers are indexed, has it wrap each GL
// texture as a COM object, and lets it flush before a present. A test then gets the texture back
// through ITestBackBuffer and draws into it. The free functions build the accepted description,
// compile HLSL to a reflection and link the reflections' GLSL into a program.
struct ITestBackBuffer : IUnknown
{
    typedef IUnknown qv_base;
    virtual GLuint texture() = 0;

protected:
    // The destructor is protected so that nobody can delete through the interface; lifetime ends
    // through Release.
    ~ITestBackBuffer() = default;
};
QV_COM_DECLARE_IID(ITestBackBuffer, 0x1d0c7c61, 0x0b1e, 0x4b6a, 0x8f, 0x7a, 0x44, 0x10, 0x2c, 0x3e,
                   0x5d, 0x01)

class test_back_buffer final : public qv_com::object<test_back_buffer, ITestBackBuffer>
{
public:
    explicit test_back_buffer(GLuint t) : t_(t) {}
    GLuint texture() override
    {
        return t_;
    }

private:
    // The texture is only named here, never deleted, so it must outlive any drawing done through
    // this object.
    GLuint t_;
};

class test_host final : public qv_com::object<test_host, IQvSwapChainHost>
{
public:
    test_host(std::shared_ptr<qv_gles::device_core> core, bool indexed)
        : core_(std::move(core)), indexed_(indexed)
    {
    }
    std::shared_ptr<qv_gles::device_core> GlesCore() override
    {
        return core_;
    }
    bool IndexedBackBuffers() override
    {
        return indexed_;
    }
    HRESULT WrapBackBuffer(GLuint texture, UINT, UINT, DXGI_FORMAT, REFIID riid,
                           void **out) override
    {
        test_back_buffer *b = new test_back_buffer(texture);
        HRESULT hr = b->QueryInterface(riid, out);
        // Gives back the creating reference, leaving the caller with the one from QueryInterface.
        // If riid is not supported, this destroys the object and hr carries the error.
        b->Release();
        return hr;
    }
    void FlushForPresent() override
    {
        flushes++;
    }
    int flushes = 0;

private:
    std::shared_ptr<qv_gles::device_core> core_;
    bool indexed_;
};

// The description the video drivers pass.
inline DXGI_SWAP_CHAIN_DESC1 driver_swap_chain_desc(UINT w, UINT h)
{
    // Zero initialisation covers the fields not set below, among them Stereo.
    DXGI_SWAP_CHAIN_DESC1 d{};
    d.Width = w;
    d.Height = h;
    d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    d.SampleDesc.Count = 1;
    d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    d.BufferCount = 2;
    d.Scaling = DXGI_SCALING_STRETCH;
    d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    d.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    d.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
    return d;
}

// Compiles HLSL through D3DCompile and answers the reflection, or the error text in *error.
inline bool compile_hlsl(const std::string &text, const char *entry, const char *target,
                         qv_shader_reflection *out, std::string *error = nullptr)
{
    ID3DBlob *code = nullptr, *errors = nullptr;
    HRESULT hr = D3DCompile(text.data(), text.size(), "test.hlsl", nullptr, nullptr, entry, target,
                            0, 0, &code, &errors);
    // Checked whatever hr says, since a successful compile can also return warnings. *error stays
    // untouched when there are no messages.
    if (errors)
    {
        if (error)
            *error = (const char *)errors->GetBufferPointer();
        errors->Release();
    }
    bool ok = SUCCEEDED(hr) && code &&
              qv_shader_reflection_read(code->GetBufferPointer(), code->GetBufferSize(), out);
    if (code)
        code->Release();
    return ok;
}

// Builds a GL program from compiled stages. 0 and *log on failure.
inline GLuint link_program(const std::vector<const qv_shader_reflection *> &stages,
                           std::string *log)
{
    GLuint prog = glCreateProgram();
    std::vector<GLuint> shaders;
    for (const qv_shader_reflection *s : stages)
    {
        // Indexed by the stage value, so the order must match the stage enumeration.
        static const GLenum kinds[] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER,
                                       GL_COMPUTE_SHADER};
        GLuint sh = glCreateShader(kinds[(int)s->stage]);
        const std::string &text = s->glsl;
        const char *p = text.c_str();
        glShaderSource(sh, 1, &p, nullptr);
        glCompileShader(sh);
        GLint ok = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok)
        {
            char buf[4096] = {};
            // The buffer starts zeroed and its last byte is held back, so the text is always
            // terminated.
            glGetShaderInfoLog(sh, sizeof(buf) - 1, nullptr, buf);
            *log = std::string("compile: ") + buf + "\n" + text;
            // This shader is not in the list yet, so it needs its own delete.
            glDeleteShader(sh);
            for (GLuint s2 : shaders)
                glDeleteShader(s2);
            glDeleteProgram(prog);
            return 0;
        }
        glAttachShader(prog, sh);
        shaders.push_back(sh);
    }
    glLinkProgram(prog);
    // Deleting an attached shader only marks it; GL frees it together with the program, so the
    // caller has just the program to delete.
    for (GLuint sh : shaders)
        glDeleteShader(sh);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char buf[4096] = {};
        glGetProgramInfoLog(prog, sizeof(buf) - 1, nullptr, buf);
        *log = std::string("link: ") + buf;
        glDeleteProgram(prog);
        return 0;
    }
    return prog;
}

#endif
