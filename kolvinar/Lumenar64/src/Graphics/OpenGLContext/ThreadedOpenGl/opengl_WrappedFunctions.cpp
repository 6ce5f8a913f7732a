#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_WrappedFunctions.h"

#include <algorithm>

#include "Log.h"

namespace opengl
{

namespace
{
constexpr size_t kVertexBlockSize = 0x200000;

template <typename T>
int poolOf()
{
    static int poolId = OpenGlCommandPool::get().getNextAvailablePool();
    return poolId;
}
} // namespace

std::vector<char> &GlDrawArraysUnbufferedCommand::attribsData()
{
    static std::vector<char> block(kVertexBlockSize, 0);
    return block;
}

std::vector<char> &GlDrawElementsUnbufferedCommand::attribsData()
{
    static std::vector<char> block(kVertexBlockSize, 0);
    return block;
}
std::unordered_map<int, std::shared_ptr<std::vector<char>>>
    GlMapBufferRangeWriteAsyncCommand::m_TempData;
std::unordered_map<int, GlMapBufferRangeReadAsyncCommand::Shadows>
    GlMapBufferRangeReadAsyncCommand::m_data;
std::mutex GlMapBufferRangeReadAsyncCommand::m_mapMutex;
GlVertexAttribPointerManager::Map GlVertexAttribPointerManager::m_vertexAttributePointers;
GlVertexAttribPointerManager::Map GlVertexAttribPointerManager::m_vertexAttributePointersRender;
const void *GlVertexAttribPointerManager::smallestDataPtr = nullptr;
const void *GlVertexAttribPointerManager::smallestDataPtrRender = nullptr;
const char *GlVertexAttribPointerManager::lastBlockRender = nullptr;
const void *GlVertexAttribPointerManager::lastSmallestRender = nullptr;
std::unordered_map<unsigned int, unsigned int> GlBindBufferCommand::m_boundBuffersRender;
std::unordered_map<unsigned int, unsigned int> GlBindBufferCommand::m_boundBuffers;
GLenum GlMapBufferRangeWriteAsyncCommand::m_targetTemp = 0;
GLintptr GlMapBufferRangeWriteAsyncCommand::m_offsetTemp = 0;
GLsizeiptr GlMapBufferRangeWriteAsyncCommand::m_lengthTemp = 0;
GLbitfield GlMapBufferRangeWriteAsyncCommand::m_accessTemp = 0;
GLuint GlReadPixelsAsyncCommand::m_readPixelsBoundBuffer = 0;

// ---- bindings and programs ----

std::shared_ptr<OpenGlCommand> GlBindBufferCommand::get(GLenum target, GLuint buffer)
{
    auto command = getFromPool<GlBindBufferCommand>(poolOf<GlBindBufferCommand>());
    command->m_target = target;
    command->m_buffer = buffer;
    return command;
}

void GlBindBufferCommand::commandToExecute()
{
    ptrBindBuffer(m_target, m_buffer);
    m_boundBuffersRender[m_target] = m_buffer;
}

std::shared_ptr<OpenGlCommand> GlShaderSourceCommand::get(GLuint shader,
                                                          std::vector<std::string> &strings)
{
    auto command = getFromPool<GlShaderSourceCommand>(poolOf<GlShaderSourceCommand>());
    command->m_shader = shader;
    command->m_strings = std::move(strings);
    strings.clear();
    return command;
}

void GlShaderSourceCommand::commandToExecute()
{
    m_pointers.clear();
    for (const std::string &s : m_strings)
        m_pointers.push_back(s.c_str());
    ptrShaderSource(m_shader, static_cast<GLsizei>(m_pointers.size()), m_pointers.data(), nullptr);
}

std::shared_ptr<OpenGlCommand> GlBindAttribLocationCommand::get(GLuint program, GLuint index,
                                                                const GLchar *name)
{
    auto command = getFromPool<GlBindAttribLocationCommand>(poolOf<GlBindAttribLocationCommand>());
    command->m_program = program;
    command->m_index = index;
    command->m_name = name != nullptr ? name : "";
    return command;
}

void GlBindAttribLocationCommand::commandToExecute()
{
    ptrBindAttribLocation(m_program, m_index, m_name.c_str());
}

// ---- client vertex arrays ----

const void *GlVertexAttribPointerManager::updatedSmallestPtr(const Map &map)
{
    const void *smallest = nullptr;
    for (const auto &entry : map)
    {
        const VertexAttributeData &data = entry.second;
        if (data.m_pointer != nullptr && data.m_enabled &&
            (smallest == nullptr ||
             reinterpret_cast<uintptr_t>(data.m_pointer) < reinterpret_cast<uintptr_t>(smallest)))
            smallest = data.m_pointer;
    }
    return smallest;
}

namespace
{
// The two sides keep the same shape: one map and its smallest enabled pointer each.
void setEnabled(GlVertexAttribPointerManager::Map &map, GLuint index, bool enabled)
{
    map[index].m_enabled = enabled;
}

void store(GlVertexAttribPointerManager::Map &map, GLuint index, GLint size, GLenum type,
           GLboolean normalized, GLsizei stride, const void *pointer, bool updated)
{
    GlVertexAttribPointerManager::VertexAttributeData &data = map[index];
    data.m_index = index;
    data.m_size = size;
    data.m_type = type;
    data.m_normalized = normalized;
    data.m_stride = stride;
    data.m_pointer = pointer;
    data.m_updated = data.m_updated || updated;
}
} // namespace

void GlVertexAttribPointerManager::enableVertexAttributeIndex(GLuint index)
{
    setEnabled(m_vertexAttributePointers, index, true);
    smallestDataPtr = updatedSmallestPtr(m_vertexAttributePointers);
}

void GlVertexAttribPointerManager::disableVertexAttributeIndex(GLuint index)
{
    setEnabled(m_vertexAttributePointers, index, false);
    smallestDataPtr = updatedSmallestPtr(m_vertexAttributePointers);
}

void GlVertexAttribPointerManager::update(GLuint index, GLint size, GLenum type,
                                          GLboolean normalized, GLsizei stride, const void *pointer)
{
    store(m_vertexAttributePointers, index, size, type, normalized, stride, pointer, false);
    smallestDataPtr = updatedSmallestPtr(m_vertexAttributePointers);
}

GLsizei GlVertexAttribPointerManager::getStride()
{
    for (const auto &entry : m_vertexAttributePointers)
        if (entry.second.m_pointer != nullptr && entry.second.m_enabled)
            return entry.second.m_stride;
    return 0;
}

void GlVertexAttribPointerManager::enableVertexAttributeIndexRender(GLuint index)
{
    setEnabled(m_vertexAttributePointersRender, index, true);
    smallestDataPtrRender = updatedSmallestPtr(m_vertexAttributePointersRender);
}

void GlVertexAttribPointerManager::disableVertexAttributeIndexRender(GLuint index)
{
    setEnabled(m_vertexAttributePointersRender, index, false);
    smallestDataPtrRender = updatedSmallestPtr(m_vertexAttributePointersRender);
}

void GlVertexAttribPointerManager::updateRender(GLuint index, GLint size, GLenum type,
                                                GLboolean normalized, GLsizei stride,
                                                const void *pointer)
{
    store(m_vertexAttributePointersRender, index, size, type, normalized, stride, pointer, true);
    smallestDataPtrRender = updatedSmallestPtr(m_vertexAttributePointersRender);
}

void GlVertexAttribPointerManager::reset()
{
    m_vertexAttributePointers.clear();
    smallestDataPtr = nullptr;
}

void GlVertexAttribPointerManager::resetRender()
{
    m_vertexAttributePointersRender.clear();
    smallestDataPtrRender = nullptr;
    lastBlockRender = nullptr;
    lastSmallestRender = nullptr;
}

void GlVertexAttribPointerManager::pointAttributesRender(const char *block)
{
    const bool moved = block != lastBlockRender || smallestDataPtrRender != lastSmallestRender;
    for (auto &entry : m_vertexAttributePointersRender)
    {
        VertexAttributeData &data = entry.second;
        if (!data.m_enabled || data.m_pointer == nullptr || !(moved || data.m_updated))
            continue;
        const uint32_t offset =
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data.m_pointer) -
                                  reinterpret_cast<uintptr_t>(smallestDataPtrRender));
        ptrVertexAttribPointer(data.m_index, data.m_size, data.m_type, data.m_normalized,
                               data.m_stride, block + offset);
        data.m_updated = false;
    }
    lastBlockRender = block;
    lastSmallestRender = smallestDataPtrRender;
}

