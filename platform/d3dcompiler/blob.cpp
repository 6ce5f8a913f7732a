// ID3DBlob and the serialised reflection record that a code blob carries.
#include "d3dcompiler/d3dcompiler.h"

#include <new>
#include <vector>

namespace
{

// The bytes are set once in the constructor and not changed after it, so the buffer pointer stays
// valid for as long as the caller holds a reference.
class blob final : public qv_com::object<blob, ID3D10Blob>
{
public:
    explicit blob(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    LPVOID GetBufferPointer() override
    {
        return bytes_.empty() ? nullptr : bytes_.data();
    }
    SIZE_T GetBufferSize() override
    {
        return bytes_.size();
    }

private:
    std::vector<uint8_t> bytes_;
};

// Written lowest byte first, so the record starts with the characters Q, V, S, H in that order.
const uint32_t reflection_magic = 0x48535651; // "QVSH"
// The reader accepts exactly this number. Raise it whenever the layout changes, or old records
// would be read with the wrong fields.
const uint32_t reflection_version = 1;

struct writer
{
    std::vector<uint8_t> out;
    void u32(uint32_t v)
    {
        // Lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
        for (int i = 0; i < 4; i++)
            out.push_back((uint8_t)(v >> (8 * i)));
    }
    void str(const std::string &s)
    {
        // The length goes first and no terminator follows, so an empty string takes 4 bytes.
        u32((uint32_t)s.size());
        out.insert(out.end(), s.begin(), s.end());
    }
};

// Once ok is false it stays false. A caller may go on reading and test it at the end, but values
// read after a failure mean nothing.
struct reader
{
    const uint8_t *p;
    size_t left;
    bool ok = true;
    uint32_t u32()
    {
        if (left < 4)
        {
            ok = false;
            return 0;
        }
        uint32_t v =
            (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
        p += 4;
        left -= 4;
        return v;
    }
    std::string str()
    {
        uint32_t n = u32();
        if (!ok || n > left)
        {
            ok = false;
            return std::string();
        }
        std::string s((const char *)p, n);
        p += n;
        left -= n;
        return s;
    }
    // A count of records of at least `min_bytes` each that the rest can hold.
    uint32_t count(size_t min_bytes)
    {
        // Dividing avoids an overflow that n * min_bytes could have. With 100 bytes left and
        // records of 12, the largest count accepted is 8, so a damaged count cannot start a huge
        // loop.
        uint32_t n = u32();
        if (!ok || (size_t)n > left / min_bytes)
        {
            ok = false;
            return 0;
        }
        return n;
    }
};

} // namespace

// A size of 0 gives a valid empty blob, even with null data. On failure *out is null, provided out
// itself was given.
HRESULT qv_create_blob(const void *data, SIZE_T size, ID3DBlob **out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    std::vector<uint8_t> bytes;
    if (size)
    {
        if (!data)
            return E_INVALIDARG;
        bytes.assign((const uint8_t *)data, (const uint8_t *)data + size);
    }
    blob *b = new (std::nothrow) blob(std::move(bytes));
    if (!b)
        return E_OUTOFMEMORY;
    *out = b;
    return S_OK;
}

// The field order is the format: qv_shader_reflection_read must take the same fields in the same
// order, and any change here needs the same change there.
std::vector<uint8_t> qv_shader_reflection_write(const qv_shader_reflection &r)
{
    writer w;
    w.u32(reflection_magic);
    w.u32(reflection_version);
    w.u32((uint32_t)r.stage);
    w.str(r.glsl);
    w.u32((uint32_t)r.inputs.size());
    for (const qv_shader_input &i : r.inputs)
    {
        w.str(i.semantic);
        w.u32(i.semantic_index);
        w.u32(i.location);
    }
    w.u32((uint32_t)r.samplers.size());
    for (const qv_shader_sampler &s : r.samplers)
    {
        w.u32(s.texture_register);
        w.u32(s.sampler_register);
        w.u32(s.unit);
    }
    w.u32((uint32_t)r.cbuffers.size());
    for (const qv_shader_cbuffer &c : r.cbuffers)
    {
        w.u32(c.reg);
        w.u32(c.binding);
        w.u32(c.size);
    }
    w.u32((uint32_t)r.uavs.size());
    for (const qv_shader_uav &u : r.uavs)
    {
        w.u32(u.reg);
        w.u32(u.binding);
    }
    for (uint32_t v : r.local_size)
        w.u32(v);
    return w.out;
}

bool qv_shader_reflection_read(const void *data, size_t size, qv_shader_reflection *out)
{
    if (!data || !out)
        return false;
    reader rd{(const uint8_t *)data, size};
    if (rd.u32() != reflection_magic || rd.u32() != reflection_version)
        return false;
    // Filled in a local, so the caller's record is untouched unless the whole read succeeds.
    qv_shader_reflection r;
    uint32_t stage = rd.u32();
    // Checked before the cast, so a number above the compute stage never becomes an enum value.
    if (stage > (uint32_t)qv_shader_stage::compute)
        return false;
    r.stage = (qv_shader_stage)stage;
    r.glsl = rd.str();
    // The smallest input is 12 bytes: a 4-byte length for an empty semantic and two integers. The
    // other minimums are the fixed sizes of their records, 12 or 8.
    uint32_t n = rd.count(12);
    for (uint32_t i = 0; rd.ok && i < n; i++)
    {
        qv_shader_input in;
        in.semantic = rd.str();
        in.semantic_index = rd.u32();
        in.location = rd.u32();
        r.inputs.push_back(std::move(in));
    }
    n = rd.count(12);
    for (uint32_t i = 0; rd.ok && i < n; i++)
    {
        qv_shader_sampler s;
        s.texture_register = rd.u32();
        s.sampler_register = rd.u32();
        s.unit = rd.u32();
        r.samplers.push_back(s);
    }
    n = rd.count(12);
    for (uint32_t i = 0; rd.ok && i < n; i++)
    {
        qv_shader_cbuffer c;
        c.reg = rd.u32();
        c.binding = rd.u32();
        c.size = rd.u32();
        r.cbuffers.push_back(c);
    }
    n = rd.count(8);
    for (uint32_t i = 0; rd.ok && i < n; i++)
    {
        qv_shader_uav u;
        u.reg = rd.u32();
        u.binding = rd.u32();
        r.uavs.push_back(u);
    }
    for (uint32_t &v : r.local_size)
        v = rd.u32();
    // Leftover bytes are an error too: the record has to fill the buffer exactly.
    if (!rd.ok || rd.left != 0)
        return false;
    *out = std::move(r);
    return true;
}
