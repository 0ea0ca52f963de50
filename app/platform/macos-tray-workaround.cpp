#include "platform/macos-tray-workaround.h"

bool installMacTrayMenuWorkaround()
{
    return true;
}