std::shared_ptr<OpenGlCommand> GlVertexAttribPointerUnbufferedCommand::get(GLuint index, GLint size,
                                                                           GLenum type,
                                                                           GLboolean normalized,
                                                                           GLsizei stride,
                                                                           const void *pointer)
{
    auto command = getFromPool<GlVertexAttribPointerUnbufferedCommand>(
        poolOf<GlVertexAttribPointerUnbufferedCommand>());
    command->m_index = index;
    command->m_size = size;
    command->m_type = type;
    command->m_normalized = normalized;
    command->m_stride = stride;
    command->m_pointer = pointer;
    return command;
}

void GlVertexAttribPointerUnbufferedCommand::commandToExecute()
{
    GlVertexAttribPointerManager::updateRender(m_index, m_size, m_type, m_normalized, m_stride,
                                               m_pointer);
}

std::shared_ptr<OpenGlCommand> GlEnableVertexAttribArrayCommand::get(GLuint index)
{
    auto command =
        getFromPool<GlEnableVertexAttribArrayCommand>(poolOf<GlEnableVertexAttribArrayCommand>());
    command->m_index = index;
    return command;
}

void GlEnableVertexAttribArrayCommand::commandToExecute()
{
    GlVertexAttribPointerManager::enableVertexAttributeIndexRender(m_index);
    ptrEnableVertexAttribArray(m_index);
}

