// A scripted pad for test runs: with the environment variable QUORVANE_PAD_SCRIPT naming a file,
// port 0's joypad buttons come from that file instead of the pad driver. Each line holds a count
// of input polls and the button bits (hexadecimal) held for that many polls; the script starts
// again from its first line after its last. Lines that do not parse are skipped; a script with
// no usable line is ignored.
#ifndef QUORVANE_INPUT_PAD_SCRIPT_H
#define QUORVANE_INPUT_PAD_SCRIPT_H

#include <cstdint>
#include <string>

// Reads the script named by QUORVANE_PAD_SCRIPT once; false when there is none.
bool input_pad_script_active(void);
// The buttons of the current step, and the step after one more poll.
uint16_t input_pad_script_buttons(void);
void input_pad_script_advance(void);
// Parses a script text (for tests): false when no line is usable.
bool input_pad_script_load_text(const std::string &text);
void input_pad_script_clear(void);

#endif
