// The wiring of a test program that links the layers below the menu (quorvane_lib): theirs.
#include "5_host/runloop/host_wire.h"

void qv_test_wire(void)
{
    host_wire();
}
