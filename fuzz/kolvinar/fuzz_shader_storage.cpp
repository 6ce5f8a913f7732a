// The renderer's shader storage files up to the first GL call: the keys file's text, the keys
// it names decoded into combiner stages, and the shaders file's header and records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Combiner.h"
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerInputs.h"
#include "Graphics/OpenGLContext/GLSL/glsl_ShaderStorageFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);

    glsl::storage::KeysFile keys;
    if (glsl::storage::parseKeysFile(text, keys))
    {
        size_t n = 0;
        for (const glsl::storage::StoredKey &stored : keys.keys)
        {
            if (++n > 256)
                break;
            Combiner color, alpha;
            Combiner_Decode(CombinerKey(stored.mux, false, stored.options), color, alpha);
        }
    }

    glsl::storage::ShadersFileReader reader(reinterpret_cast<const char *>(data), size);
    glsl::storage::ShadersHeader header;
    if (reader.readHeader(header))
    {
        glsl::storage::ShaderRecord record;
        for (u32 i = 0; i < header.count && reader.readRecord(record); ++i)
        {
            const CombinerKey key(record.key.mux, false, record.key.options);
            const glsl::CombinerInputs inputs(record.inputs);
            volatile bool sink = key.isRectKey() && inputs.usesTexture() && record.length > 0;
            (void)sink;
        }
    }
    return 0;
}
