// quorvane_app entry point.
#include "app_host/app_view.h"

#include "quorvane/frontend_state.h"

int main(int argc, char **argv)
{
    uwp_main(argc, argv);
    // A start that failed ends with status 1.
    return frontend_state_get_ptr()->error_on_init ? 1 : 0;
}
