/*
 * Issues OpenGL draws for triangles, rectangles and lines in two ways: BufferedDrawer copies
 * vertices into ring buffers on the GL side, while UnbufferedDrawer points the attributes at the
 * caller's own arrays. A buffered draw first calls a _bind method, which may replace the buffer
 * and its vertex array, then _updateBuffer, which writes at the ring's offset and moves it on, and
 * last draws from pos minus the count just written. That order matters, since a write made before
 * the bind could land in a buffer about to be deleted. Each ring is cut into parts guarded by
 * fences, so that data the GPU still reads is not overwritten; m_type remembers which vertex array
 * is bound. When N64DepthCompare is dcCompatible, triangle lists go out one triangle at a time
 * with a memory barrier before each.
 */
#include "Graphics/OpenGLContext/opengl_GraphicsDrawer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "CRC.h"
#include "Config.h"
#include "GBI.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/OpenGLContext/opengl_Attributes.h"
#include "gSP.h"

namespace opengl
{

namespace
{

// The same bits create the storage and map it, because GL allows a persistent, coherent mapping
// only on storage made with those flags. Coherent means a plain memcpy is seen by later draws
// without an explicit flush.
constexpr GLbitfield kBufAccessBits =
    GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT_EXT | GL_MAP_COHERENT_BIT_EXT;
constexpr GLbitfield kImageAccessBarrier = 0x20; // GL_SHADER_IMAGE_ACCESS_BARRIER_BIT
// How long a reused part of a ring buffer may wait for the GPU (one second).
constexpr GLuint64 kFenceTimeout = 1000000000ull;
// The integer vectors of an edge record (TriangleEdges), in its order.
constexpr u32 kEdgeAttribs[] = {triangleAttrib::edgeX,       triangleAttrib::edgeSlope,
                                triangleAttrib::edgeY,       triangleAttrib::edgeShade,
                                triangleAttrib::edgeShadeDx, triangleAttrib::edgeShadeDe,
                                triangleAttrib::edgeShadeDy};
// Each attribute index takes 4 bytes and stands for a vector of four 32-bit integers, 16 bytes,
// hence the factor 4. Seven indices give 28 * 4 = 112 bytes, which is also the 156 bytes of an
// EdgeVertex less the 44 of its Vertex.
static_assert(sizeof(TriangleEdges) == sizeof(kEdgeAttribs) * 4,
              "each vector of an edge record has its attribute");

// With a buffer bound, GL reads the pointer argument of attribute and element calls as a byte
// offset into that buffer, so the number is passed on in a pointer's type and is not dereferenced.
const void *offsetPointer(size_t offset)
{
    return reinterpret_cast<const void *>(offset);
}

} // namespace

// ---- buffered ----

BufferedDrawer::BufferedDrawer(const GLInfo &glinfo, CachedVertexAttribArray *cachedAttribArray,
                               CachedBindBuffer *bindBuffer)
    : m_glInfo(glinfo), m_cachedAttribArray(cachedAttribArray), m_bindBuffer(bindBuffer)
{
    // A starting size for the conversion scratch array; _convertFromSPVertex enlarges it when a
    // draw brings more vertices.
    m_vertices.resize(256);
    // The sizes are also the strides given to GL: ten floats (position, colour, texture
    // coordinates) and four modify bytes make 44. Padding or a new field would show up here first.
    static_assert(sizeof(Vertex) == 44, "a buffered triangle vertex is 44 bytes");
    static_assert(sizeof(EdgeVertex) == 156, "a vertex with an edge record is 156 bytes");
    // Every other draw reads no edge record: zero flags. (The buffers and vertex arrays are made
    // at the first draw of their kind: a drawer that never draws a kind never fills its buffers.)
    for (u32 index : kEdgeAttribs)
        FunctionWrapper::wrVertexAttribI4i(index, 0, 0, 0, 0);
}

// Makes a fresh buffer and leaves it bound to its target, which the attribute setup that follows
// relies on. The old handle is overwritten, so _deleteBuffer has to run first. For an element
// buffer the right vertex array must already be bound, since GL stores that binding in the vertex
// array.
void BufferedDrawer::_initBuffer(Buffer &buffer, GLenum target, u32 size)
{
    buffer = Buffer{};
    buffer.type = target;
    buffer.size = size;
    FunctionWrapper::wrGenBuffers(1, &buffer.handle);
    m_bindBuffer->bind(graphics::Parameter(target), graphics::ObjectHandle(buffer.handle));
    // With buffer storage the memory is mapped once and the pointer kept for the buffer's whole
    // life; otherwise _updateBuffer maps the written range anew at each write.
    if (m_glInfo.bufferStorage)
    {
        FunctionWrapper::wrBufferStorage(target, buffer.size, nullptr, kBufAccessBits);
        buffer.data = static_cast<GLubyte *>(
            FunctionWrapper::wrMapBufferRange(target, 0, buffer.size, kBufAccessBits));
    }
    else
    {
        FunctionWrapper::wrBufferData(target, buffer.size, nullptr, GL_DYNAMIC_DRAW);
    }
}

// The buffer's fences and name go; draws already issued from it still read it (GL keeps a deleted
// buffer until they are done).
void BufferedDrawer::_deleteBuffer(Buffer &buffer)
{
    for (GLsync &fence : buffer.fences)
        if (fence != nullptr)
        {
            FunctionWrapper::wrDeleteSync(fence);
            fence = nullptr;
        }
    if (buffer.handle != 0)
    {
        // Unbinding through m_bindBuffer, and not by a direct GL call, keeps what it knows of the
        // binding in step with GL before the name is given back and can be handed out again.
        m_bindBuffer->bind(graphics::Parameter(buffer.type), graphics::ObjectHandle::null);
        FunctionWrapper::wrDeleteBuffers(1, &buffer.handle);
    }
    // The reset clears the handle, so _sizeFor sees a buffer still to be made, and a second
    // _deleteBuffer finds nothing to do.
    buffer = Buffer{};
}

// The size the buffer must be made in for a write of dataSize bytes: 0 when it can take the write
// as it is. It grows when the write does not fit, or when the write would wait for a part of the
// ring that the GPU has not finished reading (the ring is too small for what a frame draws).
u32 BufferedDrawer::_sizeFor(const Buffer &buffer, u32 dataSize)
{
    // The first size is the start size, doubled until the write fits or the maximum is reached. A
    // dataSize of 0 gives the start size itself, which is how a first draw without indices still
    // gets an element buffer.
    if (buffer.handle == 0)
    {
        u32 size = m_bufStartSize;
        while (size < dataSize && size < m_bufMaxSize)
            size *= 2;
        return size;
    }
    // At the maximum the ring no longer grows: a busy part is then waited for in _enterRegions.
    if (buffer.size >= m_bufMaxSize)
        return 0;
    const u32 bigger = std::min(buffer.size * 2, m_bufMaxSize);
    if (dataSize > buffer.size)
    {
        // Doubling starts from the next size up. A 1 MiB buffer facing a 3 MiB write tries 2 MiB,
        // then settles on 4 MiB if the maximum allows it.
        u32 size = bigger;
        while (size < dataSize && size < m_bufMaxSize)
            size *= 2;
        return size;
    }
    // Predicts where _updateBuffer will put the write, using the same wrap test. The two must stay
    // alike, or the parts checked here would not be the parts written.
    GLintptr from = buffer.offset;
    if (from + GLintptr(dataSize) >= GLintptr(buffer.size))
        from = 0;
    const GLintptr to = from + GLintptr(dataSize);
    const GLintptr regionSize = GLintptr(buffer.size / m_bufRegions);
    const u32 first = u32(from / regionSize);
    // The last byte written is to - 1, so a write that ends exactly on a boundary does not count
    // the next part. With parts of 250 bytes, 100 bytes at offset 200 cover bytes 200 to 299,
    // parts 0 and 1; 50 bytes at 200 stay in part 0. An empty write counts the part it stands in.
    const u32 last = u32((to > from ? to - 1 : from) / regionSize);
    // The bound on r matters when the size does not divide evenly: 1000 bytes in 3 parts gives 333
    // each, and byte 999 would fall in a part numbered 3, which has no entry.
    for (u32 r = first; r <= last && r < m_bufRegions; ++r)
    {
        // The ring already stands in this part, and any wait for it was made when the part was
        // entered.
        if (r == buffer.region)
            continue;
        // Marked but not yet fenced: draws from this part were issued and there is nothing to ask
        // about their progress, so it counts as busy.
        if (buffer.unfenced[r])
            return bigger;
        if (buffer.fences[r] == nullptr)
            continue;
        // A timeout of zero only polls the fence. Any answer other than signaled is taken as busy,
        // and a larger buffer is chosen over a stall.
        const GLenum status = FunctionWrapper::wrClientWaitSync(buffer.fences[r], 0, 0);
        if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED)
            return bigger;
    }
    return 0;
}

