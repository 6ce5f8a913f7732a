/*
 * Binds, feeds, saves and deletes one GL program built for a combiner key. The object owns the
 * program and its uniform groups: activate only binds, while update binds and then passes the
 * force flag on to the groups, which write to whichever program is current. A program that did not
 * link can still be bound, but it gets no uniforms and yields no binary. getBinaryForm packs the
 * key, options, inputs and the driver's binary into one record.
 */
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramImpl.h"

#include <cstring>

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/OpenGLContext/opengl_CachedFunctions.h"
#include "Graphics/OpenGLContext/opengl_Utils.h"

namespace glsl
{

CombinerProgramImpl::CombinerProgramImpl(const CombinerKey &key, u32 program,
                                         opengl::CachedUseProgram *useProgram,
                                         const CombinerInputs &inputs, UniformGroups &&uniforms,
                                         bool linked)
    : m_key(key), m_program(program), m_useProgram(useProgram), m_inputs(inputs),
      m_uniforms(std::move(uniforms)), m_linked(linked)
{
    uniforms.clear();
}

CombinerProgramImpl::~CombinerProgramImpl()
{
    // GL postpones deleting a program while it is current, so it is unbound first, through the
    // same cache that activate and update use.
    m_useProgram->useProgram(graphics::ObjectHandle::null);
    opengl::FunctionWrapper::wrDeleteProgram(u32(m_program));
    m_uniforms.clear();
}

bool CombinerProgramImpl::isLinked(const graphics::CombinerProgram *program)
{
    // The cast gives null for a null pointer as well as for another class, so a null program
    // counts as linked.
    const auto *impl = dynamic_cast<const CombinerProgramImpl *>(program);
    return impl == nullptr || impl->m_linked;
}

void CombinerProgramImpl::activate()
{
    m_useProgram->useProgram(m_program);
}

void CombinerProgramImpl::update(bool force)
{
    // The first call is forced whatever the caller passes; later calls follow the argument.
    const bool effective = force || m_bNeedUpdate;
    m_bNeedUpdate = false;
    m_useProgram->useProgram(m_program);
    if (!m_linked)
        return;
    for (auto &group : m_uniforms)
        group->update(effective);
}

bool CombinerProgramImpl::getBinaryForm(std::vector<char> &buffer)
{
    if (!m_linked)
        return false;
    GLint binaryLength = 0;
    opengl::FunctionWrapper::wrGetProgramiv(u32(m_program), GL_PROGRAM_BINARY_LENGTH,
                                            &binaryLength);
    if (binaryLength <= 0)
        return false;
    std::vector<char> binary(size_t(binaryLength), 0);
    GLsizei length = 0;
    GLenum format = 0;
    opengl::FunctionWrapper::wrGetProgramBinary(u32(m_program), binaryLength, &length, &format,
                                                binary.data());
    if (opengl::Utils::isGLError() || length <= 0 || length > binaryLength)
        return false;

    const u64 key = m_key.getMux();
    const u64 options = m_key.getOptions();
    const s32 inputs = s32(int(m_inputs));
    const u32 binaryFormat = format;
    const s32 binaryLen = length;
    // The header is 8 + 8 + 4 + 4 + 4 = 28 bytes, so a 1000-byte binary makes a 1028-byte record.
    buffer.resize(size_t(length) + 28);
    char *out = buffer.data();
    auto put = [&out](const void *value, size_t size)
    {
        // The file is little-endian, as is every host this builds for.
        std::memcpy(out, value, size);
        out += size;
    };
    put(&key, 8);
    put(&options, 8);
    put(&inputs, 4);
    put(&binaryFormat, 4);
    put(&binaryLen, 4);
    put(binary.data(), size_t(length));
    return true;
}

} // namespace glsl
