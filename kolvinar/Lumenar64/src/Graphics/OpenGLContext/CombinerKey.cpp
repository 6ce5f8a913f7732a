#include "CombinerKey.h"

#include "Combiner.h"
#include "gDP.h"

CombinerKey::CombinerKey(u64 mux, bool setModeBits)
{
    m_key.mux = mux;
    if (!setModeBits)
        return;
    // Bits 56-63 of a stored combine word are zero; the mode bits go there.
    m_key.mux &= 0x00FFFFFFFFFFFFFFull;
    u64 mode = CombinerInfo::get().isRectMode() ? 1u : 0u;
    mode |= u64(gDP.otherMode.cycleType & 3) << 1;
    mode |= u64(gDP.otherMode.bi_lerp1 & 1) << 3;
    mode |= u64(gDP.otherMode.bi_lerp0 & 1) << 4;
    mode |= u64(gDPLegacyBlenderTable() ? 1 : 0) << 5;
    m_key.mux |= mode << 56;
}

bool CombinerKey::read(std::istream &in)
{
    unsigned char bytes[8];
    if (!in.read(reinterpret_cast<char *>(bytes), sizeof(bytes)))
        return false;
    u64 value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    m_key.mux = value;
    return true;
}

const CombinerKey &CombinerKey::getEmpty()
{
    static const CombinerKey empty;
    return empty;
}