std::shared_ptr<OpenGlCommand> GlDisableVertexAttribArrayCommand::get(GLuint index)
{
    auto command =
        getFromPool<GlDisableVertexAttribArrayCommand>(poolOf<GlDisableVertexAttribArrayCommand>());
    command->m_index = index;
    return command;
}

void GlDisableVertexAttribArrayCommand::commandToExecute()
{
    GlVertexAttribPointerManager::disableVertexAttributeIndexRender(m_index);
    ptrDisableVertexAttribArray(m_index);
}

namespace
{
// Points the attributes at a draw's vertex copy where it lies in the ring: the copy stays there
// until the draw has run, and GL reads client arrays during the call, so it is not moved a
// second time. A draw without a copy (no attribute reads client memory) points them at its
// class's block.
void placeVertices(std::vector<char> &block, const PoolBufferPointer &data)
{
    if (data.getSize() != 0)
        GlVertexAttribPointerManager::pointAttributesRender(
            OpenGlCommand::m_ringBufferPool.getBufferFromPool(data));
    else
        GlVertexAttribPointerManager::pointAttributesRender(block.data());
}
} // namespace

std::shared_ptr<OpenGlCommand>
GlDrawArraysUnbufferedCommand::get(GLenum mode, GLint first, GLsizei count, PoolBufferPointer data)
{
    auto command =
        getFromPool<GlDrawArraysUnbufferedCommand>(poolOf<GlDrawArraysUnbufferedCommand>());
    command->m_mode = mode;
    command->m_first = first;
    command->m_count = count;
    command->m_data = data;
    return command;
}

