/*
 * Stores the running game's combiner programs on disk and brings them back, from driver binaries
 * or by compiling their keys again. Saving writes the keys file first and then, where the GL gives
 * out program binaries, the shaders file. Loading tries the binaries and falls back to the keys,
 * after which it saves again so that the next run finds fresh binaries. The map passed in owns its
 * programs, so an entry that is replaced or dropped is deleted here.
 */
#include "Graphics/OpenGLContext/GLSL/glsl_ShaderStorage.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <streams/file_stream.h>
#include <vector>

#include "Combiner.h"
#include "Config.h"
#include "GBI.h"
#include "Graphics/Context.h"
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramImpl.h"
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramUniformFactory.h"
#include "Graphics/OpenGLContext/GLSL/glsl_ShaderStorageFormat.h"
#include "Graphics/OpenGLContext/GLSL/glsl_Utils.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/OpenGLContext/opengl_Utils.h"
#include "Log.h"
#include "PluginAPI.h"
#include "RSP.h"
#include "TextDrawer.h"
#include "main/util.h"
#include "osal/osal_files.h"

namespace glsl
{

namespace
{

// The largest storage file read: far above what a game's programs need.
constexpr size_t kMaxFileSize = size_t(512) << 20;

// Reads the file opened, checked a regular file on its descriptor: a FIFO or device put in its
// place after a look at the path is never read.
bool readWholeFile(const std::string &path, std::string &out)
{
    FILE *in = fopen_regular(path.c_str());
    if (in == nullptr)
        return false;
    long size = -1;
    // The size is checked before the resize, so an oversized file costs no memory, and a failed
    // ftell (-1) is refused before the cast to size_t.
    bool ok = std::fseek(in, 0, SEEK_END) == 0 && (size = std::ftell(in)) >= 0 &&
              size_t(size) <= kMaxFileSize && std::fseek(in, 0, SEEK_SET) == 0;
    if (ok)
    {
        out.resize(size_t(size));
        ok = size == 0 || std::fread(&out[0], 1, size_t(size), in) == size_t(size);
    }
    std::fclose(in);
    return ok;
}

// Through a temporary name, renamed into place once written in full.
bool writeWholeFile(const std::string &path, const std::string &data)
{
    // A name of this write's own: two instances may store the same files at once.
    std::string temp(path.size() + 64, '\0');
    if (!filestream_temp_path(path.c_str(), &temp[0], temp.size()))
        return false;
    temp.resize(std::strlen(temp.c_str()));
    FILE *f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose flushes what is still buffered, so its result counts as much as fwrite's. It stands
    // first in the expression so that the file is closed even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// A null answer from the GL becomes an empty string, because a std::string must not be built from
// a null pointer.
std::string glString(GLenum name)
{
    const GLubyte *text = opengl::FunctionWrapper::wrGetString(name);
    return text != nullptr ? reinterpret_cast<const char *>(text) : "";
}

// Shows a percentage for as long as it lives; the destructor puts an empty text in its place. The
// callers' inner blocks end it before they write the file or report a result.
class Progress
{
public:
    Progress(const wchar_t *format, size_t total)
        : m_format(format), m_total(total), m_step(double(total) / 100.0)
    {
        displayLoadProgress(m_format, 0.0);
        m_threshold = m_step;
    }
    void advance(size_t done)
    {
        if (m_total == 0)
            return;
        // Counts calls, while the figure shown comes from done. With 200 entries a call adds 0.5
        // and the threshold starts at 2, so the first redraw is the fifth call's, at 2.5 percent.
        m_progress += 100.0 / double(m_total);
        if (m_progress > m_threshold)
        {
            displayLoadProgress(m_format, double(done) * 100.0 / double(m_total));
            m_threshold += m_step;
        }
    }
    ~Progress()
    {
        displayLoadProgress(L"");
    }

private:
    const wchar_t *m_format;
    size_t m_total;
    double m_step;
    double m_progress = 0.0;
    double m_threshold = 0.0;
};

const wchar_t *const kSaveFormat = L"SAVE COMBINER SHADERS %.1f%%";
const wchar_t *const kLoadFormat = L"LOAD COMBINER SHADERS %.1f%%";

} // namespace

// glinfo is kept by reference and useProgram as a plain pointer handed on to programs loaded from
// binaries; both must outlive this object.
ShaderStorage::ShaderStorage(const opengl::GLInfo &glinfo, opengl::CachedUseProgram *useProgram)
    : m_glinfo(glinfo), m_useProgram(useProgram)
{
}

// Prefers a shaders folder below the user cache path and makes it when it is not there as a
// directory; if that fails, the file goes straight into the cache path.
std::string ShaderStorage::getStorageFileName(const char *extension) const
{
    wchar_t cachePath[PLUGIN_PATH_SIZE + 1] = {};
    PluginAPI::get().GetUserCachePath(cachePath);
    // The array has one element more than PLUGIN_PATH_SIZE, and zeroing it ends the string even if
    // the path fills the rest.
    cachePath[PLUGIN_PATH_SIZE] = L'\0';
    std::string folder = osal_to_utf8(cachePath);
    const std::string shadersFolder = folder + "/shaders";
    const std::wstring wideFolder = osal_from_utf8(shadersFolder);
    if (!osal_path_existsW(wideFolder.c_str()) || !osal_is_directory(wideFolder.c_str()))
    {
        if (osal_mkdirp(wideFolder.c_str()) == 0)
            folder = shadersFolder;
    }
    else
    {
        folder = shadersFolder;
    }
    return folder + "/" + storage::storageFileBaseName(RSP.romname, m_glinfo.isGLESX, extension);
}

bool ShaderStorage::_saveCombinerKeys(const graphics::Combiners &combiners) const
{
    std::vector<storage::StoredKey> keys;
    keys.reserve(combiners.size());
    for (const auto &entry : combiners)
        keys.push_back({entry.first.getMux(), entry.first.getOptions()});
    return writeWholeFile(getStorageFileName("keys"),
                          storage::formatKeysFile(GBI.isHWLSupported(), keys));
}

// The keys go first because they are of use without binaries. With an obsolete program builder or
// no binary support, the keys file alone counts as success.
bool ShaderStorage::saveShadersStorage(const graphics::Combiners &combiners) const
{
    if (!_saveCombinerKeys(combiners))
        return false;
    if (gfxContext.isCombinerProgramBuilderObsolete())
        return true;
    if (!graphics::Context::ShaderProgramBinary)
        return true;

    std::string data =
        storage::formatShadersHeader(graphics::CombinerProgram::getShaderCombinerOptionsBits(),
                                     glString(GL_RENDERER), glString(GL_VERSION));
    // Records are gathered apart from the header because their count stands before them in the
    // file and is known only after the loop: a program that gives no binary is left out.
    std::string records;
    u32 count = 0;
    {
        Progress progress(kSaveFormat, combiners.size());
        std::vector<char> buffer;
        for (const auto &entry : combiners)
        {
            if (!entry.second->getBinaryForm(buffer))
                continue;
            records.append(buffer.data(), buffer.size());
            ++count;
            progress.advance(count);
        }
    }
    // Low byte first, as ShadersFileReader::readU32 takes it: a count of 300 is written as 2C 01
    // 00 00.
    for (int i = 0; i < 4; ++i)
        data += char((count >> (8 * i)) & 0xFF);
    data += records;
    return writeWholeFile(getStorageFileName("shaders"), data);
}

// Makes one program per record. A bad record, a binary the driver refuses, or bytes left after the
// last record take the programs added by this call out again.
bool ShaderStorage::_loadFromShaders(graphics::Combiners &combiners)
{
    std::string data;
    if (!readWholeFile(getStorageFileName("shaders"), data))
        return false;
    storage::ShadersFileReader reader(data.data(), data.size());
    storage::ShadersHeader header;
    if (!reader.readHeader(header))
        return false;
    // Binaries belong to one driver and one set of options: both must match exactly.
    if (header.formatVersion != m_formatVersion ||
        header.optionsBits != graphics::CombinerProgram::getShaderCombinerOptionsBits() ||
        header.renderer != glString(GL_RENDERER) || header.version != glString(GL_VERSION))
        return false;

    std::vector<CombinerKey> added;
    bool ok = true;
    {
        Progress progress(kLoadFormat, header.count);
        CombinerProgramUniformFactory factory(m_glinfo);
        for (u32 i = 0; i < header.count; ++i)
        {
            // record.binary points into data, so data has to live until the GL has taken the
            // binary.
            storage::ShaderRecord record;
            if (!reader.readRecord(record))
            {
                ok = false;
                break;
            }
            const CombinerKey key(record.key.mux, false, record.key.options);
            const CombinerInputs inputs(record.inputs);
            const GLuint program = opengl::FunctionWrapper::wrCreateProgram();
            Utils::locateAttributes(program, key.isRectKey(), inputs.usesTexture());
            opengl::FunctionWrapper::wrProgramBinary(program, record.binaryFormat, record.binary,
                                                     GLint(record.length));
            if (!Utils::checkProgramLinkStatus(program))
            {
                opengl::FunctionWrapper::wrDeleteProgram(program);
                ok = false;
                break;
            }
            UniformGroups uniforms;
            factory.buildUniforms(program, inputs, key, uniforms);
            auto *impl =
                new CombinerProgramImpl(key, program, m_useProgram, inputs, std::move(uniforms));
            impl->update(true);
            // The map owns its programs, so one already under this key is deleted before its
            // pointer is overwritten.
            auto previous = combiners.find(impl->getKey());
            if (previous != combiners.end())
                delete previous->second;
            combiners[impl->getKey()] = impl;
            added.push_back(impl->getKey());
            progress.advance(added.size());
        }
        if (ok && !reader.atEnd())
            ok = false;
    }
    if (!ok)
    {
        LOG(LOG_WARNING, "Stored combiner shaders are damaged or stale; they are rebuilt");
        for (const CombinerKey &key : added)
        {
            // A key stored twice is in added twice; the second time find misses and nothing is
            // deleted again.
            auto it = combiners.find(key);
            if (it != combiners.end())
            {
                delete it->second;
                combiners.erase(it);
            }
        }
        return false;
    }
    // On a GL error the programs stay in the map although the result is false; loadShadersStorage
    // then goes on to the keys, which replace entries of the same key.
    return !opengl::Utils::isGLError();
}

bool ShaderStorage::loadShadersStorage(graphics::Combiners &combiners)
{
    if (graphics::Context::ShaderProgramBinary && _loadFromShaders(combiners))
        return true;
    return _loadFromCombinerKeys(combiners);
}

// Compiles each stored key from scratch, so it still works after a change of driver or option
// bits, when the binaries are refused.
bool ShaderStorage::_loadFromCombinerKeys(graphics::Combiners &combiners)
{
    std::string text;
    if (!readWholeFile(getStorageFileName("keys"), text))
        return false;
    storage::KeysFile keys;
    if (!storage::parseKeysFile(text, keys) || keys.version != m_keysFormatVersion)
        return false;
    GBI.setHWLSupported(keys.hwlSupported != 0);
    {
        Progress progress(kLoadFormat, keys.keys.size());
        size_t done = 0;
        for (const storage::StoredKey &stored : keys.keys)
        {
            graphics::CombinerProgram *program =
                Combiner_Compile(CombinerKey(stored.mux, false, stored.options));
            program->update(true);
            if (!CombinerProgramImpl::isLinked(program))
            {
                // A program that does not build is not kept; it is built again when needed.
                delete program;
                continue;
            }
            auto previous = combiners.find(program->getKey());
            if (previous != combiners.end())
                delete previous->second;
            combiners[program->getKey()] = program;
            progress.advance(++done);
        }
    }
    if (opengl::Utils::isGLError())
        return false;
    // Writes the shaders file for the next run and the keys file again from the map, so a key
    // whose program did not link drops out unless the map already held it.
    if (graphics::Context::ShaderProgramBinary)
        return saveShadersStorage(combiners);
    return true;
}

} // namespace glsl
