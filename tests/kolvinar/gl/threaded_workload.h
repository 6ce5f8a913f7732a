// A fixed GL workload drawn through the wrapper's wr* calls: a shader built with attribute names
// and a uniform array, a 16-bit texture of odd width, client-array draws of both kinds (one with
// more vertex bytes than the loop's first block), an asynchronous pixel read through two pack
// buffers and a query after a state change. Every array passed is overwritten right after the
// call. Shared by the wrapper's frame test and its benchmark.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include <EGL/egl.h>

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"

namespace workload
{

using opengl::FunctionWrapper;

inline void loadTable()
{
#define LOAD(type, name) ptr##name = reinterpret_cast<type>(eglGetProcAddress("gl" #name));
    OPENGL_FUNCTION_TABLE(LOAD)
#undef LOAD
}

template <typename T>
inline void scribble(std::vector<T> &v)
{
    std::memset(v.data(), 0x5A, v.size() * sizeof(T));
}

inline const char *kVertex = R"(#version 300 es
in vec2 aPos;
in vec2 aUV;
out vec2 vUV;
void main() { vUV = aUV; gl_Position = vec4(aPos, 0.0, 1.0); })";
inline const char *kFragment = R"(#version 300 es
precision mediump float;
uniform vec4 uColor[2];
uniform sampler2D uTex;
in vec2 vUV;
out vec4 fragColor;
void main() { fragColor = uColor[0] * texture(uTex, vUV) + uColor[1]; })";

struct Output
{
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::vector<uint8_t>> mapped;
    std::vector<GLint> viewports;
    bool linked = false;
};

inline GLuint compile(GLenum type, const char *source)
{
    GLuint shader = FunctionWrapper::wrCreateShader(type);
    std::vector<char> text(source, source + std::strlen(source) + 1);
    const GLchar *strings[] = {text.data()};
    FunctionWrapper::wrShaderSource(shader, 1, strings, nullptr);
    scribble(text);
    FunctionWrapper::wrCompileShader(shader);
    return shader;
}

