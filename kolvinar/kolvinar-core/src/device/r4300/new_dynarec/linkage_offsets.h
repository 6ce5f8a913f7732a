/* Offsets into the hot state that the hand-written routines use (checked against the record in
 * runtime.cpp). Plain defines: the assembler includes this file too. */
#pragma once

#define HOT_CYCLE_COUNT 260