// Attribute pointers record the buffer bound when they are set, so a new vertex buffer goes with a
// new vertex array. The array is bound before the pointers are set and stays bound for the draw,
// as m_type notes.
void BufferedDrawer::_makeRects(u32 size)
{
    if (m_rectsBuffers.vao != 0)
        FunctionWrapper::wrDeleteVertexArrays(1, &m_rectsBuffers.vao);
    _deleteBuffer(m_rectsBuffers.vbo);
    // The remembered positions point into the buffer just deleted; keeping them would make
    // drawRects reuse vertices that the new buffer does not hold.
    m_rectBufferOffsets.clear();
    FunctionWrapper::wrGenVertexArrays(1, &m_rectsBuffers.vao);
    FunctionWrapper::wrBindVertexArray(m_rectsBuffers.vao);
    m_type = BuffersType::rects;
    _initBuffer(m_rectsBuffers.vbo, GL_ARRAY_BUFFER, size);
    for (u32 index : {rectAttrib::position, rectAttrib::texcoord0, rectAttrib::texcoord1})
        FunctionWrapper::wrEnableVertexAttribArray(index);
    FunctionWrapper::wrVertexAttribPointer(rectAttrib::position, 4, GL_FLOAT, GL_FALSE,
                                           sizeof(RectVertex),
                                           offsetPointer(offsetof(RectVertex, x)));
    FunctionWrapper::wrVertexAttribPointer(rectAttrib::texcoord0, 2, GL_FLOAT, GL_FALSE,
                                           sizeof(RectVertex),
                                           offsetPointer(offsetof(RectVertex, s0)));
    FunctionWrapper::wrVertexAttribPointer(rectAttrib::texcoord1, 2, GL_FLOAT, GL_FALSE,
                                           sizeof(RectVertex),
                                           offsetPointer(offsetof(RectVertex, s1)));
    // The cache of enabled arrays knew the old array's texture coordinates: it learns anew.
    m_cachedAttribArray->reset();
}