// Draws frames frames of width x height into framebuffer; onSwap runs after each swap (in direct
// mode the frame is then complete), emulate before each frame's draws; passes adds that many
// full-screen quads to each frame (fill work for the GL side).
inline void draw(GLuint framebuffer, int width, int height, int frames, Output &out,
                 const std::function<void()> &onSwap,
                 const std::function<void()> &emulate = nullptr, int passes = 0)
{
    GLuint program = FunctionWrapper::wrCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, kVertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, kFragment);
    FunctionWrapper::wrAttachShader(program, vs);
    FunctionWrapper::wrAttachShader(program, fs);
    std::vector<char> name = {'a', 'U', 'V', 0};
    FunctionWrapper::wrBindAttribLocation(program, 3, name.data());
    scribble(name);
    name = {'a', 'P', 'o', 's', 0};
    FunctionWrapper::wrBindAttribLocation(program, 1, name.data());
    scribble(name);
    FunctionWrapper::wrLinkProgram(program);
    GLint status = 0;
    FunctionWrapper::wrGetProgramiv(program, GL_LINK_STATUS, &status);
    out.linked = status == GL_TRUE;
    const GLint colorLoc = FunctionWrapper::wrGetUniformLocation(program, "uColor");
    const GLint texLoc = FunctionWrapper::wrGetUniformLocation(program, "uTex");

    GLuint texture = 0;
    FunctionWrapper::wrGenTextures(1, &texture);
    FunctionWrapper::wrActiveTexture(GL_TEXTURE0);
    FunctionWrapper::wrBindTexture(GL_TEXTURE_2D, texture);
    FunctionWrapper::wrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    FunctionWrapper::wrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    FunctionWrapper::wrTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 5, 3, 0, GL_RGB,
                                  GL_UNSIGNED_SHORT_5_6_5, nullptr);

    GLuint packs[2] = {};
    FunctionWrapper::wrGenBuffers(2, packs);
    for (GLuint pack : packs)
    {
        FunctionWrapper::wrBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
        FunctionWrapper::wrBufferData(GL_PIXEL_PACK_BUFFER, 256, nullptr, GL_STREAM_READ);
    }
    FunctionWrapper::wrBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

    const GLsizei stride = 32;
    for (int f = 0; f < frames; ++f)
    {
        if (emulate)
            emulate();
        FunctionWrapper::wrBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        FunctionWrapper::wrViewport(0, 0, width - f, height);
        GLint viewport[4] = {};
        FunctionWrapper::wrGetIntegerv(GL_VIEWPORT, viewport);
        out.viewports.push_back(viewport[2]);
        FunctionWrapper::wrClearColor(0.1f * f, 0.2f, 0.3f, 1.0f);
        FunctionWrapper::wrClear(GL_COLOR_BUFFER_BIT);
        FunctionWrapper::wrUseProgram(program);
        std::vector<GLfloat> colors = {1.0f, 1.0f, 1.0f, 1.0f, 0.05f * f, 0.0f, 0.0f, 0.0f};
        FunctionWrapper::wrUniform4fv(colorLoc, 2, colors.data());
        scribble(colors);
        FunctionWrapper::wrUniform1i(texLoc, 0);
        // A 16-bit texture of odd width: rows of 10 bytes, padded to 12 by the unpack alignment.
        std::vector<uint16_t> texels(6 * 3);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = static_cast<uint16_t>(0x1234 * (i + 1) + 0x0841 * f);
        FunctionWrapper::wrTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 5, 3, GL_RGB,
                                         GL_UNSIGNED_SHORT_5_6_5, texels.data());
        scribble(texels);

        // Client arrays: position at offset 0, texture coordinate at 8.
        std::vector<float> vertices(70002 * stride / 4, 4.0f); // off screen unless set below
        auto vertex = [&](size_t i, float x, float y, float u, float v)
        {
            float *p = &vertices[i * stride / 4];
            p[0] = x, p[1] = y, p[2] = u, p[3] = v;
        };
        const float s = 0.05f * f;
        vertex(0, -1.0f + s, -1.0f, 0, 0), vertex(1, 0.0f, -1.0f, 1, 0),
            vertex(2, -1.0f, 0.0f + s, 0, 1);
        const char *base = reinterpret_cast<const char *>(vertices.data());
        FunctionWrapper::wrVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, base);
        FunctionWrapper::wrVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, base + 8);
        FunctionWrapper::wrEnableVertexAttribArray(1);
        FunctionWrapper::wrEnableVertexAttribArray(3);
        FunctionWrapper::wrDrawArrays(GL_TRIANGLES, 0, 3);
        vertex(3, 0.2f, 0.2f, 0, 0), vertex(4, 0.9f, 0.2f + s, 1, 1), vertex(5, 0.2f, 0.9f, 0, 1);
        std::vector<uint16_t> indices = {3, 4, 5};
        FunctionWrapper::wrDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices.data());
        scribble(indices);
        vertex(3, 4, 4, 4, 4), vertex(4, 4, 4, 4, 4), vertex(5, 4, 4, 4, 4);
        if (passes > 0)
        {
            vertex(6, -1, -1, 0, 0), vertex(7, 1, -1, 1, 0), vertex(8, -1, 1, 0, 1);
            vertex(9, 1, -1, 1, 0), vertex(10, 1, 1, 1, 1), vertex(11, -1, 1, 0, 1);
            FunctionWrapper::wrEnable(GL_BLEND);
            FunctionWrapper::wrBlendFunc(GL_ONE, GL_ONE);
            for (int pass = 0; pass < passes; ++pass)
                FunctionWrapper::wrDrawArrays(GL_TRIANGLES, 6, 6);
            FunctionWrapper::wrDisable(GL_BLEND);
            for (size_t i = 6; i < 12; ++i)
                vertex(i, 4, 4, 4, 4);
        }
        // More vertex bytes than the loop's first block holds; only the last triangle shows.
        vertex(69999, -0.5f, 0.5f, 0, 0), vertex(70000, 0.0f, 0.9f - s, 1, 0),
            vertex(70001, -0.9f, 0.9f, 0, 1);
        FunctionWrapper::wrDrawArrays(GL_TRIANGLES, 0, 70002);
        scribble(vertices);

        // An asynchronous read into one pack buffer, a read mapping of the other.
        FunctionWrapper::wrBindBuffer(GL_PIXEL_PACK_BUFFER, packs[f % 2]);
        FunctionWrapper::wrReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        FunctionWrapper::wrBindBuffer(GL_PIXEL_PACK_BUFFER, packs[(f + 1) % 2]);
        const auto *p = static_cast<const uint8_t *>(
            FunctionWrapper::wrMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, 256, GL_MAP_READ_BIT));
        out.mapped.emplace_back(p, p + 256);
        FunctionWrapper::wrUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        FunctionWrapper::wrBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

        FunctionWrapper::WaitForSwapBuffersQueued();
        FunctionWrapper::CoreVideo_GL_SwapBuffers();
        if (onSwap)
            onSwap();
    }
    FunctionWrapper::wrDisableVertexAttribArray(1);
    FunctionWrapper::wrDisableVertexAttribArray(3);
    FunctionWrapper::wrDeleteTextures(1, &texture);
    FunctionWrapper::wrDeleteBuffers(2, packs);
    FunctionWrapper::wrDeleteProgram(program);
    FunctionWrapper::wrDeleteShader(vs);
    FunctionWrapper::wrDeleteShader(fs);
    FunctionWrapper::CoreVideo_Quit();
}

} // namespace workload
