#include "TxDbg.h"

#include <cstdarg>
#include <cwchar>

TxDbg::TxDbg()
{
    _level = 80;
    if (_dbgfile == nullptr)
    {
        _dbgfile = std::fopen("lumenarhq.dbg", "w");
    }
}

TxDbg::~TxDbg()
{
    if (_dbgfile != nullptr)
    {
        std::fclose(_dbgfile);
        _dbgfile = nullptr;
    }
}

void TxDbg::output(const int level, const wchar_t *format, ...)
{
    if (level > _level || _dbgfile == nullptr || format == nullptr)
    {
        return;
    }
    // The stream is wide from its first write on: the prefix goes through the wide calls too.
    std::fwprintf(_dbgfile, L"%d:\t", level);
    va_list args;
    va_start(args, format);
    std::vfwprintf(_dbgfile, format, args);
    va_end(args);
    std::fflush(_dbgfile);
}