// One vertex array ties both buffers together, so they are replaced as a pair even if just one has
// to grow. The array is bound before _initBuffer, so that the element buffer's binding is recorded
// in this array and not in another.
void BufferedDrawer::_makeTriangles(u32 vboSize, u32 eboSize)
{
    if (m_trisBuffers.vao != 0)
        FunctionWrapper::wrDeleteVertexArrays(1, &m_trisBuffers.vao);
    _deleteBuffer(m_trisBuffers.vbo);
    _deleteBuffer(m_trisBuffers.ebo);
    FunctionWrapper::wrGenVertexArrays(1, &m_trisBuffers.vao);
    FunctionWrapper::wrBindVertexArray(m_trisBuffers.vao);
    m_type = BuffersType::triangles;
    _initBuffer(m_trisBuffers.vbo, GL_ARRAY_BUFFER, vboSize);
    _initBuffer(m_trisBuffers.ebo, GL_ELEMENT_ARRAY_BUFFER, eboSize);
    for (u32 index : {triangleAttrib::position, triangleAttrib::color, triangleAttrib::texcoord,
                      triangleAttrib::modify})
        FunctionWrapper::wrEnableVertexAttribArray(index);
    // With its array off, the attribute takes the constant set by wrVertexAttrib1f before a draw,
    // one value for all the vertices.
    FunctionWrapper::wrDisableVertexAttribArray(triangleAttrib::numlights);
    FunctionWrapper::wrVertexAttribPointer(triangleAttrib::position, 4, GL_FLOAT, GL_FALSE,
                                           sizeof(Vertex), offsetPointer(offsetof(Vertex, x)));
    FunctionWrapper::wrVertexAttribPointer(triangleAttrib::color, 4, GL_FLOAT, GL_FALSE,
                                           sizeof(Vertex), offsetPointer(offsetof(Vertex, r)));
    FunctionWrapper::wrVertexAttribPointer(triangleAttrib::texcoord, 2, GL_FLOAT, GL_FALSE,
                                           sizeof(Vertex), offsetPointer(offsetof(Vertex, s)));
    // Normalised signed bytes: a stored 127 reaches the shader as 1.0.
    FunctionWrapper::wrVertexAttribPointer(triangleAttrib::modify, 4, GL_BYTE, GL_TRUE,
                                           sizeof(Vertex), offsetPointer(offsetof(Vertex, modify)));
}

// Screen-space triangles with edge records: the same attributes and the record's three integer
// vectors.
void BufferedDrawer::_makeEdgeTriangles(u32 size)
{
    if (m_edgeTrisBuffers.vao != 0)
        FunctionWrapper::wrDeleteVertexArrays(1, &m_edgeTrisBuffers.vao);
    _deleteBuffer(m_edgeTrisBuffers.vbo);
    FunctionWrapper::wrGenVertexArrays(1, &m_edgeTrisBuffers.vao);
    FunctionWrapper::wrBindVertexArray(m_edgeTrisBuffers.vao);
    m_type = BuffersType::edgeTriangles;
    _initBuffer(m_edgeTrisBuffers.vbo, GL_ARRAY_BUFFER, size);
    for (u32 index : {triangleAttrib::position, triangleAttrib::color, triangleAttrib::texcoord,
                      triangleAttrib::modify})
        FunctionWrapper::wrEnableVertexAttribArray(index);
    // The edge arrays are switched on in this vertex array alone; the other buffered arrays leave
    // them off and read the constant zeros set in the constructor.
    for (u32 index : kEdgeAttribs)
        FunctionWrapper::wrEnableVertexAttribArray(index);
    FunctionWrapper::wrDisableVertexAttribArray(triangleAttrib::numlights);
    // Both members are addressed from the start of an EdgeVertex: a vertex field lies at v plus
    // its offset in Vertex, and integer vector i at e + 16 * i, so edgeShade, with i = 3, starts
    // at e + 48. The stride is the whole 156 bytes for either. The integer pointer call hands the
    // values over without turning them into floats.
    const size_t v = offsetof(EdgeVertex, v), e = offsetof(EdgeVertex, edges);
    FunctionWrapper::wrVertexAttribPointer(triangleAttrib::position, 4, GL_FLOAT, GL_FALSE,
                                           sizeof(EdgeVertex),
                                           offsetPointer(v + offsetof(Vertex, x)));
    FunctionWrapper::wrVertexAttribPointer(triangleAttrib::color, 4, GL_FLOAT, GL_FALSE,
                                           sizeof(EdgeVertex),
                                           offsetPointer(v + offsetof(Vertex, r)));
    FunctionWrapper::wrVertexAttribPointer(triangleAttrib::texcoord, 2, GL_FLOAT, GL_FALSE,
                                           sizeof(EdgeVertex),
                                           offsetPointer(v + offsetof(Vertex, s)));
    FunctionWrapper::wrVertexAttribPointer(triangleAttrib::modify, 4, GL_BYTE, GL_TRUE,
                                           sizeof(EdgeVertex),
                                           offsetPointer(v + offsetof(Vertex, modify)));
    // The record's integer vectors lie one after the other, in the order of their attributes.
    for (u32 i = 0; i < std::size(kEdgeAttribs); ++i)
        FunctionWrapper::wrVertexAttribIPointer(kEdgeAttribs[i], 4, GL_INT, sizeof(EdgeVertex),
                                                offsetPointer(e + 4 * sizeof(s32) * i));
}

// Kinds that were never drawn have handle 0 and no fences, so _deleteBuffer passes over them, and
// their vertex arrays are skipped by the test for 0. Vertex array 0 is bound first so that none of
// the deleted ones is current.
BufferedDrawer::~BufferedDrawer()
{
    m_bindBuffer->bind(graphics::Parameter(GL_ARRAY_BUFFER), graphics::ObjectHandle::null);
    m_bindBuffer->bind(graphics::Parameter(GL_ELEMENT_ARRAY_BUFFER), graphics::ObjectHandle::null);
    for (Buffer *buffer : {&m_rectsBuffers.vbo, &m_trisBuffers.vbo, &m_trisBuffers.ebo,
                           &m_edgeTrisBuffers.vbo, &m_planesBuffer})
        _deleteBuffer(*buffer);
    FunctionWrapper::wrBindVertexArray(0);
    for (GLuint *vao : {&m_rectsBuffers.vao, &m_trisBuffers.vao, &m_edgeTrisBuffers.vao})
        if (*vao != 0)
            FunctionWrapper::wrDeleteVertexArrays(1, vao);
    m_rectBufferOffsets.clear();
}

