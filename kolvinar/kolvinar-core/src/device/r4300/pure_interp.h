/*
 * Declares the pure interpreter's run loop and its single-opcode entry point.
 */
#pragma once

struct r4300_core;

void run_pure_interpreter(struct r4300_core *r4300);
void InterpretOpcode(struct r4300_core *r4300);
