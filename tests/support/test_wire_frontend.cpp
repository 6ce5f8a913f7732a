// The wiring of a test program that links the menu or the application view: the whole frontend's,
// as main() has it.
#include "7_app/frontend_wire.h"

void qv_test_wire(void)
{
    frontend_wire();
}
