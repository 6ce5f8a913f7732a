// quorvane_app entry point.
#include "app/app_view.h"

int main(int argc, char **argv)
{
    // A start that failed ends with status 1.
    return uwp_main(argc, argv);
}