// Leaves the rectangle vertex array bound with room for dataSize bytes. _makeRects binds what it
// makes, so a separate bind is needed only when another kind was drawn last.
void BufferedDrawer::_bindRects(u32 dataSize)
{
    if (const u32 size = _sizeFor(m_rectsBuffers.vbo, dataSize); size != 0)
        _makeRects(size);
    else if (m_type != BuffersType::rects)
    {
        FunctionWrapper::wrBindVertexArray(m_rectsBuffers.vao);
        m_type = BuffersType::rects;
    }
}

void BufferedDrawer::_bindTriangles(u32 vboBytes, u32 eboBytes)
{
    // Each buffer is asked on its own whether it can take its share. Without indices an existing
    // element buffer is not asked, so a busy part in it cannot force a rebuild.
    const u32 vboSize = _sizeFor(m_trisBuffers.vbo, vboBytes);
    const u32 eboSize =
        eboBytes != 0 || m_trisBuffers.ebo.handle == 0 ? _sizeFor(m_trisBuffers.ebo, eboBytes) : 0;
    // A size of 0 means the buffer may stay as it is, and the maximum then keeps its present size.
    // If the vertices need 2 MiB and the 1 MiB element buffer is fine, the pair is remade as 2 MiB
    // and 1 MiB. The sizes are passed by value, so they outlive the reset of the old buffers.
    if (vboSize != 0 || eboSize != 0 || m_trisBuffers.vao == 0)
        _makeTriangles(std::max(vboSize, m_trisBuffers.vbo.size),
                       std::max(eboSize, m_trisBuffers.ebo.size));
    else if (m_type != BuffersType::triangles)
    {
        FunctionWrapper::wrBindVertexArray(m_trisBuffers.vao);
        m_type = BuffersType::triangles;
    }
}

// Vertices with edge records have their own stride and attributes, hence a ring and vertex array
// apart from the plain triangles. Otherwise it works as _bindRects does.
void BufferedDrawer::_bindEdgeTriangles(u32 dataSize)
{
    if (const u32 size = _sizeFor(m_edgeTrisBuffers.vbo, dataSize); size != 0)
        _makeEdgeTriangles(size);
    else if (m_type != BuffersType::edgeTriangles)
    {
        FunctionWrapper::wrBindVertexArray(m_edgeTrisBuffers.vao);
        m_type = BuffersType::edgeTriangles;
    }
}

// Moving the write position into another part of the ring: the part left behind is marked for a
// fence (every draw reading it has been issued), and a part about to be overwritten is waited for
// (fenced first if it is still marked).
void BufferedDrawer::_enterRegions(Buffer &buffer, GLintptr from, GLintptr to)
{
    // The parts are worked out as in _sizeFor, but from the offset after any wrap.
    const GLintptr regionSize = GLintptr(buffer.size / m_bufRegions);
    const u32 first = u32(from / regionSize);
    const u32 last = u32((to > from ? to - 1 : from) / regionSize);
    for (u32 r = first; r <= last && r < m_bufRegions; ++r)
    {
        if (r == buffer.region)
            continue;
        // An older fence for this part may signal before the latest draws from it are done, so it
        // is dropped and the part waits for a new one.
        if (buffer.fences[buffer.region] != nullptr)
        {
            FunctionWrapper::wrDeleteSync(buffer.fences[buffer.region]);
            buffer.fences[buffer.region] = nullptr;
        }
        // Only a mark is set here, because the data of a write that spans two parts has not been
        // drawn yet: a fence made now would come before that draw and not cover it. A marked part
        // holds no fence.
        buffer.unfenced[buffer.region] = true;
        _fenceIfLeft(buffer, r);
        if (buffer.fences[r] != nullptr)
        {
            // The flush bit sends the pending commands, the fence among them, to the GPU; without
            // it the wait could last until the timeout for a fence that was never submitted.
            FunctionWrapper::wrClientWaitSync(buffer.fences[r], GL_SYNC_FLUSH_COMMANDS_BIT,
                                              kFenceTimeout);
            FunctionWrapper::wrDeleteSync(buffer.fences[r]);
            buffer.fences[r] = nullptr;
        }
        // Moving one part at a time marks each part passed through. A write from part 0 into part
        // 2 marks 0, enters 1, marks 1 and ends in 2.
        buffer.region = r;
    }
}

// A fence signals once all commands issued before it are complete, so it covers the draws made
// from the part up to now. Nothing is lost by storing it, since _enterRegions removed the old
// fence when it set the mark.
void BufferedDrawer::_fenceIfLeft(Buffer &buffer, u32 r)
{
    if (!buffer.unfenced[r])
        return;
    buffer.fences[r] = FunctionWrapper::wrFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    buffer.unfenced[r] = false;
}

void BufferedDrawer::_fenceLeft(Buffer &buffer)
{
    for (u32 r = 0; r < m_bufRegions; ++r)
        _fenceIfLeft(buffer, r);
}

// Turns the pending marks of all five rings into fences. After that, _sizeFor can poll those parts
// and find them free, where a bare mark counts as busy and makes the ring grow. The draws that
// read the marked parts must have been issued before this call.
void BufferedDrawer::fenceLeftParts()
{
    for (Buffer *buffer : {&m_rectsBuffers.vbo, &m_trisBuffers.vbo, &m_trisBuffers.ebo,
                           &m_edgeTrisBuffers.vbo, &m_planesBuffer})
        _fenceLeft(*buffer);
}

