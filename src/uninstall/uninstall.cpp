#include "uninstall/uninstall.h"

int run_uninstall()
{
    return 0;
}
