// The texture enhancer's debug log: "lumenarhq.dbg" in the current folder, opened when the log
// is made. Lines at a level above the log's own are left out. The enhancer's operations do not
// make the log or write to it: a developer makes one where the enhancer is being studied.
#pragma once

#include <cstdio>

class TxDbg
{
public:
    TxDbg();
    ~TxDbg();
    TxDbg(const TxDbg &) = delete;
    TxDbg &operator=(const TxDbg &) = delete;

    // Writes "<level>:\t" and the wide format with its arguments, then flushes; nothing when
    // level is above the log's level or the file could not be opened.
    void output(const int level, const wchar_t *format, ...);

private:
    FILE *_dbgfile = nullptr;
    int _level = 0;
};