// Appends data to the ring. offset counts bytes and pos counts elements; both end just past the
// new data, so callers find its start by counting back. span is the room required before the end
// of the buffer and may exceed the data.
void BufferedDrawer::_updateBuffer(Buffer &buffer, u32 count, u32 dataSize, const void *data,
                                   u32 span)
{
    span = std::max(span, dataSize);
    if (span > buffer.size)
        return;
    // Offset and pos return to 0 together, so pos keeps naming the vertex or index at offset. A
    // write that would end exactly at the end wraps too: 100 bytes at offset 900 of 1000 go to 0.
    // That keeps offset below the size.
    if (buffer.offset + GLintptr(span) >= GLintptr(buffer.size))
    {
        buffer.offset = 0;
        buffer.pos = 0;
    }
    // The parts written decide which the ring is in: a span beyond the data (the block a uniform
    // draw binds) reads nothing there, and taking it would move the ring into the next part and
    // back at each write near a part's end.
    _enterRegions(buffer, buffer.offset, buffer.offset + GLintptr(dataSize));
    if (m_glInfo.bufferStorage)
    {
        if (buffer.data != nullptr)
            std::memcpy(buffer.data + buffer.offset, data, dataSize);
    }
    else
    {
        // Mapping works on the bound target. For the element buffer this binding belongs to the
        // current vertex array, one more reason why the _bind method comes first.
        m_bindBuffer->bind(graphics::Parameter(buffer.type), graphics::ObjectHandle(buffer.handle));
        // Unsynchronized mapping tells the driver not to wait for draws that use the buffer; the
        // fences in _enterRegions do that job.
        void *mapped = FunctionWrapper::wrMapBufferRange(
            buffer.type, buffer.offset, dataSize, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        if (mapped != nullptr)
        {
            std::memcpy(mapped, data, dataSize);
            FunctionWrapper::wrUnmapBuffer(buffer.type);
        }
    }
    buffer.offset += dataSize;
    // With pos at 12, six new vertices move it to 18, and the draw starts at 18 - 6 = 12.
    buffer.pos += GLint(count);
}

// Packs the wide SPVertex records into the 44-byte Vertex layout. The results are the first count
// entries of m_vertices; the array is not shrunk, so entries past count may be left from an
// earlier draw. Flat or shaded colours go to the same fields, so the attribute setup is the same
// for both.
void BufferedDrawer::_convertFromSPVertex(bool flatColors, u32 count, const SPVertex *data)
{
    if (m_vertices.size() < count)
        m_vertices.resize(count);
    for (u32 i = 0; i < count; ++i)
    {
        const SPVertex &src = data[i];
        Vertex &dst = m_vertices[i];
        dst.x = src.x;
        dst.y = src.y;
        dst.z = src.z;
        dst.w = src.w;
        if (flatColors)
        {
            dst.r = src.flat_r;
            dst.g = src.flat_g;
            dst.b = src.flat_b;
            dst.a = src.flat_a;
        }
        else
        {
            dst.r = src.r;
            dst.g = src.g;
            dst.b = src.b;
            dst.a = src.a;
        }
        dst.s = src.s;
        dst.t = src.t;
        dst.modify = src.modify;
    }
}

// The draw's plane records, bound as the triangle programs' uniform block: the range bound is the
// draw's records alone (the programs read no record past them). Mesa's software rasteriser copies
// the whole range bound into its scene at every draw that changes a state, and compares it with
// the last one first: the whole block was 64 KiB a draw.
void BufferedDrawer::_bindPlanes(const TrianglePlanes *planes, u32 count)
{
    // The size of a full block of edgePlanes records, used for reserving room; the data written
    // and bound is just count records. With no planes, or more than a block holds, the earlier
    // uniform binding stays in place.
    const u32 block = m_glInfo.edgePlanes * u32(sizeof(TrianglePlanes));
    const u32 align = u32(m_glInfo.uniformBufferAlignment);
    if (planes == nullptr || count == 0 || count > m_glInfo.edgePlanes)
        return;
    Buffer &ubo = m_planesBuffer;
    // The extra align bytes cover what rounding the offset up can use, at most align - 1. The
    // uniform binding is not part of a vertex array, so this ring can be replaced in the middle of
    // a draw's setup.
    if (const u32 size = _sizeFor(ubo, block + align); size != 0)
    {
        _deleteBuffer(ubo);
        _initBuffer(ubo, GL_UNIFORM_BUFFER, size);
    }
    // GL accepts a uniform range only at a multiple of the alignment, so the offset is rounded up.
    // At 300 with an alignment of 256, (300 + 255) / 256 * 256 gives 512. If _updateBuffer then
    // wraps, offset 0 is aligned as well.
    ubo.offset = (ubo.offset + GLintptr(align) - 1) / GLintptr(align) * GLintptr(align);
    _updateBuffer(ubo, count, count * u32(sizeof(TrianglePlanes)), planes, block);
    // offset now lies past the records, so their size is taken off to reach the first. pos cannot
    // serve here, because it does not count the padding that rounding adds.
    FunctionWrapper::wrBindBufferRange(GL_UNIFORM_BUFFER, kPlanesBinding, ubo.handle,
                                       ubo.offset - GLintptr(count * sizeof(TrianglePlanes)),
                                       GLsizeiptr(count * sizeof(TrianglePlanes)));
}

// Uploads the vertices, then the indices or edge records, and issues the draw from where they
// landed. Edge records are matched to vertices by position, so they are used for draws without
// indices; with indices the plain layout is taken.
void BufferedDrawer::drawTriangles(const graphics::Context::DrawTriangleParameters &params)
{
    if (params.vertices == nullptr || params.verticesCount == 0)
        return;
    if (params.edges != nullptr && params.elements == nullptr)
    {
        _bindEdgeTriangles(params.verticesCount * u32(sizeof(EdgeVertex)));
        _convertFromSPVertex(params.flatColors, params.verticesCount, params.vertices);
        if (m_edgeVertices.size() < params.verticesCount)
            m_edgeVertices.resize(params.verticesCount);
        // Interleaves vertex i with record i, so edges must hold at least verticesCount entries.
        for (u32 i = 0; i < params.verticesCount; ++i)
            m_edgeVertices[i] = EdgeVertex{m_vertices[i], params.edges[i]};
        Buffer &vbo = m_edgeTrisBuffers.vbo;
        _updateBuffer(vbo, params.verticesCount, params.verticesCount * sizeof(EdgeVertex),
                      m_edgeVertices.data());
        _bindPlanes(params.planes, params.planesCount);
        // The light count is a constant for the draw, taken from its first vertex; it is set
        // before the draw call that reads it.
        if (isHWLightingAllowed())
            FunctionWrapper::wrVertexAttrib1f(triangleAttrib::numlights,
                                              float(params.vertices[0].HWLight));
        _drawEdgeArrays(params, vbo.pos - GLint(params.verticesCount));
        return;
    }
    _bindTriangles(params.verticesCount * u32(sizeof(Vertex)),
                   params.elements != nullptr ? params.elementsCount * u32(sizeof(u16)) : 0);
    _convertFromSPVertex(params.flatColors, params.verticesCount, params.vertices);
    _updateBuffer(m_trisBuffers.vbo, params.verticesCount, params.verticesCount * sizeof(Vertex),
                  m_vertices.data());
    if (params.elements != nullptr)
        _updateBuffer(m_trisBuffers.ebo, params.elementsCount, params.elementsCount * sizeof(u16),
                      params.elements);

    if (isHWLightingAllowed())
        FunctionWrapper::wrVertexAttrib1f(triangleAttrib::numlights,
                                          float(params.vertices[0].HWLight));

    // The caller's indices count from the draw's own first vertex, and base shifts them to its
    // place in the ring. If pos is 100 after 8 vertices, base is 92 and index 3 reads vertex 95.
    const GLint base = m_trisBuffers.vbo.pos - GLint(params.verticesCount);
    const u32 mode = u32(params.mode);
    if (config.frameBufferEmulation.N64DepthCompare != Config::dcCompatible)
    {
        if (params.elements != nullptr)
        {
            // The index position is turned into bytes: pos 30 after 6 indices gives (30 - 6) * 2 =
            // 48.
            const size_t offset =
                size_t(m_trisBuffers.ebo.pos - GLint(params.elementsCount)) * sizeof(u16);
            FunctionWrapper::wrDrawRangeElementsBaseVertex(
                mode, 0, params.verticesCount - 1, GLsizei(params.elementsCount), GL_UNSIGNED_SHORT,
                offsetPointer(offset), base);
        }
        else
        {
            FunctionWrapper::wrDrawArrays(mode, base, GLsizei(params.verticesCount));
        }
        return;
    }
    // Depth is compared in the shader: each triangle must see the depth of the one before.
    if (params.elements != nullptr)
    {
        // Indices are taken three at a time, so they are treated as a list of separate triangles.
        // The barrier before each makes the image writes of the triangle before visible to its
        // shader.
        const size_t first = size_t(m_trisBuffers.ebo.pos - GLint(params.elementsCount));
        for (u32 i = 0; i < params.elementsCount; i += 3)
        {
            FunctionWrapper::wrMemoryBarrier(kImageAccessBarrier);
            FunctionWrapper::wrDrawRangeElementsBaseVertex(
                mode, 0, params.verticesCount - 1, 3, GL_UNSIGNED_SHORT,
                offsetPointer((first + i) * sizeof(u16)), base);
        }
    }
    else
    {
        _drawArrays(params, base);
    }
}

// Draws vertices already in the bound ring, from base on. drawTriangles comes here for shader
// depth compare, _drawEdgeArrays for whatever it does not cut into pieces.
void BufferedDrawer::_drawArrays(const graphics::Context::DrawTriangleParameters &params,
                                 GLint base)
{
    const u32 mode = u32(params.mode);
    if (config.frameBufferEmulation.N64DepthCompare != Config::dcCompatible)
    {
        FunctionWrapper::wrDrawArrays(mode, base, GLsizei(params.verticesCount));
    }
    else if (params.mode == graphics::drawmode::TRIANGLES)
    {
        // Depth is compared in the shader: each triangle must see the depth of the one before.
        for (u32 i = 0; i < params.verticesCount; i += 3)
        {
            FunctionWrapper::wrMemoryBarrier(kImageAccessBarrier);
            FunctionWrapper::wrDrawArrays(GL_TRIANGLES, base + GLint(i), 3);
        }
    }
    else
    {
        // Strips and fans share vertices between triangles and cannot be cut into threes, so one
        // barrier stands before the whole draw.
        FunctionWrapper::wrMemoryBarrier(kImageAccessBarrier);
        FunctionWrapper::wrDrawArrays(mode, base, GLsizei(params.verticesCount));
    }
}

// Mesa's software rasteriser takes a whole draw through its clipping pipeline when one of its
// vertices needs clipping (a band reaching past the buffer), and that pipeline marks every vertex
// of the draw anew each time it hands the rasteriser a few triangles, so such a draw costs the
// square of its vertex count. The triangles of a draw with edge records go in pieces, in their
// order: only a piece holding such a vertex takes the pipeline, each at a bounded cost.
void BufferedDrawer::_drawEdgeArrays(const graphics::Context::DrawTriangleParameters &params,
                                     GLint base)
{
    // 384 vertices are 128 whole triangles. The value must stay a multiple of 3, or a piece would
    // end inside a triangle.
    constexpr u32 kPiece = 64 * 6;
    if (params.mode != graphics::drawmode::TRIANGLES ||
        config.frameBufferEmulation.N64DepthCompare == Config::dcCompatible)
    {
        _drawArrays(params, base);
        return;
    }
    // The last piece takes what is left: 900 vertices go as 384, 384 and 132.
    for (u32 first = 0; first < params.verticesCount; first += kPiece)
        FunctionWrapper::wrDrawArrays(GL_TRIANGLES, base + GLint(first),
                                      GLsizei(std::min(kPiece, params.verticesCount - first)));
}

// With persistent storage the vertices are written at each call. Otherwise mapping is what costs,
// so rectangles whose bytes are already in the ring are found by hash and drawn from there.
void BufferedDrawer::drawRects(const graphics::Context::DrawRectParameters &params)
{
    if (params.vertices == nullptr || params.verticesCount == 0)
        return;
    const u32 dataSize = params.verticesCount * sizeof(RectVertex);
    _bindRects(dataSize);
    Buffer &vbo = m_rectsBuffers.vbo;
    if (m_glInfo.bufferStorage)
    {
        _updateBuffer(vbo, params.verticesCount, dataSize, params.vertices);
    }
    else
    {
        const u64 hash = CRC_Calculate(0xFFFFFFFFFFFFFFFFull, params.vertices, dataSize);
        auto it = m_rectBufferOffsets.find(hash);
        if (it != m_rectBufferOffsets.end())
        {
            // The stored value is the position just past the vertices, as _updateBuffer leaves it.
            // A stored 12 for a rectangle of 4 vertices makes the draw below start at 8.
            vbo.pos = GLint(it->second);
        }
        else
        {
            const GLintptr before = vbo.offset;
            _updateBuffer(vbo, params.verticesCount, dataSize, params.vertices);
            // An offset smaller than before means the ring wrapped and older rectangles are being
            // overwritten, so the remembered positions are dropped before the new one is added.
            if (vbo.offset < before)
                m_rectBufferOffsets.clear();
            // A hit sets pos back to an older place while offset stays, so after a write pos is
            // worked out again from offset. The division is exact, since this ring holds nothing
            // but RectVertex records.
            vbo.pos = GLint(vbo.offset / GLintptr(sizeof(RectVertex)));
            m_rectBufferOffsets[hash] = u32(vbo.pos);
        }
    }
    // Both texture coordinate arrays are read only for textured rectangles.
    m_cachedAttribArray->enableVertexAttribArray(rectAttrib::texcoord0, params.texrect);
    m_cachedAttribArray->enableVertexAttribArray(rectAttrib::texcoord1, params.texrect);
    FunctionWrapper::wrDrawArrays(u32(params.mode), vbo.pos - GLint(params.verticesCount),
                                  GLsizei(params.verticesCount));
}

// Reads exactly two vertices and uses their shaded colours. A line shares the triangle ring and
// vertex array; with 0 index bytes, an existing element buffer is left alone.
void BufferedDrawer::drawLine(f32 width, SPVertex *vertices)
{
    if (vertices == nullptr)
        return;
    _bindTriangles(2 * sizeof(Vertex), 0);
    _convertFromSPVertex(false, 2, vertices);
    _updateBuffer(m_trisBuffers.vbo, 2, 2 * sizeof(Vertex), m_vertices.data());
    FunctionWrapper::wrLineWidth(width);
    FunctionWrapper::wrDrawArrays(GL_LINES, m_trisBuffers.vbo.pos - 2, 2);
}

// ---- unbuffered ----

UnbufferedDrawer::UnbufferedDrawer(const GLInfo &glinfo, CachedVertexAttribArray *cachedAttribArray)
    : m_glInfo(glinfo), m_cachedAttribArray(cachedAttribArray)
{
    // Switching the arrays off through the cache starts it and GL from the same known state, which
    // the draws below rely on when they change single arrays.
    for (u32 i = 0; i < 8; ++i)
        m_cachedAttribArray->enableVertexAttribArray(i, false);
    // This drawer takes no edge records: zero flags.
    for (u32 index : kEdgeAttribs)
        FunctionWrapper::wrVertexAttribI4i(index, 0, 0, 0, 0);
}

// Tells whether the attribute must be pointed at a new address, and remembers it. Comparing
// addresses is enough: GL reads client arrays at the draw, so new contents at an old address are
// picked up, and each index is used here with one format and stride.
bool UnbufferedDrawer::_updateAttribPointer(u32 index, const void *ptr)
{
    if (m_attribsData[index] == ptr)
        return false;
    m_attribsData[index] = ptr;
    return true;
}

// Draws straight from the caller's SPVertex array, setting pointers only where the address
// changed. Arrays the combiner does not use are switched off, and a null combiner counts as using
// neither shade nor texture.
void UnbufferedDrawer::drawTriangles(const graphics::Context::DrawTriangleParameters &params)
{
    if (params.vertices == nullptr || params.verticesCount == 0)
        return;
    const SPVertex *v = params.vertices;
    m_cachedAttribArray->enableVertexAttribArray(triangleAttrib::position, true);
    if (_updateAttribPointer(triangleAttrib::position, &v->x))
        FunctionWrapper::wrVertexAttribPointer(triangleAttrib::position, 4, GL_FLOAT, GL_FALSE,
                                               sizeof(SPVertex), &v->x);

    const bool shade = params.combiner != nullptr && params.combiner->usesShade();
    m_cachedAttribArray->enableVertexAttribArray(triangleAttrib::color, shade);
    if (shade)
    {
        // Flat and shaded colours are separate fields of the same vertex, so changing between them
        // changes the address and _updateAttribPointer notices it.
        const void *color = params.flatColors ? static_cast<const void *>(&v->flat_r)
                                              : static_cast<const void *>(&v->r);
        if (_updateAttribPointer(triangleAttrib::color, color))
            FunctionWrapper::wrVertexAttribPointer(triangleAttrib::color, 4, GL_FLOAT, GL_FALSE,
                                                   sizeof(SPVertex), color);
    }
    const bool texture = params.combiner != nullptr && params.combiner->usesTexture();
    m_cachedAttribArray->enableVertexAttribArray(triangleAttrib::texcoord, texture);
    if (texture && _updateAttribPointer(triangleAttrib::texcoord, &v->s))
        FunctionWrapper::wrVertexAttribPointer(triangleAttrib::texcoord, 2, GL_FLOAT, GL_FALSE,
                                               sizeof(SPVertex), &v->s);
    m_cachedAttribArray->enableVertexAttribArray(triangleAttrib::modify, true);
    if (_updateAttribPointer(triangleAttrib::modify, &v->modify))
        FunctionWrapper::wrVertexAttribPointer(triangleAttrib::modify, 4, GL_BYTE, GL_FALSE,
                                               sizeof(SPVertex), &v->modify);
    if (isHWLightingAllowed())
        FunctionWrapper::wrVertexAttrib1f(triangleAttrib::numlights, float(v->HWLight));
    // An array left on from a rectangle draw would make GL read its old client pointer, whose
    // memory may be gone or too short for this vertex count.
    for (u32 index : {rectAttrib::position, rectAttrib::texcoord0, rectAttrib::texcoord1})
        m_cachedAttribArray->enableVertexAttribArray(index, false);

    const u32 mode = u32(params.mode);
    const u16 *elements = static_cast<const u16 *>(params.elements);
    if (config.frameBufferEmulation.N64DepthCompare == Config::dcCompatible)
    {
        if (elements != nullptr)
        {
            // Each step moves the index pointer on by three elements; the vertex pointers stay
            // put, since the indices count from the start of the array.
            for (u32 i = 0; i < params.elementsCount; i += 3)
            {
                FunctionWrapper::wrMemoryBarrier(kImageAccessBarrier);
                FunctionWrapper::wrDrawElements(mode, 3, GL_UNSIGNED_SHORT, elements + i);
            }
        }
        else if (params.mode == graphics::drawmode::TRIANGLES)
        {
            for (u32 i = 0; i < params.verticesCount; i += 3)
            {
                FunctionWrapper::wrMemoryBarrier(kImageAccessBarrier);
                FunctionWrapper::wrDrawArrays(GL_TRIANGLES, GLint(i), 3);
            }
        }
        else
        {
            FunctionWrapper::wrMemoryBarrier(kImageAccessBarrier);
            FunctionWrapper::wrDrawArrays(mode, 0, GLsizei(params.verticesCount));
        }
        return;
    }
    // No base vertex is needed, as the attribute pointers already stand at the draw's first
    // vertex.
    if (elements != nullptr)
        FunctionWrapper::wrDrawElements(mode, GLsizei(params.elementsCount), GL_UNSIGNED_SHORT,
                                        elements);
    else
        FunctionWrapper::wrDrawArrays(mode, 0, GLsizei(params.verticesCount));
}

void UnbufferedDrawer::drawRects(const graphics::Context::DrawRectParameters &params)
{
    if (params.vertices == nullptr || params.verticesCount == 0)
        return;
    const RectVertex *v = params.vertices;
    m_cachedAttribArray->enableVertexAttribArray(rectAttrib::position, true);
    if (_updateAttribPointer(rectAttrib::position, &v->x))
        FunctionWrapper::wrVertexAttribPointer(rectAttrib::position, 4, GL_FLOAT, GL_FALSE,
                                               sizeof(RectVertex), &v->x);
    // A tile's coordinates are supplied only if the rectangle is textured and the combiner samples
    // that tile. The address is remembered only when the array is on, so it matches the last
    // pointer given to GL.
    const bool tile0 = params.texrect && params.combiner != nullptr && params.combiner->usesTile(0);
    m_cachedAttribArray->enableVertexAttribArray(rectAttrib::texcoord0, tile0);
    if (tile0 && _updateAttribPointer(rectAttrib::texcoord0, &v->s0))
        FunctionWrapper::wrVertexAttribPointer(rectAttrib::texcoord0, 2, GL_FLOAT, GL_FALSE,
                                               sizeof(RectVertex), &v->s0);
    const bool tile1 = params.texrect && params.combiner != nullptr && params.combiner->usesTile(1);
    m_cachedAttribArray->enableVertexAttribArray(rectAttrib::texcoord1, tile1);
    if (tile1 && _updateAttribPointer(rectAttrib::texcoord1, &v->s1))
        FunctionWrapper::wrVertexAttribPointer(rectAttrib::texcoord1, 2, GL_FLOAT, GL_FALSE,
                                               sizeof(RectVertex), &v->s1);
    // The triangle arrays go off for the same reason as the rectangle arrays in drawTriangles:
    // their client pointers belong to an earlier draw.
    for (u32 index : {triangleAttrib::position, triangleAttrib::color, triangleAttrib::texcoord,
                      triangleAttrib::modify})
        m_cachedAttribArray->enableVertexAttribArray(index, false);
    FunctionWrapper::wrDrawArrays(u32(params.mode), 0, GLsizei(params.verticesCount));
}

// Uses the position and colour indices with the same layout as drawTriangles, so both can share
// the remembered addresses. Colour is on without asking a combiner, since none is passed in.
void UnbufferedDrawer::drawLine(f32 width, SPVertex *vertices)
{
    if (vertices == nullptr)
        return;
    m_cachedAttribArray->enableVertexAttribArray(triangleAttrib::position, true);
    if (_updateAttribPointer(triangleAttrib::position, &vertices->x))
        FunctionWrapper::wrVertexAttribPointer(triangleAttrib::position, 4, GL_FLOAT, GL_FALSE,
                                               sizeof(SPVertex), &vertices->x);
    m_cachedAttribArray->enableVertexAttribArray(triangleAttrib::color, true);
    if (_updateAttribPointer(triangleAttrib::color, &vertices->r))
        FunctionWrapper::wrVertexAttribPointer(triangleAttrib::color, 4, GL_FLOAT, GL_FALSE,
                                               sizeof(SPVertex), &vertices->r);
    for (u32 index : {triangleAttrib::texcoord, triangleAttrib::modify, rectAttrib::position,
                      rectAttrib::texcoord0, rectAttrib::texcoord1})
        m_cachedAttribArray->enableVertexAttribArray(index, false);
    FunctionWrapper::wrLineWidth(width);
    FunctionWrapper::wrDrawArrays(GL_LINES, 0, 2);
}

} // namespace opengl