void GlDrawArraysUnbufferedCommand::commandToExecute()
{
    placeVertices(attribsData(), m_data);
    ptrDrawArrays(m_mode, m_first, m_count);
    m_ringBufferPool.removeBufferFromPool(m_data);
}

std::shared_ptr<OpenGlCommand> GlDrawElementsUnbufferedCommand::get(GLenum mode, GLsizei count,
                                                                    GLenum type,
                                                                    PoolBufferPointer indices,
                                                                    PoolBufferPointer data)
{
    auto command =
        getFromPool<GlDrawElementsUnbufferedCommand>(poolOf<GlDrawElementsUnbufferedCommand>());
    command->m_mode = mode;
    command->m_count = count;
    command->m_type = type;
    command->m_indices = indices;
    command->m_data = data;
    return command;
}

void GlDrawElementsUnbufferedCommand::commandToExecute()
{
    placeVertices(attribsData(), m_data);
    ptrDrawElements(m_mode, m_count, m_type, m_ringBufferPool.getBufferFromPool(m_indices));
    m_ringBufferPool.removeBufferFromPool(m_data);
    m_ringBufferPool.removeBufferFromPool(m_indices);
}

// ---- mappings and pixel reads ----

std::shared_ptr<OpenGlCommand> GlMapBufferRangeCommand::get(GLenum target, GLintptr offset,
                                                            GLsizeiptr length, GLbitfield access,
                                                            void **returnValue)
{
    auto command = getFromPool<GlMapBufferRangeCommand>(poolOf<GlMapBufferRangeCommand>());
    command->m_target = target;
    command->m_offset = offset;
    command->m_length = length;
    command->m_access = access;
    command->m_returnValue = returnValue;
    return command;
}

void GlMapBufferRangeCommand::commandToExecute()
{
    *m_returnValue = ptrMapBufferRange(m_target, m_offset, m_length, m_access);
}

std::shared_ptr<OpenGlCommand> GlMapBufferRangeReadAsyncCommand::get(GLenum target, GLintptr offset,
                                                                     GLsizeiptr length,
                                                                     GLbitfield access)
{
    auto command =
        getFromPool<GlMapBufferRangeReadAsyncCommand>(poolOf<GlMapBufferRangeReadAsyncCommand>());
    command->m_target = target;
    command->m_offset = offset;
    command->m_length = length;
    command->m_access = access;
    return command;
}

namespace
{
void ensureSize(std::shared_ptr<std::vector<char>> &shadow, size_t length)
{
    if (!shadow || shadow->size() < length)
        shadow = std::make_shared<std::vector<char>>(length, 0);
}

void logOnce(bool &logged, const char *what)
{
    if (!logged)
    {
        logged = true;
        LOG(LOG_ERROR, "%s", what);
    }
}
bool mapFailureLogged = false;
} // namespace

void GlMapBufferRangeReadAsyncCommand::commandToExecute()
{
    const void *p = ptrMapBufferRange(m_target, m_offset, m_length, m_access);
    if (p == nullptr)
    {
        logOnce(mapFailureLogged, "GL refused an asynchronous read mapping");
        return;
    }
    std::lock_guard<std::mutex> lock(m_mapMutex);
    Shadows &shadows = m_data[GlBindBufferCommand::m_boundBuffersRender[m_target]];
    const size_t length = m_length > 0 ? static_cast<size_t>(m_length) : 0;
    ensureSize(shadows.back, length);
    std::memcpy(shadows.back->data(), p, length);
    shadows.fresh = true;
}

char *GlMapBufferRangeReadAsyncCommand::mapFront(unsigned int buffer, size_t length)
{
    std::lock_guard<std::mutex> lock(m_mapMutex);
    Shadows &shadows = m_data[buffer];
    if (shadows.fresh)
    {
        std::swap(shadows.front, shadows.back);
        shadows.fresh = false;
    }
    if (!shadows.front || shadows.front->size() < length)
    {
        // A larger mapping starts from zeros, as both shadows do.
        shadows.front = std::make_shared<std::vector<char>>(length, 0);
    }
    return shadows.front->data();
}

