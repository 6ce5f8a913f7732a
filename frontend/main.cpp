// quorvane_app entry point.
#include "7_app/app_view.h"
#include "7_app/frontend_wire.h"

int main(int argc, char **argv)
{
    frontend_wire();
    // A start that failed ends with status 1.
    return uwp_main(argc, argv);
}
