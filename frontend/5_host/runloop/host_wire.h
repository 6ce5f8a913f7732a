// The wiring of the host: every hook that a layer from the configuration up to the run loop
// registers with a lower one, installed in one place. frontend_wire() (7_app/frontend_wire.h) calls
// it before the menu's and the application view's; a program that links the layers below the menu
// only (quorvane_lib) calls it itself.
#ifndef QUORVANE_HOST_WIRE_H
#define QUORVANE_HOST_WIRE_H

void host_wire(void);

#endif
