// Hooks through which tasks leave the RSP emulation; the plug-in glue defines them.
#pragma once

void HleCheckInterrupts(void *user_defined);
// Hands a graphics task's display list to the renderer: 0 when there is none to take it.
int HleProcessDlistList(void *user_defined);
void HleProcessAlistList(void *user_defined);
void HleProcessRdpList(void *user_defined);
void HleShowCFB(void *user_defined);
int HleForwardTask(void *user_defined);
// A task whose microcode is not known was ended without running: the glue hears of it.
void HleUnknownTask(void *user_defined, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

void HleVerboseMessage(void *user_defined, const char *format, ...);
void HleErrorMessage(void *user_defined, const char *format, ...);
void HleWarnMessage(void *user_defined, const char *format, ...);
