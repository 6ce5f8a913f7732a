// The wiring of a test program that links no part of the frontend that registers hooks.
void qv_test_wire(void) {}
