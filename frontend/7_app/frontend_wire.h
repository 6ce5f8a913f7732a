// The one list of the frontend's hooks: what each layer registers with the layers below it, in
// order, lowest first. main() calls frontend_wire() before anything else, and so does the test
// main of every test program that links the application view (tests/support/test_wire_*.cpp). No
// layer registers anything from a static initializer (the layer libraries are built with
// -Werror=global-constructors where the compiler has it, and the test frontend_static_init checks
// every build for it).
#ifndef QUORVANE_FRONTEND_WIRE_H
#define QUORVANE_FRONTEND_WIRE_H

void frontend_wire(void);

#endif