void GlMapBufferRangeReadAsyncCommand::reset()
{
    std::lock_guard<std::mutex> lock(m_mapMutex);
    m_data.clear();
}

std::shared_ptr<OpenGlCommand>
GlMapBufferRangeWriteAsyncCommand::get(GLenum target, GLintptr offset, GLsizeiptr length,
                                       GLbitfield access, PoolBufferPointer data)
{
    auto command =
        getFromPool<GlMapBufferRangeWriteAsyncCommand>(poolOf<GlMapBufferRangeWriteAsyncCommand>());
    command->m_target = target;
    command->m_offset = offset;
    command->m_length = length;
    command->m_access = access;
    command->m_data = data;
    return command;
}

void GlMapBufferRangeWriteAsyncCommand::commandToExecute()
{
    const char *data = m_ringBufferPool.getBufferFromPool(m_data);
    void *p = ptrMapBufferRange(m_target, m_offset, m_length, m_access);
    if (p == nullptr)
        logOnce(mapFailureLogged, "GL refused an asynchronous write mapping");
    else if (m_length > 0 && data != nullptr)
        std::memmove(p, data, std::min(static_cast<size_t>(m_length), m_data.getSize()));
    m_ringBufferPool.removeBufferFromPool(m_data);
}

std::shared_ptr<std::vector<char>> GlMapBufferRangeWriteAsyncCommand::getData(unsigned int target,
                                                                              size_t length)
{
    auto &shadow = m_TempData[static_cast<int>(target)];
    ensureSize(shadow, length);
    return shadow;
}

void GlMapBufferRangeWriteAsyncCommand::setTemp(GLenum target, GLintptr offset, GLsizeiptr length,
                                                GLbitfield access)
{
    m_targetTemp = target;
    m_offsetTemp = offset;
    m_lengthTemp = length;
    m_accessTemp = access;
}

void GlMapBufferRangeWriteAsyncCommand::reset()
{
    m_TempData.clear();
    setTemp(0, 0, 0, 0);
}

std::shared_ptr<OpenGlCommand> GlUnmapBufferAsyncCommand::get(GLenum target)
{
    auto command = getFromPool<GlUnmapBufferAsyncCommand>(poolOf<GlUnmapBufferAsyncCommand>());
    command->m_target = target;
    return command;
}

namespace
{
bool unmapFailureLogged = false;
}

void GlUnmapBufferAsyncCommand::commandToExecute()
{
    if (!ptrUnmapBuffer(m_target))
        logOnce(unmapFailureLogged, "GL failed to unmap a buffer");
}

std::shared_ptr<OpenGlCommand> GlReadPixelsAsyncCommand::get(GLint x, GLint y, GLsizei width,
                                                             GLsizei height, GLenum format,
                                                             GLenum type)
{
    auto command = getFromPool<GlReadPixelsAsyncCommand>(poolOf<GlReadPixelsAsyncCommand>());
    command->m_x = x;
    command->m_y = y;
    command->m_width = width;
    command->m_height = height;
    command->m_format = format;
    command->m_type = type;
    return command;
}

void GlReadPixelsAsyncCommand::commandToExecute()
{
    ptrReadPixels(m_x, m_y, m_width, m_height, m_format, m_type, nullptr);
}

std::shared_ptr<OpenGlCommand> ResetRenderMirrorsCommand::get()
{
    return getFromPool<ResetRenderMirrorsCommand>(poolOf<ResetRenderMirrorsCommand>());
}

void ResetRenderMirrorsCommand::commandToExecute()
{
    GlVertexAttribPointerManager::resetRender();
    GlBindBufferCommand::m_boundBuffersRender.clear();
    GlMapBufferRangeReadAsyncCommand::reset();
}

} // namespace opengl
