// Turns the context's drawing operations into vertex arrays and draw calls.
#pragma once

#include <unordered_map>
#include <vector>

#include "Graphics/Context.h"
#include "Graphics/OpenGLContext/opengl_CachedFunctions.h"
#include "Graphics/OpenGLContext/opengl_GLInfo.h"

namespace opengl
{

class GraphicsDrawer
{
public:
    virtual ~GraphicsDrawer() = default;
    virtual void drawTriangles(const graphics::Context::DrawTriangleParameters &params) = 0;
    virtual void drawRects(const graphics::Context::DrawRectParameters &params) = 0;
    virtual void drawLine(f32 width, SPVertex *vertices) = 0;
    // Called where the driver has been handed all the work so far (after a swap).
    virtual void fenceLeftParts() {}
};

// Copies vertices into streaming buffer objects (rings) and draws from vertex array objects. Each
// kind of draw's buffers are made at its first draw, 1 MiB large, and made again twice as large (up
// to 8 MiB) when a draw does not fit or the ring comes round to a part the GPU still reads.
class BufferedDrawer : public GraphicsDrawer
{
public:
    BufferedDrawer(const GLInfo &glinfo, CachedVertexAttribArray *cachedAttribArray,
                   CachedBindBuffer *bindBuffer);
    ~BufferedDrawer() override;

    void drawTriangles(const graphics::Context::DrawTriangleParameters &params) override;
    void drawRects(const graphics::Context::DrawRectParameters &params) override;
    void drawLine(f32 width, SPVertex *vertices) override;
    // Fences the parts of the rings that the writes have left since the last call.
    void fenceLeftParts() override;

    static constexpr u32 m_bufMaxSize = 8388608;
    static constexpr u32 m_bufStartSize = 1048576;
    // A buffer is fenced in parts: a part is not written again before the GPU is done with it.
    // A part the writes leave gets its fence at the next swap, where the driver has the work
    // anyway (a fence asks a software rasteriser to start on what it has), or when the ring
    // comes round to it first.
    static constexpr u32 m_bufRegions = 4;

    struct Buffer
    {
        GLenum type = 0;
        GLuint handle = 0;
        GLintptr offset = 0;
        GLint pos = 0;
        GLuint size = 0;
        GLubyte *data = nullptr;
        u32 region = 0;
        GLsync fences[m_bufRegions] = {};
        // Left by the writes, its fence not yet made.
        bool unfenced[m_bufRegions] = {};
    };

    struct Vertex
    {
        f32 x, y, z, w;
        f32 r, g, b, a;
        f32 s, t;
        u32 modify;
    };

    // A vertex of a screen-space triangle with its triangle's edge record.
    struct EdgeVertex
    {
        Vertex v;
        TriangleEdges edges;
    };

private:
    enum class BuffersType
    {
        none = 0,
        rects = 1,
        triangles = 2,
        edgeTriangles = 3
    };

    void _initBuffer(Buffer &buffer, GLenum target, u32 size);
    void _deleteBuffer(Buffer &buffer);
    u32 _sizeFor(const Buffer &buffer, u32 dataSize);
    void _makeRects(u32 size);
    void _makeTriangles(u32 vboSize, u32 eboSize);
    void _makeEdgeTriangles(u32 size);
    // Writes dataSize bytes at the ring's position, where span bytes (at least dataSize) from the
    // write's start must lie within the buffer.
    void _updateBuffer(Buffer &buffer, u32 count, u32 dataSize, const void *data, u32 span = 0);
    void _bindPlanes(const TrianglePlanes *planes, u32 count);
    void _enterRegions(Buffer &buffer, GLintptr from, GLintptr to);
    // Part r gets its fence if the writes left it unfenced.
    static void _fenceIfLeft(Buffer &buffer, u32 r);
    static void _fenceLeft(Buffer &buffer);
    void _bindRects(u32 dataSize);
    void _bindTriangles(u32 vboBytes, u32 eboBytes);
    void _bindEdgeTriangles(u32 dataSize);
    void _convertFromSPVertex(bool flatColors, u32 count, const SPVertex *data);
    void _drawArrays(const graphics::Context::DrawTriangleParameters &params, GLint base);
    void _drawEdgeArrays(const graphics::Context::DrawTriangleParameters &params, GLint base);

    const GLInfo &m_glInfo;
    CachedVertexAttribArray *m_cachedAttribArray;
    CachedBindBuffer *m_bindBuffer;
    struct
    {
        GLuint vao = 0;
        Buffer vbo;
    } m_rectsBuffers;
    struct
    {
        GLuint vao = 0;
        Buffer vbo;
        Buffer ebo;
    } m_trisBuffers;
    struct
    {
        GLuint vao = 0;
        Buffer vbo;
    } m_edgeTrisBuffers;
    // The draws' plane records, each draw's from a start the uniform buffer alignment allows.
    Buffer m_planesBuffer;
    BuffersType m_type = BuffersType::none;
    std::vector<Vertex> m_vertices;
    std::vector<EdgeVertex> m_edgeVertices;
    std::unordered_map<u64, u32> m_rectBufferOffsets;
};

// Points the vertex attributes straight at the caller's vertex arrays.
class UnbufferedDrawer : public GraphicsDrawer
{
public:
    UnbufferedDrawer(const GLInfo &glinfo, CachedVertexAttribArray *cachedAttribArray);

    void drawTriangles(const graphics::Context::DrawTriangleParameters &params) override;
    void drawRects(const graphics::Context::DrawRectParameters &params) override;
    void drawLine(f32 width, SPVertex *vertices) override;

private:
    bool _updateAttribPointer(u32 index, const void *ptr);

    [[maybe_unused]] const GLInfo &m_glInfo;
    CachedVertexAttribArray *m_cachedAttribArray;
    const void *m_attribsData[8] = {};
};

} // namespace opengl
