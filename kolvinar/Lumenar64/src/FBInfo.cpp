#include "FBInfo.h"

namespace FBInfo
{
FBInfo fbInfo;
void FBInfo::Write(u32, u32) {}
void FBInfo::WriteList(FrameBufferModifyEntry*, u32) {}
void FBInfo::Read(u32) {}
void FBInfo::GetInfo(void*) {}
void FBInfo::reset() {}
} // namespace FBInfo
